/*
 * Formats log text and hands it to the current sink. Each formatting call ends in VPrintf, which
 * fills the thread's buffer and passes the result to the virtual Write, so a subclass that
 * overrides Write gets the finished text. The numbered calls first fetch their format from the
 * message table, and the level calls return before any formatting. The sink, table, level and
 * ticker are shared by the whole process; the buffer is separate for each thread.
 */
#include "zr/kernel/zrlog.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace {
GameLog s_plainLog;
GameLog* s_log = &s_plainLog;

const char* const* s_messages = g_LogMessages;
int s_messageCount = kLogMessageCount;

ProgressTickerBase* s_ticker = nullptr;

// Formats into the thread's 64 KiB log buffer (cut at kLogBufferSize - 1 characters).
char* FormatBuffer(const char* format, va_list args) {
    // The returned pointer holds its text until the same thread formats again, so a Write that
    // itself logs formatted text overwrites the text it was given.
    thread_local std::vector<char> buffer(kLogBufferSize);
    vsnprintf(buffer.data(), kLogBufferSize, format, args);
    return buffer.data();
}
}  // namespace

int g_loglevel = 0;

GameLog::~GameLog() = default;

void GameLog::Write(const char* text) {
    char stamp[1024];
    stamp[0] = '\0';
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) {
        // strftime returns 0 when the result does not fit and leaves the array undefined, so the
        // stamp is emptied again and the line starts with "[] ".
        if (strftime(stamp, sizeof stamp, "%c", &local) == 0) stamp[0] = '\0';
    }
    printf("[%s] %s", stamp, text);
    fflush(stdout);
}

void GameLog::VPrintf(const char* format, va_list args) { Write(FormatBuffer(format, args)); }

void GameLog::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

void GameLog::PrintfLevel(int level, const char* format, ...) {
    if (level > g_loglevel) return;
    va_list args;
    va_start(args, format);
    VPrintf(format, args);
    va_end(args);
}

void GameLog::PrintMsg(unsigned number, ...) {
    va_list args;
    va_start(args, number);
    // The format is chosen at run time, so the compiler cannot check the arguments; they must
    // match the table entry. Number 258, "Cargo: %u/%u cu", needs two unsigned values.
    VPrintf(GetLogMessage(number), args);
    va_end(args);
}

void GameLog::PrintMsgLevel(int level, unsigned number, ...) {
    if (level > g_loglevel) return;
    va_list args;
    va_start(args, number);
    VPrintf(GetLogMessage(number), args);
    va_end(args);
}

GameLog* GetGameLog() { return s_log; }

GameLog* SetGameLog(GameLog* log) {
    GameLog* previous = s_log;
    // The sink is not owned: the previous one is returned undeleted, and the caller keeps the new
    // one alive while it is installed.
    s_log = log ? log : &s_plainLog;
    return previous;
}

void LogPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    s_log->VPrintf(format, args);
    va_end(args);
}

void LogPrintfLevel(int level, const char* format, ...) {
    if (level > g_loglevel) return;
    va_list args;
    va_start(args, format);
    s_log->VPrintf(format, args);
    va_end(args);
}

void LogPrintMsg(unsigned number, ...) {
    va_list args;
    va_start(args, number);
    s_log->VPrintf(GetLogMessage(number), args);
    va_end(args);
}

void LogPrintMsgLevel(int level, unsigned number, ...) {
    if (level > g_loglevel) return;
    va_list args;
    va_start(args, number);
    s_log->VPrintf(GetLogMessage(number), args);
    va_end(args);
}

void SetLogMessageTable(const char* const* table, int count) {
    // Keeps the pointer without copying, so the table must stay alive while it is installed and
    // have at least count entries.
    s_messages = table;
    s_messageCount = count;
}

const char* GetLogMessage(unsigned number) {
    // The unsigned compare also catches negative numbers: -1 arrives as 4294967295. The
    // replacement text has no conversions, so it can be printed whatever arguments came along.
    if (!s_messages || number >= static_cast<unsigned>(s_messageCount)) return "(null)";
    return s_messages[number];
}

ProgressTickerBase::~ProgressTickerBase() = default;

void SetProgressTicker(ProgressTickerBase* ticker) { s_ticker = ticker; }
ProgressTickerBase* GetProgressTicker() { return s_ticker; }

int ProgressTick(const char* file, int line) { return s_ticker ? s_ticker->Tick(file, line) : 1; }
