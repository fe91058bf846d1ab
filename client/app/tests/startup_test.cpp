// The game main's command line and start-up keys, the frame limiter, the user-configuration
// save, the fatal video-driver switch, the archive order and the system facts of the
// start-up report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/engine/clientengine.h"
#include "client/data/configvars.h"
#include "client/loop/gameloop.h"
#include "client/app/gamemain.h"
#include "client/app/programentry.h"
#include "input/inputmanager.h"
#include "platform/sysinfo.h"
#include "zr/console/command.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/fileops.h"
#include "tests/support/capturelog.h"
#include "zr/kernel/zrlog.h"

namespace {

// Runs each test in a fresh temporary folder (config.ini and whxm.cfg are relative paths).
class InFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kestrune-startup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ASSERT_NE(getcwd(m_old, sizeof(m_old)), nullptr);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(m_old), 0);
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        g_fixedtimestep = 0;
        g_loglevel = 0;
    }
    void WriteConfig(const char* text)
    {
        std::ofstream f("config.ini");
        f << text;
    }
    std::string m_dir;
    char m_old[4096];
};

// A writable argument vector.
struct Args {
    explicit Args(std::vector<std::string> a) : strings(std::move(a))
    {
        for (std::string& s : strings)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(strings.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> strings;
    std::vector<char*> ptrs;
};

using CommandLineTest = InFolder;

TEST_F(CommandLineTest, NoArgumentsAndNoConfig)
{
    Args a({"kestrune"});
    ParseCommandLine(a.argc(), a.argv());
    ASSERT_TRUE(g_startup.demoName.has_value());
    EXPECT_EQ(*g_startup.demoName, "tutorial");  // a first start runs the tutorial demo mode
    EXPECT_EQ(g_startup.physicsThreads, 4);
    EXPECT_EQ(g_startup.multithreaded, 0);
    EXPECT_EQ(g_startup.fixedTimestep, 0);
    EXPECT_EQ(g_startup.maxShaderLights, 32);
    EXPECT_EQ(g_startup.ovrMSAA, 1);
    EXPECT_EQ(g_startup.preloadResources, 0);
    EXPECT_FALSE(g_startup.password.has_value());
}

TEST_F(CommandLineTest, SwitchTable)
{
    struct Case {
        const char* config;
        std::vector<std::string> args;
        const char* demo;  // expected demo name, null = none
        int demoLoop, preload, collision, multithreaded, threads, logLevel;
        int64_t step;
        const char* password;
        const char* signup;
        const char* username;
    };
    const char* const kNoDemo = "[Kestrune]\nfirsttime=0\n";
    const std::vector<Case> cases = {
        // "-d" with a name but firsttime missing: still the tutorial.
        {"", {"k", "-d", "x"}, "tutorial", 0, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        {kNoDemo, {"k", "-d", "x"}, "x", 0, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        // Only the second character decides; "f" third asks for the loop.
        {kNoDemo, {"k", "-df", "x"}, "x", 1, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        {kNoDemo, {"k", "-xdemo", "x"}, nullptr, 0, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        {kNoDemo, {"k", "-od", "x"}, nullptr, 0, 0, 1, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        {kNoDemo, {"k", "-demo", "y"}, "y", 0, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        // "-d" last: none.
        {kNoDemo, {"k", "-d"}, nullptr, 0, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        // -mp, and the key overriding it.
        {kNoDemo, {"k", "-mp"}, nullptr, 0, 0, 0, 1, 4, 0, 0, nullptr, nullptr, nullptr},
        {"[Kestrune]\nfirsttime=0\nmultithreaded=0\n", {"k", "-mp"}, nullptr, 0, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        {"[Kestrune]\nfirsttime=0\nmultithreaded=1\n", {"k"}, nullptr, 0, 0, 0, 1, 4, 0, 0, nullptr, nullptr, nullptr},
        // "-p" and "-u" read their value without consuming it.
        {kNoDemo, {"k", "-p", "-c"}, nullptr, 0, 1, 0, 0, 4, 0, 0, "-c", nullptr, nullptr},
        {kNoDemo, {"k", "-u", "-o"}, nullptr, 0, 0, 1, 0, 4, 0, 0, nullptr, nullptr, "-o"},
        // "-s" consumes it.
        {kNoDemo, {"k", "-s", "-c"}, nullptr, 0, 0, 0, 0, 4, 0, 0, nullptr, "-c", nullptr},
        // "-v" last keeps 0; "-v 3" sets 3.
        {kNoDemo, {"k", "-v"}, nullptr, 0, 0, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        {kNoDemo, {"k", "-v", "3"}, nullptr, 0, 0, 0, 0, 4, 3, 0, nullptr, nullptr, nullptr},
        // "-doVR" then another argument: parsed normally.
        {kNoDemo, {"k", "-doVR", "-o"}, nullptr, 0, 0, 1, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        // "-oe", and the key oethreads defaulting to it.
        {kNoDemo, {"k", "-oe", "2"}, nullptr, 0, 0, 0, 0, 2, 0, 0, nullptr, nullptr, nullptr},
        {"[Kestrune]\nfirsttime=0\noethreads=7\n", {"k", "-oe", "2"}, nullptr, 0, 0, 0, 0, 7, 0, 0, nullptr, nullptr, nullptr},
        // "-t", and fixed_timestep defaulting to it.
        {kNoDemo, {"k", "-t", "64"}, nullptr, 0, 0, 0, 0, 4, 0, 64, nullptr, nullptr, nullptr},
        {"[Kestrune]\nfirsttime=0\nfixed_timestep=10\n", {"k", "-t", "64"}, nullptr, 0, 0, 0, 0, 4, 0, 10, nullptr, nullptr, nullptr},
        // cache_resources only without "-c".
        {"[Kestrune]\nfirsttime=0\ncache_resources=1\n", {"k"}, nullptr, 0, 1, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        {"[Kestrune]\nfirsttime=0\ncache_resources=0\n", {"k", "-c"}, nullptr, 0, 1, 0, 0, 4, 0, 0, nullptr, nullptr, nullptr},
        // Non-numeric counts convert to 0; arguments without "-" are skipped.
        {kNoDemo, {"k", "-oe", "many", "c"}, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        WriteConfig(c.config);
        Args a(c.args);
        ParseCommandLine(a.argc(), a.argv());
        if (c.demo) {
            ASSERT_TRUE(g_startup.demoName.has_value());
            EXPECT_EQ(*g_startup.demoName, c.demo);
        } else {
            EXPECT_FALSE(g_startup.demoName.has_value());
        }
        EXPECT_EQ(g_startup.demoLoopRequest, c.demoLoop);
        EXPECT_EQ(g_startup.preloadResources, c.preload);
        EXPECT_EQ(g_startup.collisionDisplay, c.collision);
        EXPECT_EQ(g_startup.multithreaded, c.multithreaded);
        EXPECT_EQ(g_startup.physicsThreads, c.threads);
        EXPECT_EQ(g_startup.logLevel, c.logLevel);
        EXPECT_EQ(g_loglevel, c.logLevel);
        EXPECT_EQ(g_startup.fixedTimestep, c.step);
        EXPECT_EQ(g_fixedtimestep, c.step);
        auto same = [](const std::optional<std::string>& got, const char* want) {
            return want ? (got.has_value() && *got == want) : !got.has_value();
        };
        EXPECT_TRUE(same(g_startup.password, c.password));
        EXPECT_TRUE(same(g_startup.signup, c.signup));
        EXPECT_TRUE(same(g_startup.username, c.username));
    }
}

// A settings file the mark cannot be read from gets a line before the first-start tutorial; no
// file (a real first start) and a file with the mark get none.
TEST_F(CommandLineTest, AGarbageConfigIsSaidBeforeTheFirstStartTutorial)
{
    const std::string said = "config.ini: no [Kestrune] firsttime setting could be read from it (a damaged file?); "
                             "starting as a first start with the tutorial\n";
    const struct {
        const char* config;  // null: no file
        bool line;
    } cases[] = {{nullptr, false},
                 {"\x01\xff garbage \x7f\n\x02", true},
                 {"[Kestrune]\nfirsttime=0\n", false},
                 {"[Other]\nfirsttime=0\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config ? c.config : "(no file)");
        std::remove("config.ini");
        if (c.config) WriteConfig(c.config);
        Args a({"kestrune"});
        const std::string log = LogOf([&] { ParseCommandLine(a.argc(), a.argv()); });
        EXPECT_EQ(log.find(said) != std::string::npos, c.line) << log;
    }
}

TEST_F(CommandLineTest, PasswordIsWipedFromTheArgumentVector)
{
    WriteConfig("[Kestrune]\nfirsttime=0\n");
    Args a({"kestrune", "-u", "pilot", "-p", "s3cret", "-c"});
    const size_t len = strlen(a.argv()[4]);
    ParseCommandLine(a.argc(), a.argv());
    ASSERT_TRUE(g_startup.password.has_value());
    EXPECT_EQ(*g_startup.password, "s3cret");
    for (size_t i = 0; i < len; i++)
        EXPECT_EQ(a.argv()[4][i], '\0') << i;
    EXPECT_STREQ(a.argv()[2], "pilot");  // nothing else is touched
    EXPECT_EQ(g_startup.preloadResources, 1);
}

// ---- Frame limiter ----

int s_now = 0;
std::vector<uint32_t> s_sleeps;
int FakeNow() { return s_now; }
void FakeSleep(uint32_t us)
{
    s_sleeps.push_back(us);
    s_now += int(us / 1000);
}

TEST(FrameLimiter, PeriodsAndSleeps)
{
    EXPECT_EQ(FramePeriodForRate(50), 20u);
    EXPECT_EQ(FramePeriodForRate(0), 0u);
    EXPECT_EQ(FramePeriodForRate(3), 200u);  // 1 to 4 become 5
    EXPECT_EQ(FramePeriodForRate(-2), 0u);

    // maxframerate 50 and a tick of 5 ms: about 15 ms of sleep.
    g_minFramePeriodMs = 20;
    ResetFrameLimiter();
    s_now = 1000;
    s_sleeps.clear();
    LimitFrameRate(FakeNow, FakeSleep);  // first use: the previous end is now
    ASSERT_EQ(s_sleeps.size(), 1u);
    EXPECT_EQ(s_sleeps[0], 20000u);
    s_now += 5;
    LimitFrameRate(FakeNow, FakeSleep);
    ASSERT_EQ(s_sleeps.size(), 2u);
    EXPECT_EQ(s_sleeps[1], 15000u);
    // A tick longer than the period: no sleep.
    s_now += 25;
    LimitFrameRate(FakeNow, FakeSleep);
    EXPECT_EQ(s_sleeps.size(), 2u);

    // No cap: never a sleep.
    g_minFramePeriodMs = 0;
    s_now += 1;
    LimitFrameRate(FakeNow, FakeSleep);
    EXPECT_EQ(s_sleeps.size(), 2u);
    ResetFrameLimiter();
}

// ---- User-configuration save ----

using UserConfigTest = InFolder;

TEST_F(UserConfigTest, OneWritePerDirtyTickAndNoneBeforeTheBindingsLoad)
{
    InputManager input;
    SetInputManager(&input);
    const uint8_t oldLoaded = g_userConfigLoaded;
    const uint32_t before = g_userConfigSaves;

    // Before the bindings are loaded: the flag is cleared and nothing is written.
    g_userConfigLoaded = 0;
    MarkUserConfigDirty();
    SaveUserConfig();
    EXPECT_EQ(g_userConfigDirty, 0);
    EXPECT_EQ(g_userConfigSaves, before);
    EXPECT_FALSE(FileExists("whxm.cfg") == 1);

    // Two changes within one tick: one rewrite at the next save; a clean tick writes nothing.
    g_userConfigLoaded = 1;
    MarkUserConfigDirty();
    MarkUserConfigDirty();
    SaveUserConfig();
    SaveUserConfig();
    EXPECT_EQ(g_userConfigSaves, before + 1);
    EXPECT_EQ(FileExists("whxm.cfg"), 1);

    SetInputManager(nullptr);
    g_userConfigLoaded = oldLoaded;
}

TEST_F(UserConfigTest, TheFileIsReplacedWholeOrNotAtAll)
{
    CommandProcessor processor;
    g_commandProcessor = &processor;
    new CommandFunc("alias", CommandProcessor::AliasCommandFunc, nullptr);
    CreateConfigVariableTables();
    RegisterConfigVariables();
    {
        InputManager input;
        input.Init();
        processor.ProcessCommand("alias greet \"say hello\"");
        processor.ProcessCommand("bind x +Turbo");
        std::ofstream("whxm.cfg") << "old contents\n";
        ASSERT_EQ(WriteUserConfig(&input, "whxm.cfg"), 1);
        std::ifstream f("whxm.cfg");
        std::string first, second;
        std::getline(f, first);
        std::getline(f, second);
        EXPECT_EQ(first, "alias greet \"say hello\"");
        EXPECT_EQ(second, "bind \"x\" +Turbo");
        std::string rest((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest.find("bind"), std::string::npos) << "the set lines follow the binds";
        EXPECT_NE(rest.find("set "), std::string::npos);

        // The replacement cannot take the old file's place (here a folder of that name, which
        // even the superuser cannot rename a file over): the old one stays, no temporary file
        // is left, the failure is reported.
        ASSERT_EQ(mkdir("sub", 0755), 0);
        ASSERT_EQ(mkdir("sub/whxm.cfg", 0755), 0);
        std::ofstream("sub/whxm.cfg/keep") << "x";
        EXPECT_EQ(WriteUserConfig(&input, "sub/whxm.cfg"), 0);
        EXPECT_EQ(FileExists("sub/whxm.cfg/keep"), 1);
        EXPECT_EQ(system("test $(ls sub | wc -l) -eq 1"), 0) << "no temporary file is left";
        // A folder that does not exist: nothing to write into.
        EXPECT_EQ(WriteUserConfig(&input, "missing/whxm.cfg"), 0);
    }
    FreeConfigVariableTables();
    g_commandProcessor = nullptr;
    CommandProcessor::ClearEvents();
}

// ---- The fatal switch of video driver ----

TEST(FrameTickDeathTest, FailedVideoDriverSwitchEndsTheProcessWithMinusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static DriverInfo* const bogus = reinterpret_cast<DriverInfo*>(uintptr_t(0x10));
    EXPECT_EXIT(
        {
            g_pendingVideoDriver = bogus;  // no supervisor: the switch fails
            GameFrame(1);
        },
        ::testing::ExitedWithCode(255), "");
}

// ---- Directories are created 0755 whatever the creation mask ----

using DirectoryModeTest = InFolder;

TEST_F(DirectoryModeTest, MakeDirectoryIsNotWritableByOthers)
{
    const mode_t old = umask(0);
    ASSERT_EQ(MakeDirectory("shots"), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat("shots", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// ---- Archive names ----

TEST(ProgramEntry, TheArchiveOrder)
{
    const std::vector<std::string> names = GetArchiveNames();
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(names.front(), "media.tlb");
    EXPECT_EQ(names[1], "media2.tlb");
    EXPECT_EQ(names[21], "media22.tlb");
    EXPECT_EQ(names[22], "media23.tlb");
    EXPECT_EQ(names.back(), "demos.tlb");
}

// ---- System facts ----

using SysInfoTest = InFolder;

TEST_F(SysInfoTest, CpuInfoFirstProcessorOnly)
{
    {
        std::ofstream f("cpuinfo");
        f << "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
             "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\ncpu MHz\t\t: 3192.002\n\n"
             "processor\t: 1\nvendor_id\t: Other\nmodel name\t: Second\ncpu MHz\t\t: 1.0\n\n";
    }
    PlatformCPUInfo info = PlatformGetCPUInfo("cpuinfo");
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.vendor, "GenuineIntel");
    EXPECT_EQ(info.modelName, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(info.family, 6);
    EXPECT_EQ(info.model, 158);
    EXPECT_NEAR(info.mhz, 3192.002, 1e-6);

    EXPECT_FALSE(PlatformGetCPUInfo("no-such-file").found);
}

TEST_F(SysInfoTest, MemorySizeAndFolder)
{
    {
        std::ofstream f("meminfo");
        f << "MemFree:  100 kB\nMemTotal:       16318908 kB\n";
    }
    EXPECT_EQ(PlatformGetMemorySize("meminfo"), uint64_t(16318908) * 1024u);
    EXPECT_GT(PlatformGetMemorySize("no-such-file"), 0u);  // sysconf then

    // The executable's folder: where this test program lies.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string expected(self);
    expected.resize(expected.rfind('/'));
    EXPECT_EQ(PlatformGetExecutableFolder(), expected);

    char build[64];
    EXPECT_EQ(PlatformGetOSBuildVersion(build, sizeof(build)), 1);
    EXPECT_LT(strlen(build), sizeof(build));
    EXPECT_EQ(PlatformGetOSBuildVersion(build, 0), 0);
    EXPECT_GE(PlatformGetProcessorCount(), 1u);
}

}  // namespace
