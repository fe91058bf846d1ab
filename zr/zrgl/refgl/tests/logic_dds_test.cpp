// The DDS header read and the level walk on hand-made headers: formats by FourCC and DXGI
// code, refusals, and walks bounded by the file's bytes and by the sides.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstring>
#include <vector>

#include "zr/zrgl/refgl/dds.h"

namespace {

std::vector<uint8_t> Header(int w, int h, int mips, const char* fourcc, uint32_t pfFlags = 4, int dxgi = -1,
                            size_t dataBytes = 0)
{
    std::vector<uint8_t> f(128 + (dxgi >= 0 ? 20 : 0) + dataBytes, 0);
    std::memcpy(f.data(), "DDS ", 4);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    put(4, 124);
    put(12, uint32_t(h));
    put(16, uint32_t(w));
    put(28, uint32_t(mips));
    put(76, 32);
    put(80, pfFlags);
    std::memcpy(&f[84], fourcc, 4);
    if (dxgi >= 0)
        put(128, uint32_t(dxgi));
    return f;
}

TEST(DDSHeader, FormatsByFourCCAndDxgiCode)
{
    struct Case {
        const char* fourcc;
        int dxgi;
        unsigned format;
        int blockBytes;
        size_t offset;
    } cases[] = {
        {"DXT1", -1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 128},
        {"DXT2", -1, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16, 128},
        {"DXT3", -1, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16, 128},
        {"DXT4", -1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, 128},
        {"DXT5", -1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, 128},
        {"ATI1", -1, GL_COMPRESSED_RED_RGTC1, 8, 128},
        {"BC4U", -1, GL_COMPRESSED_RED_RGTC1, 8, 128},
        {"ATI2", -1, GL_COMPRESSED_RG_RGTC2, 16, 128},
        {"BC5U", -1, GL_COMPRESSED_RG_RGTC2, 16, 128},
        {"DX10", 71, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 148},
        {"DX10", 80, GL_COMPRESSED_RED_RGTC1, 8, 148},
        {"DX10", 83, GL_COMPRESSED_RG_RGTC2, 16, 148},
        {"DX10", 95, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_ARB, 16, 148},
        {"DX10", 98, GL_COMPRESSED_RGBA_BPTC_UNORM_ARB, 16, 148},
        {"DX10", 99, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_ARB, 16, 148},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> f = Header(16, 16, 1, c.fourcc, 4, c.dxgi);
        DDSHeader h;
        ASSERT_EQ(ReadDDSHeader(f.data(), f.size(), h), 1) << c.fourcc << c.dxgi;
        EXPECT_EQ(h.format, c.format) << c.fourcc << c.dxgi;
        EXPECT_EQ(h.blockBytes, c.blockBytes) << c.fourcc << c.dxgi;
        EXPECT_EQ(h.dataOffset, c.offset);
        EXPECT_EQ(h.width, 16);
    }
    // Refused: unknown codes, uncompressed files, short files, a bad magic.
    DDSHeader h;
    for (const auto& f : {Header(16, 16, 1, "DXT9"), Header(16, 16, 1, "DX10", 4, 28), Header(16, 16, 1, "DXT1", 0x40),
                          Header(0, 16, 1, "DXT1")})
        EXPECT_EQ(ReadDDSHeader(f.data(), f.size(), h), 0);
    std::vector<uint8_t> f = Header(16, 16, 1, "DX10", 4, 71);
    EXPECT_EQ(ReadDDSHeader(f.data(), 140, h), 0);  // the DX10 header cut off
    EXPECT_EQ(ReadDDSHeader(f.data(), 100, h), 0);
    f[0] = 'X';
    EXPECT_EQ(ReadDDSHeader(f.data(), f.size(), h), 0);
}

TEST(DDSHeader, EdgeBlocksAreStoredWhole)
{
    // 41x6 DXT1: 11 x 2 blocks, then 20x3: 5 x 1 blocks.
    const std::vector<uint8_t> f = Header(41, 6, 2, "DXT1", 4, -1, 11 * 2 * 8 + 5 * 8);
    DDSHeader h;
    ASSERT_EQ(ReadDDSHeader(f.data(), f.size(), h), 1);
    DDSLevel levels[4];
    ASSERT_EQ(WalkDDSLevels(h, f.size(), h.mipCount, levels, 4), 2);
    EXPECT_EQ(levels[0].size, 176u);
    EXPECT_EQ(levels[1].offset, 128u + 176u);
    EXPECT_EQ(levels[1].size, 40u);
    // One byte short of the second level: only the first.
    EXPECT_EQ(WalkDDSLevels(h, f.size() - 1, h.mipCount, levels, 4), 1);
}

TEST(DDSHeader, TheLevelWalkStaysInsideTheFileAndTheSides)
{
    // 64x32 DXT5: 128 + 64 x 32 ... levels of 2048, 512, 128, 32, 16, 16, 16 bytes.
    struct Case {
        int mips;
        size_t data;
        int want;
    } cases[] = {
        {7, 2048 + 512 + 128 + 32 + 16 + 16 + 16, 7},
        {0, 4096, 1},                                  // 0 counts as one
        {100, 8192, 7},                                // no more than log2(64) + 1
        {7, 2048 + 512 + 100, 2},                      // the third level is cut off
        {7, 2047, 0},                                  // not even the top level
        {-1, 2048 + 512 + 128 + 32 + 16 + 16 + 16, 7}, // a huge count from the file
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> f = Header(64, 32, c.mips, "DXT5", 4, -1, c.data);
        DDSHeader h;
        ASSERT_EQ(ReadDDSHeader(f.data(), f.size(), h), 1);
        DDSLevel levels[32];
        const int n = WalkDDSLevels(h, f.size(), h.mipCount, levels, 32);
        EXPECT_EQ(n, c.want) << c.mips << " / " << c.data;
        for (int i = 0; i < n; i++)
            EXPECT_LE(levels[i].offset + levels[i].size, f.size());
        if (n >= 2) {
            EXPECT_EQ(levels[1].offset, 128u + 2048u);
            EXPECT_EQ(levels[1].width, 32);
            EXPECT_EQ(levels[1].height, 16);
        }
    }
}

}  // namespace
