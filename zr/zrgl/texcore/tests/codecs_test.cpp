// Block codecs on hand-made blocks: colour and channel palettes, byte orders of each decoder,
// partial blocks, DDS chains and the DXT5 chain writer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// A DDS header with the given FourCC (and DXGI format for "DX10").
std::vector<uint8_t> DdsHeader(const char* fourcc, uint32_t dxgi = 0)
{
    std::vector<uint8_t> dds(strcmp(fourcc, "DX10") == 0 ? 148 : 128, 0);
    memcpy(dds.data(), "DDS ", 4);
    memcpy(dds.data() + 84, fourcc, 4);
    memcpy(dds.data() + 128 % dds.size(), &dxgi, dds.size() > 128 ? 4 : 0);
    return dds;
}

TEST(ColorPalette, GreenFollowsItsOwnRoundingAndRedBlueTheShifts)
{
    // c0 = red 31, green 0, blue 31; c1 = red 0, green 63, blue 0.
    uint8_t pal[4][4];
    decompresscolor(0xF81F, 0x07E0, pal);
    const uint8_t want0[4] = {255, 0, 255, 255}, want1[4] = {0, 255, 0, 255};
    EXPECT_EQ(memcmp(pal[0], want0, 4), 0);
    EXPECT_EQ(memcmp(pal[1], want1, 4), 0);
    // d = 255, t = 63: colour 2 green (80 * 255 + 63 + 128) / 256 = 80; colour 3 (256 * 255 -
    // 63 - 20400 + 128) / 256 = 175; red and blue 62 * 22 >> 3 = 170 and 31 * 22 >> 3 = 85.
    const uint8_t want2[4] = {170, 80, 170, 255}, want3[4] = {85, 175, 85, 255};
    EXPECT_EQ(memcmp(pal[2], want2, 4), 0);
    EXPECT_EQ(memcmp(pal[3], want3, 4), 0);
    // Three-colour mode: the mean ((31 + 0) * 33 >> 3 = 127, green (128 * 255 + 63 + 128) / 256
    // = 128) and transparent black.
    decompresscolor(0x07E0, 0xF81F, pal);
    const uint8_t want2b[4] = {127, 127, 127, 255}, zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(pal[2][0], 127);
    EXPECT_EQ(pal[2][1], (256 * 255 - 128 * 255 + (-255 / 4) + 128) / 256);
    EXPECT_EQ(pal[2][2], want2b[2]);
    EXPECT_EQ(memcmp(pal[3], zero, 4), 0);
}

TEST(Dxt1, IndexThreeIsTransparentOnlyInThreeColourMode)
{
    uint8_t block[8] = {0x00, 0x00, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};  // c0 = 0 <= c1 = blue
    uint8_t out[16 * 4];
    decompressDXT1(block, out, 4, 4, 2);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(U32(out + i * 4), 0u);
    block[0] = 0x20;  // c0 = 0x0020 > c1 = 0x001F
    block[2] = 0x1F;
    decompressDXT1(block, out, 4, 4, 2);
    EXPECT_EQ(out[3], 255);
}

TEST(ChannelBlocks, EightAndSixValueModes)
{
    // Indices 0..7 then 0..7 again, 3 bits each from byte 2.
    uint8_t block[16] = {255, 0};
    uint64_t bits = 0;
    for (int t = 0; t < 16; t++)
        bits |= uint64_t(t & 7) << (3 * t);
    for (int i = 0; i < 6; i++)
        block[2 + i] = uint8_t(bits >> (8 * i));
    uint8_t out[16 * 4];
    decompressATI1(block, out, 4, 4, 2);
    const int eight[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (int t = 0; t < 16; t++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(out[t * 4 + c], eight[t & 7]) << t;
    block[0] = 0;
    block[1] = 255;
    decompressATI1(block, out, 4, 4, 2);
    const int six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int t = 0; t < 16; t++)
        EXPECT_EQ(out[t * 4], six[t & 7]) << t;
    // ATI2: first channel, second, first, second; the second half holds constant 200.
    block[8] = 200;
    block[9] = 200;  // indices 0: all 200
    decompressATI2(block, out, 4, 4, 2, true);
    for (int t = 0; t < 16; t++) {
        EXPECT_EQ(out[t * 4 + 0], six[t & 7]);
        EXPECT_EQ(out[t * 4 + 1], 200);
        EXPECT_EQ(out[t * 4 + 2], six[t & 7]);
        EXPECT_EQ(out[t * 4 + 3], 200);
    }
}

TEST(Dxt3And5, AlphaAndAlwaysFourColours)
{
    uint8_t block[16] = {};
    for (int i = 0; i < 8; i++)
        block[i] = uint8_t(0x10 * (2 * i + 1) + 2 * i);  // nibbles 2i, 2i + 1
    // Colour half: c0 = 0 <= c1 = white, all indices 3: one third of white, opaque.
    block[10] = 0xFF;
    block[11] = 0xFF;
    memset(block + 12, 0xFF, 4);
    uint8_t out[16 * 4];
    decompressDXT3(block, out, 4, 4, 2);
    for (int t = 0; t < 16; t++) {
        EXPECT_EQ(out[t * 4 + 3], t * 17);
        EXPECT_EQ(out[t * 4 + 2], 170);
    }
    uint8_t b5[16] = {255, 0, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};  // index pattern 0,1,2,...
    memcpy(b5 + 8, block + 8, 8);
    decompressDXT5(b5, out, 4, 4, 2);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[2], 170);
}

TEST(Decoders, SmallLevelsTakeTheTopLeftOfTheirBlock)
{
    // ATI1 block whose texel t has index t & 7 (eight-value mode from 255 to 0).
    uint8_t block[8] = {255, 0};
    uint64_t bits = 0;
    for (int t = 0; t < 16; t++)
        bits |= uint64_t(t & 7) << (3 * t);
    for (int i = 0; i < 6; i++)
        block[2 + i] = uint8_t(bits >> (8 * i));
    uint8_t out[3 * 2 * 4 + 4];
    memset(out, 0xAB, sizeof out);
    decompressATI1(block, out, 3, 2, 2);
    const int eight[8] = {255, 0, 218, 182, 145, 109, 72, 36};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(out[(y * 3 + x) * 4], eight[(y * 4 + x) & 7]);
    EXPECT_EQ(out[24], 0xAB);
    // One byte a pixel: just the value.
    uint8_t grey[2] = {0, 0xAB};
    decompressATI1(block, grey, 1, 1, 0);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[1], 0xAB);
}

TEST(Chains, FirstLevelSkipsAndSmallLevelsUseWholeBlocks)
{
    // 256 x 256 DXT5, 9 levels; each level's blocks are constant alpha = level number.
    std::vector<uint8_t> dds = DdsHeader("DXT5");
    std::vector<size_t> levelStart;
    int w = 256, h = 256;
    for (int level = 0; level < 9; level++) {
        levelStart.push_back(dds.size());
        size_t blocks = BlockLevelBytes(w, h, 16) / 16;
        for (size_t b = 0; b < blocks; b++) {
            uint8_t block[16] = {uint8_t(level * 10 + 1), uint8_t(level * 10 + 1)};
            dds.insert(dds.end(), block, block + 16);
        }
        w = w / 2 > 0 ? w / 2 : 1;
        h = h / 2 > 0 ? h / 2 : 1;
    }
    EXPECT_EQ(levelStart[8] - levelStart[7], 16u);  // the 2x2 level is one whole block
    size_t pixels = 0;
    for (int s = 64; s >= 1; s /= 2)
        pixels += size_t(s) * size_t(s);
    std::vector<uint8_t> out(pixels * 4 + 4, 0xEE);
    EXPECT_EQ(decompressDXTChain(dds.data(), out.data(), 256, 256, 2, 9, 2), 5);
    size_t at = 0;
    int level = 2;
    for (int s = 64; s >= 1; s /= 2, level++) {
        EXPECT_EQ(out[at * 4 + 3], level * 10 + 1) << s;
        EXPECT_EQ(out[(at + size_t(s) * size_t(s) - 1) * 4 + 3], level * 10 + 1) << s;
        at += size_t(s) * size_t(s);
    }
    EXPECT_EQ(out[pixels * 4], 0xEE);
}

TEST(Chains, FourCCAndDxgiChooseTheDecoder)
{
    struct Case {
        const char* fourcc;
        uint32_t dxgi;
        int result;
    } cases[] = {
        {"DXT1", 0, 4},  {"DXT2", 0, 5}, {"DXT3", 0, 5}, {"DXT4", 0, 5},  {"DXT5", 0, 5},
        {"ATI1", 0, 5},  {"ATI2", 0, 5}, {"DX10", 71, 4}, {"DX10", 74, 5}, {"DX10", 77, 5},
        {"DX10", 80, 5}, {"DX10", 83, 5}, {"DX10", 98, 5}, {"DX10", 99, 5}, {"DX10", 95, 13},
        {"DX10", 96, 13}, {"DX10", 28, 13}, {"BC4U", 0, 13}, {"dxt1", 0, 13},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dds = DdsHeader(c.fourcc, c.dxgi);
        dds.resize(dds.size() + 16, 0x55);
        uint8_t out[4 * 4 * 4];
        memset(out, 0xEE, sizeof out);
        EXPECT_EQ(decompressDXTChain(dds.data(), out, 4, 4, 2, 1, 0), c.result) << c.fourcc << c.dxgi;
        if (c.result == 13)
            for (uint8_t b : out)
                ASSERT_EQ(b, 0xEE) << c.fourcc << c.dxgi;
        else
            EXPECT_NE(U32(out), 0xEEEEEEEEu) << c.fourcc << c.dxgi;
    }
}

TEST(Chains, Dx10DataStartsAfterTheExtension)
{
    // A DX10 BC1 file whose block (at 148) is a solid red; the 20 bytes before hold junk.
    std::vector<uint8_t> dds = DdsHeader("DX10", 71);
    const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    dds.insert(dds.end(), red, red + 8);
    uint8_t out[16 * 4];
    ASSERT_EQ(decompressDXTChain(dds.data(), out, 4, 4, 2, 1, 0), 4);
    EXPECT_EQ(U32(out), 0xFFFF0000u);
}

TEST(Bc7, OutputIsBlueGreenRedAlpha)
{
    // Mode 6 block: all endpoints red 127 (7 bits) + p-bit 1 = 255, others 0, alpha 255.
    // Mode 6 layout: 7 mode bits (bit 6 set), R0 R1 G0 G1 B0 B1 A0 A1 (7 bits each), P0 P1.
    uint8_t block[16] = {};
    auto set = [&](int pos, unsigned v, int n) {
        for (int i = 0; i < n; i++)
            if (v & (1u << i))
                block[(pos + i) / 8] |= uint8_t(1 << ((pos + i) % 8));
    };
    set(0, 0x40, 7);
    set(7, 127, 7);
    set(14, 127, 7);
    set(49, 127, 7);
    set(56, 127, 7);
    set(63, 1, 1);
    set(64, 1, 1);
    uint8_t out[16 * 4];
    decompressBC7(block, out, 4, 4, 2);
    for (int t = 0; t < 16; t++)
        EXPECT_EQ(U32(out + t * 4), 0xFFFF0101u) << t;  // B 1, G 1, R 255, A 255
}

TEST(Dxt5Writer, HeaderFieldsAndSmallLevels)
{
    // 64 x 32 with 7 levels: 64x32 ... 1x1.
    std::vector<uint32_t> pixels;
    int w = 64, h = 32;
    for (int level = 0; level < 7; level++) {
        for (int i = 0; i < w * h; i++)
            pixels.push_back(0x80FF0000u + uint32_t(level));  // red, alpha 128
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    size_t size = 0;
    uint8_t* dds = compressDXT5Chain(64, 32, pixels.data(), 7, size);
    ASSERT_NE(dds, nullptr);
    // 16x8 + 8x4 + 4x2 + 2x1 + 1x1 + 1x1 + 1x1 blocks.
    EXPECT_EQ(size, 128u + 16u * (128 + 32 + 8 + 2 + 1 + 1 + 1));
    EXPECT_EQ(memcmp(dds, "DDS ", 4), 0);
    struct Field {
        int offset;
        uint32_t value;
    } fields[] = {{4, 124},  {8, 0xA1007}, {12, 32}, {16, 64},      {20, 16 * 8 * 16},
                  {24, 0},   {28, 7},      {76, 32}, {80, 4},       {108, 0x401008}};
    for (const Field& f : fields)
        EXPECT_EQ(U32(dds + f.offset), f.value) << f.offset;
    EXPECT_EQ(memcmp(dds + 84, "DXT5xGxR", 8), 0);
    // Red survives encoding, in every level (the 4x2, 2x1 and 1x1 levels one block each).
    std::vector<uint32_t> decoded(pixels.size(), 0);
    ASSERT_EQ(decompressDXTChain(dds, decoded.data(), 64, 32, 2, 7, 0), 5);
    for (size_t i = 0; i < decoded.size(); i++)
        ASSERT_EQ(decoded[i] & 0xFFFFFF00u, 0x80FF0000u) << i;
    ZRfree(dds);
    // Zero levels count as one.
    uint32_t one = 0xFF00FF00u;
    dds = compressDXT5Chain(1, 1, &one, 0, size);
    EXPECT_EQ(size, 144u);
    EXPECT_EQ(U32(dds + 28), 1u);
    ZRfree(dds);
}

TEST(Dxt5Writer, RepetitionFillsTheBlockOfSmallLevels)
{
    // A 2x1 level of two colours: each repeated twice along x and four times along y.
    const uint32_t px[2] = {0xFF0000FFu, 0xFFFF0000u};  // blue, red
    uint8_t block[16];
    compressDXT5(px, block, 2, 1);
    uint32_t out[16];
    decompressDXT5(block, out, 4, 4, 2);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(out[y * 4 + x], x < 2 ? 0xFF0000FFu : 0xFFFF0000u) << x << "," << y;
}

}  // namespace
