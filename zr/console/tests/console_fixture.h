// Shared fixture of the console tests: a captured log, a fresh global processor and a few
// recording commands.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"

namespace contest {

// Each test header's log class in a namespace of its own: binaries that link several of
// them must not get one class's members for another's.
namespace consoletest {
// Collects the log lines (without time stamps).
class CaptureLog : public GameLog {
public:
    std::vector<std::string> lines;
    void Write(const char* text) override { lines.emplace_back(text); }
};
}  // namespace consoletest
using consoletest::CaptureLog;

// The runs of the recording commands, each as "name(word|word)".
struct Recorder {
    std::vector<std::string> runs;
};

// The user argument of one recording command.
struct NamedRecorder {
    Recorder* recorder;
    std::string name;
};

inline void RecordRun(const CommandWords& words, void* arg) {
    auto* named = static_cast<NamedRecorder*>(arg);
    std::string run = named->name + "(";
    for (size_t i = 0; i < words.size(); ++i) run += (i ? "|" : "") + words[i];
    named->recorder->runs.push_back(run + ")");
}

class ConsoleTest : public ::testing::Test {
protected:
    CaptureLog log;
    GameLog* previousLog = nullptr;
    std::vector<std::unique_ptr<NamedRecorder>> names;
    Recorder rec;
    std::string tempDir;

    void SetUp() override {
        previousLog = SetGameLog(&log);
        g_commandProcessor = new CommandProcessor;
        new CommandFunc("alias", &CommandProcessor::AliasCommandFunc, nullptr);
        char pattern[] = "/tmp/zrconsoleXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tempDir = pattern;
    }
    void TearDown() override {
        delete g_commandProcessor;  // deletes every command, clears the global pointer
        CommandProcessor::ClearEvents();
        SetGameLog(previousLog);
        std::string cmd = "rm -rf '" + tempDir + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << tempDir;
    }

    // A function command that records its runs in rec.runs.
    void AddRecorder(const char* name) {
        names.push_back(std::make_unique<NamedRecorder>(NamedRecorder{&rec, name}));
        new CommandFunc(name, &RecordRun, names.back().get());
    }

    std::string TempPath(const char* name) const { return tempDir + "/" + name; }

    static void WriteFile(const std::string& path, const std::string& content) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    static std::string ReadFile(const std::string& path) {
        std::string content;
        FILE* f = fopen(path.c_str(), "rb");
        if (!f) return "<missing>";
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
        fclose(f);
        return content;
    }
};

}  // namespace contest
