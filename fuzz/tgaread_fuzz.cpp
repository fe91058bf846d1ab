#include "fuzz/texturefuzz.h"

// The TGA reader on fuzz bytes, into a fresh image and into one holding 4 x 4 pixels.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    for (int held = 0; held < 2; held++) {
        MediaFile* file = OpenBytes(data, size);
        GImage image;
        if (held) {
            image.width = image.height = 4;
            image.shift = 2;
            image.ptr = ZRmalloc(64);
        }
        if (image.loadtga(file) == 0)
            TouchImage(image);
        MediaClose(file);
    }
    return 0;
}
