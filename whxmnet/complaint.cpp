/*
 * Limits how often a repeated line reaches the log, by key and in windows of a second.
 * LogComplaint uses its format pointer as the key and asks TakeComplaint before it formats, so a
 * held line costs a lookup and no formatting. The table of keys and the clock are shared under one
 * mutex, which is free again by the time LogPrintf runs.
 */
#include "whxmnet/complaint.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr uint64_t kIntervalMs = 1000;

uint64_t SteadyMs()
{
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct KindState {
    uint64_t windowStart = 0;  // when the second of the lines written began
    unsigned written = 0;      // lines written in that second
    unsigned held = 0;         // lines held back since
};

std::mutex s_mutex;
ComplaintClock s_clock = SteadyMs;
std::map<const void*, KindState> s_kinds;  // by the format's address: one per call site

}  // namespace

bool TakeComplaint(const void* key, unsigned* held)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    KindState& kind = s_kinds[key];
    const uint64_t now = s_clock();
    // A window opens with a line, not on a fixed grid: after a first line at 400 ms, a sixth at
    // 900 is held and one at 1400 opens the next window. The count held carries over into it.
    if (kind.written == 0 || now - kind.windowStart >= kIntervalMs) {
        kind.windowStart = now;
        kind.written = 0;
    }
    if (kind.written >= kComplaintsPerSecond) {
        ++kind.held;
        return false;
    }
    ++kind.written;
    if (held)
        *held = kind.held;
    kind.held = 0;
    return true;
}

void LogComplaint(const char* format, ...)
{
    if (!format)
        return;
    unsigned held = 0;
    if (!TakeComplaint(format, &held))
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (held == 0) {
        // Passed as an argument, so a percent sign in the finished text is not read as a format
        // again.
        LogPrintf("%s", text);
        return;
    }
    // The count goes before the line's end.
    size_t len = strlen(text);
    const bool newline = len > 0 && text[len - 1] == '\n';
    if (newline)
        text[--len] = 0;
    LogPrintf("%s (and %u more like it before)%s", text, held, newline ? "\n" : "");
}

void SetComplaintClock(ComplaintClock clock)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_clock = clock ? clock : SteadyMs;
}

void ResetComplaints()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_kinds.clear();
}
