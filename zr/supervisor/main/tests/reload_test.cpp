// The texture reload behind its loading screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "zr/supervisor/main/loadingscreen.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/restestutil.h"
#include "zr/supervisor/tests/testutil.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {

// The resource renderer with a scene that begins and a message pump the test answers.
class ReloadRenderer : public ResourceRenderer {
public:
    int BeginScene() override
    {
        Record(kBeginScene);
        return 1;
    }
    int GameMsgPump(int) override
    {
        // Both pumps answer with the same field, so one assignment decides whether the reload goes
        // on: the default 1 lets it run, and 0 stops it at the first checkpoint that asks.
        Record(kGameMsgPump);
        return pump;
    }
    int RenderMsgPump(int) override
    {
        Record(kRenderMsgPump);
        return pump;
    }
    int IsEnabled(ZRGL_ENABLE id) override
    {
        Record(kIsEnabled);
        // Only id 7 follows tripleScreen; every other state reads as off.
        return int(id) == 7 ? tripleScreen : 0;
    }
    const char* QueryInfo(const char* key) override
    {
        Record(kQueryInfo);
        // The key is compared by content, not by address. Any other key gets an empty string
        // rather than null, so the answer can always be read as a C string.
        return std::string(key) == "GL_RENDERER" ? rendererName : "";
    }
    int pump = 1;
    int tripleScreen = 0;
    const char* rendererName = "llvmpipe";
};

// The cast to ZRGL* comes before the conversion to void*, because a void* may only be turned back
// into the type it was made from.
void* InstantiateReloadRenderer(void*) { return static_cast<ZRGL*>(new ReloadRenderer); }
DriverInfo g_reloadDriverInfo = {"Reload ZRGL driver", kZRRendererMajorVersion, 0, ZRDRIVER_RENDERER, 1,
                                 InstantiateReloadRenderer, DestroyResourceRenderer, nullptr};

// One call of the drawText hook. The size is checked inside the hook and x is ignored, so only the
// text and its height are kept.
struct DrawnText {
    std::string text;
    float y;
};
// These stand outside the fixture because the hook lambdas capture nothing. They outlive each
// test, which is why SetUp resets them.
std::vector<DrawnText> s_texts;
int s_fontReloads = 0;

class Reload : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "/usr/bin/python3 is missing";
        bool ok = false;
        // The names are padded to two digits, as in images/t07.png, to match the snprintf pattern
        // below. Python's errors are sent to the same output, so the next check can look for PIL
        // in them.
        const std::string out = RunCommand(
            "cd '" + m_dir.Path().string() +
                "' && mkdir -p images && /usr/bin/python3 -c \"from PIL import Image\n"
                "for i in range(25): Image.new('RGB', (4, 2), (i, 20, 30)).save('images/t%02d.png' % i)\n\" 2>&1",
            &ok);
        // Only a failure that mentions PIL skips the test; any other failure of the script is
        // reported by the assertion.
        if (!ok && out.find("PIL") != std::string::npos)
            GTEST_SKIP() << "PIL is missing";
        ASSERT_TRUE(ok) << out;
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        // The list ends with a null pointer and is static, so it stays valid after SetUp has
        // returned.
        static DriverInfo* records[] = {&g_reloadDriverInfo, nullptr};
        m_sup->RegisterDrivers(records, nullptr);
        ASSERT_TRUE(m_sup->SetVideoDriver(&g_reloadDriverInfo));
        // The downcast holds because the factory registered above creates nothing but
        // ReloadRenderer. The pointer is borrowed and must not be used once m_sup is gone.
        m_gl = static_cast<ReloadRenderer*>(m_sup->GetDirectVideoDriver());
        for (int i = 0; i < 25; i++) {
            char name[32];
            snprintf(name, sizeof name, "images/t%02d.png", i);
            ASSERT_NE(m_sup->GetTexture(name, 0), nullptr) << name;
        }
        ZRLoadingScreenHooks hooks;
        hooks.reloadFontPages = [] { s_fontReloads++; };
        hooks.drawText = [](ZRGL*, const char* text, float, float y, float size) {
            EXPECT_EQ(size, 16);
            s_texts.push_back({text, y});
        };
        SetLoadingScreenHooks(hooks);
        s_texts.clear();
        s_fontReloads = 0;
    }
    // The hooks are global, so they are emptied before the next test, which may not use this
    // fixture.
    void TearDown() override { SetLoadingScreenHooks({}); }
    // Counts every recorded call since slots was last cleared, including those made during SetUp.
    int Count(int slot) const { return int(std::count(m_gl->slots.begin(), m_gl->slots.end(), slot)); }

    // Members are destroyed in reverse order, so the supervisor shuts down, possibly writing its
    // settings, while the directory and the log still exist.
    TempWorkDir m_dir;
    CaptureLog m_log{0};
    std::unique_ptr<ZRSupervisor> m_sup;
    ReloadRenderer* m_gl = nullptr;
};

}  // namespace

TEST_F(Reload, TwentyFiveTexturesRedrawAfterTheTenthAndTwentiethStep)
{
    auto key = [](int, int, unsigned, void*) {};
    m_sup->KeyCallback(key, nullptr);
    // Drops the calls recorded by SetUp, so the counts below belong to the reload alone.
    m_gl->slots.clear();
    m_sup->ReloadAllTextures();
    EXPECT_EQ(s_fontReloads, 1);
    EXPECT_EQ(Count(RecordingRenderer::kBeginScene), 2);
    EXPECT_EQ(Count(RecordingRenderer::kEndScene), 2);
    EXPECT_EQ(Count(RecordingRenderer::kFlip), 2);
    // Each redraw: "Loading textures...", the message line, the progress, the renderer's name.
    ASSERT_EQ(s_texts.size(), 8u);
    EXPECT_EQ(s_texts[0].text, "Loading textures...");
    EXPECT_EQ(s_texts[0].y, 16);
    // The renderer name llvmpipe brings no message, so this line is drawn empty.
    EXPECT_EQ(s_texts[1].text, "");
    // 10 of 25 steps is 40%, and 20 of 25 is 80%. The last five steps bring no redraw, so 100%
    // never appears.
    EXPECT_EQ(s_texts[2].text, "40%");
    // This is the renderer object's own name; the driver record says "Reload ZRGL driver".
    EXPECT_EQ(s_texts[3].text, "Resource ZRGL driver");
    EXPECT_EQ(s_texts[3].y, 0);
    EXPECT_EQ(s_texts[6].text, "80%");
    // Input was taken off for the reload and given back; the clear colour goes back to black.
    EXPECT_EQ(m_gl->m_keyfunc, +key);
    // Every texture has its driver texture again.
    for (int i = 0; i < 25; i++) {
        char name[32];
        snprintf(name, sizeof name, "images/t%02d.png", i);
        EXPECT_TRUE(m_sup->FindTexture(name)->IsLoaded()) << name;
    }
}

TEST_F(Reload, APumpAnsweringZeroStopsTheReload)
{
    m_gl->pump = 0;
    m_sup->ReloadAllTextures();
    // The slots were not cleared here, so zero covers SetUp as well as the reload.
    EXPECT_EQ(Count(RecordingRenderer::kBeginScene), 0);
    int loaded = 0;
    for (int i = 0; i < 25; i++) {
        char name[32];
        snprintf(name, sizeof name, "images/t%02d.png", i);
        loaded += m_sup->FindTexture(name)->IsLoaded();
    }
    // The other 16 records can still be found by name, but have no driver texture.
    EXPECT_EQ(loaded, 9);  // the tenth checkpoint said stop
    // The ticker must be unregistered even when the reload ends early.
    EXPECT_EQ(GetProgressTicker(), nullptr);
}

TEST_F(Reload, OldDriMessageAndTheStartupImage)
{
    m_gl->rendererName = "Mesa DRI Intel 2001";
    SimpleProgressTicker* ticker = nullptr;
    {
        // A total of -1 gives no percentage to work out, so the progress is shown as stars: twenty
        // steps make two.
        SimpleProgressTicker t("images/t00.png", -1);
        ticker = &t;
        EXPECT_EQ(t.GetMessage(), "Please update your DRI driver.");
        for (int i = 0; i < 20; i++)
            t.Tick("x", 1);
        EXPECT_EQ(t.GetProgressText(), "**");
        EXPECT_EQ(t.GetImageRect()[2], 4);  // the image's own size
    }
    (void)ticker;
    // The ticker's reference went with it; the record stays without a driver texture.
    ZRTexture* t0 = m_sup->FindTexture("images/t00.png");
    ASSERT_NE(t0, nullptr);
    EXPECT_FALSE(t0->IsLoaded());
    EXPECT_EQ(t0->m_refcount, 2);
}

#include "zr/supervisor/scene/hmdlayer.h"

TEST_F(Reload, TheStartupImageIsSizedAndCentredOnTheInterfaceScreen)
{
    bool ok = false;
    const std::string out = RunCommand("cd '" + m_dir.Path().string() +
                                           "' && /usr/bin/python3 -c \"from PIL import Image\n"
                                           "Image.new('RGB', (1024, 256), (1, 2, 3)).save('images/wide.png')\n\" 2>&1",
                                       &ok);
    ASSERT_TRUE(ok) << out;
    struct Case {
        int windowW, windowH, triple, vr;
        float x, y, w, h;
    };
    // Each rectangle is the screen's centre minus half the scaled size: 1280 / 2 - 1024 / 2 = 128
    // and 720 / 2 - 256 / 2 = 232. With three screens the width that counts is 2580 / 3 = 860,
    // just under the limit, so the 0.8 scale applies and the centre lies at 430.
    const Case cases[] = {
        {1280, 720, 0, 0, 128, 232, 1024, 256},           // its own size
        {800, 600, 0, 0, 400 - 409.6f, 300 - 102.4f, 819.2f, 204.8f},  // ×0.8 below 861 wide
        {2580, 720, 1, 0, 430 - 409.6f, 360 - 102.4f, 819.2f, 204.8f}, // a third of three screens
        {1280, 720, 0, 1, 1280 / 2 - 256, 720 / 2 - 64, 512, 128},      // ×0.5 on the VR window
    };
    for (const Case& c : cases) {
        // The window and its modes are set before the ticker is built, since the rectangle is read
        // before any Tick.
        m_gl->m_width = c.windowW;
        m_gl->m_height = c.windowH;
        m_gl->tripleScreen = c.triple;
        g_vrMode = c.vr;
        {
            SimpleProgressTicker t("images/wide.png", 10);
            const float* r = t.GetImageRect();
            EXPECT_FLOAT_EQ(r[0], c.x) << c.windowW;
            EXPECT_FLOAT_EQ(r[1], c.y) << c.windowW;
            EXPECT_FLOAT_EQ(r[2], c.w) << c.windowW;
            EXPECT_FLOAT_EQ(r[3], c.h) << c.windowW;
            // The progress text stands at the screen's foot.
            s_texts.clear();
            // Ten steps of a total of ten reach one redraw, hence four texts.
            for (int i = 0; i < 10; i++)
                t.Tick("x", 1);
            ASSERT_EQ(s_texts.size(), 4u);
            EXPECT_EQ(s_texts[2].text, "100%");
            EXPECT_EQ(s_texts[2].y, float(c.windowH) - 16);
        }
        g_vrMode = 0;
    }
}
