// DDS textures from files ImageMagick writes: every level read back compressed equals the
// file's, levels under the texture resolution are skipped, and without S3TC the top level
// is decoded on the CPU.
#include "gl_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/zrgl/refgl/dds.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// Hands DDS bytes to the driver's NewTexture and compares what OpenGL then holds with the file or
// with a CPU decode. In the fixture, Make writes a file with convert, Load points the shared image
// at the caller's bytes, and Compressed reads one level back. The image borrows those bytes, so
// the vector passed to Load must stay alive while the image is in use. The BC7 test stands on
// plain RefTest instead and wraps blocks in memory with BC7File, because it closes the driver
// halfway and reopens it with BPTC off.
class DDSTest : public RefTest {
protected:
    void SetUp() override
    {
        RefTest::SetUp();
        // A skip inside RefTest::SetUp returns from that function alone, so without this check the
        // set-up would carry on here.
        if (IsSkipped())
            return;
        // The shell's command -v gives a non-zero status when the program is not on the path.
        if (std::system("command -v convert >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's convert is missing";
        ASSERT_TRUE(Open(800, 600));
        // Set after Open, so the value from the settings does not decide how many levels the tests
        // see.
        drv->textureResolution = 0;
    }
    void TearDown() override
    {
        // The vector behind this pointer died with the test body, so the pointer is dropped before
        // the rest is torn down.
        image.ptr = nullptr;
        RefTest::TearDown();
    }
    // A DDS file by ImageMagick: a gradient with a half-transparent alpha for DXT5.
    std::vector<uint8_t> Make(const char* compression, int w, int h, int mips)
    {
        char cmd[512];
        // The doubled percent signs become single ones in the command. The mipmap define counts
        // the levels below the top one, so 7 for a 128x128 picture gives 8 levels.
        std::snprintf(cmd, sizeof cmd,
                      "convert -size %dx%d gradient:red-blue -alpha set -channel A -evaluate set 50%% +channel "
                      "-define dds:compression=%s -define dds:mipmaps=%d made.dds",
                      w, h, compression, mips);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
        // return a vector.
        EXPECT_EQ(std::system(cmd), 0);
        std::ifstream in("made.dds", std::ios::binary);
        // The empty braces make the end-of-stream iterator. A file that could not be opened gives
        // an empty vector.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    ZRGLTexture* Load(std::vector<uint8_t>& file, int flags = 0)
    {
        // No copy is made here: the image refers to the vector's own storage, which must not be
        // resized or freed while it is set.
        image.ptr = file.data();
        image.format = GIMAGE_DDS;
        image.count = int(file.size());
        return drv->NewTexture(&image, flags);
    }
    static std::vector<uint8_t> Compressed(const ZRGLTexture* t, int level)
    {
        glBindTexture(GL_TEXTURE_2D, t->texname);
        GLint size = 0;
        // For a level that is not compressed OpenGL raises an error and leaves size at 0. The
        // result is then empty and a comparison with file data fails instead of reading nonsense.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
        std::vector<uint8_t> out(size_t(size > 0 ? size : 0));
        if (size > 0)
            glGetCompressedTexImage(GL_TEXTURE_2D, level, out.data());
        return out;
    }
    GImage image;
};

TEST_F(DDSTest, EveryLevelReadsBackAsTheFileHoldsIt)
{
    // The comparison below is of compressed bytes, so it means nothing on a context where the
    // driver has to decode.
    ASSERT_NE(drv->optionFlags & kOptS3TC, 0u);
    for (const char* compression : {"dxt1", "dxt5"}) {
        std::vector<uint8_t> file = Make(compression, 64, 32, 6);
        DDSHeader h;
        ASSERT_EQ(ReadDDSHeader(file.data(), file.size(), h), 1);
        DDSLevel levels[32];
        // The array's length is passed as the limit, so a large count in the header cannot write
        // past the 32 entries.
        const int n = WalkDDSLevels(h, file.size(), h.mipCount, levels, 32);
        ASSERT_GE(n, 6) << compression;
        ZRGLTexture* t = Load(file);
        ASSERT_NE(t, nullptr) << compression;
        EXPECT_EQ(t->width, 64);
        EXPECT_NE(t->flags & kTexMipmaps, 0u);
        for (int i = 0; i < n; i++) {
            // Offsets count from the start of the file, header included. The 64x32 top level has
            // 16x8 blocks, which is 1024 bytes in DXT1 and 2048 in DXT5.
            const std::vector<uint8_t> want(file.begin() + ptrdiff_t(levels[i].offset),
                                            file.begin() + ptrdiff_t(levels[i].offset + levels[i].size));
            EXPECT_EQ(Compressed(t, i), want) << compression << " level " << i;
        }
        drv->DeleteTexture(t);
    }
}

TEST_F(DDSTest, LevelsUnderTheTextureResolutionAreSkipped)
{
    std::vector<uint8_t> file = Make("dxt5", 128, 128, 7);  // 8 levels
    // Three levels are dropped: 128, 64 and 32. The 16, 8, 4, 2 and 1 pixel levels stay, and the
    // 16 pixel one becomes level 0.
    drv->textureResolution = 3;
    ZRGLTexture* t = Load(file);
    ASSERT_NE(t, nullptr);
    glBindTexture(GL_TEXTURE_2D, t->texname);
    GLint w0 = 0, max = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w0);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max);
    EXPECT_EQ(w0, 16);
    EXPECT_EQ(max, 4);  // GL levels 0-4
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Keep-size textures take every level.
    ZRGLTexture* kept = Load(file, kTexKeepSize);
    ASSERT_NE(kept, nullptr);
    glBindTexture(GL_TEXTURE_2D, kept->texname);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w0);
    EXPECT_EQ(w0, 128);
}

TEST_F(DDSTest, WithoutS3TCTheTopLevelIsDecoded)
{
    std::vector<uint8_t> file = Make("dxt5", 32, 32, 1);
    // Exact equality with the CPU decoder is expected below, which lossy recompression of the
    // texels could break.
    drv->optionFlags &= ~(kOptS3TC | kOptTextureCompression);
    ZRGLTexture* t = Load(file, kTexKeepSize);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> want(32 * 32 * 4);
    // The pixels start at byte 128, after the 4-byte magic and the 124-byte header. The result is
    // compared in BGRA order, the order asked of glGetTexImage below.
    decompressDXT5(file.data() + 128, want.data(), 32, 32, 2);
    std::vector<uint8_t> got(want.size());
    glBindTexture(GL_TEXTURE_2D, t->texname);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, got.data());
    EXPECT_EQ(got, want);
    // The image is given back as it was.
    EXPECT_EQ(image.format, GIMAGE_DDS);
    EXPECT_EQ(image.ptr, file.data());
    EXPECT_EQ(image.count, int(file.size()));
}

TEST_F(DDSTest, TruncatedAndUnknownFilesAreRefused)
{
    std::vector<uint8_t> file = Make("dxt1", 64, 64, 4);
    // A 64x64 DXT1 top level takes 16x16 blocks of 8 bytes, 2048 in all, and just 100 of them are
    // kept.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 128 + 100);  // less than the top level
    EXPECT_EQ(Load(cut), nullptr);
    std::vector<uint8_t> unknown = file;
    // Bytes 84 to 87 hold the FourCC that names the compression.
    std::memcpy(&unknown[84], "ZZZZ", 4);
    EXPECT_EQ(Load(unknown), nullptr);
    // A level count past the file is walked only as far as the file goes.
    std::vector<uint8_t> many = file;
    const uint32_t huge = 0xffffffffu;
    // Byte 28 holds the level count. The same bits read as a signed int would be -1.
    std::memcpy(&many[28], &huge, 4);
    ZRGLTexture* t = Load(many);
    ASSERT_NE(t, nullptr);
    // The two refused files must not have left an entry in the driver's list.
    EXPECT_EQ(drv->textures.size(), 1u);
}

// A DDS file with a DX10 header around the given BC7 blocks (one level, w x h).
std::vector<uint8_t> BC7File(const std::vector<uint8_t>& blocks, int w, int h)
{
    // 148 bytes are the magic, the 124-byte header and the 20-byte DX10 extension. Fields not set
    // below stay zero.
    std::vector<uint8_t> f(148, 0);
    // Copies the value in the machine's byte order, which suits the little-endian format on a
    // little-endian host.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    std::memcpy(&f[0], "DDS ", 4);
    put(4, 124);
    put(8, 0x1007);  // caps, height, width, pixel format
    put(12, uint32_t(h));
    put(16, uint32_t(w));
    put(20, uint32_t(blocks.size()));
    put(28, 1);
    put(76, 32);
    put(80, 0x4);  // the FourCC is set
    std::memcpy(&f[84], "DX10", 4);
    put(108, 0x1000);
    put(128, 98);  // BC7_UNORM
    put(132, 3);   // a 2D texture
    put(140, 1);
    f.insert(f.end(), blocks.begin(), blocks.end());
    return f;
}

TEST_F(RefTest, BC7LoadsNativelyAndAsDXT5WithoutBPTC)
{
    ASSERT_TRUE(Open(800, 600));
    if (!(drv->optionFlags & kOptBPTC))
        GTEST_SKIP() << "no BPTC on this context";
    // Blocks as Mesa compresses them, and the texels Mesa decodes from them.
    const int w = 16, h = 16;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    // No channel wraps: red and green end at 16 * 15 = 240, and alpha falls from 255 to 255 - 120
    // = 135.
    for (int i = 0; i < w * h; i++) {
        rgba[size_t(i) * 4] = uint8_t(16 * (i % w));
        rgba[size_t(i) * 4 + 1] = uint8_t(16 * (i / w));
        rgba[size_t(i) * 4 + 2] = 128;
        rgba[size_t(i) * 4 + 3] = uint8_t(255 - 8 * (i % w));
    }
    GLuint scratch = 0;
    glGenTextures(1, &scratch);
    glBindTexture(GL_TEXTURE_2D, scratch);
    // Plain RGBA given with a compressed internal format makes OpenGL do the compression.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGBA_BPTC_UNORM_ARB, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    GLint size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    // 4x4 blocks of 16 bytes each. The fixed 256-byte buffers below depend on this size.
    ASSERT_EQ(size, 256);
    std::vector<uint8_t> blocks(256), decoded(rgba.size());
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
    // This decoded copy is the reference for the DXT5 half, so the loss of the BC7 step itself is
    // not counted there.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, decoded.data());
    glDeleteTextures(1, &scratch);
    std::vector<uint8_t> file = BC7File(blocks, w, h);
    GImage image;
    image.ptr = file.data();
    image.format = GIMAGE_DDS;
    image.count = int(file.size());
    // Keep-size, because this test does not set the texture resolution to 0 as DDSTest does.
    ZRGLTexture* t = drv->NewTexture(&image, kTexKeepSize);
    ASSERT_NE(t, nullptr);
    glBindTexture(GL_TEXTURE_2D, t->texname);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_COMPRESSED_RGBA_BPTC_UNORM_ARB);
    std::vector<uint8_t> back(256);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, back.data());
    EXPECT_EQ(back, blocks);
    // BPTC switched off in glext.ini: decoded by our own decoder and stored as DXT5.
    image.ptr = nullptr;
    // The textures go with the context, but file and decoded are plain memory and serve the second
    // half. The ini key has to be in place before the next Open, where extensions are probed.
    Destroy();
    ini.Put("glext.ini", "GL_ARB_texture_compression_bptc", 0);
    ASSERT_TRUE(Open(800, 600));
    ASSERT_EQ(drv->optionFlags & kOptBPTC, 0u);
    ASSERT_NE(drv->optionFlags & kOptS3TC, 0u);
    image.ptr = file.data();
    image.format = GIMAGE_DDS;
    image.count = int(file.size());
    t = drv->NewTexture(&image, kTexKeepSize);
    // Cleared before the assertion, which may leave the function early.
    image.ptr = nullptr;
    ASSERT_NE(t, nullptr);
    glBindTexture(GL_TEXTURE_2D, t->texname);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(internal, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    std::vector<uint8_t> dxt(rgba.size());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, dxt.data());
    int worst = 0;
    // Finds the largest difference in a single channel of a single texel. Both buffers are RGBA,
    // so equal indices mean the same channel.
    for (size_t i = 0; i < dxt.size(); i++)
        worst = std::max(worst, std::abs(int(dxt[i]) - int(decoded[i])));
    EXPECT_LE(worst, 24);  // DXT5's loss over the BC7 texels
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
