// What the sound plug-in's tests share: the audio layer's test controls, a program folder
// with the plug-in (and the pull test driver) in drivers/, SDL's disk output, the driver's
// standard output, sox.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/testcontrols.h"
#include "zr/sound/macsound/macsound.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/testutil.h"

extern "C" KrAudioTestControls kr_audio_test_controls;

inline KrAudioTestControls& Controls() { return kr_audio_test_controls; }

inline void ResetControls()
{
    kr_audio_test_controls.~KrAudioTestControls();
    new (&kr_audio_test_controls) KrAudioTestControls;
}

inline bool HaveTool(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<float> ReadFloats(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<float> out(bytes.size() / 4);
    memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// A number after "label" in sox's stat report (NaN when missing).
inline double SoxStat(const std::string& report, const std::string& label)
{
    const size_t at = report.find(label);
    if (at == std::string::npos)
        return NAN;
    const size_t colon = report.find(':', at);
    return colon == std::string::npos ? NAN : atof(report.c_str() + colon + 1);
}

// A callback that plays a fixed stereo float signal from its start, recording the requests.
class SignalCallback : public SoundCallback {
public:
    explicit SignalCallback(std::vector<float> signal) : m_signal(std::move(signal)) {}
    int FillBuffer(void* buffer, zr_snd_fmt format, int frames, int channels) override
    {
        ++calls;
        lastFormat = format;
        lastChannels = channels;
        const int n = std::min(frames, 4096);
        auto* out = static_cast<float*>(buffer);
        for (int i = 0; i < n * 2; ++i) {
            const size_t at = m_pos * 2 + size_t(i);
            out[i] = at < m_signal.size() ? m_signal[at] : 0.0f;
        }
        m_pos += size_t(n);
        return n;
    }
    std::atomic<int> calls{0};
    std::atomic<int> lastFormat{0};
    std::atomic<int> lastChannels{0};

private:
    std::vector<float> m_signal;
    size_t m_pos = 0;
};

// A program folder with the plug-in; the driver's settings in config.ini; SDL's disk output
// into out.raw there.
class MacSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetControls();
        std::filesystem::copy_file(MACSOUND_MODULE, m_dir.Drivers() / "macsound.so");
        setenv("SDL_DISKAUDIOFILE", (m_dir.Path() / "out.raw").c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
    }
    void TearDown() override
    {
        if (m_sup) {
            m_sup->ShutdownSound();
            m_sup->FreeSoundSamples();
        }
        m_sup.reset();
        EXPECT_EQ(Controls().openUnits, 0);
        EXPECT_EQ(Controls().ioProcs, 0);
        EXPECT_EQ(Controls().converters, 0);
        EXPECT_EQ(Controls().outputsOpen, 0);
    }
    void Config(const std::string& text) { m_dir.WriteFile("config.ini", "[macsound]\n" + text); }
    // Real-time output (the disk driver sleeps a period between periods).
    void Paced() { unsetenv("SDL_DISKAUDIODELAY"); }
    void NewSupervisor(const char* audio = nullptr)
    {
        m_sup = std::make_unique<ZRSupervisor>(nullptr, audio);
    }
    ZRMacSoundDriver* Driver() const { return static_cast<ZRMacSoundDriver*>(m_sup->GetSoundDriver()); }
    DriverInfo* Record(const char* name) const
    {
        for (DriverInfo* d : m_sup->GetDriverList())
            if (d->name && strcmp(d->name, name) == 0)
                return d;
        return nullptr;
    }
    // Waits until the layer has made that many callbacks (a few seconds at most).
    bool WaitPeriods(long periods, int seconds = 10)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Controls().periods < periods) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::filesystem::path P(const char* name) const { return m_dir.Path() / name; }
    std::string Sox(const std::string& args, bool* ok)
    {
        return RunCommand("sox " + args + " 2>&1", ok);
    }

    TempWorkDir m_dir;
    std::unique_ptr<ZRSupervisor> m_sup;
};
