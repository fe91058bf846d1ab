// Container headers and level walks.
#include "zr/zrgl/glcore4/texcontainers.h"

#include <algorithm>
#include <cstring>

namespace {

// The value is built byte by byte, so the read works at any alignment and gives the same
// little-endian result on any host. The caller must have checked that four bytes are there.
uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Packs the four characters in the byte order U32 reads, so a code can be compared directly with a
// header word: "DXT1" gives 0x31545844.
constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// Clamps a header count so that a walk ends even for absurd values.
int Levels(uint32_t v) { return int(std::min<uint32_t>(v, 32)); }

}  // namespace

// A file that is null, too short or without the magic returns the default header, whose valid is
// false. Callers must test valid first: a truncated DX10 file also comes back invalid, though its
// sizes are already filled in.
DDSHeader ReadDDSHeader(const uint8_t* p, size_t n)
{
    DDSHeader h;
    if (!p || n < 128 || std::memcmp(p, "DDS ", 4) != 0)
        return h;
    // Capping at 65536 keeps both sides non-negative ints whatever the file holds.
    h.height = int(std::min<uint32_t>(U32(p + 12), 1u << 16));
    h.width = int(std::min<uint32_t>(U32(p + 16), 1u << 16));
    h.mipcount = Levels(U32(p + 28));
    h.hasfourcc = (U32(p + 80) & 4u) != 0;
    if (h.hasfourcc) {
        h.fourcc = U32(p + 84);
        if (h.fourcc == FourCC("DX10")) {
            if (n < 148)
                return h;
            h.dxgi = U32(p + 128);
            // The DX10 extension adds 20 bytes after the 128-byte header, so the first level
            // starts at 148.
            h.data = 148;
        }
    }
    h.valid = true;
    return h;
}

// Partial blocks count as whole ones. With 8-byte blocks an 8x8 image takes 2 * 2 * 8 = 32 bytes,
// and its 4x4, 2x2 and 1x1 levels take 8 bytes each. A side of zero gives no levels.
std::vector<TexLevelSpan> WalkBlockLevels(size_t n, size_t data, int w, int h, int levels, int blockBytes)
{
    std::vector<TexLevelSpan> out;
    size_t at = data;
    for (int i = 0; i < levels && w > 0 && h > 0; i++) {
        const size_t size = size_t((w + 3) / 4) * size_t((h + 3) / 4) * size_t(blockBytes);
        // Testing at first keeps n - at from wrapping, and comparing size with the remainder
        // avoids an at + size that could overflow.
        if (at > n || size > n - at)
            break;
        out.push_back({at, size, w, h, i, 0});
        at += size;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    return out;
}

// The path stays kNone for an invalid header, a file without a FourCC, an unlisted format, or
// half-float blocks without BPTC. Callers must treat that as a refusal.
DDSChoice ChooseDDSFormat(const DDSHeader& h, unsigned flags)
{
    DDSChoice c;
    const bool s3tc = flags & 1u, atc = flags & 2u, bptc = flags & 0x40u;
    if (!h.valid || !h.hasfourcc)
        return c;
    // DXT formats: S3TC, else ATC with the colour blocks rewritten, else decoded.
    auto dxt = [&](unsigned s3tcFormat, unsigned atcFormat, int bytes) {
        c.blockbytes = bytes;
        if (s3tc) {
            c.path = DDSChoice::kUpload;
            c.format = s3tcFormat;
        } else if (atc) {
            c.path = DDSChoice::kUploadATC;
            c.format = atcFormat;
        } else {
            c.path = DDSChoice::kDecode;
        }
    };
    auto plain = [&](unsigned format, int bytes) {
        c.path = (s3tc || atc || bptc) ? DDSChoice::kUpload : DDSChoice::kDecode;
        c.format = format;
        c.blockbytes = bytes;
    };
    const uint32_t f = h.fourcc;
    uint32_t dxgi = 0;
    if (f == FourCC("DX10"))
        dxgi = h.dxgi;
    // The dxgi value stays 0 unless the FourCC is DX10, so the numeric tests cannot match a stray
    // value in an older header.
    if (f == FourCC("DXT1") || dxgi == 71)
        dxt(0x83F0, 0x8C92, 8);
    else if (f == FourCC("DXT2") || f == FourCC("DXT3") || dxgi == 74)
        dxt(0x83F2, 0x8C93, 16);
    else if (f == FourCC("DXT4") || f == FourCC("DXT5") || dxgi == 77)
        dxt(0x83F3, 0x87EE, 16);
    else if (f == FourCC("ATI1") || f == FourCC("BC4U") || dxgi == 80)
        plain(0x8DBB, 8);
    else if (f == FourCC("ATI2") || f == FourCC("BC5U") || dxgi == 83)
        plain(0x8DBD, 16);
    else if (dxgi == 98 || dxgi == 99) {
        c.blockbytes = 16;
        c.format = dxgi == 98 ? 0x8E8C : 0x8E8D;
        c.path = bptc ? DDSChoice::kUpload : DDSChoice::kDecode;
    } else if (dxgi == 95 || dxgi == 96) {
        // Half-float blocks have no 32-bit decoding: only a device with BPTC takes them.
        if (bptc) {
            c.path = DDSChoice::kUpload;
            c.format = dxgi == 95 ? 0x8E8F : 0x8E8E;
            c.blockbytes = 16;
        }
    }
    return c;
}

// Works in place on the 8 colour bytes. In a 16-byte block these are the second half, so the
// caller passes block + 8.
void convertblock(uint8_t* b)
{
    const uint16_t c0 = uint16_t(b[0] | b[1] << 8);
    // The first colour goes from 5:6:5 to 5:5:5: red and green move down one bit, green loses its
    // lowest bit, blue stays and the top bit becomes 0. For example 0xFFFF becomes 0x7FFF. The
    // second colour is left as it is.
    const uint16_t n0 = uint16_t(((c0 >> 1) & 0x7FE0) | (c0 & 0x1F));
    b[0] = uint8_t(n0);
    b[1] = uint8_t(n0 >> 8);
    // DXT orders a four-colour palette as both end colours, then the two blends; ATC runs from one
    // end to the other. Indices 0, 1, 2, 3 therefore become 0, 3, 1, 2, and an index byte 0xE4
    // becomes 0x9C.
    static const uint8_t map[4] = {0, 3, 1, 2};
    for (int i = 4; i < 8; i++) {
        uint8_t v = 0;
        for (int k = 0; k < 4; k++)
            v = uint8_t(v | map[(b[i] >> (2 * k)) & 3] << (2 * k));
        b[i] = v;
    }
}

// An unlisted pixel type still yields a valid header with format 0, so valid alone does not
// promise a PVRTC format.
PVRHeader ReadPVRHeader(const uint8_t* p, size_t n)
{
    PVRHeader h;
    if (!p || n < 44)
        return h;
    h.headersize = U32(p);
    h.height = int(std::min<uint32_t>(U32(p + 4), 1u << 16));
    h.width = int(std::min<uint32_t>(U32(p + 8), 1u << 16));
    h.mipcount = Levels(U32(p + 12));
    const uint8_t type = p[16];
    const bool alpha = U32(p + 40) != 0;
    if (type == 12 || type == 24) {
        h.twobits = true;
        h.format = alpha ? 0x8C03 : 0x8C01;
    } else if (type == 13 || type == 25) {
        h.format = alpha ? 0x8C02 : 0x8C00;
    }
    h.valid = true;
    return h;
}

std::vector<TexLevelSpan> WalkPVRLevels(const PVRHeader& h, size_t n)
{
    std::vector<TexLevelSpan> out;
    if (!h.valid)
        return out;
    size_t at = h.headersize;
    int w = h.width, ht = h.height;
    for (int i = 0; i <= h.mipcount; i++) {
        // PVRTC data has a minimum size of 32 bytes: a level counts as at least 16x8 texels at two
        // bits, or 8x8 at four. A 4x4 level at four bits is thus 8 * 8 * 4 / 8 = 32 bytes.
        const size_t size = h.twobits ? (size_t(std::max(w, 16)) * size_t(std::max(ht, 8)) * 2 + 7) / 8
                                      : (size_t(std::max(w, 8)) * size_t(std::max(ht, 8)) * 4 + 7) / 8;
        if (at > n || size > n - at)
            break;
        out.push_back({at, size, w, ht, i, 0});
        at += size;
        w = std::max(1, w / 2);
        ht = std::max(1, ht / 2);
    }
    return out;
}

KTXHeader ReadKTXHeader(const uint8_t* p, size_t n)
{
    static const uint8_t id[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    KTXHeader h;
    if (!p || n < 64 || std::memcmp(p, id, 12) != 0)
        return h;
    h.swap = U32(p + 12) == 0x01020304u;
    h.gltype = U32(p + 16);
    h.glformat = U32(p + 24);
    h.internalformat = U32(p + 28);
    h.width = int(std::min<uint32_t>(U32(p + 36), 1u << 16));
    h.height = int(std::min<uint32_t>(U32(p + 40), 1u << 16));
    h.arrays = U32(p + 48);
    h.faces = U32(p + 52);
    h.levels = uint32_t(Levels(U32(p + 56)));
    h.kvbytes = U32(p + 60);
    h.valid = true;
    return h;
}

// The size must be the one given to ReadKTXHeader: a valid header then guarantees n >= 64, and n -
// 64 cannot wrap.
std::vector<TexLevelSpan> WalkKTXLevels(const KTXHeader& h, const uint8_t* p, size_t n)
{
    std::vector<TexLevelSpan> out;
    if (!h.valid || (h.faces != 1 && h.faces != 6) || size_t(h.kvbytes) > n - 64)
        return out;
    size_t at = 64 + size_t(h.kvbytes);
    for (uint32_t level = 0; level < h.levels; level++) {
        if (at > n || n - at < 4)
            return out;
        uint32_t size = U32(p + at);
        if (h.swap)
            size = (size >> 24) | ((size >> 8) & 0xFF00u) | ((size << 8) & 0xFF0000u) | (size << 24);
        at += 4;
        // The reader caps levels at 32, which keeps these shifts below the width of an int.
        const int w = std::max(1, h.width >> level), ht = std::max(1, h.height >> level);
        const size_t padded = (size_t(size) + 3) & ~size_t(3);
        // A level counts only with all of its faces.
        std::vector<TexLevelSpan> faces;
        for (uint32_t face = 0; face < h.faces; face++) {
            if (at > n || size > n - at)
                return out;
            faces.push_back({at, size, w, ht, int(level), int(face)});
            // The padding after the last face may be missing at the end of the file, so the step
            // is cut to what remains.
            at += std::min(padded, n - at);
        }
        out.insert(out.end(), faces.begin(), faces.end());
    }
    return out;
}
