// Block-texture codecs: DXT1-5, ATI1/ATI2 (BC4/BC5), BC6H and BC7 decoding, DDS chains, and
// the DXT5 encoder of DDS mip chains.
#include <cstring>

#include "platform/bptc/bptc.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/texcore/texcore.h"

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_dxt.h>
#pragma GCC diagnostic pop

namespace {

// Turns block-compressed texture data into packed rows of texels, and builds DXT5 DDS images in
// the other direction. The level and chain decoders pick a Kind and pass it to DecodeLevel for one
// level or to DecodeChain for a DDS mip chain; both paths reach DecodeBlock, which fills a scratch
// block of 16 texels that is then cropped into the output. decompressDXTChain selects the chain
// decoder from the DDS header. For encoding, compressDXT5Chain writes the header and calls
// compressDXT5 per level. Both directions size levels with BlockLevelBytes, so their offsets
// agree, and no state is kept between calls.
uint16_t Read16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Built byte by byte, so neither the host byte order nor the alignment of p matters. The widening
// casts come before the shifts because p[3] << 24 as a plain int could run into the sign bit.
uint32_t Read32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Write32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The colour palette; threeColour allows the transparent mode of c0 <= c1 (DXT1 only: the
// colour half of DXT2-5 blocks always has four colours).
void ColorPalette(uint16_t c0, uint16_t c1, uint8_t palette[4][4], bool threeColour)
{
    // Endpoints are 5:6:5 with blue in the low bits. Red and blue stay at 5 bits until the final
    // scaling, while green is widened to 8 bits first by repeating its top bits (63 becomes 252 |
    // 3 = 255).
    const int b0 = c0 & 0x1F, g0raw = (c0 >> 5) & 0x3F, r0 = c0 >> 11;
    const int b1 = c1 & 0x1F, g1raw = (c1 >> 5) & 0x3F, r1 = c1 >> 11;
    const int g0 = (g0raw << 2) | (g0raw >> 4), g1 = (g1raw << 2) | (g1raw >> 4);
    // The multiply comes before the shift: 31 * 66 = 2046, and 2046 >> 3 = 255, so full intensity
    // maps exactly to 255.
    palette[0][0] = uint8_t(b0 * 66 >> 3);
    palette[0][1] = uint8_t(g0);
    palette[0][2] = uint8_t(r0 * 66 >> 3);
    palette[0][3] = 255;
    palette[1][0] = uint8_t(b1 * 66 >> 3);
    palette[1][1] = uint8_t(g1);
    palette[1][2] = uint8_t(r1 * 66 >> 3);
    palette[1][3] = 255;
    // d is negative when the second endpoint has less green, and d / 4 then truncates toward zero.
    // The green formulas below add 128 before dividing by 256 to round.
    const int d = g1 - g0;
    const int t = d / 4;
    // The order of the raw 16-bit endpoints is itself the mode flag, so an encoder cannot swap
    // them freely. Equal endpoints fall into the three-colour branch when threeColour is set.
    if (c0 > c1 || !threeColour) {
        // The factor 22 already contains the division by three: for full intensity (2 * 31 + 31) *
        // 22 = 2046, which again shifts down to 255.
        palette[2][0] = uint8_t((2 * b0 + b1) * 22 >> 3);
        palette[2][1] = uint8_t((256 * g0 + 80 * d + t + 128) / 256);
        palette[2][2] = uint8_t((2 * r0 + r1) * 22 >> 3);
        palette[2][3] = 255;
        palette[3][0] = uint8_t((b0 + 2 * b1) * 22 >> 3);
        palette[3][1] = uint8_t((256 * g1 - t - 80 * d + 128) / 256);
        palette[3][2] = uint8_t((r0 + 2 * r1) * 22 >> 3);
        palette[3][3] = 255;
    } else {
        // Midpoint of the two endpoints; 33 is half of 66, so (31 + 31) * 33 >> 3 is also 255.
        palette[2][0] = uint8_t((b0 + b1) * 33 >> 3);
        palette[2][1] = uint8_t((256 * g0 + 128 * d + t + 128) / 256);
        palette[2][2] = uint8_t((r0 + r1) * 33 >> 3);
        palette[2][3] = 255;
        // Index 3 becomes transparent black: colour and alpha are both zero.
        memset(palette[3], 0, 4);
    }
}

// 16 texels of B, G, R, A from a colour block (8 bytes).
void ColorBlock(const uint8_t* block, uint8_t texels[16][4], bool threeColour)
{
    uint8_t palette[4][4];
    ColorPalette(Read16(block), Read16(block + 2), palette, threeColour);
    for (int row = 0; row < 4; row++) {
        // One byte per row, two bits per texel, leftmost texel in the lowest bits. A byte of 0xE4
        // therefore selects palette entries 0, 1, 2, 3 from left to right.
        const uint8_t bits = block[4 + row];
        for (int col = 0; col < 4; col++)
            memcpy(texels[row * 4 + col], palette[(bits >> (2 * col)) & 3], 4);
    }
}

// 16 values of an interpolated alpha or single-channel block (8 bytes).
void ChannelBlock(const uint8_t* block, uint8_t values[16])
{
    const int e0 = block[0], e1 = block[1];
    int v[8];
    v[0] = e0;
    v[1] = e1;
    // As with colours, the endpoint order selects the mode. With e0 = 210 and e1 = 0 the six steps
    // run 180, 150, 120, 90, 60, 30.
    if (e0 > e1) {
        for (int i = 1; i <= 6; i++)
            v[1 + i] = ((7 - i) * e0 + i * e1) / 7;
    } else {
        // Four steps instead of six, which frees two indices for exact 0 and 255. With e0 = 0 and
        // e1 = 250 the palette is 0, 250, 50, 100, 150, 200, 0, 255. Equal endpoints also come
        // here.
        for (int i = 1; i <= 4; i++)
            v[1 + i] = ((5 - i) * e0 + i * e1) / 5;
        v[6] = 0;
        v[7] = 255;
    }
    // The 3-bit indices cross byte boundaries (texel 5 uses bits 15 to 17), so the six index bytes
    // are gathered into one 48-bit number before any are extracted.
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; t++)
        values[t] = uint8_t(v[(bits >> (3 * t)) & 7]);
}

enum class Kind { DXT1, DXT3, DXT5, ATI1, ATI2, BC7, BC6U, BC6S };

// DecodeLevel steps its input by this value and DecodeChain derives level offsets from it, so a
// new 8-byte format must be added here as well as in DecodeBlock.
int BlockBytes(Kind kind)
{
    return kind == Kind::DXT1 || kind == Kind::ATI1 ? 8 : 16;
}

// Decodes one block into 16 texels of texelBytes (4, or 8 for BC6H).
void DecodeBlock(Kind kind, const uint8_t* block, uint8_t* texels)
{
    // A view of the buffer as 4-byte texels; the BC6H cases pass the raw pointer on instead,
    // because their texels take 8 bytes.
    auto* t4 = reinterpret_cast<uint8_t(*)[4]>(texels);
    switch (kind) {
    case Kind::DXT1:
        ColorBlock(block, t4, true);
        break;
    case Kind::DXT3:
        // The colour half is the second 8 bytes. It has to be decoded first, since ColorBlock also
        // writes 255 into the alpha bytes that the loop then replaces.
        ColorBlock(block + 8, t4, false);
        // Two texels share a byte, the even one in the low nibble. Multiplying by 17 spreads 0 to
        // 15 over the full range: 8 gives 136 and 15 gives 255.
        for (int t = 0; t < 16; t++)
            t4[t][3] = uint8_t(((block[t / 2] >> (4 * (t & 1))) & 0xF) * 17);
        break;
    case Kind::DXT5: {
        uint8_t alpha[16];
        ColorBlock(block + 8, t4, false);
        ChannelBlock(block, alpha);
        for (int t = 0; t < 16; t++)
            t4[t][3] = alpha[t];
        break;
    }
    case Kind::ATI1: {
        uint8_t v[16];
        ChannelBlock(block, v);
        // The single channel is repeated in all four bytes, so a reader gets the same value
        // whichever byte it picks.
        for (int t = 0; t < 16; t++)
            memset(t4[t], v[t], 4);
        break;
    }
    case Kind::ATI2: {
        uint8_t a[16], b[16];
        ChannelBlock(block, a);
        ChannelBlock(block + 8, b);
        for (int t = 0; t < 16; t++) {
            // The first channel goes to bytes 0 and 2, the second to bytes 1 and 3.
            t4[t][0] = a[t];
            t4[t][1] = b[t];
            t4[t][2] = a[t];
            t4[t][3] = b[t];
        }
        break;
    }
    case Kind::BC7:
        detexDecompressBlockBPTC(block, BPTC_ALL_MODES, 0, texels);
        // detex writes R, G, B, A, while the DXT cases produce B, G, R, A; swapping bytes 0 and 2
        // brings BC7 into the same order.
        for (int t = 0; t < 16; t++) {
            uint8_t r = t4[t][0];
            t4[t][0] = t4[t][2];
            t4[t][2] = r;
        }
        break;
    case Kind::BC6U:
        detexDecompressBlockBPTC_FLOAT(block, BPTC_ALL_MODES, 0, texels);
        break;
    case Kind::BC6S:
        detexDecompressBlockBPTC_SIGNED_FLOAT(block, BPTC_ALL_MODES, 0, texels);
        break;
    }
}

// Decodes a level: blocks left to right, top to bottom; texels outside width x height (the
// partial blocks of small levels and of sides that are not multiples of 4) are dropped.
void DecodeLevel(Kind kind, const void* blocks, void* out, int width, int height, int shift)
{
    if (width <= 0 || height <= 0)
        return;
    const bool halfFloat = kind == Kind::BC6U || kind == Kind::BC6S;
    const int texelBytes = halfFloat ? 8 : 4;
    // shift scales the output pixel from one channel: with shift 2 a pixel takes 4 bytes, or 8 for
    // half floats.
    const size_t pixelBytes = size_t(halfFloat ? 2 : 1) << shift;
    // A pixel smaller than the decoded texel receives just its leading bytes, so shift 0 keeps the
    // first byte. If the pixel is larger, the extra output bytes are left untouched.
    const size_t copyBytes = pixelBytes < size_t(texelBytes) ? pixelBytes : size_t(texelBytes);
    // Rounds up to whole blocks, in 64 bits so that adding 3 cannot overflow. A 5 x 3 level gives
    // 2 x 1 blocks.
    const int bw = int((int64_t(width) + 3) / 4), bh = int((int64_t(height) + 3) / 4);
    const auto* in = static_cast<const uint8_t*>(blocks);
    auto* dst = static_cast<uint8_t*>(out);
    // Sized for the largest texel, 8 bytes for BC6H.
    uint8_t texels[16 * 8];
    for (int by = 0; by < bh; by++) {
        for (int bx = 0; bx < bw; bx++, in += BlockBytes(kind)) {
            DecodeBlock(kind, in, texels);
            // The bounds checks crop the block but the input still advances by a whole one. In a 5
            // x 3 level the second block contributes column 0 of its first three rows.
            for (int y = 0; y < 4 && by * 4 + y < height; y++)
                for (int x = 0; x < 4 && bx * 4 + x < width; x++)
                    memcpy(dst + (size_t(by * 4 + y) * size_t(width) + size_t(bx * 4 + x)) * pixelBytes,
                           texels + (y * 4 + x) * texelBytes, copyBytes);
        }
    }
}

// levels counts from the top of the file and includes the skipped ones, so levels - first images
// are written, packed one after another. For an 8 x 8 chain with levels 3 and first 1, the output
// starts with the 4 x 4 image and the 2 x 2 one follows.
void DecodeChain(Kind kind, const uint8_t* dds, void* out, int width, int height, int shift, int levels,
                 int first)
{
    const uint8_t* in = dds + 128;
    auto* dst = static_cast<uint8_t*>(out);
    const size_t pixelBytes = size_t(kind == Kind::BC6U || kind == Kind::BC6S ? 2 : 1) << shift;
    for (int level = 0; level < levels; level++) {
        // A skipped level still moves the input and halves the size below; dst moves only for
        // levels that are written.
        if (level >= first) {
            DecodeLevel(kind, in, dst, width, height, shift);
            dst += size_t(width) * size_t(height) * pixelBytes;
        }
        in += BlockLevelBytes(width, height, BlockBytes(kind));
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

bool FourCC(const uint8_t* p, const char* code)
{
    return memcmp(p, code, 4) == 0;
}

}  // namespace

// Any side up to 4 counts as one block, so the smallest mips still take a whole block: 5 x 3 with
// 16-byte blocks is 2 * 1 * 16 = 32 bytes.
size_t BlockLevelBytes(int width, int height, int blockBytes)
{
    const size_t bw = width > 4 ? (size_t(width) + 3) / 4 : 1;
    const size_t bh = height > 4 ? (size_t(height) + 3) / 4 : 1;
    return bw * bh * size_t(blockBytes);
}

// Applies the DXT1 rule: c0 <= c1 yields three colours plus a transparent entry.
void decompresscolor(uint16_t c0, uint16_t c1, uint8_t palette[4][4])
{
    ColorPalette(c0, c1, palette, true);
}

void decompressDXT1(const void* b, void* o, int w, int h, int s) { DecodeLevel(Kind::DXT1, b, o, w, h, s); }
void decompressDXT3(const void* b, void* o, int w, int h, int s) { DecodeLevel(Kind::DXT3, b, o, w, h, s); }
void decompressDXT5(const void* b, void* o, int w, int h, int s) { DecodeLevel(Kind::DXT5, b, o, w, h, s); }
void decompressATI1(const void* b, void* o, int w, int h, int s) { DecodeLevel(Kind::ATI1, b, o, w, h, s); }
void decompressATI2(const void* b, void* o, int w, int h, int s, bool) { DecodeLevel(Kind::ATI2, b, o, w, h, s); }
void decompressBC6_U(const void* b, void* o, int w, int h, int s) { DecodeLevel(Kind::BC6U, b, o, w, h, s); }
void decompressBC6_S(const void* b, void* o, int w, int h, int s) { DecodeLevel(Kind::BC6S, b, o, w, h, s); }
void decompressBC7(const void* b, void* o, int w, int h, int s) { DecodeLevel(Kind::BC7, b, o, w, h, s); }

// Generates the chain entry points, which share one signature and differ in the Kind they pass on.
#define KR_CHAIN(name, kind)                                                                        \
    void name(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first) \
    {                                                                                               \
        DecodeChain(kind, dds, out, width, height, shift, levels, first);                           \
    }
KR_CHAIN(decompressDXT1Chain, Kind::DXT1)
KR_CHAIN(decompressDXT3Chain, Kind::DXT3)
KR_CHAIN(decompressDXT5Chain, Kind::DXT5)
KR_CHAIN(decompressATI1Chain, Kind::ATI1)
KR_CHAIN(decompressATI2Chain, Kind::ATI2)
KR_CHAIN(decompressBC7Chain, Kind::BC7)
KR_CHAIN(decompressBC6H_UChain, Kind::BC6U)
KR_CHAIN(decompressBC6H_SChain, Kind::BC6S)
#undef KR_CHAIN

int decompressDXTChain(const uint8_t* dds, void* out, int width, int height, int shift, int levels, int first)
{
    // The four-character code sits at byte 84, where compressDXT5Chain also writes it. The result
    // is 4 for DXT1 data and 5 for the other decoded formats; 13 means no decoder matched and out
    // was not written.
    const uint8_t* fourcc = dds + 84;
    if (FourCC(fourcc, "DXT1")) {
        decompressDXT1Chain(dds, out, width, height, shift, levels, first);
        return 4;
    }
    // DXT2 shares the block layout of DXT3, and DXT4 that of DXT5. Colours are returned as stored,
    // with no division by alpha.
    if (FourCC(fourcc, "DXT2") || FourCC(fourcc, "DXT3")) {
        decompressDXT3Chain(dds, out, width, height, shift, levels, first);
        return 5;
    }
    if (FourCC(fourcc, "DXT4") || FourCC(fourcc, "DXT5")) {
        decompressDXT5Chain(dds, out, width, height, shift, levels, first);
        return 5;
    }
    if (FourCC(fourcc, "ATI1")) {
        decompressATI1Chain(dds, out, width, height, shift, levels, first);
        return 5;
    }
    if (FourCC(fourcc, "ATI2")) {
        decompressATI2Chain(dds, out, width, height, shift, levels, first);
        return 5;
    }
    if (FourCC(fourcc, "DX10")) {
        // The 20-byte extension follows the header: the levels start at byte 148.
        const uint8_t* shifted = dds + 20;
        // The first field of the extension holds the format number. The chain decoders add 128
        // themselves, so shifted is biased by just the extra 20 bytes.
        switch (Read32(dds + 128)) {
        case 71:
            decompressDXT1Chain(shifted, out, width, height, shift, levels, first);
            return 4;
        case 74:
            decompressDXT3Chain(shifted, out, width, height, shift, levels, first);
            return 5;
        case 77:
            decompressDXT5Chain(shifted, out, width, height, shift, levels, first);
            return 5;
        case 80:
            decompressATI1Chain(shifted, out, width, height, shift, levels, first);
            return 5;
        case 83:
            decompressATI2Chain(shifted, out, width, height, shift, levels, first);
            return 5;
        // Both numbers use the same BC7 decoder, and the values are not converted in any way.
        case 98:
        case 99:
            decompressBC7Chain(shifted, out, width, height, shift, levels, first);
            return 5;
        default:
            break;  // BC6H (95, 96) is half-float data: not a 32-bit image
        }
    }
    return 13;
}

void compressDXT5(const void* pixels, void* blocks, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const auto* in = static_cast<const uint8_t*>(pixels);
    auto* out = static_cast<uint8_t*>(blocks);
    const int bw = int((int64_t(width) + 3) / 4), bh = int((int64_t(height) + 3) / 4);
    // A side under 4 repeats its texels to fill the block (1: each 4 times, 2: each twice).
    auto source = [](int block, int i, int side) {
        // The block number can be ignored because such a side has a single block. A side of 3
        // picks texels 0, 0, 1, 2.
        if (side < 4)
            return i * side / 4;
        int v = block * 4 + i;
        // Longer sides repeat their last texel in a partial block: with a side of 6, block 1 reads
        // 4, 5, 5, 5.
        return v < side ? v : side - 1;
    };
    uint8_t rgba[16 * 4];
    for (int by = 0; by < bh; by++) {
        for (int bx = 0; bx < bw; bx++, out += 16) {
            for (int y = 0; y < 4; y++) {
                const int sy = source(by, y, height);
                for (int x = 0; x < 4; x++) {
                    const int sx = source(bx, x, width);
                    const uint8_t* p = in + (size_t(sy) * size_t(width) + size_t(sx)) * 4;
                    uint8_t* q = rgba + (y * 4 + x) * 4;
                    // Input texels are B, G, R, A, but stb_dxt expects R, G, B, A.
                    q[0] = p[2];
                    q[1] = p[1];
                    q[2] = p[0];
                    q[3] = p[3];
                }
            }
            // The third argument requests alpha, which makes the output a 16-byte block and
            // matches the step of out.
            stb_compress_dxt_block(out, rgba, 1, STB_DXT_NORMAL);
        }
    }
}

// pixels holds the levels packed back to back, largest first, at 4 bytes per texel. The returned
// buffer comes from ZRmalloc and passes to the caller; outSize includes the 128 header bytes.
uint8_t* compressDXT5Chain(int width, int height, const void* pixels, int levels, size_t& outSize)
{
    if (levels < 1)
        levels = 1;
    size_t total = 128;
    {
        int w = width, h = height;
        // Must halve sizes exactly as the encoding loop below does, or the buffer would not fit
        // the blocks. Sides round down and stop at 1, so 5 goes to 2 and then 1.
        for (int level = 0; level < levels; level++) {
            total += BlockLevelBytes(w, h, 16);
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    auto* dds = static_cast<uint8_t*>(ZRmalloc(total));
    // Clears the header so that fields not set below read as zero.
    memset(dds, 0, 128);
    memcpy(dds, "DDS ", 4);
    // The header size excludes the 4-byte magic, hence 124 here and 128 for the first block.
    Write32(dds + 4, 124);
    Write32(dds + 8, 0xA1007);
    Write32(dds + 12, uint32_t(height));
    Write32(dds + 16, uint32_t(width));
    // Byte size of the top level alone, not of the whole chain.
    Write32(dds + 20, uint32_t(BlockLevelBytes(width, height, 16)));
    Write32(dds + 28, uint32_t(levels));
    Write32(dds + 76, 32);
    Write32(dds + 80, 4);
    memcpy(dds + 84, "DXT5", 4);
    memcpy(dds + 88, "xGxR", 4);
    Write32(dds + 108, 0x401008);
    uint8_t* out = dds + 128;
    const auto* in = static_cast<const uint8_t*>(pixels);
    int w = width, h = height;
    for (int level = 0; level < levels; level++) {
        compressDXT5(in, out, w, h);
        out += BlockLevelBytes(w, h, 16);
        in += size_t(w) * size_t(h) * 4;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    outSize = total;
    return dds;
}
