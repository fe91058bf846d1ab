// Texture container readers: DDS, PVR, KTX and ASTC files are kept whole (header included) for
// the renderer, with their size and level count from the header.
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/display/imageio.h"
#include "zr/kernel/zrmalloc.h"

namespace {

// Reads the whole file into a new buffer that replaces the image's pixels; false when the
// size is unknown, too large or the file reads short.
bool ReadWholeFile(GImage& img, MediaFile* file)
{
    // Seeking to the end and asking for the position gives the size. The loaders have already
    // consumed the header, so the rewind that follows is what puts it into the buffer as well.
    if (MediaSeek(file, 0, 2) != 0)
        return false;
    const int64_t size = MediaTell(file);
    MediaSeek(file, 0, 0);
    if (size <= 0 || uint64_t(size) > imageio::kMaxImageBytes)
        return false;
    void* data = ZRmalloc(size_t(size));
    // The old pixels are released only after a complete read, so a short file leaves the image as
    // it was.
    if (MediaRead(data, uint64_t(size), file) != uint64_t(size)) {
        ZRfree(data);
        return false;
    }
    // format still describes the old pixels here and decides how they are freed, so it must not
    // change before this point.
    if (img.ptr) {
        if (img.format == GIMAGE_ARRAY)
            delete[] static_cast<GImage*>(img.ptr);
        else
            ZRfree(img.ptr);
    }
    img.ptr = data;
    img.count = int32_t(size);
    return true;
}

// Call it only after ReadWholeFile has succeeded, since it overwrites the format which that
// function needs for freeing.
void Finish(GImage& img, int format, uint32_t width, uint32_t height, uint32_t levelFlags)
{
    img.bpp = 24;
    img.shift = 2;
    img.format = format;
    img.width = int32_t(width);
    img.height = int32_t(height);
    img.flags = levelFlags;
}

uint32_t LevelFlags(uint32_t levels)
{
    // The count sits in bits 1 to 4: 10 levels give 20 (0x14).
    return (levels * 2) & 0x1E;
}

}  // namespace

int GImage::loaddds(MediaFile* file)
{
    uint8_t h[128];
    if (MediaRead(h, sizeof h, file) != sizeof h || memcmp(h, "DDS ", 4) != 0)
        return -1;
    if (!ReadWholeFile(*this, file))
        return -1;
    // The height comes before the width in this header, at offsets 12 and 16.
    Finish(*this, GIMAGE_DDS, imageio::Le32(h + 16), imageio::Le32(h + 12), LevelFlags(imageio::Le32(h + 28)));
    return 0;
}

int GImage::loadpvr(MediaFile* file)
{
    uint8_t h[52];
    if (MediaRead(h, sizeof h, file) != sizeof h || memcmp(h + 44, "PVR!", 4) != 0)
        return -1;
    if (!ReadWholeFile(*this, file))
        return -1;
    Finish(*this, GIMAGE_PVR, imageio::Le32(h + 8), imageio::Le32(h + 4), LevelFlags(imageio::Le32(h + 12)));
    return 0;
}

int GImage::loadktx(MediaFile* file)
{
    uint8_t h[64];
    if (MediaRead(h, sizeof h, file) != sizeof h || imageio::Le32(h) != 0x58544BABu)
        return -1;
    if (!ReadWholeFile(*this, file))
        return -1;
    auto* stored = static_cast<uint8_t*>(ptr);
    // The marker reads as 0x04030201 when the file's byte order is little-endian. Otherwise the
    // twelve fields from 16 to 60 are swapped inside the kept buffer, so later readers of ptr see
    // them converted too.
    if (imageio::Le32(h + 12) != 0x04030201u)
        for (int offset = 16; offset <= 60; offset += 4)
            SwapEndian_4(stored + offset);
    // Taken from stored, not from h, which still holds the unswapped bytes.
    Finish(*this, GIMAGE_KTX, imageio::Le32(stored + 36), imageio::Le32(stored + 40),
           LevelFlags(imageio::Le32(stored + 56)));
    return 0;
}

int GImage::loadastc(MediaFile* file)
{
    uint8_t h[16];
    static const uint8_t magic[4] = {0x13, 0xAB, 0xA1, 0x5C};
    if (MediaRead(h, sizeof h, file) != sizeof h || memcmp(h, magic, 4) != 0)
        return -1;
    const int bw = h[4], bh = h[5], bd = h[6];
    // Checked before the file is read, so a bad block size leaves the image untouched. A depth of
    // 1 is a flat block.
    if (bw < 3 || bw > 12 || bh < 3 || bh > 12 || !(bd == 1 || (bd >= 3 && bd <= 12)))
        return -1;
    if (!ReadWholeFile(*this, file))
        return -1;
    // Sizes are 24-bit, low byte first: bytes 0, 4, 0 give 1024.
    const uint32_t w = uint32_t(h[7]) | (uint32_t(h[8]) << 8) | (uint32_t(h[9]) << 16);
    const uint32_t ht = uint32_t(h[10]) | (uint32_t(h[11]) << 8) | (uint32_t(h[12]) << 16);
    // The flags value 2 equals LevelFlags(1), a single level.
    Finish(*this, GIMAGE_ASTC, w, ht, 2);
    return 0;
}
