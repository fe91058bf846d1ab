// GImage: the engine's in-memory image record (56 bytes; the renderer plug-ins read its
// fields by offset): the record, its destruction, the take-over of another image's buffers,
// the file readers (JPEG and PNG in zr/display/images.cpp; TGA, raw, the texture containers
// and GTX recipes here in zr/display), copies, block decompression, resampling and the PNG
// writer.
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
    GIMAGE_BUMPU8V8 = 10,
    GIMAGE_BUMPU5V5L6 = 11,
    GIMAGE_BUMPU8V8L8 = 12,
    GIMAGE_DDS = 13,
    GIMAGE_DDS_xGxR = 13,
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
    int loadtga(MediaFile* file);
    // Three-byte red, green, blue pixels into the buffer of the size the caller set.
    int loadraw(MediaFile* file);
    // The texture containers: the whole file in ptr, its size in count, the level count in flags.
    int loaddds(MediaFile* file);
    int loadpvr(MediaFile* file);
    int loadktx(MediaFile* file);
    int loadastc(MediaFile* file);
    // "Kr4d" binary images and "GTX!" recipes.
    int loadgtx(MediaFile* file);

    // A deep copy of the source (nothing for an image array).
    void copy(const GImage& source);
    // The same copy under the name the render framework's services use.
    void CopyFrom(const GImage& source) { copy(source); }
    // Decodes a DDS container (format 13) from the given level on into 32-bit pixels: 1 when
    // decoded, 0 when not a DDS or not decodable (the image is then unchanged).
    int decompress(int firstLevel);
    // Bilinear resampling of 4-byte (formats 4, 5) or 1-byte (format 8) pixels: 0, or -1 with
    // nothing changed.
    int resample(int newWidth, int newHeight);

    // Byte size of the stored level chain (container formats: count).
    size_t ChainBytes() const;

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

    // Frees the pixels (element by element for an image array) and the palette.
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
// The code of a format name of GTX recipes (exact match; unknown names give GIMAGE_8888).
int GImageFormatByName(const char* name);

// Writes an 8-bit-per-channel PNG of 8 (grey), 24 (four bytes a pixel in, the fourth dropped)
// or 32-bit pixels, rows pitch bytes apart (flip: the buffer holds the bottom row first; bgr:
// the input is blue, green, red). 1 written; 0 the file cannot be created; -1 / -2 the PNG
// write state / info record cannot be made; -3 an error while writing.
int WritePNGFile(const char* path, int width, int height, int pitch, int bpp, const void* pixels, bool flip,
                 bool bgr);

static_assert(sizeof(GImage) == 56);
static_assert(offsetof(GImage, bpp) == 8);
static_assert(offsetof(GImage, width) == 16);
static_assert(offsetof(GImage, format) == 24);
static_assert(offsetof(GImage, palette) == 32);
static_assert(offsetof(GImage, formatparam) == 40);
static_assert(offsetof(GImage, flags) == 48);
