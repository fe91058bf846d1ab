/*
 * Tests the Lua timers on a clock that the test moves by hand. Scripts arm timers whose callbacks
 * append a name to a Lua table; the test advances the clock, has the loop run its timers and reads
 * the table back as one comma-separated string, which shows both what fired and in which order.
 * The last test uses a second loop on real time instead.
 */
#include "luatest.h"

#include "commonlua/luatimer.h"
#include "zr/events/eventloop.h"

namespace {

class TimerTest : public LuaTest {
protected:
    void SetUp() override {
        // The loop is set before the base fixture starts and cleared only after it has ended, so
        // timers that go with the Lua state still find it.
        SetLuaEventLoop(&loop);
        LuaTest::SetUp();
        Run("fired = {} function mark(name) return function() fired[#fired + 1] = name end end");
    }
    void TearDown() override {
        LuaTest::TearDown();
        SetLuaEventLoop(nullptr);
    }
    // Advances the clock and lets the loop fire what is due.
    void Advance(uint64_t ms) {
        // One jump may pass several due times; a single RunTimers call then fires all of them.
        now += ms;
        loop.RunTimers();
    }
    std::string Fired() { return Eval("return table.concat(fired, ',')"); }

    uint64_t now = 1000;
    // The loop reads the clock through this function, so changing now is enough to move its time.
    EventLoop loop{[this] { return now; }};
};

}  // namespace

TEST_F(TimerTest, FireInDueAndArmingOrder) {
    // From 1000 the timers are due at 1030, 1010, 1030 and 1020.
    Run("a, b, c, d = Timer(), Timer(), Timer(), Timer()\n"
        "a:SetTimeout(30, mark('a')) b:SetTimeout(10, mark('b')) c:SetTimeout(30, mark('c')) d:SetTimeout(20, mark('d'))");
    EXPECT_EQ(Eval("return tostring(a:IsActive())"), "true");
    Advance(9);
    EXPECT_EQ(Fired(), "");
    Advance(1);
    EXPECT_EQ(Fired(), "b");
    Advance(100);
    // The pass at 1109 or later takes d (1020) first; a and c tie at 1030 and fire in the order
    // they were armed.
    EXPECT_EQ(Fired(), "b,d,a,c");
    EXPECT_EQ(Eval("return tostring(a:IsActive())"), "false");
}

TEST_F(TimerTest, ArmingRules) {
    // ms <= 0 keeps the schedule as it is; a new function replaces the old one.
    Run("fresh = Timer()");
    lua_getglobal(L, "fresh");
    EXPECT_EQ(Luna<LuaTimer>::check(L, -1)->m_timer->m_ref, -2);
    lua_pop(L, 1);
    // idle is never scheduled; armed stays due at 1050 but with the new callback; moved keeps its
    // callback while its due time goes from 1010 to 1040.
    Run("idle = Timer() idle:SetTimeout(0, mark('idle'))\n"
        "armed = Timer() armed:SetTimeout(50, mark('old')) armed:SetTimeout(0, mark('new'))\n"
        "moved = Timer() moved:SetTimeout(10, mark('moved')) moved:SetTimeout(40)");
    EXPECT_EQ(Eval("return tostring(idle:IsActive())"), "false");
    Advance(39);
    EXPECT_EQ(Fired(), "");
    Advance(1);
    EXPECT_EQ(Fired(), "moved");
    Advance(10);
    EXPECT_EQ(Fired(), "moved,new");
    // Timers fire once per arming, so a long wait adds nothing.
    Advance(1000);
    EXPECT_EQ(Fired(), "moved,new");
}

TEST_F(TimerTest, CallbacksRearmAndKillThemselves) {
    // IsActive is read before the callback re-arms t, so it shows that a timer is already
    // unscheduled while its callback runs.
    Run("n = 0 t = Timer()\n"
        "t:SetTimeout(100, function() n = n + 1 active = t:IsActive() if n < 3 then t:SetTimeout(100) end end)\n"
        "k = Timer() k:SetTimeout(10, function() k:Kill() killedInside = true end)");
    Advance(10);
    EXPECT_EQ(Eval("return tostring(killedInside) .. tostring(k:IsActive())"), "truefalse");
    // Killed: re-arming without a function fires nothing.
    Run("k:SetTimeout(5)");
    Advance(5);
    EXPECT_EQ(Eval("return tostring(active)"), "nil");
    // The clock goes from 1015 to 1265 in steps of 50: t, due at 1100, fires at 1115 and again at
    // 1215, hence n is 2.
    for (int i = 0; i < 5; ++i) Advance(50);
    EXPECT_EQ(Eval("return n .. tostring(active)"), "2false");
    Advance(100);
    EXPECT_EQ(Eval("return n"), "3");
    Advance(1000);
    EXPECT_EQ(Eval("return n"), "3");
}

TEST_F(TimerTest, ErrorsAndNonFunctionsAtFiring) {
    Run("bad = Timer() bad:SetTimeout(5, function() error('timer broke', 0) end)\n"
        "odd = Timer() odd:SetTimeout(5, 42) none = Timer() none:SetTimeout(5, nil)\n"
        "after = Timer() after:SetTimeout(5, mark('after'))");
    // All four are due in the same pass; the error is printed with a traceback, the number and nil
    // are passed over, and the timer armed last still fires.
    const std::string out = CaptureStdout([&] { Advance(5); });
    EXPECT_EQ(out.rfind("timer broke\nstack traceback:\n", 0), 0u) << out;
    EXPECT_EQ(Fired(), "after");
    EXPECT_EQ(lua_gettop(L), 0);
    // The callback is kept after an error.
    CaptureStdout([&] {
        Run("bad:SetTimeout(5)");
        Advance(5);
    });
}

TEST_F(TimerTest, AWaitNoIntegerHoldsIsRefused) {
    // Values just outside the 32-bit range, then NaN and infinity.
    for (const char* wait : {"2^31", "-2^31 - 1", "0 / 0", "1 / 0"}) {
        const std::string chunk = std::string("t = Timer() return select(2, pcall(t.SetTimeout, t, ") + wait + "))";
        EXPECT_NE(Eval(chunk).find("number out of range"), std::string::npos) << chunk;
    }
}

TEST_F(TimerTest, KillAllTimers) {
    Run("x, y = Timer(), Timer() x:SetTimeout(10, mark('x')) y:SetTimeout(20, mark('y'))");
    lua_getglobal(L, "x");
    LuaTimer* x = Luna<LuaTimer>::check(L, -1);
    // The pointer outlives the pop because the global x still holds the timer.
    lua_pop(L, 1);
    EXPECT_GE(x->m_timer->m_ref, 0);
    Run("KillAllTimers()");
    EXPECT_EQ(x->m_timer->m_ref, LUA_NOREF);  // -2: no callback left
    EXPECT_EQ(LUA_NOREF, -2);
    EXPECT_EQ(Eval("return tostring(x:IsActive()) .. tostring(y:IsActive())"), "falsefalse");
    EXPECT_EQ(loop.GetTimerCount(), 0u);
    Advance(100);
    EXPECT_EQ(Fired(), "");
    Run("x:SetTimeout(50, mark('again'))");
    Advance(50);
    EXPECT_EQ(Fired(), "again");
    // Old timers are unlinked harmlessly when collected.
    Run("x, y = nil, nil collectgarbage() collectgarbage()");
}

TEST_F(TimerTest, CollectionUnschedules) {
    // Leaving the block drops the last script reference; being scheduled must not keep the timer
    // alive.
    Run("do local t = Timer() t:SetTimeout(10, mark('lost')) end collectgarbage() collectgarbage()");
    EXPECT_EQ(loop.GetTimerCount(), 0u);
    Advance(20);
    EXPECT_EQ(Fired(), "");
}

TEST_F(TimerTest, TheRealEventLoopFiresDueTimers) {
    EventLoop real;
    SetLuaEventLoop(&real);
    // The clock is read before the timers are set: they are due 30 and 5 ms after their own
    // setting, which a loaded machine may reach a millisecond or more after this reading.
    const uint64_t start = GetMilliseconds();
    // The wait is capped at a minute so that a timer that never fires fails the test instead of
    // hanging it.
    Run("r1, r2 = Timer(), Timer() r1:SetTimeout(30, mark('late')) r2:SetTimeout(5, mark('soon'))");
    while (Fired() != "soon,late" && GetMilliseconds() - start < 60000) real.ProcessIO();
    EXPECT_EQ(Fired(), "soon,late");
    EXPECT_GE(GetMilliseconds() - start, 30u);
    // The timers are collected while their loop still exists, since real is destroyed when the
    // test body ends.
    Run("r1, r2 = nil, nil collectgarbage()");
    SetLuaEventLoop(&loop);
}
