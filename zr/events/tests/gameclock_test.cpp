// The game clock: real, frozen and fixed-step time, and following a server clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zr/events/gameclock.h"

namespace {

uint64_t s_wallMicroseconds = 0;
uint64_t FakeWall() { return s_wallMicroseconds; }

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_step = g_fixedtimestep;
        m_sim = g_simulatedtime;
        s_wallMicroseconds = 7000000000ull;
        GameClock::SetWallClock(&FakeWall);
        g_fixedtimestep = 0;
        g_simulatedtime = 123456;
    }
    void TearDown() override {
        GameClock::SetWallClock(nullptr);
        g_fixedtimestep = m_step;
        g_simulatedtime = m_sim;
    }
    static void AdvanceWall(uint64_t ms) { s_wallMicroseconds += ms * 1000; }

    // A frozen clock whose own time is `local`, for driving SyncToServer step by step.
    static void SetLocal(GameClock& clock, int local) { clock.Restart(local); }

private:
    int64_t m_step = 0, m_sim = 0;
};

TEST_F(GameClockTest, RealTimeFollowsTheWallClock) {
    GameClock clock;
    EXPECT_EQ(clock.GetTime(), 0);
    AdvanceWall(16);
    s_wallMicroseconds += 999;  // below a millisecond: truncated away
    EXPECT_FLOAT_EQ(clock.Update(), 0.016f);
    EXPECT_EQ(clock.GetFrameMilliseconds(), 16);
    EXPECT_EQ(clock.GetTime(), 16);
    AdvanceWall(5);  // between updates the time still runs
    EXPECT_EQ(clock.GetTime(), 21);
    EXPECT_FLOAT_EQ(clock.Update(), 0.005f);

    GameClock started(5000);
    AdvanceWall(40);
    EXPECT_EQ(started.GetTime(), 5040);
}

TEST_F(GameClockTest, FrozenClockNeverMoves) {
    g_fixedtimestep = -1;
    GameClock clock(777);
    for (int i = 0; i < 5; ++i) {
        AdvanceWall(100);
        EXPECT_EQ(clock.Update(), 0.0f);
        EXPECT_EQ(clock.GetTime(), 777);
    }
    EXPECT_EQ(g_simulatedtime, 123456);
}

TEST_F(GameClockTest, FixedStepAdvancesExactlyPerUpdate) {
    g_fixedtimestep = 64;
    GameClock clock(0);
    for (int i = 1; i <= 10; ++i) {
        AdvanceWall(3);  // the wall clock plays no part
        EXPECT_EQ(clock.Update(), 0.064f);
        EXPECT_EQ(clock.GetTime(), 64 * i);
    }
    EXPECT_EQ(g_simulatedtime, 123456 + 640);
}

TEST_F(GameClockTest, GameTimeWrapsInThirtyTwoBits) {
    g_fixedtimestep = 64;
    GameClock clock(0x7fffffe0);
    clock.Update();
    EXPECT_EQ(clock.GetTime(), int(int64_t(0x7fffffe0) + 64 - 0x100000000ll));
}

// Server times relative to the clock's own time, with the round trip: a jump beyond ±2500.
struct SyncCase {
    int ahead;
    uint32_t roundTrip;
    bool jumps;
};

TEST_F(GameClockTest, SyncJumpsOnlyBeyondTwentyFiveHundredMilliseconds) {
    const SyncCase cases[] = {
        {3000, 0, true},     // 3000 ms ahead
        {2500, 0, false},    // exactly the limit: corrected through the rate
        {-2500, 0, false},   //
        {2501, 0, true},     //
        {-2501, 0, true},    //
        {2000, 1001, false}, // 2000 + 1001 / 2 = 2500
        {2000, 1002, true},  // 2000 + 501
        {-3000, 999, true},  // -3000 + 499 = -2501
        {-3000, 1000, false}, // -3000 + 500 = -2500
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ahead " << c.ahead << " round trip " << c.roundTrip);
        g_fixedtimestep = 10;
        GameClock clock(10000);
        // A correction running before the sync.
        clock.SyncToServer(10000, 0);
        SetLocal(clock, 12000);
        clock.SyncToServer(14000, 0);
        ASSERT_EQ(clock.GetCorrectionSign(), 1);
        clock.Update();
        clock.Update();
        const int local = clock.GetTime();
        const int expectedError = c.ahead + int(c.roundTrip / 2);
        const bool jumps = expectedError < -2500 || expectedError > 2500;
        EXPECT_EQ(jumps, c.jumps);
        clock.SyncToServer(local + c.ahead, c.roundTrip);
        if (jumps) {
            EXPECT_EQ(clock.GetTime(), local + expectedError);
            EXPECT_EQ(clock.GetRate(), 0.0f);
            EXPECT_EQ(clock.GetCorrectionSign(), 0);
            EXPECT_EQ(clock.GetCorrectionAccumulator(), 0);
            EXPECT_EQ(clock.GetFrameMilliseconds(), 0);
            EXPECT_EQ(clock.GetFrameTime(), 0.0f);
            EXPECT_EQ(clock.GetCorrectionPeriod(), 100);  // left as it was
            EXPECT_EQ(clock.Update(), 0.010f);            // no correction left running
        } else {
            EXPECT_EQ(clock.GetTime(), local);  // only the rate changes
            EXPECT_NE(clock.GetRate(), 0.0f);
        }
    }
}

// The rate step as written: single precision, one operation at a time.
float ReferenceRate(float rate, int error, uint32_t interval) {
    float step = float(error) * 3e-6f;
    step = step * float(interval);
    const float kept = 0.999f * rate;
    return std::fmin(0.01f, std::fmax(-0.01f, step + kept));
}
double DoubleRate(double rate, int error, uint32_t interval) {
    return std::fmin(0.01, std::fmax(-0.01, error * 0.000003 * interval + 0.999 * rate));
}

TEST_F(GameClockTest, RateIsComputedInSinglePrecisionAndClamped) {
    g_fixedtimestep = -1;
    GameClock clock(1000);
    clock.SyncToServer(1000, 0);  // the first sync: interval 0, rate stays 0
    EXPECT_EQ(clock.GetRate(), 0.0f);
    EXPECT_EQ(clock.GetCorrectionSign(), 0);

    struct Step {
        int advance;  // of the clock's own time since the previous sync
        int error;
    };
    const Step steps[] = {{1, -2486}, {1, -2437}, {3, 1500}, {997, -7}, {40, 2}, {100000, 2000}, {5, -3}};
    float rate = 0;
    double doubleRate = 0;
    bool differs = false;
    int local = 1000;
    for (const Step& s : steps) {
        local += s.advance;
        SetLocal(clock, local);
        clock.SyncToServer(local + s.error, 0);
        rate = ReferenceRate(rate, s.error, uint32_t(s.advance));
        doubleRate = DoubleRate(doubleRate, s.error, uint32_t(s.advance));
        differs |= float(doubleRate) != rate;
        SCOPED_TRACE(::testing::Message() << "error " << s.error << " interval " << s.advance);
        EXPECT_EQ(clock.GetRate(), rate);
        const int sign = std::fabs(rate) < 0.000001 ? 0 : (rate < 0 ? -1 : 1);
        EXPECT_EQ(clock.GetCorrectionSign(), sign);
        if (sign != 0) {
            EXPECT_EQ(clock.GetCorrectionPeriod(), int(std::fabs(1.0f / rate)));
        }
    }
    EXPECT_TRUE(differs) << "the steps no longer tell single from double precision";
    EXPECT_EQ(clock.GetRate(), ReferenceRate(0.01f, -3, 5));  // after the clamp at 0.01
}

TEST_F(GameClockTest, ARateBelowAMillionthStopsTheCorrectionButKeepsThePeriod) {
    g_fixedtimestep = -1;
    GameClock clock(1000);
    clock.SyncToServer(1000, 0);
    SetLocal(clock, 1100);
    clock.SyncToServer(1100 - 20, 0);  // rate -0.006
    ASSERT_EQ(clock.GetCorrectionSign(), -1);
    const int period = clock.GetCorrectionPeriod();
    EXPECT_EQ(period, int(std::fabs(1.0f / ReferenceRate(0, -20, 100))));
    // Errors of 0 decay the rate by 0.999 per sync until it is below 1e-6.
    int local = 1100;
    int syncs = 0;
    while (clock.GetCorrectionSign() != 0 && syncs < 20000) {
        SetLocal(clock, ++local);
        clock.SyncToServer(local, 0);
        ++syncs;
    }
    EXPECT_EQ(clock.GetCorrectionSign(), 0);
    EXPECT_LT(std::fabs(clock.GetRate()), 0.000001f);
    EXPECT_GT(syncs, 100);
    EXPECT_NE(clock.GetCorrectionPeriod(), 0);  // the last period is kept
}

TEST_F(GameClockTest, FirstSyncAfterStartOnlyDecaysTheRate) {
    g_fixedtimestep = -1;
    GameClock clock(1000);
    clock.SyncToServer(1000, 0);
    // A sync at own time 0 leaves "no sync yet" behind, with the rate at its limit.
    SetLocal(clock, 0);
    clock.SyncToServer(5, 0);  // interval 0 - 1000 as unsigned: huge
    ASSERT_EQ(clock.GetRate(), 0.01f);
    SetLocal(clock, 500);
    clock.SyncToServer(500 + 100, 0);  // a small error, counted with interval 0
    EXPECT_EQ(clock.GetRate(), 0.999f * 0.01f);
}

// Puts the clock at the rate limit with an empty accumulator.
void StartFullCorrection(GameClock& clock, int sign) {
    const int64_t step = g_fixedtimestep;
    g_fixedtimestep = -1;
    clock.Restart(1000);
    clock.SyncToServer(1000, 0);
    clock.Restart(11000);
    clock.SyncToServer(11000 + sign * 2000, 0);
    g_fixedtimestep = step;
    clock.Restart(0);
}

TEST_F(GameClockTest, FullCorrectionGainsOrLosesOneMillisecondPerHundred) {
    const struct {
        int sign;
        int64_t step;
        int frames;
        int expected;
    } cases[] = {
        {+1, 25, 10, 252},  // the accumulator passes 100 ms twice
        {-1, 25, 10, 248},
        {+1, 10, 100, 1009},  // steps at 110, 210, ... 910 ms of frame time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sign " << c.sign << " step " << c.step);
        g_fixedtimestep = c.step;
        GameClock clock;
        StartFullCorrection(clock, c.sign);
        ASSERT_EQ(clock.GetCorrectionPeriod(), 100);
        ASSERT_EQ(clock.GetCorrectionAccumulator(), 0);
        for (int i = 0; i < c.frames; ++i) {
            const int before = clock.GetTime();
            const float dt = clock.Update();
            const int length = clock.GetTime() - before;
            EXPECT_TRUE(length == c.step || length == c.step + c.sign);  // never more than 1 ms off
            EXPECT_EQ(dt, float(double(length) / 1000.0));
        }
        EXPECT_EQ(clock.GetTime(), c.expected);
    }
}

TEST_F(GameClockTest, FixedStepOfSixtyFourWithCorrectionReturnsOneMillisecondMoreOrLess) {
    for (int sign : {+1, -1}) {
        g_fixedtimestep = 64;
        GameClock clock;
        StartFullCorrection(clock, sign);
        int corrected = 0;
        for (int i = 0; i < 50; ++i) {
            const float dt = clock.Update();
            if (dt != 0.064f) {
                EXPECT_EQ(dt, sign > 0 ? 0.065f : 0.063f);
                ++corrected;
            }
        }
        EXPECT_EQ(corrected, 31);  // 3200 ms of frame time: a step each time the accumulator passes 100
    }
}

TEST_F(GameClockTest, RestartKeepsTheCorrection) {
    g_fixedtimestep = 25;
    GameClock clock;
    StartFullCorrection(clock, +1);
    for (int i = 0; i < 3; ++i) clock.Update();
    clock.Restart(500);
    EXPECT_EQ(clock.GetTime(), 500);
    EXPECT_EQ(clock.GetFrameMilliseconds(), 0);
    EXPECT_EQ(clock.GetCorrectionSign(), 1);
    EXPECT_EQ(clock.GetCorrectionPeriod(), 100);
    EXPECT_EQ(clock.GetCorrectionAccumulator(), 75);
    EXPECT_EQ(clock.GetRate(), 0.01f);
}

// A server whose clock runs at another rate and starts at another time; the client updates
// every 16 ms and syncs every second with a 40 ms round trip.
struct ServerCase {
    const char* name;
    double serverRate;  // server milliseconds per client millisecond
    int offset;         // server time - client time at the start
    bool firstSyncJumps;
};

class FollowServer : public GameClockTest, public ::testing::WithParamInterface<ServerCase> {};

TEST_P(FollowServer, ConvergesWithoutJumpsAndFramesStayWithinOneMillisecond) {
    const ServerCase& c = GetParam();
    g_fixedtimestep = 0;
    GameClock clock(0);
    const uint64_t startWall = s_wallMicroseconds;
    auto serverNow = [&] {
        const double elapsed = double(s_wallMicroseconds - startWall) / 1000.0;
        return int(std::llround(c.offset + elapsed * c.serverRate));
    };
    int syncs = 0, jumps = 0, worstLateError = 0;
    for (int frame = 1; frame <= 400 * 1000 / 16; ++frame) {
        AdvanceWall(16);
        clock.Update();
        const int length = clock.GetFrameMilliseconds();
        EXPECT_TRUE(length >= 15 && length <= 17) << "frame " << frame << ": " << length;
        if (frame % 63 == 0) {  // about once a second
            // The server stamped its time half a round trip ago.
            const int before = clock.GetTime();
            clock.SyncToServer(serverNow() - 20, 40);
            const int moved = clock.GetTime() - before;
            if (moved != 0) ++jumps;
            if (syncs == 0) {
                EXPECT_EQ(moved != 0, c.firstSyncJumps);
            }
            ++syncs;
        }
        if (frame > 300 * 1000 / 16) worstLateError = std::max(worstLateError, std::abs(serverNow() - clock.GetTime()));
    }
    EXPECT_EQ(jumps, c.firstSyncJumps ? 1 : 0);
    // After five minutes the game time stays close to the server's.
    EXPECT_LE(worstLateError, 40);
}

INSTANTIATE_TEST_SUITE_P(
    GameClock, FollowServer,
    ::testing::Values(ServerCase{"SameRateBehind", 1.0, -800, false},
                      ServerCase{"FasterAhead", 1.004, 900, false},
                      ServerCase{"SlowerAhead", 0.996, 1500, false},
                      ServerCase{"FarAheadThenFaster", 1.003, 60000, true},
                      ServerCase{"FarBehind", 1.0, -10000, true}),
    [](const ::testing::TestParamInfo<ServerCase>& info) { return std::string(info.param.name); });

}  // namespace
