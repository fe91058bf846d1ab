// TGA and raw readers: ImageMagick's TGA files (true colour, grey, mapped, run-length) against
// ImageMagick's own decoding, orientation variants made from them, and hand-made files for the
// colour map, 16-bit pixels, damaged and oversized files.
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/display/tests/displaytest.h"

#include <stb/stb_image.h>

namespace {

// Each .types file takes bytes 2, 16 and 17 of its TGA: image type, depth and descriptor. The
// orientation part cuts the pixel rows out of tc24.tga, behind header, id and map, and stores them
// again in the order that bits 0x20 (top row first) and 0x10 (right to left) announce. In
// orient10.tga the first digit is the former bit, the second the latter.
const char kMakeTga[] = R"PY(
import subprocess, struct
from PIL import Image
W, H = 7, 5
img = Image.new('RGBA', (W, H))
img.putdata([(x * 36, y * 60, (x * y * 17) % 256, 255 - x * 30) for y in range(H) for x in range(W)])
img.save('base.png')
def magick(*args): subprocess.check_call(['convert'] + list(args))
magick('base.png', '-alpha', 'off', '-compress', 'None', 'tc24.tga')
magick('base.png', '-compress', 'None', 'tc32.tga')
magick('base.png', '-alpha', 'off', '-compress', 'RLE', 'rle24.tga')
magick('base.png', '-compress', 'RLE', 'rle32.tga')
magick('base.png', '-alpha', 'off', '-colorspace', 'Gray', '-compress', 'None', 'grey.tga')
magick('base.png', '-alpha', 'off', '-colorspace', 'Gray', '-compress', 'RLE', 'greyrle.tga')
magick('base.png', '-alpha', 'off', '-colors', '12', '-type', 'Palette', '-compress', 'None', 'mapped.tga')
magick('base.png', '-alpha', 'off', '-colors', '12', '-type', 'Palette', '-compress', 'RLE', 'mappedrle.tga')
for name in ['tc24', 'tc32', 'rle24', 'rle32', 'grey', 'greyrle', 'mapped', 'mappedrle']:
    # The stored row order follows the descriptor; ImageMagick applies it on request.
    magick(name + '.tga', '-auto-orient', '-alpha', 'set', '-depth', '8', 'bgra:' + name + '.bgra')
    t = open(name + '.tga', 'rb').read()
    open(name + '.types', 'w').write('%d %d %d' % (t[2], t[16], t[17]))
# Orientation variants of the uncompressed 24-bit file: every combination of bits 4 and 5.
t = open('tc24.tga', 'rb').read()
idlen, maptype, maplen, entry = t[0], t[1], struct.unpack('<H', t[5:7])[0], t[7]
start = 18 + idlen + (maplen * ((entry + 7) // 8) if maptype else 0)
rows = [t[start + r * W * 3: start + (r + 1) * W * 3] for r in range(H)]
stored_top_first = bool(t[17] & 0x20)
top_first = rows if stored_top_first else rows[::-1]
for top in (0, 1):
    for rtl in (0, 1):
        order = top_first if top else top_first[::-1]
        data = b''
        for row in order:
            px = [row[i * 3:i * 3 + 3] for i in range(W)]
            data += b''.join(px[::-1] if rtl else px)
        desc = (t[17] & 0x0F) | (0x20 if top else 0) | (0x10 if rtl else 0)
        open('orient%d%d.tga' % (top, rtl), 'wb').write(t[:17] + bytes([desc]) + t[18:start] + data)
)PY";

class TgaFiles : public ImageDir {};

TEST_F(TgaFiles, ImageMagickFilesEqualItsOwnDecoding)
{
    Python(kMakeTga, true);
    // Type 1 is mapped, 2 true colour and 3 grey, with 8 added for run-length coding. loadtga
    // expands one-byte grey and mapped pixels through a colour table, so they are expected as 24
    // bits.
    struct Case {
        const char* name;
        int format, bpp, type;
    } cases[] = {
        {"tc24", GIMAGE_888, 24, 2},    {"tc32", GIMAGE_8888, 32, 2},   {"rle24", GIMAGE_888, 24, 10},
        {"rle32", GIMAGE_8888, 32, 10}, {"grey", GIMAGE_888, 24, 3},    {"greyrle", GIMAGE_888, 24, 11},
        {"mapped", GIMAGE_888, 24, 1},  {"mappedrle", GIMAGE_888, 24, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream types(std::string(c.name) + ".types");
        // These stay 0 if the .types file can't be read, and 0 matches no case.
        int type = 0, depth = 0, desc = 0;
        types >> type >> depth >> desc;
        ASSERT_EQ(type, c.type) << "ImageMagick wrote another image type";
        GImage img;
        ASSERT_EQ(img.loadfile((std::string(c.name) + ".tga").c_str()), 0);
        EXPECT_EQ(img.format, c.format);
        EXPECT_EQ(img.bpp, c.bpp);
        // A pixel takes 1 << shift bytes, so the 24-bit images use four bytes a pixel too, the
        // last one being 255.
        EXPECT_EQ(img.shift, 2);
        ASSERT_EQ(img.width, 7);
        ASSERT_EQ(img.height, 5);
        EXPECT_EQ(Pixels(img.ptr, 7 * 5 * 4), Read(std::string(c.name) + ".bgra"));
        // stb_image agrees (it answers red, green, blue, alpha).
        int w = 0, h = 0, n = 0;
        unsigned char* stb = stbi_load((std::string(c.name) + ".tga").c_str(), &w, &h, &n, 4);
        ASSERT_NE(stb, nullptr);
        std::vector<uint8_t> bgra(size_t(w * h * 4));
        for (size_t i = 0; i < bgra.size(); i += 4) {
            bgra[i] = stb[i + 2];
            bgra[i + 1] = stb[i + 1];
            bgra[i + 2] = stb[i];
            bgra[i + 3] = stb[i + 3];
        }
        stbi_image_free(stb);
        EXPECT_EQ(Pixels(img.ptr, 7 * 5 * 4), bgra);
    }
}

// loadtga places each pixel by the two descriptor bits: in orient00.tga stored row 0 goes to image
// row 5 - 1 - 0 = 4, and in orient11.tga stored column 0 goes to column 7 - 1 - 0 = 6.
TEST_F(TgaFiles, EveryOrientationGivesTheSamePicture)
{
    Python(kMakeTga, true);
    const std::vector<uint8_t> want = Read("tc24.bgra");
    for (const char* name : {"orient00.tga", "orient01.tga", "orient10.tga", "orient11.tga"}) {
        GImage img;
        ASSERT_EQ(img.loadfile(name), 0) << name;
        EXPECT_EQ(Pixels(img.ptr, want.size()), want) << name;
    }
}

// Builds the 18-byte TGA header. Two-byte fields are little-endian, so a width of 60000 (0xEA60)
// becomes 0x60, 0xEA; bytes 8 to 11, which loadtga does not use, stay 0.
std::vector<uint8_t> Header(int idLength, int mapType, int type, int mapFirst, int mapLength, int entryBits, int w,
                            int h, int depth, int desc)
{
    std::vector<uint8_t> t(18, 0);
    t[0] = uint8_t(idLength);
    t[1] = uint8_t(mapType);
    t[2] = uint8_t(type);
    t[3] = uint8_t(mapFirst);
    t[4] = uint8_t(mapFirst >> 8);
    t[5] = uint8_t(mapLength);
    t[6] = uint8_t(mapLength >> 8);
    t[7] = uint8_t(entryBits);
    t[12] = uint8_t(w);
    t[13] = uint8_t(w >> 8);
    t[14] = uint8_t(h);
    t[15] = uint8_t(h >> 8);
    t[16] = uint8_t(depth);
    t[17] = uint8_t(desc);
    return t;
}

// Reads pixel i as one number, 0xAARRGGBB on a little-endian machine, as the bytes lie B, G, R, A.
// It steps by four bytes, so it fits only images with shift 2.
uint32_t At(const GImage& img, int i)
{
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(img.ptr) + i * 4, 4);
    return v;
}

TEST_F(TgaFiles, MapWithFirstIndexAndIndicesPastTheMap)
{
    // Map of 4 24-bit entries, first index 2: entries 2 and 3 are the file's first two; the
    // pixels follow all four stored entries. Indices 0..5 top-down.
    std::vector<uint8_t> t = Header(3, 1, 1, 2, 4, 24, 6, 1, 8, 0x20);
    t.insert(t.end(), {'i', 'd', '!'});
    t.insert(t.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    t.insert(t.end(), {0, 1, 2, 3, 4, 255});
    Write("map.tga", t);
    GImage img;
    ASSERT_EQ(img.loadfile("map.tga"), 0);
    // loadtga fills map slot i from stored entry i - 2, so slots 2 and 3 take 1, 2, 3 and 4, 5, 6
    // while 0 and 1 stay 0. Indices 4 and 255 lie past the four slots and give 0 too, alpha
    // included.
    const uint32_t want[6] = {0, 0, 0xFF030201u, 0xFF060504u, 0, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(At(img, i), want[i]) << i;
    // A 16-bit map: 5-5-5 values shifted left by 3.
    t = Header(0, 1, 1, 0, 1, 16, 1, 1, 8, 0);
    // The entry is 0x7C7F; its fields 31, 3 and 31 become 0xF8, 0x18 and 0xF8. The last byte is
    // the pixel, index 0.
    t.insert(t.end(), {0x1F | (0x3 << 5), 0x7C >> 0, 0});  // blue 31, green 3, red 31
    Write("map16.tga", t);
    GImage m16;
    ASSERT_EQ(m16.loadfile("map16.tga"), 0);
    EXPECT_EQ(At(m16, 0), 0xFFF818F8u);
}

TEST_F(TgaFiles, SixteenBitAttributesAndGreyRamp)
{
    // The low four descriptor bits count the attribute bits: 0x21 has one, which selects
    // GIMAGE_1555, while 0x20 further down has none and gives GIMAGE_555 for the same pixel bytes.
    std::vector<uint8_t> t = Header(0, 0, 2, 0, 0, 0, 2, 1, 16, 0x21);
    t.insert(t.end(), {0x34, 0x92, 0xFF, 0x7F});
    Write("s16.tga", t);
    GImage img;
    ASSERT_EQ(img.loadfile("s16.tga"), 0);
    EXPECT_EQ(img.format, GIMAGE_1555);
    EXPECT_EQ(img.bpp, 16);
    EXPECT_EQ(img.shift, 1);
    const uint8_t want[4] = {0x34, 0x92, 0xFF, 0x7F};
    EXPECT_EQ(memcmp(img.ptr, want, 4), 0);
    t[17] = 0x20;
    Write("s15.tga", t);
    GImage img15;
    ASSERT_EQ(img15.loadfile("s15.tga"), 0);
    EXPECT_EQ(img15.format, GIMAGE_555);
    // 8-bit true-colour type without a map: the grey ramp.
    t = Header(0, 0, 3, 0, 0, 0, 3, 1, 8, 0x20);
    t.insert(t.end(), {0, 0x80, 0xFF});
    Write("ramp.tga", t);
    GImage ramp;
    ASSERT_EQ(ramp.loadfile("ramp.tga"), 0);
    EXPECT_EQ(At(ramp, 0), 0xFF000000u);
    EXPECT_EQ(At(ramp, 1), 0xFF808080u);
    EXPECT_EQ(At(ramp, 2), 0xFFFFFFFFu);
}

TEST_F(TgaFiles, RunLengthPacketsCrossRowsAndStopAtTheLastPixel)
{
    // 3 x 2, top-down, 24-bit RLE: a run of 4 crossing into row 1, then a literal packet that
    // claims 5 pixels where 2 remain (only 2 are stored past the last pixel).
    std::vector<uint8_t> t = Header(0, 0, 10, 0, 0, 0, 3, 2, 24, 0x20);
    // 0x83 is a run of (0x83 & 0x7F) + 1 = 4 pixels, 0x04 a literal of 4 + 1 = 5. The literal
    // fills pixels 4 and 5, and the loop ends at the sixth pixel before it looks for a third
    // value.
    t.insert(t.end(), {0x83, 1, 2, 3, 0x04, 10, 11, 12, 20, 21, 22});
    Write("rle.tga", t);
    GImage img;
    ASSERT_EQ(img.loadfile("rle.tga"), 0);
    const uint32_t want[6] = {0xFF030201u, 0xFF030201u, 0xFF030201u, 0xFF030201u, 0xFF0C0B0Au, 0xFF161514u};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(At(img, i), want[i]) << i;
}

TEST_F(TgaFiles, DamagedAndOversizedFilesAreRefused)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> big = Header(0, 0, 2, 0, 0, 0, 60000, 60000, 32, 0);  // 13 GiB declared
    std::vector<uint8_t> short24 = Header(0, 0, 2, 0, 0, 0, 4, 4, 24, 0);
    short24.resize(short24.size() + 40);  // 48 bytes needed
    std::vector<uint8_t> badType = Header(0, 0, 4, 0, 0, 0, 1, 1, 24, 0);
    // Three bytes are just what a 1 x 1 picture needs, which leaves type 4 as the ground for
    // refusal.
    badType.resize(badType.size() + 3);
    std::vector<uint8_t> noMap = Header(200, 0, 2, 0, 0, 0, 1, 1, 24, 0);  // id runs past the end
    // A picture without area needs no pixel bytes, so the check of the data's length would let it
    // pass; the refusal has to come from the size itself.
    std::vector<uint8_t> zero = Header(0, 0, 2, 0, 0, 0, 0, 5, 24, 0);
    std::vector<uint8_t> depth7 = Header(0, 0, 2, 0, 0, 0, 4, 4, 7, 0);
    depth7.resize(depth7.size() + 64);
    Case cases[] = {
        {"big.tga", big},         {"short.tga", short24},    {"type.tga", badType},
        {"id.tga", noMap},        {"zero.tga", zero},        {"header.tga", std::vector<uint8_t>(10, 2)},
        {"depth7.tga", depth7},
    };
    for (const Case& c : cases) {
        Write(c.name, c.bytes);
        GImage img;
        // A refusal must leave the image untouched: loadtga sets its fields and allocates only
        // after its checks are done.
        EXPECT_EQ(img.loadfile(c.name), -1) << c.name;
        EXPECT_EQ(img.ptr, nullptr) << c.name;
        EXPECT_EQ(img.width, 0) << c.name;
    }
}

TEST_F(TgaFiles, ImageWithPixelsIsFilledOnlyAtItsSize)
{
    std::vector<uint8_t> t = Header(0, 0, 2, 0, 0, 0, 2, 1, 24, 0x20);
    t.insert(t.end(), {1, 2, 3, 4, 5, 6});
    Write("two.tga", t);
    GImage img;
    // loadtga decodes into a buffer it is given only if width and height match the file and shift
    // is not below what the file needs. Here that is 2 * 1 pixels << 2 = 8 bytes.
    img.width = 2;
    img.height = 1;
    img.shift = 2;
    img.ptr = ZRmalloc(8);
    void* buffer = img.ptr;
    ASSERT_EQ(img.loadfile("two.tga"), 0);
    EXPECT_EQ(img.ptr, buffer);
    EXPECT_EQ(At(img, 1), 0xFF060504u);
    // The file's two pixels need 8 bytes where this buffer has 4, so the differing width has to be
    // refused before anything is written.
    GImage other;
    other.width = 1;
    other.height = 1;
    other.shift = 2;
    other.ptr = ZRmalloc(4);
    EXPECT_EQ(other.loadfile("two.tga"), -1);
}

TEST_F(TgaFiles, RawFillsTheCallersBuffer)
{
    // A raw file has no header, so size and buffer come from the caller. Two pixels take six
    // bytes; the seventh is ignored.
    Write("pic.raw", {10, 20, 30, 40, 50, 60, 70});
    GImage img;
    img.width = 2;
    img.height = 1;
    img.ptr = ZRmalloc(8);
    ASSERT_EQ(img.loadfile("pic.raw"), 0);
    EXPECT_EQ(img.format, GIMAGE_888);
    EXPECT_EQ(img.bpp, 24);
    EXPECT_EQ(img.shift, 2);
    // Raw bytes are taken as R, G, B and the top byte stays 0, unlike the 255 of 24-bit TGA
    // pixels: 10, 20, 30 are 0x0A, 0x14, 0x1E.
    EXPECT_EQ(At(img, 0), 0x000A141Eu);
    EXPECT_EQ(At(img, 1), 0x0028323Cu);
    // Without a size there is nothing to fill, which counts as success; loadraw does not allocate.
    GImage fresh;
    EXPECT_EQ(fresh.loadfile("pic.raw"), 0);
    EXPECT_EQ(fresh.ptr, nullptr);
    GImage sized;  // a size without a buffer
    sized.width = 4;
    sized.height = 4;
    EXPECT_EQ(sized.loadfile("pic.raw"), -1);
}

}  // namespace
