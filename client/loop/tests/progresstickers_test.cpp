// The loading screens' progress tickers: their states, the tick counting, the redraw rate,
// the re-entrant tick during a fade and the stop answer once the window has gone. The clock
// and the sleeps run on a simulated wall clock.
#include <gtest/gtest.h>

#include "client/loop/progresstickers.h"

#include <cmath>

#include "client/view/framerender.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/zrprogress.h"
#include "zr/archive/media.h"
#include "zr/events/gameclock.h"
#include "zr/fx/fxinfo.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/zriface/tests/widgettest.h"

namespace {

uint64_t s_nowUs = 1000000;
uint64_t FakeWallClock() { return s_nowUs; }
void FakeSleep(unsigned ms) { s_nowUs += uint64_t(ms) * 1000; }
void Advance(int ms) { s_nowUs += uint64_t(ms) * 1000; }

void NoChar(unsigned char, void*) {}

class TickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameClock::SetWallClock(&FakeWallClock);
        IntroProgressTicker::SetSleepFunction(&FakeSleep);
        g_fixedtimestep = 0;
        sup = std::make_unique<CaptureSupervisor>();
        gl = sup->Renderer();
        ASSERT_NE(gl, nullptr);
    }
    void TearDown() override
    {
        SetProgressTicker(nullptr);
        sup.reset();
        IntroProgressTicker::SetSleepFunction(nullptr);
        GameClock::SetWallClock(nullptr);
    }
    int Flips() const { return gl->Calls(RecordingRenderer::kFlip); }

    QuietLog quiet;
    WidgetTempDir dir;
    std::unique_ptr<CaptureSupervisor> sup;
    CaptureRenderer* gl = nullptr;
};

TEST_F(TickerTest, GameLoadingShowRunsThroughTheCardsToTheBar)
{
    (*sup)->CharCallback(&NoChar, nullptr);
    ASSERT_EQ(gl->m_charfunc, &NoChar);
    auto* t = new IntroPart2ProgressTickerGT(988);
    EXPECT_EQ(t->GetState(), 11);
    EXPECT_EQ(gl->m_charfunc, nullptr);  // input is ignored while the ticker lives
    EXPECT_FALSE(t->IsBarVisible());

    // Card 2 fades in over 500 ms: 17 frames of 33 ms.
    EXPECT_EQ(t->Tick(__FILE__, __LINE__), 1);
    EXPECT_EQ(t->GetState(), 3);
    EXPECT_EQ(t->GetCard(), 2);
    EXPECT_EQ(t->GetFramesDrawn(), 17);
    EXPECT_EQ(t->GetTicks(), 1);
    // Before 2 s nothing changes and nothing is drawn; then card 3, then after 1 s the logo.
    Advance(1900);
    t->Tick(__FILE__, __LINE__);
    EXPECT_EQ(t->GetState(), 3);
    EXPECT_EQ(t->GetFramesDrawn(), 17);
    Advance(100);
    t->Tick(__FILE__, __LINE__);
    EXPECT_EQ(t->GetState(), 4);
    EXPECT_EQ(t->GetCard(), 3);
    Advance(1000);
    const int before = t->GetFramesDrawn();
    t->Tick(__FILE__, __LINE__);
    EXPECT_EQ(t->GetState(), 5);
    EXPECT_EQ(t->GetCard(), 4);
    EXPECT_TRUE(t->IsBarVisible());
    EXPECT_EQ(t->GetFramesDrawn(), before + 34 + 1);  // two fades, then the first bar frame
    EXPECT_EQ(t->GetBarValue(), 4);
    // 800 × 600 window: the bar lies below the card, 624 × 600/1024 wide, scaled by 600/720.
    const float* r = t->GetBarRect();
    EXPECT_NEAR(r[2], 624.0f * 800 / 1024 * 600 / 720, 1e-3);
    EXPECT_FLOAT_EQ(r[1], 556);

    // 988 / 40 = 24: the bar is redrawn every 24th tick.
    const int frames = t->GetFramesDrawn();
    for (int i = 0; i < 23; i++)
        t->Tick(__FILE__, __LINE__);
    EXPECT_EQ(t->GetFramesDrawn(), frames);
    t->Tick(__FILE__, __LINE__);
    EXPECT_EQ(t->GetFramesDrawn(), frames + 1);
    EXPECT_EQ(t->GetBarValue(), t->GetTicks());

    // The closing show: the bar stays until 3 s after the logo appeared, then fades out.
    const int flips = Flips();
    delete t;
    EXPECT_GE(Flips(), flips + 17);  // at least the fade-out
    EXPECT_EQ(gl->m_charfunc, &NoChar);  // the supervisor's callbacks are back
}

TEST_F(TickerTest, WindowOpeningShowWaitsForAllStepsAndTwoSeconds)
{
    struct Case {
        int ticks;
        int ms;
        int state;
    } cases[] = {
        {179, 5000, 10},  // too few ticks keep the maker's card
        {180, 1000, 10},  // all ticks, too early
        {180, 2000, 7},
    };
    for (const Case& c : cases) {
        IntroPart1ProgressTickerRT t(180);
        EXPECT_EQ(t.GetState(), 8);
        EXPECT_EQ(t.Tick(__FILE__, __LINE__), 1);
        EXPECT_EQ(t.GetState(), 10);
        EXPECT_EQ(t.GetCard(), 1);
        Advance(c.ms);
        while (t.GetTicks() < c.ticks)
            EXPECT_EQ(t.Tick(__FILE__, __LINE__), 1);
        EXPECT_EQ(t.GetState(), c.state) << c.ticks << " ticks after " << c.ms << " ms";
    }
}

TEST_F(TickerTest, SponsorSplashShownFirstOnTheNamedRenderer)
{
    gl->m_rendererName = "Adreno (TM) 530";
    gl->m_height = 900;
    IntroPart1ProgressTickerRT t(180);
    EXPECT_STREQ(t.GetSplashImage(), "images/snapdragon_splash_1080.png");
    t.Tick(__FILE__, __LINE__);
    EXPECT_EQ(t.GetState(), 9);
    EXPECT_EQ(t.GetCard(), 0);
    Advance(1500);
    t.Tick(__FILE__, __LINE__);
    EXPECT_EQ(t.GetState(), 9);
    Advance(500);
    t.Tick(__FILE__, __LINE__);
    EXPECT_EQ(t.GetState(), 10);
    EXPECT_EQ(t.GetCard(), 1);
}

IntroProgressTicker* s_ticker = nullptr;
int s_pumps = 0;
int s_nestedResult = -1;
int s_nestedTicksBefore = -1, s_nestedTicksAfter = -1;

void TickDuringFade(void*)
{
    // The first pump is the tick's own; the next ones come from inside the fade.
    if (++s_pumps != 3)
        return;
    s_nestedTicksBefore = s_ticker->GetTicks();
    s_nestedResult = ProgressTick(__FILE__, __LINE__);
    s_nestedTicksAfter = s_ticker->GetTicks();
}

TEST_F(TickerTest, TickDuringAFadeAnswersOneAndChangesNothing)
{
    IntroPart2ProgressTickerGT t(988);
    s_ticker = &t;
    s_pumps = 0;
    SetProgressTicker(&t);
    gl->m_onPump = &TickDuringFade;
    EXPECT_EQ(ProgressTick(__FILE__, __LINE__), 1);
    gl->m_onPump = nullptr;
    SetProgressTicker(nullptr);
    EXPECT_EQ(s_nestedResult, 1);
    EXPECT_EQ(s_nestedTicksBefore, 1);
    EXPECT_EQ(s_nestedTicksAfter, 1);
    EXPECT_EQ(t.GetState(), 3);
    gl->m_windowOpen = false;  // the closing show ends at once
}

TEST_F(TickerTest, GoneWindowStopsTheLoad)
{
    auto* t = new IntroPart2ProgressTickerGT(988);
    EXPECT_EQ(t->Tick(__FILE__, __LINE__), 1);
    gl->m_windowOpen = false;
    EXPECT_EQ(t->Tick(__FILE__, __LINE__), 0);
    EXPECT_EQ(t->Tick(__FILE__, __LINE__), 0);
    const int flips = Flips();
    delete t;  // one more tick answers 0: no closing show
    EXPECT_EQ(Flips(), flips);

    // The installed ticker's answer is the progress hook's.
    IntroPart1ProgressTickerRT t1(180);
    SetProgressTicker(&t1);
    EXPECT_EQ(ProgressTick(__FILE__, __LINE__), 0);
    SetProgressTicker(nullptr);
}

TEST(TickerNoWindow, WithoutSupervisorEveryTickStops)
{
    QuietLog quiet;
    ASSERT_EQ(g_supervisor, nullptr);
    auto* t = new IntroPart1ProgressTickerRT(180);
    EXPECT_EQ(t->Tick(__FILE__, __LINE__), 0);
    delete t;
    BaseProgressTicker base;
    EXPECT_EQ(base.Tick(__FILE__, __LINE__), 1);
}

TEST_F(TickerTest, LoadingTickerShowsTheBarAtOnceAndSkipsTheClosingShow)
{
    auto* t = new LoadingProgressTicker(100);
    EXPECT_EQ(t->GetState(), 5);
    EXPECT_EQ(t->GetCard(), 4);
    EXPECT_TRUE(t->IsBarVisible());
    t->SetTotal(400);
    EXPECT_EQ(t->GetBarMaximum(), 400);
    t->Tick(__FILE__, __LINE__);  // countdown 0: redraw, restart at 400 / 40
    EXPECT_EQ(t->GetRedrawCountdown(), 10);
    const int flips = Flips();
    delete t;
    EXPECT_EQ(Flips(), flips);
}

TEST_F(TickerTest, CardImagesComeFromTheEffectDatabaseList)
{
    // Without the list: the built-in names.
    FXInfoDatabase db;
    FXInfoDatabase* previous = g_fxInfoDatabase;
    g_fxInfoDatabase = &db;
    EXPECT_STREQ(IntroProgressTicker::CardImage(1), IntroProgressTicker::kCardImages[0]);
    // With it: rows 1 to 4 (row 0 is not a card); a row the list lacks keeps its built-in name.
    const char text[] = "InfoList \"IntroLoaderTextures\" {\n\t- \"images/backdrop.png\" ;\n"
                        "\t- \"images/maker.png\" ;\n\t- \"images/engine.dds\" ;\n}\n";
    InsertMediaFile("dat/cards.dat", text, sizeof(text) - 1);
    ASSERT_EQ(db.Load("dat/cards.dat"), 1);
    RemoveMediaFile("dat/cards.dat");
    EXPECT_STREQ(IntroProgressTicker::CardImage(1), "images/maker.png");
    EXPECT_STREQ(IntroProgressTicker::CardImage(2), "images/engine.dds");
    EXPECT_STREQ(IntroProgressTicker::CardImage(3), IntroProgressTicker::kCardImages[2]);
    EXPECT_STREQ(IntroProgressTicker::CardImage(4), IntroProgressTicker::kCardImages[3]);
    EXPECT_EQ(db.FindList("IntroLoaderTextures")->GetRowCount(), 3);  // asking added no row
    // The show's first card is the list's.
    auto* t = new IntroPart1ProgressTickerRT(10);
    EXPECT_EQ(t->GetCard(), 1);
    EXPECT_STREQ(t->GetCardImage(), "images/maker.png");
    delete t;
    g_fxInfoDatabase = previous;
}

TEST_F(TickerTest, ShowTexturesLeaveTheCacheAtTheEnd)
{
    if (!dir.MakeSampleContent())
        GTEST_SKIP() << "the sample content needs /usr/bin/python3 with PIL";
    std::filesystem::copy_file(dir.Path() / "images/int_mouse_pointer.png", dir.Path() / "images/presents.png");
    ASSERT_NE((*sup)->GetTexture("images/presents.png", 0x400), nullptr);
    ASSERT_NE((*sup)->GetTexture("images/presents.png", 0x400), nullptr);
    ASSERT_NE((*sup)->GetTexture("images/int_mouse_pointer.png", 0x400), nullptr);
    delete new LoadingProgressTicker(100);
    EXPECT_EQ((*sup)->FindTexture("images/presents.png"), nullptr);
    EXPECT_NE((*sup)->FindTexture("images/int_mouse_pointer.png"), nullptr);
}

// The bar's parts in sRGB: the colour text's values over 255.
float Linear(int v)
{
    const float c = float(v) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

int DrawnWithTexture(const CaptureRenderer* gl, const std::string& name)
{
    int n = 0;
    for (const DrawnPrimitive& d : gl->m_drawn)
        n += d.texture == name;
    return n;
}

TEST_F(TickerTest, TheBarsPartsRangeAndPlaceUntilItShows)
{
    const std::string skin = "images/station/progressbar.png";
    if (!dir.MakeSkins())
        GTEST_SKIP() << "the skins need /usr/bin/python3 with PIL";
    auto* t = new IntroPart2ProgressTickerGT(988);
    ZRProgressbar* bar = t->GetBarWidget();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_minimum, 0);
    EXPECT_EQ(bar->m_maximum, 988);
    EXPECT_FLOAT_EQ(bar->m_scale, 1.0f / 988);
    EXPECT_EQ(bar->m_selectedpart, -1);
    float x, y, w, h;
    bar->GetPos(&x, &y);
    bar->GetSize(&w, &h);
    EXPECT_EQ(std::vector<float>({x, y, w, h}), std::vector<float>({200, 512, 624, 32}));
    // Part 1 (the fill) light blue, part 0 (the track) grey, both blended ("*"); the middle
    // parts keep their own colour.
    const gcolor fill = bar->m_materials[1]->diffuse, track = bar->m_materials[0]->diffuse;
    const bool srgb = std::fabs(fill.r - 128.0f / 255.0f) > 1e-3f;  // linear when the renderer is sRGB
    auto level = [&](int v) { return srgb ? Linear(v) : float(v) / 255.0f; };
    EXPECT_NEAR(fill.r, level(128), 1e-3);
    EXPECT_NEAR(fill.g, level(192), 1e-3);
    EXPECT_NEAR(fill.b, level(255), 1e-3);
    EXPECT_NEAR(track.r, level(92), 1e-3);
    EXPECT_NEAR(track.g, level(92), 1e-3);
    EXPECT_NEAR(track.b, level(92), 1e-3);
    EXPECT_NE(bar->m_materials[2]->diffuse.g, fill.g);
    EXPECT_EQ(bar->m_materials[0]->flags, 33u | 0xcu);
    EXPECT_EQ(bar->m_materials[1]->flags, 33u | 0xcu);
    for (int part = 0; part < 4; part++) {
        ASSERT_NE(bar->m_materials[part]->textures[0], nullptr) << part;
        EXPECT_EQ(std::string(bar->m_materials[part]->textures[0]->m_name), skin) << part;
    }
    for (float f : bar->m_centeruv)
        EXPECT_EQ(f, 0.5f);
    // Hidden through the cards: no frame draws it.
    EXPECT_FALSE(bar->IsShown());
    t->Tick(__FILE__, __LINE__);
    Advance(2000);
    t->Tick(__FILE__, __LINE__);
    EXPECT_EQ(DrawnWithTexture(gl, skin), 0);
    // With the game logo it shows, below the card, and each redraw carries it with the ticks
    // as its value.
    Advance(1000);
    t->Tick(__FILE__, __LINE__);
    ASSERT_EQ(t->GetState(), 5);
    EXPECT_TRUE(bar->IsShown());
    bar->GetPos(&x, &y);
    EXPECT_EQ(x, t->GetBarRect()[0]);
    EXPECT_EQ(y, t->GetBarRect()[1]);
    EXPECT_GT(DrawnWithTexture(gl, skin), 0);
    EXPECT_EQ(bar->m_value, float(t->GetTicks()));
    delete t;
}

TEST_F(TickerTest, TheWindowOpeningScreenGivesTheBarSkinBackCompletely)
{
    const std::string skin = "images/station/progressbar.png";
    if (!dir.MakeSkins())
        GTEST_SKIP() << "the skins need /usr/bin/python3 with PIL";
    ASSERT_NE((*sup)->GetTexture(skin.c_str(), 0x400), nullptr);  // held by someone else too
    {
        IntroPart1ProgressTickerRT t(10);
        EXPECT_NE((*sup)->FindTexture(skin.c_str()), nullptr);
        for (int i = 0; i < 10; i++)
            t.Tick(__FILE__, __LINE__);
        Advance(2000);
    }
    EXPECT_EQ((*sup)->FindTexture(skin.c_str()), nullptr);
}

TEST_F(TickerTest, LogoPlacementAndBarLayoutFollowTheScreen)
{
    // (screen, VR mode) -> the logo of a 1024 x 512 card and the bar below it.
    struct Case {
        int width, height, vr;
        float logo[4];
        float bar[4];
    } cases[] = {
        // 1280 x 720: the card at its size; the bar 780 x 38.4 right below it.
        {1280, 720, 0, {128, 104, 1024, 512}, {250, 616, 780, 38.4f}},
        // 1024 x 768: scaled by 768/720, then to 90 % of the width.
        {1024, 768, 0, {51.2f, 153.6f, 921.6f, 460.8f}, {0, 614.4f, 0, 0}},
        // 800 x 600: scaled by 600/720 (853 wide, below 1024: no 0.8), then 90 % of the width.
        {800, 600, 0, {40, 120, 720, 360}, {0, 480, 0, 0}},
        // VR: the UI's 800 x 500 whatever the window.
        {1280, 720, 2, {44.444f, 72.222f, 711.111f, 355.556f}, {0, 427.778f, 0, 0}},
    };
    if (!dir.MakeSkins())
        GTEST_SKIP() << "the skins need /usr/bin/python3 with PIL";
    for (const Case& c : cases) {
        gl->m_width = c.width;
        gl->m_height = c.height;
        g_vrMode = c.vr;
        auto* t = new LoadingProgressTicker(100);
        // A texture taken for a 1024 x 512 card.
        ZRTexture* card = (*sup)->GetTexture("images/station/progressbar.png", 0x400);
        ASSERT_NE(card, nullptr);
        card->m_width = 1024;
        card->m_height = 512;
        t->GetCardWidget()->SetTexture(card);
        t->PlaceSplashImage(false);
        t->LayoutProgressBar();
        const float* logo = t->GetCardRect();
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(logo[i], c.logo[i], 0.01f) << c.width << "x" << c.height << " vr " << c.vr << " " << i;
        const float* bar = t->GetBarRect();
        const float W = c.vr ? 800 : float(c.width), H = c.vr ? 500 : float(c.height);
        const float k = H / 720;
        const float bw = W > 1024 ? 780 : 624 * W / 1024, bh = W > 1024 ? 38.4f : 32 * H / 600;
        EXPECT_NEAR(bar[2], k * bw, 0.01f);
        EXPECT_NEAR(bar[3], k * bh, 0.01f);
        EXPECT_NEAR(bar[0], (W - k * bw) / 2, 0.01f);
        EXPECT_NEAR(bar[1], c.bar[1], 0.01f) << c.width << "x" << c.height;
        if (c.bar[2] > 0) {
            EXPECT_NEAR(bar[0], c.bar[0], 0.01f);
            EXPECT_NEAR(bar[2], c.bar[2], 0.01f);
            EXPECT_NEAR(bar[3], c.bar[3], 0.01f);
        }
        delete t;
        (*sup)->ReleaseTexture(card);
        g_vrMode = 0;
    }
}

TEST_F(TickerTest, ScreenTransitionPassesAndAlphas)
{
    // With an image: that widget alone, fading from 0 to 1 in passes of 33 ms (500 ms: 16
    // passes below the end and the last at it), then the widget lets its image go.
    if (!dir.MakeSkins())
        GTEST_SKIP() << "the skins need /usr/bin/python3 with PIL";
    std::filesystem::copy_file(dir.Path() / "images/station/progressbar.png", dir.Path() / "images/card.png");
    const int flips = Flips();
    const uint64_t began = s_nowUs;
    PlayScreenTransition("images/card.png", false, 0, 1, 500);
    EXPECT_EQ(Flips() - flips, 17);
    // Each pass sleeps what is left of its step (how long the pass took is real time).
    EXPECT_LE(s_nowUs - began, 17u * 33 * 1000);
    // The first pass, at alpha 0, shows nothing of the image.
    EXPECT_EQ(DrawnWithTexture(gl, "images/card.png"), 16);
    ZRIcon* widget = GetScreenFadeWidget();
    EXPECT_FLOAT_EQ(widget->m_material.diffuse.a, 1.0f);
    EXPECT_EQ(widget->m_material.textures[0], nullptr);
    // No length: one pass at the end value.
    gl->m_drawn.clear();
    PlayScreenTransition("images/card.png", false, 1, 0.25f, 0);
    EXPECT_EQ(Flips() - flips, 18);
    EXPECT_EQ(DrawnWithTexture(gl, "images/card.png"), 1);
    EXPECT_FLOAT_EQ(widget->m_material.diffuse.a, 0.25f);
    // Deferred: the black fade is started for the frame loop to play after the 2D layer,
    // nothing is drawn here.
    PlayScreenTransition(nullptr, true, 1, 0, 500);
    EXPECT_EQ(Flips() - flips, 18);
    EXPECT_FLOAT_EQ(DrawScreenFade(nullptr, 2), 1.0f);
    EXPECT_LT(DrawScreenFade(nullptr, 1), 0.0f);
    StopScreenFade();
}

}  // namespace
