#include "fuzz/texturefuzz.h"

// GImage::decompress of a DDS file image: byte 0 gives the level bits, byte 1 the first level,
// byte 2 and 3 width and height (1-64); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    GImage image;
    image.format = GIMAGE_DDS;
    image.flags = data[0];
    image.width = (data[2] & 63) + 1;
    image.height = (data[3] & 63) + 1;
    image.count = int32_t(size - 4);
    image.ptr = ZRmalloc(size - 4 ? size - 4 : 1);
    memcpy(image.ptr, data + 4, size - 4);
    image.decompress(data[1] & 7);
    TouchImage(image);
    GImage copy;
    copy.copy(image);
    TouchImage(copy);
    if (image.format != GIMAGE_DDS)
        image.resample(int(data[1] >> 3) + 1, int(data[0] >> 5) + 1);
    TouchImage(image);
    return 0;
}
