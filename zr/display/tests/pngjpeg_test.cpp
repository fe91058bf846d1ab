// The PNG and JPEG readers against ImageMagick's files and decoding and against stb_image:
// every PNG colour type at each of its bit depths (a palette with transparency too), and
// colour and grey JPEG files.
#include <csetjmp>
#include <cstring>
#include <filesystem>

#include <jpeglib.h>

#include "zr/display/gimage.h"
#include "zr/display/tests/displaytest.h"

#include <stb/stb_image.h>

namespace {

// Each case is written as a PNG, then decoded by ImageMagick into a .bgra file that holds the
// expected pixels. Bytes 24 and 25 of a PNG are the bit depth and colour type (signature, chunk
// length, chunk name, width and height take the first 24), so list.txt records what was written
// and not what was asked for.
const char kMakePng[] = R"PY(
import subprocess
from PIL import Image
W, H = 9, 6
img = Image.new('RGBA', (W, H))
img.putdata([(x * 28, y * 50, (x * y * 23) % 256, 255 - x * 25) for y in range(H) for x in range(W)])
img.save('base.png')
def magick(*a): subprocess.check_call(['convert'] + list(a))
cases = []
for depth in (1, 2, 4, 8, 16):
    cases.append(('g%d' % depth, ['-colorspace', 'Gray', '-alpha', 'off', '-depth', str(depth), '-define', 'png:color-type=0', '-define', 'png:bit-depth=%d' % depth]))
for depth in (8, 16):
    cases.append(('rgb%d' % depth, ['-alpha', 'off', '-depth', str(depth), '-define', 'png:color-type=2']))
    cases.append(('ga%d' % depth, ['-colorspace', 'Gray', '-depth', str(depth), '-define', 'png:color-type=4']))
    cases.append(('rgba%d' % depth, ['-depth', str(depth), '-define', 'png:color-type=6']))
for depth in (1, 2, 4, 8):
    cases.append(('p%d' % depth, ['-alpha', 'off', '-colors', str(min(2 ** depth, 200)), '-define', 'png:color-type=3', '-define', 'png:bit-depth=%d' % depth]))
# A palette with a transparency chunk (written by Pillow; ImageMagick decodes it).
pal = Image.new('P', (W, H)); pal.putpalette([(i * 40 + c * 70) % 256 for i in range(6) for c in range(3)])
pal.putdata([(x + y) % 6 for y in range(H) for x in range(W)])
pal.save('ptrns.png', transparency=bytes([0, 128, 255, 40, 255, 200]))
cases.append(('ptrns', None))
with open('list.txt', 'w') as f:
    for name, args in cases:
        if args:
            magick('base.png', *args, name + '.png')
        magick(name + '.png', '-alpha', 'set', '-depth', '8', 'bgra:' + name + '.bgra')
        t = open(name + '.png', 'rb').read()
        f.write('%s %d %d\n' % (name, t[24], t[25]))
magick('base.png', '-alpha', 'off', '-quality', '92', 'colour.jpg')
magick('base.png', '-alpha', 'off', '-colorspace', 'Gray', '-quality', '92', 'grey.jpg')
magick('colour.jpg', '-alpha', 'set', '-depth', '8', 'bgra:colour.bgra')
magick('grey.jpg', '-depth', '8', 'gray:grey.l8')
)PY";

class PngJpeg : public ImageDir {};

// Decodes a file with stb_image for comparison with the reader's pixels. A file it can't read
// gives an empty vector, which Worst turns into a failure by its size check.
std::vector<uint8_t> StbBgra(const std::string& name, int channels)
{
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(name.c_str(), &w, &h, &n, channels);
    std::vector<uint8_t> out;
    if (!p)
        return out;
    out.assign(p, p + size_t(w * h * channels));
    stbi_image_free(p);
    // stb_image answers R, G, B, A and the reader stores B, G, R, A, so bytes 0 and 2 of each
    // pixel change places; one-channel grey needs no reordering.
    if (channels == 4)
        for (size_t i = 0; i < out.size(); i += 4)
            std::swap(out[i], out[i + 2]);
    return out;
}

int Worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two bytes differ by 255 at most, so 1000 is above every tolerance used here and a missing or
    // short file can't pass as a close match.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST_F(PngJpeg, EveryPngTypeAndDepthEqualsImageMagickAndStbImage)
{
    Python(kMakePng, true);
    std::ifstream list("list.txt");
    std::string name;
    int depth = 0, type = 0, n = 0;
    while (list >> name >> depth >> type) {
        SCOPED_TRACE(name);
        n++;
        GImage img;
        ASSERT_EQ(img.loadfile((name + ".png").c_str()), 0);
        ASSERT_EQ(img.width, 9);
        ASSERT_EQ(img.height, 6);
        // PNG types 4 and 6 carry alpha in the pixels. The ptrns case is a palette, type 3, with
        // its alpha in a separate chunk, so the type alone would not tell.
        const bool alpha = type == 4 || type == 6 || name == "ptrns";
        EXPECT_EQ(img.format, alpha ? GIMAGE_8888 : GIMAGE_888) << "type " << type;
        const std::vector<uint8_t> ours = Pixels(img.ptr, 9 * 6 * 4);
        // 16-bit samples keep their high byte; ImageMagick and stb_image round instead.
        const int tolerance = depth == 16 ? 1 : 0;
        // Cutting and rounding are at most one step apart: 0x12FF gives 0x12 by its high byte and
        // 0x13 rounded. At lower depths the match must be exact.
        EXPECT_LE(Worst(ours, Read(name + ".bgra")), tolerance) << "depth " << depth << " type " << type;
        EXPECT_LE(Worst(ours, StbBgra(name + ".png", 4)), tolerance) << "depth " << depth << " type " << type;
    }
    // 5 grey, 6 of types 2, 4 and 6, 4 palettes and ptrns. A list that is absent or cut short
    // merely ends the loop, and shows up here.
    EXPECT_EQ(n, 16);
}

// Decoders may round the inverse transform and the colour conversion differently, so these pixels
// are compared within 2 steps and not for equality.
TEST_F(PngJpeg, JpegColourAndGreyWithinTwo)
{
    Python(kMakePng, true);
    GImage colour;
    ASSERT_EQ(colour.loadfile("colour.jpg"), 0);
    EXPECT_EQ(colour.format, GIMAGE_888);
    const std::vector<uint8_t> ours = Pixels(colour.ptr, 9 * 6 * 4);
    EXPECT_LE(Worst(ours, Read("colour.bgra")), 2);
    EXPECT_LE(Worst(ours, StbBgra("colour.jpg", 4)), 2);
    GImage grey;
    ASSERT_EQ(grey.loadfile("grey.jpg"), 0);
    EXPECT_EQ(grey.format, GIMAGE_L8);
    EXPECT_EQ(grey.shift, 0);
    const std::vector<uint8_t> g = Pixels(grey.ptr, 9 * 6);
    EXPECT_LE(Worst(g, Read("grey.l8")), 2);
    EXPECT_LE(Worst(g, StbBgra("grey.jpg", 1)), 2);
}

// The damage begins 40 bytes past the start of the scan marker, behind the scan's own header, and
// spares the end marker in the last two bytes, so the headers still parse. In the frame header the
// height comes before the width, each high byte first.
const char kMakeDamagedJpegs[] = R"PY(
from PIL import Image
img = Image.new('RGB', (256, 256))
img.putdata([((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256) for y in range(256) for x in range(256)])
img.save('good.jpg', quality=90)
data = bytearray(open('good.jpg', 'rb').read())
# Damage: the entropy-coded data after the start of scan is overwritten with a pattern that
# is no valid code, so the decoder warns again and again.
sos = data.index(b'\xff\xda')
for i in range(sos + 40, len(data) - 2):
    data[i] = 0x5a if i % 3 else 0xff
open('damaged.jpg', 'wb').write(bytes(data))
# Oversized: a small grey picture whose frame header claims 65285 x 15871 pixels (just
# under a gigabyte of grey pixels).
tiny = Image.new('L', (8, 8), 90)
tiny.save('tiny.jpg', quality=50)
t = bytearray(open('tiny.jpg', 'rb').read())
sof = t.index(b'\xff\xc0')
t[sof + 5:sof + 9] = bytes([15871 >> 8, 15871 & 255, 65285 >> 8, 65285 & 255])
open('huge.jpg', 'wb').write(bytes(t))
# Within a side of 16384 but not at 16385.
for name, (w, h) in (('edge_ok.jpg', (16384, 4)), ('edge_big.jpg', (16385, 4))):
    t2 = bytearray(open('tiny.jpg', 'rb').read())
    t2[sof + 5:sof + 9] = bytes([h >> 8, h & 255, w >> 8, w & 255])
    open(name, 'wb').write(bytes(t2))
)PY";

// Sizes no texture can have are refused before anything is allocated, and a damaged file's
// warnings are written once, not once a block.
TEST_F(PngJpeg, JpegsOfImpossibleSizesAreRefusedAndWarningsComeOncePerFile)
{
    Python(kMakeDamagedJpegs);
    // huge.jpg is far too wide, edge_big.jpg by a single column. The latter has only 16385 x 4
    // pixels, so its side and not its area must be the ground for refusal.
    for (const char* name : {"huge.jpg", "edge_big.jpg"}) {
        GImage img;
        // GoogleTest allows one stdout capture at a time, so each must end before the next begins.
        // The check in between is an EXPECT, as a failed ASSERT would leave the test with the
        // capture still open.
        testing::internal::CaptureStdout();
        EXPECT_EQ(img.loadfile(name), -1) << name;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(img.ptr, nullptr) << name;
    }
    {
        GImage img;
        testing::internal::CaptureStdout();
        // The file holds the coded data of one 8 x 8 block where 16384 / 8 = 2048 are declared, so
        // a result of 0 also means that a scan that ends early still loads.
        EXPECT_EQ(img.loadfile("edge_ok.jpg"), 0);  // the side limit itself is allowed
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(img.width, 16384);
    }
    GImage damaged;
    testing::internal::CaptureStdout();
    // The result is left unchecked: either outcome is accepted, and only the amount of output
    // counts.
    damaged.loadfile("damaged.jpg");
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (char c : out) lines += c == '\n';
    // The first warning, the error that ended the decoding and its trail; never a line a block.
    EXPECT_LE(lines, 6u) << out.substr(0, 400);
    size_t warnings = 0;
    // libjpeg starts its warnings about bad coded data with these words. The search resumes one
    // character after each hit, so it moves on until npos.
    for (size_t at = out.find("Corrupt JPEG data"); at != std::string::npos; at = out.find("Corrupt JPEG data", at + 1))
        ++warnings;
    EXPECT_LE(warnings, 1u) << out.substr(0, 400);
}

// JPEG files of every layout the reader meets: the sample content's two textures (made as the
// sample data makes them), colour at each chroma subsampling and odd sizes, progressive and
// optimised coding, grey, a single pixel, and CMYK (refused).
const char kMakeJpegKinds[] = R"PY(
import math, random
from PIL import Image
grad = Image.new("RGB", (16, 64))
for y in range(64):
    for x in range(16):
        grad.putpixel((x, y), (255 * y // 63,) * 3)
grad.save("x_gradient_01.jpg", quality=90)
star = Image.new("RGB", (32, 32), (0, 0, 0))
px = star.load()
for y in range(32):
    for x in range(32):
        d = math.hypot(x - 15.5, y - 15.5) / 16
        v = int(255 * max(0.0, 1.0 - d) ** 2)
        px[x, y] = (v, v, v)
star.save("x_star_01.jpg", quality=95)
random.seed(7)
def photo(w, h):
    img = Image.new("RGB", (w, h))
    img.putdata([((x * 9 + random.randrange(24)) % 256, (y * 13) % 256, ((x ^ y) * 5 + random.randrange(40)) % 256)
                 for y in range(h) for x in range(w)])
    return img
big = photo(301, 203)
for sub in (0, 1, 2):
    photo(37, 23).save("sub%d.jpg" % sub, quality=85, subsampling=sub)
    big.save("big_sub%d.jpg" % sub, quality=75, subsampling=sub)
big.save("progressive.jpg", quality=80, progressive=True)
big.save("optimised.jpg", quality=60, optimize=True, subsampling=2)
photo(1, 1).save("one.jpg", quality=90)
photo(33, 17).convert("L").save("grey_odd.jpg", quality=88)
big.convert("CMYK").save("cmyk.jpg", quality=90)
)PY";

// libjpeg hands its callbacks only the jpeg_error_mgr pointer. mgr has to stay the first member:
// both then have the same address, so error_exit can cast the pointer back and reach jump.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// The decoding the reader has always done, kept here as the reference: the library's R, G, B
// rows turned into B, G, R, 255 pixel by pixel, grey rows copied. Answers false for the files
// it cannot store.
bool ReferenceJpeg(const std::vector<uint8_t>& file, int& w, int& h, int& channels, std::vector<uint8_t>& out)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    // jpeg_std_error fills in the default handlers, so the replacements must come after it. The
    // default error_exit ends the process, and libjpeg does not expect the handler to return,
    // hence the jump to the setjmp below.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    err.mgr.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&cinfo);
    // setjmp answers 0 when it is set and 1 when an error jumps back, so this block runs only on
    // failure. w, h and out may be partly written by then and count only when the function answers
    // true.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Works out the size and components before decoding starts, so that a file with four
    // components is turned away before out is allocated.
    jpeg_calc_output_dimensions(&cinfo);
    const int n = cinfo.output_components;
    if (n != 1 && n != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    w = int(cinfo.output_width);
    h = int(cinfo.output_height);
    channels = n == 1 ? 1 : 4;
    out.assign(size_t(w) * size_t(h) * size_t(channels), 0);
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(size_t(w) * size_t(n));
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines raises output_scanline, so dst is taken before the call; taken after
        // it, each row would land one too low and the last past the end of out.
        uint8_t* dst = &out[size_t(cinfo.output_scanline) * size_t(w) * size_t(channels)];
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
        for (int x = 0; x < w; x++) {
            if (n == 1) {
                dst[x] = row[size_t(x)];
            } else {
                // For x = 2, samples 6, 7, 8 are R, G, B and go to bytes 10, 9, 8; byte 11 is the
                // filler 255.
                dst[4 * x] = row[3 * size_t(x) + 2];
                dst[4 * x + 1] = row[3 * size_t(x) + 1];
                dst[4 * x + 2] = row[3 * size_t(x)];
                dst[4 * x + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// The reader's pixels equal, byte for byte, the reference decoding of each file (or both
// refuse it): the generated kinds and every file of the fuzz corpus.
TEST_F(PngJpeg, JpegPixelsEqualTheReferenceDecodingForEveryKindAndTheFuzzCorpus)
{
    Python(kMakeJpegKinds);
    std::vector<std::string> files = {"x_gradient_01.jpg", "x_star_01.jpg", "sub0.jpg", "sub1.jpg", "sub2.jpg",
                                      "big_sub0.jpg", "big_sub1.jpg", "big_sub2.jpg", "progressive.jpg",
                                      "optimised.jpg", "one.jpg", "grey_odd.jpg", "cmyk.jpg"};
    size_t corpus = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(KR_SOURCE_DIR) + "/fuzz/corpus/jpegread")) {
        const std::string name = "corpus_" + e.path().filename().string() + ".jpg";
        // The prefix keeps the copies apart from the generated names, since copy_file fails when
        // the target exists.
        std::filesystem::copy_file(e.path(), name);
        files.push_back(name);
        corpus++;
    }
    // An empty corpus directory would satisfy every other check here, so its size is tested on its
    // own.
    EXPECT_GE(corpus, 2u);
    int accepted = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        int w = 0, h = 0, channels = 0;
        std::vector<uint8_t> want;
        const bool ok = ReferenceJpeg(Read(name), w, h, channels, want);
        GImage img;
        testing::internal::CaptureStdout();
        const int result = img.loadfile(name.c_str());
        testing::internal::GetCapturedStdout();
        if (name == "cmyk.jpg") {
            EXPECT_FALSE(ok);  // four channels: never stored
        }
        if (!ok) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(img.ptr, nullptr);
            continue;
        }
        accepted++;
        ASSERT_EQ(result, 0);
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        EXPECT_EQ(img.format, channels == 1 ? GIMAGE_L8 : GIMAGE_888);
        EXPECT_EQ(img.bpp, channels == 1 ? 8 : 24);
        EXPECT_EQ(img.shift, channels == 1 ? 0 : 2);
        EXPECT_TRUE(Pixels(img.ptr, want.size()) == want);
    }
    // cmyk.jpg is the one file meant to be refused, so each corpus file has to decode as well; a
    // file that both sides refuse unexpectedly shows up here.
    EXPECT_EQ(accepted, int(files.size()) - 1);
}

}  // namespace
