// The game's time base: frame times, a game time in milliseconds, fixed-step and frozen
// modes, and following the game server's clock.
#pragma once

#include <cstdint>

// Shared by every clock. The fixed step in milliseconds: 0 runs on the wall clock, -1 freezes
// time, a positive value advances the simulated time by exactly that much at every update.
extern int64_t g_fixedtimestep;
// The simulated time in milliseconds: the time base whenever the fixed step is not 0.
extern int64_t g_simulatedtime;

class GameClock {
public:
    // Sync errors beyond this many milliseconds jump to the server's time.
    static constexpr int kJumpLimitMs = 2500;

    // Game time 0, no correction running.
    GameClock();
    // Game time starts at startTime.
    explicit GameClock(int startTime);

    // Restarts a running clock at startTime: the base becomes now and the frame time 0, while
    // the rate correction is left as it is.
    void Restart(int startTime);

    // Advances the clock by one frame; answers the frame's length in seconds.
    float Update();
    // The current game time in milliseconds (computed in 32 bits, so it wraps).
    int GetTime() const;
    // The game time as of the last Update (or Restart, or a sync jump).
    int GetUpdateTime() const { return m_gameTime; }
    // Moves the clock towards the server's time: a jump when far off, else a rate correction.
    void SyncToServer(int serverTime, uint32_t roundTrip);

    float GetFrameTime() const { return m_frameSeconds; }
    int GetFrameMilliseconds() const { return m_frameMilliseconds; }
    float GetRate() const { return m_rate; }
    float GetErrorAverage() const { return m_errorAverage; }
    int GetCorrectionSign() const { return m_correctionSign; }
    int GetCorrectionPeriod() const { return m_correctionPeriod; }
    int GetCorrectionAccumulator() const { return m_correctionAccumulator; }

    // "Now": the simulated time when the fixed step is not 0, else the wall clock in ms.
    static int64_t Now();
    // The wall clock of real-time mode, in microseconds; null puts the system's back.
    static void SetWallClock(uint64_t (*microseconds)());

private:
    int32_t m_lastSyncTime = 0;  // own time at the previous sync, 0 = none yet
    float m_rate = 0;            // -0.01 .. 0.01
    float m_errorAverage = 0;
    int32_t m_correctionPeriod = 0;  // frame milliseconds per 1 ms correction step
    int32_t m_correctionSign = 0;    // -1, 0, +1
    int32_t m_correctionAccumulator = 0;
    int64_t m_base = 0;  // "now" at the last update
    int64_t m_spare = 0;
    int32_t m_gameTime = 0;  // game time at m_base
    int32_t m_frameMilliseconds = 0;
    float m_frameSeconds = 0;
};
