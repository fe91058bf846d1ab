// The lock warning heard: a missile homing on the player's ship closes at a known speed while
// the radar's frame pass (Update, then UpdateLockWarning) runs at 60 frames a second in real
// time, with the sound plug-in macsound playing into SDL's disk output. In the PCM the beeps
// start where the warning started them (their spacing within a frame and an audio period),
// they are the 1 kHz tone sox finds, and under 50 m the tone is continuous until the missile
// is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

std::string RunShell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A number after "label" in sox's stat report (NaN when missing).
double SoxStat(const std::string& report, const std::string& label)
{
    const size_t at = report.find(label);
    if (at == std::string::npos) return NAN;
    const size_t colon = report.find(':', at);
    return colon == std::string::npos ? NAN : std::atof(report.c_str() + colon + 1);
}

// A homing missile: command 25 answers its target.
struct Missile : Object {
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code != 25) return 0;
        *va_arg(args, Object**) = target;
        return 1;
    }
    Object* target = nullptr;
};

struct Plain : Object {
    int32_t Do(uint32_t, va_list) override { return 0; }
};

// The beep starts (and the tone start and stop) as the warning asked for them, in seconds
// of real time since the run began.
struct Calls {
    Clock::time_point start;
    std::vector<double> beepStarts;
    double toneStart = -1, toneStop = -1;
};
Calls s_calls;
void (*s_mixerLockSound)(SoundHandle*, int, int) = nullptr;

void RecordingLockSound(SoundHandle* handle, int which, int start)
{
    const double t = std::chrono::duration<double>(Clock::now() - s_calls.start).count();
    if (which == 0 && start) s_calls.beepStarts.push_back(t);
    if (which == 1) (start ? s_calls.toneStart : s_calls.toneStop) = t;
    s_mixerLockSound(handle, which, start);
}

// The sounding spans of the left channel: runs above level split by gaps of minGap frames or
// more.
std::vector<std::pair<long, long>> Spans(const std::vector<float>& pcm, float level, long minGap)
{
    std::vector<std::pair<long, long>> spans;
    long first = -1, last = -1;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        if (std::fabs(pcm[i]) <= level) continue;
        const long f = long(i / 2);
        if (first < 0) {
            first = f;
        } else if (f - last > minGap) {
            spans.push_back({first, last});
            first = f;
        }
        last = f;
    }
    if (first >= 0) spans.push_back({first, last});
    return spans;
}

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

class LockWarningSound : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveSox()) GTEST_SKIP() << "sox is missing";
        if (!std::filesystem::exists(MACSOUND_MODULE)) GTEST_SKIP() << "the sound plug-in is not built";
        char tmpl[] = "/tmp/lockwarningXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        std::filesystem::create_directories(m_dir / "drivers");
        std::filesystem::create_directories(m_dir / "sounds");
        std::filesystem::copy_file(MACSOUND_MODULE, m_dir / "drivers" / "macsound.so");
        // The sample's two lock sounds, made the same way.
        ASSERT_EQ(std::system("sox -q -n -r 44100 -b 16 -c 1 sounds/lockon.wav synth 0.25 sine 1000 vol 0.5 "
                              "fade 0 0.25 0.01"),
                  0);
        ASSERT_EQ(std::system("sox -q -n -r 44100 -b 16 -c 1 sounds/lockon_continuous.wav synth 0.5 sine 1000 "
                              "vol 0.4"),
                  0);
        std::ofstream(m_dir / "sounds.txt") << "sound lockon sounds/lockon.wav { preload 1 }\n"
                                               "sound lockon_continuous sounds/lockon_continuous.wav "
                                               "{ loop 0 preload 1 }\n";
        m_pcm = m_dir / "out.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", m_pcm.c_str(), 1);
        unsetenv("SDL_DISKAUDIODELAY");  // real time: the disk driver waits a period per period
        m_oldLog = GetGameLog();
        SetGameLog(&m_log);
    }
    void TearDown() override
    {
        g_radarLockSound = s_mixerLockSound ? s_mixerLockSound : g_radarLockSound;
        m_radar.reset();
        m_engine.Clear();
        SetObjectEngine(nullptr);
        if (m_sup) {
            m_sup->ShutdownSound();
            m_sup->FreeSoundSamples();
        }
        m_sup.reset();
        SetGameLog(m_oldLog);
        if (!m_dir.empty()) {
            std::filesystem::current_path(m_oldCwd);
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
    // Waits (generously) until the disk output holds that many seconds.
    bool WaitForOutput(double seconds)
    {
        const auto until = Clock::now() + std::chrono::seconds(60);
        const std::uintmax_t want = std::uintmax_t(seconds * kRate) * 8;
        while (Clock::now() < until) {
            std::error_code ec;
            if (std::filesystem::exists(m_pcm, ec) && std::filesystem::file_size(m_pcm, ec) >= want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string Stat(double start, double length)
    {
        char args[128];
        std::snprintf(args, sizeof args, "trim %.4f %.4f remix 1 stat", start, length);
        return RunShell("sox -t raw -e floating-point -b 32 -r 44100 -c 2 '" + m_pcm.string() + "' -n " + args + " 2>&1");
    }

    std::filesystem::path m_dir, m_oldCwd, m_pcm;
    QuietLog m_log;
    GameLog* m_oldLog = nullptr;
    std::unique_ptr<ZRSupervisor> m_sup;
    ObjectEngine m_engine;
    std::unique_ptr<RadarModel> m_radar;
};

}  // namespace

TEST_F(LockWarningSound, BeepsCloserTogetherThenTheContinuousToneUnder50m)
{
    m_sup = std::make_unique<ZRSupervisor>(nullptr, "Mac sound driver");
    ASSERT_EQ(m_sup->StartSoundMixer(), 1);
    ASSERT_STREQ(m_sup->GetSoundDriverName(), "Mac sound driver");
    ASSERT_NE(m_sup->LoadSoundTable("sounds.txt"), 0);

    // The player's ship on the own node at the origin, a missile of node 2 homing on it.
    m_engine.SetNodeID(1);
    SetObjectEngine(&m_engine);
    auto* ship = new Plain;
    ship->SetID(MakeID(1, 1));
    ship->classType = 1;
    ship->genericType = 1;
    ship->type = 0x8000 | 1;
    ASSERT_TRUE(m_engine.AddObject(ship, false));
    auto* missile = new Missile;
    missile->SetID(MakeID(2, 7));
    missile->classType = 3;
    missile->target = ship;
    ASSERT_TRUE(m_engine.AddObject(missile, false));
    m_radar = std::make_unique<RadarModel>();
    ASSERT_NE(m_radar->m_lockBeep, nullptr);
    ASSERT_NE(m_radar->m_lockTone, nullptr);
    m_radar->m_radarShown = 1;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    s_mixerLockSound = g_radarLockSound;
    g_radarLockSound = RecordingLockSound;
    s_calls = Calls();

    // 500 m out closing at 100 m/s: under 50 m after 4.5 s; held at 40 m for 0.6 s; then gone
    // (its lock lost) for 0.4 s.
    const float dt = 1.0f / 60.0f;
    const int closing = 270, holding = 36, after = 24;
    s_calls.start = Clock::now();
    for (int frame = 0; frame < closing + holding + after; frame++) {
        std::this_thread::sleep_until(s_calls.start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(frame * double(dt))));
        const float distance = frame < closing ? 500.0f - 100.0f * float(frame) * dt : 40.0f;
        missile->position = gvector(0, 0, distance);
        if (frame == closing + holding) missile->target = nullptr;  // it lost its lock
        m_radar->SetViewpoint({0, 0, 0}, identity);
        m_radar->Update(dt);
        m_sup->UpdateSounds();
        m_radar->EndFrame();
        m_radar->UpdateLockWarning(dt);
    }
    const double ran = std::chrono::duration<double>(Clock::now() - s_calls.start).count();
    ASSERT_GE(s_calls.beepStarts.size(), 5u);
    ASSERT_GT(s_calls.toneStart, 4.0);
    ASSERT_GT(s_calls.toneStop, s_calls.toneStart);
    ASSERT_TRUE(WaitForOutput(ran + 1.0)) << "the disk output did not grow";
    m_sup->ShutdownSound();

    std::vector<float> pcm;
    {
        std::ifstream in(m_pcm, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        pcm.resize(bytes.size() / 4);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 4);
    }

    // The separate beeps: the starts that came more than 0.3 s after the one before (a beep
    // lasts 0.25 s; closer ones run into each other without a gap).
    const std::vector<std::pair<long, long>> spans = Spans(pcm, 0.02f, long(0.02 * kRate));
    ASSERT_GE(spans.size(), 2u);
    std::vector<double> separate;
    for (size_t i = 0; i < s_calls.beepStarts.size(); i++)
        if (i == 0 || s_calls.beepStarts[i] - s_calls.beepStarts[i - 1] > 0.3) separate.push_back(s_calls.beepStarts[i]);
        else break;
    ASSERT_GE(separate.size(), 4u);
    ASSERT_GE(spans.size(), separate.size() + 1) << "each separate beep is a span of its own";

    // The PCM's onsets against the calls. The disk driver keeps its own clock (it sleeps a
    // whole number of milliseconds per period), so the output's time is a straight-line
    // function of the calls' real time, fitted here: its rate near 1 and every onset on the
    // line within a frame of the game loop and an audio period.
    const size_t n = separate.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; i++) {
        const double x = separate[i], y = double(spans[i].first) / kRate;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double rate = (double(n) * sxy - sx * sy) / (double(n) * sxx - sx * sx);
    const double offset = (sy - rate * sx) / double(n);
    EXPECT_NEAR(rate, 1.0, 0.08) << "the output's clock against real time";
    auto inPcm = [&](double t) { return offset + rate * t; };
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const double onset = double(spans[i].first) / kRate;
        EXPECT_NEAR(onset, inPcm(separate[i]), 0.03);
        // Each beep is the 1 kHz tone, at most its 0.25 s long.
        const double length = double(spans[i].second - spans[i].first + 1) / kRate;
        EXPECT_LT(length, 0.27);
        const std::string report = Stat(onset + 0.02, 0.15);
        EXPECT_NEAR(SoxStat(report, "Rough   frequency"), 1000.0, 40.0) << report;
        EXPECT_GT(SoxStat(report, "RMS     amplitude"), 0.05) << report;
    }
    // The beeps come closer together as the missile closes.
    for (size_t i = 2; i < separate.size(); i++)
        EXPECT_LT(separate[i] - separate[i - 1], separate[i - 1] - separate[i - 2]) << i;

    // The last span: the merged close beeps and the continuous tone from its start to its stop,
    // with no gap of even 3 ms in it.
    const std::pair<long, long> last = spans.back();
    const double toneStart = inPcm(s_calls.toneStart), toneStop = inPcm(s_calls.toneStop);
    EXPECT_LT(double(last.first) / kRate, toneStart);
    EXPECT_NEAR(double(last.second) / kRate, toneStop, 0.06);
    const std::vector<std::pair<long, long>> fine = Spans(
        std::vector<float>(pcm.begin() + 2 * long(toneStart * kRate), pcm.begin() + 2 * long((toneStop - 0.06) * kRate)),
        0.02f, long(0.003 * kRate));
    EXPECT_EQ(fine.size(), 1u) << "the tone under 50 m has no gap";
    const std::string report = Stat(toneStart + 0.05, toneStop - toneStart - 0.15);
    EXPECT_NEAR(SoxStat(report, "Rough   frequency"), 1000.0, 40.0) << report;
    // After the stop: silence.
    const std::string tail = Stat(toneStop + 0.08, 0.2);
    EXPECT_LT(SoxStat(tail, "Maximum amplitude"), 0.02) << tail;
}
