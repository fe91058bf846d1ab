// Saving config.ini. Two cases:
//  - four scripted joysticks (each 6 axes, 2 hats, 16 buttons, four device sections) in a
//    real-size file: the input manager's joystick sections saved in one save batch, as a
//    binding save makes them;
//  - a file of 5,000 keys (50 sections of 100), every key set anew in one save batch.
// Each round changes a value, so that every save writes the file.
//
// The peer is a plain C++ writer of the same keys in this process (PeerConfig below): it keeps
// the file as ordered sections of ordered keys, sets the same keys, formats the same text and
// writes it the way the ini service does (a temporary file, flushed to disk, renamed over the
// file). The two are timed back to back in alternating rounds in one process; x_peer is the
// median of the rounds' ratios (ours / peer). Separately, as an outside reference and not the
// peer, Python's configparser module reading the file, setting the same keys and writing it
// (without a flush to disk) runs once afterwards in a process of its own; x_configparser is
// our median round against its time per pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/inputmanager.h"
#include "platform/joystick.h"
#include "zr/console/command.h"
#include "zr/kernel/inifile.h"
#include "zr/kernel/zrlog.h"

namespace {

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The value below which the fraction q of the values lie (0.5: the median).
double Quantile(std::vector<double> v, double q)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t lo = size_t(at);
    const size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

double Median(const std::vector<double>& v) { return Quantile(v, 0.5); }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The ini text as sections of key lines: (section, key, value) in file order.
struct Entry {
    std::string section, key, value;
};

std::vector<Entry> ParseEntries(const std::string& text)
{
    std::vector<Entry> out;
    std::string section;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (size_t eq = line.find('='); eq != std::string::npos && !section.empty()) {
            out.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
        }
    }
    return out;
}

// The peer: ordered sections of ordered keys, set by name, written whole.
class PeerConfig {
public:
    explicit PeerConfig(const std::vector<Entry>& entries)
    {
        for (const Entry& e : entries) Set(e.section, e.key, e.value);
    }
    void Set(const std::string& section, const std::string& key, const std::string& value)
    {
        auto [s, fresh] = sectionIndex_.try_emplace(section, sections_.size());
        if (fresh) sections_.push_back({section, {}, {}});
        Section& sec = sections_[s->second];
        auto [k, added] = sec.index.try_emplace(key, sec.keys.size());
        if (added) sec.keys.emplace_back(key, value);
        else sec.keys[k->second].second = value;
    }
    std::string Text() const
    {
        std::string text;
        for (const Section& s : sections_) {
            if (!text.empty()) text += '\n';
            text += '[' + s.name + "]\n";
            for (const auto& [k, v] : s.keys) text += k + '=' + v + '\n';
        }
        return text;
    }
    // As the ini service writes: a temporary file beside it, flushed to disk, renamed over it.
    bool Write(const std::string& path) const
    {
        const std::string text = Text();
        const std::string tmp = path + ".peer";
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        FILE* out = fdopen(fd, "w");
        bool ok = out && fwrite(text.data(), 1, text.size(), out) == text.size();
        ok = out && fflush(out) == 0 && ok;
        ok = out && fsync(fileno(out)) == 0 && ok;
        ok = (out ? fclose(out) : close(fd)) == 0 && ok;
        return ok && rename(tmp.c_str(), path.c_str()) == 0;
    }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        std::unordered_map<std::string, size_t> index;
    };
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;
};

// Seconds per pass of configparser over the file: read it, set the keys, write it.
double ConfigParserSeconds(const std::string& keysFile, int passes)
{
    const std::string cmd =
        "/usr/bin/python3 - <<'PY'\n"
        "import configparser, time\n"
        "items = [l.rstrip('\\n').split('\\t') for l in open('" + keysFile + "')]\n"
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

struct Folder {
    std::string dir;
    Folder()
    {
        char tmpl[] = "/tmp/kr_bench_settings_XXXXXX";
        dir = mkdtemp(tmpl);
        if (chdir(dir.c_str()) != 0) std::abort();
    }
    ~Folder()
    {
        if (chdir("/") != 0) std::abort();
        std::system(("rm -rf " + dir).c_str());
    }
};

// What one case gives the alternating rounds.
struct Rounds {
    std::vector<double> ours, peer, ratio;
    // configparser runs once per case (the benchmark may call a case more than once).
    void Report(benchmark::State& state, const std::vector<Entry>& keys, double* configparserCache)
    {
        if (*configparserCache == 0) {
            std::ofstream list("keys.txt");
            for (const Entry& e : keys) list << e.section << '\t' << e.key << '\t' << e.value << '\n';
            list.close();
            *configparserCache = ConfigParserSeconds("keys.txt", 20);
        }
        const double configparser = *configparserCache;
        state.counters["rounds"] = double(ratio.size());
        state.counters["ours_ms"] = Median(ours) * 1000;
        state.counters["peer_ms"] = Median(peer) * 1000;
        state.counters["x_peer"] = Median(ratio);
        // The spread of the rounds' ratios: the machine's noise.
        state.counters["x_peer_p10"] = Quantile(ratio, 0.1);
        state.counters["x_peer_p90"] = Quantile(ratio, 0.9);
        state.counters["configparser_ms"] = configparser * 1000;
        state.counters["x_configparser"] = configparser > 0 ? Median(ours) / configparser : 0;
    }
};

PlatformScriptedJoystick Stick(int n)
{
    PlatformScriptedJoystick d;
    d.info.name = "Bench Stick " + std::to_string(n + 1);
    d.info.gamepad = true;
    for (int code : {0, 1, 2, 3, 4, 5, 0x10, 0x11, 0x12, 0x13}) {
        PlatformJoystickAxis a;
        a.code = code;
        a.min = code >= 0x10 ? -1 : -1000;
        a.max = code >= 0x10 ? 1 : 1000;
        d.info.axes.push_back(a);
    }
    for (int i = 0; i < 16; i++) d.info.buttons.push_back(kPlatformGamepadButtonsFirst + (i % 15) + (i / 15) * 0x190);
    return d;
}

// The settings a player's config.ini holds besides the joysticks.
const char kPlayerConfig[] =
    "[Kestrune]\nfirsttime=0\nversion=4\nAudioDriver=Mac Sound Driver\nVideoDriver=OpenGL 4 ZRGL driver\n"
    "xres=1920\nyres=1080\nbpp=32\nmultithreaded=1\nmaxframerate=60\ncache_resources=0\n"
    "dofirstpersoncinematics=0\nfakevrmode=0\noethreads=4\nskin=images/station/\nfont=Play-Bold\n"
    "doinstancing=1\ntextureresolution=3\naa_mode=2\nwindowmode=0\nvsync=1\ngamma=10\nwantsRetina=0\n"
    "numdynamiclights=8\ndoshadows=1\ndossao=0\nusenonshader=0\n"
    "\n[Security]\nun=\npw=\n"
    "\n[Mouse]\nxaxisinvert=0\nyaxisinvert=0\nsensitivity=6\nmlook=1\n"
    "\n[Accel]\nxaxisinvert=0\nyaxisinvert=0\nzaxisinvert=0\nsensitivity=100\ncenterangle=2\ncenterangleCustom=-45\n"
    "\n[HeadFly]\nsensitivityX=100\nsensitivityY=100\nsensitivityZ=100\ndeadzoneX=50\ndeadzoneZ=50\n";

void BM_ConfigSaveFourJoysticks(benchmark::State& state)
{
    Folder folder;
    { std::ofstream("config.ini") << kPlayerConfig; }
    QuietLog log;
    SetGameLog(&log);
    PlatformJoystickScript script;
    for (int i = 0; i < 4; i++) script.devices.push_back(Stick(i));
    PlatformSetJoystickScript(&script);
    CommandProcessor processor;
    g_commandProcessor = &processor;
    std::fflush(stdout);
    const int saved = dup(1);
    FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    GetInputDriver()->Init();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    auto* input = new InputManager();
    input->Init();
    input->LoadBinds(nullptr);

    // A first save puts the device sections in; their keys are the ones every save sets.
    const std::string before = ReadFile("config.ini");
    input->SaveJoystickConfig("config.ini");
    const std::vector<Entry> all = ParseEntries(ReadFile("config.ini"));
    std::vector<Entry> keys;
    for (const Entry& e : all)
        if (e.section.rfind("Bench Stick ", 0) == 0) keys.push_back(e);
    JoystickDevice* first = GetInputDriver()->GetDevice(0);

    PeerConfig peer(ParseEntries(before));
    Rounds rounds;
    int round = 0;
    for (auto _ : state) {
        // Every round changes the first device's switch, so that both write the file.
        first->enabled = ++round % 2;
        auto t0 = Clock::now();
        {
            IniSaveBatch batch;
            input->SaveJoystickConfig("config.ini");
        }
        const double ours = Seconds(t0);
        t0 = Clock::now();
        for (const Entry& e : keys)
            peer.Set(e.section, e.key, e.section == first->name && e.key == "enabled" ? std::to_string(round % 2) : e.value);
        if (!peer.Write("config_peer.ini")) state.SkipWithError("the peer could not write");
        const double theirs = Seconds(t0);
        rounds.ours.push_back(ours);
        rounds.peer.push_back(theirs);
        rounds.ratio.push_back(ours / theirs);
    }
    if (ReadFile("config.ini") != ReadFile("config_peer.ini")) state.SkipWithError("the two files differ");
    state.counters["keys"] = double(keys.size());
    state.counters["file_bytes"] = double(ReadFile("config.ini").size());
    static double configparser = 0;
    rounds.Report(state, keys, &configparser);

    delete input;
    GetInputDriver()->Shutdown();
    PlatformSetJoystickScript(nullptr);
    g_commandProcessor = nullptr;
    SetGameLog(nullptr);
}
BENCHMARK(BM_ConfigSaveFourJoysticks)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ConfigSave5000Keys(benchmark::State& state)
{
    Folder folder;
    std::vector<Entry> keys;
    for (int s = 0; s < 50; s++)
        for (int k = 0; k < 100; k++)
            keys.push_back({"Section" + std::to_string(s), "key" + std::to_string(k), std::to_string(s * 100 + k)});
    PeerConfig peer(keys);
    { std::ofstream("config.ini") << peer.Text(); }
    ZRIniFuncs* ini = GetIniFuncs();
    Rounds rounds;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (Entry& e : keys) e.value = std::to_string(round) + "_" + e.key;
        auto t0 = Clock::now();
        {
            IniSaveBatch batch;
            for (const Entry& e : keys) ini->SetString(e.section.c_str(), e.key.c_str(), e.value.c_str(), "config.ini");
        }
        const double ours = Seconds(t0);
        t0 = Clock::now();
        for (const Entry& e : keys) peer.Set(e.section, e.key, e.value);
        if (!peer.Write("config_peer.ini")) state.SkipWithError("the peer could not write");
        const double theirs = Seconds(t0);
        rounds.ours.push_back(ours);
        rounds.peer.push_back(theirs);
        rounds.ratio.push_back(ours / theirs);
    }
    if (ReadFile("config.ini") != ReadFile("config_peer.ini")) state.SkipWithError("the two files differ");
    state.counters["keys"] = double(keys.size());
    static double configparser = 0;
    rounds.Report(state, keys, &configparser);
}
BENCHMARK(BM_ConfigSave5000Keys)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
