// The plug-in through the program's loader and its callbacks driven directly: the record,
// the slots, the set-up paths and their failures, the pull loop, the converter's input.
#include "zr/sound/macsound/tests/fixture.h"

namespace {

// A callback that answers from a script and records each request.
class ScriptedCallback : public SoundCallback {
public:
    explicit ScriptedCallback(std::vector<int> answers) : m_answers(std::move(answers)) {}
    // Each call takes the next scripted answer. Once the script is used up the request is answered
    // in full, so an empty script makes a callback that always delivers what was asked.
    int FillBuffer(void* buffer, zr_snd_fmt format, int frames, int channels) override
    {
        // The raw address is kept so that a test can subtract its buffer's start and see where the
        // caller had got to.
        requests.push_back({static_cast<char*>(buffer), frames});
        // Format and channel count are packed into one number: format 6 with 2 channels is
        // recorded as 62.
        formats.push_back(int(format) * 10 + channels);
        const int answer = m_next < m_answers.size() ? m_answers[m_next++] : frames;
        // Writes no more than asked, whatever it answers.
        const int n = std::max(0, std::min(answer, frames));
        // A frame is 8 bytes, two 4-byte floats. The clamp above matters here: a scripted -1 would
        // otherwise turn into a huge size_t.
        memset(buffer, 0x11, size_t(n) * 8);
        // The unclamped answer goes back, so the caller really sees -1, or 500 for a request of
        // 100.
        return answer;
    }
    struct Request {
        char* at;
        int frames;
    };
    std::vector<Request> requests;
    std::vector<int> formats;

private:
    std::vector<int> m_answers;
    size_t m_next = 0;
};

}  // namespace

TEST_F(MacSoundTest, TheRecordSlotsAndAStartThroughTheLoader)
{
    NewSupervisor();  // no useAudioUnit key: the unit path
    DriverInfo* rec = Record("Mac sound driver");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->major, 10);
    EXPECT_EQ(rec->minor, 1);
    EXPECT_EQ(rec->type, 1);
    EXPECT_EQ(rec->priority, 2);
    ZRSoundDriver* d = m_sup->GetSoundDriver();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(int(*d), 1);
    EXPECT_EQ(Driver()->UsesAudioUnit(), 1);
    EXPECT_EQ(Controls().openUnits, 1);
    EXPECT_EQ(d->GetBuffer(), nullptr);
    // These getters are read before InitSound, so they show what a driver reports when constructed
    // but not started.
    EXPECT_EQ(d->GetChannelSize(), 4);
    EXPECT_EQ(d->GetBufferSize(), 0);
    EXPECT_EQ(d->GetNumChannels(), 2);
    EXPECT_EQ(d->GetCurrentPosition(), 0);

    SignalCallback cb(std::vector<float>(2 * 4096, 0.25f));
    testing::internal::CaptureStdout();
    EXPECT_EQ(d->InitSound(ZR_SND_S16, 44100, &cb), 0);
    // The null callback makes this call telling: it must return 0 without a second "initialized"
    // line, which the exact comparison of the output below would catch.
    EXPECT_EQ(d->InitSound(ZR_SND_S16, 44100, nullptr), 0);  // already started: nothing changes
    // CloseSound right after the start could come before the audio thread has asked for anything,
    // and the checks on cb need at least one request.
    ASSERT_TRUE(WaitPeriods(3));
    d->CloseSound();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "sound driver initialized.\n");
    EXPECT_GT(cb.calls, 0);
    // InitSound was given ZR_SND_S16, yet the callback is asked for format 6, the float frames
    // that SignalCallback writes. The format passed to InitSound does not reach the callback.
    EXPECT_EQ(cb.lastFormat, 6);
    EXPECT_EQ(cb.lastChannels, 2);
    EXPECT_EQ(Controls().outputsOpen, 0);
    // Started again after the close.
    testing::internal::CaptureStdout();
    EXPECT_EQ(d->InitSound(ZR_SND_S16, 44100, &cb), 0);
    d->CloseSound();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sound driver initialized.\n");
}

TEST_F(MacSoundTest, InjectedFailuresPrintTheirTextAndReleaseWhatWasMade)
{
    struct Case {
        int audioUnit;
        KrAudioCall call;
        // How many calls of that kind succeed before the failure. The two kCallGetBufferFrameSize
        // rows use 0 and 1 to fail the first and the second read, and both leave no driver.
        int skip;
        const char* text;   // the start of the output
        bool usable;        // the driver survives construction
        int initResult;     // InitSound's answer when usable
    };
    // The injected -77 appears as ffffffb3 in 32-bit hex. The unit path's texts stop at the
    // bracket after the file name, so what follows it is not pinned. A refused frame size is the
    // one set-up failure that the driver survives and still starts after; the other usable rows
    // fail only in InitSound.
    const Case cases[] = {
        {1, kCallFindNextComponent, 0, "Sound: no component found.\n", false, 0},
        {1, kCallOpenAComponent, 0, "Sound: err = ffffffb3 -77 macsound.cpp(", false, 0},
        {1, kCallAudioUnitInitialize, 0, "Sound: err = ffffffb3 -77 macsound.cpp(", false, 0},
        {1, kCallSetStreamFormat, 0, "Sound: err = ffffffb3 -77 macsound.cpp(", false, 0},
        {1, kCallSetRenderCallback, 0, "Sound: err = ffffffb3 -77 macsound.cpp(", false, 0},
        {1, kCallAudioOutputUnitStart, 0, "Sound: err = ffffffb3 -77 macsound.cpp(", true, -1},
        {0, kCallGetDefaultOutputDevice, 0, "get kAudioHardwarePropertyDefaultOutputDevice error -77\n", false, 0},
        {0, kCallGetStreamFormat, 0, "get kAudioDevicePropertyStreamFormat error -77\n", false, 0},
        {0, kCallGetBufferFrameSize, 0, "get kAudioDevicePropertyBufferFrameSize error -77\n", false, 0},
        {0, kCallGetBufferFrameSize, 1, "get kAudioDevicePropertyBufferFrameSize error -77\n", false, 0},
        {0, kCallSetBufferFrameSize, 0, "set kAudioDevicePropertyBufferFrameSize error -77 bufsize=4096\n", true, 0},
        {0, kCallAudioConverterNew, 0, "deviceBufferSize = 32768\n", false, 0},
        {0, kCallAudioDeviceAddIOProc, 0, "deviceBufferSize", true, -1},
        {0, kCallAudioDeviceStart, 0, "deviceBufferSize", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << c.call << " skip " << c.skip);
        // The controls are rebuilt from nothing, counters included, so the previous case's
        // supervisor must be gone by now. The reset at the end of the loop body sees to that.
        ResetControls();
        // Set before the supervisor exists, because the driver makes most of these calls while it
        // is being constructed.
        Controls().fail[c.call] = -77;
        Controls().failSkip[c.call] = c.skip;
        // A device that already runs float at 44100 gets no converter, so without this format the
        // injected failure would never be reached.
        if (c.call == kCallAudioConverterNew)
            Controls().deviceFormat = kDeviceFloat48000;
        Config(c.audioUnit ? "useAudioUnit=1\n" : "useAudioUnit=0\n");
        testing::internal::CaptureStdout();
        NewSupervisor();
        std::string out = testing::internal::GetCapturedStdout();
        std::string all = out;
        if (c.call == kCallAudioConverterNew)
            EXPECT_NE(out.find("AudioConverterNew error -77\n"), std::string::npos) << out;
        // An unusable driver shows up as a null GetSoundDriver. The supervisor itself is still
        // created.
        ASSERT_EQ(m_sup->GetSoundDriver() != nullptr, c.usable);
        if (c.usable) {
            SignalCallback cb({});
            testing::internal::CaptureStdout();
            EXPECT_EQ(m_sup->GetSoundDriver()->InitSound(ZR_SND_S16, 44100, &cb), c.initResult);
            out = testing::internal::GetCapturedStdout();
            all += out;
            if (c.initResult < 0) {
                EXPECT_FALSE(Driver()->IsStarted());
                EXPECT_EQ(out.find("sound driver initialized."), std::string::npos);
                // The device path fails without a message.
                if (!c.audioUnit)
                    EXPECT_EQ(out, "");
            }
            // Called after failed starts too, so closing a driver that never started has to be
            // harmless.
            m_sup->GetSoundDriver()->CloseSound();
        }
        // The start's output is included because the kCallAudioOutputUnitStart row prints its
        // message only in InitSound. The text may stand anywhere in the output.
        EXPECT_NE(all.find(c.text), std::string::npos) << all;
        // The counters are compared only after the driver is destroyed. TearDown's own checks
        // would see just the last case, since each round resets the controls.
        m_sup.reset();
        EXPECT_EQ(Controls().openUnits, 0);
        EXPECT_EQ(Controls().ioProcs, 0);
        EXPECT_EQ(Controls().converters, 0);
        EXPECT_EQ(Controls().outputsOpen, 0);
    }
}

TEST_F(MacSoundTest, TheDevicePathPicksItsConverterByFormat)
{
    struct Case {
        int deviceFormat;
        bool converter;
        const char* rate;
        const char* flags;
    };
    // Only float at 44100 matches what the callback delivers. A different rate alone, or a
    // different sample type alone, is enough to bring in a converter.
    const Case cases[] = {
        {kDeviceFloat44100, false, "mSampleRate = 44100\n", "mFormatFlags = 00000009\n"},
        {kDeviceFloat48000, true, "mSampleRate = 48000\n", "mFormatFlags = 00000009\n"},
        {kDeviceS16_44100, true, "mSampleRate = 44100\n", "mFormatFlags = 0000000C\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceFormat);
        ResetControls();
        Controls().deviceFormat = c.deviceFormat;
        Config("useAudioUnit=0\n");
        testing::internal::CaptureStdout();
        NewSupervisor();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(m_sup->GetSoundDriver(), nullptr) << out;
        EXPECT_NE(out.find("deviceBufferSize = 32768\n"), std::string::npos) << out;
        EXPECT_NE(out.find(c.rate), std::string::npos) << out;
        EXPECT_NE(out.find(c.flags), std::string::npos) << out;
        EXPECT_EQ(Driver()->HasConverter(), c.converter);
        // On the device path the staging buffer exists only to feed the converter; without one the
        // callback fills the device's buffer directly.
        EXPECT_EQ(Driver()->StagingBuffer() != nullptr, c.converter);
        // The size is in bytes: 4096 frames of 8 bytes give the 32768 printed above. It is the
        // same for the S16 device, so it counts the callback's float frames, not the device's own.
        EXPECT_EQ(Driver()->DeviceBufferSize(), 4096u * 8);
        EXPECT_EQ(Controls().converters, c.converter ? 1 : 0);
        EXPECT_EQ(Controls().deviceFrameSize, 4096u);
        m_sup.reset();
    }

    // A refused size: the message, then the device's own size read back and used.
    ResetControls();
    // The device refuses 1024 frames and stays at 512. The 4096 printed below is therefore bytes,
    // 512 * 8; had the configured size been used it would be 8192.
    Controls().refuseFrameSize = 1;
    Config("useAudioUnit=0\nbufsize=1024\n");
    testing::internal::CaptureStdout();
    NewSupervisor();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("set kAudioDevicePropertyBufferFrameSize error -5 bufsize=1024\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("deviceBufferSize = 4096\n"), std::string::npos) << out;
    ASSERT_NE(m_sup->GetSoundDriver(), nullptr);
    EXPECT_EQ(Driver()->DeviceBufferSize(), 512u * 8);
}

TEST(MacSoundPullLoop, EndsOnAShortOrBadAnswerAndNeverLeavesTheBuffer)
{
    struct Case {
        unsigned frames;
        std::vector<int> answers;
        std::vector<std::pair<int, int>> requests;  // (frame offset, frames asked)
    };
    // In the first row 4096 of 10000 frames leave 5904, then 1808; the third answer of 4096
    // exceeds those 1808 and ends the loop. Zero, negative and oversized answers all stop it
    // without another request, and 0 frames means the callback is not called at all.
    const Case cases[] = {
        {10000, {4096, 4096, 4096}, {{0, 10000}, {4096, 5904}, {8192, 1808}}},
        {100, {0}, {{0, 100}}},
        {100, {-1}, {{0, 100}}},
        {100, {30, 0}, {{0, 100}, {30, 70}}},
        {100, {30, -5}, {{0, 100}, {30, 70}}},
        {100, {500}, {{0, 100}}},
        {100, {99, 7}, {{0, 100}, {99, 1}}},
        {0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, first answer "
                                        << (c.answers.empty() ? 0 : c.answers[0]));
        ScriptedCallback cb(c.answers);
        // The extra last byte is a guard that must still be 0 afterwards. It also gives the
        // 0-frame case a real buffer.
        std::vector<char> buffer(size_t(c.frames) * 8 + 1, 0);
        PullFrames(&cb, buffer.data(), c.frames);
        // Fatal on a mismatch, because the loop below indexes both lists by the expected count.
        ASSERT_EQ(cb.requests.size(), c.requests.size());
        for (size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(cb.requests[i].at - buffer.data(), c.requests[i].first * 8);
            EXPECT_EQ(cb.requests[i].frames, c.requests[i].second);
            EXPECT_EQ(cb.formats[i], 62);  // format 6, 2 channels
        }
        EXPECT_EQ(buffer.back(), 0);
    }
    // No callback: nothing written.
    char buffer[16] = {};
    PullFrames(nullptr, buffer, 2);
    for (char b : buffer)
        EXPECT_EQ(b, 0);
}

// The driver's callbacks called directly: the callback is stored by an InitSound whose start
// fails, so no audio thread runs meanwhile.
TEST_F(MacSoundTest, TheCallbacksWriteWithinTheirBuffers)
{
    // The unit path: a buffer without data gets the driver's own staging buffer.
    {
    // InitSound stores the callback before it starts the unit, so this failure leaves a driver
    // whose renderProc can be called from the test's own thread.
    Controls().fail[kCallAudioOutputUnitStart] = -1;
    testing::internal::CaptureStdout();
    ZRMacSoundDriver unit;
    ScriptedCallback cb({});
    EXPECT_EQ(unit.InitSound(ZR_SND_S16, 44100, &cb), -1);
    testing::internal::GetCapturedStdout();
    // One buffer of 2 channels with no bytes and no data. The proc has to fill in the pointer, and
    // the size as well: 300 frames become 2400 bytes.
    AudioBufferList list{1, {{2, 0, nullptr}}};
    EXPECT_EQ(ZRMacSoundDriver::renderProc(&unit, nullptr, nullptr, 0, 300, &list), kAudioNoErr);
    ASSERT_NE(list.mBuffers[0].mData, nullptr);
    EXPECT_EQ(list.mBuffers[0].mData, unit.StagingBuffer());
    EXPECT_EQ(list.mBuffers[0].mDataByteSize, 300u * 8);
    EXPECT_EQ(list.mBuffers[0].mNumberChannels, 2u);
    ASSERT_EQ(cb.requests.size(), 1u);
    EXPECT_EQ(cb.requests[0].frames, 300);
    // A buffer that holds fewer frames than asked is never written past its end.
    std::vector<char> small(100 * 8 + 8, 0);
    // The list declares 800 bytes, room for 100 frames, while 512 are asked for. The limit has to
    // come from mDataByteSize.
    list = {1, {{2, 100 * 8, small.data()}}};
    cb.requests.clear();
    ZRMacSoundDriver::renderProc(&unit, nullptr, nullptr, 0, 512, &list);
    ASSERT_EQ(cb.requests.size(), 1u);
    EXPECT_EQ(cb.requests[0].frames, 100);
    }

    // The device path with a converter: its input is clamped to the staging buffer.
    ResetControls();
    Controls().deviceFormat = kDeviceFloat48000;
    Controls().fail[kCallAudioDeviceStart] = -1;
    m_dir.WriteFile("config.ini", "[macsound]\nuseAudioUnit=0\nbufsize=1024\n");
    {
        // The compiled-in copy has no ini service (it takes the defaults): the device path is
        // made by the loaded plug-in, which reads config.ini through the host.
        testing::internal::CaptureStdout();
        NewSupervisor();
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_sup->GetSoundDriver(), nullptr);
        ZRMacSoundDriver* dev = Driver();
        ASSERT_TRUE(dev->HasConverter());
        EXPECT_EQ(dev->DeviceBufferSize(), 1024u * 8);
        ScriptedCallback cb2({});
        testing::internal::CaptureStdout();
        EXPECT_EQ(dev->InitSound(ZR_SND_S16, 44100, &cb2), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(Controls().ioProcs, 0);  // the proc added for the failed start is gone
        // The packet count goes in as the request and comes back as what was supplied: 5000 is cut
        // to the 1024 frames the staging buffer holds.
        uint32_t packets = 5000;
        AudioBufferList in{1, {{0, 0, nullptr}}};
        EXPECT_EQ(ZRMacSoundDriver::converterProc(nullptr, &packets, &in, nullptr, dev), kAudioNoErr);
        EXPECT_EQ(packets, 1024u);
        EXPECT_EQ(in.mBuffers[0].mData, dev->StagingBuffer());
        EXPECT_EQ(in.mBuffers[0].mDataByteSize, 1024u * 8);
        EXPECT_EQ(in.mBuffers[0].mNumberChannels, 2u);
        ASSERT_EQ(cb2.requests.size(), 1u);
        EXPECT_EQ(cb2.requests[0].frames, 1024);
        // A request of 0 points the buffer and pulls nothing.
        packets = 0;
        ZRMacSoundDriver::converterProc(nullptr, &packets, &in, nullptr, dev);
        EXPECT_EQ(packets, 0u);
        EXPECT_EQ(cb2.requests.size(), 1u);
        // The device's buffer below one frame: the IOProc writes nothing.
        m_sup.reset();
    }
    ResetControls();
    Controls().fail[kCallAudioDeviceStart] = -1;
    m_dir.WriteFile("config.ini", "[macsound]\nuseAudioUnit=0\n");
    testing::internal::CaptureStdout();
    NewSupervisor();
    testing::internal::GetCapturedStdout();
    // Back on the default device format there is no converter, so appIOProc pulls straight into
    // the buffer it is handed.
    ASSERT_FALSE(Driver()->HasConverter());
    ScriptedCallback cb3({});
    Driver()->InitSound(ZR_SND_S16, 44100, &cb3);
    char tiny[8] = {};
    // Frames are whole 8-byte units: 7 bytes make 0 frames and no request, and the 8 bytes set
    // below make exactly 1.
    AudioBufferList out{1, {{2, 7, tiny}}};
    ZRMacSoundDriver::appIOProc(1, nullptr, nullptr, nullptr, &out, nullptr, Driver());
    EXPECT_TRUE(cb3.requests.empty());
    out.mBuffers[0].mDataByteSize = 8;
    ZRMacSoundDriver::appIOProc(1, nullptr, nullptr, nullptr, &out, nullptr, Driver());
    ASSERT_EQ(cb3.requests.size(), 1u);
    EXPECT_EQ(cb3.requests[0].frames, 1);
}

extern "C" DriverInfo** GetDrivers();

// The compiled-in copy of the plug-in, given the host's services through its own record.
TEST_F(MacSoundTest, AFailedStopLeavesTheIOProcInPlace)
{
    ZRSysFuncs funcs{g_iniFuncs, g_logFuncs, g_tavlibFuncs};
    // Without these services the compiled-in copy cannot read config.ini and would take the unit
    // path, where AudioDeviceStop plays no part.
    GetDrivers()[0]->sysfuncs(&funcs);
    Config("useAudioUnit=0\n");
    testing::internal::CaptureStdout();
    {
        ZRMacSoundDriver d;
        ASSERT_EQ(d.UsesAudioUnit(), 0);
        SignalCallback cb({});
        ASSERT_EQ(d.InitSound(ZR_SND_S16, 44100, &cb), 0);
        EXPECT_EQ(Controls().ioProcs, 1);
        Controls().fail[kCallAudioDeviceStop] = -3;
        d.CloseSound();
        // The driver counts itself as stopped even though the device still runs and holds its
        // proc, so IsStarted alone does not tell whether appIOProc can still be called.
        EXPECT_FALSE(d.IsStarted());
        EXPECT_EQ(Controls().ioProcs, 1);      // not removed after the failed stop
        EXPECT_EQ(Controls().outputsOpen, 1);  // and the device still runs
        // What the host would have to do before the driver goes.
        Controls().fail[kCallAudioDeviceStop] = 0;
        // Stop comes before removal, the order CloseSound could not complete. It has to happen
        // while d is alive, because the running device still calls the proc with this driver.
        EXPECT_EQ(AudioDeviceStop(1, &ZRMacSoundDriver::appIOProc), kAudioNoErr);
        EXPECT_EQ(AudioDeviceRemoveIOProc(1, &ZRMacSoundDriver::appIOProc), kAudioNoErr);
        // A successful stop removes it.
        ASSERT_EQ(d.InitSound(ZR_SND_S16, 44100, &cb), 0);
        d.CloseSound();
        EXPECT_EQ(Controls().ioProcs, 0);
    }
    testing::internal::GetCapturedStdout();
    // The record outlives this test, and the test above relies on the compiled-in copy having no
    // ini service.
    GetDrivers()[0]->sysfuncs(nullptr);
}
