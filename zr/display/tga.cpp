// TGA and raw image readers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/display/imageio.h"
#include "zr/kernel/zrmalloc.h"

using imageio::Le16;

int GImage::loadtga(MediaFile* file)
{
    uint8_t h[18];
    if (MediaRead(h, sizeof h, file) != sizeof h)
        return -1;
    const int idLength = h[0], mapType = h[1], type = h[2];
    const int mapFirst = Le16(h + 3), mapLength = Le16(h + 5), mapEntryBits = h[7];
    const int fileWidth = Le16(h + 12), fileHeight = Le16(h + 14), depth = h[16], descriptor = h[17];
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        return -1;
    const bool attributes = (descriptor & 0x0F) != 0;
    int newFormat, newBpp, newShift;
    if (depth == 15 || depth == 16) {
        newFormat = attributes ? GIMAGE_1555 : GIMAGE_555;
        newBpp = 16;
        newShift = 1;
    } else if (depth == 32) {
        newFormat = attributes ? GIMAGE_8888 : GIMAGE_888;
        newBpp = 32;
        newShift = 2;
    } else {
        newFormat = GIMAGE_888;
        newBpp = 24;
        newShift = 2;
    }
    // An image that holds pixels already is decoded into them only when it has the file's
    // size (and its buffer the room for the new pixel size).
    if (ptr && (fileWidth != width || fileHeight != height || newShift > shift))
        return -1;
    if (!imageio::SizeFits(fileWidth, fileHeight, newShift))
        return -1;
    // The whole rest of the file: the id, the map and pixels, which must be there.
    std::vector<uint8_t> data;
    if (!imageio::ReadRest(file, data))
        return -1;
    const int entryBytes = (mapEntryBits + 7) / 8;
    const size_t mapBytes = mapType ? size_t(mapLength) * size_t(entryBytes) : 0;
    const size_t pixelsAt = size_t(idLength) + mapBytes;
    const int pixelBytes = (depth + 7) / 8;
    const uint64_t count = uint64_t(fileWidth) * uint64_t(fileHeight);
    const bool rle = type >= 9;
    // Other pixel depths have no pixels this reader could fill: refused.
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return -1;
    if (data.size() < pixelsAt)
        return -1;
    // Run-length data needs a packet of one value per 128 pixels at least.
    const uint64_t least = rle ? (count + 127) / 128 * uint64_t(1 + pixelBytes) : count * uint64_t(pixelBytes);
    if (data.size() - pixelsAt < least)
        return -1;

    format = newFormat;
    bpp = newBpp;
    shift = newShift;
    if (!ptr) {
        width = fileWidth;
        height = fileHeight;
        ptr = ZRmalloc(size_t(count) << shift);
        memset(ptr, 0, size_t(count) << shift);
    }

    // The colour map, or the grey ramp of 8-bit images without one.
    std::vector<uint32_t> map;
    if (mapType) {
        map.assign(size_t(mapLength), 0);
        const uint8_t* entries = data.data() + idLength;
        for (int i = mapFirst; i < mapLength && i <= 767; i++) {
            const uint8_t* e = entries + size_t(i - mapFirst) * size_t(entryBytes);
            if (mapEntryBits == 24) {
                map[size_t(i)] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
            } else if (mapEntryBits == 16) {
                const uint32_t v = Le16(e);
                map[size_t(i)] = 0xFF000000u | (((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) | ((v & 31) << 3);
            }
        }
    } else if (depth == 8) {
        map.resize(256);
        for (uint32_t i = 0; i < 256; i++)
            map[i] = 0xFF000000u + i * 0x010101u;
    }

    const uint8_t* in = data.data() + pixelsAt;
    const uint8_t* end = data.data() + data.size();
    auto* out8 = static_cast<uint8_t*>(ptr);
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    // Writes the stored pixel p at image position (row, col).
    auto put = [&](const uint8_t* p, int row, int col) {
        uint8_t* o = out8 + ((size_t(row) * size_t(width) + size_t(col)) << shift);
        if (depth == 8) {
            const uint32_t v = p[0] < map.size() ? map[p[0]] : 0;
            memcpy(o, &v, 4);
        } else if (depth == 15 || depth == 16) {
            o[0] = p[0];
            o[1] = p[1];
        } else if (depth == 24) {
            o[0] = p[0];
            o[1] = p[1];
            o[2] = p[2];
            o[3] = 255;
        } else {
            memcpy(o, p, 4);
        }
    };
    auto imageRow = [&](int stored) { return topDown ? stored : fileHeight - 1 - stored; };
    if (!rle) {
        for (int r = 0; r < fileHeight; r++)
            for (int c = 0; c < fileWidth; c++, in += pixelBytes)
                put(in, imageRow(r), rightToLeft ? fileWidth - 1 - c : c);
        return 0;
    }
    // Packets run on from row to row (left to right) and stop at the last pixel.
    uint64_t done = 0;
    while (done < count && in < end) {
        const int control = *in++;
        const int n = (control & 0x7F) + 1;
        const bool repeat = (control & 0x80) != 0;
        const uint8_t* value = in;
        for (int k = 0; k < n && done < count; k++, done++) {
            if (!repeat)
                value = in + size_t(k) * size_t(pixelBytes);
            if (value + pixelBytes > end)
                return 0;
            put(value, imageRow(int(done / uint64_t(fileWidth))), int(done % uint64_t(fileWidth)));
        }
        in += repeat ? pixelBytes : size_t(n) * size_t(pixelBytes);
    }
    return 0;
}

int GImage::loadraw(MediaFile* file)
{
    printf("Can't load RAW files right now! (don't have a width and height defined for them)\n");
    fflush(stdout);
    if (width < 0 || height < 0)
        return -1;
    if ((width > 0 && height > 0) && !ptr)
        return -1;
    bpp = 24;
    format = GIMAGE_888;
    shift = 2;
    // The caller's buffer holds width x height four-byte pixels.
    if (width == 0 || height == 0)
        return 0;
    auto* out = static_cast<uint32_t*>(ptr);
    const size_t count = size_t(width) * size_t(height);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; y++) {
        const size_t got = size_t(MediaRead(row.data(), row.size(), file));
        for (size_t x = 0; x + 3 <= got; x += 3) {
            const size_t i = size_t(y) * size_t(width) + x / 3;
            if (i < count)
                out[i] = (uint32_t(row[x]) << 16) | (uint32_t(row[x + 1]) << 8) | row[x + 2];
        }
        if (got < row.size())
            break;
    }
    return 0;
}
