// Container headers, level walks that stop at the file's end, the DDS format choice by the
// device's compression, and the ATC block rewrite.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zr/zrgl/glcore4/texcontainers.h"

namespace {

void Put(std::vector<uint8_t>& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }

std::vector<uint8_t> DDS(const char* fourcc, int w, int h, int mips, size_t payload, uint32_t dxgi = 0)
{
    const bool dx10 = std::strcmp(fourcc, "DX10") == 0;
    std::vector<uint8_t> f(dx10 ? 148 : 128, 0);
    std::memcpy(&f[0], "DDS ", 4);
    Put(f, 12, uint32_t(h));
    Put(f, 16, uint32_t(w));
    Put(f, 28, uint32_t(mips));
    Put(f, 80, 4);
    std::memcpy(&f[84], fourcc, 4);
    if (dx10)
        Put(f, 128, dxgi);
    f.resize(f.size() + payload, 0x5a);
    return f;
}

}  // namespace

TEST(Containers, DDSLevelsStopAtTheFilesEnd)
{
    // A DXT5 file of 6x6: 4 blocks, then 3x3 and 1x1 one block each.
    std::vector<uint8_t> f = DDS("DXT5", 6, 6, 3, 64 + 16 + 16);
    DDSHeader h = ReadDDSHeader(f.data(), f.size());
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.data, 128u);
    auto levels = WalkBlockLevels(f.size(), h.data, h.width, h.height, h.mipcount, 16);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].size, 64u);
    EXPECT_EQ(levels[1].offset, 192u);
    EXPECT_EQ(levels[2].width, 1);
    // One byte short: the last level goes; inside the first: nothing.
    levels = WalkBlockLevels(f.size() - 1, h.data, 6, 6, 3, 16);
    EXPECT_EQ(levels.size(), 2u);
    EXPECT_TRUE(WalkBlockLevels(128 + 63, 128, 6, 6, 3, 16).empty());
    // A huge mip count in the header does not walk forever.
    Put(f, 28, 0xFFFFFFFFu);
    EXPECT_EQ(ReadDDSHeader(f.data(), f.size()).mipcount, 32);
    // Headers that cannot be read.
    EXPECT_FALSE(ReadDDSHeader(f.data(), 127).valid);
    std::vector<uint8_t> dx10 = DDS("DX10", 4, 4, 1, 0, 98);
    EXPECT_FALSE(ReadDDSHeader(dx10.data(), 140).valid);
    h = ReadDDSHeader(dx10.data(), dx10.size());
    EXPECT_EQ(h.data, 148u);
    EXPECT_EQ(h.dxgi, 98u);
    // Without the FourCC flag the FourCC is not read.
    Put(f, 80, 0);
    EXPECT_FALSE(ReadDDSHeader(f.data(), f.size()).hasfourcc);
}

TEST(Containers, DDSFormatByDeviceCompression)
{
    struct Case {
        const char* fourcc;
        uint32_t dxgi;
        unsigned flags;
        DDSChoice::Path path;
        unsigned format;
    } cases[] = {
        {"DXT1", 0, 1, DDSChoice::kUpload, 0x83F0},
        {"DXT1", 0, 2, DDSChoice::kUploadATC, 0x8C92},
        {"DXT3", 0, 2, DDSChoice::kUploadATC, 0x8C93},
        {"DXT5", 0, 2, DDSChoice::kUploadATC, 0x87EE},
        {"DX10", 77, 1, DDSChoice::kUpload, 0x83F3},
        // DXT without S3TC and ATC is decoded rather than given to a format the device lacks.
        {"DXT1", 0, 0x40, DDSChoice::kDecode, 0},
        {"DXT1", 0, 0, DDSChoice::kDecode, 0},
        {"ATI2", 0, 1, DDSChoice::kUpload, 0x8DBD},
        {"BC4U", 0, 0x40, DDSChoice::kUpload, 0x8DBB},
        {"DX10", 98, 0x41, DDSChoice::kUpload, 0x8E8C},
        {"DX10", 99, 0x40, DDSChoice::kUpload, 0x8E8D},
        {"DX10", 98, 1, DDSChoice::kDecode, 0x8E8C},
        {"DX10", 95, 0x40, DDSChoice::kUpload, 0x8E8F},
        {"DX10", 96, 0x40, DDSChoice::kUpload, 0x8E8E},
        // BC6H without BPTC: no texture (its texels do not fit the 32-bit decoding).
        {"DX10", 95, 1, DDSChoice::kNone, 0},
        {"DX10", 96, 0, DDSChoice::kNone, 0},
        {"DX10", 2, 0x41, DDSChoice::kNone, 0},
        {"ABCD", 0, 0x41, DDSChoice::kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fourcc) + " " + std::to_string(c.dxgi) + " " + std::to_string(c.flags));
        const std::vector<uint8_t> f = DDS(c.fourcc, 4, 4, 1, 16, c.dxgi);
        const DDSChoice choice = ChooseDDSFormat(ReadDDSHeader(f.data(), f.size()), c.flags);
        EXPECT_EQ(choice.path, c.path);
        if (c.format && c.path != DDSChoice::kDecode)
            EXPECT_EQ(choice.format, c.format);
    }
}

TEST(Containers, ATCBlockRewrite)
{
    struct Case {
        uint16_t c0, want0;
        uint8_t index, wantIndex;
    } cases[] = {
        {0xFFFF, 0x7FFF, 0xE4, 0x9C},
        {0xF81F, 0x7C1F, 0x00, 0x00},
        {0x001F, 0x001F, 0xFF, 0xAA},
        {0x07E0, 0x03E0, 0x55, 0xFF},
    };
    for (const Case& c : cases) {
        uint8_t b[8] = {uint8_t(c.c0), uint8_t(c.c0 >> 8), 0x34, 0x12, c.index, c.index, c.index, c.index};
        convertblock(b);
        EXPECT_EQ(uint16_t(b[0] | b[1] << 8), c.want0);
        EXPECT_EQ(b[2], 0x34);  // colour 1 kept
        EXPECT_EQ(b[3], 0x12);
        for (int i = 4; i < 8; i++)
            EXPECT_EQ(b[i], c.wantIndex);
    }
}

TEST(Containers, PVRLevelsIncludeOneMoreThanTheMipCount)
{
    std::vector<uint8_t> f(52, 0);
    Put(f, 0, 52);
    Put(f, 4, 32);  // height
    Put(f, 8, 32);  // width
    Put(f, 12, 2);  // mip count: 3 levels
    f[16] = 25;     // 4 bits a pixel
    Put(f, 40, 0xff);
    PVRHeader h = ReadPVRHeader(f.data(), f.size());
    ASSERT_TRUE(h.valid);
    EXPECT_EQ(h.format, 0x8C02u);
    // 32x32: 512 bytes; 16x16: 128; 8x8: 32.
    f.resize(52 + 512 + 128 + 32);
    auto levels = WalkPVRLevels(h, f.size());
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[1].size, 128u);
    EXPECT_EQ(levels[2].size, 32u);
    EXPECT_EQ(WalkPVRLevels(h, f.size() - 1).size(), 2u);
    // 2 bits a pixel takes at least 16x8 texels a level.
    f[16] = 24;
    Put(f, 40, 0);
    h = ReadPVRHeader(f.data(), f.size());
    EXPECT_EQ(h.format, 0x8C01u);
    EXPECT_EQ(WalkPVRLevels(h, f.size())[2].size, 32u);
    // A header size beyond the file walks nothing.
    Put(f, 0, 0xFFFFFF00u);
    EXPECT_TRUE(WalkPVRLevels(ReadPVRHeader(f.data(), f.size()), f.size()).empty());
}

TEST(Containers, KTXLevelsFacesPaddingAndSizeWords)
{
    static const uint8_t id[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    auto make = [&](uint32_t faces, uint32_t levels, uint32_t kv, bool swapped) {
        std::vector<uint8_t> f(64, 0);
        std::memcpy(f.data(), id, 12);
        Put(f, 12, swapped ? 0x01020304u : 0x04030201u);
        Put(f, 28, 0x8D64);
        Put(f, 36, 4);
        Put(f, 40, 4);
        Put(f, 52, faces);
        Put(f, 56, levels);
        Put(f, 60, kv);
        f.resize(64 + kv, 0);
        for (uint32_t l = 0; l < levels; l++) {
            const uint32_t size = l == 0 ? 6 : 2;  // padded to 8 and 4
            const uint32_t word = swapped ? __builtin_bswap32(size) : size;
            const size_t at = f.size();
            f.resize(at + 4);
            Put(f, at, word);
            for (uint32_t face = 0; face < faces; face++)
                f.resize(f.size() + ((size + 3) & ~3u), uint8_t(face));
        }
        return f;
    };
    for (bool swapped : {false, true}) {
        std::vector<uint8_t> f = make(6, 2, 8, swapped);
        KTXHeader h = ReadKTXHeader(f.data(), f.size());
        ASSERT_TRUE(h.valid);
        auto spans = WalkKTXLevels(h, f.data(), f.size());
        ASSERT_EQ(spans.size(), 12u);
        EXPECT_EQ(spans[0].offset, 64u + 8u + 4u);
        EXPECT_EQ(spans[0].size, 6u);
        EXPECT_EQ(spans[1].offset, spans[0].offset + 8u);  // the face padded to 4 bytes
        EXPECT_EQ(spans[6].level, 1);
        EXPECT_EQ(spans[6].width, 2);
        EXPECT_EQ(spans[11].face, 5);
        // Only the last face's padding missing: all there. Cut inside its data: the whole
        // second level goes with it.
        EXPECT_EQ(WalkKTXLevels(h, f.data(), f.size() - 2).size(), 12u);
        EXPECT_EQ(WalkKTXLevels(h, f.data(), f.size() - 3).size(), 6u);
    }
    std::vector<uint8_t> f = make(1, 1, 0, false);
    KTXHeader h = ReadKTXHeader(f.data(), f.size());
    EXPECT_EQ(WalkKTXLevels(h, f.data(), f.size()).size(), 1u);
    // Key-value data longer than the file, and face counts other than 1 and 6.
    Put(f, 60, 0x7FFFFFFFu);
    EXPECT_TRUE(WalkKTXLevels(ReadKTXHeader(f.data(), f.size()), f.data(), f.size()).empty());
    Put(f, 60, 0);
    Put(f, 52, 2);
    EXPECT_TRUE(WalkKTXLevels(ReadKTXHeader(f.data(), f.size()), f.data(), f.size()).empty());
    // A size word larger than what follows.
    Put(f, 52, 1);
    Put(f, 64, 1000);
    EXPECT_TRUE(WalkKTXLevels(ReadKTXHeader(f.data(), f.size()), f.data(), f.size()).empty());
    EXPECT_FALSE(ReadKTXHeader(f.data(), 63).valid);
}
