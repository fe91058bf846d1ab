// Block-compressed textures from DDS files: the header read, the level walk bounded by the
// file, native upload of the levels or decoding on the CPU.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/zrgl/refgl/dds.h"
#include "zr/zrgl/refgl/loader.h"
#include "zr/zrgl/refgl/refgl.h"
#include "zr/zrgl/texcore/texcore.h"

// Builds a GL texture from a DDS file that a GImage holds in memory. NewDDS checks the file with
// ReadDDSHeader, then either walks its levels and uploads the blocks as they are, or turns to
// DecodeDDS when the driver options rule that out. DecodeDDS unpacks on the CPU and passes the
// pixels to AllocateTexture, or recompresses them and calls NewDDS again. For those calls it
// borrows the image's fields and puts them back afterwards. Both paths take their levels from
// WalkDDSLevels, which bounds them by the file size.
static const char* const kTexSource = "../../../zr/zrgl/refgl/texmanage";

// Built byte by byte, lowest first, so neither the host's byte order nor the alignment of p
// matters.
static uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int ReadDDSHeader(const uint8_t* file, size_t bytes, DDSHeader& out)
{
    // A refusal further down can leave out partly filled, so its fields count only when the answer
    // is 1.
    out = DDSHeader{};
    if (!file || bytes < 128 || std::memcmp(file, "DDS ", 4) != 0)
        return 0;
    // Capped before the cast, so a large field can't turn negative as an int.
    out.height = int(std::min<uint32_t>(Read32(file + 12), 1u << 16));
    out.width = int(std::min<uint32_t>(Read32(file + 16), 1u << 16));
    out.mipCount = int(std::min<uint32_t>(Read32(file + 28), 64));
    const uint32_t pfFlags = Read32(file + 80);
    out.dataOffset = 128;
    if (out.width < 1 || out.height < 1)
        return 0;
    if (!(pfFlags & 4))
        return 0;  // uncompressed (RGB flag 0x40) or unknown layouts
    char cc[5] = {};
    std::memcpy(cc, file + 84, 4);
    struct Code {
        const char* fourcc;
        unsigned format;
        int kind;
    };
    // DXT2 and DXT4 store their blocks as DXT3 and DXT5 do and differ in premultiplied colour, so
    // each pair shares a GL format.
    static const Code kCodes[] = {
        {"DXT1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, kDDSS3TC},  {"DXT2", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kDDSS3TC},
        {"DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kDDSS3TC}, {"DXT4", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kDDSS3TC},
        {"DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kDDSS3TC}, {"ATI1", GL_COMPRESSED_RED_RGTC1, kDDSRGTC},
        {"BC4U", GL_COMPRESSED_RED_RGTC1, kDDSRGTC},          {"ATI2", GL_COMPRESSED_RG_RGTC2, kDDSRGTC},
        {"BC5U", GL_COMPRESSED_RG_RGTC2, kDDSRGTC},
    };
    const Code* found = nullptr;
    for (const Code& c : kCodes)
        if (std::memcmp(cc, c.fourcc, 4) == 0)
            found = &c;
    if (!found && std::memcmp(cc, "DX10", 4) == 0) {
        // The DX10 header adds 20 bytes, 128 + 20 = 148. The length is tested before the format
        // code at 128 is read.
        if (bytes < 148)
            return 0;
        out.dataOffset = 148;
        struct Dxgi {
            uint32_t code;
            unsigned format;
            int kind;
        };
        static const Dxgi kDxgi[] = {
            {71, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, kDDSS3TC},
            {74, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kDDSS3TC},
            {77, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kDDSS3TC},
            {80, GL_COMPRESSED_RED_RGTC1, kDDSRGTC},
            {83, GL_COMPRESSED_RG_RGTC2, kDDSRGTC},
            {95, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_ARB, kDDSBC6},
            {96, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_ARB, kDDSBC6},
            {98, GL_COMPRESSED_RGBA_BPTC_UNORM_ARB, kDDSBC7},
            {99, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_ARB, kDDSBC7},
        };
        const uint32_t code = Read32(file + 128);
        for (const Dxgi& d : kDxgi)
            if (d.code == code) {
                out.format = d.format;
                out.kind = d.kind;
            }
        if (!out.format)
            return 0;
    } else if (found) {
        out.format = found->format;
        out.kind = found->kind;
    } else {
        return 0;
    }
    out.blockBytes = (out.format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || out.format == GL_COMPRESSED_RED_RGTC1) ? 8 : 16;
    return 1;
}

int WalkDDSLevels(const DDSHeader& h, size_t fileBytes, int wanted, DDSLevel* out, int max)
{
    int limit = std::max(1, wanted);
    int sides = 1;
    // Counts the levels down to a larger side of one texel: 256 x 64 halves eight times and gives
    // 9.
    for (int s = std::max(h.width, h.height); s > 1; s >>= 1)
        sides++;
    limit = std::min({limit, sides, max});
    size_t at = h.dataOffset;
    int w = h.width, hh = h.height, n = 0;
    for (; n < limit; n++) {
        // Partial blocks at the right and bottom edges are stored whole.
        const size_t size = BlockLevelBytes(w, hh, h.blockBytes);
        // at is tested first so that the subtraction can't wrap. An 8 x 8 file with 8-byte blocks
        // has levels at 128, 160 and 168. If it is 170 bytes long, the third needs 8 and finds 2,
        // so the walk answers 2.
        if (at > fileBytes || size > fileBytes - at)
            break;
        out[n] = {at, size, w, hh};
        at += size;
        w = std::max(1, w / 2);
        hh = std::max(1, hh / 2);
    }
    return n;
}

ZRGLTexture* OpenGLRef::NewDDS(GImage* image, unsigned flags)
{
    const auto* file = static_cast<const uint8_t*>(image->ptr);
    // The image's count holds the file's byte size.
    const size_t bytes = image->count > 0 ? size_t(image->count) : 0;
    DDSHeader h;
    if (!ReadDDSHeader(file, bytes, h))
        return nullptr;
    if (h.kind == kDDSRGTC && !(optionFlags & kOpt3Dc))
        return nullptr;
    bool decode = !(optionFlags & kOptS3TC) || !_glCompressedTexImage2DARB;
    // Without BPTC support BC7 falls back to the CPU, while BC6 is refused.
    if ((h.kind == kDDSBC6 || h.kind == kDDSBC7) && !(optionFlags & kOptBPTC)) {
        if (h.kind == kDDSBC6)
            return nullptr;
        decode = true;
    }
    if (decode)
        return DecodeDDS(image, flags, h);
    DDSLevel levels[32];
    const int count = WalkDDSLevels(h, bytes, h.mipCount, levels, 32);
    if (count < 1)
        return nullptr;
    // Levels below the texture resolution are skipped (the last one never is).
    bool upload[32] = {};
    int uploaded = 0;
    for (int i = 0; i < count; i++) {
        // With quality 0 and textureResolution 2, levels 0 and 1 of five are skipped and 2 to 4 go
        // up, unless kTexKeepSize asks for all of them.
        upload[i] = (flags & kTexKeepSize) || image->quality + i >= textureResolution || i + 1 == count;
        uploaded += upload[i] ? 1 : 0;
    }
    // 1. and 3.
    if (count > 1)
        flags |= kTexMipmaps;
    // One level is no chain, so mipmapping is turned off even if the caller asked for it.
    if (uploaded < 2)
        flags &= ~kTexMipmaps;
    GLuint name = 0;
    glGenTextures(1, &name);
    auto* t = new ZRGLTexture;
    t->texname = name;
    t->flags = flags | ((image->flags & 1u) ? kTexSRGB : 0u);
    t->target = GL_TEXTURE_2D;
    t->width = h.width;
    t->height = h.height;
    const int unit = state ? state->activeUnit : 0;
    set_texture(unit, t);
    SetTextureParameters(t, flags);
    CheckGLError(kTexSource, 1442);
    // 4.
    int glLevel = 0;
    // glLevel counts the uploaded levels alone, so the first one kept becomes level 0.
    for (int i = 0; i < count; i++)
        if (upload[i])
            _glCompressedTexImage2DARB(GL_TEXTURE_2D, glLevel++, h.format, levels[i].width, levels[i].height, 0,
                                       GLsizei(levels[i].size), file + levels[i].offset);
    // The levels given are all the texture has: sampling reads no missing ones.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, glLevel - 1);
    enable_tex2d(unit, GL_TEXTURE_2D);
    return t;
}

ZRGLTexture* OpenGLRef::DecodeDDS(GImage* image, unsigned flags, const DDSHeader& h)
{
    const auto* file = static_cast<const uint8_t*>(image->ptr);
    const size_t bytes = size_t(image->count);
    const bool bc7 = h.kind == kDDSBC7;
    DDSLevel levels[32];
    // For BC7 the level count comes from bits 1 to 4 of the image flags, with 0 read as 1. The
    // other kinds decode just the first level.
    const int wanted = bc7 ? std::max(1, int((image->flags >> 1) & 15u)) : 1;
    const int count = WalkDDSLevels(h, bytes, std::max(wanted, 1), levels, 32);
    if (count < 1)
        return nullptr;
    size_t texels = 0;
    for (int i = 0; i < count; i++)
        texels += size_t(levels[i].width) * size_t(levels[i].height);
    // Four bytes a texel over the whole chain: levels of 4 x 4, 2 x 2 and 1 x 1 make 21 texels, 84
    // bytes.
    auto* decoded = static_cast<uint8_t*>(std::malloc(texels * 4));
    if (!decoded) {
        errorprintf(kTexSource, 1260, "malloc returned NULL");
        return nullptr;
    }
    const int format = decompressDXTChain(file, decoded, h.width, h.height, 2, count, 0);
    ZRGLTexture* t = nullptr;
    if (format != GIMAGE_DDS) {
        // The image is the caller's and is only lent to the calls below. ptr has to be back in
        // place before decoded is freed.
        void* savedPtr = image->ptr;
        const int savedFormat = image->format, savedCount = image->count, savedQuality = image->quality;
        const uint32_t savedFlags = image->flags;
        const int savedW = image->width, savedH = image->height;
        // BC7 is recompressed so that the texture stays block-compressed. image->count has to
        // carry the new byte size, since NewDDS bounds its level walk with it.
        if (bc7 && (optionFlags & kOptS3TC)) {
            size_t size = 0;
            uint8_t* dxt5 = compressDXT5Chain(h.width, h.height, decoded, count, size);
            if (dxt5) {
                image->ptr = dxt5;
                image->count = int(std::min<size_t>(size, 0x7fffffff));
                t = NewDDS(image, flags);
                ZRfree(dxt5);
            }
        } else {
            image->ptr = decoded;
            image->format = format;
            image->width = h.width;
            image->height = h.height;
            image->flags = savedFlags & ~(15u << 1);
            t = AllocateTexture(image, flags);
        }
        image->ptr = savedPtr;
        image->format = savedFormat;
        image->count = savedCount;
        image->quality = savedQuality;
        image->flags = savedFlags;
        // After success the image keeps the width and height it has now; a failure puts the old
        // ones back.
        if (!t) {
            image->width = savedW;
            image->height = savedH;
        }
    }
    std::free(decoded);
    return t;
}
