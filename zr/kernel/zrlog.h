// The game log, the numbered message catalogue and the progress hook.
#pragma once

#include <cstdarg>

#define ZR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// The one log sink. The global log (g_gamelog) is a plain GameLog that writes
// time-stamped lines to standard output; subclasses (the Lua log) take the lines instead.
class GameLog {
public:
    GameLog() = default;
    virtual ~GameLog();
    // Writes "[<local time %c>] <text>" to standard output and flushes it. Adds no line end.
    virtual void Write(const char* text);

    void Printf(const char* format, ...) ZR_PRINTF(2, 3);
    void VPrintf(const char* format, va_list args);
    void PrintfLevel(int level, const char* format, ...) ZR_PRINTF(3, 4);
    void PrintMsg(unsigned number, ...);
    void PrintMsgLevel(int level, unsigned number, ...);
};

// Size of the formatting buffer of every log call; longer output is cut at kLogBufferSize - 1.
constexpr int kLogBufferSize = 65536;

// The global log. Never null: until the game main installs its own log it is a
// process-wide plain GameLog, and installing null puts that default back.
GameLog* GetGameLog();
GameLog* SetGameLog(GameLog* log);  // returns the previous log

// The global log level: lines logged with a level above it are dropped (signed compare).
extern int g_loglevel;

// Shorthands for the global log.
void LogPrintf(const char* format, ...) ZR_PRINTF(1, 2);
void LogPrintfLevel(int level, const char* format, ...) ZR_PRINTF(2, 3);
void LogPrintMsg(unsigned number, ...);
void LogPrintMsgLevel(int level, unsigned number, ...);

// The message catalogue.
void SetLogMessageTable(const char* const* table, int count);
// The catalogue's format of that number, or "(null)" for a number not below the count.
const char* GetLogMessage(unsigned number);

// The program's catalogue: kLogMessageCount entries, numbers 0 .. kLogMessageCount - 1.
constexpr int kLogMessageCount = 337;
extern const char* const g_LogMessages[kLogMessageCount];

// Progress hook of long loading loops.
class ProgressTickerBase {
public:
    virtual ~ProgressTickerBase();
    // Non-zero: go on; 0: abandon the load.
    virtual int Tick(const char* file, int line) = 0;
    virtual void SetTotal(int ticks) = 0;
};

void SetProgressTicker(ProgressTickerBase* ticker);
ProgressTickerBase* GetProgressTicker();
// The current ticker's Tick result, or 1 when none is installed.
int ProgressTick(const char* file, int line);
