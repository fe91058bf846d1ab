// One settings save of the input manager with four scripted joysticks (each 6 axes, 2 hats,
// 16 buttons): the mouse and accelerometer keys and every device section go to config.ini
// through the ini service, which rewrites the file for each key. Beside it, Debian's Python
// configparser reads the saved file and writes the same keys back in one pass; the ratio of
// the two times is reported.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/inputmanager.h"
#include "platform/joystick.h"
#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

PlatformScriptedJoystick Stick(int n)
{
    PlatformScriptedJoystick d;
    d.info.name = "Bench Stick";
    d.info.gamepad = true;
    for (int code : {0, 1, 2, 3, 4, 5, 0x10, 0x11, 0x12, 0x13}) {
        PlatformJoystickAxis a;
        a.code = code;
        a.min = code >= 0x10 ? -1 : -1000;
        a.max = code >= 0x10 ? 1 : 1000;
        d.info.axes.push_back(a);
    }
    for (int i = 0; i < 16; i++) d.info.buttons.push_back(kPlatformGamepadButtonsFirst + (i % 15) + (i / 15) * 0x190);
    (void)n;
    return d;
}

struct Setup {
    PlatformJoystickScript script;
    CommandProcessor processor;
    QuietLog log;
    InputManager* input = nullptr;
    std::string dir;
    Setup()
    {
        char tmpl[] = "/tmp/kr_bench_input_XXXXXX";
        dir = mkdtemp(tmpl);
        if (chdir(dir.c_str()) != 0) std::abort();
        SetGameLog(&log);
        for (int i = 0; i < 4; i++) script.devices.push_back(Stick(i));
        PlatformSetJoystickScript(&script);
        g_commandProcessor = &processor;
        std::fflush(stdout);
        const int saved = dup(1);
        FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        GetInputDriver()->Init();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        input = new InputManager();
        input->Init();
        input->LoadBinds(nullptr);
    }
    ~Setup()
    {
        delete input;
        GetInputDriver()->Shutdown();
        PlatformSetJoystickScript(nullptr);
        g_commandProcessor = nullptr;
        SetGameLog(nullptr);
        std::system(("rm -rf " + dir).c_str());
    }
};

// Seconds per pass of configparser over the file: read it, set every key again, write it.
double ConfigParserSeconds(int passes)
{
    const std::string cmd =
        "/usr/bin/python3 - <<'PY'\n"
        "import configparser, time\n"
        "src = configparser.ConfigParser(interpolation=None)\n"
        "src.optionxform = str\n"
        "src.read('config.ini')\n"
        "items = [(s, k, v) for s in src.sections() for k, v in src.items(s)]\n"
        "t0 = time.perf_counter()\n"
        "for _ in range(" + std::to_string(passes) + "):\n"
        "    c = configparser.ConfigParser(interpolation=None)\n"
        "    c.optionxform = str\n"
        "    c.read('config.ini')\n"
        "    for s, k, v in items:\n"
        "        if not c.has_section(s): c.add_section(s)\n"
        "        c.set(s, k, v)\n"
        "    with open('config_py.ini', 'w') as f: c.write(f)\n"
        "print((time.perf_counter() - t0) / " + std::to_string(passes) + ")\n"
        "PY";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    double seconds = 0;
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
    pclose(p);
    return seconds;
}

void BM_SettingsSaveFourJoysticks(benchmark::State& state)
{
    Setup setup;
    double total = 0;
    int64_t saves = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        setup.input->SaveBinds(nullptr);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        saves++;
    }
    const double ours = saves ? total / double(saves) : 0;
    const double theirs = ConfigParserSeconds(20);
    state.counters["ours_ms"] = ours * 1000;
    state.counters["configparser_ms"] = theirs * 1000;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_SettingsSaveFourJoysticks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
