// The run-time switch between the pull test driver and the plug-in, and the audio thread
// against the mixer's lock while the game thread plays, switches and captures.
#include "zr/sound/macsound/tests/fixture.h"

namespace {

constexpr const char* kMac = "Mac sound driver";
constexpr const char* kPull = "Pull test sound driver";

class MacSoundSwitch : public MacSoundTest {
protected:
    void SetUp() override
    {
        MacSoundTest::SetUp();
        m_dir.AddPlugin("pullsound");
        m_dir.AddPlugin("snd_broken");
    }
    void Start(const char* audio)
    {
        testing::internal::CaptureStdout();
        NewSupervisor(audio);
        ASSERT_EQ(m_sup->StartSoundMixer(), 1);
        testing::internal::GetCapturedStdout();
        m_log.Clear();
    }
    int Switch(const char* name)
    {
        testing::internal::CaptureStdout();
        const int r = m_sup->SetSoundDriver(Record(name));
        testing::internal::GetCapturedStdout();
        return r;
    }
    CaptureLog m_log{1};
};

}  // namespace

TEST_F(MacSoundSwitch, BetweenThePullDriverAndThePlugin)
{
    Start(nullptr);
    ASSERT_STREQ(m_sup->GetSoundDriverName(), kPull);  // the higher priority
    EXPECT_EQ(Switch(kPull), 1);                        // the current record: nothing to do
    EXPECT_EQ(Switch(kMac), 1);
    EXPECT_STREQ(m_sup->GetSoundDriverName(), kMac);
    EXPECT_EQ(m_sup->IsSoundOn(), 1);
    EXPECT_EQ(Controls().outputsOpen, 1);
    // The mixer now plays through the plug-in.
    const long before = Controls().periods;
    ASSERT_TRUE(WaitPeriods(before + 5));
    EXPECT_NE(m_sup->NewSound("x"), nullptr);
    EXPECT_EQ(Switch(kPull), 1);
    EXPECT_STREQ(m_sup->GetSoundDriverName(), kPull);
    EXPECT_EQ(Controls().outputsOpen, 0);
    EXPECT_EQ(Controls().openUnits, 0);
    EXPECT_EQ(m_log.m_text, "");
}

TEST_F(MacSoundSwitch, AFailedLoadOrStartFallsBackToTheDriverBefore)
{
    Start(nullptr);
    Controls().fail[kCallFindNextComponent] = 1;
    EXPECT_EQ(Switch(kMac), 1);
    EXPECT_TRUE(m_log.Has("Unable to load Mac sound driver; retrying Pull test sound driver.")) << m_log.m_text;
    EXPECT_STREQ(m_sup->GetSoundDriverName(), kPull);
    EXPECT_EQ(m_sup->IsSoundOn(), 1);

    ResetControls();
    m_log.Clear();
    Controls().fail[kCallAudioOutputUnitStart] = -9;
    EXPECT_EQ(Switch(kMac), 1);
    EXPECT_TRUE(m_log.Has("Mac sound driver loaded but failed to initialize... retrying Pull test sound driver"))
        << m_log.m_text;
    EXPECT_STREQ(m_sup->GetSoundDriverName(), kPull);
    EXPECT_EQ(m_sup->IsSoundOn(), 1);
    EXPECT_EQ(Controls().openUnits, 0);  // the plug-in's driver was destroyed
}

TEST_F(MacSoundSwitch, BothFailingLeavesSoundOff)
{
    Start(kMac);
    ASSERT_STREQ(m_sup->GetSoundDriverName(), kMac);
    // The old driver cannot be made again either.
    Controls().fail[kCallFindNextComponent] = 1;
    EXPECT_EQ(Switch("Broken sound driver"), 0);
    EXPECT_TRUE(m_log.Has("Unable to load Broken sound driver; retrying Mac sound driver.")) << m_log.m_text;
    EXPECT_TRUE(m_log.Has("Unable to load Mac sound driver too!  Arrrgh.")) << m_log.m_text;
    EXPECT_EQ(m_sup->GetSoundDriver(), nullptr);
    EXPECT_EQ(m_sup->GetSoundDriverName(), nullptr);
    EXPECT_EQ(m_sup->IsSoundOn(), 0);
    EXPECT_EQ(m_sup->NewSound("x"), nullptr);
    EXPECT_EQ(Controls().outputsOpen, 0);
    // A later switch to a working driver brings sound back.
    ResetControls();
    EXPECT_EQ(Switch(kPull), 1);
    EXPECT_EQ(m_sup->IsSoundOn(), 1);
}

// Under ThreadSanitizer: the plug-in's audio thread mixes while the game thread plays and
// updates voices, switches drivers and starts and stops the capture.
TEST_F(MacSoundSwitch, TheAudioThreadAgainstTheGameThread)
{
    Start(kMac);
    std::vector<int16_t> samples(4410);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i % 100) * 300);
    {
        std::ofstream f(P("blip.raw"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    }
    ASSERT_EQ(m_sup->DefineSound("blip", "blip.raw", 1, kSnd16Bit, 0, 44100, 3000), 1);
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 20; ++i) {
            SoundHandle* h = m_sup->PlaySound("blip");
            if (h && h->voice)
                h->voice->SetParam(kSndParamPan, float(i % 3) - 1.0f);
            ReleaseSound(h);
            m_sup->UpdateSounds();
            if (i == 5)
                SoundRecordStart();
            if (i == 15)
                SoundRecordStop();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        ASSERT_EQ(Switch(round % 2 ? kMac : kPull), 1);
        // The pull driver pulls from a thread of its own too.
        if (round % 2 == 0)
            m_sup->GetSoundDriver()->EndPainting();
    }
    EXPECT_STREQ(m_sup->GetSoundDriverName(), kMac);
    EXPECT_TRUE(WaitPeriods(2));
}
