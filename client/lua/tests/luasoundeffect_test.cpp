// The Lua class SoundEffect over the mixer's voices: construction with and without a sound,
// the play state through Play, Pause and Stop, the fade and end-point parameters, volume and
// pan, the completed fraction, and handles shared with the engine. Then zrsound's music
// functions, heard through a driver whose mixed output the test pulls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "client/tests/framefixture.h"
#include "client/tests/silentsound.h"
#include "client/tests/luatablestest.h"
#include "commonlua/luasoundeffect.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {

// One second of a 16-bit mono tone at 8000 Hz.
void WriteTone(const char* path)
{
    std::string d;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) d += char(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        d += char(v);
        d += char(v >> 8);
    };
    const uint32_t frames = 8000;
    d += "RIFF";
    u32(36 + frames * 2);
    d += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    d += "data";
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; i++) u16(uint16_t(int16_t((i % 40) < 20 ? 8000 : -8000)));
    std::ofstream(path, std::ios::binary) << d;
}

struct SoundEffectTest : FrameFixture {
    SoundEffectTest()
    {
        sup->RegisterDrivers(s_silentList, nullptr);
        EXPECT_EQ(sup->SetSoundDriver(&s_silent), 1);
        WriteTone("tone.wav");
        EXPECT_EQ(sup->DefineSound("tone", "tone.wav", 1, 0, 0, 0, 3000), 1);
        L = luaL_newstate();
        luaL_openlibs(L);
        OpenLuaSoundEffect(L);
        RegisterClientLuaTable(L, "zrsound");
    }
    ~SoundEffectTest() override
    {
        lua_close(L);
        sup->ShutdownSound();
    }
    std::string Run(const char* chunk)
    {
        if (luaL_dostring(L, chunk)) {
            // The message without the chunk's place.
            std::string e = std::regex_replace(lua_tostring(L, -1), std::regex("^\\[string .*\\]:1: "), "");
            lua_pop(L, 1);
            return "error: " + e;
        }
        std::string out = lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                               : (lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil");
        lua_settop(L, 0);
        return out;
    }
    SoundHandle* HandleOf(const char* global)
    {
        lua_getglobal(L, global);
        auto* e = Luna<LuaSoundEffect>::check(L, -1);
        lua_pop(L, 1);
        return e->m_sound;
    }
    lua_State* L = nullptr;
};

TEST_F(SoundEffectTest, PlayStateAndCompletedFraction)
{
    // Each row: a chunk and its answer, in sequence on the same objects.
    const std::pair<const char*, const char*> rows[] = {
        {"none, unknown, s = SoundEffect(), SoundEffect('no such sound'), SoundEffect('tone') return 1", "1"},
        {"return tostring(none:IsPlaying()) .. ' ' .. none:GetPercentComplete()", "false 1"},
        {"return tostring(unknown:IsPlaying()) .. ' ' .. unknown:GetPercentComplete()", "false 0"},
        {"none:Play() none:Stop(500) none:Pause() none:SetVolume(0.5) none:Pan(-1) unknown:Play() return 1", "1"},
        {"return tostring(s:IsPlaying()) .. ' ' .. s:GetPercentComplete()", "false 0"},
        {"s:Play() return s:IsPlaying()", "true"},
        {"s:Pause() return s:IsPlaying()", "true"},
        {"s:Stop() return s:IsPlaying()", "false"},
        {"s:Play(-1) return s:IsPlaying()", "true"},
        {"return SoundEffect.SetVolume(1, 2)", "error: bad argument #1 to 'SetVolume' (SoundEffect expected, got number)"},
        {"return s:SetVolume()", "error: calling 'SetVolume' on bad self (number expected, got no value)"},
    };
    for (const auto& [chunk, answer] : rows) EXPECT_EQ(Run(chunk), answer) << chunk;
    EXPECT_EQ(HandleOf("none"), nullptr);
    ASSERT_NE(HandleOf("unknown"), nullptr);
    EXPECT_EQ(HandleOf("unknown")->voice, nullptr);
}

TEST_F(SoundEffectTest, ParametersOfTheVoice)
{
    Run("s = SoundEffect('tone')");
    SoundHandle* h = HandleOf("s");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->voice, nullptr);
    auto* voice = static_cast<ZRBaseSoundSource*>(h->voice);
    Run("s:SetVolume(0.25) s:Pan(-0.5)");
    EXPECT_FLOAT_EQ(voice->GetParam(kSndParamVolume), 0.25f);
    EXPECT_FLOAT_EQ(voice->GetParam(kSndParamPan), -0.5f);
    // An offset of 0 or more goes to the seek parameter in seconds; a negative one leaves it.
    Run("s:Play(500)");
    EXPECT_NEAR(voice->GetParam(kSndParamEndSeconds), 0.5f, 1e-3);
    Run("s:Stop() s:Play(-1)");
    EXPECT_NEAR(voice->GetParam(kSndParamEndSeconds), 0.5f, 1e-3);
    // A fade in milliseconds fades the playing voice out; it plays on until the fade ends.
    EXPECT_EQ(voice->m_faderate.load(), 0.0f);
    EXPECT_EQ(Run("s:Stop(500) return s:IsPlaying()"), "true");
    EXPECT_GT(voice->m_faderate.load(), 0.0f);
    EXPECT_EQ(Run("s:Stop(0) return s:IsPlaying()"), "false");
}

TEST_F(SoundEffectTest, SharedHandlesCountTheirOwners)
{
    SoundHandle* h = sup->NewSound("tone");
    ASSERT_NE(h, nullptr);
    const int32_t before = h->count;
    PushSoundEffect(L, h);
    lua_setglobal(L, "shared");
    EXPECT_EQ(h->count, before + 1);
    EXPECT_EQ(HandleOf("shared"), h);
    StartSound(h);  // the list of playing voices holds a count of its own
    EXPECT_EQ(Run("return shared:IsPlaying()"), "true");
    const int32_t playing = h->count;
    Run("shared = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(h->count, playing - 1);
    PushSoundEffect(L, nullptr);
    lua_setglobal(L, "empty");
    EXPECT_EQ(Run("return empty:GetPercentComplete()"), "1");
    StopSound(h);
    ReleaseSound(h);
}

// zrsound: sound definitions with their flags, voices for scripts, one-shot sounds, the
// ducking level and the mute ramp's argument check.
TEST_F(SoundEffectTest, SoundTable)
{
    EXPECT_EQ(Run("return zrsound.ZRLoadSound{soundname = 'looped', filename = 'tone.wav', loop = -3}"), "true");
    const SoundDef* looped = sup->FindSoundDef("looped");
    ASSERT_NE(looped, nullptr);
    EXPECT_EQ(looped->flags, kSndLoops | kSndLoopNegative);
    EXPECT_EQ(looped->loopstart, 3u);
    EXPECT_EQ(looped->biasdist, 3000.0f);
    EXPECT_EQ(Run("return zrsound.ZRLoadSound{soundname = 'all', filename = 'tone.wav', channels = 2, width = 16, "
                  "vocal = true, preload = false, samplerate = 8000, biasdist = 10}"),
              "true");
    const SoundDef* all = sup->FindSoundDef("all");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->flags & (kSndStereo | kSnd16Bit | kSndVocal | kSndLoops | kSndStream), kSndStereo | kSnd16Bit | kSndVocal);
    EXPECT_EQ(all->preload, 0);
    EXPECT_EQ(all->biasdist, 10.0f);
    EXPECT_EQ(Run("return zrsound.ZRLoadSound{filename = 'tone.wav'}"), "false");
    EXPECT_EQ(Run("return zrsound.ZRLoadSound{soundname = 'x'}"), "false");

    // A voice for the script, stopped, owned by the object alone.
    EXPECT_EQ(Run("e = zrsound.ZRCreateSound('tone') return tostring(e:IsPlaying()) .. ' ' .. "
                  "select('#', zrsound.ZRCreateSound())"),
              "false 0");
    SoundHandle* h = HandleOf("e");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->count, 1);
    EXPECT_EQ(Run("e:Play() return e:IsPlaying()"), "true");
    // A one-shot sound plays on after the call; its volume only when not 1.
    const size_t playing = sup->GetPlayingSoundCount();
    Run("zrsound.ZRPlaySound('tone', 0.5) zrsound.ZRPlaySound('tone') zrsound.ZRPlaySound('no such sound')");
    EXPECT_EQ(sup->GetPlayingSoundCount(), playing + 2);

    EXPECT_EQ(Run("zrsound.SetSoundDuckingLevel(2) local a = zrsound.GetSoundDuckingLevel() "
                  "zrsound.SetSoundDuckingLevel(-1) local b = zrsound.GetSoundDuckingLevel() "
                  "zrsound.SetSoundDuckingLevel(0.25) return a .. ' ' .. b .. ' ' .. zrsound.GetSoundDuckingLevel()"),
              "1 0 0.25");
    EXPECT_EQ(Run("zrsound.MuteSound(true) zrsound.MuteSound(false, 1) return 1"), "1");
    EXPECT_EQ(Run("zrsound.MuteSound()"), "error: bad argument #1 to 'MuteSound' (boolean expected, got no value)");
    EXPECT_EQ(Run("zrsound.SetSoundDuckingLevel('x')"),
              "error: bad argument #1 to 'SetSoundDuckingLevel' (number expected, got string)");
    EXPECT_EQ(Run("return select('#', zrsound.ZRPlayHaptic(1)) + select('#', zrsound.ZREnableHaptic()) + "
                  "select('#', zrsound.ZRIsHapticEnabled())"),
              "0");
}

// ---- music ----

// A sound driver without a device: the test pulls the mixer's 16-bit stereo output itself.
class PullDriver : public ZRSoundDriver {
public:
    operator int() const override { return 1; }
    int InitSound(zr_snd_fmt, int, SoundCallback* cb) override
    {
        callback = cb;
        return 0;
    }
    void CloseSound() override { callback = nullptr; }
    void BeginPainting() override {}
    void* GetBuffer() override { return nullptr; }
    int GetChannelSize() override { return 2; }
    int GetBufferSize() override { return 0; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return 0; }
    void EndPainting() override {}
    SoundCallback* callback = nullptr;
};
PullDriver* s_pull = nullptr;
void* MakePull(void*) { return static_cast<ZRSoundDriver*>(s_pull = new PullDriver); }
void DestroyPull(void* p)
{
    if (p == static_cast<ZRSoundDriver*>(s_pull)) s_pull = nullptr;
    delete static_cast<ZRSoundDriver*>(p);
}
DriverInfo s_pullInfo = {"Pull sound driver", 10, 1, ZRDRIVER_SOUND, 1, MakePull, DestroyPull, nullptr};
DriverInfo* s_pullList[] = {&s_pullInfo, nullptr};

constexpr int kRate = 44100;

bool HaveTools() { return std::system("command -v sox >/dev/null && command -v oggenc >/dev/null") == 0; }

// The music tracks, 3 s each: 1 s of silence, then 2 s of a tone (a: 440 Hz, b: 660 Hz), so
// that a track started again is heard as its silence while the old voice fades out.
struct MusicTest : FrameFixture {
    MusicTest()
    {
        sup->RegisterDrivers(s_pullList, nullptr);
        EXPECT_EQ(sup->SetSoundDriver(&s_pullInfo), 1);
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterClientLuaTable(L, "zrsound");
    }
    ~MusicTest() override
    {
        lua_close(L);
        sup->ShutdownSound();
    }
    static bool MakeTracks()
    {
        return std::system("mkdir -p music other && "
                           "sox -n -r 44100 -b 16 -c 2 t.wav synth 2 sine 440 vol 0.4 && sox t.wav a.wav pad 1 0 && "
                           "sox -n -r 44100 -b 16 -c 2 t.wav synth 2 sine 660 vol 0.4 && sox t.wav b.wav pad 1 0 && "
                           "oggenc -Q -o music/a.ogg a.wav && oggenc -Q -o music/b.ogg b.wav && "
                           "cp music/a.ogg other/c.ogg") == 0;
    }
    // Mixes seconds of output through the driver's callback.
    std::vector<int16_t> Pull(double seconds)
    {
        const int frames = int(seconds * kRate);
        std::vector<int16_t> pcm(size_t(frames) * 2, 0);
        int done = 0;
        while (s_pull && s_pull->callback && done < frames) {
            const int got = s_pull->callback->FillBuffer(pcm.data() + 2 * done, ZR_SND_S16, frames - done, 2);
            if (got <= 0) break;
            done += got;
        }
        EXPECT_EQ(done, frames);
        return pcm;
    }
    // The RMS level of [from, to) seconds of a pull (both channels).
    static double Rms(const std::vector<int16_t>& pcm, double from, double to)
    {
        const size_t a = size_t(from * kRate) * 2, b = std::min(pcm.size(), size_t(to * kRate) * 2);
        double sum = 0;
        for (size_t i = a; i < b; ++i) sum += double(pcm[i]) * pcm[i];
        return b > a ? std::sqrt(sum / double(b - a)) : 0;
    }
    std::string Run(const char* chunk)
    {
        if (luaL_dostring(L, chunk)) {
            std::string e = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + e;
        }
        lua_settop(L, 0);
        return "";
    }
    lua_State* L = nullptr;
};

// ZRPlayMusic starts the track when nothing plays, when restart is on (the default unless
// exactly five arguments are given), or when the current track's name begins with "music/"
// and differs; otherwise the current track plays on.
TEST_F(MusicTest, PlayMusicRestartsOrKeepsTheCurrentTrack)
{
    if (!HaveTools()) GTEST_SKIP() << "sox or oggenc is not installed";
    ASSERT_TRUE(MakeTracks());
    struct Case {
        const char* playing;
        const char* call;
        bool started;
        const char* name;  // the music's name afterwards
    };
    const Case cases[] = {
        {"music/a.ogg", "zrsound.ZRPlayMusic('music/a.ogg')", true, "music/a.ogg"},
        {"music/a.ogg", "zrsound.ZRPlayMusic('music/a.ogg', true, false, 0, 1)", false, "music/a.ogg"},
        {"music/a.ogg", "zrsound.ZRPlayMusic('music/a.ogg', true, false, 0)", true, "music/a.ogg"},
        {"music/a.ogg", "zrsound.ZRPlayMusic('music/a.ogg', true, false, 0, 1, 'more')", true, "music/a.ogg"},
        {"music/a.ogg", "zrsound.ZRPlayMusic('music/b.ogg', true, false, 0, 1)", true, "music/b.ogg"},
        {"other/c.ogg", "zrsound.ZRPlayMusic('music/a.ogg', true, false, 0, 1)", false, "other/c.ogg"},
        {"other/c.ogg", "zrsound.ZRPlayMusic('other/c.ogg', true, true, 0, 1)", true, "other/c.ogg"},
        {"other/c.ogg", "zrsound.ZRPlayMusic('music/a.ogg')", true, "music/a.ogg"},
        {"music/a.ogg", "zrsound.ZRPlayMusic(5) zrsound.ZRPlayMusic() zrsound.ZRPlayMusic({})", false, "music/a.ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_EQ(Run("zrsound.ZRStopMusic()"), "");
        ASSERT_EQ(Run((std::string("zrsound.ZRPlayMusic('") + c.playing + "')").c_str()), "");
        ASSERT_STREQ(sup->GetMusicName(), c.playing);
        const double full = Rms(Pull(1.5), 1.4, 1.5);  // in the tone
        ASSERT_GT(full, 1000);
        ASSERT_EQ(Run(c.call), "");
        EXPECT_STREQ(sup->GetMusicName(), c.name);
        EXPECT_EQ(sup->IsMusicPlaying(), 1);
        // A new start fades the old voice out over a second over the new one's silence.
        const double after = Rms(Pull(0.5), 0.4, 0.5) / full;
        if (c.started)
            EXPECT_LT(after, 0.75);
        else
            EXPECT_GT(after, 0.95);
    }
}

// The five-argument form's loop switch, loop start and volume; the stop at once and the fade;
// the playlist.
TEST_F(MusicTest, LoopVolumeStopFadeAndPlaylist)
{
    if (!HaveTools()) GTEST_SKIP() << "sox or oggenc is not installed";
    ASSERT_TRUE(MakeTracks());
    // Defaults: the track loops to its start (its silence again after 3 s).
    ASSERT_EQ(Run("zrsound.ZRPlayMusic('music/a.ogg')"), "");
    std::vector<int16_t> pcm = Pull(3.5);
    const double full = Rms(pcm, 2.0, 2.9);
    EXPECT_GT(full, 1000);
    EXPECT_LT(Rms(pcm, 0.0, 0.9), 1.0);
    EXPECT_LT(Rms(pcm, 3.05, 3.5), 1.0);
    EXPECT_EQ(sup->IsMusicPlaying(), 1);
    // A loop start of 2 s: the second pass begins inside the tone.
    ASSERT_EQ(Run("zrsound.ZRStopMusic() zrsound.ZRPlayMusic('music/a.ogg', true, true, 88200, 1)"), "");
    pcm = Pull(3.5);
    EXPECT_NEAR(Rms(pcm, 3.05, 3.5) / full, 1.0, 0.05);
    // No loop and half the volume: half the level, then the track ends and the music stops.
    ASSERT_EQ(Run("zrsound.ZRStopMusic() zrsound.ZRPlayMusic('music/a.ogg', false, true, 0, 0.5)"), "");
    pcm = Pull(3.5);
    EXPECT_NEAR(Rms(pcm, 2.0, 2.9) / full, 0.5, 0.03);
    EXPECT_LT(Rms(pcm, 3.05, 3.5), 1.0);
    EXPECT_EQ(sup->IsMusicPlaying(), 0);

    // ZRStopMusic without a time (or 0, or below) stops at once.
    for (const char* stop : {"zrsound.ZRStopMusic()", "zrsound.ZRStopMusic(0)", "zrsound.ZRStopMusic(-3)"}) {
        SCOPED_TRACE(stop);
        ASSERT_EQ(Run("zrsound.ZRPlayMusic('music/a.ogg')"), "");
        Pull(1.5);
        ASSERT_EQ(Run(stop), "");
        EXPECT_EQ(sup->IsMusicPlaying(), 0);
        EXPECT_EQ(Rms(Pull(0.1), 0, 0.1), 0.0);
    }
    // A time fades the music out over that many seconds, then it stops.
    ASSERT_EQ(Run("zrsound.ZRPlayMusic('music/a.ogg')"), "");
    Pull(1.2);
    ASSERT_EQ(Run("zrsound.ZRStopMusic(2)"), "");
    pcm = Pull(2.2);
    EXPECT_NEAR(Rms(pcm, 0.45, 0.55) / full, 0.75, 0.05);
    EXPECT_NEAR(Rms(pcm, 0.95, 1.05) / full, 0.5, 0.05);
    EXPECT_NEAR(Rms(pcm, 1.45, 1.55) / full, 0.25, 0.05);
    EXPECT_LT(Rms(pcm, 2.05, 2.2), 1.0);
    EXPECT_EQ(sup->IsMusicPlaying(), 0);
    EXPECT_EQ(Run("zrsound.ZRStopMusic('x')"), "error: [string \"zrsound.ZRStopMusic('x')\"]:1: bad argument #1 "
                                               "to 'ZRStopMusic' (number expected, got string)");

    // A playlist: its first entry, looping over the list.
    std::ofstream("list.txt") << "# menu\nmusic/b.ogg\nmusic/a.ogg\n";
    ASSERT_EQ(Run("zrsound.ZRPlayList('list.txt')"), "");
    EXPECT_STREQ(sup->GetMusicName(), "music/b.ogg");
    Pull(3.1);
    EXPECT_STREQ(sup->GetMusicName(), "music/a.ogg");
    Pull(3.0);
    EXPECT_STREQ(sup->GetMusicName(), "music/b.ogg");
    EXPECT_EQ(sup->IsMusicPlaying(), 1);
    ASSERT_EQ(Run("zrsound.ZRPlayList() zrsound.ZRPlayList({})"), "");
    EXPECT_STREQ(sup->GetMusicName(), "music/b.ogg");
}

}  // namespace
