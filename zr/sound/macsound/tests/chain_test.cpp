// The whole chain heard through SDL's disk output and measured with sox: the mixer pulled
// through the plug-in and the audio layer, the device formats and the converter, ducking,
// the limiter, the capture, and the driver switch.
#include "zr/sound/macsound/tests/fixture.h"

#include <unistd.h>

namespace {

constexpr int kRate = 44100;

// A 16-bit mono WAV of the given samples (written by the test; the tone files come from sox).
void WriteWav16(const std::filesystem::path& path, const std::vector<int16_t>& samples)
{
    std::string d;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d += char(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        d += char(v);
        d += char(v >> 8);
    };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    d += "RIFF";
    u32(36 + bytes);
    d += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    d += "data";
    u32(bytes);
    for (int16_t s : samples)
        u16(uint16_t(s));
    std::ofstream(path, std::ios::binary) << d;
}

size_t FirstNonZero(const std::vector<float>& pcm)
{
    for (size_t i = 0; i < pcm.size(); i += 2)
        if (pcm[i] != 0)
            return i / 2;
    return pcm.size() / 2;
}

int ToS16(float v)
{
    const float s = v * 32768.0f;
    if (s >= 32768.0f)
        return 32767;
    if (s < -32768.0f)
        return -32768;
    return int(s);
}

class MacSoundChain : public MacSoundTest {
protected:
    void SetUp() override
    {
        MacSoundTest::SetUp();
        if (!HaveTool("sox"))
            GTEST_SKIP() << "sox is not installed";
    }
    // The mixer on the plug-in, with the settings given.
    void StartMixer(const std::string& config = "")
    {
        Config(config);
        testing::internal::CaptureStdout();
        NewSupervisor();
        ASSERT_EQ(m_sup->StartSoundMixer(), 1);
        m_stdout = testing::internal::GetCapturedStdout();
    }
    // Plays until the layer has made `more` further periods, then stops the output.
    void PlayFor(long more)
    {
        Controls().holdAfterPeriods = Controls().periods + more;
        ASSERT_TRUE(WaitPeriods(Controls().holdAfterPeriods, 30));
        m_periods = Controls().periods;
        m_sup->ShutdownSound();
    }
    std::string m_stdout;
    long m_periods = 0;
};

}  // namespace

TEST_F(MacSoundChain, ASoxSineMixedAndPulledThroughTheUnit)
{
    bool ok = false;
    Sox("-n -r 44100 -c 1 -b 16 " + P("tone.wav").string() + " synth 3 sine 440 vol 0.5", &ok);
    ASSERT_TRUE(ok);
    // In real time: unpaced, SDL writes silent periods as fast as it can while a device it has
    // just opened is still paused, and how many depends on the machine's load.
    Paced();
    StartMixer();
    EXPECT_NE(m_stdout.find("sound driver initialized.\n"), std::string::npos);
    ASSERT_EQ(m_sup->DefineSound("tone", "tone.wav", 1, 0, 0, 0, 3000), 1);
    SoundHandle* h = m_sup->PlaySound("tone");
    PlayFor(100);
    ReleaseSound(h);

    const std::vector<float> pcm = ReadFloats(P("out.raw"));
    const long frames = long(pcm.size() / 2);
    // What was played, the silent period of the stop and what SDL wrote while the device it
    // had just opened was still paused (in real time, a period or so).
    EXPECT_GE(frames, m_periods * 512);
    EXPECT_LE(frames, (m_periods + 3) * 512) << frames << " frames, " << m_periods << " periods";
    EXPECT_EQ(frames % 512, 0);
    const std::string whole = Sox("-t f32 -r 44100 -c 2 " + P("out.raw").string() + " -n stat", &ok);
    EXPECT_NEAR(SoxStat(whole, "Length (seconds)"), double(frames) / kRate, 1.0 / kRate) << whole;

    const size_t start = FirstNonZero(pcm);
    ASSERT_LT(start + 40000, size_t(frames));
    const std::string tone = Sox("-t f32 -r 44100 -c 2 " + P("out.raw").string() + " -n trim " +
                                     std::to_string(start) + "s 40000s remix 1 stat",
                                 &ok);
    ASSERT_TRUE(ok) << tone;
    const double rms = SoxStat(tone, "RMS     amplitude");
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01 * 0.5 / std::sqrt(2.0)) << tone;
    EXPECT_NEAR(SoxStat(tone, "Rough   frequency"), 440, 2) << tone;
    // Both channels carry the mono sample.
    for (size_t i = start; i < start + 1000; ++i)
        ASSERT_EQ(pcm[2 * i], pcm[2 * i + 1]);
}

TEST_F(MacSoundChain, DeviceFormatsThroughTheDevicePath)
{
    bool ok = false;
    Sox("-n -r 44100 -c 2 -e floating-point -b 32 -t raw " + P("tone.f32").string() + " synth 3 sine 440 vol 0.5",
        &ok);
    ASSERT_TRUE(ok);
    const std::vector<float> signal = ReadFloats(P("tone.f32"));

    for (int format : {kDeviceFloat44100, kDeviceS16_44100, kDeviceFloat48000}) {
        SCOPED_TRACE(format);
        ResetControls();
        Controls().deviceFormat = format;
        Config("useAudioUnit=0\n");
        testing::internal::CaptureStdout();
        NewSupervisor();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_sup->GetSoundDriver(), nullptr);
        EXPECT_EQ(Driver()->HasConverter(), format != kDeviceFloat44100);
        SignalCallback cb(signal);
        Controls().holdAfterPeriods = 20;
        testing::internal::CaptureStdout();
        ASSERT_EQ(m_sup->GetSoundDriver()->InitSound(ZR_SND_S16, 44100, &cb), 0);
        ASSERT_TRUE(WaitPeriods(20));
        m_sup->GetSoundDriver()->CloseSound();
        testing::internal::GetCapturedStdout();
        m_sup.reset();
        const size_t played = 20 * 4096;
        // Whole silent periods that SDL wrote before the device was unpaused come first.
        const size_t lead = FirstNonZero(ReadFloats(P("out.raw"))) - FirstNonZero(signal);

        if (format == kDeviceFloat44100) {
            // Straight into the device's buffer: the samples as the callback gave them.
            const std::vector<float> out = ReadFloats(P("out.raw"));
            EXPECT_EQ(lead % 4096, 0u);
            ASSERT_GE(out.size(), (lead + played) * 2);
            for (size_t i = 0; i < played * 2; ++i)
                ASSERT_EQ(out[lead * 2 + i], signal[i]) << i;
        } else if (format == kDeviceS16_44100) {
            std::ifstream in(P("out.raw"), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            size_t skip = 0;
            while (skip + 3 < bytes.size() && bytes[skip] == 0 && bytes[skip + 1] == 0)
                skip += 4;
            skip = skip / 4 - FirstNonZero(signal);
            EXPECT_EQ(skip % 4096, 0u);
            ASSERT_GE(bytes.size(), (skip + played) * 4);
            for (size_t i = 0; i < played * 2; ++i) {
                const size_t at = skip * 4 + 2 * i;
                const int16_t s = int16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
                ASSERT_EQ(s, int16_t(std::lrint(signal[i] * 32767.0f))) << i;
            }
        } else {
            // 48 kHz: against sox's own rate conversion of the same input.
            Sox("-t raw -r 44100 -c 2 -e floating-point -b 32 " + P("tone.f32").string() +
                    " -t raw -e floating-point -b 32 " + P("ref.f32").string() + " rate 48000",
                &ok);
            ASSERT_TRUE(ok);
            std::vector<float> out = ReadFloats(P("out.raw"));
            const std::vector<float> ref = ReadFloats(P("ref.f32"));
            const size_t skip = FirstNonZero(out) > FirstNonZero(ref) + 4 ? FirstNonZero(out) - FirstNonZero(ref) : 0;
            out.erase(out.begin(), out.begin() + ptrdiff_t(skip * 2));
            const size_t from = 200, to = 60000;
            ASSERT_GE(out.size(), to * 2 + 16);
            ASSERT_GE(ref.size(), to * 2 + 16);
            double tone = 0;
            for (size_t i = from; i < to; ++i)
                tone += double(ref[2 * i]) * ref[2 * i];
            double best = 1e300;
            for (int lag = -4; lag <= 4; ++lag) {
                double diff = 0;
                for (size_t i = from; i < to; ++i) {
                    const double d = double(out[2 * i]) - ref[2 * (i + lag)];
                    diff += d * d;
                }
                best = std::min(best, diff);
            }
            const double db = 10 * std::log10(tone / best);
            EXPECT_GE(db, 40.0);
            printf("48 kHz conversion: the difference from sox's lies %.1f dB below the tone\n", db);
        }
    }
}

TEST_F(MacSoundChain, AUnitBufferWithoutDataPlaysTheDriversOwnBuffer)
{
    const std::vector<float> signal = [] {
        std::vector<float> s(2 * 200000);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = float(int(i % 2000) - 1000) / 2000.0f;
        return s;
    }();
    Controls().bufferWithoutData = 1;
    Controls().holdAfterPeriods = 100;
    testing::internal::CaptureStdout();
    NewSupervisor();
    SignalCallback cb(signal);
    ASSERT_EQ(m_sup->GetSoundDriver()->InitSound(ZR_SND_S16, 44100, &cb), 0);
    ASSERT_TRUE(WaitPeriods(100));
    EXPECT_NE(Driver()->StagingBuffer(), nullptr);
    m_sup->GetSoundDriver()->CloseSound();
    testing::internal::GetCapturedStdout();
    const std::vector<float> out = ReadFloats(P("out.raw"));
    const size_t lead = FirstNonZero(out) - FirstNonZero(signal);
    EXPECT_EQ(lead % 512, 0u);
    ASSERT_GE(out.size(), (lead + 100 * 512) * 2);
    for (size_t i = 0; i < 100 * 512 * 2; ++i)
        ASSERT_EQ(out[lead * 2 + i], signal[i]) << i;
}

TEST_F(MacSoundChain, DuckingFallsToTheFloorAndRisesOnceTheVoiceIsDropped)
{
    Paced();
    // A constant level of 0.5 that loops, and a silent vocal voice of 0.5 s.
    WriteWav16(P("level.wav"), std::vector<int16_t>(kRate, 16384));
    WriteWav16(P("vocal.wav"), std::vector<int16_t>(kRate / 2, 0));
    StartMixer();
    m_sup->DefineSound("level", "level.wav", 1, kSndLoops, 0, 0, 3000);
    m_sup->DefineSound("vocal", "vocal.wav", 1, kSndVocal, 0, 0, 3000);
    SoundHandle* level = m_sup->PlaySound("level");
    ASSERT_TRUE(WaitPeriods(Controls().periods + 10));
    SoundHandle* vocal = m_sup->PlaySound("vocal");
    // The vocal voice ends; the frame's update drops it and the ducking ends.
    while (vocal->voice->GetParam(kSndParamState) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_sup->UpdateSounds();
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 1u);
    PlayFor(60);
    ReleaseSound(level);
    ReleaseSound(vocal);

    const std::vector<float> pcm = ReadFloats(P("out.raw"));
    const float full = 16384 / 32767.0f;
    size_t fall = 0;
    while (fall < pcm.size() / 2 && !(pcm[2 * fall] > 0 && pcm[2 * fall] < full))
        ++fall;
    ASSERT_LT(fall + 20000, pcm.size() / 2);
    // Down at (1 - 0.25) / 10000 a frame: the floor within 10000 frames, and it stays.
    EXPECT_NEAR(pcm[2 * (fall + 7499)] / full, 1 - 0.75 * 7500 / 10000.0, 1e-3);
    EXPECT_NEAR(pcm[2 * (fall + 10000)], full * 0.25f, 1e-5);
    EXPECT_NEAR(pcm[2 * (fall + 15000)], full * 0.25f, 1e-5);
    size_t rise = fall + 10000;
    while (rise < pcm.size() / 2 && pcm[2 * rise] <= full * 0.25f + 1e-6f)
        ++rise;
    ASSERT_LT(rise + 10000, pcm.size() / 2) << "the ducking never ended";
    // Up at the same rate.
    EXPECT_NEAR(pcm[2 * (rise + 3749)] / full, 0.25 + 0.75 * 3750 / 10000.0, 2e-3);
    EXPECT_NEAR(pcm[2 * (rise + 10000)], full, 1e-5);
}

TEST_F(MacSoundChain, AFullScaleSquareIsLimitedHeldAndReleased)
{
    // Half a second of a full-scale square, then a level of 0.5.
    std::vector<int16_t> s;
    for (int i = 0; i < kRate / 2; ++i)
        s.push_back((i / 50) % 2 ? -32767 : 32767);
    s.resize(size_t(kRate) * 3, 16384);
    WriteWav16(P("square.wav"), s);
    StartMixer();
    m_sup->DefineSound("square", "square.wav", 1, 0, 0, 0, 3000);
    SoundHandle* h = m_sup->PlaySound("square");
    PlayFor(2000);
    ReleaseSound(h);
    const std::vector<float> pcm = ReadFloats(P("out.raw"));
    const size_t start = FirstNonZero(pcm);
    ASSERT_LT(start + size_t(kRate) * 3, pcm.size() / 2);
    auto at = [&](size_t i) { return std::fabs(pcm[2 * (start + i)]); };
    EXPECT_NEAR(at(0), 1 / 1.05f, 1e-4);
    EXPECT_NEAR(at(kRate / 2 - 1), 1 / 1.05f, 1e-4);
    const float level = 16384 / 32767.0f;
    // Held for 44100 frames after the last peak, then back to full gain over 44100.
    EXPECT_NEAR(at(kRate / 2 + kRate - 10), level / 1.05f, 1e-4);
    EXPECT_NEAR(at(kRate / 2 + kRate + kRate / 2), level * (1 / 1.05f + (1 - 1 / 1.05f) / 2), 2e-3);
    EXPECT_NEAR(at(kRate / 2 + 2 * kRate + 100), level, 1e-4);
}

TEST_F(MacSoundChain, TheCaptureHoldsWhatWasMixed)
{
    bool ok = false;
    Sox("-n -r 44100 -c 1 -b 16 " + P("tone.wav").string() + " synth 5 sine 440 vol 0.5", &ok);
    ASSERT_TRUE(ok);
    m_dir.WriteFile("soundout", "x");
    m_dir.WriteFile("soundout.01.wav", "x");
    StartMixer();
    m_sup->DefineSound("tone", "tone.wav", 1, kSndLoops, 0, 0, 3000);
    SoundHandle* h = m_sup->PlaySound("tone");
    ASSERT_TRUE(WaitPeriods(Controls().periods + 20));
    SoundRecordStart();
    EXPECT_STREQ(GetSoundRecordFile(), "soundout.02.wav");
    SoundRecordStart();  // capturing already: nothing
    ASSERT_TRUE(WaitPeriods(Controls().periods + 100));
    SoundRecordStop();
    PlayFor(20);
    ReleaseSound(h);

    const std::string info = RunCommand("soxi " + P("soundout.02.wav").string() + " 2>&1", &ok);
    ASSERT_TRUE(ok) << info;
    EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Sample Rate    : 44100"), std::string::npos) << info;
    EXPECT_NE(info.find("Precision      : 16-bit"), std::string::npos) << info;
    std::ifstream in(P("soundout.02.wav"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 44u + 100 * 512 * 4);
    std::vector<int16_t> cap((bytes.size() - 44) / 2);
    memcpy(cap.data(), bytes.data() + 44, cap.size() * 2);
    EXPECT_EQ(cap.size() % 2, 0u);

    // The same samples as the disk output, from where the capture began.
    const std::vector<float> pcm = ReadFloats(P("out.raw"));
    size_t offset = 0;
    bool found = false;
    for (; offset + cap.size() <= pcm.size(); offset += 2) {
        size_t i = 0;
        while (i < 64 && ToS16(pcm[offset + i]) == cap[i])
            ++i;
        if (i == 64) {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    for (size_t i = 0; i < cap.size(); ++i)
        ASSERT_EQ(cap[i], ToS16(pcm[offset + i])) << i;
}
