// The lock warning heard: a missile homing on the player's ship closes at a known speed while
// the radar's frame pass (Update, then UpdateLockWarning) runs at 60 frames a second in real
// time, with the sound plug-in macsound playing into SDL's disk output. In the PCM the beeps
// start where the warning started them (within an audio period of the output's position at
// the call), they are the 1 kHz tone sox finds, and under 50 m the tone is continuous until
// the missile is gone. Each call is placed by the frame that made it (game time) and by the
// audio thread's period count at that moment (output time), so a loaded machine's late frames
// or late audio periods move neither.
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
#include "platform/audio/testcontrols.h"
#include "radar/radarmodel.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/soundmixer.h"

// The test program's audio test controls (platform_audio_testcontrols).
extern "C" KrAudioTestControls kr_audio_test_controls;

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

// A call of the warning's sound: the game time of the frame that made it, and the audio
// periods the output had begun by then.
struct Call {
    double game = -1;
    long periods = -1;
};
// The beep starts (and the tone start and stop) as the warning asked for them.
struct Calls {
    double frameTime = 0;  // the game time of the frame being run
    std::vector<Call> beepStarts;
    Call toneStart, toneStop;
};
Calls s_calls;
void (*s_mixerLockSound)(SoundHandle*, int, int) = nullptr;

void RecordingLockSound(SoundHandle* handle, int which, int start)
{
    const Call call{s_calls.frameTime, kr_audio_test_controls.periods.load()};
    if (which == 0 && start) s_calls.beepStarts.push_back(call);
    if (which == 1) (start ? s_calls.toneStart : s_calls.toneStop) = call;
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
    // Waits (generously) until the audio thread has begun that many periods and the output
    // then holds seconds more.
    bool WaitForPeriods(long periods, double seconds)
    {
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (kr_audio_test_controls.periods.load() < periods)
            if (Clock::now() > until) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::error_code ec;
        const std::uintmax_t have = std::filesystem::file_size(m_pcm, ec);
        const std::uintmax_t want = (ec ? 0 : have) + std::uintmax_t(seconds * kRate) * 8;
        while (Clock::now() < until) {
            if (std::filesystem::file_size(m_pcm, ec) >= want && !ec) return true;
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
    const Clock::time_point start = Clock::now();
    for (int frame = 0; frame < closing + holding + after; frame++) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(frame * double(dt))));
        s_calls.frameTime = frame * double(dt);
        const float distance = frame < closing ? 500.0f - 100.0f * float(frame) * dt : 40.0f;
        missile->position = gvector(0, 0, distance);
        if (frame == closing + holding) missile->target = nullptr;  // it lost its lock
        m_radar->SetViewpoint({0, 0, 0}, identity);
        m_radar->Update(dt);
        m_sup->UpdateSounds();
        m_radar->EndFrame();
        m_radar->UpdateLockWarning(dt);
    }
    ASSERT_GE(s_calls.beepStarts.size(), 5u);
    ASSERT_GT(s_calls.toneStart.game, 4.0);
    ASSERT_GT(s_calls.toneStop.game, s_calls.toneStart.game);
    // The output a second past the tone's stop, then the output stopped: every period begun
    // was written (SDL's disk output writes each period its callback filled).
    const long periodsAtStop = s_calls.toneStop.periods;
    ASSERT_TRUE(WaitForPeriods(periodsAtStop + 1, 1.0)) << "the audio output did not go on";
    m_sup->ShutdownSound();
    const long periods = kr_audio_test_controls.periods.load();

    std::vector<float> pcm;
    {
        std::ifstream in(m_pcm, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        pcm.resize(bytes.size() / 4);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 4);
    }

    // The output's frames a period: what was written over the periods begun.
    ASSERT_GT(periods, 0);
    const long periodFrames = std::lround(double(pcm.size() / 2) / double(periods));
    ASSERT_GT(periodFrames, 0);
    // A call's place in the output, in seconds: the end of the periods begun before it.
    auto output = [&](const Call& c) { return double(c.periods * periodFrames) / kRate; };

    // The separate beeps: the starts that came more than 0.3 s of game time after the one
    // before (a beep lasts 0.25 s; closer ones run into each other without a gap).
    const std::vector<std::pair<long, long>> spans = Spans(pcm, 0.02f, long(0.02 * kRate));
    ASSERT_GE(spans.size(), 2u);
    std::vector<Call> separate;
    for (size_t i = 0; i < s_calls.beepStarts.size(); i++)
        if (i == 0 || s_calls.beepStarts[i].game - s_calls.beepStarts[i - 1].game > 0.3)
            separate.push_back(s_calls.beepStarts[i]);
        else
            break;
    ASSERT_GE(separate.size(), 4u);
    ASSERT_GE(spans.size(), separate.size() + 1) << "each separate beep is a span of its own";

    // The PCM's onsets against the calls' places in the output, fitted by a straight line:
    // its rate 1 and every onset on the line within an audio period (the call lands in the
    // period after the one being mixed).
    const size_t n = separate.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; i++) {
        const double x = output(separate[i]), y = double(spans[i].first) / kRate;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double rate = (double(n) * sxy - sx * sy) / (double(n) * sxx - sx * sx);
    const double offset = (sy - rate * sx) / double(n);
    EXPECT_NEAR(rate, 1.0, 0.08) << "the onsets against the calls' places in the output";
    auto inPcm = [&](double t) { return offset + rate * t; };
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        const double onset = double(spans[i].first) / kRate;
        EXPECT_NEAR(onset, inPcm(output(separate[i])), 0.03);
        // Each beep is the 1 kHz tone, at most its 0.25 s long.
        const double length = double(spans[i].second - spans[i].first + 1) / kRate;
        EXPECT_LT(length, 0.27);
        const std::string report = Stat(onset + 0.02, 0.15);
        EXPECT_NEAR(SoxStat(report, "Rough   frequency"), 1000.0, 40.0) << report;
        EXPECT_GT(SoxStat(report, "RMS     amplitude"), 0.05) << report;
    }
    // The beeps come closer together as the missile closes.
    for (size_t i = 2; i < separate.size(); i++)
        EXPECT_LT(separate[i].game - separate[i - 1].game, separate[i - 1].game - separate[i - 2].game) << i;

    // The last span: the merged close beeps and the continuous tone from its start to its stop,
    // with no gap of even 3 ms in it.
    const std::pair<long, long> last = spans.back();
    const double toneStart = inPcm(output(s_calls.toneStart)), toneStop = inPcm(output(s_calls.toneStop));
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
