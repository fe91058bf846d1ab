// The loading screens' progress tickers: their states, the tick counting, the redraw rate,
// the re-entrant tick during a fade and the stop answer once the window has gone. The clock
// and the sleeps run on a simulated wall clock.
#include <gtest/gtest.h>

#include "client/progresstickers.h"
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

}  // namespace
