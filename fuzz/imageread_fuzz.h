// Runs one image reader over the fuzz bytes as an in-memory media file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zr/archive/media.h"
#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"

template <int (GImage::*Reader)(MediaFile*)>
int ReadImageFromBytes(const uint8_t* data, size_t size)
{
    static bool quiet = [] { return freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)quiet;
    void* copy = ZRmalloc(size ? size : 1);
    if (size)
        memcpy(copy, data, size);
    MediaFile* file = MediaOpenMemory(copy, size);
    GImage image;
    const int result = (image.*Reader)(file);
    MediaClose(file);
    if (result == 0 && image.ptr) {
        // Touch every byte the reader claims to have written.
        const size_t bytes = size_t(image.width) * size_t(image.height) << image.shift;
        volatile unsigned char sink = 0;
        for (size_t i = 0; i < bytes; i++)
            sink = sink ^ static_cast<unsigned char*>(image.ptr)[i];
    }
    return 0;
}
