// The sound mixer through a real sound driver plug-in: the pull test driver, loaded from a
// temporary drivers folder, pulls the mixed 16-bit stereo stream that these tests check.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/tests/plugins/pullsound.h"
#include "zr/supervisor/tests/testutil.h"

namespace {

// Asks the shell whether a program is on the path: "command -v" exits with 0 when it finds one,
// and its output is thrown away. The tests that build their input with sox or the Ogg tools skip
// themselves when this answers false.
bool HaveTool(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A PCM WAV written by the test (little-endian, 8- or 16-bit).
void WriteWav(const std::filesystem::path& path, int rate, int channels, int bits, const std::vector<int>& samples)
{
    // The whole file is put together in memory, because both size fields in the header come before
    // the samples. The two lambdas write the low byte first by shifting, so the result does not
    // depend on the byte order of the host.
    std::string d;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d += char(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        d += char(v);
        d += char(v >> 8);
    };
    // The payload is counted in single values, not in frames. A stereo file made from 2000 values
    // of 16 bits holds 4000 bytes, which is 1000 frames. Callers pass the channels already
    // interleaved.
    const uint32_t bytes = uint32_t(samples.size() * (bits / 8));
    d += "RIFF";
    // The RIFF size leaves out its own first 8 bytes. The header is 44 bytes long, so 36 of them
    // remain to be counted along with the payload.
    u32(36 + bytes);
    d += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(uint16_t(channels));
    u32(uint32_t(rate));
    u32(uint32_t(rate * channels * bits / 8));
    u16(uint16_t(channels * bits / 8));
    u16(uint16_t(bits));
    d += "data";
    u32(bytes);
    for (int s : samples) {
        // 16-bit WAV samples are signed, but 8-bit ones are unsigned with silence at 128. Callers
        // that ask for 8 bits must therefore pass values from 0 to 255.
        if (bits == 16)
            u16(uint16_t(int16_t(s)));
        else
            d += char(uint8_t(s));
    }
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete on disk when the function returns.
    std::ofstream(path, std::ios::binary) << d;
}

// Reads a headerless little-endian 16-bit file.
std::vector<int16_t> ReadRaw16(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that can't be opened gives an empty vector, so callers check the size before they
    // compare samples. An odd last byte is dropped by the division.
    std::vector<int16_t> out(bytes.size() / 2);
    // The casts to uint8_t stop a low byte of 0x80 or more from being sign-extended over the high
    // byte. The bytes 80 00 give 128, not -128.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return out;
}

// The mixer's 16-bit conversion of a float sample.
int ToS16(float v)
{
    // Samples are loaded as value / 32767 but written back times 32768, so the two scales differ
    // slightly. 32767 becomes 1.0, then 32768, and is clipped to 32767; 16384 becomes 16384.5 and
    // is cut back to 16384. The final cast truncates towards zero.
    const float s = v * 32768.0f;
    if (s >= 32768.0f)
        return 32767;
    if (s < -32768.0f)
        return -32768;
    return int(s);
}

// Stands in for the loading progress display. It records the place that each tick reports as
// "file:line" and replies with a preset answer: 1 lets the load go on, 0 cancels it.
class Ticker : public ProgressTickerBase {
public:
    int Tick(const char* file, int line) override
    {
        ticks.emplace_back(std::string(file) + ":" + std::to_string(line));
        return answer;
    }
    void SetTotal(int) override {}
    int answer = 1;
    std::vector<std::string> ticks;
};

// Gives each test its own folder, supervisor and pull driver. The mixer itself is not started
// here, so a test can write its files and table first and then call Start.
class SoundMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plug-in has to be in the folder before the supervisor is constructed, because the
        // driver is expected to be there as soon as the constructor returns.
        m_dir.AddPlugin("pullsound");
        std::filesystem::create_directory(m_dir.Path() / "dat");
        m_sup = std::make_unique<ZRSupervisor>(nullptr, nullptr);
        ASSERT_NE(m_sup->GetSoundDriver(), nullptr);
        // For this driver GetBuffer returns a control block instead of audio memory. The test sets
        // requests and results in it and reads the call counters back. It stays readable after
        // ShutdownSound, where several tests still look at it.
        m_ctl = static_cast<PullSoundControl*>(m_sup->GetSoundDriver()->GetBuffer());
        m_log.Clear();
    }
    void TearDown() override
    {
        if (m_sup) {
            // The order matters: output is shut down first, so no callback can still be mixing
            // from the samples when they are freed. The supervisor goes last.
            m_sup->ShutdownSound();
            m_sup->FreeSoundSamples();
        }
        m_sup.reset();
    }
    void Start() { ASSERT_EQ(m_sup->StartSoundMixer(), 1); }
    // Pulls frames through the driver; 16-bit stereo.
    std::vector<int16_t> Pull(int frames)
    {
        // The buffer is filled with 0x5555 so that a frame the mixer skipped can be told from a
        // frame of silence. Two values are needed per frame, left then right, so frame n starts at
        // index 2 * n.
        std::vector<int16_t> pcm(size_t(frames) * 2, 0x5555);
        m_ctl->pcm = pcm.data();
        m_ctl->request = frames;
        // The request is carried out inside this call, on the test's own thread, so the samples
        // are complete when it returns. The pointer is cleared afterwards because the vector
        // belongs to the caller from then on.
        m_sup->GetSoundDriver()->BeginPainting();
        m_ctl->pcm = nullptr;
        return pcm;
    }
    void Table(const std::string& text) { m_dir.WriteFile("dat/sndtable.dat", text); }
    std::filesystem::path P(const char* name) const { return m_dir.Path() / name; }

    // Members are destroyed in reverse order, so the folder, being declared first, outlives the
    // log and the supervisor that work with files in it.
    TempWorkDir m_dir;
    CaptureLog m_log{1};
    std::unique_ptr<ZRSupervisor> m_sup;
    PullSoundControl* m_ctl = nullptr;
};

}  // namespace

TEST_F(SoundMixer, StartInitialisesTheDriverAndAFailedStartDestroysIt)
{
    EXPECT_EQ(m_sup->NewSound("x"), nullptr);  // not started: no handles
    Start();
    EXPECT_EQ(m_ctl->initCalls, 1);
    EXPECT_EQ(m_ctl->initFormat, 3);
    EXPECT_EQ(m_ctl->initRate, 44100);
    EXPECT_NE(m_ctl->callback, nullptr);
    EXPECT_EQ(m_sup->IsSoundOn(), 1);
    m_sup->ShutdownSound();
    // A shutdown closes the output but keeps the driver object, which is why the mixer can be
    // started a second time below.
    EXPECT_EQ(m_ctl->closeCalls, 1);
    EXPECT_EQ(m_sup->IsSoundOn(), 0);

    // A driver whose InitSound fails is destroyed; sound stays off.
    m_ctl->initResult = -1;
    EXPECT_EQ(m_sup->StartSoundMixer(), 0);
    EXPECT_EQ(m_sup->GetSoundDriver(), nullptr);
    EXPECT_EQ(m_sup->IsSoundOn(), 0);
    // With the driver gone, asking for a sound or a table must fail quietly: a null handle and a
    // 0, the same as before the first start.
    EXPECT_EQ(m_sup->NewSound("x"), nullptr);
    EXPECT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 0);
}

TEST_F(SoundMixer, CallsMixAtMost4096FramesAndSoundOffLeavesTheBuffer)
{
    Start();
    std::vector<int16_t> pcm = Pull(10000);
    // The driver notes what each callback returned. 10000 frames are served as 4096 + 4096 + 1808,
    // so a request larger than one mix is filled by repeated calls.
    ASSERT_EQ(m_ctl->answerCount, 3);
    EXPECT_EQ(m_ctl->answers[0], 4096);
    EXPECT_EQ(m_ctl->answers[1], 4096);
    EXPECT_EQ(m_ctl->answers[2], 1808);
    for (int16_t s : pcm)
        ASSERT_EQ(s, 0);  // silence, every frame written

    // With sound off the callback answers the request at once and writes nothing.
    SuperSound off;
    m_sup->ShutdownSound();
    int16_t buffer[8];
    memset(buffer, 0x55, sizeof buffer);
    // The 8 values hold exactly 4 stereo frames. Filling with the byte 0x55 makes every 16-bit
    // value 0x5555, so any write would show, while the return value still claims the full 4
    // frames.
    EXPECT_EQ(off.FillBuffer(buffer, ZR_SND_S16, 4, 2), 4);
    for (int16_t s : buffer)
        EXPECT_EQ(s, 0x5555);
}

TEST_F(SoundMixer, ASoxToneMixesToItsSamplesAndTheStoppedVoiceLeaves)
{
    if (!HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    bool ok = false;
    // 0.1 s of a 1 kHz tone at half scale, 16-bit mono; and the same samples headerless.
    RunCommand("cd '" + m_dir.Path().string() +
                   "' && sox -n -r 44100 -b 16 -c 1 tone.wav synth 0.1 sine 1000 vol 0.5 &&"
                   " sox tone.wav -t raw -e signed -b 16 -L tone.raw",
               &ok);
    ASSERT_TRUE(ok);
    std::vector<int16_t> ref = ReadRaw16(P("tone.raw"));
    // 0.1 s at 44100 Hz is 4410 frames, and as the tone is mono that is also the number of values.
    // The checks below use this size to find where the tone ends.
    ASSERT_EQ(ref.size(), 4410u);
    Table("sound tone tone.wav { preload 1 }\n");
    Start();
    ASSERT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1);
    const SoundDef* def = m_sup->FindSoundDef("tone");
    ASSERT_NE(def, nullptr);
    EXPECT_NE(def->source, nullptr);  // preloaded
    EXPECT_EQ(def->length, 4410u);
    EXPECT_EQ(def->rate, 44100.0f);
    EXPECT_EQ(def->flags & (kSndStereo | kSnd16Bit), kSnd16Bit);

    SoundHandle* h = m_sup->NewSound("tone");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->voice, nullptr);
    EXPECT_EQ(h->voice->GetParam(kSndParamState), 0.0f);  // created stopped
    StartSound(h);
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 1u);
    // The 5000 frames take two mixes, of 4096 and 904 frames. The tone runs out 314 frames into
    // the second one, and the remaining 590 frames must be silent.
    std::vector<int16_t> pcm = Pull(5000);
    for (size_t i = 0; i < ref.size(); ++i) {
        // The expected value follows the same path as the mixer: divided by 32767 on loading,
        // multiplied by 32768 on output. A mono source goes to both sides at the same level.
        const int want = ToS16(float(ref[i]) / 32767.0f);
        ASSERT_NEAR(pcm[2 * i], want, 1) << "frame " << i;
        ASSERT_EQ(pcm[2 * i + 1], pcm[2 * i]) << "frame " << i;
    }
    for (size_t i = ref.size() * 2; i < pcm.size(); ++i)
        ASSERT_EQ(pcm[i], 0);
    // The next call finds the voice at its end: it stops, and the update drops it.
    Pull(16);
    EXPECT_EQ(h->voice->GetParam(kSndParamState), 0.0f);
    m_sup->UpdateSounds();
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 0u);
    // While a voice is listed as playing, the list holds a count of its own. Once the update has
    // dropped the voice, the one left belongs to this test and is given back by ReleaseSound.
    EXPECT_EQ(h->count, 1);
    ReleaseSound(h);
}

// A world object keeps its loop's voice past the table's end (the teardown frees the table
// before the world is cleared): the voice forgets its definition and stops as one without.
TEST_F(SoundMixer, AVoiceHeldPastTheTablesEndForgetsItsDefinition)
{
    WriteWav(P("hum.wav"), 44100, 1, 16, std::vector<int>(4410, 1000));
    // "loop 0" does not switch looping off: naming the key turns it on, and the number is the
    // frame to restart from.
    Table("sound hum hum.wav { preload 1 loop 0 }\n");
    Start();
    ASSERT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1);
    SoundHandle* h = m_sup->NewSound("hum");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->voice, nullptr);
    AddSoundReference(h);  // the object's own count
    StartSound(h);
    EXPECT_EQ(h->voice->GetParam(kSndParamLooping), 1.0f);
    m_sup->FreeSoundTable();
    EXPECT_EQ(m_sup->GetSoundDefCount(), 0u);
    // What the object's leaving does: set the state and the frequency, read back.
    h->voice->SetParam(kSndParamRelFrequency, 1.0f);
    h->voice->SetParam(kSndParamState, 0.0f);
    // These three answers come from the definition while there is one. Without it they must fall
    // back to 0, 0 and null rather than reach into the freed table.
    EXPECT_EQ(h->voice->GetParam(kSndParamLooping), 0.0f);
    EXPECT_EQ(h->voice->GetParam(kSndParamEndSeconds), 0.0f);
    EXPECT_EQ(h->voice->GetData(kSndDataName), nullptr);
    // One release for the count from NewSound and one for the count added in the object's name.
    ReleaseSound(h);
    ReleaseSound(h);
}

TEST_F(SoundMixer, ATableOfDefinitions)
{
    // The files named here do not exist. Without "preload 1" a definition is stored without
    // opening its file, so the table still loads and the log stays empty.
    Table("sound one a.wav { rate 22050 channels 2 width 16 loop -10 preload 0 biasdist 500 }\n"
          "sound one b.wav { rate 11025 }\n"
          "sound two c.ogg { stream 1 muteinstation 1 channels 3 width 12 colour blue loop 7 }\n"
          "sound three d.raw { channels 1 width 8 stream 0 }\n");
    Start();
    ASSERT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1);
    EXPECT_EQ(m_sup->GetSoundDefCount(), 3u);
    // The expected values show how keys turn into flags. "loop -10" stores 10 and keeps the sign
    // as a flag. "channels 3" and "width 12" set neither the stereo nor the 16-bit flag, the
    // unknown key "colour" is passed over with its value, and biasdist is 3000 when not given.
    struct Case {
        const char* name;
        const char* file;
        float rate;
        uint32_t flags;
        uint32_t loopstart;
        float biasdist;
    } cases[] = {
        {"one", "a.wav", 22050, kSndStereo | kSnd16Bit | kSndLoops | kSndLoopNegative, 10, 500},  // first wins
        {"two", "c.ogg", 0, kSndStream | kSndMuteInStation | kSndLoops, 7, 3000},
        {"three", "d.raw", 0, 0, 0, 3000},
    };
    for (const Case& c : cases) {
        const SoundDef* def = m_sup->FindSoundDef(c.name);
        ASSERT_NE(def, nullptr) << c.name;
        EXPECT_STREQ(def->file, c.file) << c.name;
        EXPECT_EQ(def->rate, c.rate) << c.name;
        EXPECT_EQ(def->flags, c.flags) << c.name;
        EXPECT_EQ(def->loopstart, c.loopstart) << c.name;
        EXPECT_EQ(def->biasdist, c.biasdist) << c.name;
        EXPECT_EQ(def->source, nullptr) << c.name;
    }
    // An unknown name gives a handle without a voice; the voice operations ignore it.
    SoundHandle* none = m_sup->NewSound("nosuch");
    // The handle exists even though there is nothing to play, so callers need not tell the two
    // cases apart. It carries a count like any other and has to be released.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->voice, nullptr);
    EXPECT_EQ(none->count, 1);
    StartSound(none);
    PauseVoice(none);
    StopSound(none);
    StartSound(nullptr);
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 0u);
    ReleaseSound(none);
    EXPECT_TRUE(m_log.m_text.empty()) << m_log.m_text;
}

// Loop starts no frame index holds are refused with a line; the definition keeps its other keys.
TEST_F(SoundMixer, LoopStartsBeyondAFrameIndexAreRefused)
{
    // The start is held in 32 bits, with the sign kept apart, so 4294967295 is the largest size
    // accepted in either direction and 4294967296 the first one refused. The 20-digit values check
    // that a number too long to hold is not wrapped into range.
    const struct {
        const char* loop;
        bool refused;
        uint32_t loopstart;
    } cases[] = {
        {"-99999999999999999999", true, 0}, {"99999999999999999999", true, 0}, {"4294967296", true, 0},
        {"-4294967296", true, 0},           {"4294967295", false, 4294967295u}, {"-4294967295", false, 4294967295u},
        {"-7", false, 7},
    };
    for (const auto& c : cases) {
        Table(std::string("sound a a.wav { loop ") + c.loop + " rate 8000 }\n");
        // Every round starts the mixer afresh after the shutdown of the round before. The first
        // definition of a name wins, so an "a" left over from an earlier round would hide the one
        // under test.
        Start();
        m_log.Clear();
        EXPECT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1) << c.loop;
        const SoundDef* def = m_sup->FindSoundDef("a");
        ASSERT_NE(def, nullptr) << c.loop;
        // "rate" comes after "loop" in the table line, so this value shows that reading went on
        // past a refused number.
        EXPECT_EQ(def->rate, 8000.0f) << c.loop;
        EXPECT_EQ(def->loopstart, c.loopstart) << c.loop;
        EXPECT_EQ((def->flags & 2u) != 0, !c.refused) << c.loop;
        EXPECT_EQ(m_log.HasPrefix(std::string("dat/sndtable.dat: a: loop ") + c.loop + " refused"), c.refused)
            << c.loop << " log: " << m_log.m_text;
        m_sup->ShutdownSound();
    }
}

TEST_F(SoundMixer, TableErrorsStopReadingButKeepWhatWasRead)
{
    // "kept" counts the definitions that survive. A wrong opening word or a missing brace drops
    // that entry and everything after it. In the third text the brace was read, so "b" is kept
    // although its rate has no value.
    struct Case {
        const char* text;
        const char* message;
        size_t kept;
    } cases[] = {
        {"sound a a.wav { }\nnoise b b.wav { }\nsound c c.wav { }\n", "invalid token \"noise\" in dat/sndtable.dat", 1},
        {"sound a a.wav { }\nsound b b.wav rate 1 }\n", "expected {, got rate", 1},
        {"sound a a.wav { }\nsound b b.wav { rate", "rate: expected rvalue", 2},
        {"sound a { rate 8000 }\nsound ( x.wav { }\n", "", 2},
    };
    for (const Case& c : cases) {
        Table(c.text);
        Start();
        m_log.Clear();
        // The load reports success even when it stopped early. Errors in the text can be told from
        // the log and the count, while a 0 is the answer for a file that can't be opened, as
        // checked at the end.
        EXPECT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1) << c.text;
        EXPECT_EQ(m_sup->GetSoundDefCount(), c.kept) << c.text;
        if (c.message[0]) {
            EXPECT_TRUE(m_log.Has(c.message)) << c.text << " log: " << m_log.m_text;
        }
        m_sup->ShutdownSound();
    }
    // The definition without a file, and the name that is not a plain word.
    Table("sound a { rate 8000 }\nsound ( x.wav { }\n");
    Start();
    m_sup->LoadSoundTable("dat/sndtable.dat");
    // "(" can't serve as a name, so the entry is stored under this fixed text and its file is
    // still read. The entry without a file keeps its rate and has a null file.
    ASSERT_NE(m_sup->FindSoundDef("unknown sound definition"), nullptr);
    EXPECT_STREQ(m_sup->FindSoundDef("unknown sound definition")->file, "x.wav");
    ASSERT_NE(m_sup->FindSoundDef("a"), nullptr);
    EXPECT_EQ(m_sup->FindSoundDef("a")->file, nullptr);
    EXPECT_EQ(m_sup->FindSoundDef("a")->rate, 8000.0f);
    EXPECT_EQ(m_sup->LoadSoundTable("dat/missing.dat"), 0);
}

TEST_F(SoundMixer, PreloadTicksAndACancelledTickStopsTheLoad)
{
    WriteWav(P("s.wav"), 44100, 1, 16, {1000, 2000});
    Table("sound a s.wav { preload 1 }\nsound b s.wav { preload 1 }\nsound c s.wav { }\n");
    Start();
    Ticker ticker;
    SetProgressTicker(&ticker);
    EXPECT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1);
    // Two ticks for three definitions: "c" is not preloaded and reports nothing. The text must
    // match the file and line that the mixer passes to the ticker.
    EXPECT_EQ(ticker.ticks, (std::vector<std::string>{"zr/supervisor/sound:475", "zr/supervisor/sound:475"}));
    EXPECT_EQ(GetSampleCacheSize(), 1u);  // both share one cached file
    m_sup->FreeSoundTable();
    EXPECT_EQ(m_sup->GetSoundDefCount(), 0u);
    ticker.answer = 0;
    ticker.ticks.clear();
    // With the answer 0 the load gives up at the first tick, so "b" never gets as far as its own,
    // and the result is 0 instead of 1.
    EXPECT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 0);
    EXPECT_EQ(ticker.ticks.size(), 1u);
    // The ticker lives on this test's stack, so it has to be unhooked before the function returns.
    SetProgressTicker(nullptr);
}

TEST_F(SoundMixer, OggMusicDecodesLoopsAndCrossFades)
{
    if (!HaveTool("sox") || !HaveTool("oggenc") || !HaveTool("oggdec"))
        GTEST_SKIP() << "sox, oggenc or oggdec is not installed";
    bool ok = false;
    // oggdec writes its decoded samples as headerless signed little-endian 16-bit data. That is
    // the reference to compare with: Ogg is lossy, so the mixer's output can't be held against the
    // original WAV.
    RunCommand("cd '" + m_dir.Path().string() +
                   "' && sox -n -r 44100 -b 16 -c 2 m.wav synth 0.5 sine 440 sine 660 vol 0.5 &&"
                   " oggenc -Q -q 4 -o music.ogg m.wav && oggdec -Q -R -b 16 -e 0 -s 1 -o m.raw music.ogg",
               &ok);
    ASSERT_TRUE(ok);
    std::vector<int16_t> ref = ReadRaw16(P("m.raw"));
    ASSERT_EQ(ref.size(), 2u * 22050);
    Start();
    // The third argument says whether the name is a playlist, the fourth is the loop switch. The
    // playlist test passes 1 for the third.
    m_sup->PlayMusic("music.ogg", 1.0f, 0, 1, 0);
    EXPECT_STREQ(m_sup->GetMusicName(), "music.ogg");
    EXPECT_EQ(m_sup->IsMusicPlaying(), 1);
    // One and a half passes: the loop restarts at frame 0.
    std::vector<int16_t> pcm = Pull(22050 + 11025);
    int worst = 0;
    // The index is folded by the length of the track, so the extra 11025 frames are compared with
    // its beginning. A gap or a repeated frame at the seam would shift the second pass and show up
    // as a large difference.
    for (size_t i = 0; i < pcm.size(); ++i)
        worst = std::max(worst, std::abs(pcm[i] - ref[i % ref.size()]));
    EXPECT_LE(worst, 1);
    EXPECT_EQ(m_sup->IsMusicPlaying(), 1);

    // Without the loop switch the track ends and the music stops.
    m_sup->PlayMusic("music.ogg", 1.0f, 0, 0, 0);
    // 22050 of the 30000 frames are music. The check below starts at value 2 * 22050, the first
    // one after the end of the track.
    pcm = Pull(30000);
    EXPECT_EQ(m_sup->IsMusicPlaying(), 0);
    for (size_t i = 2 * 22050; i < pcm.size(); ++i)
        ASSERT_EQ(pcm[i], 0) << i;

    // "snd_musicvolume" scales the music.
    float half = 0.5f;
    SetSoundMixerSettings(nullptr, &half, nullptr);
    m_sup->StopMusic();
    m_sup->PlayMusic("music.ogg", 1.0f, 0, 1, 0);
    pcm = Pull(2000);
    // The mixer keeps the address of a setting, not just its value. "half" is a local of this
    // test, so the pointer is moved to a static before the test ends.
    static const float one = 1.0f;
    SetSoundMixerSettings(nullptr, &one, nullptr);
    for (size_t i = 0; i < pcm.size(); ++i)
        ASSERT_NEAR(pcm[i], ref[i] / 2, 2) << i;

    // A missing file stops the music at the next mix.
    m_sup->StopMusic();
    m_sup->PlayMusic("nothere.ogg", 1.0f, 0, 1, 0);
    Pull(100);
    EXPECT_EQ(m_sup->IsMusicPlaying(), 0);

    // The same file as a sound that is not streamed: decoded into memory.
    ASSERT_EQ(m_sup->DefineSound("oggfx", "music.ogg", 1, 0, 0, 0, 3000), 1);
    const SoundDef* def = m_sup->FindSoundDef("oggfx");
    EXPECT_EQ(def->length, 22050u);
    EXPECT_EQ(def->rate, 44100.0f);
    EXPECT_EQ(def->flags & kSndStereo, kSndStereo);
    SoundHandle* h = m_sup->PlaySound("oggfx");
    pcm = Pull(22050);
    worst = 0;
    for (size_t i = 0; i < pcm.size(); ++i)
        worst = std::max(worst, std::abs(pcm[i] - ref[i]));
    EXPECT_LE(worst, 1);
    ReleaseSound(h);
}

TEST_F(SoundMixer, APlaylistDropsAMissingEntryAndWraps)
{
    if (!HaveTool("sox") || !HaveTool("oggenc"))
        GTEST_SKIP() << "sox or oggenc is not installed";
    bool ok = false;
    RunCommand("cd '" + m_dir.Path().string() +
                   "' && sox -n -r 44100 -b 16 -c 2 a.wav synth 0.05 sine 440 vol 0.3 && oggenc -Q -o a.ogg a.wav"
                   " && sox -n -r 44100 -b 16 -c 1 c.wav synth 0.05 sine 880 vol 0.3 && oggenc -Q -o c.ogg c.wav",
               &ok);
    ASSERT_TRUE(ok);
    // The list mixes in what a reader has to cope with: a comment line, spaces and a tab around
    // names, and a carriage return before one of the line ends.
    m_dir.WriteFile("list.txt", "# the menu tracks\n  a.ogg  \r\nmissing.ogg\n\tc.ogg\n");
    Start();
    m_sup->PlayMusic("list.txt", 1.0f, 1, 1, 0);
    EXPECT_STREQ(m_sup->GetMusicName(), "a.ogg");
    // The 100 extra frames carry over to every later step. Here c has played 100 frames; the next
    // 2205 finish its remaining 2105 and start a with 100, and the same again brings c back. The
    // name is thus always read just after a change of track.
    Pull(2205 + 100);  // a ends (2205 frames); missing fails and is dropped; c starts
    EXPECT_STREQ(m_sup->GetMusicName(), "c.ogg");
    EXPECT_EQ(m_sup->IsMusicPlaying(), 1);
    Pull(2205);  // c ends: the list repeats from its first entry
    EXPECT_STREQ(m_sup->GetMusicName(), "a.ogg");
    Pull(2205);
    EXPECT_STREQ(m_sup->GetMusicName(), "c.ogg");  // the missing entry is gone for good
    EXPECT_EQ(m_sup->IsMusicPlaying(), 1);

    m_log.Clear();
    m_dir.WriteFile("empty.txt", "# nothing\n");
    m_sup->PlayMusic("empty.txt", 1.0f, 1, 0, 0);
    EXPECT_TRUE(m_log.Has("Playlist 'empty.txt' is empty or corrupt.")) << m_log.m_text;
    m_sup->PlayMusic("gone.txt", 1.0f, 1, 0, 0);
    EXPECT_TRUE(m_log.Has("Unable to open playlist 'gone.txt' file.")) << m_log.m_text;
}

TEST_F(SoundMixer, TheLimiterHoldsAndReleasesLinearly)
{
    // 0.5 s of a full-scale square wave, then 3 s at half scale.
    std::vector<int> samples;
    // The sign changes every 50 frames, so frame 0 is a positive peak, frame 50 a negative one and
    // frame 22049, the last of the square wave, positive again. The checks below pick these
    // frames.
    for (int i = 0; i < 22050; ++i)
        samples.push_back((i / 50) % 2 ? -32767 : 32767);
    // Three seconds leave room for the whole course: the hold ends at frame 66150, the release at
    // frame 110250, and the sound goes on to frame 154349 at full gain.
    for (int i = 0; i < 3 * 44100; ++i)
        samples.push_back(16384);
    WriteWav(P("sq.wav"), 44100, 1, 16, samples);
    Table("sound sq sq.wav { }\n");
    Start();
    ASSERT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1);
    SoundHandle* h = m_sup->PlaySound("sq");
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> pcm = Pull(int(samples.size()));
    const float half = 16384 / 32767.0f;
    // A full-scale peak is brought down by the factor 1 / 1.05, so 32768 becomes about 31207. The
    // very first sample must already have this level, with no run-in that would let a peak
    // through.
    const int limited = ToS16(1.0f / 1.05f);
    EXPECT_EQ(pcm[0], limited);  // at once
    EXPECT_EQ(pcm[2 * 50], -limited);
    EXPECT_EQ(pcm[2 * 22049], limited);
    // Held for 44100 frames after the last peak above 0.9.
    EXPECT_NEAR(pcm[2 * (22050 + 44000)], half * 32768 / 1.05f, 1);
    // Then back to full gain linearly over 44100 frames.
    const int released = 22050 + 44100;
    // Halfway through the release the gain is about 0.976, which puts the half-scale signal near
    // 15994, between 15604 while held and 16384 when released. The level rises by less than 0.02
    // per frame, so the tolerance of 8 covers some 450 frames of the ramp.
    EXPECT_NEAR(pcm[2 * (released + 22050)], half * 32768 * (1 / 1.05f + 0.5f * (1 - 1 / 1.05f)), 8);
    EXPECT_NEAR(pcm[2 * (released + 44100 + 10)], ToS16(half), 1);
    EXPECT_EQ(pcm[2 * (samples.size() - 1)], ToS16(half));
    ReleaseSound(h);

    // The limiter off: full scale clips to the 16-bit range.
    static const uint32_t off = 0;
    static const uint32_t on = 1;
    SetSoundMixerSettings(nullptr, nullptr, &off);
    h = m_sup->PlaySound("sq");
    pcm = Pull(100);
    SetSoundMixerSettings(nullptr, nullptr, &on);
    EXPECT_EQ(pcm[0], 32767);
    EXPECT_EQ(pcm[2 * 50], -32768);
    ReleaseSound(h);
}

TEST_F(SoundMixer, AVocalVoiceDucksTheOthersAndIsNotDuckedItself)
{
    WriteWav(P("bed.wav"), 44100, 1, 16, std::vector<int>(1000, 13107));   // 0.4
    WriteWav(P("talk.wav"), 44100, 1, 16, std::vector<int>(1000, 6554));   // 0.2
    Start();
    // Both files hold one constant value and loop, so any frame of a voice has the same level and
    // a change in the output comes from the gain alone. Together they reach 0.6, below the 0.9 at
    // which the limiter takes notice.
    ASSERT_EQ(m_sup->DefineSound("bed", "bed.wav", 1, kSndLoops, 0, 0, 3000), 1);
    ASSERT_EQ(m_sup->DefineSound("talk", "talk.wav", 0, kSndLoops | kSndVocal, 0, 0, 3000), 1);
    SoundHandle* bed = m_sup->PlaySound("bed");
    const float b = 13107 / 32767.0f;
    const float t = 6554 / 32767.0f;
    std::vector<int16_t> pcm = Pull(100);
    EXPECT_EQ(pcm[2 * 99], ToS16(b));
    SoundHandle* talk = m_sup->PlaySound("talk");
    ASSERT_EQ(talk->voice->GetParam(kSndParamVocal), 1.0f);
    pcm = Pull(12000);
    // The gain of the bed falls by 0.75 over 10000 frames. Frame 5000 is the 5001st step, so the
    // bed is at about 0.625 and the sum near 14745. The talk adds its full 0.2 throughout, since
    // the vocal voice is not lowered.
    EXPECT_NEAR(pcm[2 * 5000], (b * (1 - 0.75f * 5001 / 10000) + t) * 32768, 3);
    EXPECT_NEAR(pcm[2 * 11000], (b * 0.25f + t) * 32768, 1);  // at the floor within 10000 frames
    StopSound(talk);
    m_sup->UpdateSounds();
    EXPECT_EQ(talk->count, 1);
    pcm = Pull(12000);
    // Once the vocal voice is gone the bed climbs back at the same pace, from 0.25 to about 0.625
    // at frame 5000, or near 8193. By frame 11000 it must be at exactly its old level.
    EXPECT_NEAR(pcm[2 * 5000], b * (0.25f + 0.75f * 5001 / 10000) * 32768, 3);
    EXPECT_EQ(pcm[2 * 11000], ToS16(b));
    ReleaseSound(talk);
    ReleaseSound(bed);
}

TEST_F(SoundMixer, AVoiceRestartedBeforeTheUpdateIsListedOnce)
{
    WriteWav(P("dc.wav"), 44100, 1, 16, std::vector<int>(5000, 3277));
    Start();
    m_sup->DefineSound("dc", "dc.wav", 0, kSndLoops, 0, 0, 3000);
    SoundHandle* h = m_sup->NewSound("dc");
    StartSound(h);
    StopSound(h);
    // StopSound leaves the voice on the list until the next update, so this start finds it still
    // there. Listing it again would mix it twice and take a second count; the count of 2 is this
    // test's and the list's.
    StartSound(h);
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 1u);
    EXPECT_EQ(h->count, 2);
    std::vector<int16_t> pcm = Pull(10);
    EXPECT_EQ(pcm[0], ToS16(3277 / 32767.0f));
    // Held: listed, mixes nothing; a fade-out of the active voices stops it.
    PauseVoice(h);
    pcm = Pull(10);
    EXPECT_EQ(pcm[0], 0);
    // Nothing is pulled between this call and the check, so the held voice must be stopped by the
    // call itself. It could not fade by being mixed, because a held voice takes no part in the
    // mix.
    m_sup->FadeOutSounds(0.5f);
    EXPECT_EQ(h->voice->GetParam(kSndParamState), 0.0f);
    m_sup->UpdateSounds();
    EXPECT_EQ(m_sup->GetPlayingSoundCount(), 0u);
    ReleaseSound(h);
}

TEST_F(SoundMixer, CommandsCaptureHeaderAndTheOverlayText)
{
    RegisterSoundCommands();
    std::vector<std::string> names;
    // The walk ends after four names, since the command list is shared and may hold others behind
    // them. The expected order is the order in the list.
    for (BaseEvent* e = GetFirstEvent(); e && names.size() < 4; e = e->next)
        names.emplace_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"sndrecordstop", "sndrecordstart", "sndrecordtoggle", "sndshow"}));
    int n = 0;
    for (BaseEvent* e = GetFirstEvent(); e && n < 4; e = e->next, ++n)
        EXPECT_EQ(static_cast<CommandFunc*>(e)->arg, nullptr);
    // A failed ASSERT returns from the lambda alone, which is allowed because the lambda returns
    // nothing. The test itself goes on with the next command.
    auto run = [](const char* name) {
        BaseEvent* e = CommandProcessor::FindEvent(name);
        ASSERT_NE(e, nullptr) << name;
        e->Execute(0, {});
    };

    // A capture takes a number that is not in use yet: with 01 on disk it goes to 02, and the next
    // one below goes to 03.
    m_dir.WriteFile("soundout", "x");
    m_dir.WriteFile("soundout.01.wav", "x");
    run("sndrecordstart");
    EXPECT_STREQ(GetSoundRecordFile(), "soundout.02.wav");
    run("sndrecordstart");  // already capturing
    run("sndrecordtoggle");  // stops
    EXPECT_STREQ(GetSoundRecordFile(), "");
    EXPECT_FALSE(std::filesystem::exists(P("soundout.03.wav")));
    run("sndrecordstop");  // not capturing: nothing
    // The mixer has not been started, so no frames were captured and the file is just the 44-byte
    // header. Its RIFF size is then 36 + 0.
    ASSERT_EQ(std::filesystem::file_size(P("soundout.02.wav")), 44u);
    std::string h = m_dir.ReadFile("soundout.02.wav");
    EXPECT_EQ(h.substr(0, 4), "RIFF");
    EXPECT_EQ(uint8_t(h[4]), 36);
    EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
    if (HaveTool("soxi")) {
        bool ok = false;
        const std::string f = "'" + P("soundout.02.wav").string() + "'";
        std::string info = RunCommand("soxi -c " + f + " && soxi -r " + f + " && soxi -b " + f + " && soxi -s " + f, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(info, "2\n44100\n16\n0\n");
    }
    run("sndrecordtoggle");
    EXPECT_STREQ(GetSoundRecordFile(), "soundout.03.wav");
    run("sndrecordtoggle");

    // The overlay switch and its lines.
    EXPECT_EQ(IsSoundListShown(), 0);
    run("sndshow");
    EXPECT_EQ(IsSoundListShown(), 1);
    WriteWav(P("dc.wav"), 44100, 1, 16, std::vector<int>(4410, 100));
    Start();
    m_sup->DefineSound("dc", "dc.wav", 0, 0, 0, 0, 3000);
    m_sup->DefineSound("talk", "dc.wav", 0, kSndVocal, 0, 0, 3000);
    SoundHandle* a = m_sup->PlaySound("dc");
    SoundHandle* v = m_sup->PlaySound("talk");
    a->voice->SetParam(kSndParamVolume, 0.5f);
    Pull(441);
    char lines[8][320];
    // 441 of 4410 frames have been mixed, hence 010%. The vocal voice is listed first although it
    // was started second, the numbering runs through both groups, and the figure in brackets is
    // the voice's volume.
    ASSERT_EQ(GetSoundListLines(lines, 8), 2);
    EXPECT_STREQ(lines[0], "Vocal 1: 010% (1.00) talk:dc.wav");
    EXPECT_STREQ(lines[1], "2: 010% (0.50) dc:dc.wav");
    run("sndshow");
    EXPECT_EQ(IsSoundListShown(), 0);
    ReleaseSound(a);
    ReleaseSound(v);
    // The commands sit in a list that is not part of the fixture, so they are removed here to keep
    // them from later tests.
    CommandProcessor::ClearEvents();
}

TEST_F(SoundMixer, TheAudioThreadMixesWhileTheGameThreadPlays)
{
    WriteWav(P("dc.wav"), 44100, 2, 16, std::vector<int>(2000, 1000));
    Start();
    m_sup->DefineSound("dc", "dc.wav", 1, 0, 0, 0, 3000);
    m_sup->DefineSound("talk", "dc.wav", 1, kSndVocal, 0, 0, 3000);
    m_sup->GetSoundDriver()->EndPainting();  // the background pulls
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int i = 0;
    while (std::chrono::steady_clock::now() < until) {
        SoundHandle* h = m_sup->PlaySound(i % 3 ? "dc" : "talk");
        if (i % 2)
            StopSound(h);
        // The caller gives up its count at once, even while the voice is playing. The list's own
        // count keeps the handle alive until an update finds the voice stopped, and this is the
        // hand-over being exercised against the audio thread.
        ReleaseSound(h);
        m_sup->UpdateSounds();
        // From time to time a track that can't be opened is requested, so the music is also
        // stopped from the mixing side while this thread goes on starting sounds.
        if (i % 50 == 0)
            m_sup->PlayMusic("nothere.ogg", 1.0f, 0, 1, 0);
        ++i;
    }
    m_sup->ShutdownSound();  // closes the driver's output, then frees the voices
    // Shows that the background thread really pulled frames; without this the test could pass with
    // no mixing going on beside the loop.
    EXPECT_GT(m_ctl->threadFrames.load(), 0);
}

// The game thread changes the settings and where they live while the audio thread mixes: the
// mixer reads neither the pointers nor the values behind them there (run under ThreadSanitizer),
// and a change is heard once the game thread's frame update has passed.
TEST_F(SoundMixer, SettingsChangeWhileTheAudioThreadMixes)
{
    struct Settings {
        float volume = 1.0f, music = 1.0f;
        uint32_t limiting = 1;
    };
    // Two sets, so that the address of the settings can change as well as the values. They are
    // static because the mixer holds on to the addresses.
    static Settings a, b;
    static const float one = 1.0f;
    static const uint32_t on = 1;
    WriteWav(P("dc.wav"), 44100, 2, 16, std::vector<int>(20000, 8192));
    Start();
    m_sup->DefineSound("dc", "dc.wav", 1, kSndLoops, 0, 0, 3000);
    SetSoundMixerSettings(&a.volume, &a.music, &a.limiting);
    SoundHandle* h = m_sup->PlaySound("dc");
    EXPECT_NEAR(Pull(100)[100], 8192, 2);
    // The value is written straight into the variable, with no call to the mixer. UpdateSounds is
    // the point where it is picked up, so the level halves from 8192 to 4096 after it.
    a.volume = 0.5f;  // as "set snd_volume 0.5" writes it
    m_sup->UpdateSounds();
    EXPECT_NEAR(Pull(100)[100], 4096, 2) << "taken by the frame update";

    m_sup->GetSoundDriver()->EndPainting();  // the background pulls
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        Settings& s = i % 2 ? a : b;
        s.volume = float(i % 7) / 7;
        s.music = float(i % 5) / 5;
        s.limiting = uint32_t(i % 2);
        // The writes alternate between the two sets but the addresses change every third round, so
        // some writes go to the set in use and others to the idle one.
        if (i % 3 == 0)
            SetSoundMixerSettings(&s.volume, &s.music, &s.limiting);
        m_sup->UpdateSounds();
    }
    m_sup->ShutdownSound();
    ReleaseSound(h);
    // Leaves the mixer with constant settings, as the loop has put arbitrary volumes in both sets
    // and later tests expect full level.
    SetSoundMixerSettings(&one, &one, &on);
    EXPECT_GT(m_ctl->threadFrames.load(), 0);
}

// ---- The sources on their own ----

TEST(SoundSources, PanGainsFadeOutAndSampleConversions)
{
    TempWorkDir dir;
    CaptureLog log(1);
    WriteWav(dir.Path() / "u8.wav", 44100, 1, 8, {128, 255, 0});
    // The length is given because the data contains a zero byte, which would otherwise end the
    // string after two characters.
    std::ofstream(dir.Path() / "s8.raw", std::ios::binary) << std::string("\x80\x7f\x00", 3);
    WriteWav(dir.Path() / "half.wav", 22050, 1, 16, {1000, 2000, 3000, 4000});
    WriteWav(dir.Path() / "long.wav", 44100, 1, 16, std::vector<int>(100000, 32767));
    // Both 8-bit forms are divided by 127, the WAV after taking off its midpoint of 128. 255
    // becomes 127 / 127 = 1.0, while the lowest value becomes -128 / 127, a little below -1.
    struct Case {
        const char* file;
        std::vector<float> data;
    } cases[] = {
        {"u8.wav", {0.0f, 1.0f, -128 / 127.0f}},
        {"s8.raw", {-128 / 127.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SoundDef def;
        def.file = const_cast<char*>(c.file);
        float* data = load_sample(&def);
        ASSERT_NE(data, nullptr) << c.file;
        ASSERT_EQ(def.length, c.data.size()) << c.file;
        for (size_t i = 0; i < c.data.size(); ++i)
            EXPECT_FLOAT_EQ(data[i], c.data[i]) << c.file << " " << i;
    }

    // Pan gains.
    SoundDef def;
    def.name = const_cast<char*>("half");
    def.file = const_cast<char*>("half.wav");
    ZRStaticSoundSource src;
    src.Load(&def);
    EXPECT_EQ(def.rate, 22050.0f);
    // Panning lowers the side turned away from and leaves the other at full gain: -0.5 gives left
    // 1 and right 0.5.
    src.SetParam(kSndParamPan, -0.5f);
    EXPECT_FLOAT_EQ(src.m_left, 1.0f);
    EXPECT_FLOAT_EQ(src.m_right, 0.5f);
    src.SetParam(kSndParamPan, 1.0f);
    EXPECT_FLOAT_EQ(src.m_left, 0.0f);
    EXPECT_FLOAT_EQ(src.m_right, 1.0f);
    src.SetParam(kSndParamPan, 0.0f);
    // 22050 Hz at 44100: every source frame twice (step 2^31).
    EXPECT_EQ(src.m_step.load(), uint64_t(1) << 31);
    // The loaded source serves as the model and its clone is the voice that plays, with its own
    // state and position.
    std::unique_ptr<ZRSoundSource> voice(src.Clone());
    voice->SetParam(kSndParamState, 1);
    float out[16] = {};
    EXPECT_EQ(voice->Mix(0, out, 2, ZR_SND_F32, 0, 1.0f, 0, 8), 8);
    // k / 2 is an integer division, so the expected row is 1000, 1000, 2000, 2000 and so on.
    // Frames are repeated and not blended with their neighbours, and four source frames fill the
    // eight exactly.
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ(out[2 * k], (1000 + 1000 * (k / 2)) / 32767.0f) << k;
    EXPECT_EQ(voice->Mix(0, out, 2, ZR_SND_F32, 0, 1.0f, 0, 8), -1);  // at its end
    EXPECT_EQ(voice->GetParam(kSndParamState), 0.0f);

    // A 2-second fade-out reaches silence after 88200 frames and stops the voice.
    SoundDef ldef;
    ldef.file = const_cast<char*>("long.wav");
    ZRStaticSoundSource lsrc;
    lsrc.Load(&ldef);
    std::unique_ptr<ZRSoundSource> lv(lsrc.Clone());
    lv->SetParam(kSndParamState, 1);
    lv->SetParam(kSndParamFadeOut, 2.0f);
    std::vector<float> buf(2 * 100000, 0.0f);
    // Mix returns the frames it produced before the fade ran out, so the result is near 2 * 44100.
    // The sample is longer than that, which rules out its own end as the cause of the stop.
    const int got = lv->Mix(0, buf.data(), 2, ZR_SND_F32, 0, 1.0f, 0, 100000);
    EXPECT_NEAR(got, 88200, 200);
    EXPECT_EQ(lv->GetParam(kSndParamState), 0.0f);
    EXPECT_NEAR(buf[2 * 44100], 0.5f, 0.001f);
    // Both gains 0 while fading out: stopped at the next mix.
    std::unique_ptr<ZRSoundSource> mute(lsrc.Clone());
    mute->SetParam(kSndParamState, 1);
    mute->SetParam(kSndParamVolume, 0);
    mute->SetParam(kSndParamFadeOut, 1.0f);
    EXPECT_EQ(mute->Mix(0, buf.data(), 2, ZR_SND_F32, 0, 1.0f, 0, 10), -1);
    EXPECT_EQ(mute->GetParam(kSndParamState), 0.0f);
    // A missing file: no data, and message 46.
    SoundDef gone;
    gone.name = const_cast<char*>("g");
    gone.file = const_cast<char*>("gone.wav");
    EXPECT_EQ(load_sample(&gone), nullptr);
    EXPECT_TRUE(log.Has("load_sample: Couldn't open gone.wav (g)")) << log.m_text;
    // This test has no supervisor whose teardown would free the samples, so the shared cache is
    // emptied here.
    FreeSampleCache();
}

// The sample content's sound part: its table reads, its samples load and the menu music
// plays the way the game routine starts it.
TEST_F(SoundMixer, TheSampleSoundDataLoadsAndTheMenuMusicPlays)
{
    if (!HaveTool("sox") || !HaveTool("oggenc") || !HaveTool("bash"))
        GTEST_SKIP() << "sox, oggenc or bash is not installed";
    bool ok = false;
    // "set -euo pipefail" makes the script end at its first failing command, so "ok" covers every
    // step in it. Its error output is merged into "out" for the failure message.
    std::string out = RunCommand("bash -c 'set -euo pipefail; root=" KR_SOURCE_DIR "; src=\"$PWD\"; out=\"$PWD/out\"; . " KR_SOURCE_DIR
                                 "/data/parts/30-sound.sh' 2>&1",
                                 &ok);
    ASSERT_TRUE(ok) << out;
    Start();
    ASSERT_EQ(m_sup->LoadSoundTable("dat/sndtable.dat"), 1);
    EXPECT_EQ(m_sup->GetSoundDefCount(), 5u);
    for (const char* name : {"androidclick", "lockon", "lockon_continuous"}) {
        const SoundDef* def = m_sup->FindSoundDef(name);
        ASSERT_NE(def, nullptr) << name;
        EXPECT_NE(def->source, nullptr) << name;
        EXPECT_GT(def->length, 0u) << name;
    }
    EXPECT_TRUE(m_sup->FindSoundDef("lockon_continuous")->flags & kSndLoops);
    for (const char* name : {"androidclick", "lockon", "lockon_continuous", "explosion", "stationhum"}) {
        SoundHandle* h = m_sup->PlaySound(name);
        ASSERT_NE(h, nullptr) << name;
        ASSERT_NE(h->voice, nullptr) << name;
        EXPECT_EQ(h->voice->GetParam(kSndParamState), 1.0f) << name;
        ReleaseSound(h);
    }
    // PlaySound has loaded the files by now if they were not preloaded, so these two lengths are
    // checked after playing, unlike those of the three sounds above.
    EXPECT_GT(m_sup->FindSoundDef("explosion")->length, 0u);
    EXPECT_GT(m_sup->FindSoundDef("stationhum")->length, 0u);
    m_sup->PlayMusic("music/menu.ogg", 1.0f, 0, 1, 0);
    std::vector<int16_t> pcm = Pull(44100);
    EXPECT_EQ(m_sup->IsMusicPlaying(), 1);
    // The loudest value of one second, out of a possible 32768, is enough to tell real output from
    // silence without tying the test to the sample content.
    int peak = 0;
    for (int16_t s : pcm)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 1000);
    EXPECT_TRUE(m_log.m_text.empty()) << m_log.m_text;
}
