// Display modes against a renderer whose mode table and refusals each case chooses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/screen.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/recordingrenderer.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

RecordingRenderer* s_next = nullptr;

void* MakeRenderer(void*) { return static_cast<ZRGL*>(s_next); }
void DestroyRenderer(void* p) { delete static_cast<ZRGL*>(p); }

DriverInfo s_info = {"Mode test ZRGL driver", 138, 0, ZRDRIVER_RENDERER, 1, MakeRenderer, DestroyRenderer, nullptr};
DriverInfo* s_list[] = {&s_info, nullptr};

// A supervisor without plug-ins whose renderer is a RecordingRenderer with the given modes.
struct ModeFixture : testing::Test {
    TempWorkDir dir;
    CaptureLog log{1};
    ZRSupervisor sup{nullptr, nullptr};
    RecordingRenderer* gl = nullptr;

    void Use(const std::vector<ZRGLDispMode>& modes)
    {
        s_next = gl = new RecordingRenderer(nullptr, nullptr, "Mode test ZRGL driver");
        gl->SetModes(modes);
        ASSERT_EQ(sup.RegisterDrivers(s_list, nullptr), 1);
        ASSERT_EQ(sup.SetVideoDriver(&s_info), 1);  // no renderer yet: select and install
        ASSERT_EQ(sup.GetDirectVideoDriver(), gl);
        log.Clear();
    }
};

ZRGLDispMode M(int w, int h, int bpp) { return {w, h, bpp, bpp == 16 ? 1 : 2, 0}; }

}  // namespace

TEST_F(ModeFixture, ClosestModeByDistance)
{
    Use({M(1024, 768, 32), M(1280, 800, 32), M(1024, 768, 16)});
    EXPECT_EQ(sup.FindClosestMode(1000, 700, 32), 0);  // distance 92
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "Note: Didn't find exact match for 1000x700x32.",
                               "Here are the available modes:",
                               " 0) 1024x768x32",
                               " 1) 1280x800x32",
                               " 2) 1024x768x16",
                               "and it picked mode 0",
                           }));
    log.Clear();
    EXPECT_EQ(sup.FindClosestMode(1024, 768, 16), 2);  // exact: no lines
    EXPECT_EQ(log.m_text, "");
    // Fewer bits cost one more than their difference: 24 -> 32 costs 8, 24 -> 16 costs 9.
    EXPECT_EQ(sup.FindClosestMode(1024, 768, 24), 0);
    log.Clear();
    EXPECT_EQ(sup.FindClosestMode(2000, 2000, 32), -1);
    EXPECT_TRUE(log.Has("and it picked mode -1"));
}

TEST_F(ModeFixture, FewerBitsAndTies)
{
    Use({M(1024, 768, 16)});
    EXPECT_EQ(sup.FindClosestMode(800, 600, 32), 0);  // 224 + 168 + 17 = 409
    gl->SetModes({M(800, 600, 16), M(800, 600, 48)});
    // Distances 17 (16 bits) and 16 (48 bits): the deeper mode is nearer.
    EXPECT_EQ(sup.FindClosestMode(800, 600, 32), 1);
    gl->SetModes({M(801, 600, 32), M(800, 601, 32)});
    EXPECT_EQ(sup.FindClosestMode(800, 600, 32), 0);  // equal distance: the earlier mode
}

TEST_F(ModeFixture, NoRendererOrNoDisplayInformation)
{
    EXPECT_EQ(sup.FindClosestMode(640, 480, 32), -3);
    EXPECT_EQ(sup.SetVideoMode(0, "Kestrune"), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "SetVideoMode failed, line 39: m_currentvideodriverinfo=(nil), m_directvideodriver=(nil)");
    Use({M(640, 480, 32)});
    gl->m_noDispInfo = true;
    EXPECT_EQ(sup.FindClosestMode(640, 480, 32), -2);
}

TEST_F(ModeFixture, SetsAModeAndCopiesItsRecord)
{
    Use({M(640, 480, 32), M(1024, 768, 16)});
    EXPECT_EQ(sup.SetVideoMode(1, "Kestrune"), 1);
    EXPECT_EQ(gl->m_mode, 1);
    EXPECT_EQ(sup.GetCurrentModeRecord().width, 1024);
    EXPECT_EQ(sup.GetCurrentModeRecord().kind, 1);
    EXPECT_FLOAT_EQ(sup.GetInverseAspect(), 768.0f / 1024.0f);
    EXPECT_STREQ(sup.GetWindowTitle(), "Kestrune");

    // The mode already set: nothing is touched.
    int closes = gl->m_closeCalls, sets = gl->m_setModeCalls;
    EXPECT_EQ(sup.SetVideoMode(1, nullptr), 1);
    EXPECT_EQ(gl->m_closeCalls, closes);
    EXPECT_EQ(gl->m_setModeCalls, sets);
}

TEST_F(ModeFixture, RefusedModeFallsBackToThePreviousOne)
{
    Use({M(640, 480, 32), M(800, 600, 32), M(1024, 768, 32)});
    ASSERT_EQ(sup.SetVideoMode(1, "Kestrune"), 1);
    gl->m_refused = {2};
    EXPECT_EQ(sup.SetVideoMode(2, nullptr), 1);
    EXPECT_EQ(gl->m_mode, 1);
    EXPECT_EQ(sup.GetCurrentModeRecord().width, 800);
    EXPECT_EQ(log.m_text, "");

    // Both refused: logged with line 92.
    gl->m_refused = {1, 2};
    EXPECT_EQ(sup.SetVideoMode(2, nullptr), 0);
    EXPECT_TRUE(log.Has("SetVideoMode failed, line 92. mode = 2, oldmode = 1"));
    EXPECT_EQ(gl->m_mode, -1);

    // Without a previous mode the fallback is mode 0.
    gl->m_refused = {2};
    EXPECT_EQ(sup.SetVideoMode(2, nullptr), 1);
    EXPECT_EQ(gl->m_mode, 0);
}

TEST_F(ModeFixture, NegativeModesUseTheCurrentSize)
{
    Use({M(640, 480, 32), M(800, 600, 32)});
    ASSERT_EQ(sup.SetVideoMode(1, "Kestrune"), 1);
    // A size larger than every mode: the mode closest to the renderer's current size.
    EXPECT_EQ(sup.SetVideoMode(sup.FindClosestMode(4000, 3000, 32), nullptr), 1);
    EXPECT_EQ(gl->m_mode, 1);

    // No mode fits the current size either: line 60; -1 then starts again with mode 0.
    gl->m_width = 5000;
    gl->m_height = 5000;
    log.Clear();
    EXPECT_EQ(sup.SetVideoMode(-1, nullptr), 1);
    EXPECT_TRUE(log.Has("SetVideoMode failed, line 60, mode 5000x5000x32, -1"));
    EXPECT_EQ(gl->m_mode, 0);
    gl->m_width = 5000;
    gl->m_height = 5000;
    log.Clear();
    EXPECT_EQ(sup.SetVideoMode(-2, nullptr), 0);
    EXPECT_TRUE(log.Has("SetVideoMode failed, line 60, mode 5000x5000x32, -1"));
}

TEST_F(ModeFixture, OpenWindowFromTheSettings)
{
    dir.WriteFile("config.ini", "[Kestrune]\nxres=800\nyres=600\nbpp=32\n");
    Use({M(640, 480, 32), M(800, 600, 32), M(1024, 768, 32)});
    EXPECT_EQ(sup.OpenWindow("Kestrune"), 1);
    EXPECT_EQ(gl->m_mode, 1);
    EXPECT_EQ(log.m_text, "");
}

TEST_F(ModeFixture, OpenWindowAtTheScreenSizeWithoutSettings)
{
    Use({M(640, 480, 32), M(800, 600, 32), M(1024, 768, 32), M(8192, 8192, 32)});
    testing::internal::CaptureStdout();
    EXPECT_EQ(sup.OpenWindow("Kestrune"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    int w = -1, h = -1;
    size_t at = out.find("GetDisplaySize 1 returned ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(sscanf(out.c_str() + at, "GetDisplaySize 1 returned %dx%d\n", &w, &h), 2) << out;
    EXPECT_GE(w, 0);
    EXPECT_GE(h, 0);
    // The screen's size at 32 bits: the smallest mode that holds it (0 x 0 without a screen).
    int expect = w <= 640 && h <= 480 ? 0 : w <= 800 && h <= 600 ? 1 : w <= 1024 && h <= 768 ? 2 : 3;
    EXPECT_EQ(gl->m_mode, expect);
}

TEST_F(ModeFixture, OpenWindowInVRModeUsesThePanel)
{
    dir.WriteFile("config.ini", "[Kestrune]\nxres=1024\nyres=768\nbpp=32\n");
    Use({M(640, 480, 32), M(1024, 768, 32)});
    g_vrMode = 1;
    g_simulatedVR = 0;
    // The simulated layer's panel is 0 x 0 (and 0 bits): the screen size is used.
    testing::internal::CaptureStdout();
    EXPECT_EQ(sup.OpenWindow("Kestrune"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    g_vrMode = 0;
    EXPECT_NE(out.find("GetDisplaySize 1 returned"), std::string::npos);
}

TEST_F(ModeFixture, UpdateModeInfo)
{
    Use({M(640, 480, 32), M(1280, 720, 32)});
    ASSERT_EQ(sup.SetVideoMode(0, "Kestrune"), 1);
    gl->SetMode(1, nullptr);  // the driver changed its mode by itself (options)
    sup.UpdateModeInfo();
    EXPECT_EQ(sup.GetCurrentModeRecord().width, 1280);
    EXPECT_FLOAT_EQ(sup.GetInverseAspect(), 720.0f / 1280.0f);
}

TEST_F(ModeFixture, UpdateModeInfoWithoutAModeAsserts)
{
    Use({M(640, 480, 32)});
    // The assertion routine reports on standard output.
    EXPECT_DEATH((dup2(2, 1), sup.UpdateModeInfo()), "Assertion failed!\nzr/supervisor/setmodes:[0-9]+\nExpression: vidmode>=0");
}

// Without a window system the main screen counts as absent: 0 x 0.
TEST(PlatformScreen, NoDisplayGivesZeroSize)
{
    const char* old = getenv("DISPLAY");
    std::string saved = old ? old : "";
    setenv("DISPLAY", ":65000", 1);  // no server there
    PlatformScreenSize size = PlatformGetMainScreenSize();
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
}
