#include "fuzz/texturefuzz.h"

// The DDS, PVR, KTX and ASTC readers on the same fuzz bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStdout();
    int (GImage::*readers[4])(MediaFile*) = {&GImage::loaddds, &GImage::loadpvr, &GImage::loadktx, &GImage::loadastc};
    for (auto reader : readers) {
        MediaFile* file = OpenBytes(data, size);
        GImage image;
        if ((image.*reader)(file) == 0) {
            TouchImage(image);
            GImage copy;
            copy.copy(image);
            TouchImage(copy);
        }
        MediaClose(file);
    }
    return 0;
}
