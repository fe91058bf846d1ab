/*
 * Keeps a 32-bit game time in milliseconds that follows a wall clock, or a simulated time when a
 * fixed step is set. Update moves it forward once per frame, and GetTime adds what has passed
 * since without changing the clock. SyncToServer compares that reading with the server's time: a
 * large error is jumped over, while a small one sets the sign and period with which later Update
 * calls nudge the time by single milliseconds.
 */
#include "zr/events/gameclock.h"

#include <cmath>

#include "zr/events/eventloop.h"

int64_t g_fixedtimestep = 0;
// Shared by all clocks: with a positive step, an Update of one clock advances it for the others
// too.
int64_t g_simulatedtime = 0;

namespace {
uint64_t (*s_wallClock)() = &GetMicroseconds;

// Game times are 32-bit and wrap.
int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Low32(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }
}  // namespace

void GameClock::SetWallClock(uint64_t (*microseconds)()) {
    s_wallClock = microseconds != nullptr ? microseconds : &GetMicroseconds;
}

int64_t GameClock::Now() {
    if (g_fixedtimestep != 0) return g_simulatedtime;
    return int64_t(s_wallClock() / 1000u);
}

GameClock::GameClock() : m_base(Now()) {}

GameClock::GameClock(int startTime) { Restart(startTime); }

void GameClock::Restart(int startTime) {
    m_base = Now();
    m_gameTime = startTime;
    m_frameMilliseconds = 0;
    m_frameSeconds = 0;
}

float GameClock::Update() {
    int64_t now;
    if (g_fixedtimestep != 0) {
        if (g_fixedtimestep > 0) g_simulatedtime += g_fixedtimestep;  // -1: frozen
        now = g_simulatedtime;
    } else {
        now = Now();
    }
    const int32_t delta = Low32(now - m_base);
    m_frameMilliseconds = delta;
    m_gameTime = Add32(m_gameTime, delta);
    m_base = now;

    // One millisecond of correction per period of frame time, at most one step per update.
    m_correctionAccumulator = Add32(m_correctionAccumulator, delta);
    // With a period of 100, an accumulator of 101 triggers a step and keeps 1 towards the next.
    if (m_correctionSign != 0 && m_correctionPeriod != 0 &&
        m_correctionAccumulator > m_correctionPeriod) {
        m_frameMilliseconds = Add32(m_frameMilliseconds, m_correctionSign);
        m_gameTime = Add32(m_gameTime, m_correctionSign);
        m_correctionAccumulator = Add32(m_correctionAccumulator, -m_correctionPeriod);
    }
    m_frameSeconds = float(double(m_frameMilliseconds) / 1000.0);
    return m_frameSeconds;
}

int GameClock::GetTime() const { return Add32(m_gameTime, Low32(Now() - m_base)); }

void GameClock::SyncToServer(int serverTime, uint32_t roundTrip) {
    const int32_t local = GetTime();
    const int32_t target = int32_t(uint32_t(serverTime) + roundTrip / 2);
    const int32_t error = int32_t(uint32_t(target) - uint32_t(local));

    if (error < -kJumpLimitMs || error > kJumpLimitMs) {
        m_base = Now();
        m_gameTime = target;
        m_frameMilliseconds = 0;
        m_frameSeconds = 0;
        m_rate = 0;
        m_correctionSign = 0;
        m_correctionAccumulator = 0;
        return;
    }

    // The first sync has no earlier one to measure from, so its interval of 0 adds nothing to the
    // rate.
    const uint32_t interval = m_lastSyncTime != 0 ? uint32_t(local) - uint32_t(m_lastSyncTime) : 0;
    m_errorAverage = std::fabs(0.01f * float(error)) + 0.99f * m_errorAverage;
    // Single precision throughout, one operation per statement.
    float step = float(error) * 3e-6f;
    step = step * float(interval);
    const float kept = 0.999f * m_rate;
    m_rate = step + kept;
    m_lastSyncTime = local;

    if (m_rate > 0.01f) m_rate = 0.01f;
    if (m_rate < -0.01f) m_rate = -0.01f;

    if (double(std::fabs(m_rate)) < 0.000001) {
        m_correctionSign = 0;
    } else {
        m_correctionSign = m_rate < 0 ? -1 : 1;
        // From a rate of 0, an error of 10 ms over a 100 ms interval gives 10 * 3e-6 * 100 =
        // 0.003, one millisecond every 333. The clamp at 0.01 keeps the period from falling below
        // 100.
        m_correctionPeriod = int32_t(std::fabs(1.0f / m_rate));
    }
    if (m_correctionPeriod == 0) m_correctionSign = 0;
}
