// The driver's pure parts: the extension-list match, the mode list and lookup, the gamma
// curve and the matrix builders, without a display.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <vector>

#include "platform/osglue/osglue.h"
#include "zr/zrgl/refgl/refgl.h"

// Compares the driver's display-independent helpers with fixed tables, injected display modes and
// GLM. The helpers take their input as arguments, except for the mode list, which reads modes
// injected into the OS layer and so needs a fixture to remove them again. The extension cases
// guard against plain substring matching, where a longer name or an empty one would count as a
// hit.
TEST(ExtensionList, MatchesNamesThatEndWhereTheListedOneEnds)
{
    struct Case {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_EXT_texture3D GL_ARB_multitexture", "GL_EXT_texture", false},  // only a longer name
        {"GL_EXT_texture3D GL_EXT_texture", "GL_EXT_texture", true},        // last
        {"GL_EXT_texture GL_EXT_texture3D", "GL_EXT_texture", true},        // alone, first
        {"GL_EXT_texture3D GL_EXT_texture GL_X", "GL_EXT_texture", true},   // after a longer one
        {"GL_EXT_texture_edge_clamp ", "GL_EXT_texture_edge_clamp", true},  // trailing blank
        {"", "GL_EXT_texture", false},
        {nullptr, "GL_EXT_texture", false},
        {"GL_EXT_texture", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionInList(c.list, c.name), c.found) << (c.list ? c.list : "(null)") << " / " << c.name;
}

TEST(Helpers, ClampAndClosestMode)
{
    // The arguments are low, high, value, in that order, not value first.
    EXPECT_EQ(clamp(0, 16, 40), 16);
    EXPECT_EQ(clamp(0, 19, -3), 0);
    EXPECT_EQ(clamp(-1, 3, 2), 2);
    ZRGLDispMode m[4] = {{800, 600, 32, 2, 0}, {1024, 768, 16, 1, 0}, {1024, 768, 32, 2, 0}, {1280, 720, 32, 2, 0}};
    ZRGLDispInfo info{"x", nullptr, nullptr, m, 4};
    // The result is an index into the mode array, with -1 for no match. The size must match
    // exactly; only the depth may differ, and then the last entry of that size is taken.
    EXPECT_EQ(FindClosestMode(1024, 768, 32, &info), 2);  // exact
    EXPECT_EQ(FindClosestMode(1024, 768, 16, &info), 1);
    EXPECT_EQ(FindClosestMode(1024, 768, 24, &info), 2);  // the last of that size
    EXPECT_EQ(FindClosestMode(640, 480, 32, &info), -1);
    EXPECT_EQ(FindClosestMode(800, 600, 32, nullptr), -1);
    // This system reports a current version: no old-system workaround.
    EXPECT_EQ(CheckMacOSX(), 0x1099);
}

class ModeList : public ::testing::Test {
protected:
    // Injected modes outlive the test that set them, so they are removed here before other tests
    // ask for the mode list.
    void TearDown() override { OSDisplayInjectModes(nullptr, 0); }
};

TEST_F(ModeList, KeepsSixteenBitModesDropsLowOnesDeduplicatesAndSorts)
{
    const OSDisplayMode raw[] = {
        {1280, 1024, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75},  // two refresh rates
        {1024, 768, 16, 60},  {800, 500, 32, 60},                        // too low
        {800, 600, 8, 60},    {1920, 1080, 32, 60}, {800, 600, 32, 60},
    };
    OSDisplayInjectModes(raw, int(std::size(raw)));
    ResDepth list[64] = {};
    const int n = BuildResolutionList(list, 64);
    // The refresh rate is not part of an entry, so the 60 and 75 Hz modes become one. The 8-bit
    // mode is dropped, and 16 bits sorts before 32 at the same size.
    const std::vector<std::vector<int>> want = {
        {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}, {1280, 1024, 32}, {1920, 1080, 32}};
    ASSERT_EQ(n, int(want.size()));
    for (int i = 0; i < n; i++)
        EXPECT_EQ((std::vector<int>{list[i].width, list[i].height, list[i].bpp}), want[size_t(i)]) << i;
}

TEST_F(ModeList, StopsAtTheCapacityAndAnswersZeroWithoutModes)
{
    std::vector<OSDisplayMode> raw;
    // Widths run from 1000 to 1099 without duplicates, so 64 slots hold 1000 to 1063 and the rest
    // must not be written.
    for (int i = 0; i < 100; i++)
        raw.push_back({1000 + i, 600, 32, 60});
    OSDisplayInjectModes(raw.data(), int(raw.size()));
    ResDepth list[64] = {};
    EXPECT_EQ(BuildResolutionList(list, 64), 64);
    EXPECT_EQ(list[63].width, 1063);

    OSDisplayInjectModes(nullptr, -1);
    // Capturing has to begin before the call, since the message is printed while the list is being
    // built.
    testing::internal::CaptureStdout();
    EXPECT_EQ(BuildResolutionList(list, 64), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: CGDisplatAvailableModes returned NULL.\n");
}

TEST(Gamma, EightKeepsTheCurveOthersRaiseToOneOverASquared)
{
    std::vector<float> in(256), out(256);
    for (int i = 0; i < 256; i++)
        in[size_t(i)] = float(i) / 255.0f;
    // At 8 the factor is (8 + 14) / 22 = 1, so the exponent is 1 and the curve is unchanged.
    RefGammaTables(in.data(), out.data(), 256, 8);
    for (int i = 0; i < 256; i++)
        EXPECT_FLOAT_EQ(out[size_t(i)], in[size_t(i)]);
    // The two ends of the range bend opposite ways: 0 gives an exponent of about 2.47 and darkens,
    // 19 gives a = 1.5 and about 0.44, which brightens. Black and white stay fixed because 0 and 1
    // keep their value under a positive exponent.
    for (int g : {0, 19}) {
        RefGammaTables(in.data(), out.data(), 256, g);
        const double a = (g + 14) / 22.0;
        EXPECT_NEAR(out[128], std::pow(128.0 / 255.0, 1.0 / (a * a)), 1e-6) << g;
        EXPECT_FLOAT_EQ(out[0], 0.0f);
        EXPECT_FLOAT_EQ(out[255], 1.0f);
    }
}

// Row-major with column vectors against GLM's column-major matrices: m[r][c] == g[c][r].
static void ExpectSame(const zrmatrix& m, const glm::mat4& g, float tol = 1e-5f)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(m[r][c], g[c][r], tol) << r << "," << c;
}

TEST(Matrices, LookAtAndProjectionsAgreeWithGLM)
{
    zrmatrix m;
    // Starting from identity makes the result the bare view matrix, whether the builder overwrites
    // its argument or multiplies onto it.
    identitymat(m);
    ___gluLookAt(m, 1, 2, 3, 4, 2, -1, 0, 1, 0);
    ExpectSame(m, glm::lookAtRH(glm::vec3(1, 2, 3), glm::vec3(4, 2, -1), glm::vec3(0, 1, 0)));

    zrmatrix p;
    identitymat(p);
    ___gluPerspective(60, 4.0f / 3.0f, 1, 20000, p);
    ExpectSame(p, glm::perspectiveRH_NO(glm::radians(60.0f), 4.0f / 3.0f, 1.0f, 20000.0f));
    // Worked by hand: 1 / (tan 30 x 4/3) = 1.299038, -20001 / 19999 = -1.0001 and -40000 / 19999 =
    // -2.0001. The last sits at row 2, column 3, which also pins the storage order.
    EXPECT_NEAR(p[0][0], 1.299038f, 1e-5f);
    EXPECT_NEAR(p[2][2], -1.000100f, 1e-5f);
    EXPECT_NEAR(p[2][3], -2.000100f, 1e-4f);
}
