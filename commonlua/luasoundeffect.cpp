// The Lua class SoundEffect (see luasoundeffect.h).
#include "commonlua/luasoundeffect.h"

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {

// Folds two cases into one null: no handle, and a handle without a voice. Play, Stop, SetVolume
// and Pan test only this result and skip their work on null.
ZRSoundSource* VoiceOf(const SoundHandle* handle) { return handle ? handle->voice : nullptr; }

}  // namespace

const char LuaSoundEffect::className[] = "SoundEffect";
const Luna<LuaSoundEffect>::RegType LuaSoundEffect::methods[] = {
    {"Play", &LuaSoundEffect::Play},
    {"Stop", &LuaSoundEffect::Stop},
    {"Pause", &LuaSoundEffect::Pause},
    {"SetVolume", &LuaSoundEffect::SetVolume},
    {"Pan", &LuaSoundEffect::Pan},
    {"IsPlaying", &LuaSoundEffect::IsPlaying},
    {"GetPercentComplete", &LuaSoundEffect::GetPercentComplete},
    {nullptr, nullptr},
};

LuaSoundEffect::LuaSoundEffect(lua_State* L)
{
    // A number also serves as a name, since lua_tostring turns it into text. Any other type, or a
    // null supervisor, leaves m_sound at its null default.
    const int type = lua_type(L, 1);
    if ((type == LUA_TSTRING || type == LUA_TNUMBER) && g_supervisor) m_sound = g_supervisor->NewSound(lua_tostring(L, 1));
}

LuaSoundEffect::LuaSoundEffect(SoundHandle* shared) : m_sound(shared)
{
    // Balances the release in the destructor, so the caller's own count is left alone.
    if (m_sound) AddSoundReference(m_sound);
}

LuaSoundEffect::~LuaSoundEffect()
{
    ReleaseSound(m_sound);
    m_sound = nullptr;
}

int LuaSoundEffect::Play(lua_State* L)
{
    // Read before the voice is tested, so a non-numeric argument raises a Lua error even when
    // there is nothing to play.
    const lua_Number offset = luaL_optnumber(L, 1, 0);
    if (ZRSoundSource* voice = VoiceOf(m_sound)) {
        // Scripts pass milliseconds: 1500 is handed on as 1.5. A negative offset leaves the
        // parameter untouched, yet the sound still starts.
        if (offset >= 0) voice->SetParam(kSndParamEndSeconds, float(offset / 1000));
        StartSound(m_sound);
    }
    return 0;
}

int LuaSoundEffect::Stop(lua_State* L)
{
    const lua_Number fade = luaL_optnumber(L, 1, 0);
    if (ZRSoundSource* voice = VoiceOf(m_sound)) {
        // A fade of 250 sets the fade parameter to 0.25 and does not call StopSound; an absent or
        // zero fade calls it directly.
        if (fade != 0)
            voice->SetParam(kSndParamFadeOut, float(fade / 1000));
        else
            StopSound(m_sound);
    }
    return 0;
}

int LuaSoundEffect::Pause(lua_State*)
{
    PauseVoice(m_sound);
    return 0;
}

int LuaSoundEffect::SetVolume(lua_State* L)
{
    const lua_Number volume = luaL_checknumber(L, 1);
    if (ZRSoundSource* voice = VoiceOf(m_sound)) voice->SetParam(kSndParamVolume, float(volume));
    return 0;
}

int LuaSoundEffect::Pan(lua_State* L)
{
    const lua_Number pan = luaL_checknumber(L, 1);
    if (ZRSoundSource* voice = VoiceOf(m_sound)) voice->SetParam(kSndParamPan, float(pan));
    return 0;
}

int LuaSoundEffect::IsPlaying(lua_State* L)
{
    ZRSoundSource* voice = VoiceOf(m_sound);
    lua_pushboolean(L, voice && voice->GetParam(kSndParamState) != 0);
    return 1;
}

int LuaSoundEffect::GetPercentComplete(lua_State* L)
{
    // No handle reports 1, so a script polling for completion does not wait on it; a handle
    // without a voice reports 0.
    if (!m_sound)
        lua_pushnumber(L, 1);
    else
        lua_pushnumber(L, m_sound->voice ? m_sound->voice->GetParam(kSndParamPosition) : 0);
    return 1;
}

void PushSoundEffect(lua_State* L, SoundHandle* handle) { Luna<LuaSoundEffect>::push(L, handle); }

void OpenLuaSoundEffect(lua_State* L) { Luna<LuaSoundEffect>::Register(L); }
