// Pixel conversions: every 16-bit input of each converter against a field-by-field expansion,
// the converter table, row copies, the bump-map maker and the halving filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "zr/zrgl/texcore/texcore.h"

namespace {

// Arguments run from the lowest byte up, so Pack(0xF8, 0xFC, 0xF8, 0) gives 0x00F8FCF8. Nothing is
// masked: each value must lie in 0..255 or it spills into the next channel.
uint32_t Pack(int b, int g, int r, int a)
{
    return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
}

// Element i holds the value i, so after a conversion the output index is also the input that
// produced it.
std::vector<uint16_t> AllSixteenBitValues()
{
    std::vector<uint16_t> v(65536);
    // The counter is an int because a uint16_t would wrap from 65535 to 0 and the loop would never
    // end.
    for (int i = 0; i < 65536; i++)
        v[size_t(i)] = uint16_t(i);
    return v;
}

TEST(PixelConverters, EverySixteenBitInputExpandsFieldByField)
{
    const std::vector<uint16_t> in = AllSixteenBitValues();
    // The extra last element is the sentinel that shows a write past 65536 pixels.
    std::vector<uint32_t> out(65536 + 1, 0xDEADBEEF);
    struct Case {
        const char* name;
        TexelConverter f;
        uint32_t (*expect)(unsigned p);
    } cases[] = {
        {"565", resample565_888,
         [](unsigned p) { return Pack((p & 31) << 3, ((p >> 5) & 63) << 2, (p >> 11) << 3, 0); }},
        {"555", resample555_888,
         [](unsigned p) { return Pack((p & 31) << 3, ((p >> 5) & 31) << 3, ((p >> 10) & 31) << 3, 0); }},
        {"1555", resample1555_8888,
         [](unsigned p) {
             // Colour fields are shifted up with zeros below, so 31 becomes 248 and not 255; the
             // single alpha bit instead spreads to the full 0 or 255.
             return Pack((p & 31) << 3, ((p >> 5) & 31) << 3, ((p >> 10) & 31) << 3, (p >> 15) ? 255 : 0);
         }},
        {"4444", resample4444_8888,
         [](unsigned p) {
             // Alpha is shifted like the colours here: 15 becomes 240, so even the largest 4-bit
             // alpha stays below 255.
             return Pack((p & 15) << 4, ((p >> 4) & 15) << 4, ((p >> 8) & 15) << 4, ((p >> 12) & 15) << 4);
         }},
    };
    for (const Case& c : cases) {
        // 256 x 256 pixels: the converter must write exactly that many (the sentinel survives).
        c.f(out.data(), in.data(), 256, 256, 7, 3);
        for (unsigned p = 0; p < 65536; p++)
            ASSERT_EQ(out[p], c.expect(p)) << c.name << " input " << p;
        EXPECT_EQ(out[65536], 0xDEADBEEFu) << c.name;
    }
}

TEST(PixelConverters, NarrowingKeepsTheTopBitsOfEachChannel)
{
    // Every 16-bit value, widened and narrowed again, comes back (the alpha bit aside).
    const std::vector<uint16_t> in = AllSixteenBitValues();
    std::vector<uint32_t> wide(65536);
    std::vector<uint16_t> back(65536 + 1, 0xABCD);
    // The three round trips run as one row, one column and a square, so the converters must depend
    // on the product of width and height. The last two arguments are 0 here and 7 and 3 in the
    // test above, with the same results expected.
    resample565_888(wide.data(), in.data(), 65536, 1, 0, 0);
    resample888_565(back.data(), wide.data(), 65536, 1, 0, 0);
    for (unsigned p = 0; p < 65536; p++)
        ASSERT_EQ(back[p], p) << "565 " << p;
    resample555_888(wide.data(), in.data(), 1, 65536, 0, 0);
    resample888_555(back.data(), wide.data(), 1, 65536, 0, 0);
    // Widening 555 drops bit 15, so 0x8000 comes back as 0 and the expected value is masked.
    for (unsigned p = 0; p < 65536; p++)
        ASSERT_EQ(back[p], p & 0x7FFF) << "555 " << p;
    resample4444_8888(wide.data(), in.data(), 256, 256, 0, 0);
    resample8888_4444(back.data(), wide.data(), 256, 256, 0, 0);
    for (unsigned p = 0; p < 65536; p++)
        ASSERT_EQ(back[p], p) << "4444 " << p;
    EXPECT_EQ(back[65536], 0xABCD);
}

TEST(PixelConverters, DocumentedValues)
{
    struct Case {
        TexelConverter f;
        uint32_t in, out;
        // Tells which side is 32 bits wide, and so which pair of variables below is passed to the
        // converter.
        bool wideIn;
    } cases[] = {
        {resample565_888, 0xFFFF, 0x00F8FCF8, false},   {resample888_565, 0x00FFFFFF, 0xFFFF, true},
        {resample1555_8888, 0x8000, 0xFF000000, false}, {resample1555_8888, 0x7FFF, 0x00F8F8F8, false},
        {resample8888_4444, 0x12345678, 0x1357, true},  {resample888_555, 0x00FFFFFF, 0x7FFF, true},
    };
    for (const Case& c : cases) {
        uint32_t in32 = c.in, out32 = 0;
        uint16_t in16 = uint16_t(c.in), out16 = 0;
        if (c.wideIn) {
            c.f(&out16, &in32, 1, 1, 2, 4);
            EXPECT_EQ(out16, c.out);
        } else {
            c.f(&out32, &in16, 1, 1, 4, 2);
            EXPECT_EQ(out32, c.out);
        }
    }
}

// The first index is the source format and the second the destination: [0][4] widens 565 and
// [4][0] narrows back to it.
TEST(PixelConverters, TableHoldsTheConvertersAndNullElsewhere)
{
    EXPECT_EQ(formatconverter[0][4], resample565_888);
    EXPECT_EQ(formatconverter[1][4], resample555_888);
    EXPECT_EQ(formatconverter[2][5], resample1555_8888);
    EXPECT_EQ(formatconverter[3][5], resample4444_8888);
    EXPECT_EQ(formatconverter[4][0], resample888_565);
    EXPECT_EQ(formatconverter[4][1], resample888_555);
    EXPECT_EQ(formatconverter[5][3], resample8888_4444);
    EXPECT_EQ(formatconverter[10][4], bumpU8U8_888);
    EXPECT_EQ(formatconverter[11][4], bumpU8V8L8_888);
    EXPECT_EQ(formatconverter[12][4], bumpU8V8L8_888);
    int filled = 0;
    for (int s = 0; s < 30; s++)
        for (int d = 0; d < 30; d++)
            filled += formatconverter[s][d] != nullptr;
    // The ten converters above and the ten copies on the diagonal below make 20, so any further
    // entry in the scanned range fails here. A new converter must raise this count.
    EXPECT_EQ(filled, 20);
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_EQ(formatconverter[code][code], resampleNone) << code;
    EXPECT_EQ(formatconverter[5][4], nullptr);
    EXPECT_EQ(formatconverter[13][13], nullptr);
}

TEST(PixelConverters, ResampleNoneCopiesRowsToTheStartOfEachDestinationRow)
{
    const uint8_t src[] = {1, 2, 3, 4, 5, 6};  // 2 rows of 3 bytes
    uint8_t dst[10];
    memset(dst, 0xEE, sizeof dst);
    // Width is in bytes, and the destination row stride (5) comes before the source's (3). The two
    // bytes left over in each destination row must keep their fill.
    resampleNone(dst, src, 3, 2, 5, 3);
    const uint8_t want[] = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(dst, want, sizeof want), 0);
    uint8_t same[6] = {};
    resampleNone(same, src, 3, 2, 3, 3);
    EXPECT_EQ(memcmp(same, src, 6), 0);
}

TEST(BumpMaps, FlatMapPointsStraightUp)
{
    std::vector<uint8_t> height(8 * 4, 77), out(8 * 4 * 4, 0);
    bumpU8U8_888(out.data(), height.data(), 8, 4, 0, 0);
    // With no slope the two direction bytes are (0 + 1) * 127 = 127, the middle of their range.
    for (size_t i = 0; i < 32; i++) {
        EXPECT_EQ(out[i * 4 + 0], 255);
        EXPECT_EQ(out[i * 4 + 1], 127);
        EXPECT_EQ(out[i * 4 + 2], 127);
        EXPECT_EQ(out[i * 4 + 3], 255);
    }
}

TEST(BumpMaps, SlopesWrapAroundAndCarryTheLuminance)
{
    // A ramp rising to the right in a 4 x 4 map (wrapping from 3 back to 0), two bytes a texel.
    const uint8_t ramp[4] = {0, 85, 170, 255};
    uint8_t src[4 * 4 * 2];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            src[(y * 4 + x) * 2] = ramp[x];
            // The second byte is the luminance, different in every texel and at most 150, so a
            // value taken from the wrong texel shows up.
            src[(y * 4 + x) * 2 + 1] = uint8_t(10 * (y * 4 + x));
        }
    uint8_t out[4 * 16 * 2];
    memset(out, 0xCC, sizeof out);
    ConvertToDUDVL(src, 4, 4, 12, out, 32);  // rows 32 bytes apart, 16 of them written
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const uint8_t* p = out + y * 32 + x * 4;
            // dx = 4 * (H(x + 1) - H(x - 1)); dy = 0.
            float hl = ramp[(x + 3) & 3] / 255.0f, hr = ramp[(x + 1) & 3] / 255.0f;
            // Adding 3 and masking steps left with wraparound. For x = 0 the neighbours are 255
            // and 85, so dx = 4 * (1/3 - 1) = -2.67, nx = -0.936 and the byte is int(1.936 * 127)
            // = 245; for x = 1 dx is +2.67 and the byte is 8.
            float dx = 4 * (hr - hl);
            float nx = dx / std::sqrt(dx * dx + 1);
            EXPECT_EQ(p[0], 10 * (y * 4 + x));
            EXPECT_EQ(p[1], 127);
            EXPECT_EQ(p[2], int((-nx + 1) * 127)) << x;
            EXPECT_EQ(p[3], 255);
            EXPECT_EQ(out[y * 32 + 16 + x], 0xCC);  // past the row: untouched
        }
    uint8_t untouched[4] = {9, 9, 9, 9};
    ConvertToDUDVL(src, 1, 1, 5, untouched, 4);
    EXPECT_EQ(untouched[0], 9);
}

TEST(Halving, BoxAndPairFilters)
{
    const uint8_t square[] = {0, 1, 2, 4};
    uint8_t out[4] = {};
    halveImage_ubyte(1, 2, 2, square, out, 2, 1);
    EXPECT_EQ(out[0], 2);  // (7 + 2) / 4
    const uint8_t row[] = {10, 11, 20, 21};
    // A single row is averaged in pairs with no rounding term, unlike the box: (10 + 11) / 2 = 10.
    halveImage_ubyte(1, 4, 1, row, out, 4, 1);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    const uint8_t column[] = {3, 6, 100, 200};
    halveImage_ubyte(1, 1, 4, column, out, 1, 1);
    // 9 / 2 = 4 truncates as well, while 100 + 200 exceeds a byte, so the sum needs a wider type.
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 150);
}

TEST(Halving, InPlaceFourComponentImage)
{
    // 4 x 2 texels of 4 components, halved into the same buffer.
    uint8_t img[4 * 2 * 4];
    for (int i = 0; i < 32; i++)
        img[i] = uint8_t(i * 7);
    // The call overwrites its own input, so the expected values have to come from a copy taken
    // first.
    uint8_t copy[32];
    memcpy(copy, img, 32);
    halveImage_ubyte(4, 4, 2, img, img, 16, 4);
    for (int x = 0; x < 2; x++)
        for (int c = 0; c < 4; c++) {
            // Two neighbours in the first row and the two below them, 16 bytes on. For x = 0, c =
            // 0 they are 0, 28, 112 and 140, giving (280 + 2) / 4 = 70.
            int a = copy[x * 8 + c], b = copy[x * 8 + 4 + c], d = copy[16 + x * 8 + c], e = copy[16 + x * 8 + 4 + c];
            EXPECT_EQ(img[x * 4 + c], (a + b + d + e + 2) / 4);
        }
}

}  // namespace
