// The UI size, and the field of view and HUD size that follow the window's shape.
#include <gtest/gtest.h>

#include "client/data/configvars.h"
#include "client/data/interfacesize.h"
#include "client/tests/framefixture.h"

TEST(InterfaceSize, FieldOfViewFollowsTheAspect)
{
    const struct {
        float aspect, fov;
    } cases[] = {
        {1.0f, 75.0f}, {4.0f / 3.0f, 75.0f}, {1.4666667f, 70.0f}, {1.6f, 65.0f}, {1.6333333f, 63.5f},
        {5.0f / 3.0f, 62.0f}, {1.7222222f, 61.0f}, {16.0f / 9.0f, 60.0f}, {2.4f, 60.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AspectFieldOfView(c.aspect), c.fov, 1e-3) << c.aspect;
}

TEST(InterfaceSize, HUDSizeTable)
{
    const struct {
        int w, h;
        bool vr;
        int x, y;
    } cases[] = {
        {1920, 1080, false, 900, 675}, {1280, 1024, false, 700, 525},  // the earlier rule wins
        {800, 600, false, 640, 480},   {1280, 720, false, 720, 540},   {1024, 600, false, 720, 540},
        {1366, 768, false, 768, 576},  {1440, 900, false, 768, 576},   {1680, 1050, false, 820, 615},
        {2560, 1024, false, 900, 675}, {2560, 1600, false, 940, 705},  {1600, 1200, false, 700, 525},
        {1000, 1000, false, 700, 525}, {3000, 1000, false, 768, 576},  {1920, 1080, true, 540, 540},
    };
    for (const auto& c : cases) {
        int x = 0, y = 0;
        HUDSizeFor(c.w, c.h, float(c.w) / float(c.h), c.vr, x, y);
        EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
    }
}

namespace {

struct SizeTest : FrameFixture {
    SizeTest() : saved(g_gameSettings) {}
    ~SizeTest() override { g_gameSettings = saved; }
    GameSettings saved;
};

}  // namespace

TEST_F(SizeTest, UpdateFromTheWindow)
{
    const struct {
        int w, h, vr, triple;
        float fov, x, y;
    } cases[] = {
        {1920, 1080, 0, 0, 60.0f, 900, 675},
        {1024, 768, 0, 0, 75.0f, 700, 525},
        {1280, 800, 0, 0, 65.0f, 720, 540},
        // VR mode: the UI is 800 by 500 and the HUD 540 by 540; the field of view still
        // follows the window.
        {1280, 720, 2, 0, 60.0f, 540, 540},
        // Three screens: a third of the UI width decides the HUD, the whole window the
        // field of view.
        {5760, 1080, 0, 1, 60.0f, 900, 675},
    };
    for (const auto& c : cases) {
        gl->m_width = c.w;
        gl->m_height = c.h;
        g_vrMode = c.vr;
        gl->switches[ZRGL_TRIPLESCREEN] = c.triple;
        UpdateAspectFovAndInterfaceSize();
        EXPECT_FLOAT_EQ(g_gameSettings.fov, c.fov) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(sup->GetFOV(), c.fov);
        EXPECT_EQ(g_gameSettings.rHUDxscale, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(g_gameSettings.rHUDyscale, c.y) << c.w << "x" << c.h;
    }
    g_vrMode = 0;
    EXPECT_EQ(GetUIXSize(), 5760.0f);
    g_vrMode = 2;
    EXPECT_EQ(GetUIXSize(), 800.0f);
    EXPECT_EQ(GetUIYSize(), 500.0f);
    g_vrMode = 0;
    // Without a window nothing changes.
    gl->m_width = gl->m_height = 0;
    g_gameSettings.fov = 1;
    UpdateAspectFovAndInterfaceSize();
    EXPECT_EQ(g_gameSettings.fov, 1.0f);
}
