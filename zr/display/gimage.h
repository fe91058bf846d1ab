// GImage: the engine's in-memory image record (56 bytes; the renderer plug-ins read its
// fields by offset): the record, its destruction, the take-over of another image's buffers
// and the JPEG and PNG readers (zr/supervisor/images.cpp); the other readers, the writers
// and the conversions come with the image library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zr/kernel/zrmalloc.h"

struct MediaFile;

// Format codes (the ones the engine names in code).
enum GImageFormat : int32_t {
    GIMAGE_565 = 0,
    GIMAGE_555 = 1,
    GIMAGE_1555 = 2,
    GIMAGE_4444 = 3,
    GIMAGE_888 = 4,
    GIMAGE_8888 = 5,
    GIMAGE_8bit = 6,
    GIMAGE_4bit = 7,
    GIMAGE_L8 = 8,
    GIMAGE_L8A8 = 9,
    GIMAGE_DDS = 13,
    GIMAGE_PVR = 14,
    GIMAGE_KTX = 15,
    GIMAGE_ARRAY = 16,
    GIMAGE_ASTC = 26,
};

class GImage {
public:
    GImage() = default;
    GImage(const GImage&) = delete;
    GImage& operator=(const GImage&) = delete;
    ~GImage() { FreeBuffers(); }

    // Moves the other image's buffers and fields into this one (whose own buffers are freed
    // first); the other image keeps its fields but owns no pixels and no palette.
    void take(GImage& other)
    {
        if (&other == this)
            return;
        FreeBuffers();
        ptr = other.ptr;
        bpp = other.bpp;
        shift = other.shift;
        width = other.width;
        height = other.height;
        format = other.format;
        count = other.count;
        palette = other.palette;
        formatparam = other.formatparam;
        quality = other.quality;
        flags = other.flags;
        other.ptr = nullptr;
        other.palette = nullptr;
    }

    // Loads a file through the media layer, the reader chosen by the extension (case
    // ignored); 0 on success, negative on failure (the image is then empty).
    int loadfile(const char* path);
    // The readers over an open media file: 0 on success, -1 on failure.
    int loadjpg(MediaFile* file);
    int loadpng(MediaFile* file);

    void* ptr = nullptr;
    int32_t bpp = 0;
    int32_t shift = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int32_t count = 0;
    unsigned char* palette = nullptr;
    float formatparam = 1.0f;
    int32_t quality = 0;
    uint32_t flags = 0;
    uint32_t unused = 0;

private:
    void FreeBuffers()
    {
        if (ptr) {
            if (format == GIMAGE_ARRAY)
                delete[] static_cast<GImage*>(ptr);
            else
                ZRfree(ptr);
        }
        ptr = nullptr;
        if (palette)
            ZRfree(palette);
        palette = nullptr;
    }
};
static_assert(sizeof(GImage) == 56);
static_assert(offsetof(GImage, bpp) == 8);
static_assert(offsetof(GImage, width) == 16);
static_assert(offsetof(GImage, format) == 24);
static_assert(offsetof(GImage, palette) == 32);
static_assert(offsetof(GImage, formatparam) == 40);
static_assert(offsetof(GImage, flags) == 48);
