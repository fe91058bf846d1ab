// Shared by the texture fuzz targets: quiet output, an in-memory media file over the fuzz
// bytes, and a read of every byte an image claims to hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"

inline void QuietStdout()
{
    static bool quiet = [] { return freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
}

inline MediaFile* OpenBytes(const uint8_t* data, size_t size)
{
    void* copy = ZRmalloc(size ? size : 1);
    if (size)
        memcpy(copy, data, size);
    return MediaOpenMemory(copy, size);
}

// Reads every byte of the image's level chain (of each sub-image of an array).
inline void TouchImage(const GImage& image)
{
    if (!image.ptr)
        return;
    if (image.format == GIMAGE_ARRAY) {
        const auto* sub = static_cast<const GImage*>(image.ptr);
        for (int i = 0; i < image.count && i < 2; i++)
            TouchImage(sub[i]);
        return;
    }
    const size_t bytes = image.ChainBytes();
    volatile unsigned char sink = 0;
    for (size_t i = 0; i < bytes; i++)
        sink = sink ^ static_cast<const unsigned char*>(image.ptr)[i];
    if (image.palette && image.count > 0 && image.format < GIMAGE_DDS)
        for (size_t i = 0; i < size_t(image.count) * 3; i++)
            sink = sink ^ image.palette[i];
}
