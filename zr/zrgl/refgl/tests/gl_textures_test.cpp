// Textures on Mesa: each format code read back against its converted source, mipmaps and
// size reduction, normal-map renormalisation, the unit caches and the combiner stages.
#include "gl_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zr/display/gimage.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// Opens a driver at 800 x 600 for each test and keeps the image headers that the tests create. The
// pixels stay with the tests, which must keep them alive while NewTexture reads them.
class TextureTest : public RefTest {
protected:
    void SetUp() override
    {
        RefTest::SetUp();
        // A skip in the base SetUp does not end this function, so it has to return here before it
        // tries to open a mode.
        if (IsSkipped())
            return;
        ASSERT_TRUE(Open(800, 600));
        // Compression loses detail and would upset the byte comparisons. Resolution 0 keeps images
        // at their full size.
        drv->optionFlags &= ~kOptTextureCompression;
        drv->textureResolution = 0;
    }
    void TearDown() override
    {
        // The test body has ended, so its local pixel buffers are gone. The pointers are cleared
        // before the headers are deleted, because the headers do not own that memory.
        for (GImage* im : images) {
            im->ptr = nullptr;
            delete im;
        }
        RefTest::TearDown();
    }
    // Builds an image header around the caller's pixels without copying them, and lists it for
    // TearDown. shift is the power of two of the bytes per texel: 2 for four bytes, 1 for two, 0
    // for one.
    GImage* Image(int format, int w, int h, const void* pixels, int shift, unsigned flags = 0)
    {
        auto* im = new GImage;
        images.push_back(im);
        im->ptr = const_cast<void*>(pixels);
        im->format = format;
        im->width = w;
        im->height = h;
        im->shift = shift;
        im->flags = flags;
        return im;
    }
    // Reads one level back with one byte per component, so bytes must equal the number of
    // components in format. The buffer is sized from what GL reports for that level; a level that
    // does not exist has width 0 and gives an empty vector. The bind goes straight to GL, past the
    // driver's own record of bound textures.
    static std::vector<uint8_t> Read(const ZRGLTexture* t, GLenum format, int bytes, int level = 0)
    {
        glBindTexture(GL_TEXTURE_2D, t->texname);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(bytes));
        // GL pads rows to four bytes by default. A row of one- or two-byte texels could then be
        // longer than w * bytes and run past the end of the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // Returns 0 for a level that was not defined, which is how the tests tell whether a mip chain
    // exists.
    static GLint LevelWidth(const ZRGLTexture* t, int level)
    {
        glBindTexture(GL_TEXTURE_2D, t->texname);
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        return w;
    }
    // Counts the glBindTexture calls in the driver's trace log. The count grows only while
    // kOptTrace is set, so a caller compares two readings.
    size_t BindLines() const
    {
        const std::string log = Log("openglerr.log");
        size_t n = 0;
        for (size_t at = log.find("): glBindTexture"); at != std::string::npos; at = log.find("): glBindTexture", at + 1))
            n++;
        return n;
    }
    std::vector<GImage*> images;
};

TEST_F(TextureTest, EveryCodeReadsBackAsItsConvertedSource)
{
    // target is the second index into formatconverter, and so names the layout that the texture is
    // uploaded in. tolerance is the largest difference allowed per channel: a four-bit channel
    // moves in steps of 255 / 15 = 17, a five-bit one in steps of about 8.
    struct Case {
        int code, srcBytes, target;
        GLenum readFormat;
        int readBytes, tolerance;  // the 16-bit internal forms keep five or four bits
    } cases[] = {
        {0, 2, 4, GL_BGRA, 4, 8},         {1, 2, 4, GL_BGRA, 4, 8},       {2, 2, 5, GL_BGRA, 4, 8},
        {3, 2, 5, GL_BGRA, 4, 17},        {4, 4, 4, GL_BGRA, 4, 0},       {5, 4, 5, GL_BGRA, 4, 0},
        {8, 1, 8, GL_LUMINANCE, 1, 0},    {9, 2, 9, GL_LUMINANCE_ALPHA, 2, 0},
    };
    const int w = 16, h = 16;
    std::vector<uint8_t> src(size_t(w) * h * 4);
    // Neighbouring bytes differ, so swapped channels or shifted rows show up. Byte 8, for example,
    // is 8 * 37 + 11 = 307, stored as 51.
    for (size_t i = 0; i < src.size(); i++)
        src[i] = uint8_t(i * 37 + (i >> 3) * 11);
    for (const Case& c : cases) {
        std::vector<uint8_t> input(src.begin(), src.begin() + ptrdiff_t(w * h * c.srcBytes));
        if (c.code == 4)  // 888 texels carry an opaque fourth byte
            for (size_t i = 3; i < input.size(); i += 4)
                input[i] = 255;
        // Turns the source size into a shift: 4 bytes give 2, 2 give 1 and 1 gives 0.
        ZRGLTexture* t = drv->NewTexture(Image(c.code, w, h, input.data(), c.srcBytes == 4 ? 2 : c.srcBytes - 1),
                                         kTexKeepSize);
        ASSERT_NE(t, nullptr) << c.code;
        std::vector<uint8_t> want(size_t(w) * h * size_t(c.readBytes));
        // The expected texels come from running the converter directly. The last two arguments are
        // the row lengths in bytes, so code 0 uses 16 * 4 = 64 for the result and 16 * 2 = 32 for
        // the source.
        formatconverter[c.code][c.target](want.data(), input.data(), w, h, w * c.readBytes, w * c.srcBytes);
        const std::vector<uint8_t> got = Read(t, c.readFormat, c.readBytes);
        ASSERT_EQ(got.size(), want.size()) << c.code;
        int worst = 0;
        for (size_t i = 0; i < got.size(); i++)
            if (c.target != 4 || i % 4 != 3)  // no alpha in the RGB forms
                worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
        EXPECT_LE(worst, c.tolerance) << "code " << c.code;
        EXPECT_EQ(t->width, w);
        drv->DeleteTexture(t);
    }
    // DeleteTexture must also take the texture out of the driver's list.
    EXPECT_EQ(drv->textures.size(), 0u);
    // Codes without a converter onto an upload layout are refused.
    uint8_t px[64] = {};
    for (int code : {6, 7, 13, 14, 15, 16, 26, 29})
        EXPECT_EQ(drv->NewTexture(Image(code, 4, 4, px, 0), 0), nullptr) << code;
}

TEST_F(TextureTest, AFlatHeightMapGivesLevelBumpTexels)
{
    // Bump maps need the shader option and, beside it, either of the two kinds of fragment
    // program.
    if (!(drv->optionFlags & kOptShaders) || !(drv->optionFlags & (kOptFragmentPrograms | kOptATIFragmentShaders)))
        GTEST_SKIP() << "bump maps need fragment programs";
    // Equal heights have no slope, so the normal points straight out of the surface: blue is full
    // at 255, while green and red sit at the middle value 127.
    std::vector<uint8_t> heights(16 * 16, 90);
    ZRGLTexture* t = drv->NewTexture(Image(10, 16, 16, heights.data(), 0), kTexKeepSize);
    ASSERT_NE(t, nullptr);
    const std::vector<uint8_t> got = Read(t, GL_BGRA, 4);
    for (size_t i = 0; i < got.size(); i += 4) {
        ASSERT_EQ(got[i], 255);
        ASSERT_EQ(got[i + 1], 127);
        ASSERT_EQ(got[i + 2], 127);
    }
    // Without programs the bump codes are refused.
    drv->optionFlags &= ~kOptShaders;
    EXPECT_EQ(drv->NewTexture(Image(10, 16, 16, heights.data(), 0), 0), nullptr);
}

TEST_F(TextureTest, MipmapsFromSixteenTexelsAndReductionAboveSixtyFour)
{
    // Large enough for the biggest case; the smaller ones read just the start of it.
    std::vector<uint8_t> px(128 * 128 * 4, 0x80);
    // resolution is the number of halvings asked for. 128 x 128 at 2 becomes 32 x 32 and 128 x 64
    // at 1 becomes 64 x 32, but 64 x 64 at 2 stays as it is. 16 x 8 gets no mipmaps although one
    // side reaches sixteen.
    struct Case {
        int w, h, resolution;
        int wantW, wantH;
        bool mip;
    } cases[] = {
        {8, 8, 0, 8, 8, false},     {16, 8, 0, 16, 8, false},    {16, 16, 0, 16, 16, true},
        {64, 64, 2, 64, 64, true},  {128, 128, 2, 32, 32, true}, {128, 128, 0, 128, 128, true},
        {128, 64, 1, 64, 32, true},
    };
    for (const Case& c : cases) {
        drv->textureResolution = c.resolution;
        GImage* im = Image(5, c.w, c.h, px.data(), 2);
        ZRGLTexture* t = drv->NewTexture(im, kTexMipmaps);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, c.wantW) << c.w << "x" << c.h << " at " << c.resolution;
        EXPECT_EQ(t->height, c.wantH) << c.w << "x" << c.h << " at " << c.resolution;
        // The reduced size is written back into the caller's image, so its width and height may
        // differ after the call.
        EXPECT_EQ(im->width, c.wantW);
        // The texture drops kTexMipmaps when no chain was built, even though the flag was asked
        // for.
        EXPECT_EQ(bool(t->flags & kTexMipmaps), c.mip) << c.w << "x" << c.h;
        EXPECT_EQ(LevelWidth(t, 1) > 0, c.mip) << c.w << "x" << c.h;
        drv->DeleteTexture(t);
    }
    // A stored chain of two levels is completed down to 1x1 by halving the last one.
    std::vector<uint8_t> chain(size_t(32 * 32 + 16 * 16) * 4, 0x40);
    // The image flags carry the number of stored levels from bit 1 up, so 2u << 1 announces two:
    // 32 x 32 and then 16 x 16 in the same buffer. The levels 8, 4, 2 and 1 have to be made.
    ZRGLTexture* t = drv->NewTexture(Image(5, 32, 32, chain.data(), 2, 2u << 1), kTexMipmaps);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LevelWidth(t, 1), 16);
    EXPECT_EQ(LevelWidth(t, 5), 1);
    const std::vector<uint8_t> last = Read(t, GL_BGRA, 4, 5);
    ASSERT_EQ(last.size(), 4u);
    // All the stored texels are 0x40, so averaging them down to one texel must still give 0x40.
    EXPECT_EQ(last[0], 0x40);
}

// The levels gluBuild2DMipmaps makes for a single stored level, against libGLU's own chain.
TEST_F(TextureTest, BuiltMipLevelsMatchLibGLU)
{
    const int n = 32;
    std::vector<uint8_t> px(size_t(n) * n * 4);
    // Scatters the values so that neighbouring texels differ widely. A flat image would hide
    // differences in averaging or rounding.
    for (size_t i = 0; i < px.size(); i++)
        px[i] = uint8_t((i * 2654435761u) >> 13);
    ZRGLTexture* t = drv->NewTexture(Image(5, n, n, px.data(), 2), kTexMipmaps);
    ASSERT_NE(t, nullptr);
    GLuint ref = 0;
    glGenTextures(1, &ref);
    glBindTexture(GL_TEXTURE_2D, ref);
    // gluBuild2DMipmaps returns 0 on success. Format and internal format are fixed here so that
    // the levels can be compared byte for byte.
    ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, n, n, GL_BGRA, GL_UNSIGNED_BYTE, px.data()), 0);
    for (int level = 1; level <= 5; level++) {
        const std::vector<uint8_t> got = Read(t, GL_BGRA, 4, level);
        // Wraps the plain GL name so that Read can be used on it. The driver does not know this
        // texture, so the test deletes the name itself.
        ZRGLTexture r;
        r.texname = ref;
        const std::vector<uint8_t> want = Read(&r, GL_BGRA, 4, level);
        EXPECT_EQ(got, want) << "level " << level;
    }
    glDeleteTextures(1, &ref);
}

TEST_F(TextureTest, NormalMapsAreRenormalisedAtLoadTime)
{
    drv->optionFlags |= kOptNormalizeNormalMaps;
    // Renormalising at load time is tested with shader model 3 off.
    drv->optionFlags &= ~kOptShaderModel3;
    // A byte stands for (b - 127.5) / 127.5. Three equal components just above the middle become 1
    // / sqrt(3) each, and 127.5 + 73.6 is cut to 201; just below the middle, 127.5 - 73.6 is cut
    // to 53.
    struct Case {
        uint8_t in[3], out[3];
    } cases[] = {
        {{128, 128, 128}, {201, 201, 201}},
        {{255, 128, 128}, {254, 127, 127}},
        {{127, 127, 127}, {53, 53, 53}},  // short, still normalised
        {{0, 128, 128}, {0, 127, 127}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px(16 * 16 * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            std::memcpy(&px[i], c.in, 3);
            // Alpha is not part of the normal, so 77 must come through unchanged.
            px[i + 3] = 77;
        }
        ZRGLTexture* t = drv->NewTexture(Image(5, 16, 16, px.data(), 2), kTexNormalMap);
        ASSERT_NE(t, nullptr);
        const std::vector<uint8_t> got = Read(t, GL_BGRA, 4);
        EXPECT_EQ(got[0], c.out[0]) << int(c.in[0]);
        EXPECT_EQ(got[1], c.out[1]) << int(c.in[0]);
        EXPECT_EQ(got[2], c.out[2]) << int(c.in[0]);
        EXPECT_EQ(got[3], 77);
        EXPECT_EQ(px[0], c.in[0]);  // the host's image is left alone
        drv->DeleteTexture(t);
    }
}

TEST_F(TextureTest, TheSameTextureBoundTwiceIsBoundOnce)
{
    uint8_t px[16 * 16 * 4] = {};
    ZRGLTexture* a = drv->NewTexture(Image(5, 16, 16, px, 2), 0);
    ZRGLTexture* b = drv->NewTexture(Image(5, 16, 16, px, 2), 0);
    ASSERT_TRUE(a && b);
    drv->optionFlags |= kOptTrace;
    // The log may already hold binds from before this point, so the test counts the difference.
    // Four SetTexture calls with two changes of texture must give two binds.
    const size_t before = BindLines();
    drv->SetTexture(0, a);
    drv->SetTexture(0, a);
    drv->SetTexture(0, b);
    drv->SetTexture(0, b);
    EXPECT_EQ(BindLines() - before, 2u);  // a, then b
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(unsigned(bound), b->texname);
    drv->optionFlags &= ~kOptTrace;
    // A texture not in the list is left alone; the reset deletes every listed one.
    ZRGLTexture stranger;
    drv->DeleteTexture(&stranger);
    // The names are copied first because UnloadTextures deletes a and b, and their fields must not
    // be read afterwards.
    const GLuint names[2] = {a->texname, b->texname};
    drv->UnloadTextures();
    EXPECT_TRUE(drv->textures.empty());
    EXPECT_FALSE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1]));
}

TEST_F(TextureTest, StageStatesMapOntoTheCombiner)
{
    if (drv->numTextureUnits < 2 || !(drv->optionFlags & kOptEnvCombine))
        GTEST_SKIP() << "needs two units and the combiner";
    // Reads one combiner setting of a given unit. glGetTexEnviv answers for the active unit, so
    // the unit is switched in GL and then put back to the driver's activeUnit; otherwise the
    // driver's record would no longer match GL.
    auto env = [&](int stage, GLenum name) {
        _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + stage));
        GLint v = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, name, &v);
        _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + drv->state->activeUnit));
        return v;
    };
    // ok is the expected return of SetStageState. Refused rows leave name and want at 0, since
    // they are not looked at. States 2, 3 and 26 set the colour sources 0, 1 and 2, states 5 and
    // 27 the alpha sources 0 and 2, and states 1 and 4 the two combine operations.
    struct Case {
        int state;
        unsigned value;
        int ok;
        GLenum name;
        GLint want;
    } cases[] = {
        {2, 0x12, 1, GL_SOURCE0_RGB_ARB, GL_TEXTURE},  // modifier bits ignored
        {3, 0, 1, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB},
        {26, 6, 1, GL_SOURCE2_RGB_ARB, GL_CONSTANT_ARB},
        {5, 1, 1, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB},
        {27, 2, 1, GL_SOURCE2_ALPHA_ARB, GL_TEXTURE},
        {3, 3, 0, 0, 0},  // texture factor
        {2, 4, 0, 0, 0},
        {1, 2, 1, GL_COMBINE_RGB_ARB, GL_REPLACE},
        {1, 7, 1, GL_COMBINE_RGB_ARB, GL_ADD},
        {1, 26, 1, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB},
        {4, 4, 1, GL_COMBINE_ALPHA_ARB, GL_MODULATE},
        {1, 3, 0, 0, 0},
        {9, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drv->SetStageState(1, ZRGL_TEXTURESTAGESTATE(c.state), c.value), c.ok) << c.state << "/" << c.value;
        if (c.ok) {
            EXPECT_EQ(env(1, c.name), c.want) << c.state << "/" << c.value;
        }
    }
    // The unit must also be in combine mode, or GL would ignore the sources and operations set
    // above.
    EXPECT_EQ(env(1, GL_TEXTURE_ENV_MODE), GL_COMBINE_ARB);
    // Dot products only with DOT3; into alpha through the colour combiner's RGBA form (the
    // alpha combiner takes none), with no GL error.
    drv->optionFlags |= kOptDot3;
    EXPECT_EQ(drv->SetStageState(1, ZRGL_TEXTURESTAGESTATE(1), 24), 1);
    EXPECT_EQ(env(1, GL_COMBINE_RGB_ARB), GL_DOT3_RGB_ARB);
    EXPECT_EQ(drv->SetStageState(1, ZRGL_TEXTURESTAGESTATE(4), 24), 1);
    EXPECT_EQ(env(1, GL_COMBINE_RGB_ARB), GL_DOT3_RGBA_ARB);
    // GL_MODULATE is left from the {4, 4} row above: the dot product for alpha changes the colour
    // combiner and leaves the alpha combiner as it was.
    EXPECT_EQ(env(1, GL_COMBINE_ALPHA_ARB), GL_MODULATE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    drv->optionFlags &= ~kOptDot3;
    EXPECT_EQ(drv->SetStageState(1, ZRGL_TEXTURESTAGESTATE(1), 24), 0);
    // Out of range stages and no combiner refuse.
    EXPECT_EQ(drv->SetStageState(drv->numTextureUnits, ZRGL_TEXTURESTAGESTATE(2), 2), 0);
    drv->optionFlags &= ~kOptEnvCombine;
    EXPECT_EQ(drv->SetStageState(0, ZRGL_TEXTURESTAGESTATE(2), 2), 0);
    drv->optionFlags |= kOptEnvCombine;
    // Disable turns this unit and every later one off.
    drv->enable_tex2d(1, GL_TEXTURE_2D);
    EXPECT_EQ(drv->SetStageState(1, ZRGL_TEXTURESTAGESTATE(1), 1), 1);
    // glIsEnabled(GL_TEXTURE_2D) answers for the active unit, so unit 1 is selected for the check
    // and the driver's unit restored after it.
    _glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    _glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + drv->state->activeUnit));
    EXPECT_EQ(drv->ValidateStages(), 1);
}

TEST_F(TextureTest, FilterModeChangesEveryListedTexture)
{
    uint8_t px[32 * 32 * 4] = {};
    ZRGLTexture* mip = drv->NewTexture(Image(5, 32, 32, px, 2), kTexMipmaps);
    ZRGLTexture* flat = drv->NewTexture(Image(5, 32, 32, px, 2), 0);
    ASSERT_TRUE(mip && flat);
    auto param = [](const ZRGLTexture* t, GLenum name) {
        glBindTexture(GL_TEXTURE_2D, t->texname);
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
        return v;
    };
    EXPECT_EQ(drv->SetTexMipFilterMode(0, 2), 0);
    EXPECT_EQ(param(mip, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    // The texture without mipmaps gets the plain filter. A mipmap filter on a texture without a
    // full chain makes it incomplete, and GL would not sample it.
    EXPECT_EQ(param(flat, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(param(mip, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    // 2 gives linear filtering within a level and also sets the anisotropic option; 1 takes the
    // nearest level. Both textures already exist, so the change has to reach them through the
    // driver's list.
    EXPECT_EQ(drv->SetTexMipFilterMode(2, 1), 1);
    EXPECT_NE(drv->optionFlags & kOptAnisotropic, 0u);
    EXPECT_EQ(param(mip, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(param(flat, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(drv->minFilter, unsigned(GL_LINEAR_MIPMAP_NEAREST));
    // Wrap bits of the creation flags.
    ZRGLTexture* clamped = drv->NewTexture(Image(5, 32, 32, px, 2), int(kTexClampS));
    ASSERT_NE(clamped, nullptr);
    EXPECT_EQ(param(clamped, GL_TEXTURE_WRAP_S), GLint(drv->clampMode));
    // The flag clamps S alone, so T must still repeat.
    EXPECT_EQ(param(clamped, GL_TEXTURE_WRAP_T), GL_REPEAT);
}

TEST_F(TextureTest, CubeMapFacesComeFromSixBlocksOneBelowTheOther)
{
    ASSERT_TRUE(drv->optionFlags & kOptCubeMaps);
    const int w = 16;
    // Six 16 x 16 faces make one image of 16 x 96 with four bytes per texel.
    std::vector<uint8_t> faces(size_t(w) * w * 6 * 4);
    for (int f = 0; f < 6; f++)
        for (int i = 0; i < w * w; i++) {
            uint8_t* p = &faces[(size_t(f) * w * w + size_t(i)) * 4];
            // Blue and red tell the faces apart, and green runs from 0 to 255 over the 256 texels
            // of a face, so swapped faces and flipped rows both show. Texel 5 of face 2 starts at
            // byte (2 * 256 + 5) * 4 = 2068.
            p[0] = uint8_t(10 * f), p[1] = uint8_t(i), p[2] = uint8_t(200 - f), p[3] = 255;  // B, G, R, A
        }
    ZRGLTexture* t = drv->NewTexture(Image(5, w, 6 * w, faces.data(), 2), kTexCubeMap);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->target, unsigned(GL_TEXTURE_CUBE_MAP));
    // The width is that of one face; the image height of 96 is split over the six faces.
    EXPECT_EQ(t->width, w);
    glBindTexture(GL_TEXTURE_CUBE_MAP, t->texname);
    std::vector<uint8_t> back(size_t(w) * w * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int f = 0; f < 6; f++) {
        // The six face targets are consecutive values from positive X on, so block f of the image
        // must be face f.
        glGetTexImage(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 0, GL_BGRA, GL_UNSIGNED_BYTE, back.data());
        EXPECT_TRUE(std::equal(back.begin(), back.end(), faces.begin() + ptrdiff_t(f) * w * w * 4)) << "face " << f;
        GLint lw = 0;
        // Level 4 is the last one for 16 texels: 16, 8, 4, 2, 1. The chain is there although
        // kTexMipmaps was not passed.
        glGetTexLevelParameteriv(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 4, GL_TEXTURE_WIDTH, &lw);
        EXPECT_EQ(lw, 1) << "face " << f;  // mipmapped down to 1 x 1
    }
    // An image shorter than six faces, or without cube-map support: refused.
    EXPECT_EQ(drv->NewTexture(Image(5, w, 6 * w - 1, faces.data(), 2), kTexCubeMap), nullptr);
    drv->optionFlags &= ~kOptCubeMaps;
    EXPECT_EQ(drv->NewTexture(Image(5, w, 6 * w, faces.data(), 2), kTexCubeMap), nullptr);
    drv->optionFlags |= kOptCubeMaps;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
