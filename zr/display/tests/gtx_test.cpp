// GTX files: "Kr4d" binary images of every pixel size, compression and damage, and "GTX!"
// recipes of every target branch on small hand-made pictures.
#include <cmath>
#include <cstring>
#include <string>

#include "zr/display/gimage.h"
#include "zr/display/tests/displaytest.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// Builds small image and recipe files byte by byte, loads them through GImage::loadfile and checks
// the return code, fields, pixels and printed lines. Kr4d and its 4-byte variant make image files,
// SolidDds makes a DXT1 container, and Recipe writes text whose last lines name those files, so
// the sources have to be on disk before the recipe is loaded. Load captures stdout and leaves in
// m_out the text of the latest load only.
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(x >> (8 * i)));
}

// Lays out a 24-byte header, then palette and data: magic at 0, compression at 4, width at 8,
// height at 12, type at 16 and the count of 3-byte palette entries at 20. Nothing checks that data
// fits w, h and type, which lets tests build short or contradictory files.
std::vector<uint8_t> Kr4d(uint32_t compression, uint32_t w, uint32_t h, int32_t type, std::vector<uint8_t> palette,
                          std::vector<uint8_t> data)
{
    std::vector<uint8_t> f = {'K', 'r', '4', 'd'};
    Put32(f, compression);
    Put32(f, w);
    Put32(f, h);
    Put32(f, uint32_t(type));
    Put32(f, uint32_t(palette.size() / 3));
    f.insert(f.end(), palette.begin(), palette.end());
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// A 4-byte-pixel Kr4d picture (B, G, R, A per pixel).
std::vector<uint8_t> Kr4d32(int type, int w, int h, std::vector<uint32_t> px)
{
    // Put32 stores the low byte first, so 0x80102030 becomes 30 20 10 80 and the literals in the
    // tests read as alpha, red, green, blue from the top byte down.
    std::vector<uint8_t> data;
    for (uint32_t p : px)
        Put32(data, p);
    return Kr4d(1, uint32_t(w), uint32_t(h), type, {}, data);
}

// The index runs linearly over the buffer and is not checked, so it also reaches the smaller
// levels stored behind the first. memcpy keeps the read valid at any alignment.
uint32_t Px(const GImage& img, size_t i)
{
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(img.ptr) + i * 4, 4);
    return v;
}

class Gtx : public ImageDir {
protected:
    void Recipe(const char* name, const std::string& text) { Write(name, std::vector<uint8_t>(text.begin(), text.end())); }
    // The capture has to be closed before returning, because googletest allows only one stdout
    // capture at a time.
    int Load(GImage& img, const char* name)
    {
        testing::internal::CaptureStdout();
        const int r = img.loadfile(name);
        m_out = testing::internal::GetCapturedStdout();
        return r;
    }
    std::string m_out;
};

TEST_F(Gtx, Kr4dPixelSizesAndCompressions)
{
    // type must come back as img.format, and shift is the log2 of the bytes a pixel takes in
    // memory. Type 4 shows why bpp cannot stand in for shift: its 24 bits are kept in 1 << 2 = 4
    // bytes.
    struct Case {
        int type, bpp, shift;
    } cases[] = {{4, 24, 2}, {5, 32, 2}, {6, 8, 0}, {8, 8, 0}, {10, 8, 0}, {0, 16, 1}, {3, 16, 1}, {9 + 2, 16, 1}, {12, 16, 1}};
    for (const Case& c : cases) {
        const int bytes = 1 << c.shift;
        std::vector<uint8_t> raw;
        for (int i = 0; i < 3 * 2 * bytes; i++)
            raw.push_back(uint8_t(i + 1));
        Write("raw.gtx", Kr4d(1, 3, 2, c.type, {}, raw));
        GImage img;
        ASSERT_EQ(Load(img, "raw.gtx"), 0) << c.type;
        EXPECT_EQ(img.format, c.type);
        EXPECT_EQ(img.bpp, c.bpp);
        EXPECT_EQ(img.shift, c.shift);
        EXPECT_EQ(img.width, 3);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(Pixels(img.ptr, raw.size()), raw) << c.type;
        // Run-length: a run of 4 that crosses into row 1, then literals claiming more than
        // the 2 pixels left.
        std::vector<uint8_t> rle = {0x83};
        // The top bit marks a run and the low seven bits hold its length less one: 0x83 gives 3 +
        // 1 = 4 copies of the single pixel that follows.
        rle.insert(rle.end(), raw.begin(), raw.begin() + bytes);
        // Without the top bit the count means literal pixels, here 5 + 1 = 6. Four of the 3 * 2 =
        // 6 places are filled by then, so the reader has to stop after 2 and still succeed.
        rle.push_back(0x05);
        rle.insert(rle.end(), raw.begin() + bytes, raw.begin() + 3 * bytes);
        Write("rle.gtx", Kr4d(2, 3, 2, c.type, {}, rle));
        GImage r;
        ASSERT_EQ(Load(r, "rle.gtx"), 0) << c.type;
        std::vector<uint8_t> want;
        for (int i = 0; i < 4; i++)
            want.insert(want.end(), raw.begin(), raw.begin() + bytes);
        want.insert(want.end(), raw.begin() + bytes, raw.begin() + 3 * bytes);
        EXPECT_EQ(Pixels(r.ptr, want.size()), want) << c.type;
    }
}

TEST_F(Gtx, Kr4dPaletteMessagesAndDamage)
{
    Write("pal.gtx", Kr4d(1, 2, 1, 6, {1, 2, 3, 4, 5, 6}, {1, 0}));
    GImage pal;
    ASSERT_EQ(Load(pal, "pal.gtx"), 0);
    EXPECT_EQ(pal.count, 2);
    ASSERT_NE(pal.palette, nullptr);
    EXPECT_EQ(memcmp(pal.palette, "\1\2\3\4\5\6", 6), 0);

    // Type 9 is the code of GIMAGE_L8A8 in GImage, but the Kr4d reader does not take it, which is
    // why the size test above has no such case.
    Write("t9.gtx", Kr4d(1, 2, 2, 9, {}, std::vector<uint8_t>(8, 1)));
    GImage t9;
    EXPECT_EQ(Load(t9, "t9.gtx"), -1) << "an unknown type loads nothing";
    EXPECT_EQ(m_out, "ERROR! unknown GTX file format\nGImage::loadfile(\"t9.gtx\"): Failed to load image.\n");
    EXPECT_EQ(t9.ptr, nullptr);
    Write("t20.gtx", Kr4d(1, 2, 2, 20, {}, {}));
    GImage t20;
    EXPECT_EQ(Load(t20, "t20.gtx"), -1);
    EXPECT_EQ(m_out, "ERROR! unknown GTX file format\nGImage::loadfile(\"t20.gtx\"): Failed to load image.\n");

    for (uint32_t comp : {1u, 2u}) {
        Write("t7.gtx", Kr4d(comp, 4, 2, 7, {}, std::vector<uint8_t>(4, 0)));
        GImage t7;
        EXPECT_EQ(Load(t7, "t7.gtx"), 0);
        EXPECT_EQ(m_out, comp == 2 ? "Error: 4bit compressed currently not supported due to laziness.\n"
                                   : "Error: 4bit raw currently not supported due to laziness.\n");
        EXPECT_EQ(t7.bpp, 4);
        EXPECT_NE(t7.ptr, nullptr);
    }
    // Other compressions read no pixels: refused with a line, nothing allocated (a 41-byte
    // file once made a blank image of a gigabyte that counted as loaded).
    for (uint32_t comp : {0u, 3u, 0xFFFFFFFFu}) {
        for (int32_t type : {8, 7}) {
            Write("c3.gtx", Kr4d(comp, 16384, 16384, type, {}, {9, 9}));
            GImage c3;
            EXPECT_EQ(Load(c3, "c3.gtx"), -1) << comp;
            // rfind with position 0 is a starts-with test, so later output does not matter. The
            // number is printed unsigned: 0xFFFFFFFF must appear as 4294967295.
            EXPECT_EQ(m_out.rfind("ERROR! unknown GTX compression " + std::to_string(comp) + "\n", 0), 0u) << m_out;
            EXPECT_EQ(c3.ptr, nullptr);
        }
    }

    // short.gtx holds 60 of the 4 * 4 * 4 = 64 bytes it needs, huge.gtx claims 60000 * 60000 * 4 =
    // 14.4 billion bytes, more than 32 bits can count, and header.gtx stops inside the compression
    // field.
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"palette.gtx", Kr4d(1, 1, 1, 6, {}, {1})},             // patched below: a huge count
        {"short.gtx", Kr4d(1, 4, 4, 5, {}, std::vector<uint8_t>(60, 1))},
        {"huge.gtx", Kr4d(2, 60000, 60000, 5, {}, {0xFF, 1, 2, 3, 4})},
        {"header.gtx", {'K', 'r', '4', 'd', 1, 0, 0}},
        {"magic.gtx", {'K', 'r', '4', 'x', 1, 0, 0, 0}},
    };
    // Bytes 20 and 21 are the low half of the palette count. It becomes 65535 entries, or 196605
    // bytes, while a single byte follows the header.
    bad[0].bytes[20] = 0xFF;
    bad[0].bytes[21] = 0xFF;
    for (Bad& b : bad) {
        Write(b.name, b.bytes);
        GImage img;
        EXPECT_EQ(Load(img, b.name), -1) << b.name;
        EXPECT_EQ(img.ptr, nullptr) << b.name;
    }
}

TEST_F(Gtx, RecipeOptionalLinesInTheirOrder)
{
    Write("a.gtx", Kr4d32(5, 2, 1, {0x80102030u, 0x40506070u}));
    Write("b.gtx", Kr4d(1, 2, 1, 8, {}, {7, 9}));
    // In flags, bit 0 is sRGB and the level count starts at bit 1, so numlevels=1 with sRGB gives
    // (1 << 1) | 1 = 3. Blanks before a quality name are skipped, but its case counts: "medium" is
    // not recognised and ends up as 0, the same as High.
    struct Case {
        const char* text;
        int result, quality;
        uint32_t flags;
    } cases[] = {
        {"GTX!\nGIMAGE_888\nquality=   Medium\na.gtx\n", 0, 1, 0},
        {"GTX!\nGIMAGE_888\nquality=medium\na.gtx\n", 0, 0, 0},
        {"GTX!\nGIMAGE_888\nquality=Very Low\na.gtx\n", 0, 3, 0},
        {"GTX!\nGIMAGE_888\nquality=Very High\nsRGB\na.gtx\n", 0, -1, 1},
        {"GTX!\nGIMAGE_888\nquality=Low\nsRGB\nnumlevels=1\na.gtx\n", 0, 2, 3},
        {"GTX!\nGIMAGE_888\nnumlevels=2\nsRGB\na.gtx\n", -1, 0, 0},  // "sRGB" is taken as path A
        {"GTX!\nGIMAGE_888\nquality=High\na.gtx\n", 0, 0, 0},
    };
    // The optional lines are recognised in the order quality, sRGB, numlevels. A line out of turn
    // is taken as the first path, and no file called sRGB was written.
    for (const Case& c : cases) {
        Recipe("r.gtx", c.text);
        GImage img;
        ASSERT_EQ(Load(img, "r.gtx"), c.result) << c.text;
        if (c.result < 0)
            continue;
        EXPECT_EQ(img.quality, c.quality) << c.text;
        EXPECT_EQ(img.flags, c.flags) << c.text;
        EXPECT_EQ(img.format, GIMAGE_888);
        EXPECT_EQ(Px(img, 1), 0x40506070u);
    }
}

TEST_F(Gtx, FormatParamSurvivesOnlyForBumpAndArrayTargets)
{
    Write("a.gtx", Kr4d(1, 2, 1, 8, {}, {30, 60}));
    Write("b.gtx", Kr4d(1, 2, 1, 8, {}, {200, 100}));
    // The number after the format name is the parameter. This target keeps 2.5, while the
    // GIMAGE_8888 recipe below gives 1.0 for the same text.
    Recipe("bump.gtx", "GTX!\nGIMAGE_BUMPU8V8 2.5\na.gtx\n");
    GImage bump;
    ASSERT_EQ(Load(bump, "bump.gtx"), 0);
    EXPECT_EQ(bump.formatparam, 2.5f);
    EXPECT_EQ(bump.format, GIMAGE_BUMPU8V8);
    EXPECT_EQ(bump.bpp, 8);
    EXPECT_EQ(static_cast<uint8_t*>(bump.ptr)[1], 60);  // A's own buffer (format 8)
    Recipe("col.gtx", "GTX!\nGIMAGE_8888 2.5\na.gtx\nb.gtx\n");
    GImage col;
    ASSERT_EQ(Load(col, "col.gtx"), 0);
    EXPECT_EQ(col.formatparam, 1.0f);
    EXPECT_EQ(col.format, GIMAGE_8888);
    EXPECT_EQ(Px(col, 0), 0xC81E1E1Eu);  // A grey x 0x010101, B as alpha
}

TEST_F(Gtx, LuminanceWithLevelFiles)
{
    // Colour sources turn into luminance by averaging: 0x00010203 gives (1 + 2 + 3) / 3 = 2. The
    // files are 4 x 2, 2 x 1 and 1 x 1, the sizes a chain of halved levels needs.
    Write("l0.gtx", Kr4d32(5, 4, 2, {0x00030303u, 0x00060606u, 0x00090909u, 0x000C0C0Cu, 0x00010203u, 0, 0, 0}));
    Write("l1.gtx", Kr4d32(4, 2, 1, {0x00141414u, 0x001E1E1Eu}));
    Write("l2.gtx", Kr4d(1, 1, 1, 8, {}, {99}));
    Recipe("lum.gtx", "GTX!\nGIMAGE_L8\nnumlevels=3\nl0.gtx\nl1.gtx\nl2.gtx\n");
    GImage img;
    ASSERT_EQ(Load(img, "lum.gtx"), 0);
    EXPECT_EQ(img.format, GIMAGE_L8);
    EXPECT_EQ(img.bpp, 8);
    EXPECT_EQ(img.shift, 0);
    EXPECT_EQ(img.flags, 6u);
    // Levels lie back to back without padding: bytes 0 to 7 are level 0, 8 and 9 level 1, and 10
    // is level 2.
    const std::vector<uint8_t> want = {3, 6, 9, 12, 2, 0, 0, 0, 20, 30, 99};
    EXPECT_EQ(Pixels(img.ptr, want.size()), want);
    // A missing or short level file ends the levels: the level bits count the filled ones.
    Recipe("short.gtx", "GTX!\nGIMAGE_L8\nnumlevels=3\nl0.gtx\nl2.gtx\nl1.gtx\n");
    GImage s;
    ASSERT_EQ(Load(s, "short.gtx"), 0);
    // The 1 x 1 file stands where 2 x 1 is needed, so only level 0 counts: 1 << 1 = 2.
    EXPECT_EQ(s.flags, 2u);
    Recipe("gone.gtx", "GTX!\nGIMAGE_L8\nnumlevels=3\nl0.gtx\nl1.gtx\nnothere.gtx\n");
    GImage g;
    ASSERT_EQ(Load(g, "gone.gtx"), 0);
    // Two levels were filled before the missing file, so the flags are 2 << 1 = 4, and level 1
    // ends at byte 8 + 1 = 9.
    EXPECT_EQ(g.flags, 4u);
    EXPECT_EQ(static_cast<uint8_t*>(g.ptr)[9], 30);
    // 2-byte sources cannot be read as pixels.
    Write("w16.gtx", Kr4d(1, 1, 1, 0, {}, {1, 2}));
    Recipe("w.gtx", "GTX!\nGIMAGE_L8\nw16.gtx\n");
    GImage w;
    EXPECT_EQ(Load(w, "w.gtx"), -1);
}

TEST_F(Gtx, LuminanceAlphaResamplesTheAlphaPicture)
{
    Write("lum.gtx", Kr4d(1, 4, 2, 8, {}, {10, 20, 30, 40, 50, 60, 70, 80}));
    // The first path sets the size, and this 2 x 1 mask is stretched to 4 x 2. Alpha is taken from
    // its colour average, (6 + 6 + 6) / 3 = 6, not from its zero top byte.
    Write("mask.gtx", Kr4d32(4, 2, 1, {0x00060606u, 0x00090909u}));
    Recipe("la.gtx", "GTX!\nGIMAGE_L8A8\nsRGB\nlum.gtx\nmask.gtx\n");
    GImage img;
    ASSERT_EQ(Load(img, "la.gtx"), 0);
    EXPECT_EQ(img.format, GIMAGE_L8A8);
    EXPECT_EQ(img.bpp, 16);
    EXPECT_EQ(img.shift, 1);
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(img.flags & 1, 1u);
    const auto* p = static_cast<const uint8_t*>(img.ptr);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 6);   // mask resampled to 4 x 2: (0, 0) is its first pixel
    EXPECT_EQ(p[14], 80);
    // A missing second picture fails this target, whereas GIMAGE_ARRAY makes do with the first
    // one.
    Recipe("nob.gtx", "GTX!\nGIMAGE_L8A8\nlum.gtx\nmissing.gtx\n");
    GImage nob;
    EXPECT_EQ(Load(nob, "nob.gtx"), -1);
}

TEST_F(Gtx, LuminanceAlphaFromAGreyJpegAndAGreyPngMask)
{
    // One ramp runs along x and the other along y, so swapped inputs or axes cannot pass. JPEG is
    // lossy, so the reference for luminance is Pillow's decoding of the saved file, which the
    // loader has to match byte for byte; the PNG mask is compared with the formula itself.
    Python(R"PY(
from PIL import Image
lum = Image.new('L', (64, 64)); lum.putdata([(x * 4) % 256 for y in range(64) for x in range(64)])
lum.save('lum.jpg', quality=95)
mask = Image.new('L', (64, 64)); mask.putdata([(y * 4) % 256 for y in range(64) for x in range(64)])
mask.save('mask.png')
open('lum.l8', 'wb').write(bytes(Image.open('lum.jpg').getdata()))
)PY");
    Recipe("la.gtx", "GTX!\nGIMAGE_L8A8\nsRGB\nlum.jpg\nmask.png\n");
    GImage img;
    ASSERT_EQ(Load(img, "la.gtx"), 0);
    EXPECT_EQ(img.format, GIMAGE_L8A8);
    EXPECT_EQ(img.bpp, 16);
    EXPECT_EQ(img.width, 64);
    EXPECT_EQ(img.height, 64);
    EXPECT_EQ(img.flags & 1, 1u);
    const std::vector<uint8_t> lum = Read("lum.l8");
    ASSERT_EQ(lum.size(), 64u * 64u);
    const auto* p = static_cast<const uint8_t*>(img.ptr);
    for (size_t i = 0; i < 64 * 64; i++) {
        ASSERT_EQ(p[i * 2], lum[i]) << i;                      // the JPEG's grey byte
        ASSERT_EQ(p[i * 2 + 1], uint8_t((i / 64) * 4)) << i;  // the mask (grey PNG: B = G = R)
    }
}

TEST_F(Gtx, BumpSixteenBitTargets)
{
    Write("a.gtx", Kr4d32(4, 1, 1, {0x00306090u}));       // avg (0x30 + 0x60 + 0x90) / 3 = 0x60
    Write("b.gtx", Kr4d32(5, 1, 1, {0xFF0A0B0Cu}));       // blue 0x0C, green 0x0B, red 0x0A
    // Both names must yield the same two bytes. The first is the average of A's luminance with B's
    // blue and green, (96 + 12 + 11) / 3 = 39 with the fraction dropped; the second is B's red.
    for (const char* name : {"GIMAGE_BUMPU8V8L8", "GIMAGE_BUMPU5V5L6"}) {
        Recipe("b16.gtx", std::string("GTX!\n") + name + "\nnumlevels=4\na.gtx\nb.gtx\n");
        GImage img;
        ASSERT_EQ(Load(img, "b16.gtx"), 0) << name;
        EXPECT_EQ(img.bpp, 16);
        EXPECT_EQ(img.shift, 1);
        EXPECT_EQ(img.flags & 0x1E, 0u);  // one level stored
        const auto* p = static_cast<const uint8_t*>(img.ptr);
        EXPECT_EQ(p[0], (0x60 + 0x0C + 0x0B) / 3);
        EXPECT_EQ(p[1], 0x0A);
    }
}

TEST_F(Gtx, ArraysWithOneOrTwoImages)
{
    Write("a.gtx", Kr4d32(5, 2, 2, {1, 2, 3, 4}));
    Write("b.gtx", Kr4d32(5, 1, 1, {5}));
    Recipe("two.gtx", "GTX!\nGIMAGE_ARRAY\na.gtx\nb.gtx\n");
    GImage two;
    ASSERT_EQ(Load(two, "two.gtx"), 0);
    EXPECT_EQ(two.format, GIMAGE_ARRAY);
    EXPECT_EQ(two.count, 2);
    EXPECT_EQ(two.bpp, 32);
    EXPECT_EQ(two.width, 2);
    // For an array, ptr holds GImage objects instead of pixels, and each keeps its own size, here
    // 2 x 2 and 1 x 1. The outer width is that of the first.
    const auto* sub = static_cast<const GImage*>(two.ptr);
    EXPECT_EQ(Px(sub[0], 3), 4u);
    EXPECT_EQ(Px(sub[1], 0), 5u);
    Recipe("one.gtx", "GTX!\nGIMAGE_ARRAY\na.gtx\nnothere.gtx\n");
    GImage one;
    ASSERT_EQ(Load(one, "one.gtx"), 0);
    EXPECT_EQ(one.count, 1);
}

// A 4 x 4 DXT1 file of `levels` levels, every block the solid colour c (565).
std::vector<uint8_t> SolidDds(int levels, uint16_t c)
{
    // The offsets are those of the DDS layout: height at 12, width at 16, level count at 28,
    // FourCC at 84. Fields not set here stay zero.
    std::vector<uint8_t> f(128, 0);
    memcpy(f.data(), "DDS ", 4);
    f[12] = 4;
    f[16] = 4;
    f[28] = uint8_t(levels);
    memcpy(f.data() + 84, "DXT1", 4);
    for (int l = 0; l < levels; l++) {
        // Both endpoints are c and the index bits are zero, so each texel picks the first
        // endpoint. One 8-byte block is enough per level, because 4 x 4, 2 x 2 and 1 x 1 each fit
        // into a single block.
        const uint8_t block[8] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0};
        f.insert(f.end(), block, block + 8);
    }
    return f;
}

TEST_F(Gtx, ContainersPassThroughOrAreReencoded)
{
    // The 6-bit green 32 widens to (32 << 2) | (32 >> 4) = 130, which differs from red and blue,
    // so the channel moves further down can be told apart.
    Write("a.dds", SolidDds(3, 0xF800 | (32 << 5)));  // red 255, green 130, blue 0
    Write("one.dds", SolidDds(1, 0xF800));
    Write("p.gtx", Kr4d32(5, 1, 1, {5}));
    // Both names keep the file as it stands: a 128-byte header plus 3 blocks of 8 bytes.
    for (const char* name : {"GIMAGE_DDS", "GIMAGE_DDS_xGxR"}) {
        Recipe("dds.gtx", std::string("GTX!\n") + name + "\nsRGB\na.dds\n");
        GImage img;
        ASSERT_EQ(Load(img, "dds.gtx"), 0) << name;
        EXPECT_EQ(img.format, GIMAGE_DDS);
        EXPECT_EQ(img.count, 128 + 24);
        EXPECT_EQ(img.flags, 7u);  // the file's 3 levels and sRGB
        EXPECT_EQ(memcmp(img.ptr, "DDS ", 4), 0);
    }
    Recipe("wrong.gtx", "GTX!\nGIMAGE_DDS\np.gtx\n");
    GImage wrong;
    EXPECT_EQ(Load(wrong, "wrong.gtx"), -1);
    Recipe("pvr.gtx", "GTX!\nGIMAGE_PVR\na.dds\n");
    GImage pvr;
    EXPECT_EQ(Load(pvr, "pvr.gtx"), -1);

    // Normal maps: level 0 dropped, levels 1 and 2 decoded (2x2, 1x1).
    struct Case {
        const char* head;
        int format;
        // 0xFFFF827F is alpha 255, red 255, green 130, blue 127. An X of 255 already has the full
        // length of the normal, so Z is zero, which is stored as 127. Without a deswizzle line
        // blue keeps the 0 of the file.
        uint32_t first;  // the first pixel after the rework
    } cases[] = {
        {"GIMAGE_888\ndeswizzlenormal", GIMAGE_888, 0xFFFF827Fu},       // red = alpha, blue = Z(255, 130)
        {"GIMAGE_888\ndeswizzlenormal_BC5", GIMAGE_888, 0xFFFF827Fu},   // alpha 255, blue = Z(255, 130)
        {"GIMAGE_888", GIMAGE_888, 0xFFFF8200u},
    };
    // Three levels are asked for and the largest is dropped, so two remain and the level bits are
    // 2 << 1 = 4. The result is plain pixels, not a container, hence the count of 0.
    for (const Case& c : cases) {
        Recipe("n.gtx", std::string("GTX!\n") + c.head + "\nnumlevels=3\na.dds\n");
        GImage img;
        ASSERT_EQ(Load(img, "n.gtx"), 0) << c.head;
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.width, 2);
        EXPECT_EQ(img.height, 2);
        EXPECT_EQ(img.count, 0);
        EXPECT_EQ(img.flags & 0x1E, 4u);
        EXPECT_EQ(Px(img, 0), c.first) << c.head << std::hex << " " << Px(img, 0);
        EXPECT_EQ(Px(img, 4), c.first);  // the 1x1 level
    }
    // With a DDS target the two remaining levels are compressed again as DXT5, one 16-byte block
    // each, which makes 128 + 32 bytes.
    Recipe("bc5.gtx", "GTX!\nGIMAGE_DDS\ndeswizzlenormal_BC5\nnumlevels=3\na.dds\n");
    GImage bc5;
    ASSERT_EQ(Load(bc5, "bc5.gtx"), 0);
    EXPECT_EQ(bc5.format, GIMAGE_DDS);
    EXPECT_EQ(bc5.width, 2);
    EXPECT_EQ(bc5.count, 128 + 32);
    EXPECT_EQ(memcmp(static_cast<uint8_t*>(bc5.ptr) + 84, "DXT5", 4), 0);
    uint32_t decoded[5];
    ASSERT_EQ(decompressDXTChain(static_cast<uint8_t*>(bc5.ptr), decoded, 2, 2, 2, 2, 0), 5);
    // X (red 255) went to alpha, Y (green 130) fills the colour channels.
    const uint8_t* d = reinterpret_cast<uint8_t*>(decoded);
    // DXT colour endpoints have 5 or 6 bits per channel, so 130 comes back only roughly. Alpha
    // endpoints have 8 bits, and 255 is exact.
    EXPECT_NEAR(d[0], 130, 3);
    EXPECT_NEAR(d[1], 130, 3);
    EXPECT_NEAR(d[2], 130, 3);
    EXPECT_EQ(d[3], 255);
    // A DDS of one level has no level 1.
    Recipe("one.gtx", "GTX!\nGIMAGE_888\ndeswizzlenormal\none.dds\n");
    GImage one;
    EXPECT_EQ(Load(one, "one.gtx"), -1);
}

TEST_F(Gtx, ColourPlusAlphaPairsOverlayAndSizes)
{
    Write("c888.gtx", Kr4d32(4, 2, 1, {0x00102030u, 0x00405060u}));
    Write("c8888.gtx", Kr4d32(5, 2, 1, {0x7F0000FFu, 0x20FFFFFFu}));
    Write("l8.gtx", Kr4d(1, 2, 1, 8, {}, {11, 22}));
    Write("half.gtx", Kr4d(1, 1, 1, 8, {}, {77}));
    Write("w16.gtx", Kr4d(1, 1, 1, 1, {}, {1, 2}));
    // B's format decides where alpha comes from: a one-byte picture gives its byte, 22 as 0x16;
    // type 5 gives its own alpha, 0x7F; type 4 gives its colour average, (0x10 + 0x20 + 0x30) / 3
    // = 0x20. A supplies the colours and loses any alpha of its own. half.gtx is stretched from
    // one pixel to two, both 77 = 0x4D.
    struct Case {
        const char* a;
        const char* b;
        const char* extra;
        int format;
        uint32_t p0, p1;
    } cases[] = {
        {"c888.gtx", "l8.gtx", "", GIMAGE_8888, 0x0B102030u, 0x16405060u},
        {"c888.gtx", "c8888.gtx", "", GIMAGE_8888, 0x7F102030u, 0x20405060u},
        {"l8.gtx", "l8.gtx", "", GIMAGE_8888, 0x0B0B0B0Bu, 0x16161616u},
        {"l8.gtx", "c888.gtx", "", GIMAGE_8888, 0x200B0B0Bu, 0x50161616u},
        {"c8888.gtx", "c888.gtx", "", GIMAGE_8888, 0x200000FFu, 0x50FFFFFFu},
        {"c888.gtx", "half.gtx", "", GIMAGE_8888, 0x4D102030u, 0x4D405060u},
    };
    for (const Case& c : cases) {
        Recipe("ca.gtx", std::string("GTX!\nGIMAGE_8888\n") + c.extra + c.a + "\n" + c.b + "\n");
        GImage img;
        ASSERT_EQ(Load(img, "ca.gtx"), 0) << c.a << " " << c.b;
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.bpp, 32);
        EXPECT_EQ(Px(img, 0), c.p0) << c.a << " " << c.b << std::hex << " " << Px(img, 0);
        EXPECT_EQ(Px(img, 1), c.p1) << c.a << " " << c.b << std::hex << " " << Px(img, 1);
    }
    // Overlay at 0.5 (k = 127), worked by hand per channel (a from A, b from B):
    //  blue a 100, b 40: s = -1115, m = 8000, f = 31, r = 26, + (127 * 74) >> 8 = 62;
    //  green a 10, b 250: s = 63085, m = 5000, f = 19, r = 36, + (127 * -26) >> 8 = -13: 23;
    //  red a = b = 255: f = 255, r = 254, + 0.
    Write("ova.gtx", Kr4d32(5, 1, 1, {0x00FF0A64u}));
    Write("ovb.gtx", Kr4d32(5, 1, 1, {0x00FFFA28u}));
    Recipe("ov.gtx", "GTX!\nGIMAGE_4444\noverlayblend=0.5\nova.gtx\novb.gtx\n");
    GImage ov;
    ASSERT_EQ(Load(ov, "ov.gtx"), 0);
    EXPECT_EQ(ov.format, GIMAGE_888);
    // The bytes are 254, 23 and 62. Green relies on the shift rounding down: 127 * -26 = -3302 and
    // -3302 >> 8 = -13, while a division would give -12 and a result of 24.
    EXPECT_EQ(Px(ov, 0), 0x00FE173Eu) << std::hex << Px(ov, 0);
    // Factors whose integer scale would overflow (or that are no number) are refused with a line;
    // the bounds themselves still blend.
    for (const char* factor : {"7322000000", "-1e300", "inf", "nan", "256.5"}) {
        // nan compares false with both bounds, so a check for "below -256 or above 256" would let
        // it through; the factor has to be tested for lying inside.
        Recipe("ovx.gtx", std::string("GTX!\nGIMAGE_4444\noverlayblend=") + factor + "\nova.gtx\novb.gtx\n");
        GImage ovx;
        EXPECT_EQ(Load(ovx, "ovx.gtx"), -1) << factor;
        EXPECT_EQ(m_out.rfind(std::string("GTX recipe: overlayblend=") + factor +
                                  " refused: the factor goes from -256 to 256\n",
                              0),
                  0u)
            << m_out;
    }
    for (const char* factor : {"256", "-256"}) {
        Recipe("ovx.gtx", std::string("GTX!\nGIMAGE_4444\noverlayblend=") + factor + "\nova.gtx\novb.gtx\n");
        GImage ovx;
        EXPECT_EQ(Load(ovx, "ovx.gtx"), 0) << factor;
    }
    // A 16-bit alpha picture of another size cannot be resampled: -1.
    Recipe("bad.gtx", "GTX!\nGIMAGE_8888\nc888.gtx\nw16.gtx\n");
    GImage bad;
    EXPECT_EQ(Load(bad, "bad.gtx"), -1);
}

TEST_F(Gtx, RecipeNamingItselfFails)
{
    // Both paths name the recipe itself, so loading it asks for the same load again. That has to
    // end in -1 and not recurse without limit.
    Recipe("self.gtx", "GTX!\nGIMAGE_8888\nself.gtx\nself.gtx\n");
    GImage img;
    EXPECT_EQ(Load(img, "self.gtx"), -1);
    Recipe("junk.gtx", "JUNK and more");
    EXPECT_EQ(Load(img, "junk.gtx"), -1);
}

}  // namespace
