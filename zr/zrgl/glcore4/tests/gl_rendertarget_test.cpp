// Render targets and the off-screen frame: shared depth renderbuffers, switching targets,
// the letterboxed frame that Flip presents, and background-buffer textures.
#include "gl_fixture.h"

#include <GL/glew.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "zr/display/gimage.h"

namespace {

GLint FramebufferDepthName(unsigned fbo)
{
    GLint prev = 0, name = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prev);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &name);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prev));
    return name;
}

// The pixels of a texture's level 0 as BGRA bytes.
std::vector<uint32_t> TexturePixels(unsigned name, int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// An image without pixels of a size (what render targets are made from).
struct TargetImage : GImage {
    TargetImage(int w, int h)
    {
        width = w;
        height = h;
        format = GIMAGE_8888;
    }
};

// Takes a screenshot of the virtual screen and counts the pixels that differ from a picture
// that ImageMagick draws: black with the given draw commands; "" when a tool failed.
std::string ScreenDifference(int w, int h, const std::string& draw)
{
    const std::string cmd = "import -window root shot.png && convert -size " + std::to_string(w) + "x" +
                            std::to_string(h) + " xc:black " + draw +
                            " expected.png && compare -metric AE shot.png expected.png diff.png 2>&1";
    FILE* q = popen(cmd.c_str(), "r");
    if (!q)
        return "";
    char out[256] = {0};
    if (!fgets(out, sizeof out, q))
        out[0] = 0;
    pclose(q);
    return out;
}

class GL4Targets : public GL4Test {
protected:
    // Full screen at the 800x600 custom mode on the 1280x720 virtual screen: the window is
    // the screen's size, so the frame is drawn off screen.
    OpenGLES* OpenFullScreen()
    {
        ini.Put("config.ini", "gl4", "windowmode", 0);
        return Open();
    }
};

}  // namespace

TEST_F(GL4Targets, TargetsOfOneSizeShareOneDepthRenderbuffer)
{
    ASSERT_TRUE(Open());
    const uint32_t before = drv->m_fbmemused;
    TargetImage a(512, 512), b(512, 512), c(256, 128);
    ZRGLTexture* ta = drv->NewTexture(&a, 2);
    ZRGLTexture* tb = drv->NewTexture(&b, 2);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(drv->m_fbmemused - before, 512u * 512u * 2u);
    ASSERT_NE(ta->fbo, 0u);
    ASSERT_NE(tb->fbo, ta->fbo);
    const GLint depth = FramebufferDepthName(ta->fbo);
    EXPECT_NE(depth, 0);
    EXPECT_EQ(FramebufferDepthName(tb->fbo), depth);
    ZRGLTexture* tc = drv->NewTexture(&c, 2);
    ASSERT_TRUE(tc);
    EXPECT_NE(FramebufferDepthName(tc->fbo), depth);
    EXPECT_EQ(drv->m_fbmemused - before, 512u * 512u * 2u + 256u * 128u * 2u);
    EXPECT_EQ(drv->m_rtdepth.size(), 2u);
    EXPECT_EQ(drv->m_rtdepth.count(512u * 65536u + 512u), 1u);
    // Render targets clamp both coordinates.
    GLint s = 0, t = 0;
    glBindTexture(GL_TEXTURE_2D, ta->texname);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t, GL_CLAMP_TO_EDGE);

    // A texture's framebuffer goes with it; the shared renderbuffer stays until tear-down.
    const unsigned fbo = ta->fbo;
    drv->DeleteTexture(ta);
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_TRUE(glIsRenderbuffer(GLuint(depth)));
    drv->UnloadTextures();
    EXPECT_FALSE(glIsRenderbuffer(GLuint(depth)));
    EXPECT_TRUE(drv->m_rtdepth.empty());
}

TEST_F(GL4Targets, SwitchingTargetsFlipsTheProjectionOncePerSwitch)
{
    ASSERT_TRUE(Open());
    TargetImage a(256, 256), b(128, 64);
    ZRGLTexture* ta = drv->NewTexture(&a, 2);
    ZRGLTexture* tb = drv->NewTexture(&b, 2);
    ASSERT_TRUE(ta && tb);
    zrmatrix proj, flipped;
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, proj);
    ASSERT_NE(proj[1][1], 0.0f);

    drv->SetRenderTarget(ta, 0);
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, flipped);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(flipped[0][c], proj[0][c]);
        EXPECT_EQ(flipped[1][c], -proj[1][c]);
        EXPECT_EQ(flipped[2][c], proj[2][c]);
    }
    GLint v = 0;
    glGetIntegerv(GL_FRONT_FACE, &v);
    EXPECT_EQ(v, GL_CCW);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
    EXPECT_EQ(GLuint(v), ta->fbo);
    float w = 0, h = 0;
    drv->GetRenderTargetSize(w, h);
    EXPECT_EQ(w, 256.0f);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 256);

    // From one target to another: no second flip.
    drv->SetRenderTarget(tb, 0);
    zrmatrix again;
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, again);
    EXPECT_EQ(again[1][1], flipped[1][1]);
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 128);
    EXPECT_EQ(vp[3], 64);

    // Back to the frame: flipped back, clockwise, the window.
    drv->SetRenderTarget(nullptr, 0);
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, again);
    EXPECT_EQ(again[1][1], proj[1][1]);
    glGetIntegerv(GL_FRONT_FACE, &v);
    EXPECT_EQ(v, GL_CW);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
    EXPECT_EQ(v, 0);
    drv->GetRenderTargetSize(w, h);
    EXPECT_EQ(w, 800.0f);
    EXPECT_EQ(h, 600.0f);
}

// Every camera setter rebuilds or edits P; while a texture is the target P stays flipped and
// the front face counter-clockwise, on the frame P is upright and the front face clockwise,
// whichever call built P last. A caller's own projection is taken as given.
TEST_F(GL4Targets, CameraSettersKeepTheFlipOfTheCurrentTarget)
{
    ASSERT_TRUE(Open());
    TargetImage a(256, 256);
    ZRGLTexture* ta = drv->NewTexture(&a, 2);
    ASSERT_TRUE(ta);
    gvector pos(0, 0, -10), dir(0, 0, 1), up(0, 1, 0);
    const std::pair<const char*, std::function<void()>> setters[] = {
        {"SetCamera", [&] { drv->SetCamera(ZRGL_EYE_MAIN, &pos, &dir, &up); }},
        {"SetFOV", [&] { drv->SetFOV(45.0f); }},
        {"SetAspect", [&] { drv->SetAspect(0.5f); }},
        {"SetProjectionOffset", [&] { drv->SetProjectionOffset(gvector(1, 1, 1), gvector(0.1f, 0.2f, 0)); }},
        {"SetNearZClip", [&] { drv->SetNearZClip(2.0f); }},
        {"SetFarZClip", [&] { drv->SetFarZClip(5000.0f); }},
    };
    for (bool target : {false, true}) {
        drv->SetRenderTarget(target ? ta : nullptr, 0);
        for (const auto& [name, set] : setters) {
            SCOPED_TRACE(std::string(name) + (target ? " with a target" : " on the frame"));
            set();
            zrmatrix p;
            drv->GetProjectionMatrix(ZRGL_EYE_MAIN, p);
            EXPECT_EQ(p[1][1] < 0, target);
            GLint face = 0;
            glGetIntegerv(GL_FRONT_FACE, &face);
            EXPECT_EQ(face, target ? GL_CCW : GL_CW);
        }
        // Leaving the target after a setter gives the upright projection back.
        drv->SetRenderTarget(nullptr, 0);
        zrmatrix p;
        drv->GetProjectionMatrix(ZRGL_EYE_MAIN, p);
        EXPECT_GT(p[1][1], 0.0f);
    }
    zrmatrix mine;
    identitymat(mine);
    mine[1][1] = 3.0f;
    drv->SetRenderTarget(ta, 0);
    drv->SetProjectionMatrix(mine);
    zrmatrix p;
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, p);
    EXPECT_EQ(p[1][1], 3.0f);
    drv->SetRenderTarget(nullptr, 0);

    // A current target deleted: drawing is back on the frame, upright and clockwise.
    drv->SetRenderTarget(ta, 0);
    drv->SetCamera(ZRGL_EYE_MAIN, &pos, &dir, &up);
    drv->DeleteTexture(ta);
    drv->GetProjectionMatrix(ZRGL_EYE_MAIN, p);
    EXPECT_GT(p[1][1], 0.0f);
    GLint face = 0;
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(face, GL_CW);
    float w = 0, h = 0;
    drv->GetRenderTargetSize(w, h);
    EXPECT_NE(w, 256.0f);
}

TEST_F(GL4Targets, ClearingATargetFillsItsTexture)
{
    ASSERT_TRUE(Open());
    TargetImage a(64, 32);
    ZRGLTexture* ta = drv->NewTexture(&a, 2);
    ASSERT_TRUE(ta);
    drv->SetRenderTarget(ta, 0);
    drv->SetClearColor(0, 1, 0, 1);
    drv->CLS(ZRGL_CLEAR_COLOR | ZRGL_CLEAR_DEPTH);
    drv->SetRenderTarget(nullptr, 0);
    for (uint32_t p : TexturePixels(ta->texname, 64, 32))
        ASSERT_EQ(p, 0xff00ff00u);
}

TEST_F(GL4Targets, OffScreenFrameLogsItsLetterboxAndFlipAlternates)
{
    ASSERT_TRUE(OpenFullScreen());
    ASSERT_NE(drv->m_fbos[0], 0u);
    ASSERT_NE(drv->m_fbos[1], 0u);
    EXPECT_EQ(drv->m_screenwidth, 1280);
    EXPECT_EQ(drv->m_width, 800);
    const std::string info = ReadFile("glcore4info.log");
    EXPECT_NE(info.find("Using 800x600x24bit render target\n"), std::string::npos);
    EXPECT_NE(info.find("Using depth renderbuffer\n"), std::string::npos);
    // 1280 / 800 x 600 = 960 is taller than 720: the frame is fitted to the height.
    EXPECT_NE(info.find("viewport: 800x600, (diff = 320x0), screen=1280x720\n"), std::string::npos);
    GLint v = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
    EXPECT_EQ(GLuint(v), drv->m_fbos[0]);
    EXPECT_EQ(FramebufferDepthName(drv->m_fbos[0]), FramebufferDepthName(drv->m_fbos[1]));

    // Frames of blue with a green lower half: Flip shows them upright between black
    // margins.
    for (int frame = 0; frame < 2; frame++) {
        drv->SetClearColor(0, 0, 1, 1);
        drv->CLS(ZRGL_CLEAR_COLOR);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 800, 300);
        drv->SetClearColor(0, 1, 0, 1);
        drv->CLS(ZRGL_CLEAR_COLOR);
        glDisable(GL_SCISSOR_TEST);
        drv->SetClearColor(0, 0, 0, 1);
        drv->Flip();
        EXPECT_EQ(drv->m_fboindex, 1 - frame);
        Pump(20);
    }
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &v);
    EXPECT_EQ(GLuint(v), drv->m_fbos[0]);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 600);
    // The scaling by 1.2 blends the rows where the colour changes, at most two of them.
    const std::string differ = ScreenDifference(1280, 720, "-fill blue -draw 'rectangle 160,0 1119,359' "
                                                           "-fill lime -draw 'rectangle 160,360 1119,719'");
    ASSERT_FALSE(differ.empty());
    EXPECT_LE(std::stol(differ), 2 * 960);
    // Upside down, or without margins, hundreds of thousands would differ.
    // Tear-down removes the pair; a windowed mode draws straight to the window.
    const unsigned fbo = drv->m_fbos[0];
    drv->UnloadTextures();
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_EQ(drv->m_fbos[0], 0u);
}

TEST_F(GL4Targets, SixteenBitOffScreenFrame)
{
    ini.Put("config.ini", "gl4", "rt_bits", 16);
    ASSERT_TRUE(OpenFullScreen());
    EXPECT_NE(ReadFile("glcore4info.log").find("Using 800x600x16bit render target\n"), std::string::npos);
    GLint red = 0;
    glBindTexture(GL_TEXTURE_2D, drv->m_fbotex[0]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
    EXPECT_LE(red, 5);
}

TEST_F(GL4Targets, BackgroundBufferTexturesShowTheFrameSoFar)
{
    for (bool offscreen : {true, false}) {
        SCOPED_TRACE(offscreen ? "off-screen frame" : "window");
        ini.Put("config.ini", "gl4", "windowmode", offscreen ? 0 : 1);
        ASSERT_TRUE(Open());
        ASSERT_EQ(drv->m_fbos[0] != 0, offscreen);
        TargetImage bb(4, 4);
        ZRGLTexture* t = drv->NewTexture(&bb, 0x40);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->width, offscreen ? 1 : 800);
        drv->SetClearColor(1, 0, 0, 1);
        drv->CLS(ZRGL_CLEAR_COLOR);
        const int index = drv->m_fboindex;
        drv->SetTexture(1, t);
        GLint bound = 0;
        glActiveTexture(GL_TEXTURE1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glActiveTexture(GLenum(GL_TEXTURE0 + drv->m_activeunit));
        if (offscreen) {
            // The unit reads the previous framebuffer; drawing goes on in the other one,
            // which starts as a copy.
            EXPECT_EQ(drv->m_fboindex, index ^ 1);
            EXPECT_EQ(GLuint(bound), drv->m_fbotex[index]);
            for (uint32_t p : TexturePixels(drv->m_fbotex[index ^ 1], 800, 600))
                ASSERT_EQ(p, 0xffff0000u);
        } else {
            EXPECT_EQ(GLuint(bound), t->texname);
            for (uint32_t p : TexturePixels(t->texname, 800, 600))
                ASSERT_EQ(p, 0xffff0000u);
        }
        // Later binds of the frame reuse what was made: no second copy.
        drv->SetClearColor(0, 1, 0, 1);
        drv->CLS(ZRGL_CLEAR_COLOR);
        drv->m_freshframe = 0;
        drv->SetTexture(1, nullptr);
        drv->SetTexture(1, t);
        EXPECT_EQ(drv->m_fboindex, offscreen ? (index ^ 1) : index);
        if (!offscreen)
            EXPECT_EQ(TexturePixels(t->texname, 800, 600)[0], 0xffff0000u);
        Destroy();
    }
}

// The letterbox on a 1680x1050 screen (the test command starts its own virtual screen of
// that size): the frame scaled onto the screen, seen in a screenshot of the screen.
TEST_F(GL4Targets, LetterboxOnAWideScreen)
{
    int sw = 0, sh = 0;
    if (::Display* d = XOpenDisplay(nullptr)) {
        sw = DisplayWidth(d, DefaultScreen(d));
        sh = DisplayHeight(d, DefaultScreen(d));
        XCloseDisplay(d);
    }
    if (sw != 1680 || sh != 1050)
        GTEST_SKIP() << "needs a 1680x1050 screen";
    struct Case {
        int w, h;
        const char* log;
        const char* rect;  // the frame's rectangle on the screen, top-down rows
    } cases[] = {
        {1280, 720, "viewport: 1280x720, (diff = 0x105), screen=1680x1050\n", "0,53 1679,997"},
        {1024, 768, "viewport: 1024x768, (diff = 280x0), screen=1680x1050\n", "140,0 1539,1049"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ini.Put("config.ini", "gl4", "xsize", c.w);
        ini.Put("config.ini", "gl4", "ysize", c.h);
        ini.Put("config.ini", "gl4", "windowmode", 0);
        ASSERT_TRUE(Open());
        EXPECT_NE(ReadFile("glcore4info.log").find(c.log), std::string::npos);
        for (int frame = 0; frame < 3; frame++) {
            drv->SetClearColor(1, 0, 0, 1);
            drv->CLS(ZRGL_CLEAR_COLOR);
            drv->SetClearColor(0, 0, 0, 1);
            drv->Flip();
            Pump(30);
        }
        EXPECT_EQ(ScreenDifference(1680, 1050, std::string("-fill red -draw 'rectangle ") + c.rect + "'"), "0");
        Destroy();
    }
}

TEST_F(GL4Targets, AnIncompleteFramebufferIsLoggedWithItsStatus)
{
    ASSERT_TRUE(Open());
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    drv->CheckFramebuffer("render-target");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    const std::string err = ReadFile("glcore4err.log");
    EXPECT_NE(err.find("render-target framebuffer incomplete: status 0x8cd7\n"), std::string::npos) << err;
    // Complete ones say nothing.
    TargetImage a(32, 32);
    ASSERT_TRUE(drv->NewTexture(&a, 2));
    EXPECT_EQ(ReadFile("glcore4err.log"), err);
}
