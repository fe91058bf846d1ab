// BPTC blocks: the partition tables' own consistency, hand-made blocks of known colour, and
// reserved or disallowed modes. (Random blocks of every mode are compared with the system's
// software GL in the texture core's tests.)
#include <gtest/gtest.h>

#include <cstring>

#include "platform/bptc/bptc.h"

namespace {

struct BlockWriter {
    uint8_t block[16] = {};
    int pos = 0;
    void Put(unsigned v, int n)
    {
        for (int i = 0; i < n; i++, pos++)
            if (v & (1u << i))
                block[pos / 8] |= uint8_t(1 << (pos % 8));
    }
};

TEST(BptcTables, AnchorsBelongToTheirSubsetsAndSubsetZeroStartsAtTexelZero)
{
    for (int subsets = 2; subsets <= 3; subsets++)
        for (int p = 0; p < 64; p++) {
            EXPECT_EQ(bptc::Subset(subsets, p, 0), 0) << subsets << " " << p;
            int seen[3] = {};
            for (int t = 0; t < 16; t++)
                seen[bptc::Subset(subsets, p, t)]++;
            for (int s = 0; s < subsets; s++) {
                EXPECT_GT(seen[s], 0) << subsets << " " << p << " " << s;
                EXPECT_EQ(bptc::Subset(subsets, p, bptc::Anchor(subsets, p, s)), s) << subsets << " " << p;
            }
        }
}

TEST(Bc7, Mode6SolidColourWithPBits)
{
    // Mode 6: R0 R1 G0 G1 B0 B1 A0 A1 of 7 bits, p-bits 1 and 0, indices all 0.
    BlockWriter w;
    w.Put(1u << 6, 7);
    const unsigned values[8] = {100, 5, 20, 5, 127, 5, 64, 5};
    for (unsigned v : values)
        w.Put(v, 7);
    w.Put(1, 1);
    w.Put(0, 1);
    uint8_t px[64];
    ASSERT_TRUE(detexDecompressBlockBPTC(w.block, BPTC_ALL_MODES, 0, px));
    // (v << 1 | 1) expanded to 8 bits: 201, 41, 255, 129.
    for (int t = 0; t < 16; t++) {
        EXPECT_EQ(px[t * 4 + 0], 201);
        EXPECT_EQ(px[t * 4 + 1], 41);
        EXPECT_EQ(px[t * 4 + 2], 255);
        EXPECT_EQ(px[t * 4 + 3], 129);
    }
}

TEST(Bc7, ReservedAndDisallowedModesGiveTransparentBlack)
{
    uint8_t block[16] = {};
    uint8_t px[64];
    memset(px, 0x77, sizeof px);
    EXPECT_FALSE(detexDecompressBlockBPTC(block, BPTC_ALL_MODES, 0, px));
    for (uint8_t b : px)
        ASSERT_EQ(b, 0);
    block[0] = 1u << 6;
    memset(px, 0x77, sizeof px);
    EXPECT_FALSE(detexDecompressBlockBPTC(block, ~(1u << 6), 0, px));
    for (uint8_t b : px)
        ASSERT_EQ(b, 0);
}

TEST(Bc6h, Mode11EndpointsUnquantizeToTheEnds)
{
    // Mode code 3 (one region, 10-bit endpoints, no transform): endpoint 0 = 0, endpoint 1 =
    // all ones; index 0 everywhere but texel 15, index 15.
    BlockWriter w;
    w.Put(3, 5);
    for (int c = 0; c < 3; c++)
        w.Put(0, 10);
    for (int c = 0; c < 3; c++)
        w.Put(0x3FF, 10);
    w.Put(0, 3);
    for (int t = 1; t < 15; t++)
        w.Put(0, 4);
    w.Put(15, 4);
    uint16_t px[64];
    ASSERT_TRUE(detexDecompressBlockBPTC_FLOAT(w.block, BPTC_ALL_MODES, 0, reinterpret_cast<uint8_t*>(px)));
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[3], 0x3C00);
    // 0xFFFF * 31 >> 6 = 0x7BFF, the largest finite half.
    EXPECT_EQ(px[15 * 4], 0x7BFF);
    EXPECT_EQ(px[15 * 4 + 2], 0x7BFF);
    // Signed: all ones is -1, the smallest negative step.
    ASSERT_TRUE(detexDecompressBlockBPTC_SIGNED_FLOAT(w.block, BPTC_ALL_MODES, 0, reinterpret_cast<uint8_t*>(px)));
    EXPECT_EQ(px[15 * 4] & 0x8000, 0x8000);
    EXPECT_EQ(px[0], 0);
}

TEST(Bc6h, ReservedModeCodesAreRefused)
{
    for (unsigned code : {19u, 23u, 27u, 31u}) {
        uint8_t block[16] = {uint8_t(code), 0xFF, 0xFF};
        uint16_t px[64];
        EXPECT_FALSE(detexDecompressBlockBPTC_FLOAT(block, BPTC_ALL_MODES, 0, reinterpret_cast<uint8_t*>(px)));
        EXPECT_EQ(px[0], 0);
        EXPECT_EQ(px[3], 0x3C00);
    }
}

}  // namespace
