#include <gtest/gtest.h>

#include <cstring>

#include "zr/utils/zrhash.h"

namespace {

// Expected values come from a separate implementation of the same hash written in Python.
TEST(HashBytes, KnownIdentifier)
{
    // The inventory's type id of "generalitem".
    EXPECT_EQ(HashBytes("generalitem", 11, 0xde11ca7eu), 0x95988f8fu);
}

TEST(HashBytes, EmptyInputMixesOnlyStartValuesAndLength)
{
    EXPECT_EQ(HashBytes("", 0, 0), 0x2fc57cb2u);
    EXPECT_EQ(HashBytes(nullptr, 0, 0), 0x2fc57cb2u);
}

TEST(HashBytes, TailLengthsAndBlockBoundaries)
{
    // Bytes above 0x7f must be taken unsigned; lengths cover every tail case and 12-byte blocks.
    unsigned char msg[40];
    for (int i = 0; i < 40; ++i)
        msg[i] = (unsigned char)((i * 37 + 200) & 0xff);
    struct Case {
        unsigned len;
        unsigned seed0;
        unsigned seedX;
    } cases[] = {
        {1, 0x1e547b8cu, 0x5c50459eu},  {4, 0x181de2c3u, 0xc94e6f90u},  {5, 0x37e9587bu, 0x437fb0a5u},
        {8, 0x6e572818u, 0xf9bdc2ceu},  {9, 0x4313eee9u, 0x8f5ca987u},  {11, 0x9ed7d5e3u, 0x9c9d95b5u},
        {12, 0x93afd073u, 0x75cfce30u}, {13, 0x8107e43cu, 0xbe5f2954u}, {23, 0xc292ecbau, 0xe0d30f1cu},
        {24, 0x7810bc25u, 0xd2df74d4u}, {25, 0xe634b157u, 0x3ce39205u}, {40, 0x96979555u, 0x4d79dcdeu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashBytes(msg, c.len, 0), c.seed0) << "length " << c.len;
        EXPECT_EQ(HashBytes(msg, c.len, 0x12345678u), c.seedX) << "length " << c.len;
    }
}

TEST(HashBytes, ChainedSeeds)
{
    EXPECT_EQ(HashBytes("linux64", 7, 0xacce55edu), 0x72336a6cu);
    EXPECT_EQ(HashBytes("common", 6, 0xacce55edu), 0x2aaddd43u);
}

}  // namespace
