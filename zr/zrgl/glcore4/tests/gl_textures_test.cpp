// Textures: every uploadable image format read back from GL, reduction and mipmaps, filters
// and wraps, the unit cache, and the DDS path (ImageMagick's files, hand-built BPTC files,
// the fallbacks when the device's compression is switched off, truncated files).
#include "gl_fixture.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/zrgl/glcore4/texcontainers.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// An image owning a copy of the given bytes.
struct Image : GImage {
    // The bytes are copied into a ZRmalloc block, so whatever the driver does to the image, the
    // caller's vector stays intact for later comparison. An empty vector leaves ptr as GImage set
    // it up, with count 0.
    Image(int w, int h, int fmt, int sh, const std::vector<uint8_t>& bytes, int levels = 0)
    {
        width = w;
        height = h;
        format = fmt;
        shift = sh;
        // The level count sits above bit 0, which is the sRGB mark: 2 levels give flags 4, and the
        // default of 0 levels gives 0.
        flags = uint32_t(levels) << 1;
        if (!bytes.empty()) {
            ptr = ZRmalloc(bytes.size());
            std::memcpy(ptr, bytes.data(), bytes.size());
        }
        count = int(bytes.size());
    }
};

// The output of mt19937 is fixed by the C++ standard for a given seed, so a failing comparison
// fails again with the same bytes on the next run. Each byte is the low 8 bits of one 32-bit draw.
std::vector<uint8_t> Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = uint8_t(rng());
    return v;
}

// Reads one property of one mipmap level. The bind goes straight to GL on the active unit and
// replaces what was bound there without passing through the driver's SetTexture. The result stays
// -1 if GL rejects the query.
GLint Level(ZRGLTexture* t, int level, GLenum what)
{
    GLint v = -1;
    glBindTexture(t->target, t->texname);
    glGetTexLevelParameteriv(t->target, level, what, &v);
    return v;
}

// Counterpart of Level for properties of the whole texture object, with the same direct bind. No
// parameter tested here has the value -1, so a failed query cannot pass for a match.
GLint Param(ZRGLTexture* t, GLenum what)
{
    GLint v = -1;
    glBindTexture(t->target, t->texname);
    glGetTexParameteriv(t->target, what, &v);
    return v;
}

// GL writes the level without knowing how large the vector is, so bytes must cover the whole level
// in the requested format and type. Alignment 1 keeps rows tightly packed; with GL's default of 4,
// a row of one 3-byte texel would take 4 bytes and shift every row after it.
std::vector<uint8_t> ReadBack(ZRGLTexture* t, int level, GLenum format, GLenum type, size_t bytes)
{
    std::vector<uint8_t> out(bytes, 0);
    glBindTexture(GL_TEXTURE_2D, t->texname);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, type, out.data());
    return out;
}

// Returns the stored blocks without decoding them. It relies on Level leaving the texture bound.
// For an uncompressed level the size query fails, Level returns -1, and the result is an empty
// vector instead of a huge allocation.
std::vector<uint8_t> Compressed(ZRGLTexture* t, int level)
{
    const GLint size = Level(t, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
    std::vector<uint8_t> out(size_t(size > 0 ? size : 0));
    glGetCompressedTexImage(GL_TEXTURE_2D, level, out.data());
    return out;
}

// A file that is missing or cannot be opened gives an empty vector, so callers notice through
// their own checks on the header or size.
std::vector<uint8_t> Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A DDS file with the DX10 extension: DXGI format, size, levels, the block payload.
std::vector<uint8_t> DX10File(uint32_t dxgi, int w, int h, int levels, const std::vector<uint8_t>& payload)
{
    // 148 bytes are the 4-byte magic, the 124-byte DDS header and the 20-byte DX10 extension.
    // Fields not set below stay zero.
    std::vector<uint8_t> f(148, 0);
    // Copies the value in the machine's own byte order, which must be little-endian to match the
    // DDS format.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(&f[0], "DDS ", 4);
    put(4, 124);
    put(12, uint32_t(h));
    put(16, uint32_t(w));
    put(28, uint32_t(levels));
    put(76, 32);
    // Flag 4 says that the four-character code at offset 84 is valid, and the code DX10 there
    // announces the extension that starts at 128.
    put(80, 4);
    std::memcpy(&f[84], "DX10", 4);
    put(128, dxgi);
    put(132, 3);
    // The payload is appended unchecked against the size and level count, which lets a test build
    // a file with no levels and no data.
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// Returns the status from system, which is 0 when the command succeeded. The command runs in the
// current working folder, so files it names relatively can be opened by the same name afterwards.
int Shell(const std::string& cmd) { return system(cmd.c_str()); }

}  // namespace

TEST_F(GL4Test, EveryUploadableFormatReadsBackAsItsSource)
{
    ASSERT_TRUE(Open());
    drv->m_set.textureresolution = -1;  // the images' own pixels
    const int w = 8, h = 4, n = w * h;
    // One row pairs an image format with the GL format and type that give the same byte layout
    // back. bytes is the texel size in the image and equals 1 << shift; readbytes is the size read
    // back, which differs for GIMAGE_888 alone: 4 bytes stored, 3 read.
    struct Case {
        int format, shift, bytes;
        GLenum readformat, readtype;
        int readbytes;
    } cases[] = {
        {GIMAGE_8888, 2, 4, GL_BGRA, GL_UNSIGNED_BYTE, 4},
        {GIMAGE_888, 2, 4, GL_BGR, GL_UNSIGNED_BYTE, 3},
        {GIMAGE_L8, 0, 1, GL_RED, GL_UNSIGNED_BYTE, 1},
        {GIMAGE_L8A8, 1, 2, GL_RG, GL_UNSIGNED_BYTE, 2},
        {GIMAGE_565, 1, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {GIMAGE_1555, 1, 2, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
        {GIMAGE_4444, 1, 2, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The seed depends on the format, so texels left over from the previous case would not
        // match this one.
        const std::vector<uint8_t> src = Random(size_t(n * c.bytes), unsigned(c.format + 1));
        Image img(w, h, c.format, c.shift, src);
        ZRGLTexture* t = drv->NewTexture(&img, 0);
        ASSERT_TRUE(t);
        const std::vector<uint8_t> back = ReadBack(t, 0, c.readformat, c.readtype, size_t(n * c.readbytes));
        for (int i = 0; i < n; i++) {
            if (c.format == GIMAGE_888) {
                // Three colour bytes kept; the fourth is not part of the texture.
                ASSERT_EQ(0, std::memcmp(&back[size_t(i * 3)], &src[size_t(i * 4)], 3)) << i;
            } else if (c.format == GIMAGE_565) {
                // GL may keep green at five bits: compare through 8-bit channels.
                const uint16_t s = uint16_t(src[size_t(i * 2)] | src[size_t(i * 2 + 1)] << 8);
                // The low byte comes first: bytes 0x34, 0x12 make 0x1234, which is red 2, green 17
                // and blue 20.
                const uint16_t b = uint16_t(back[size_t(i * 2)] | back[size_t(i * 2 + 1)] << 8);
                EXPECT_EQ(s >> 11, b >> 11) << i;
                EXPECT_EQ((s & 0x1f), (b & 0x1f)) << i;
                // A difference of one is what five-bit storage costs: green 17 of 63 becomes 8 of
                // 31 and comes back as 16.
                EXPECT_LE(std::abs(int((s >> 5) & 0x3f) - int((b >> 5) & 0x3f)), 1) << i;
            } else {
                // For the remaining formats each texel must match in all its bits, alpha included
                // where the format has it.
                ASSERT_EQ(0, std::memcmp(&back[size_t(i * c.readbytes)], &src[size_t(i * c.bytes)],
                                         size_t(c.readbytes)))
                    << i;
            }
        }
        drv->DeleteTexture(t);
    }
    // Converted formats: bump maps become 4-byte texels by the converters.
    for (int format : {10, 12}) {
        SCOPED_TRACE(format);
        // Format 10 has one byte per texel and format 12 has two, so the sources are 32 and 64
        // bytes.
        const int sh = format == 10 ? 0 : 1;
        const std::vector<uint8_t> src = Random(size_t(n << sh), 7);
        Image img(w, h, format, sh, src);
        ZRGLTexture* t = drv->NewTexture(&img, 0);
        ASSERT_TRUE(t);
        std::vector<uint8_t> want(size_t(n * 4));
        // The expected texels come from the converter table itself, called with a target row of w
        // * 4 = 32 bytes and a source row of 8 or 16. The test therefore checks that the driver
        // uploads what the table produces, not that the conversion is right.
        formatconverter[format][4](want.data(), src.data(), w, h, w * 4, w << sh);
        const std::vector<uint8_t> back = ReadBack(t, 0, GL_BGR, GL_UNSIGNED_BYTE, size_t(n * 3));
        for (int i = 0; i < n; i++)
            ASSERT_EQ(0, std::memcmp(&back[size_t(i * 3)], &want[size_t(i * 4)], 3)) << i;
        drv->DeleteTexture(t);
    }
    // Palette images have no upload layout: no texture rather than an unfilled one.
    Image pal(w, h, GIMAGE_8bit, 0, Random(size_t(n), 3));
    EXPECT_EQ(drv->NewTexture(&pal, 0), nullptr);
    EXPECT_EQ(drv->NewTexture(nullptr, 0), nullptr);
}

TEST_F(GL4Test, ReductionByTheTextureResolutionSetting)
{
    ASSERT_TRUE(Open());
    drv->m_set.textureresolution = 1;
    // Every byte is equal because averaging equal values changes nothing: the first byte must
    // still be 0x40 after reduction, whatever the filter does. The buffer is 64 MiB.
    const std::vector<uint8_t> px(size_t(4096) * 4096 * 4, 0x40);
    for (int flags : {0, 0x10}) {
        SCOPED_TRACE(flags);
        // A new image is needed for each pass, since NewTexture writes the reduced size back into
        // the one it is given.
        Image img(4096, 4096, GIMAGE_8888, 2, px);
        img.quality = -1;
        ZRGLTexture* t = drv->NewTexture(&img, flags);
        ASSERT_TRUE(t);
        // Flag 0x10 exempts the texture from reduction. Without it the side goes 4096, 2048, 1024.
        const int side = flags ? 4096 : 1024;  // two halvings: quality -1 to 1
        EXPECT_EQ(Level(t, 0, GL_TEXTURE_WIDTH), side);
        EXPECT_EQ(t->width, side);
        EXPECT_EQ(img.width, side);  // written back into the image
        EXPECT_EQ(ReadBack(t, 0, GL_BGRA, GL_UNSIGNED_BYTE, size_t(side) * size_t(side) * 4)[0], 0x40);
        drv->DeleteTexture(t);
    }
    // Small textures are never reduced.
    Image small(64, 64, GIMAGE_8888, 2, std::vector<uint8_t>(64 * 64 * 4, 1));
    // The quality is the same as for the large image, so the size alone must be what prevents the
    // reduction here.
    small.quality = -1;
    ZRGLTexture* t = drv->NewTexture(&small, 0);
    EXPECT_EQ(Level(t, 0, GL_TEXTURE_WIDTH), 64);
}

TEST_F(GL4Test, MipmapsByTheDriver)
{
    ASSERT_TRUE(Open());
    drv->m_set.textureresolution = -1;
    // Below 16 texels on a side: no mipmaps and the plain filter.
    Image tiny(8, 8, GIMAGE_8888, 2, Random(8 * 8 * 4, 1));
    ZRGLTexture* t = drv->NewTexture(&tiny, 1);
    ASSERT_TRUE(t);
    // The texture was requested with flag 1, mipmaps. The driver has to clear the bit in the
    // texture's own flags when it makes none.
    EXPECT_EQ(t->flags & 1u, 0u);
    EXPECT_EQ(Param(t, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Param(t, GL_TEXTURE_MAX_LEVEL), 0);

    // 256x128: levels 1 to 8, each the halving of the one before.
    const std::vector<uint8_t> src = Random(256 * 128 * 4, 2);
    Image img(256, 128, GIMAGE_8888, 2, src);
    t = drv->NewTexture(&img, 1);
    ASSERT_TRUE(t);
    EXPECT_EQ(Param(t, GL_TEXTURE_MIN_FILTER), GLint(drv->m_set.minfilter));
    // The longer side decides: 256 halves to 1 in eight steps, so level 8 is the last.
    EXPECT_EQ(Param(t, GL_TEXTURE_MAX_LEVEL), 8);
    std::vector<uint8_t> want = src;
    int w = 256, h = 128;
    for (int k = 1; k <= 8; k++) {
        // want serves as source and target, so each pass starts from the level made by the
        // previous one. The call needs the size before halving, which is why w and h change after
        // it.
        halveImage_ubyte(4, w, h, want.data(), want.data(), w * 4, 4);
        w = std::max(1, w / 2);
        // The short side reaches 1 first: level 7 is 2x1 and level 8 is 1x1. Without the lower
        // limit, h would become 0 at the last level.
        h = std::max(1, h / 2);
        EXPECT_EQ(Level(t, k, GL_TEXTURE_WIDTH), w);
        EXPECT_EQ(Level(t, k, GL_TEXTURE_HEIGHT), h);
        const std::vector<uint8_t> back = ReadBack(t, k, GL_BGRA, GL_UNSIGNED_BYTE, size_t(w * h * 4));
        // The comparison covers back.size() bytes, since want keeps its original length and holds
        // leftovers of larger levels behind the current one.
        EXPECT_EQ(0, std::memcmp(back.data(), want.data(), back.size())) << "level " << k;
    }
    // A side that is not a power of two: the given level only, still complete.
    Image npot(48, 32, GIMAGE_8888, 2, Random(48 * 32 * 4, 3));
    t = drv->NewTexture(&npot, 1);
    EXPECT_EQ(Param(t, GL_TEXTURE_MAX_LEVEL), 0);
    // Two given levels of 64x64: the rest made from the last given one.
    std::vector<uint8_t> chain = Random(64 * 64 * 4 + 32 * 32 * 4, 4);
    // The second level is independent random data, not a halving of the first. Finding it
    // unchanged at level 1 proves that the image's own level was uploaded and not regenerated. It
    // starts 64 * 64 * 4 = 16384 bytes into the chain.
    Image given(64, 64, GIMAGE_8888, 2, chain, 2);
    t = drv->NewTexture(&given, 1);
    EXPECT_EQ(Param(t, GL_TEXTURE_MAX_LEVEL), 6);
    EXPECT_EQ(0, std::memcmp(ReadBack(t, 1, GL_BGRA, GL_UNSIGNED_BYTE, 32 * 32 * 4).data(), &chain[64 * 64 * 4],
                             32 * 32 * 4));
    // 16-bit texels: levels by the GL.
    Image packed(32, 32, GIMAGE_4444, 1, Random(32 * 32 * 2, 5));
    t = drv->NewTexture(&packed, 1);
    // 32 halves to 1 in five steps, so level 5 must exist and be one texel wide.
    EXPECT_EQ(Param(t, GL_TEXTURE_MAX_LEVEL), 5);
    EXPECT_EQ(Level(t, 5, GL_TEXTURE_WIDTH), 1);
}

TEST_F(GL4Test, FiltersAndWrapsFromTheFlags)
{
    ASSERT_TRUE(Open());
    // Each row gives the creation flags and the four GL parameters they must produce. 0x10000000
    // selects nearest, but 0x08000000 overrides it when both are set. 0x80000000 clamps S,
    // 0x40000000 clamps T and 0x2 clamps both. In the row with flag 1, 9987 is
    // GL_LINEAR_MIPMAP_LINEAR: mipmaps take over the minifying filter while the magnifying one
    // stays nearest.
    struct Case {
        unsigned flags;
        GLint mag, min, s, t;
    } cases[] = {
        {0, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT},
        {0x10000000u, GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT},
        {0x08000000u, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT},
        {0x18000000u, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT},
        {0x10000001u, GL_NEAREST, 9987, GL_REPEAT, GL_REPEAT},
        {0x80000000u, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_REPEAT},
        {0x40000000u, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE},
        {0x2u, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // 32 texels a side is above the limit of 16 for mipmaps, so the row that requests them
        // gets them.
        Image img(32, 32, GIMAGE_8888, 2, std::vector<uint8_t>(32 * 32 * 4, 9));
        ZRGLTexture* t = drv->NewTexture(&img, int(c.flags));
        ASSERT_TRUE(t);
        EXPECT_EQ(Param(t, GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(Param(t, GL_TEXTURE_MIN_FILTER), c.min);
        EXPECT_EQ(Param(t, GL_TEXTURE_WRAP_S), c.s);
        EXPECT_EQ(Param(t, GL_TEXTURE_WRAP_T), c.t);
    }
    // The stage states change them afterwards.
    Image img(16, 16, GIMAGE_8888, 2, std::vector<uint8_t>(16 * 16 * 4, 9));
    ZRGLTexture* t = drv->NewTexture(&img, 0);
    // State 13 takes the wrap bits in the same form as the creation flags, so 0x80000000 clamps S
    // here too. State 16 with value 1 turns the magnifying filter to nearest.
    drv->SetTextureState(t, ZRGL_TEXTURESTAGESTATE(13), 0x80000000u);
    drv->SetTextureState(t, ZRGL_TEXTURESTAGESTATE(16), 1);
    EXPECT_EQ(Param(t, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(Param(t, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // A call without a texture must simply return.
    drv->SetTextureState(nullptr, ZRGL_TEXTURESTAGESTATE(13), 0);
    // An sRGB image is marked.
    img.flags = 1;
    // Bit 0 of the image's flags becomes bit 0x100 in the texture's flags.
    EXPECT_EQ(drv->NewTexture(&img, 0)->flags & 0x100u, 0x100u);
}

TEST_F(GL4Test, UnitCacheWhiteTextureAndDeletion)
{
    ASSERT_TRUE(Open());
    Image img(16, 16, GIMAGE_8888, 2, std::vector<uint8_t>(16 * 16 * 4, 9));
    ZRGLTexture* t = drv->NewTexture(&img, 0);
    ASSERT_TRUE(t);
    drv->SetTexture(3, t);
    GLint bound = 0;
    // The binding query answers for the active unit, so unit 3 has to be selected before it is
    // asked.
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), t->texname);
    // The driver's bind counter shows whether a call reached GL or was answered from the cache,
    // which the GL state alone cannot tell.
    const int binds = drv->m_texturebinds;
    drv->SetTexture(3, t);
    EXPECT_EQ(drv->m_texturebinds, binds);  // cached
    drv->SetTexture(3, nullptr);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // A null texture does not leave the unit empty: the driver's white texture is bound in its
    // place.
    EXPECT_EQ(GLuint(bound), drv->m_whitetexture);
    drv->SetTexture(drv->m_numtextureunits, t);  // beyond the device: ignored
    // The one extra bind is the white texture's. The call for a unit past the last one added
    // nothing.
    EXPECT_EQ(drv->m_texturebinds, binds + 1);
    // The test selected a unit behind the driver's back. GL is returned to the unit that the
    // driver has on record, so that the next SetTexture starts from matching state.
    glActiveTexture(GLenum(GL_TEXTURE0 + drv->m_activeunit));

    // With the trace switch on, unit switches and binds are written to the error log.
    EXPECT_STREQ(drv->QueryInfo("printstuff"), "done");
    // The first printstuff call switched the trace on and the second switches it off again, so the
    // bind on unit 5 is logged and the one on unit 6 is not.
    drv->SetTexture(5, t);
    EXPECT_STREQ(drv->QueryInfo("printstuff"), "done");
    drv->SetTexture(6, t);
    const std::string err = ReadFile("glcore4err.log");
    EXPECT_NE(err.find("stage(5): glActiveTexture\nstage(5): glBindTexture\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("stage(6)"), std::string::npos);

    drv->SetTexture(2, t);
    // The GL name is copied before the deletion so that t need not be read afterwards.
    const unsigned name = t->texname;
    drv->DeleteTexture(t);
    EXPECT_FALSE(glIsTexture(name));
    // GL may hand out a deleted name again. A stale cache entry would then make a new texture look
    // bound already, and its bind would be skipped.
    EXPECT_EQ(drv->m_unitcache[2], 0u);
    drv->DeleteTexture(t);  // not in the list any more: nothing
    // This texture was not made by the driver and lives on the stack, so DeleteTexture must leave
    // it alone.
    ZRGLTexture stranger;
    drv->DeleteTexture(&stranger);
    drv->DeleteTexture(nullptr);
    EXPECT_TRUE(drv->m_textures.empty());
}

TEST_F(GL4Test, DDSFilesFromImageMagickUploadTheirBlocks)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(drv->m_compressionflags & 1u) << "the software GL offers S3TC";
    drv->m_set.textureresolution = -1;
    // define holds the options for convert, format the GL internal format expected (DXT1 and DXT5
    // of the S3TC extension), and block the bytes per 4x4 block. The DXT5 case adds an alpha ramp
    // across the width, so its alpha blocks carry varying data.
    struct Case {
        const char* define;
        unsigned format;
        int block;
    } cases[] = {
        {"-define dds:compression=dxt1", 0x83F0, 8},
        {"-alpha set -channel A -fx i/w +channel -define dds:compression=dxt5", 0x83F3, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.define);
        ASSERT_EQ(Shell(std::string("convert -size 64x32 gradient:red-blue ") + c.define +
                      " -define dds:mipmaps=6 t.dds"),
                  0);
        const std::vector<uint8_t> file = Slurp("t.dds");
        const DDSHeader h = ReadDDSHeader(file.data(), file.size());
        // Six mipmaps below the full image make seven levels, from 64x32 down to 1x1.
        ASSERT_EQ(h.mipcount, 7);
        // Width and height are passed as 0 because they have to come from the file's header.
        Image img(0, 0, GIMAGE_DDS, 0, file);
        ZRGLTexture* t = drv->NewTexture(&img, 1);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->format, c.format);
        EXPECT_EQ(t->width, 64);
        EXPECT_EQ(Param(t, GL_TEXTURE_MAX_LEVEL), 6);
        // The blocks start at 128 as this file has no DX10 extension. For DXT1, level 0 is 16 x 8
        // blocks of 8 bytes, 1024 in all, and level 1 is 256, so level 2 starts at 1408.
        const auto levels = WalkBlockLevels(file.size(), 128, 64, 32, 7, c.block);
        ASSERT_EQ(levels.size(), 7u);
        for (const TexLevelSpan& l : levels) {
            EXPECT_EQ(Level(t, l.level, GL_TEXTURE_INTERNAL_FORMAT), GLint(c.format));
            const std::vector<uint8_t> got = Compressed(t, l.level);
            ASSERT_EQ(got.size(), l.size) << l.level;
            EXPECT_EQ(0, std::memcmp(got.data(), &file[l.offset], l.size)) << "level " << l.level;
        }
        // Levels below the resolution setting are skipped: quality 0 at setting 2 starts at
        // level 2 of the file.
        drv->m_set.textureresolution = 2;
        Image again(0, 0, GIMAGE_DDS, 0, file);
        ZRGLTexture* r = drv->NewTexture(&again, 1);
        EXPECT_EQ(Level(r, 0, GL_TEXTURE_WIDTH), 16);
        EXPECT_EQ(0, std::memcmp(Compressed(r, 0).data(), &file[levels[2].offset], levels[2].size));
        // The full size is needed again for the truncated files below and for the next case.
        drv->m_set.textureresolution = -1;

        // Cut inside the second level: the first level only. Cut inside the first: none.
        std::vector<uint8_t> cut(file.begin(), file.begin() + long(levels[1].offset + 3));
        // Three bytes of the second level remain; for DXT1 that is 128 + 1024 + 3 = 1155 bytes. An
        // incomplete level must be dropped, not uploaded from beyond the end of the data.
        Image truncated(0, 0, GIMAGE_DDS, 0, cut);
        ZRGLTexture* one = drv->NewTexture(&truncated, 1);
        ASSERT_TRUE(one);
        EXPECT_EQ(Param(one, GL_TEXTURE_MAX_LEVEL), 0);
        cut.resize(levels[0].offset + levels[0].size - 1);
        Image none(0, 0, GIMAGE_DDS, 0, cut);
        EXPECT_EQ(drv->NewTexture(&none, 1), nullptr);
        // 100 bytes end inside the 128-byte header, so not even the size fields can be relied on.
        cut.resize(100);
        Image header(0, 0, GIMAGE_DDS, 0, cut);
        EXPECT_EQ(drv->NewTexture(&header, 1), nullptr);
    }
    // A file with no levels gives a texture without image data.
    std::vector<uint8_t> empty = DX10File(71, 16, 16, 0, {});
    Image zero(0, 0, GIMAGE_DDS, 0, empty);
    ZRGLTexture* z = drv->NewTexture(&zero, 0);
    ASSERT_TRUE(z);
    EXPECT_EQ(Level(z, 0, GL_TEXTURE_WIDTH), 0);
    // Other containers: no PVRTC or ETC1 on this device; ASTC never.
    Image pvr(0, 0, GIMAGE_PVR, 0, std::vector<uint8_t>(128, 0));
    EXPECT_EQ(drv->NewTexture(&pvr, 0), nullptr);
    Image ktx(0, 0, GIMAGE_KTX, 0, std::vector<uint8_t>(128, 0));
    EXPECT_EQ(drv->NewTexture(&ktx, 0), nullptr);
    Image astc(0, 0, GIMAGE_ASTC, 0, std::vector<uint8_t>(128, 0));
    EXPECT_EQ(drv->NewTexture(&astc, 0), nullptr);
}

namespace {

// BC7 blocks of a picture (red left half, blue right half, a green stripe), made by the GL's
// own compressor, and the GL's decoding of them.
struct BC7Picture {
    // blocks is the compressed data as a file would hold it; decoded is the same picture as BGRA
    // bytes after compression, so comparisons with it leave out the loss of compressing.
    std::vector<uint8_t> blocks, decoded;
};

// Needs a current GL context, and so a preceding Open. It talks to GL directly, so it can still
// make BC7 blocks when the settings have switched the driver's own BPTC support off.
BC7Picture MakeBC7(int w, int h)
{
    std::vector<uint8_t> px(size_t(w * h * 4));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = &px[size_t((y * w + x) * 4)];
            // At width 32 the colours change at column 16, a block edge, so no 4x4 block mixes red
            // and blue. The green stripe covers rows 0 and 1 of every 8 and does cut through
            // blocks.
            const bool red = x < w / 2;
            p[0] = red ? 0 : 255;                // B
            p[1] = (y % 8) < 2 ? 200 : 0;        // G
            p[2] = red ? 255 : 0;                // R
            p[3] = 255;
        }
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // The compressed internal format makes GL encode the plain pixels during the upload.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    BC7Picture pic;
    GLint size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    pic.blocks.resize(size_t(size));
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, pic.blocks.data());
    pic.decoded.resize(px.size());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, pic.decoded.data());
    glDeleteTextures(1, &t);
    return pic;
}

}  // namespace

TEST_F(GL4Test, BPTCFilesUploadCompressed)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(drv->m_compressionflags & 0x40u);
    drv->m_set.textureresolution = -1;
    // The DXGI numbers are the two BC6H formats (95 unsigned, 96 signed) and the two BC7 formats
    // (98 linear, 99 sRGB).
    for (uint32_t dxgi : {95u, 96u, 98u, 99u}) {
        SCOPED_TRACE(dxgi);
        // Random bytes will do, since the blocks are compared as stored and never decoded. At 16
        // bytes a block, 16x16 texels take 256 bytes and 8x8 take 64.
        const std::vector<uint8_t> payload = Random(256 + 64, dxgi);  // 16x16, then 8x8
        const std::vector<uint8_t> file = DX10File(dxgi, 16, 16, 2, payload);
        Image img(0, 0, GIMAGE_DDS, 0, file);
        ZRGLTexture* t = drv->NewTexture(&img, 0);
        ASSERT_TRUE(t);
        EXPECT_EQ(Level(t, 0, GL_TEXTURE_INTERNAL_FORMAT), GLint(t->format));
        std::vector<uint8_t> level0 = Compressed(t, 0);
        ASSERT_EQ(level0.size(), 256u);
        EXPECT_EQ(0, std::memcmp(level0.data(), payload.data(), 256));
        // The second level comes from the file even though the texture was created with flags 0,
        // without asking for mipmaps.
        EXPECT_EQ(Compressed(t, 1).size(), 64u);
        EXPECT_EQ(0, std::memcmp(Compressed(t, 1).data(), payload.data() + 256, 64));
    }
}

TEST_F(GL4Test, BC7WithoutBPTCBecomesDXT5OrDecodedPixels)
{
    for (bool s3tc : {true, false}) {
        SCOPED_TRACE(s3tc ? "S3TC kept" : "S3TC off too");
        // The settings have to be in place before Open, as the extension flags are checked
        // straight after it.
        ini.Put("glext.ini", "gl4", "GL_ARB_texture_compression_bptc", 0);
        ini.Put("glext.ini", "gl4", "GL_EXT_texture_compression_s3tc", s3tc ? 1 : 0);
        ASSERT_TRUE(Open());
        ASSERT_EQ(drv->m_compressionflags & 0x40u, 0u);
        drv->m_set.textureresolution = -1;
        const BC7Picture pic = MakeBC7(32, 32);
        // 32x32 texels are 8 x 8 = 64 blocks of 16 bytes.
        ASSERT_EQ(pic.blocks.size(), 64u * 16u);
        const std::vector<uint8_t> file = DX10File(98, 32, 32, 1, pic.blocks);
        Image img(0, 0, GIMAGE_DDS, 0, file);
        ZRGLTexture* t = drv->NewTexture(&img, 0);
        ASSERT_TRUE(t);
        // The image is given back as it was.
        EXPECT_EQ(img.format, GIMAGE_DDS);
        EXPECT_EQ(img.count, int(file.size()));
        EXPECT_EQ(0, std::memcmp(img.ptr, file.data(), file.size()));
        const std::vector<uint8_t> back = ReadBack(t, 0, GL_BGRA, GL_UNSIGNED_BYTE, 32 * 32 * 4);
        if (s3tc) {
            EXPECT_EQ(Level(t, 0, GL_TEXTURE_INTERNAL_FORMAT), 0x83F3);
            int worst = 0;
            for (size_t i = 0; i < back.size(); i++)
                worst = std::max(worst, std::abs(int(back[i]) - int(pic.decoded[i])));
            EXPECT_LE(worst, 40);  // DXT5's own loss
        } else {
            // BC7 decoding is defined exactly, so the decoded pixels must equal GL's in every
            // byte, with no tolerance.
            EXPECT_EQ(back, pic.decoded);
        }
        // Red stays red: the left half has red high and blue low.
        const uint8_t* left = &back[size_t((10 * 32 + 4) * 4)];
        // The sample is row 10, column 4. Row 10 is 2 modulo 8, just outside the green stripe, and
        // column 4 lies well inside the red half.
        EXPECT_GT(left[2], 200);
        EXPECT_LT(left[0], 50);
        // The next pass needs a new device opened with the changed settings.
        Destroy();
    }
}
