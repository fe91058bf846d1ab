// The "timer" class on the frame tick.
#include "iup/driver/iupkr_timer.h"
#include "iup/tests/iuptest.h"

namespace {

// Counts the runs of both callbacks, Count and the killer lambda. SetUp zeroes it, so each test
// can compare against absolute numbers.
int s_fired = 0;
// Hands the two timers to the killer callback: a lambda must be captureless to convert to a plain
// function pointer, so it can't hold a and b itself.
Ihandle* s_timers[2] = {nullptr, nullptr};

int Count(Ihandle*)
{
    ++s_fired;
    return IUP_DEFAULT;
}

class TimerTest : public IupTest {
protected:
    void SetUp() override
    {
        IupTest::SetUp();
        iupkrTimerOpen();
        s_fired = 0;
        IupSetFunction("count", Count);
    }
    void TearDown() override
    {
        iupkrTimerCloseAll();
        IupTest::TearDown();
    }
    // Simulated time is n * dt seconds, with no wall clock involved. TIME is in milliseconds, so a
    // period of "100" matches 0.1 here.
    static void Frames(int n, float dt)
    {
        for (int i = 0; i < n; ++i)
            IupUpdateAnimations(dt);
    }
};

TEST_F(TimerTest, FiresOncePerPeriodAndStops)
{
    Ihandle* t = IupCreate("timer");
    ASSERT_NE(t, nullptr);
    IupSetAttribute(t, "ACTION_CB", "count");
    IupSetAttribute(t, "TIME", "100");
    Frames(10, 0.05f);
    EXPECT_EQ(s_fired, 0);  // not running yet
    IupSetAttribute(t, "RUN", "YES");
    EXPECT_STREQ(IupGetAttribute(t, "RUN"), "YES");
    Frames(60, 1.0f / 60);  // a second of frames
    // Six frames of 1/60 s add up to about 100 ms, so 60 frames give ten firings; the lower bound
    // leaves room for float rounding to push the last one past the end.
    EXPECT_GE(s_fired, 9);
    EXPECT_LE(s_fired, 10);
    IupSetAttribute(t, "RUN", "NO");
    const int before = s_fired;
    Frames(60, 1.0f / 60);
    EXPECT_EQ(s_fired, before);
    EXPECT_STREQ(IupGetAttribute(t, "RUN"), "NO");
    IupDestroy(t);
}

TEST_F(TimerTest, ALongFrameFiresOnceAndRestartsThePeriod)
{
    Ihandle* t = IupCreate("timer");
    IupSetAttribute(t, "ACTION_CB", "count");
    IupSetAttribute(t, "TIME", "100");
    IupSetAttribute(t, "RUN", "YES");
    // This one frame spans ten periods, yet a single call is expected. Nothing is carried over:
    // 0.09 s stays short of the next period, and 0.09 + 0.02 = 0.11 s passes it.
    Frames(1, 1.0f);
    EXPECT_EQ(s_fired, 1);
    Frames(1, 0.09f);
    EXPECT_EQ(s_fired, 1);
    Frames(1, 0.02f);
    EXPECT_EQ(s_fired, 2);
    IupDestroy(t);
}

TEST_F(TimerTest, RunStartsThePeriodFromNowAndDestroyStops)
{
    Ihandle* t = IupCreate("timer");
    IupSetAttribute(t, "ACTION_CB", "count");
    IupSetAttribute(t, "TIME", "100");
    // A quarter second passes before RUN. If it counted, the first 0.05 s frame afterwards would
    // already fire; instead two such frames are needed.
    Frames(5, 0.05f);
    IupSetAttribute(t, "RUN", "YES");
    Frames(1, 0.05f);
    EXPECT_EQ(s_fired, 0);
    Frames(1, 0.05f);
    EXPECT_EQ(s_fired, 1);
    IupDestroy(t);
    Frames(10, 0.1f);
    EXPECT_EQ(s_fired, 1);
}

TEST_F(TimerTest, ACallbackMayDestroyTimers)
{
    Ihandle* a = IupCreate("timer");
    Ihandle* b = IupCreate("timer");
    // Both are due in the same tick; whichever fires first (the timers run in the order of
    // their addresses) destroys the other one, then itself.
    s_timers[0] = a;
    s_timers[1] = b;
    IupSetFunction("killer", [](Ihandle* self) -> int {
        ++s_fired;
        Ihandle* other = s_timers[0] == self ? s_timers[1] : s_timers[0];
        // Cleared before either timer is destroyed, so no later call can pick up a dead handle
        // from here.
        s_timers[0] = s_timers[1] = nullptr;
        if (other)
            IupDestroy(other);
        IupDestroy(self);
        return IUP_DEFAULT;
    });
    for (Ihandle* t : {a, b}) {
        IupSetAttribute(t, "ACTION_CB", "killer");
        IupSetAttribute(t, "TIME", "10");
        IupSetAttribute(t, "RUN", "YES");
    }
    // Each 20 ms frame exceeds the 10 ms period, so both timers are due in the first; the other
    // two would expose a survivor.
    Frames(3, 0.02f);
    EXPECT_EQ(s_fired, 1);  // the first call destroyed both
}

}  // namespace
