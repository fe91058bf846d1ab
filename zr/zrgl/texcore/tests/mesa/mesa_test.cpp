// The block decoders and the halving filter against the system's software GL: the same blocks
// uploaded with glCompressedTexImage2D and read back with glGetTexImage, and gluScaleImage
// halving the same pictures. Runs under a virtual X server.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/bptc/bptc.h"
#include "zr/display/gimage.h"
#include "zr/zrgl/texcore/texcore.h"

namespace {

// Keeps the software GL driver loaded for the whole run: unloaded with the display
// connection, its kept allocations would be reported without a module name that the leak
// checker's suppressions can match.
struct KeepGLDriverLoaded {
    KeepGLDriverLoaded()
    {
        for (const char* p : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
            if (dlopen(p, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
                break;
    }
} s_keepDriver;

class Mesa : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!glfwInit())
            return;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        s_window = glfwCreateWindow(64, 64, "texcore", nullptr, nullptr);
        if (!s_window)
            return;
        glfwMakeContextCurrent(s_window);
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) {
            glfwDestroyWindow(s_window);
            s_window = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        if (s_window)
            glfwDestroyWindow(s_window);
        s_window = nullptr;
        glfwTerminate();
    }
    void SetUp() override
    {
        if (!s_window)
            GTEST_SKIP() << "no GL context";
    }

    // Uploads blocks of a texture of width x 4 and reads it back.
    template <typename T>
    std::vector<T> GLDecode(GLenum internal, const std::vector<uint8_t>& blocks, int width, GLenum format,
                            GLenum type, int components)
    {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, internal, width, 4, 0, GLsizei(blocks.size()), blocks.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<T> out(size_t(width) * 4 * size_t(components));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, format, type, out.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &tex);
        return out;
    }

    static GLFWwindow* s_window;
};
GLFWwindow* Mesa::s_window = nullptr;

std::vector<uint8_t> RandomBlocks(size_t count, size_t blockBytes, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(count * blockBytes);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

constexpr int kBlocks = 512;
constexpr int kWidth = kBlocks * 4;

// Texel (x, y) of our decoder's output for a strip of blocks 4 texels high.
template <typename Decode>
std::vector<uint8_t> OurDecode(Decode decode, const std::vector<uint8_t>& blocks)
{
    std::vector<uint8_t> out(size_t(kWidth) * 4 * 4);
    decode(blocks.data(), out.data(), kWidth, 4, 2);
    return out;
}

// Mesa's own integer rounding differs from ours by up to 2 in red, blue, alpha and the RGTC
// channels (Pillow and libsquish, which round like us, are held to 1 in the DDS tests); green
// follows our own formula and stays within 6.
TEST_F(Mesa, DxtColourAndAlphaWithinTwoGreenWithinSix)
{
    struct Case {
        GLenum internal;
        size_t blockBytes;
        void (*decode)(const void*, void*, int, int, int);
    } cases[] = {
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, decompressDXT1},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16, decompressDXT3},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, decompressDXT5},
    };
    int seed = 1;
    for (const Case& c : cases) {
        std::vector<uint8_t> blocks = RandomBlocks(kBlocks, c.blockBytes, unsigned(seed++));
        auto mesa = GLDecode<uint8_t>(c.internal, blocks, kWidth, GL_BGRA, GL_UNSIGNED_BYTE, 4);
        auto ours = OurDecode(c.decode, blocks);
        int worst[4] = {};
        for (size_t i = 0; i < mesa.size(); i++)
            worst[i % 4] = std::max(worst[i % 4], std::abs(int(mesa[i]) - int(ours[i])));
        EXPECT_LE(worst[0], 2) << c.internal;
        EXPECT_LE(worst[1], 6) << c.internal;
        EXPECT_LE(worst[2], 2) << c.internal;
        EXPECT_LE(worst[3], 2) << c.internal;
    }
}

TEST_F(Mesa, RgtcChannelsWithinTwo)
{
    std::vector<uint8_t> b4 = RandomBlocks(kBlocks, 8, 11);
    auto mesa4 = GLDecode<uint8_t>(GL_COMPRESSED_RED_RGTC1, b4, kWidth, GL_RED, GL_UNSIGNED_BYTE, 1);
    auto ours4 = OurDecode(decompressATI1, b4);
    int worst = 0;
    for (size_t i = 0; i < mesa4.size(); i++)
        for (size_t c = 0; c < 4; c++)
            worst = std::max(worst, std::abs(int(mesa4[i]) - int(ours4[i * 4 + c])));
    EXPECT_LE(worst, 2);
    std::vector<uint8_t> b5 = RandomBlocks(kBlocks, 16, 12);
    auto mesa5 = GLDecode<uint8_t>(GL_COMPRESSED_RG_RGTC2, b5, kWidth, GL_RG, GL_UNSIGNED_BYTE, 2);
    auto ours5 = OurDecode([](const void* b, void* o, int w, int h, int s) { decompressATI2(b, o, w, h, s, false); }, b5);
    worst = 0;
    for (size_t i = 0; i < mesa5.size() / 2; i++)
        for (size_t c = 0; c < 4; c++)
            worst = std::max(worst, std::abs(int(mesa5[i * 2 + c % 2]) - int(ours5[i * 4 + c])));
    EXPECT_LE(worst, 2);
}

// Random blocks of one BC7 mode (the mode bits forced).
std::vector<uint8_t> Bc7Blocks(int mode, unsigned seed)
{
    std::vector<uint8_t> blocks = RandomBlocks(kBlocks, 16, seed);
    for (size_t b = 0; b < kBlocks; b++) {
        uint8_t& first = blocks[b * 16];
        first = uint8_t((first & ~((2u << mode) - 1)) | (1u << mode));
    }
    return blocks;
}

TEST_F(Mesa, Bc7EveryModeExactly)
{
    for (int mode = 0; mode < 8; mode++) {
        std::vector<uint8_t> blocks = Bc7Blocks(mode, 100 + unsigned(mode));
        auto mesa = GLDecode<uint8_t>(GL_COMPRESSED_RGBA_BPTC_UNORM, blocks, kWidth, GL_BGRA, GL_UNSIGNED_BYTE, 4);
        auto ours = OurDecode(decompressBC7, blocks);
        size_t bad = 0;
        for (size_t i = 0; i < mesa.size(); i++)
            bad += mesa[i] != ours[i];
        EXPECT_EQ(bad, 0u) << "mode " << mode;
    }
}

// The BC6H mode codes in the layer's order.
const unsigned kBc6Codes[14] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15};

TEST_F(Mesa, Bc6hEveryModeBothSignsExactly)
{
    for (int sign = 0; sign < 2; sign++) {
        for (int mode = 0; mode < 14; mode++) {
            std::vector<uint8_t> blocks = RandomBlocks(kBlocks, 16, 200 + unsigned(mode) + 50u * unsigned(sign));
            const unsigned bits = mode < 2 ? 2 : 5;
            for (size_t b = 0; b < kBlocks; b++) {
                uint8_t& first = blocks[b * 16];
                first = uint8_t((first & ~((1u << bits) - 1)) | kBc6Codes[mode]);
            }
            GLenum internal = sign ? GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT : GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT;
            auto mesa = GLDecode<uint16_t>(internal, blocks, kWidth, GL_RGB, GL_HALF_FLOAT, 3);
            std::vector<uint16_t> ours(size_t(kWidth) * 4 * 4);
            (sign ? decompressBC6_S : decompressBC6_U)(blocks.data(), ours.data(), kWidth, 4, 2);
            size_t bad = 0, first = 0;
            for (size_t t = 0; t < size_t(kWidth) * 4; t++)
                for (size_t c = 0; c < 3; c++)
                    if (mesa[t * 3 + c] != ours[t * 4 + c]) {
                        if (!bad)
                            first = t;
                        bad++;
                    }
            EXPECT_EQ(bad, 0u) << (sign ? "signed" : "unsigned") << " mode " << mode << " first texel " << first
                               << " mesa " << std::hex << mesa[first * 3] << " ours " << ours[first * 4];
        }
    }
}

// gluBuild2DMipmaps halves unsigned-byte levels with its own box filter; level 1 read back
// must equal ours.
TEST_F(Mesa, HalvingMatchesGluMipmaps)
{
    std::mt19937 rng(7);
    struct Case {
        int components, width, height;
    } cases[] = {{4, 16, 8}, {3, 8, 8}, {1, 32, 2}, {4, 8, 1}, {1, 1, 16}, {2, 4, 4}};
    const GLenum formats[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
    for (const Case& c : cases) {
        std::vector<uint8_t> in(size_t(c.width * c.height * c.components));
        for (auto& b : in)
            b = uint8_t(rng());
        const int nw = c.width > 1 ? c.width / 2 : 1, nh = c.height > 1 ? c.height / 2 : 1;
        std::vector<uint8_t> glu(size_t(nw * nh * c.components)), ours(glu.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        const GLenum f = formats[c.components];
        ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(f), c.width, c.height, f, GL_UNSIGNED_BYTE, in.data()), 0);
        glGetTexImage(GL_TEXTURE_2D, 1, f, GL_UNSIGNED_BYTE, glu.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glDeleteTextures(1, &tex);
        halveImage_ubyte(c.components, c.width, c.height, in.data(), ours.data(), c.width * c.components,
                         c.components);
        EXPECT_EQ(glu, ours) << c.components << " " << c.width << "x" << c.height;
    }
}

// A frame read back the way the renderer hands it to the screenshot command (blue, green,
// red, alpha, bottom row first) and written with the screenshot's arguments: the file shows
// the frame upright in its own colours.
TEST_F(Mesa, ScreenshotOfAFrameIsUprightWithItsColours)
{
    glfwSetWindowSize(s_window, 64, 32);
    glViewport(0, 0, 64, 32);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);  // blue
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 16, 16, 16);  // the top-left quarter (GL counts rows from the bottom)
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(48, 0, 16, 16);  // the bottom-right quarter
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    std::vector<uint8_t> frame(64 * 32 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 32, GL_BGRA, GL_UNSIGNED_BYTE, frame.data());
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const std::string path = std::string(KR_BUILD_DIR) + "/texcore_screenshot.png";
    ASSERT_EQ(WritePNGFile(path.c_str(), 64, 32, 64 * 4, 24, frame.data(), true, true), 1);
    GImage shot;
    ASSERT_EQ(shot.loadfile(path.c_str()), 0);
    ASSERT_EQ(shot.width, 64);
    ASSERT_EQ(shot.height, 32);
    auto at = [&](int x, int y) {
        uint32_t v;
        memcpy(&v, static_cast<uint8_t*>(shot.ptr) + (y * 64 + x) * 4, 4);
        return v;
    };
    EXPECT_EQ(at(2, 2), 0xFFFF0000u);    // red, top left
    EXPECT_EQ(at(60, 30), 0xFF00FF00u);  // green, bottom right
    EXPECT_EQ(at(60, 2), 0xFF0000FFu);   // blue elsewhere
}

}  // namespace
