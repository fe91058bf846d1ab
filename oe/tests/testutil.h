// Shared fixtures of the object-engine tests.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "zr/kernel/zrlog.h"

// Each test header's log class in a namespace of its own: binaries that link several of
// them must not get one class's members for another's.
namespace oetest {
// Collects the game log's lines.
class CaptureLog : public GameLog {
public:
    CaptureLog() : m_prev(SetGameLog(this)), m_prevLevel(g_loglevel) { g_loglevel = 10; }
    ~CaptureLog() override
    {
        SetGameLog(m_prev);
        g_loglevel = m_prevLevel;
    }
    void Write(const char* t) override { text += t; }
    bool Has(const std::string& s) const { return text.find(s) != std::string::npos; }
    std::string text;

private:
    GameLog* m_prev;
    int m_prevLevel;
};
}  // namespace oetest
using oetest::CaptureLog;

// An engine published as the program's engine for the test's lifetime.
struct EngineFixture : ::testing::Test {
    ObjectEngine engine;
    EngineFixture() { SetObjectEngine(&engine); }
    ~EngineFixture() override
    {
        engine.Clear();
        SetObjectEngine(nullptr);
    }
};
