// DDS textures from files ImageMagick writes: every level read back compressed equals the
// file's, levels under the texture resolution are skipped, and without S3TC the top level
// is decoded on the CPU.
#include "gl_fixture.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/zrgl/refgl/dds.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

class DDSTest : public RefTest {
protected:
    void SetUp() override
    {
        RefTest::SetUp();
        if (IsSkipped())
            return;
        if (std::system("command -v convert >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's convert is missing";
        ASSERT_TRUE(Open(800, 600));
        drv->textureResolution = 0;
    }
    void TearDown() override
    {
        image.ptr = nullptr;
        RefTest::TearDown();
    }
    // A DDS file by ImageMagick: a gradient with a half-transparent alpha for DXT5.
    std::vector<uint8_t> Make(const char* compression, int w, int h, int mips)
    {
        char cmd[512];
        std::snprintf(cmd, sizeof cmd,
                      "convert -size %dx%d gradient:red-blue -alpha set -channel A -evaluate set 50%% +channel "
                      "-define dds:compression=%s -define dds:mipmaps=%d made.dds",
                      w, h, compression, mips);
        EXPECT_EQ(std::system(cmd), 0);
        std::ifstream in("made.dds", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    ZRGLTexture* Load(std::vector<uint8_t>& file, int flags = 0)
    {
        image.ptr = file.data();
        image.format = GIMAGE_DDS;
        image.count = int(file.size());
        return drv->NewTexture(&image, flags);
    }
    static std::vector<uint8_t> Compressed(const ZRGLTexture* t, int level)
    {
        glBindTexture(GL_TEXTURE_2D, t->texname);
        GLint size = 0;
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
    ASSERT_NE(drv->optionFlags & kOptS3TC, 0u);
    for (const char* compression : {"dxt1", "dxt5"}) {
        std::vector<uint8_t> file = Make(compression, 64, 32, 6);
        DDSHeader h;
        ASSERT_EQ(ReadDDSHeader(file.data(), file.size(), h), 1);
        DDSLevel levels[32];
        const int n = WalkDDSLevels(h, file.size(), h.mipCount, levels, 32);
        ASSERT_GE(n, 6) << compression;
        ZRGLTexture* t = Load(file);
        ASSERT_NE(t, nullptr) << compression;
        EXPECT_EQ(t->width, 64);
        EXPECT_NE(t->flags & kTexMipmaps, 0u);
        for (int i = 0; i < n; i++) {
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
    drv->optionFlags &= ~(kOptS3TC | kOptTextureCompression);
    ZRGLTexture* t = Load(file, kTexKeepSize);
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> want(32 * 32 * 4);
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
    std::vector<uint8_t> cut(file.begin(), file.begin() + 128 + 100);  // less than the top level
    EXPECT_EQ(Load(cut), nullptr);
    std::vector<uint8_t> unknown = file;
    std::memcpy(&unknown[84], "ZZZZ", 4);
    EXPECT_EQ(Load(unknown), nullptr);
    // A level count past the file is walked only as far as the file goes.
    std::vector<uint8_t> many = file;
    const uint32_t huge = 0xffffffffu;
    std::memcpy(&many[28], &huge, 4);
    ZRGLTexture* t = Load(many);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(drv->textures.size(), 1u);
}

}  // namespace
