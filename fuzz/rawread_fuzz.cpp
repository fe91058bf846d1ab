#include "fuzz/texturefuzz.h"

// The raw reader: the first two bytes give the caller's size (0-15 each), the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    if (size < 2)
        return 0;
    GImage image;
    image.width = data[0] & 15;
    image.height = data[1] & 15;
    if (data[0] & 0x80)
        image.ptr = ZRmalloc(size_t(image.width * image.height) * 4 + 1);
    MediaFile* file = OpenBytes(data + 2, size - 2);
    if (image.loadraw(file) == 0)
        TouchImage(image);
    MediaClose(file);
    return 0;
}
