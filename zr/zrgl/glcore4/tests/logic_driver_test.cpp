// Driver logic that needs no display: the key table, the modifier words, the mode-list
// filter, the vendor defaults and the projection and view builders (against GLM).
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

#include "zr/zrgl/glcore4/glcore4.h"
#include "zr/zrgl/winlayer/keymap.h"

TEST(KeyTable, MapsNativeCharacters)
{
    // Columns are the character, virtual key code and native modifier word going in, then the
    // expected return value, key and character. The key and the character are judged apart: 'a'
    // gives both, character 1 gives key 0xF01 with character 0, and 200 gives a character but no
    // key event. Character 16 is told apart by vk alone, so 122 gives 0xF7A and 105 gives nothing.
    struct Case {
        uint8_t c;
        uint16_t vk;
        uint32_t native;
        bool event;
        int key;
        uint8_t ch;
    } cases[] = {
        {'a', 0, 0, true, 'a', 'a'},
        {'~', 0, 0, true, '~', '~'},
        {' ', 0, 0, true, ' ', ' '},
        {8, 0, 0, true, 8, 8},
        {9, 0, 0, true, 9, 9},
        {27, 0, 0, true, 27, 27},
        {13, 0, 0, true, 13, 13},
        {3, 0, kNativeKeypad, true, 13, 13},  // keypad enter
        {3, 0, 0, false, 0, 3},                // character 3 elsewhere: character only
        {1, 0, 0, true, 0xF01, 0},
        {4, 0, 0, true, 0xF04, 0},
        {5, 0, 0, true, 0xF05, 0},
        {6, 0, 0, true, 0xF06, 0},
        {127, 0, 0, true, 0xF06, 0},
        {11, 0, 0, true, 0xF0B, 0},
        {12, 0, 0, true, 0xF0C, 0},
        {28, 0, 0, true, 0xF1C, 0},
        {29, 0, 0, true, 0xF1D, 0},
        {30, 0, 0, true, 0xF1E, 0},
        {31, 0, 0, true, 0xF1F, 0},
        {16, 122, 0, true, 0xF7A, 0},  // F1
        {16, 96, 0, true, 0xF60, 0},   // F5
        {16, 111, 0, true, 0xF6F, 0},  // F12
        {16, 105, 0, false, 0, 0},     // F13: no event
        {2, 0, 0, false, 0, 2},
        {200, 0, 0, false, 0, 200},
    };
    for (const Case& c : cases) {
        // Neither -1 nor 99 is expected by a row, so rows that expect 0 also prove that
        // MapNativeKey writes both outputs, even when it returns false.
        int key = -1;
        uint8_t ch = 99;
        EXPECT_EQ(MapNativeKey(c.c, c.vk, c.native, &key, &ch), c.event) << int(c.c);
        EXPECT_EQ(key, c.key) << int(c.c);
        EXPECT_EQ(ch, c.ch) << int(c.c);
    }
}

TEST(KeyTable, ModifierWords)
{
    EXPECT_EQ(ModifierWordFromNative(kNativeRightShift), 0x80000000u);
    // Two modifiers set two separate bits, 0x40000000 and 0x20000000, which add to the shift bit
    // of the line above without overlap.
    EXPECT_EQ(ModifierWordFromNative(kNativeControl | kNativeRightOption), 0x60000000u);
    EXPECT_EQ(ModifierWordFromNative(kNativeCommand | kNativeCapsLock | kNativeKeypad), 0u);
    // In GLFW these bits are shift, control, alt and super. Four go in and three come out, the
    // same three that the native words above use: 0x80000000 | 0x60000000.
    EXPECT_EQ(ModifierWordFromGLFW(1 | 2 | 4 | 8), 0xE0000000u);
}

TEST(ModeList, FiltersDuplicatesShallowAndLowModesAndSorts)
{
    // Of the nine modes four go: the second 1280x720x32 as a duplicate, 1024x768 for its 16 bits,
    // and 640x480 and 800x539 as too low. 1280x720 at 24 bits is no duplicate of the 32-bit one
    // and stays, which leaves five.
    const ResDepth raw[] = {{1920, 1080, 32}, {800, 600, 32}, {1280, 720, 32}, {1280, 720, 32},
                            {1024, 768, 16},  {1280, 720, 24}, {640, 480, 32}, {1280, 1024, 32},
                            {800, 539, 32}};
    ResDepth list[8];
    const int n = FilterResolutionList(raw, 9, list, 8);
    ASSERT_EQ(n, 5);
    // The order rises by width, then height, then depth: 1280x720x24, 1280x720x32, 1280x1024x32.
    const ResDepth want[] = {{800, 600, 32}, {1280, 720, 24}, {1280, 720, 32}, {1280, 1024, 32}, {1920, 1080, 32}};
    for (int i = 0; i < n; i++) {
        EXPECT_EQ(list[i].width, want[i].width) << i;
        EXPECT_EQ(list[i].height, want[i].height) << i;
        EXPECT_EQ(list[i].bpp, want[i].bpp) << i;
    }
    // The capacity bounds the list.
    EXPECT_EQ(FilterResolutionList(raw, 9, list, 2), 2);
}

TEST(VendorDefaults, ByRendererString)
{
    // Matching goes by parts of the string, and the letter case counts for some of them: "PRO"
    // lifts an Intel board from 0 to 10 lights, "Pro" does not. A null renderer must be accepted
    // and gets 10, 1, 0, as the GeForce 320M does.
    struct Case {
        const char* renderer;
        int lights, shadows, aa;
    } cases[] = {
        {"NVIDIA GeForce GTX 680MX OpenGL Engine", 32, 1, 4},
        {"nvidia gtx amd hybrid", 32, 1, 0},
        {"AMD Radeon R9 M290X OpenGL Engine", 32, 1, 0},
        {"AMD Radeon HD 6970M", 10, 1, 0},
        {"ATI Radeon HD 4850", 2, 1, 0},
        {"NVIDIA GeForce 320M", 10, 1, 0},
        {"Intel HD Graphics 4000", 0, 0, 0},
        {"Intel Iris Pro Graphics", 0, 0, 0},  // "Pro" is not "PRO"
        {"Intel IRIS PRO Graphics", 10, 1, 0},
        {"intel iris PRO", 10, 1, 0},
        // Software rasterisers start as the slowest boards do.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 0, 0, 0},
        {"softpipe", 0, 0, 0},
        {"Mesa X11 Software Rasterizer", 0, 0, 0},
        {"SOFTWARE renderer", 0, 0, 0},
        {nullptr, 10, 1, 0},
    };
    for (const Case& c : cases) {
        const VendorDefaults d = DefaultsForRenderer(c.renderer);
        EXPECT_EQ(d.numdynamiclights, c.lights) << (c.renderer ? c.renderer : "null");
        EXPECT_EQ(d.doshadows, c.shadows) << (c.renderer ? c.renderer : "null");
        EXPECT_EQ(d.aa_mode, c.aa) << (c.renderer ? c.renderer : "null");
    }
}

// Row-major driver matrix against a column-major GLM matrix.
static void ExpectMatrixNear(const zrmatrix& m, const glm::mat4& g, float eps)
{
    // GLM's first index is the column, so the indices swap: the x translation is m[0][3] here and
    // g[3][0] there.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(m[r][c], g[c][r], eps) << "element " << r << "," << c;
}

TEST(Builders, PerspectiveMatchesGLM)
{
    const struct {
        float fov, aspect, n, f;
    } cases[] = {{60, 1, 1, 20000}, {90, 4.0f / 3.0f, 0.5f, 100}, {35, 16.0f / 9.0f, 2, 5000}};
    for (const auto& c : cases) {
        zrmatrix m;
        ASSERT_TRUE(GL4Perspective(m, c.fov, c.aspect, c.n, c.f));
        // GL4Perspective takes its field of view in degrees and GLM takes radians, hence the
        // conversion on one side only.
        ExpectMatrixNear(m, glm::perspective(glm::radians(c.fov), c.aspect, c.n, c.f), 1e-4f);
    }
    zrmatrix m;
    // Worked by hand: 1/tan(45 degrees) is 1 for both scales, -(20000+1)/(20000-1) is about
    // -1.0001 and -2*20000*1/(20000-1) about -2.0001. The -1 in the last row puts -z into w for
    // the perspective divide.
    GL4Perspective(m, 90, 1, 1, 20000);
    EXPECT_NEAR(m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(m[2][2], -1.0001f, 1e-5f);
    EXPECT_NEAR(m[2][3], -2.0001f, 1e-4f);
    EXPECT_EQ(m[3][2], -1.0f);
    // Degenerate parameters leave the matrix alone.
    zrmatrix keep;
    // An aspect of 0, equal near and far planes and a zero angle would each divide by zero.
    // Starting from the identity makes a partial write visible, since a projection would put a
    // nonzero value at [2][3].
    identitymat(keep);
    EXPECT_FALSE(GL4Perspective(keep, 60, 0, 1, 100));
    EXPECT_FALSE(GL4Perspective(keep, 60, 1, 5, 5));
    EXPECT_FALSE(GL4Perspective(keep, 0, 1, 1, 100));
    EXPECT_EQ(keep[0][0], 1.0f);
    EXPECT_EQ(keep[2][3], 0.0f);
}

TEST(Builders, ViewIsMirroredLookAt)
{
    zrmatrix v;
    // Looking along +z with y up, a plain look-at has -x as its right vector. The mirror turns
    // that first row back to +x, so just the z row is negated.
    GL4ViewMatrix(v, gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0));
    const float want[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(v[r][c], want[r][c], 1e-6f);

    // The direction has not unit length and is not perpendicular to up, so this also checks that
    // the builder normalises and squares up its axes as glm::lookAt does.
    const gvector pos(10, -3, 7), dir(1, 2, -0.5f), up(0, 0, 1);
    GL4ViewMatrix(v, pos, dir, up);
    const glm::vec3 p(pos.x, pos.y, pos.z), d(dir.x, dir.y, dir.z), u(up.x, up.y, up.z);
    // The scale stands on the left, so it negates the whole x row of the look-at matrix, its
    // translation included.
    const glm::mat4 ref = glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)) * glm::lookAt(p, p + d, u);
    ExpectMatrixNear(v, ref, 1e-5f);
}

TEST(Builders, OrthoMatchesGLM)
{
    zrmatrix m;
    // The two vectors are opposite corners, (left, bottom, near) and (right, top, far), while GLM
    // takes the bounds in pairs. The x scale is 2/(6+2) = 0.25.
    GL4OrthoMatrix(m, gvector(-2, -1, 0.5f), gvector(6, 3, 40));
    ExpectMatrixNear(m, glm::ortho(-2.0f, 6.0f, -1.0f, 3.0f, 0.5f, 40.0f), 1e-6f);
}

TEST(Gamma, FormulaOverTheSavedTable)
{
    float in[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, out[5];
    // The exponent is 1/((setting+14)/22)^2, so setting 8 gives 22/22 and leaves the curve as it
    // was.
    GammaTable(in, out, 5, 8);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(out[i], in[i]);  // exponent 1: unchanged
    GammaTable(in, out, 5, 0);
    // Setting 0 gives an exponent of about 2.47, which darkens the middle entry from 0.5 to about
    // 0.18; the end at 1 stays put under any exponent.
    EXPECT_NEAR(out[2], std::pow(0.5, 1.0 / ((14.0 / 22) * (14.0 / 22))), 1e-6);
    EXPECT_NEAR(1.0 / ((14.0 / 22) * (14.0 / 22)), 2.47, 0.01);
    EXPECT_LT(out[2], 0.5f);
    EXPECT_EQ(out[4], 1.0f);
    GammaTable(in, out, 5, 19);
    // Setting 19 gives (33/22)^2 = 2.25 and an exponent of about 0.44, which brightens 0.5 to
    // about 0.73.
    EXPECT_NEAR(out[2], std::pow(0.5, 1.0 / ((33.0 / 22) * (33.0 / 22))), 1e-6);
    EXPECT_GT(out[2], 0.5f);
}
