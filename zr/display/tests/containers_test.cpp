// Texture containers: DDS files written by ImageMagick, ASTC by astcenc, KTX (both byte
// orders) and PVR from their published layouts; header edge cases and truncated files; and
// decompress of DDS files against Pillow's and libsquish's decoding.
#include <cstring>

#include "zr/display/gimage.h"
#include "zr/display/tests/displaytest.h"

#ifdef KR_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

// The tests here put small texture files into the fixture's temporary folder, load them by bare
// name through GImage::loadfile and check the fields and bytes that come back. Files that need an
// encoder or a reference decoding come from this script, which the fixture's Python helper runs in
// that folder; header edge cases are patched or built byte by byte in the tests. A loaded
// container stays in memory as the whole file, header included, until decompress turns a DDS into
// pixels. The script's file names, sizes and header words are repeated as expected values in the
// tests, so both must change together.
const char kMakeContainers[] = R"PY(
import subprocess, struct
from PIL import Image
W, H = 16, 8
img = Image.new('RGBA', (W, H))
img.putdata([(x * 16, 255 - y * 30, (x * y * 9) % 256, 40 + x * 13) for y in range(H) for x in range(W)])
img.save('base.png')
def magick(*a): subprocess.check_call(['convert'] + list(a))
magick('base.png', '-define', 'dds:compression=dxt1', '-define', 'dds:mipmaps=0', 'dxt1.dds')
magick('base.png', '-define', 'dds:compression=dxt5', '-define', 'dds:mipmaps=0', 'dxt5.dds')
magick('base.png', '-define', 'dds:compression=dxt5', 'mips.dds')
for name in ['dxt1', 'dxt5']:
    im = Image.open(name + '.dds').convert('RGBA')
    out = bytearray()
    for r, g, b, a in im.getdata():
        out += bytes((b, g, r, a))
    open(name + '.pil', 'wb').write(out)
# KTX: the 64-byte header of the published layout, little- and big-endian.
def ktx(name, endian):
    ident = bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A])
    words = [0x1401, 1, 0x1908, 0x8058, 0x1908, 300, 200, 0, 0, 1, 9, 0]
    body = struct.pack(endian + 'I', 0x04030201) + struct.pack(endian + '12I', *words)
    open(name, 'wb').write(ident + body + b'\x00' * 64)
ktx('le.ktx', '<')
ktx('be.ktx', '>')
# PVR, legacy 52-byte header: size, height, width, mip count, flags, data size, bpp, masks, "PVR!", surfaces.
pvr = struct.pack('<13I', 52, 64, 128, 7, 0x8018, 4096, 4, 0, 0, 0, 0, 0, 1)
pvr = pvr[:44] + b'PVR!' + pvr[48:]
open('t.pvr', 'wb').write(pvr + b'\x11' * 64)
open('moved.pvr', 'wb').write(pvr[:40] + b'PVR!' + pvr[44:48].replace(b'PVR!', b'XXXX') + pvr[48:] + b'\x11' * 64)
)PY";

class Containers : public ImageDir {};

// Copying through memcpy allows any offset, aligned or not. The value takes the host's byte order,
// so the expected constants hold on a little-endian machine.
uint32_t Le32(const void* p, size_t offset)
{
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

TEST_F(Containers, DdsFromImageMagickKeepsTheFileWhole)
{
    Python(kMakeContainers, true);
    struct Case {
        const char* name;
        // The level count sits above bit 0: one level gives 1 << 1 = 2, five give 10.
        uint32_t flags;
    } cases[] = {{"dxt1.dds", 2}, {"dxt5.dds", 2}, {"mips.dds", 10}};  // mips: 16x8 .. 1x1 = 5 levels
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = Read(c.name);
        GImage img;
        img.flags = 1;  // the sRGB bit is replaced
        ASSERT_EQ(img.loadfile(c.name), 0);
        EXPECT_EQ(img.format, GIMAGE_DDS);
        EXPECT_EQ(img.bpp, 24);
        EXPECT_EQ(img.shift, 2);
        EXPECT_EQ(img.width, 16);
        EXPECT_EQ(img.height, 8);
        EXPECT_EQ(img.count, int(file.size()));
        // A loader that merely or-ed its bits in would leave 3 or 11 here, since flags started at
        // 1.
        EXPECT_EQ(img.flags, c.flags);
        EXPECT_EQ(Pixels(img.ptr, file.size()), file);
    }
}

TEST_F(Containers, DecompressAgreesWithPillowAndLibsquish)
{
    Python(kMakeContainers, true);
    for (const char* name : {"dxt1", "dxt5"}) {
        SCOPED_TRACE(name);
        GImage img;
        ASSERT_EQ(img.loadfile((std::string(name) + ".dds").c_str()), 0);
        const std::vector<uint8_t> file = Read(std::string(name) + ".dds");
        ASSERT_EQ(img.decompress(0), 1);
        // The fourth character is the digit of the name. Both formats use four bytes a pixel, as
        // the shift of 2 says, so one comparison loop serves both.
        EXPECT_EQ(img.format, name[3] == '1' ? GIMAGE_888 : GIMAGE_8888);
        EXPECT_EQ(img.count, 0);
        EXPECT_EQ(img.shift, 2);
        const std::vector<uint8_t> pil = Read(std::string(name) + ".pil");
        // This must stop the test on a mismatch, because the loop below indexes our pixels by the
        // size of the reference.
        ASSERT_EQ(pil.size(), 16u * 8u * 4u);
        const auto* ours = static_cast<const uint8_t*>(img.ptr);
        // Largest difference per channel, in the B, G, R, A order the script wrote. Byte 6, for
        // instance, is the red of the second pixel (6 % 4 = 2).
        int worst[4] = {};
        for (size_t i = 0; i < pil.size(); i++)
            worst[i % 4] = std::max(worst[i % 4], std::abs(int(pil[i]) - int(ours[i])));
        // The source picture's top row has red rising to 240 while blue stays 0, so swapped
        // channels would go far beyond these bounds.
        EXPECT_LE(worst[0], 1);
        EXPECT_LE(worst[1], 6);
        EXPECT_LE(worst[2], 1);
        EXPECT_LE(worst[3], 1);
#ifdef KR_HAVE_SQUISH
        std::vector<uint8_t> rgba(16 * 8 * 4);
        // libsquish takes bare blocks, so the 128 bytes of magic and header are skipped.
        squish::DecompressImage(rgba.data(), 16, 8, file.data() + 128, name[3] == '1' ? squish::kDxt1 : squish::kDxt5);
        int sq[4] = {};
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const int map[4] = {2, 1, 0, 3};  // squish gives R, G, B, A
            for (int c = 0; c < 4; c++)
                sq[c] = std::max(sq[c], std::abs(int(rgba[i + size_t(map[c])]) - int(ours[i + size_t(c)])));
        }
        EXPECT_LE(sq[0], 1);
        EXPECT_LE(sq[1], 6);
        EXPECT_LE(sq[2], 1);
        EXPECT_LE(sq[3], 1);
#endif
    }
}

TEST_F(Containers, DecompressFromALevelAndOfTruncatedOrUndecodableFiles)
{
    Python(kMakeContainers, true);
    GImage img;
    ASSERT_EQ(img.loadfile("mips.dds"), 0);
    // Level 1 of the 16x8 picture becomes the new top level, hence 8x4 below.
    ASSERT_EQ(img.decompress(1), 1);
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.height, 4);
    EXPECT_EQ(img.flags, 10u);  // the level bits stay
    EXPECT_EQ(img.bpp, 32);
    // Copies size the chain by the level bits: 8x4 + 4x2 + 2x1 + 1x1 + 1x1 pixels, the last
    // (not in the file's chain from level 1) zero.
    GImage copy;
    copy.copy(img);
    // This reads 176 bytes from both images, so the decompressed buffer must also be as long as
    // the level bits claim, not just the 43 pixels of the four levels that remain.
    EXPECT_EQ(memcmp(copy.ptr, img.ptr, (32 + 8 + 2 + 1 + 1) * 4), 0);

    // A file cut inside level 0 is not decodable: unchanged, 0.
    std::vector<uint8_t> file = Read("dxt5.dds");
    // Keeps the header and three of the eight 16-byte DXT5 blocks of a 16x8 level.
    file.resize(128 + 16 * 3);
    Write("cut.dds", file);
    GImage cut;
    // Loading accepts the short file; only decompress finds that the level is incomplete.
    ASSERT_EQ(cut.loadfile("cut.dds"), 0);
    void* before = cut.ptr;
    EXPECT_EQ(cut.decompress(0), 0);
    EXPECT_EQ(cut.ptr, before);
    EXPECT_EQ(cut.format, GIMAGE_DDS);
    // BC6H (DX10, DXGI 95) answers 13 inside: the image stays a container.
    file = Read("dxt5.dds");
    // Byte 84 holds the FourCC. "DX10" announces a further 20-byte header, inserted below at 128
    // with the format number as its first word.
    memcpy(file.data() + 84, "DX10", 4);
    const uint32_t dxgi = 95;
    std::vector<uint8_t> ext(20, 0);
    memcpy(ext.data(), &dxgi, 4);
    file.insert(file.begin() + 128, ext.begin(), ext.end());
    Write("bc6.dds", file);
    GImage bc6;
    ASSERT_EQ(bc6.loadfile("bc6.dds"), 0);
    EXPECT_EQ(bc6.decompress(0), 0);
    EXPECT_EQ(bc6.format, GIMAGE_DDS);
    EXPECT_EQ(bc6.count, int(file.size()));
    // Not a DDS: nothing.
    GImage png;
    ASSERT_EQ(png.loadfile("base.png"), 0);
    EXPECT_EQ(png.decompress(0), 0);
    EXPECT_EQ(png.format, GIMAGE_8888);
}

TEST_F(Containers, KtxOfBothByteOrdersReadsTheSame)
{
    Python(kMakeContainers);
    GImage le, be;
    ASSERT_EQ(le.loadfile("le.ktx"), 0);
    ASSERT_EQ(be.loadfile("be.ktx"), 0);
    for (GImage* img : {&le, &be}) {
        EXPECT_EQ(img->format, GIMAGE_KTX);
        EXPECT_EQ(img->width, 300);
        EXPECT_EQ(img->height, 200);
        // The script's header gives 9 levels, and 9 << 1 = 18.
        EXPECT_EQ(img->flags, 18u);
        // 64 bytes of header and 64 of data.
        EXPECT_EQ(img->count, 128);
    }
    // The stored header words 16 to 60 read little-endian afterwards; the endianness word and
    // the identifier stay as stored.
    EXPECT_EQ(memcmp(static_cast<uint8_t*>(be.ptr) + 16, static_cast<uint8_t*>(le.ptr) + 16, 48), 0);
    // The big-endian file stores 04 03 02 01 here, which reads as 0x01020304 when left unswapped.
    EXPECT_EQ(Le32(be.ptr, 12), 0x01020304u);
    EXPECT_EQ(Le32(le.ptr, 12), 0x04030201u);
}

TEST_F(Containers, PvrMagicOnlyAtItsPlace)
{
    Python(kMakeContainers);
    GImage img;
    ASSERT_EQ(img.loadfile("t.pvr"), 0);
    EXPECT_EQ(img.format, GIMAGE_PVR);
    // The header stores height before width (64, then 128), so a loader that took them in the
    // usual order would swap these two.
    EXPECT_EQ(img.width, 128);
    EXPECT_EQ(img.height, 64);
    // The header's count of 7, shifted left by one.
    EXPECT_EQ(img.flags, 14u);
    // The header claims 4096 bytes of data; count follows the real file length instead.
    EXPECT_EQ(img.count, 52 + 64);
    GImage moved;
    // Same length and fields as t.pvr, but the magic lies at byte 40 instead of 44.
    EXPECT_EQ(moved.loadfile("moved.pvr"), -1);
}

TEST_F(Containers, AstcFromAstcencAndHandMadeHeaders)
{
    // Only this part depends on an installed encoder; the hand-made headers below are tested
    // regardless.
    if (HaveTool("astcenc") || HaveTool("astcenc-native") || HaveTool("astcenc-sse2")) {
        Python(kMakeContainers);
        const char* tool = HaveTool("astcenc") ? "astcenc" : HaveTool("astcenc-native") ? "astcenc-native" : "astcenc-sse2";
        bool ok = false;
        const std::string out = Shell(std::string(tool) + " -cl base.png enc.astc 6x6 -fast 2>&1", &ok);
        ASSERT_TRUE(ok) << out;
        GImage img;
        ASSERT_EQ(img.loadfile("enc.astc"), 0);
        EXPECT_EQ(img.format, GIMAGE_ASTC);
        EXPECT_EQ(img.width, 16);
        EXPECT_EQ(img.height, 8);
        EXPECT_EQ(img.flags, 2u);
        EXPECT_EQ(img.count, int(Read("enc.astc").size()));
    }
    struct Case {
        uint8_t bw, bh, bd;
        // The rows sit on the limits: block sides of 3 and 12 load while 2 and 13 do not, and a
        // depth of 1 loads while 0 and 2 do not.
        int result;
    } cases[] = {{4, 4, 1, 0}, {12, 3, 12, 0}, {4, 4, 2, -1}, {2, 4, 1, -1}, {4, 13, 1, -1}, {4, 4, 0, -1}};
    for (const Case& c : cases) {
        // Sizes are three bytes each, low byte first: 0x70, 0x11, 0x01 is 0x011170 = 70000, which
        // needs the third byte.
        std::vector<uint8_t> h = {0x13, 0xAB, 0xA1, 0x5C, c.bw, c.bh, c.bd, 0x70, 0x11, 0x01, 5, 0, 0, 1, 0, 0};
        // One block is far too little for 70000x5, so a result of 0 also shows that loading does
        // not check the data length.
        h.resize(h.size() + 16, 0);
        Write("h.astc", h);
        GImage img;
        EXPECT_EQ(img.loadfile("h.astc"), c.result) << int(c.bw) << "x" << int(c.bh) << "x" << int(c.bd);
        if (c.result == 0) {
            EXPECT_EQ(img.width, 70000);
            EXPECT_EQ(img.height, 5);
        }
    }
}

TEST_F(Containers, LevelCountsAndShortOrWrongFiles)
{
    struct Case {
        // Only the low four bits of the count survive: 15 gives 30, 16 wraps to 0, and 17 counts
        // as 1 and gives 2.
        uint32_t levels, flags;
    } cases[] = {{0, 0}, {1, 2}, {11, 22}, {15, 30}, {16, 0}, {17, 2}};
    for (const Case& c : cases) {
        std::vector<uint8_t> dds(128 + 16, 0);
        memcpy(dds.data(), "DDS ", 4);
        // Byte 28 is the header's mipmap count. Width and height stay 0, which loading accepts.
        memcpy(dds.data() + 28, &c.levels, 4);
        Write("l.dds", dds);
        GImage img;
        ASSERT_EQ(img.loadfile("l.dds"), 0);
        EXPECT_EQ(img.flags, c.flags) << c.levels;
    }
    // The "short" files end inside their header; the "magic" ones are long enough, so only the
    // identifier can refuse them.
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"short.dds", {'D', 'D', 'S', ' ', 124, 0, 0, 0}},
        {"magic.dds", std::vector<uint8_t>(200, 'D')},
        {"short.pvr", std::vector<uint8_t>(40, 0)},
        {"short.ktx", {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB}},
        {"magic.ktx", std::vector<uint8_t>(80, 0xAB)},
        {"short.astc", {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1}},
    };
    for (const Bad& b : bad) {
        Write(b.name, b.bytes);
        GImage img;
        EXPECT_EQ(img.loadfile(b.name), -1) << b.name;
        EXPECT_EQ(img.ptr, nullptr) << b.name;
    }
    // Loading over pixels replaces (and frees) them.
    std::vector<uint8_t> dds(130, 0);
    memcpy(dds.data(), "DDS ", 4);
    Write("ok.dds", dds);
    GImage img;
    // The old buffer must come from ZRmalloc, because the image code releases pixels with ZRfree.
    img.ptr = ZRmalloc(64);
    ASSERT_EQ(img.loadfile("ok.dds"), 0);
    EXPECT_EQ(img.count, 130);
}

}  // namespace
