// Helpers shared by the image readers: the size limit of a decoded image and whole-file reads.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "zr/archive/media.h"

class GImage;

namespace imageio {

// The largest pixel buffer a reader allocates for the size a file declares.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;
// The longest side a decoded picture may have: no texture is larger (the renderers report no
// maximum of their own), so a larger size is a damaged or hostile file.
constexpr int64_t kMaxImageSide = 16384;

// width x height << shift, for sides of 1 to kMaxImageSide, within the byte limit.
inline bool SizeFits(int64_t width, int64_t height, int shift)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           ((uint64_t(width) * uint64_t(height)) << shift) <= kMaxImageBytes;
}

// The file's size (seeking to its end and back to where it was); -1 when unknown.
inline int64_t FileSize(MediaFile* file)
{
    const int64_t here = MediaTell(file);
    if (here < 0 || MediaSeek(file, 0, 2) != 0)
        return -1;
    const int64_t end = MediaTell(file);
    MediaSeek(file, here, 0);
    return end;
}

// Everything from the current position to the end of the file.
inline bool ReadRest(MediaFile* file, std::vector<uint8_t>& out)
{
    const int64_t size = FileSize(file), here = MediaTell(file);
    if (size < 0 || here < 0 || size < here || uint64_t(size - here) > kMaxImageBytes + 4096)
        return false;
    out.resize(size_t(size - here));
    return MediaRead(out.data(), out.size(), file) == out.size();
}

inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// How many of the first `wanted` levels of a DDS file image (format 13, count bytes) lie
// wholly inside the file; 0 when its format cannot be decoded.
int DdsLevelsInside(const GImage& dds, int wanted);

}  // namespace imageio
