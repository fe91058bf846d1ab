// Image operations: format names, copies, resampling, the file dispatcher, the PNG writer
// (checked by pngcheck, ImageMagick and Pillow), the sRGB curves and the HSL conversions
// (against Python's colorsys).
#include <cmath>
#include <cstring>
#include <sstream>

#include "zr/display/gimage.h"
#include "zr/display/tests/displaytest.h"
#include "zr/supervisor/core/srgb.h"

namespace {

// Checks the operations around GImage: name lookup, resampling, copying, choosing a reader,
// writing PNG files and converting colours. The resampling and copy tests fill a GImage by hand
// and inspect its buffer and flags, where bit 0 is sRGB and the bits above hold the level count.
// The PNG tests write files, run a Python script over them and compare what it leaves on disk,
// while the HSL test lets Python write the reference values first.
TEST(FormatNames, TheTableInOrderExactAndCaseSensitive)
{
    // Unknown, empty and null names yield 5, the code of GIMAGE_8888. GIMAGE_ASTC falls under this
    // too: the constant exists, but the lookup does not know the name.
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"GIMAGE_8888", 5},        {"GIMAGE_888", 4},       {"GIMAGE_BUMPU8V8", 10}, {"GIMAGE_BUMPU5V5L6", 11},
        {"GIMAGE_BUMPU8V8L8", 12}, {"GIMAGE_565", 0},       {"GIMAGE_555", 1},       {"GIMAGE_1555", 2},
        {"GIMAGE_4444", 3},        {"GIMAGE_8bit", 6},      {"GIMAGE_4bit", 7},      {"GIMAGE_L8", 8},
        {"GIMAGE_L8A8", 9},        {"GIMAGE_DDS", 13},      {"GIMAGE_DDS_xGxR", 13}, {"GIMAGE_PVR", 14},
        {"GIMAGE_KTX", 15},        {"GIMAGE_ARRAY", 16},    {"GIMAGE_ASTC", 5},      {"gimage_565", 5},
        {"GIMAGE_8BIT", 5},        {"GIMAGE_888 ", 5},      {"", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GImageFormatByName(c.name), c.code) << c.name;
    EXPECT_EQ(GImageFormatByName(nullptr), 5);
}

// px must hold w * h bytes. img has to be freshly constructed, because an old ptr would be
// overwritten and shift, flags and count are left as they are.
void L8(GImage& img, int w, int h, std::vector<uint8_t> px)
{
    img.format = GIMAGE_L8;
    img.bpp = 8;
    img.width = w;
    img.height = h;
    img.ptr = ZRmalloc(px.size());
    memcpy(img.ptr, px.data(), px.size());
}

TEST(Resample, HandCasesTruncateSinglePrecisionSteps)
{
    GImage img;
    L8(img, 2, 2, {10, 100, 200, 251});
    img.flags = 0x7;
    ASSERT_EQ(img.resample(3, 3), 0);
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.flags, 1u);  // level bits cleared, sRGB kept
    // Target pixel x samples the source at x * 2 / 3, that is 0, 0.667 and 1.333, and past the
    // last pixel the edge value holds. The top row is 10, 10 + 0.667 * 90 = 70, 100. The centre
    // blends 70 and 234 into 179.3 and drops the fraction; rounding would show at 136.7, which
    // must give 136.
    const uint8_t want[9] = {10, 70, 100, 136, 179, 200, 200, 234, 251};
    EXPECT_EQ(memcmp(img.ptr, want, 9), 0) << int(static_cast<uint8_t*>(img.ptr)[4]);
    GImage row;
    // Halving steps by 2 and lands exactly on pixels 0 and 2, so 11 and 21 have no influence:
    // shrinking does not average.
    L8(row, 4, 1, {10, 11, 20, 21});
    ASSERT_EQ(row.resample(2, 1), 0);
    EXPECT_EQ(static_cast<uint8_t*>(row.ptr)[0], 10);
    EXPECT_EQ(static_cast<uint8_t*>(row.ptr)[1], 20);
}

TEST(Resample, FourChannelsSameSizeAndRefusals)
{
    GImage img;
    img.format = GIMAGE_8888;
    img.shift = 2;
    img.width = img.height = 8;
    img.flags = 0x8;
    img.ptr = ZRmalloc(8 * 8 * 4);
    // Each of the 256 bytes equals its own offset, so a result byte tells which source byte it
    // came from.
    for (int i = 0; i < 256; i++)
        static_cast<uint8_t*>(img.ptr)[i] = uint8_t(i);
    // Resampling to the same size keeps the very same buffer and the level bits, while a real
    // resize clears those bits.
    void* before = img.ptr;
    EXPECT_EQ(img.resample(8, 8), 0);
    EXPECT_EQ(img.ptr, before);
    EXPECT_EQ(img.flags, 0x8u);
    ASSERT_EQ(img.resample(4, 4), 0);
    EXPECT_EQ(img.flags, 0u);
    // Each channel on its own: pixel (1, 1) of the result is source pixel (2, 2).
    const uint8_t* p = static_cast<uint8_t*>(img.ptr) + (1 * 4 + 1) * 4;
    for (int c = 0; c < 4; c++)
        EXPECT_EQ(p[c], (2 * 8 + 2) * 4 + c);
    EXPECT_EQ(img.resample(0, 4), -1);
    EXPECT_EQ(img.resample(4, -1), -1);
    EXPECT_EQ(img.width, 4);
    // A 565 pixel packs its channels across byte borders, so it cannot be blended byte by byte.
    // The call fails and the size stays.
    GImage s16;
    s16.format = GIMAGE_565;
    s16.shift = 1;
    s16.width = s16.height = 2;
    s16.ptr = ZRmalloc(8);
    EXPECT_EQ(s16.resample(4, 4), -1);
    EXPECT_EQ(s16.width, 2);
}

TEST(Copy, DeepCopiesOfPixelsPaletteChainsAndContainers)
{
    GImage src;
    src.format = GIMAGE_8bit;
    src.bpp = 8;
    src.width = 4;
    src.height = 2;
    src.flags = 3 << 1;  // 3 levels: 4x2, 2x1, 1x1
    src.count = 2;
    src.formatparam = 2.5f;
    src.quality = -1;
    src.palette = static_cast<unsigned char*>(ZRmalloc(6));
    memcpy(src.palette, "abcdef", 6);
    // Three levels take 8 + 2 + 1 = 11 bytes. The closing X arrives only if the copy counts the
    // smaller levels too.
    src.ptr = ZRmalloc(11);
    memcpy(src.ptr, "0123456789X", 11);
    GImage dst;
    dst.copy(src);
    EXPECT_NE(dst.ptr, src.ptr);
    EXPECT_EQ(memcmp(dst.ptr, "0123456789X", 11), 0);
    EXPECT_EQ(memcmp(dst.palette, "abcdef", 6), 0);
    EXPECT_EQ(dst.formatparam, 2.5f);
    EXPECT_EQ(dst.quality, -1);
    EXPECT_EQ(dst.flags, 6u);
    // Containers copy count bytes, KTX and ASTC too.
    for (int format : {GIMAGE_DDS, GIMAGE_PVR, GIMAGE_KTX, GIMAGE_ASTC}) {
        GImage c;
        c.format = format;
        // The size claims over a million pixels while the buffer has 5 bytes, so a copy sized by
        // width and height would read far past its end.
        c.width = c.height = 1024;
        c.count = 5;
        c.ptr = ZRmalloc(5);
        memcpy(c.ptr, "ABCDE", 5);
        GImage d;
        d.copy(c);
        ASSERT_NE(d.ptr, nullptr) << format;
        EXPECT_EQ(memcmp(d.ptr, "ABCDE", 5), 0) << format;
        EXPECT_EQ(d.palette, nullptr);
    }
    // An array source copies no pixels; an array target is left alone.
    GImage arr;
    arr.format = GIMAGE_ARRAY;
    arr.count = 1;
    // Array elements are GImage objects and need new so that their constructors run; plain pixel
    // buffers come from ZRmalloc.
    arr.ptr = new GImage[2];
    GImage fromArray;
    fromArray.copy(arr);
    EXPECT_EQ(fromArray.ptr, nullptr);
    EXPECT_EQ(fromArray.format, GIMAGE_ARRAY);
    arr.copy(src);
    EXPECT_EQ(arr.format, GIMAGE_ARRAY);
    // No pixels: none.
    GImage empty, target;
    target.ptr = ZRmalloc(4);
    target.copy(empty);
    EXPECT_EQ(target.ptr, nullptr);
}

class Files : public ImageDir {};

TEST_F(Files, UnknownExtensionsAndFailuresEmptyTheImage)
{
    Write("pic.jpeg", {1, 2, 3});
    Write("noext", {1, 2, 3});
    Write("bad.tga", {1, 2, 3});
    testing::internal::CaptureStdout();
    GImage img;
    img.format = 77;
    EXPECT_EQ(img.loadfile("pic.jpeg"), -1);
    EXPECT_EQ(img.loadfile("noext"), -1);
    EXPECT_EQ(img.loadfile("missing.png"), -1);
    EXPECT_EQ(img.loadfile("bad.tga"), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GImage::loadfile(\"pic.jpeg\"): Unknown extension.\nGImage::loadfile(\"pic.jpeg\"): Failed to load image.\n"),
              std::string::npos);
    EXPECT_NE(out.find("GImage::loadfile(\"noext\"): Unknown extension."), std::string::npos);
    EXPECT_EQ(out.find("missing.png"), std::string::npos);  // a failed open is silent
    EXPECT_NE(out.find("GImage::loadfile(\"bad.tga\"): Failed to load image."), std::string::npos);
    EXPECT_EQ(img.ptr, nullptr);
    EXPECT_EQ(img.format, 77);  // the reader failed before setting it
    // Upper case extensions choose the reader.
    std::vector<uint8_t> tga(18, 0);
    // TGA header fields: type 2 is uncompressed true colour, 12 and 14 are the low bytes of width
    // and height, and 16 is the depth. One 3-byte pixel follows.
    tga[2] = 2;
    tga[12] = 1;
    tga[14] = 1;
    tga[16] = 24;
    tga.insert(tga.end(), {1, 2, 3});
    Write("UP.TGA", tga);
    EXPECT_EQ(img.loadfile("UP.TGA"), 0);
}

// The names, their order and the line format must match the text that the test below builds.
// check_call raises if pngcheck rejects a file.
const char kCheckPng[] = R"PY(
import subprocess, sys
from PIL import Image
out = []
for name in ['g8.png', 'rgb24.png', 'rgba32.png', 'flip.png', 'bgr.png']:
    subprocess.check_call(['pngcheck', '-q', name])
    ident = subprocess.check_output(['identify', '-format', '%[bit-depth] %[channels] %wx%h', name]).decode()
    im = Image.open(name)
    out.append('%s %s %s %s' % (name, im.mode, ident.strip(), im.tobytes().hex()))
open('report.txt', 'w').write('\n'.join(out) + '\n')
)PY";

TEST_F(Files, PngWriterOutputPassesThreeIndependentReaders)
{
    if (!HaveTool("pngcheck") || !HaveTool("identify"))
        GTEST_SKIP() << "pngcheck or ImageMagick missing";
    // 3 x 2 pixels, rows 16 bytes apart.
    std::vector<uint8_t> px(32);
    // 9 is odd, so the 32 values are distinct modulo 256 and no byte can pass for another. A row
    // uses at most 3 * 4 = 12 of its 16 bytes; the rest must not reach the file.
    for (size_t i = 0; i < px.size(); i++)
        px[i] = uint8_t(i * 9 + 1);
    ASSERT_EQ(WritePNGFile("g8.png", 3, 2, 16, 8, px.data(), false, false), 1);
    // 24 describes the file, not the input: input pixels still take 4 bytes, and the fourth is
    // left out.
    ASSERT_EQ(WritePNGFile("rgb24.png", 3, 2, 16, 24, px.data(), false, false), 1);
    ASSERT_EQ(WritePNGFile("rgba32.png", 3, 2, 16, 32, px.data(), false, false), 1);
    ASSERT_EQ(WritePNGFile("flip.png", 3, 2, 16, 32, px.data(), true, false), 1);
    ASSERT_EQ(WritePNGFile("bgr.png", 3, 2, 16, 24, px.data(), false, true), 1);
    Python(kCheckPng);
    std::ifstream in("report.txt");
    std::string report((std::istreambuf_iterator<char>(in)), {});
    auto hex = [](std::vector<uint8_t> b) {
        std::ostringstream o;
        for (uint8_t v : b)
            o << "0123456789abcdef"[v >> 4] << "0123456789abcdef"[v & 15];
        return o.str();
    };
    // bytes is the input size of a pixel, order gives the input byte for each file channel, and
    // flip starts with the lower row.
    auto rows = [&](int bytes, std::vector<int> order, bool flip) {
        std::vector<uint8_t> out;
        for (int r = 0; r < 2; r++) {
            const int row = flip ? 1 - r : r;
            for (int x = 0; x < 3; x++)
                for (int c : order)
                    out.push_back(px[size_t(row * 16 + x * bytes + c)]);
        }
        return hex(out);
    };
    std::ostringstream want;
    want << "g8.png L 8 gray 3x2 " << rows(1, {0}, false) << "\n"
         << "rgb24.png RGB 8 srgb 3x2 " << rows(4, {0, 1, 2}, false) << "\n"
         << "rgba32.png RGBA 8 srgba 3x2 " << rows(4, {0, 1, 2, 3}, false) << "\n"
         << "flip.png RGBA 8 srgba 3x2 " << rows(4, {0, 1, 2, 3}, true) << "\n"
         << "bgr.png RGB 8 srgb 3x2 " << rows(4, {2, 1, 0}, false) << "\n";
    EXPECT_EQ(report, want.str());
}

const char kDecodePngs[] = R"PY(
import subprocess
from PIL import Image
for name in open('names.txt').read().split():
    subprocess.check_call(['pngcheck', '-q', name])
    open(name + '.dec', 'wb').write(Image.open(name).tobytes())
)PY";

// A screenshot-sized picture in every form the writer takes (grey, the frame's B, G, R, x rows
// bottom row first, R, G, B, A, padded rows) reads back through Pillow as exactly the pixels
// given, the file passes pngcheck and keeps its significant-bits chunk.
TEST_F(Files, PngWriterLargePicturesReadBackExactly)
{
    if (!HaveTool("pngcheck"))
        GTEST_SKIP() << "pngcheck missing";
    // 317 * 4 + 12 = 1280 bytes per row, so a writer that took the pitch for the packed row length
    // would shift the picture.
    const int w = 317, h = 203, pitch = w * 4 + 12;
    // Flat panels, gradients, hard edges and noise; the padding bytes are never written.
    std::vector<uint8_t> px(size_t(pitch) * h, 0xEE);
    uint32_t noise = 12345;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Unsigned arithmetic wraps by definition, so the noise is the same on each run. The
            // top byte is used because the low bits of such a generator repeat quickly.
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &px[size_t(y) * pitch + size_t(x) * 4];
            const bool panel = (x / 40 + y / 30) % 3 == 0;
            p[0] = uint8_t(panel ? 20 : x * 255 / w);
            p[1] = uint8_t(panel ? 20 : (noise >> 24));
            p[2] = uint8_t(panel ? 70 : (x ^ y));
            p[3] = uint8_t(y * 255 / h);
        }
    struct Case {
        const char* name;
        int bpp;
        bool flip, bgr;
        int channels;      // in the file
        int order[4];      // input byte of each file channel
    } cases[] = {
        {"grey.png", 8, false, false, 1, {0}},
        {"screenshot.png", 24, true, true, 3, {2, 1, 0}},
        {"rgb.png", 24, false, false, 3, {0, 1, 2}},
        {"rgba_flip.png", 32, true, false, 4, {0, 1, 2, 3}},
        {"bgra.png", 32, false, true, 4, {2, 1, 0, 3}},
    };
    std::ofstream names("names.txt");
    for (const Case& c : cases) {
        ASSERT_EQ(WritePNGFile(c.name, w, h, pitch, c.bpp, px.data(), c.flip, c.bgr), 1) << c.name;
        names << c.name << "\n";
    }
    // Closing flushes the list; without it Python could find names.txt empty or cut short.
    names.close();
    Python(kDecodePngs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Grey input is one byte per pixel, so only the first 317 bytes of a row count. The other
        // depths, 24 included, step by 4.
        const int in = c.bpp == 8 ? 1 : 4;
        std::vector<uint8_t> want;
        for (int r = 0; r < h; r++) {
            const int row = c.flip ? h - 1 - r : r;
            for (int x = 0; x < w; x++)
                for (int k = 0; k < c.channels; k++)
                    want.push_back(px[size_t(row) * pitch + size_t(x * in + c.order[k])]);
        }
        EXPECT_TRUE(Read(std::string(c.name) + ".dec") == want);
        const std::vector<uint8_t> file = Read(c.name);
        const std::string bytes(file.begin(), file.end());
        EXPECT_NE(bytes.find("sBIT"), std::string::npos);
        // Guards the index below. Offset 25 follows from 8 signature bytes, 4 of length, 4 of
        // chunk name, 4 each for width and height, and the bit depth at 24.
        ASSERT_GT(file.size(), 26u);
        EXPECT_EQ(int(file[25]), c.channels == 1 ? 0 : c.channels == 3 ? 2 : 6);  // the header's colour type
    }
}

TEST_F(Files, PngWriterErrors)
{
    uint8_t px[16] = {};
    // 0 stands for a file that could not be opened, -3 for a picture size that is refused once the
    // file exists.
    EXPECT_EQ(WritePNGFile("no-such-folder/x.png", 1, 1, 4, 32, px, false, false), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WritePNGFile("tall.png", 1, -1, 4, 32, px, false, false), -3);
    EXPECT_EQ(WritePNGFile("zero.png", 0, 1, 4, 32, px, false, false), -3);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::exists("tall.png"));  // what was written stays
}

TEST(Srgb, CurvesFixedPointsAndTheFlag)
{
    // g_srgb is global, so it is saved here and restored at the end. A failing ASSERT would return
    // before that and leave the flag changed for later tests, so the checks use EXPECT.
    const int old = g_srgb;
    g_srgb = 0;
    float c[4] = {0.5f, 2.0f, -1.0f, 0.25f}, out[4];
    SRGBToLinear(c, out);
    EXPECT_EQ(memcmp(c, out, sizeof c), 0);
    LinearToSRGB(c, out);
    EXPECT_EQ(memcmp(c, out, sizeof c), 0);
    g_srgb = 1;
    // linear and srgb are the results of the two curves for the same input. Inputs are clamped, so
    // 1.5 gives 1. 0.04045 ends the straight part of the decoding curve, 0.04045 / 12.92 =
    // 0.0031308, and 0.002 lies on the straight part both ways.
    struct Case {
        float in, linear, srgb;
    } cases[] = {
        {0.5f, 0.2140411f, 0.7353570f}, {0.0f, 0.0f, 0.0f},           {1.0f, 1.0f, 1.0f},
        {-0.5f, 0.0f, 0.0f},            {1.5f, 1.0f, 1.0f},           {0.04045f, 0.0031308f, 0.2222055f},
        {0.002f, 0.002f / 12.92f, 0.002f * 12.92f},
    };
    for (const Case& k : cases) {
        float v[4] = {k.in, k.in, k.in, 0.3f};
        SRGBToLinear(v, out);
        EXPECT_NEAR(out[0], k.linear, 2e-6) << k.in;
        EXPECT_EQ(out[3], 0.3f);
        LinearToSRGB(v, out);
        EXPECT_NEAR(out[2], k.srgb, 2e-6) << k.in;
        EXPECT_EQ(out[3], 0.3f);
    }
    float back[4];
    float v[4] = {0.7f, 0.2f, 0.01f, 1.0f};
    SRGBToLinear(v, out);
    LinearToSRGB(out, back);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(back[i], v[i], 1e-5);
    g_srgb = old;
}

class Hsl : public ImageDir {};

TEST_F(Hsl, MatchesColorsysBothWays)
{
    // colorsys returns hue from 0 to 1, hence the factor 360. The fixed seed makes the 300 random
    // colours repeatable.
    Python(R"PY(
import colorsys, random
random.seed(5)
cols = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 1), (0, 0, 0), (0.5, 0.5, 0.5), (1, 0, 1), (0.2, 0.9, 0.9)]
cols += [(random.random(), random.random(), random.random()) for _ in range(300)]
with open('hsl.txt', 'w') as f:
    for r, g, b in cols:
        h, l, s = colorsys.rgb_to_hls(r, g, b)
        f.write('%.9f %.9f %.9f %.9f %.9f %.9f\n' % (r, g, b, h * 360.0, l, s))
)PY");
    std::ifstream in("hsl.txt");
    int n = 0;
    double r, g, b, h, l, s;
    while (in >> r >> g >> b >> h >> l >> s) {
        n++;
        float oh, ol, os;
        RGBToHSL(&oh, &ol, &os, float(r), float(g), float(b));
        double dh = std::fabs(oh - h);
        // Greys have no meaningful hue, so it is compared only when there is saturation. Hue is a
        // circle: 359.9995 and 0.0005 differ by 359.999, but 360 less that is 0.001.
        if (s > 1e-6) {
            EXPECT_LT(std::min(dh, 360 - dh), 2e-3) << r << " " << g << " " << b;
        }
        EXPECT_NEAR(ol, l, 1e-5);
        EXPECT_NEAR(os, s, 1e-4);
        EXPECT_GE(oh, 0.0f);
        EXPECT_LT(oh, 360.0f);
        float rr, gg, bb;
        // The input is the colorsys value, not the result above, so errors in the two directions
        // cannot cancel out.
        HSLToRGB(&rr, &gg, &bb, float(h), float(l), float(s));
        EXPECT_NEAR(rr, r, 1e-4);
        EXPECT_NEAR(gg, g, 1e-4);
        EXPECT_NEAR(bb, b, 1e-4);
    }
    // 8 + 300 = 308 lines are expected. Without this check a missing or empty hsl.txt would pass
    // with nothing compared.
    EXPECT_GT(n, 300);
}

}  // namespace
