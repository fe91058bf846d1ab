// The store sub-allocator, the range checks of locks and writes, and the vertex-format
// attribute table: plain logic, no GL.
#include <gtest/gtest.h>

#include "zr/zrgl/glcore4/fvfattribs.h"
#include "zr/zrgl/glcore4/rawvbo.h"

TEST(RawVBO, FirstFitSplitsAndReusesFreedBlocks)
{
    rawVBO s(0x300000, 2, 0, 1);
    EXPECT_EQ(s.allocate(96), 0);
    EXPECT_EQ(s.allocate(96), 96);
    ASSERT_EQ(s.freeList().size(), 1u);
    EXPECT_EQ(s.freeList()[0].offset, 192);
    EXPECT_EQ(s.freeList()[0].length, 0x300000u - 192);
    // The freed first block goes to the head of the free list and is taken again.
    EXPECT_TRUE(s.unallocate(0));
    EXPECT_EQ(s.freeList()[0].offset, 0);
    EXPECT_EQ(s.allocate(96), 0);
    // An exact fit leaves the free list.
    EXPECT_EQ(s.freeList().size(), 1u);
}

TEST(RawVBO, FreeingMergesWithNeighboursOnBothSides)
{
    rawVBO s(1000, 0, 0, 1);
    ASSERT_EQ(s.allocate(100), 0);
    ASSERT_EQ(s.allocate(100), 100);
    ASSERT_EQ(s.allocate(100), 200);
    ASSERT_EQ(s.allocate(700), 300);  // the store is full
    EXPECT_TRUE(s.freeList().empty());
    EXPECT_EQ(s.allocate(1), -1);
    EXPECT_TRUE(s.unallocate(0));
    EXPECT_TRUE(s.unallocate(200));
    EXPECT_EQ(s.freeList().size(), 2u);
    EXPECT_TRUE(s.unallocate(100));  // both neighbours free: one block of all three
    ASSERT_EQ(s.freeList().size(), 1u);
    EXPECT_EQ(s.freeList()[0].offset, 0);
    EXPECT_EQ(s.freeList()[0].length, 300u);
    EXPECT_TRUE(s.unallocate(300));
    ASSERT_EQ(s.freeList().size(), 1u);
    EXPECT_EQ(s.freeList()[0].length, 1000u);
    EXPECT_TRUE(s.usedList().empty());
}

TEST(RawVBO, MergesWithOneNeighbourAndRejectsUnknownOffsets)
{
    rawVBO s(300, 0, 0, 1);
    s.allocate(100);
    s.allocate(100);
    // Freed block followed by the free tail: merged into the tail, which starts earlier.
    EXPECT_TRUE(s.unallocate(100));
    ASSERT_EQ(s.freeList().size(), 1u);
    EXPECT_EQ(s.freeList()[0].offset, 100);
    EXPECT_EQ(s.freeList()[0].length, 200u);
    EXPECT_FALSE(s.unallocate(100));  // no longer used
    EXPECT_FALSE(s.unallocate(42));
    EXPECT_EQ(s.allocate(0), -1);
    EXPECT_EQ(s.allocate(301), -1);
}

TEST(RegionRange, EdgeCases)
{
    struct Case {
        uint32_t offset, bytes, region;
        bool ok;
    } cases[] = {
        {0, 0, 96, true},            // whole region
        {8, 0, 96, false},           // size 0 only with offset 0
        {0, 96, 96, true},
        {95, 1, 96, true},
        {96, 1, 96, false},          // offset at the end
        {90, 8, 96, false},          // runs past the end
        {0, 97, 96, false},
        {8, 0xFFFFFFFCu, 96, false}, // offset + size wraps 32 bits
        {0xFFFFFFF0u, 0x20, 96, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegionRangeValid(c.offset, c.bytes, c.region), c.ok)
            << c.offset << " + " << c.bytes << " in " << c.region;
    uint32_t out = 0;
    EXPECT_TRUE(RegionBytes(4, 24, &out));
    EXPECT_EQ(out, 96u);
    EXPECT_FALSE(RegionBytes(0x40000001u, 4, &out));  // wraps to 4
    EXPECT_FALSE(RegionBytes(0x10000u, 0x10000u, &out));
}

TEST(FVF, VertexSizes)
{
    EXPECT_EQ(numbytesinFVF(0x142), 24u);
    EXPECT_EQ(numbytesinFVF(0x112), 32u);
    EXPECT_EQ(numbytesinFVF(0x212), 40u);
    EXPECT_EQ(numbytesinFVF(0x0F2), 36u);  // xyz, normal, psize, diffuse, specular
    // Texture set 0 with one float (code 3 at bit 16), set 1 with four (code 2 at 18).
    EXPECT_EQ(numbytesinFVF(0x202 | (3u << 16) | (2u << 18)), 12u + 4 + 16);
    EXPECT_EQ(numbytesinFVF(0x004), 16u);
}

TEST(FVF, AttributeTable)
{
    AttribArray a[kGL4NumAttribs];
    FVFToAttribs(0x142, 24, 1000, a);
    EXPECT_EQ(a[0].count, 3u);
    EXPECT_EQ(a[0].pointer, 1000u);
    EXPECT_EQ(a[0].type, kGL4Float);
    EXPECT_EQ(a[1].count, 0u);  // no normal
    EXPECT_EQ(a[2].count, 4u);
    EXPECT_EQ(a[2].type, kGL4UnsignedByte);
    EXPECT_EQ(a[2].pointer, 1012u);
    EXPECT_EQ(a[3].count, 2u);
    EXPECT_EQ(a[3].pointer, 1016u);
    for (int i = 0; i < 4; i++) {
        if (a[i].count) {
            EXPECT_EQ(a[i].stride, 24u);
        }
    }
    EXPECT_EQ(a[4].count, 0u);

    FVFToAttribs(0x212, 40, 0, a);
    EXPECT_EQ(a[0].count, 3u);
    EXPECT_EQ(a[1].count, 3u);
    EXPECT_EQ(a[1].pointer, 12u);
    EXPECT_EQ(a[2].count, 0u);
    EXPECT_EQ(a[3].pointer, 24u);
    EXPECT_EQ(a[3].count, 2u);
    EXPECT_EQ(a[4].pointer, 32u);
    EXPECT_EQ(a[4].count, 2u);

    // Without a position field nothing is bound.
    FVFToAttribs(0x150, 24, 0, a);
    for (int i = 0; i < kGL4NumAttribs; i++)
        EXPECT_EQ(a[i].count, 0u);
}
