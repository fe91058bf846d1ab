// Image operations: format names, deep copies, block decompression and bilinear resampling.
#include <cmath>
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/display/imageio.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// Several names may share a code, as the two DDS names do. The array bound must equal the number
// of rows: a spare row would hold a null name, which strcmp cannot take.
const struct {
    const char* name;
    int code;
} kFormatNames[18] = {
    {"GIMAGE_8888", 5},     {"GIMAGE_888", 4},       {"GIMAGE_BUMPU8V8", 10}, {"GIMAGE_BUMPU5V5L6", 11},
    {"GIMAGE_BUMPU8V8L8", 12}, {"GIMAGE_565", 0},    {"GIMAGE_555", 1},       {"GIMAGE_1555", 2},
    {"GIMAGE_4444", 3},     {"GIMAGE_8bit", 6},      {"GIMAGE_4bit", 7},      {"GIMAGE_L8", 8},
    {"GIMAGE_L8A8", 9},     {"GIMAGE_DDS", 13},      {"GIMAGE_DDS_xGxR", 13}, {"GIMAGE_PVR", 14},
    {"GIMAGE_KTX", 15},     {"GIMAGE_ARRAY", 16},
};

int LevelCount(uint32_t flags)
{
    const int n = int((flags >> 1) & 15);
    return n < 1 ? 1 : n;
}

// Sums the pixels of all levels, each side halved per level but never below 1: 5x3 with three
// levels gives 15 + 2 + 1 = 18.
size_t ChainPixels(int width, int height, int levels)
{
    size_t total = 0;
    for (int k = 0; k < levels; k++) {
        const size_t w = (width >> k) > 1 ? size_t(width >> k) : 1;
        const size_t h = (height >> k) > 1 ? size_t(height >> k) : 1;
        total += w * h;
    }
    return total;
}

}  // namespace

// Block bytes of a DDS file's data and where the data starts; 0 when not decodable.
static int DdsBlockBytes(const uint8_t* dds, size_t size, size_t& dataAt)
{
    // The fixed DDS header, magic included, takes 128 bytes and has its format code at byte 84. A
    // DX10 code adds 20 bytes, so the data then starts at 148. The caller may use dataAt only when
    // the result is not 0.
    if (size < 128)
        return 0;
    const uint8_t* cc = dds + 84;
    dataAt = 128;
    if (!memcmp(cc, "DXT1", 4) || !memcmp(cc, "ATI1", 4))
        return 8;
    if (!memcmp(cc, "DXT2", 4) || !memcmp(cc, "DXT3", 4) || !memcmp(cc, "DXT4", 4) || !memcmp(cc, "DXT5", 4) ||
        !memcmp(cc, "ATI2", 4))
        return 16;
    if (!memcmp(cc, "DX10", 4) && size >= 148) {
        dataAt = 148;
        uint32_t dxgi;
        memcpy(&dxgi, dds + 128, 4);
        switch (dxgi) {
        case 71:
        case 80:
            return 8;
        case 74:
        case 77:
        case 83:
        case 98:
        case 99:
            return 16;
        default:
            return 0;
        }
    }
    return 0;
}

int imageio::DdsLevelsInside(const GImage& dds, int wanted)
{
    const auto* p = static_cast<const uint8_t*>(dds.ptr);
    // For a DDS image count is the length of the whole file, headers included.
    const size_t size = dds.count > 0 ? size_t(dds.count) : 0;
    size_t at = 0;
    const int blockBytes = p ? DdsBlockBytes(p, size, at) : 0;
    if (!blockBytes || dds.width <= 0 || dds.height <= 0)
        return 0;
    int present = 0;
    for (int w = dds.width, h = dds.height; present < wanted; present++) {
        const size_t bytes = BlockLevelBytes(w, h, blockBytes);
        // Stops at the first level that would pass the end of the file. With 8-byte blocks of 4x4
        // pixels, an 8x8 image needs 32 bytes and its next level 8, so a file of 128 + 40 = 168
        // bytes holds two levels.
        if (at + bytes > size)
            break;
        at += bytes;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return present;
}

// The match is exact and case-sensitive; a null or unknown name falls back to GIMAGE_8888.
int GImageFormatByName(const char* name)
{
    if (name)
        for (const auto& entry : kFormatNames)
            if (strcmp(entry.name, name) == 0)
                return entry.code;
    return GIMAGE_8888;
}

// The size that Source uses as its read limit and copy as its length. Containers report their
// stored byte length; an array reports 0 because its ptr holds GImage objects, not pixels.
// Otherwise it is the pixels of all levels times the pixel size: 16x16 with one level and shift 2
// gives 256 << 2 = 1024.
size_t GImage::ChainBytes() const
{
    switch (format) {
    case GIMAGE_DDS:
    case GIMAGE_PVR:
    case GIMAGE_KTX:
    case GIMAGE_ASTC:
        return count > 0 ? size_t(count) : 0;
    case GIMAGE_ARRAY:
        return 0;
    case GIMAGE_4bit:
        return width > 0 && height > 0 ? size_t(width) * size_t(height) / 2 : 0;
    default:
        if (width <= 0 || height <= 0)
            return 0;
        return ChainPixels(width, height, LevelCount(flags)) << shift;
    }
}

void GImage::copy(const GImage& source)
{
    // Copying an image onto itself has to stop here, or its palette would be freed before it is
    // read.
    if (format == GIMAGE_ARRAY || &source == this)
        return;
    format = source.format;
    bpp = source.bpp;
    shift = source.shift;
    width = source.width;
    height = source.height;
    formatparam = source.formatparam;
    quality = source.quality;
    flags = source.flags;
    count = source.count;
    if (palette)
        ZRfree(palette);
    palette = nullptr;
    // In a container count is a byte length, not a number of palette entries, so it must not size
    // a palette copy.
    if (source.count > 0 && source.palette && source.format != GIMAGE_DDS && source.format != GIMAGE_PVR &&
        source.format != GIMAGE_KTX && source.format != GIMAGE_ASTC) {
        palette = static_cast<unsigned char*>(ZRmalloc(size_t(source.count) * 3));
        memcpy(palette, source.palette, size_t(source.count) * 3);
    }
    const size_t bytes = source.ptr ? source.ChainBytes() : 0;
    if (!bytes) {
        if (ptr)
            ZRfree(ptr);
        ptr = nullptr;
        return;
    }
    GImage& img = *this;
    img.ptr = ZRrealloc(img.ptr, bytes);
    ZRASSERT(img.ptr);
    memcpy(ptr, source.ptr, bytes);
}

// Replaces a DDS image by its decoded pixels and returns 1, or returns 0 with the image unchanged.
// The chosen level becomes level 0: a 64x32 image with firstLevel 1 turns into 32x16.
int GImage::decompress(int firstLevel)
{
    if (format != GIMAGE_DDS || !ptr || firstLevel < 0)
        return 0;
    const auto* dds = static_cast<const uint8_t*>(ptr);
    // Only the levels wholly inside the file are decoded.
    const int levels = LevelCount(flags);
    const int present = imageio::DdsLevelsInside(*this, levels);
    if (firstLevel >= present)
        return 0;
    const int newWidth = (width >> firstLevel) > 1 ? width >> firstLevel : 1;
    const int newHeight = (height >> firstLevel) > 1 ? height >> firstLevel : 1;
    // Room for every level the flags name at the new size (missing ones stay 0).
    const size_t bytes = ChainPixels(newWidth, newHeight, levels) * 4;
    void* pixels = ZRmalloc(bytes);
    memset(pixels, 0, bytes);
    const int result = decompressDXTChain(dds, pixels, width, height, 2, present, firstLevel);
    // A result of GIMAGE_DDS means that nothing was decoded, so the new buffer is dropped and the
    // old one kept.
    if (result == GIMAGE_DDS) {
        ZRfree(pixels);
        return 0;
    }
    shift = 2;
    count = 0;
    format = result;
    if (result == GIMAGE_8888)
        bpp = 32;
    width = newWidth;
    height = newHeight;
    // Freed only now, because the decoder read from this buffer.
    ZRfree(ptr);
    ptr = pixels;
    return 1;
}

// Bilinear scaling of level 0 into a new buffer; returns -1 and changes nothing for other formats,
// bad sizes or missing pixels. An equal size returns early and so keeps the lower levels.
int GImage::resample(int newWidth, int newHeight)
{
    if (format != GIMAGE_888 && format != GIMAGE_8888 && format != GIMAGE_L8)
        return -1;
    if (newWidth < 1 || newHeight < 1 || !ptr || width < 1 || height < 1)
        return -1;
    if (newWidth == width && newHeight == height)
        return 0;
    const int channels = format == GIMAGE_L8 ? 1 : 4;
    const size_t pixelBytes = size_t(channels);
    const auto* src = static_cast<const uint8_t*>(ptr);
    auto* dst = static_cast<uint8_t*>(ZRmalloc(size_t(newWidth) * size_t(newHeight) * pixelBytes));
    const float stepY = float(height) / float(newHeight);
    const float stepX = float(width) / float(newWidth);
    auto at = [&](int x, int y) { return src + (size_t(y) * size_t(width) + size_t(x)) * pixelBytes; };
    float sy = 0.0f;
    for (int y = 0; y < newHeight; y++, sy += stepY) {
        int y0 = int(std::floor(sy));
        // The position is a running float sum, so rounding could carry it past the last row; the
        // column below is clamped for the same reason.
        if (y0 > height - 1)
            y0 = height - 1;
        const float fy = sy - float(y0);
        int y1 = y == newHeight - 1 ? y0 : y0 + 1;
        if (y1 > height - 1)
            y1 = height - 1;
        float sx = 0.0f;
        for (int x = 0; x < newWidth; x++, sx += stepX) {
            int x0 = int(std::floor(sx));
            if (x0 > width - 1)
                x0 = width - 1;
            const float fx = sx - float(x0);
            // The last column uses its own pixel twice. Widening 2 pixels of 10 and 30 to 4 gives
            // steps of 0.5 and the values 10, 20, 30, 30.
            int x1 = x == newWidth - 1 ? x0 : x0 + 1;
            if (x1 > width - 1)
                x1 = width - 1;
            const uint8_t *p00 = at(x0, y0), *p10 = at(x1, y0), *p01 = at(x0, y1), *p11 = at(x1, y1);
            uint8_t* o = dst + (size_t(y) * size_t(newWidth) + size_t(x)) * pixelBytes;
            for (int c = 0; c < channels; c++) {
                const float v = (1 - fx) * (1 - fy) * p00[c] + fx * (1 - fy) * p10[c] + (1 - fx) * fy * p01[c] +
                                fx * fy * p11[c];
                o[c] = uint8_t(int(v));
            }
        }
    }
    ZRfree(ptr);
    ptr = dst;
    width = newWidth;
    height = newHeight;
    // The new buffer holds a single level, so the level field is cleared; otherwise ChainBytes
    // would report more than was allocated.
    flags &= ~0x1Eu;
    return 0;
}
