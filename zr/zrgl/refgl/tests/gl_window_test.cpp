// The window layer: presentation through the render-target pair, the display gamma, the
// window-mode switch and the clipboard.
#include "gl_fixture.h"

#include <cmath>
#include <vector>

TEST_F(RefTest, RenderTargetsAreLetterboxedOntoTheWindow)
{
    ini.Put("config.ini", "windowmode", 1);
    ini.Put("config.ini", "rt_width", 1600);
    ini.Put("config.ini", "rt_height", 900);
    ASSERT_TRUE(Open(1920, 1200));
    EXPECT_EQ(drv->use_rt, 1);
    EXPECT_EQ(drv->rtOffsetX, 0);
    EXPECT_EQ(drv->rtOffsetY, 120);
    EXPECT_EQ(drv->m_width, 1600);  // the mode size becomes the target's
    EXPECT_EQ(drv->m_height, 900);
    ASSERT_TRUE(drv->rtFramebuffer[0] && drv->rtFramebuffer[1]);
    const std::string info = Log("openglinfo.log");
    EXPECT_NE(info.find("Using 1600x900x24bit render target\n"), std::string::npos);
    EXPECT_NE(info.find("Using depth renderbuffer\n"), std::string::npos);
    EXPECT_NE(info.find("viewport: 1600x900, (diff = 0x120), screen=1920x1200\n"), std::string::npos);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ((std::vector<int>(vp, vp + 4)), (std::vector<int>{0, 0, 1600, 900}));

    // A red frame is drawn into the target and scaled into the middle of the window.
    const int first = drv->rtIndex;
    drv->SetClearColor(1, 0, 0, 1);
    drv->CLS(3);
    drv->SetClearColor(0, 0, 1, 1);  // the bars get the clear colour of the moment
    EXPECT_EQ(drv->Flip(), 1);
    EXPECT_EQ(drv->rtIndex, 1 - first);
    EXPECT_EQ(drv->glViewportCache[1], 0.0f);  // back on the target: (0, 0, 1600, 900)
    EXPECT_EQ(drv->glViewportCache[2], 1600.0f);
    // The window's buffer still holds the presented picture after the swap.
    _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glReadBuffer(GL_BACK);
    uint8_t bar[4] = {}, middle[4] = {};
    glReadPixels(960, 30, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bar);      // below the picture
    glReadPixels(960, 600, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);  // inside (60 .. 1140)
    EXPECT_EQ(bar[0], 0);
    EXPECT_EQ(bar[2], 255);
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[1], 0);
    _glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, drv->rtFramebuffer[drv->rtIndex]);
}

TEST_F(RefTest, RenderTargetOffsetsWhenTheWindowIsWide)
{
    ini.Put("config.ini", "windowmode", 1);
    ini.Put("config.ini", "rt_width", 800);
    ini.Put("config.ini", "rt_height", 600);
    ini.Put("config.ini", "rt_bits", 16);
    ini.Put("config.ini", "use_rt", 1);
    ASSERT_TRUE(Open(1280, 720));
    // 1280 / 800 x 600 = 960 > 720: the bars go left and right, 1280 - 720 / 600 x 800 = 320.
    EXPECT_EQ(drv->rtOffsetY, 0);
    EXPECT_EQ(drv->rtOffsetX, 320);
    EXPECT_NE(Log("openglinfo.log").find("Using 800x600x16bit render target\n"), std::string::npos);
    drv->CloseDisp();
    EXPECT_EQ(drv->rtFramebuffer[0], 0u);
}

TEST_F(RefTest, GammaEightGivesTheSavedTablesBack)
{
    ASSERT_TRUE(Make());
    ASSERT_GT(gsampleCount, 0);
    float r[256], g[256], b[256];
    drv->SetGamma(0);
    ASSERT_EQ(OSDisplayGetTransfer(r, g, b, 256), gsampleCount);
    const double a = 14.0 / 22.0;
    EXPECT_NEAR(r[128], std::pow(gOriginalRedTable[128], 1.0 / (a * a)), 1e-6);
    drv->SetGamma(8);
    OSDisplayGetTransfer(r, g, b, 256);
    for (int i = 0; i < gsampleCount; i++) {
        EXPECT_FLOAT_EQ(r[i], gOriginalRedTable[i]) << i;
        EXPECT_FLOAT_EQ(b[i], gOriginalBlueTable[i]) << i;
    }
}

TEST_F(RefTest, WindowModeSwitchAndItsFailure)
{
    ini.Put("config.ini", "windowmode", 1);
    ASSERT_TRUE(Open(800, 600));
    const int mode = drv->GetMode();
    drv->SetWindowmode(1);  // the same: nothing
    EXPECT_EQ(WINDOWMODE, 1);
    drv->SetWindowmode(0);
    EXPECT_EQ(WINDOWMODE, 0);
    EXPECT_EQ(drv->displayOpen, 1);
    EXPECT_EQ(drv->GetMode(), mode);
    EXPECT_STREQ(drv->windowTitle, "refgl test");
    // Full screen at the 1280x720 screen's own mode, larger than the mode: drawn through
    // the render targets.
    EXPECT_EQ(drv->use_rt, 1);
    EXPECT_EQ(drv->fbWidth, 1280);
    EXPECT_EQ(Log("openglerr.log").find("agl_glfw"), std::string::npos);

    // A windowed mode GLFW cannot make (no width): the switch fails, is logged, and full
    // screen comes back.
    const int width = modes[mode].width;
    modes[mode].width = 0;
    drv->SetWindowmode(1);
    modes[mode].width = width;
    const std::string err = Log("openglerr.log");
    EXPECT_NE(err.find("../../../zr/zrgl/refgl/agl_glfw(1393): Error switching Windowmode.\n\n"), std::string::npos);
    EXPECT_EQ(err.find("(1397)"), std::string::npos);
    EXPECT_EQ(WINDOWMODE, 0);
    EXPECT_EQ(drv->displayOpen, 1);
    EXPECT_EQ(drv->GetMode(), mode);
    drv->CloseDisp();
    drv->SetWindowmode(1);  // closed: nothing
    EXPECT_EQ(WINDOWMODE, 0);
}

TEST_F(RefTest, AntialiasingIndexIsClampedToTheTable)
{
    ini.Put("config.ini", "windowmode", 1);
    ini.Put("config.ini", "aa_mode", 16);
    ASSERT_TRUE(Make());
    EXPECT_EQ(drv->aaMode, 16);
    if (drv->numAAModes < 2)
        GTEST_SKIP() << "the renderer offers no multisampling";
    // The index past the table's end takes its last entry.
    ASSERT_TRUE(Open(800, 600));
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, drv->aaModes[drv->numAAModes - 1].samples);
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE_ARB));
    // An empty table: no multisampling at all, and nothing read beyond it.
    drv->CloseDisp();
    drv->numAAModes = 0;
    ASSERT_TRUE(drv->SetMode(ModeIndex(800, 600), "empty table"));
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 0);
}

TEST_F(RefTest, HiddenWindowSkipsClearsAndScenes)
{
    ini.Put("config.ini", "windowmode", 1);
    ASSERT_TRUE(Open(800, 600));
    EXPECT_EQ(drv->BeginScene(), 1);
    glfwHideWindow(drv->window);
    EXPECT_EQ(drv->Flip(), 1);
    EXPECT_EQ(drv->windowHidden, 1);
    EXPECT_EQ(drv->BeginScene(), 0);
    glfwShowWindow(drv->window);
    Pump(50);
    drv->Flip();
    EXPECT_EQ(drv->windowHidden, 0);
}

TEST_F(RefTest, ClipboardAndTheCloseRequest)
{
    ini.Put("config.ini", "windowmode", 1);
    ASSERT_TRUE(Open(800, 600));
    drv->SetClipboardText("fleet orders", 12);
    Pump(20);
    const char* t = drv->GetClipboardText();
    ASSERT_TRUE(t);
    EXPECT_STREQ(t, "fleet orders");
    drv->FreeClipboardText(const_cast<char*>(t));
    // The system cursor hides over the window and comes back with it closed.
    drv->LayerCursorEnter(drv->window, 1);
    EXPECT_TRUE(OSDisplayCursorHidden());
    EXPECT_EQ(glfwGetInputMode(drv->window, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    drv->LayerCursorEnter(drv->window, 0);
    EXPECT_FALSE(OSDisplayCursorHidden());
    drv->LayerCursorEnter(drv->window, 1);
    EXPECT_EQ(drv->RenderMsgPump(0), 1);
    drv->LayerClose();
    EXPECT_EQ(drv->RenderMsgPump(0), 0);
    gDone = 0;
    drv->CloseDisp();
    EXPECT_FALSE(OSDisplayCursorHidden());
}
