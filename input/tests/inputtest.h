// The shared fixture of the input manager and dispatch tests: a fresh folder, a command
// processor of its own (its commands are deleted with it), the game log captured, a fake
// input clock, a scripted joystick list and one initialised input manager.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "input/ginput.h"
#include "input/inputmanager.h"
#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"

namespace inputtest {

// A command that records the states it runs with (owned by the global command list).
class Recorder : public BaseEvent {
public:
    explicit Recorder(const char* name) : BaseEvent(name) {}
    void Execute(int state, const CommandWords&) override { states.push_back(state); }
    std::vector<int> states;
};

// Each test header's log class in a namespace of its own: binaries that link several of
// them must not get one class's members for another's.
namespace inputtest {
class CapturedLog : public GameLog {
public:
    // One entry a log line, without the line end the log writes.
    void Write(const char* text) override
    {
        std::string line(text);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};
}  // namespace inputtest
using inputtest::CapturedLog;

inline uint64_t g_fakeNow = 1000;
inline uint64_t FakeClock() { return g_fakeNow; }

inline PlatformJoystickAxis Axis(int code, int min, int max, int value = 0)
{
    PlatformJoystickAxis a;
    a.code = code;
    a.min = min;
    a.max = max;
    a.value = value;
    return a;
}

// A device with the given axis codes (range -1000..1000; hat codes -1..1) and buttons.
inline PlatformScriptedJoystick Device(const std::string& name, std::vector<int> axisCodes, int buttons)
{
    PlatformScriptedJoystick d;
    d.info.name = name;
    d.info.gamepad = true;
    for (int code : axisCodes) {
        const bool hat = code >= 0x10 && code <= 0x17;
        d.info.axes.push_back(Axis(code, hat ? -1 : -1000, hat ? 1 : 1000));
    }
    for (int i = 0; i < buttons; i++)
        d.info.buttons.push_back(i < 15 ? kPlatformGamepadButtonsFirst + i : kPlatformExtraButtonsFirst + i);
    return d;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct InputFixture : ::testing::Test {
    char dir[64] = "/tmp/kr_input_XXXXXX";
    std::string previous;
    PlatformJoystickScript script;
    CommandProcessor processor;
    CapturedLog log;
    GameLog* previousLog = nullptr;
    InputManager* input = nullptr;

    InputFixture()
    {
        char cwd[4096];
        previous = getcwd(cwd, sizeof cwd) ? cwd : "/";
        EXPECT_NE(mkdtemp(dir), nullptr);
        EXPECT_EQ(chdir(dir), 0);
        PlatformSetJoystickScript(&script);
        g_commandProcessor = &processor;
        new CommandFunc("alias", CommandProcessor::AliasCommandFunc, nullptr);
        previousLog = SetGameLog(&log);
        g_fakeNow = 1000;
        SetInputClockSource(FakeClock);
        input = new InputManager();
        input->Init();
    }
    ~InputFixture() override
    {
        delete input;
        GetInputDriver()->Shutdown();
        PlatformSetJoystickScript(nullptr);
        SetInputClockSource(nullptr);
        SetGameLog(previousLog);
        g_commandProcessor = nullptr;
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::system((std::string("rm -rf ") + dir).c_str());
    }

    // Scans the scripted devices (the report on standard output is dropped).
    void ScanJoysticks()
    {
        testing::internal::CaptureStdout();
        GetInputDriver()->Init();
        testing::internal::GetCapturedStdout();
    }
    // A new manager over a new command list: "alias" and recorders of the given names.
    void FreshManager(std::initializer_list<const char*> commands)
    {
        delete input;
        processor.ClearEvents();
        g_commandProcessor = &processor;
        new CommandFunc("alias", CommandProcessor::AliasCommandFunc, nullptr);
        for (const char* name : commands) new Recorder(name);
        input = new InputManager();
        input->Init();
    }
    void Run(const char* line) { processor.ProcessCommand(line); }
    std::string LastLog() const { return log.lines.empty() ? "" : log.lines.back(); }
    void Advance(int ms)
    {
        g_fakeNow += uint64_t(ms);
        SetInputClockSource(FakeClock);
    }
};

}  // namespace inputtest
