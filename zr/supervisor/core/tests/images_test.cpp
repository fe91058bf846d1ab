// Image files: the PNG and JPEG readers against files made at run time by Python's imaging
// library and ImageMagick, damaged files, and the supervisor's named image cache.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "zr/display/gimage.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

// Writes the test pictures into the working folder: for each picture "<name>" the file and
// "<name>.bgra", the pixels that PIL decodes, as blue, green, red, alpha bytes (alpha 255
// where the picture has none).
const char kMakeImages[] = R"PY(
import sys, zlib, struct, subprocess
from PIL import Image
def pattern(w, h, f):
    return [f(x, y) for y in range(h) for x in range(w)]
def expect(name, img):
    rgba = img.convert('RGBA')
    out = bytearray()
    for r, g, b, a in rgba.getdata():
        out += bytes((b, g, r, a))
    open(name + '.bgra', 'wb').write(out)
def save(name, img, **kw):
    img.save(name, **kw)
    expect(name, Image.open(name))
W, H = 7, 5
rgb = Image.new('RGB', (W, H)); rgb.putdata(pattern(W, H, lambda x, y: (x * 36, y * 60, (x * y * 17) % 256)))
save('rgb.png', rgb)
rgba = Image.new('RGBA', (W, H)); rgba.putdata(pattern(W, H, lambda x, y: (x * 30, 255 - y * 40, 9, (x + y) * 20)))
save('rgba.png', rgba)
pal = Image.new('P', (W, H)); pal.putpalette([i * 40 % 256 if c == 0 else (i * 70 + c * 30) % 256 for i in range(6) for c in range(3)])
pal.putdata(pattern(W, H, lambda x, y: (x + y) % 6))
save('pal.png', pal)
save('paltrns.png', pal, transparency=bytes([0, 128, 255, 40, 255, 200]))
grey = Image.new('L', (W, H)); grey.putdata(pattern(W, H, lambda x, y: x * 30 + y * 5))
save('grey.png', grey)
la = Image.new('LA', (W, H)); la.putdata(pattern(W, H, lambda x, y: (x * 30, 250 - y * 50)))
save('la.png', la)
bits = Image.new('1', (W, H)); bits.putdata(pattern(W, H, lambda x, y: 255 if (x + y) % 2 else 0))
save('bits.png', bits)
g16 = Image.new('I;16', (W, H)); g16.putdata(pattern(W, H, lambda x, y: x * 9000 + y * 123))
g16.save('grey16.png')
expect('grey16.png', Image.new('L', (W, H)))
# 16-bit samples lose their low byte.
out = bytearray()
for v in pattern(W, H, lambda x, y: x * 9000 + y * 123):
    out += bytes((v >> 8, v >> 8, v >> 8, 255))
open('grey16.png.bgra', 'wb').write(out)
# Interlaced, written by ImageMagick.
subprocess.check_call(['convert', 'rgb.png', '-interlace', 'PNG', 'PNG24:interlaced.png'])
expect('interlaced.png', Image.open('interlaced.png'))
# JPEG: colour and grey.
rgb.resize((32, 24)).save('colour.jpg', quality=90)
expect('colour.jpg', Image.open('colour.jpg'))
grey.resize((16, 8)).save('grey.jpg', quality=90)
g = Image.open('grey.jpg'); assert g.mode == 'L'
open('grey.jpg.l8', 'wb').write(bytes(g.getdata()))
# Damaged files.
data = open('rgb.png', 'rb').read()
open('truncated.png', 'wb').write(data[:len(data) - 30])
bad = bytearray(data); i = bad.find(b'IDAT'); bad[i + 6] ^= 0x55
open('badcrc.png', 'wb').write(bytes(bad))
open('notpng.png', 'wb').write(b'GIF89a not a png at all')
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
huge = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 60000, 60000, 8, 6, 0, 0, 0)) \
    + chunk(b'IDAT', zlib.compress(b'\0' * 100)) + chunk(b'IEND', b'')
open('huge.png', 'wb').write(huge)
open('empty.jpg', 'wb').write(b'')
open('junk.jpg', 'wb').write(b'\xff\xd8\xff\xe0 definitely not a jpeg stream')
)PY";

// Each test gets a fresh folder with its own set of pictures, so one test may delete or add files
// without touching another. The tests hand bare names to loadfile, so the folder must be the
// process's working directory while a test runs, whereas Read builds full paths from m_dir.
class ImageFiles : public ::testing::Test {
protected:
    // An absent tool skips the test, but a script that fails for another reason fails it. Both
    // GTEST_SKIP and a failed ASSERT return from here, and gtest then leaves out the test body, so
    // the bodies can count on the files and on m_sup.
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "/usr/bin/python3 is missing";
        bool ok = false;
        RunCommand("command -v convert", &ok);
        if (!ok)
            GTEST_SKIP() << "ImageMagick convert is missing";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // make.py before Python opens it.
        std::ofstream(m_dir.Path() / "make.py") << kMakeImages;
        // The 2>&1 brings Python's traceback into out, where the next check looks for the import
        // error and the assertion prints the rest.
        const std::string out = RunCommand("cd '" + m_dir.Path().string() + "' && /usr/bin/python3 make.py 2>&1", &ok);
        if (!ok && out.find("No module named 'PIL'") != std::string::npos)
            GTEST_SKIP() << "PIL is missing";
        ASSERT_TRUE(ok) << out;
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);  // installs the media layer
    }
    // Returns the file's raw bytes. A file that can't be opened gives an empty vector and no
    // error, so callers check the size before they compare or index.
    std::vector<unsigned char> Read(const std::string& name)
    {
        std::ifstream in(m_dir.Path() / name, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    // Members are destroyed in reverse order, so the supervisor goes before the folder its images
    // were loaded from.
    TempWorkDir m_dir;
    std::unique_ptr<ZRSupervisor> m_sup;
};

}  // namespace

// Whatever the file's own layout, the reader must deliver four bytes a pixel in blue, green, red,
// alpha order. Only the format and bpp tell whether the alpha came from the picture.
TEST_F(ImageFiles, PngPixelsMatchAnIndependentDecoder)
{
    struct Case {
        const char* file;
        int format, bpp;
    };
    // pal.png and paltrns.png share palette and indices; only the transparency table turns the
    // second into GIMAGE_8888. There pixel (1, 0) has index 1 and so alpha 128. For grey16.png the
    // high byte is kept: pixel (1, 1) holds 9000 + 123 = 9123, and 9123 >> 8 gives 35 for blue,
    // green and red.
    const Case cases[] = {
        {"rgb.png", GIMAGE_888, 24},      {"rgba.png", GIMAGE_8888, 32},  {"pal.png", GIMAGE_888, 24},
        {"paltrns.png", GIMAGE_8888, 32}, {"grey.png", GIMAGE_888, 24},   {"la.png", GIMAGE_8888, 32},
        {"bits.png", GIMAGE_888, 24},     {"grey16.png", GIMAGE_888, 24}, {"interlaced.png", GIMAGE_888, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        GImage image;
        ASSERT_EQ(image.loadfile(c.file), 0);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.bpp, c.bpp);
        // Four bytes a pixel is 1 << 2, also for the 24 bpp cases, whose fourth byte is filler.
        EXPECT_EQ(image.shift, 2);
        ASSERT_EQ(image.width, 7);
        ASSERT_EQ(image.height, 5);
        const std::vector<unsigned char> expected = Read(std::string(c.file) + ".bgra");
        // This must come before the comparison, which reads expected.size() bytes from the image.
        // With an empty reference file it would compare nothing with nothing and pass.
        ASSERT_EQ(expected.size(), 7u * 5u * 4u);
        const auto* got = static_cast<const unsigned char*>(image.ptr);
        // One comparison over all 140 bytes also proves that rows run from top to bottom with no
        // padding between them: 7 pixels take exactly 28 bytes.
        EXPECT_EQ(std::vector<unsigned char>(got, got + expected.size()), expected);
    }
}

TEST_F(ImageFiles, JpegColourAndGrey)
{
    GImage colour;
    ASSERT_EQ(colour.loadfile("colour.jpg"), 0);
    EXPECT_EQ(colour.format, GIMAGE_888);
    EXPECT_EQ(colour.bpp, 24);
    EXPECT_EQ(colour.shift, 2);
    ASSERT_EQ(colour.width, 32);
    ASSERT_EQ(colour.height, 24);
    const std::vector<unsigned char> expected = Read("colour.jpg.bgra");
    ASSERT_EQ(expected.size(), 32u * 24u * 4u);
    const auto* got = static_cast<const unsigned char*>(colour.ptr);
    // Keeping the largest difference gives one failure that shows how far off the decoder is,
    // instead of one for each byte.
    int worst = 0;
    for (size_t i = 0; i < expected.size(); i++)
        worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
    EXPECT_LE(worst, 2);  // decoders may round the colour conversion differently
    // The alpha bytes sit at 3, 7, 11 and so on. They need an exact check, since the tolerance
    // above would let 253 pass.
    for (size_t i = 3; i < expected.size(); i += 4)
        ASSERT_EQ(got[i], 255);

    GImage grey;
    ASSERT_EQ(grey.loadfile("grey.jpg"), 0);
    EXPECT_EQ(grey.format, GIMAGE_L8);
    EXPECT_EQ(grey.bpp, 8);
    // Grey JPEGs stay at one byte a pixel, 1 << 0, so the reference is the plain 16 * 8 = 128
    // bytes and not a .bgra file. Grey PNGs, by contrast, are widened to GIMAGE_888.
    EXPECT_EQ(grey.shift, 0);
    ASSERT_EQ(grey.width, 16);
    ASSERT_EQ(grey.height, 8);
    const std::vector<unsigned char> l8 = Read("grey.jpg.l8");
    ASSERT_EQ(l8.size(), 16u * 8u);
    const auto* g = static_cast<const unsigned char*>(grey.ptr);
    for (size_t i = 0; i < l8.size(); i++)
        ASSERT_LE(std::abs(int(g[i]) - int(l8[i])), 2) << i;
}

TEST_F(ImageFiles, DamagedFilesAreRefusedAndLeaveTheImageEmpty)
{
    // The cases fail at different points: data cut short, a changed byte inside IDAT that no
    // longer fits its checksum, a foreign signature, a header asking for 60000 * 60000 * 4 =
    // 14,400,000,000 bytes backed by 100 bytes of data, no data at all, and a JPEG start marker
    // followed by text.
    for (const char* file : {"truncated.png", "badcrc.png", "notpng.png", "huge.png", "empty.jpg", "junk.jpg"}) {
        SCOPED_TRACE(file);
        // gtest allows one stdout capture at a time, so each must be fetched before the next
        // begins.
        testing::internal::CaptureStdout();
        GImage image;
        const int result = image.loadfile(file);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_LT(result, 0);
        // A failed load must leave no half-filled fields, because the same object is used for
        // another load below.
        EXPECT_EQ(image.ptr, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.bpp, 0);
        EXPECT_NE(out.find("GImage::loadfile(\"" + std::string(file) + "\"): Failed to load image.\n"),
                  std::string::npos)
            << out;
        // The summary line checked above doesn't contain this word, so a second message about the
        // cause must have been printed.
        EXPECT_NE(out.find("caught"), std::string::npos) << out;
        // The image can be loaded again.
        EXPECT_EQ(image.loadfile("rgb.png"), 0);
        EXPECT_EQ(image.width, 7);
    }
    testing::internal::CaptureStdout();
    GImage image;
    EXPECT_EQ(image.loadfile("badcrc.png"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Failed to load png: "), std::string::npos);
}

// The name alone picks the reader, and case doesn't matter. The copies hold valid pictures, so
// long.jpeg and nodot can fail only because of their names.
TEST_F(ImageFiles, ExtensionsChooseTheReader)
{
    std::filesystem::copy_file(m_dir.Path() / "rgb.png", m_dir.Path() / "upper.PNG");
    std::filesystem::copy_file(m_dir.Path() / "colour.jpg", m_dir.Path() / "upper.JPG");
    std::filesystem::copy_file(m_dir.Path() / "colour.jpg", m_dir.Path() / "long.jpeg");
    std::filesystem::copy_file(m_dir.Path() / "rgb.png", m_dir.Path() / "nodot");
    GImage a, b;
    EXPECT_EQ(a.loadfile("upper.PNG"), 0);
    EXPECT_EQ(b.loadfile("upper.JPG"), 0);
    for (const char* file : {"long.jpeg", "nodot"}) {
        testing::internal::CaptureStdout();
        GImage image;
        EXPECT_EQ(image.loadfile(file), -1);
        const std::string out = testing::internal::GetCapturedStdout();
        // Comparing the whole output shows that no reader was tried: a decoding failure would add
        // its own message.
        EXPECT_EQ(out, "GImage::loadfile(\"" + std::string(file) + "\"): Unknown extension.\nGImage::loadfile(\"" +
                           file + "\"): Failed to load image.\n");
    }
    // A missing file fails at once, without a message.
    testing::internal::CaptureStdout();
    GImage missing;
    EXPECT_EQ(missing.loadfile("missing.png"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ImageFiles, NamedImageCacheCountsReferences)
{
    // The count covers callers only, so the first fetch gives 1. The texture cache differs: its
    // map holds a reference too, and a first fetch there gives 2.
    GImage* first = m_sup->GetImage("rgba.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->format, GIMAGE_8888);
    EXPECT_EQ(m_sup->GetImageReferences("rgba.png"), 1);
    EXPECT_EQ(m_sup->GetImage("rgba.png"), first);
    EXPECT_EQ(m_sup->GetImageReferences("rgba.png"), 2);
    EXPECT_STREQ(m_sup->FindImageName(first), "rgba.png");

    // The cache does not read the file again: it may go.
    std::filesystem::remove(m_dir.Path() / "rgba.png");
    // The count runs 1, 2, 3 over the three fetches, back to 1 after two releases, and to 0 with
    // the last, which drops the entry.
    EXPECT_EQ(m_sup->GetImage("rgba.png"), first);
    m_sup->ReleaseImage("rgba.png");
    m_sup->ReleaseImage("rgba.png");
    EXPECT_EQ(m_sup->GetImageReferences("rgba.png"), 1);
    m_sup->ReleaseImage("rgba.png");
    EXPECT_EQ(m_sup->GetImageReferences("rgba.png"), 0);
    EXPECT_EQ(m_sup->FindImageName(first), nullptr);
    // Now it is gone, and a failed load caches nothing.
    testing::internal::CaptureStdout();
    // With the file removed, a null result proves that the entry really left the cache, as a
    // cached image would still be returned.
    EXPECT_EQ(m_sup->GetImage("rgba.png"), nullptr);
    EXPECT_EQ(m_sup->GetImage("badcrc.png"), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_sup->GetImageReferences("badcrc.png"), 0);
    // Releasing an unknown or null name must do nothing, so callers needn't check whether their
    // fetch succeeded.
    m_sup->ReleaseImage("never.png");  // ignored
    m_sup->ReleaseImage(nullptr);
    // What is still cached goes with the supervisor.
    EXPECT_NE(m_sup->GetImage("grey.png"), nullptr);
}
