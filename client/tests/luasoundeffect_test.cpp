// The Lua class SoundEffect over the mixer's voices: construction with and without a sound,
// the play state through Play, Pause and Stop, the fade and end-point parameters, volume and
// pan, the completed fraction, and handles shared with the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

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

}  // namespace
