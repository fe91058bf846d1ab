// The driver loader on temporary drivers folders of test plug-ins: what is opened, what is
// registered and logged, which drivers are chosen, and the run-time renderer switch.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

std::string FoundLine(const char* name, int type, int major, int minor, const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << path;
    char line[512];
    snprintf(line, sizeof line, "Found driver: \"%s\".  Type %d, Version %d.%d.  Load @0x%08x", name, type, major,
             minor, static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
    if (handle)
        dlclose(handle);
    return line;
}

bool IsLoaded(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

std::vector<std::string> Names(const std::vector<DriverInfo*>& list)
{
    std::vector<std::string> names;
    for (DriverInfo* d : list)
        names.push_back(d->name);
    return names;
}

DriverInfo* RecordOf(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    auto get = reinterpret_cast<GetDriversFunc>(dlsym(handle, "GetDrivers"));
    DriverInfo* info = get ? get()[0] : nullptr;
    dlclose(handle);
    return info;
}

}  // namespace

TEST(DriverLoader, ScansTheDriversFolder)
{
    TempWorkDir dir;
    for (const char* p : {"drv_alpha", "drv_gamma", "drv_broken", "drv_old", "nomodule", "snd_test"})
        dir.AddPlugin(p);
    dir.AddPlugin("zrvc");  // named like the voice-chat library: never opened here
    dir.WriteFile("drivers/readme.txt", "not a driver\n");
    dir.WriteFile("drivers/garbage.so", "this is text, not a library\n");
    const std::string drivers = dir.Drivers().string();

    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);

    // Registered records are logged with their load address and entry.
    EXPECT_TRUE(log.Has(FoundLine("Alpha ZRGL driver", 5, 138, 0, drivers + "/drv_alpha.so")));
    EXPECT_TRUE(log.Has(FoundLine("Gamma ZRGL driver", 5, 138, 0, drivers + "/drv_gamma.so")));
    EXPECT_TRUE(log.Has(FoundLine("Test sound driver", 1, 10, 1, drivers + "/snd_test.so")));
    EXPECT_EQ(log.Count(" NOTE: \"Old ZRGL driver\" is not version 138."), 1);
    EXPECT_TRUE(log.Has("Module " + drivers + "/nomodule.so wasn't compiled with module info"));
    EXPECT_TRUE(log.HasPrefix("Can't load driver " + drivers + "/garbage.so: "));
    int instantiateLines = 0;
    for (const std::string& l : log.Lines())
        instantiateLines += l.rfind("Instantiate address: 0x", 0) == 0;
    EXPECT_EQ(instantiateLines, 5);  // alpha, gamma, broken, old and the sound driver

    // The voice-chat library and the text file are never opened.
    EXPECT_EQ(log.m_text.find("Voice chat"), std::string::npos);
    EXPECT_EQ(log.m_text.find("readme"), std::string::npos);
    EXPECT_FALSE(IsLoaded(drivers + "/zrvc.so"));

    // Every plug-in got the host's service table.
    EXPECT_TRUE(log.Has("sysfuncs Alpha ZRGL driver 1"));
    EXPECT_TRUE(log.Has("sysfuncs Test sound driver 1"));
    EXPECT_FALSE(log.HasPrefix("sysfuncs Old ZRGL driver"));

    // The unusable priority-5 renderer was made, destroyed and dropped; the priority-2 one
    // took its place.
    EXPECT_EQ(log.Count("instantiate Broken ZRGL driver 1"), 1);
    EXPECT_EQ(log.Count("destroy Broken ZRGL driver"), 1);
    EXPECT_STREQ(sup.GetVideoDriverName(), "Alpha ZRGL driver");
    EXPECT_STREQ(sup.GetSoundDriverName(), "Test sound driver");
    EXPECT_NE(sup.GetSoundDriver(), nullptr);
    EXPECT_EQ(sup.GetVideoDriver(), sup.GetDirectVideoDriver());
    std::vector<std::string> registered = Names(sup.GetDriverList());
    std::multiset<std::string> got(registered.begin(), registered.end());
    EXPECT_EQ(got, (std::multiset<std::string>{"Alpha ZRGL driver", "Gamma ZRGL driver", "Test sound driver"}));

    EXPECT_TRUE(log.Has("instantiate Alpha ZRGL driver 1"));  // the opaque null reference
    EXPECT_TRUE(log.Has("instantiate Test sound driver 1"));

    // Libraries with a registered record stay open; the wrong version's was closed.
    EXPECT_EQ(sup.GetLibraries().size(), 4u);
    EXPECT_TRUE(IsLoaded(drivers + "/drv_broken.so"));
    EXPECT_FALSE(IsLoaded(drivers + "/drv_old.so"));
    EXPECT_FALSE(IsLoaded(drivers + "/nomodule.so"));
}

TEST(DriverLoader, EqualPrioritiesGoToTheFirstRegistered)
{
    for (bool alphaFirst : {true, false}) {
        TempWorkDir dir;
        CaptureLog log(1);
        ZRSupervisor sup(nullptr, nullptr);
        EXPECT_TRUE(log.Has("Couldn't find driver directory.") == false);
        const std::string plugins = KR_TEST_PLUGIN_DIR;
        sup.LoadDriver((plugins + "/drv_gamma.so").c_str());
        sup.LoadDriver((plugins + (alphaFirst ? "/drv_alpha.so" : "/drv_beta.so")).c_str());
        sup.LoadDriver((plugins + (alphaFirst ? "/drv_beta.so" : "/drv_alpha.so")).c_str());
        ZRGL* gl = sup.SelectVideoDriver(nullptr);
        ASSERT_NE(gl, nullptr);
        EXPECT_STREQ(sup.GetVideoDriverName(), alphaFirst ? "Alpha ZRGL driver" : "Beta ZRGL driver");
        sup.GetCurrentVideoDriverInfo()->destroy(gl);
    }
}

TEST(DriverLoader, ChoosesByNameOrElseByPriority)
{
    struct Case {
        const char* setting;
        const char* chosen;
    } cases[] = {
        {"Gamma ZRGL driver", "Gamma ZRGL driver"},
        {"Not Installed ZRGL driver", "Alpha ZRGL driver"},
        {"", "Alpha ZRGL driver"},
        {"Broken ZRGL driver", "Alpha ZRGL driver"},  // unusable: dropped, then by priority
        {"Low ZRGL driver", "Low ZRGL driver"},       // a name takes any priority
        {"gamma zrgl driver", "Alpha ZRGL driver"},   // names compare exactly
    };
    for (const Case& c : cases) {
        TempWorkDir dir;
        for (const char* p : {"drv_alpha", "drv_gamma", "drv_broken", "drv_low"})
            dir.AddPlugin(p);
        dir.WriteFile("config.ini", std::string("[Kestrune]\nVideoDriver=") + c.setting + "\n");
        CaptureLog log(1);
        {
            ZRSupervisor sup;
            EXPECT_STREQ(sup.GetVideoDriverName(), c.chosen) << c.setting;
            EXPECT_EQ(sup.GetSoundDriver(), nullptr);
            EXPECT_EQ(sup.GetSoundDriverName(), nullptr);
        }
        // A name that no plug-in has: one line naming it and the driver taken in its place,
        // and the user's text stays in config.ini (a driver that is there but cannot start
        // is not unknown: the shutdown writes the one chosen).
        const bool unknown = std::string(c.setting) == "Not Installed ZRGL driver" ||
                             std::string(c.setting) == "gamma zrgl driver";
        const std::string line = std::string("config.ini: VideoDriver=") + c.setting +
                                 " names no driver in drivers/; using \"" + c.chosen + "\".";
        EXPECT_EQ(log.m_text.find(line) != std::string::npos, unknown) << c.setting << "\n" << log.m_text;
        const std::string kept = dir.ReadFile("config.ini");
        EXPECT_NE(kept.find(std::string("VideoDriver=") + (unknown ? c.setting : c.chosen) + "\n"), std::string::npos)
            << kept;
    }
}

TEST(DriverLoader, PriorityThresholdAndNoRenderer)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_low");
    dir.AddPlugin("snd_broken");
    dir.AddPlugin("snd_test");
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    // A renderer of priority -100 is not taken by priority.
    EXPECT_EQ(sup.GetDirectVideoDriver(), nullptr);
    EXPECT_EQ(sup.GetCurrentVideoDriverInfo(), nullptr);
    EXPECT_EQ(sup.GetVideoDriverName(), nullptr);
    EXPECT_EQ(sup.GetMode(), -1);
    // The unusable sound driver (priority 3) gave way to the usable one.
    EXPECT_EQ(log.Count("destroy Broken sound driver"), 1);
    EXPECT_STREQ(sup.GetSoundDriverName(), "Test sound driver");
    EXPECT_EQ(sup.OpenWindow("Kestrune"), 0);
}

TEST(DriverLoader, MissingDirectoryIsLogged)
{
    TempWorkDir dir;
    std::filesystem::remove(dir.Drivers());
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    EXPECT_TRUE(log.Has("Couldn't find driver directory."));
    EXPECT_EQ(sup.GetDirectVideoDriver(), nullptr);

    // The line is level 1: dropped at log level 0.
    CaptureLog quiet(0);
    sup.ScanDriverDirectory("drivers");
    EXPECT_EQ(quiet.m_text, "");
}

TEST(DriverLoader, AbsoluteDirectoryPaths)
{
    TempWorkDir dir;
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    sup.ScanDriverDirectory(KR_TEST_PLUGIN_DIR);
    EXPECT_TRUE(log.Has("Module " + std::string(KR_TEST_PLUGIN_DIR) + "/nomodule.so wasn't compiled with module info"));
    // The voice-chat library in that folder was skipped by name.
    EXPECT_EQ(log.m_text.find("Voice chat"), std::string::npos);
}

TEST(DriverLoader, AnUnknownNameIsKeptWhileItsFallbackRunsAndASwitchWritesTheNewOne)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_alpha");
    dir.AddPlugin("drv_gamma");
    dir.WriteFile("config.ini", "[Kestrune]\nVideoDriver=Not Installed ZRGL driver\n");
    CaptureLog log(1);
    {
        ZRSupervisor sup;
        ASSERT_STREQ(sup.GetVideoDriverName(), "Alpha ZRGL driver");
        EXPECT_STREQ(sup.GetKeptVideoDriverText(), "Not Installed ZRGL driver");
        ASSERT_EQ(sup.SetVideoMode(0, "Kestrune"), 1);
        DriverInfo* gamma = nullptr;
        for (DriverInfo* d : sup.GetDriverList())
            if (std::string(d->name) == "Gamma ZRGL driver")
                gamma = d;
        ASSERT_NE(gamma, nullptr);
        ASSERT_EQ(sup.SetVideoDriver(gamma), 1);
        EXPECT_EQ(sup.GetKeptVideoDriverText(), nullptr);
    }
    EXPECT_NE(dir.ReadFile("config.ini").find("VideoDriver=Gamma ZRGL driver\n"), std::string::npos);
}

TEST(DriverLoader, SwitchesTheRendererAtRunTime)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_alpha");
    dir.AddPlugin("drv_gamma");
    dir.AddPlugin("drv_broken");
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    ASSERT_STREQ(sup.GetVideoDriverName(), "Alpha ZRGL driver");
    int keyuser = 0;
    auto keyfunc = [](int, int, unsigned, void*) {};
    sup.KeyCallback(keyfunc, &keyuser);
    sup.SetFOV(75);
    ASSERT_EQ(sup.SetVideoMode(0, "Kestrune"), 1);  // 640x480: mode number 0
    ASSERT_EQ(sup.GetMode(), 0);

    DriverInfo* alpha = sup.GetCurrentVideoDriverInfo();
    DriverInfo* gamma = nullptr;
    for (DriverInfo* d : sup.GetDriverList())
        if (std::string(d->name) == "Gamma ZRGL driver")
            gamma = d;
    ASSERT_NE(gamma, nullptr);

    // The current record: nothing happens.
    log.Clear();
    EXPECT_EQ(sup.SetVideoDriver(alpha), 1);
    EXPECT_EQ(log.m_text, "");

    // Mode number 0 asks the new driver for 800x600x32 (its mode 1).
    EXPECT_EQ(sup.SetVideoDriver(gamma), 1);
    EXPECT_TRUE(log.Has("destroy Alpha ZRGL driver"));
    EXPECT_STREQ(sup.GetVideoDriverName(), "Gamma ZRGL driver");
    ZRGL* gl = sup.GetDirectVideoDriver();
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(sup.GetVideoDriver(), gl);
    EXPECT_EQ(sup.GetMode(), 1);
    EXPECT_EQ(gl->m_width, 800);
    EXPECT_STREQ(sup.GetWindowTitle(), "Kestrune");
    // The state was given to the new driver; its load callbacks are the supervisor's.
    EXPECT_EQ(gl->m_keyfunc, static_cast<ZRGLKeyFunc>(keyfunc));
    EXPECT_EQ(gl->m_keyuser, &keyuser);
    EXPECT_NE(gl->m_loadtexturesfunc, nullptr);
    EXPECT_EQ(gl->m_loadtexturesuser, &sup);

    // A mode above 0 carries its own size over.
    ASSERT_EQ(sup.SetVideoMode(2, nullptr), 1);
    EXPECT_EQ(sup.SetVideoDriver(alpha), 1);
    EXPECT_EQ(sup.GetMode(), 2);
    EXPECT_EQ(sup.GetDirectVideoDriver()->m_width, 1024);

    // A switch to the dropped record selects by priority.
    DriverInfo* broken = RecordOf(dir.Drivers().string() + "/drv_broken.so");
    ASSERT_NE(broken, nullptr);
    log.Clear();
    EXPECT_EQ(sup.SetVideoDriver(broken), 1);
    EXPECT_EQ(log.Count("instantiate Broken ZRGL driver 1"), 0);
    EXPECT_STREQ(sup.GetVideoDriverName(), "Alpha ZRGL driver");
}

// A new renderer that takes no display mode is destroyed and the old one comes back.
TEST(DriverLoader, FailedSwitchReturnsToTheOldRenderer)
{
    TempWorkDir dir;
    dir.AddPlugin("drv_alpha");
    dir.AddPlugin("drv_nomodes");
    CaptureLog log(1);
    ZRSupervisor sup(nullptr, nullptr);
    ASSERT_STREQ(sup.GetVideoDriverName(), "Alpha ZRGL driver");
    ASSERT_EQ(sup.SetVideoMode(1, "Kestrune"), 1);
    DriverInfo* nomodes = nullptr;
    for (DriverInfo* d : sup.GetDriverList())
        if (std::string(d->name) == "NoModes ZRGL driver")
            nomodes = d;
    ASSERT_NE(nomodes, nullptr);
    log.Clear();

    EXPECT_EQ(sup.SetVideoDriver(nomodes), 1);
    EXPECT_TRUE(log.Has("instantiate NoModes ZRGL driver 1"));
    EXPECT_TRUE(log.Has("SetVideoMode failed, line 92. mode = 1, oldmode = 0"));
    EXPECT_TRUE(log.Has("destroy NoModes ZRGL driver"));
    EXPECT_EQ(log.Count("destroy Alpha ZRGL driver"), 1);
    EXPECT_EQ(log.Count("instantiate Alpha ZRGL driver 1"), 1);
    EXPECT_STREQ(sup.GetVideoDriverName(), "Alpha ZRGL driver");
    EXPECT_EQ(sup.GetMode(), 1);  // 800x600 again
    EXPECT_STREQ(sup.GetWindowTitle(), "Kestrune");
}

// Every plug-in exports GetDrivers and nothing else.
TEST(DriverPlugins, ExportOnlyTheDriverEntry)
{
    bool ok;
    RunCommand("readelf --version", &ok);
    if (!ok)
        GTEST_SKIP() << "readelf is not installed";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KR_TEST_PLUGIN_DIR)) {
        if (entry.path().extension() != ".so")
            continue;
        std::string out = RunCommand("readelf --dyn-syms -W '" + entry.path().string() + "'", &ok);
        ASSERT_TRUE(ok) << entry.path();
        std::istringstream in(out);
        std::string line;
        std::vector<std::string> exported;
        while (std::getline(in, line)) {
            // Num: Value Size Type Bind Vis Ndx Name
            std::istringstream f(line);
            std::string num, value, size, type, bind, vis, ndx, name;
            if (!(f >> num >> value >> size >> type >> bind >> vis >> ndx) || num.back() != ':')
                continue;
            f >> name;
            if (ndx == "UND" || ndx == "Ndx" || type == "SECTION" || type == "FILE" || name.empty())
                continue;
            exported.push_back(name);
        }
        bool isDriver = entry.path().filename() != "nomodule.so";
        EXPECT_EQ(exported, isDriver ? std::vector<std::string>{"GetDrivers"} : std::vector<std::string>{})
            << entry.path();
        checked++;
    }
    EXPECT_GE(checked, 10);
}
