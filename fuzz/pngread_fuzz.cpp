/*
 * Runs the shared image-reading harness with GImage's PNG loader as reader.
 */
#include "fuzz/imageread_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ReadImageFromBytes<&GImage::loadpng>(data, size);
}
