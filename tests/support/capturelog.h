// What the tests read of the game log: the text a call writes to it, without time stamps,
// at log level 0.
#pragma once

#include <string>
#include <utility>

#include "zr/kernel/zrlog.h"

// Each test header's log class in a namespace of its own: binaries that link several of
// them must not get one class's members for another's.
namespace supporttest {
class CaptureLog : public GameLog {
public:
    std::string text;
    void Write(const char* t) override { text += t; }
};
}  // namespace supporttest
using supporttest::CaptureLog;

template <typename F>
std::string LogOf(F&& call)
{
    CaptureLog capture;
    GameLog* previous = SetGameLog(&capture);
    const int level = g_loglevel;
    g_loglevel = 0;
    std::forward<F>(call)();
    g_loglevel = level;
    SetGameLog(previous);
    return capture.text;
}
