// The scripts' sound table zrsound: music, playlists, one-shot sounds and SoundEffect voices,
// sound definitions, the ducking level and the mute ramp, and the haptics this platform
// lacks. Everything goes through the supervisor and its mixer.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/lua/luazrsound.h"
#include "commonlua/luacall.h"
#include "commonlua/luasoundeffect.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {

// The default stands in for nil alone, so an explicit false is kept: preload = false turns
// preloading off although its default is true. As in Lua itself, 0 and "" count as true.
bool FieldTruth(lua_State* L, int table, const char* key, bool def)
{
    lua_getfield(L, table, key);
    const bool v = lua_isnil(L, -1) ? def : lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return v;
}

// Numeric strings are accepted as well, so channels = "2" reads as 2. Any other value yields the
// default and reports *given as false, which lets the caller tell a missing field from one that
// holds the default.
lua_Number FieldNumber(lua_State* L, int table, const char* key, lua_Number def, bool* given = nullptr)
{
    lua_getfield(L, table, key);
    const bool has = lua_isnumber(L, -1) != 0;
    const lua_Number v = has ? lua_tonumber(L, -1) : def;
    lua_pop(L, 1);
    if (given) *given = has;
    return v;
}

}  // namespace

int LuaZRPlayMusic(lua_State* L)
{
    bool loop = true, restart = true;
    int loopParam = 0;
    float volume = 1;
    // The options count only as a full set of five arguments. With any other number they are all
    // ignored, and the music loops, restarts and plays at volume 1.
    if (lua_gettop(L) == 5) {
        loop = lua_toboolean(L, 2) != 0;
        restart = lua_toboolean(L, 3) != 0;
        loopParam = int(lua_tointeger(L, 4));
        volume = float(lua_tonumber(L, 5));
    }
    // The type test is strict because lua_tostring would also accept a number and turn it into a
    // name.
    if (lua_type(L, 1) != LUA_TSTRING || !g_supervisor) return 0;
    const char* name = lua_tostring(L, 1);
    const char* current = g_supervisor->GetMusicName();
    // With restart false, music that is playing is replaced only when its name is empty or begins
    // with "music/" and differs from the new one. "music/a" keeps playing when "music/a" is asked
    // for and gives way to "music/b"; a current name outside "music/" keeps playing whatever is
    // asked for.
    const bool start = !g_supervisor->IsMusicPlaying() || restart || !current || !current[0] ||
                       (!std::strncmp(current, "music/", 6) && std::strcmp(current, name) != 0);
    if (start) g_supervisor->PlayMusic(name, volume, 0, loop, uint32_t(loopParam));
    return 0;
}

int LuaZRStopMusic(lua_State* L)
{
    const lua_Number fade = luaL_optnumber(L, 1, 0);
    if (!g_supervisor) return 0;
    // The fade is capped at 255 before the cast because a uint8_t holds no more: 300 becomes 255.
    if (fade > 0)
        g_supervisor->FadeOutMusic(uint8_t(std::min<lua_Number>(fade, 255)));
    else
        g_supervisor->StopMusic();
    return 0;
}

int LuaZRPlayList(lua_State* L)
{
    const char* file = lua_tostring(L, 1);
    if (file && g_supervisor) g_supervisor->PlayMusic(file, 1, 1, 1, 0);
    return 0;
}

int LuaZRPlaySound(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    const lua_Number volume = luaL_optnumber(L, 2, 1);
    if (!name || !g_supervisor) return 0;
    SoundHandle* h = g_supervisor->PlaySound(name);
    // The volume can only be set once the sound has a voice, so it follows PlaySound and is
    // skipped when no handle or voice came back.
    if (volume != 1 && h && h->voice) h->voice->SetParam(kSndParamVolume, float(volume));
    ReleaseSound(h);
    return 0;
}

int LuaZRCreateSound(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    if (!name || !g_supervisor) return 0;
    SoundHandle* h = g_supervisor->NewSound(name);
    // The push must come before the release, or PushSoundEffect would be handed a handle already
    // given up.
    PushSoundEffect(L, h);
    ReleaseSound(h);
    return 1;
}

int LuaZRLoadSound(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "soundname");
    lua_getfield(L, 1, "filename");
    // Both strings stay on the stack until the function returns, which keeps these pointers valid
    // while the field readers push and pop above them.
    const char* name = lua_tostring(L, -2);
    const char* file = lua_tostring(L, -1);
    bool ok = false;
    if (name && file && g_supervisor) {
        bool loopGiven = false;
        // A loop field that is present sets kSndLoops even when it is 0. The sign travels as a
        // flag and the size as the count: -1 gives kSndLoops, kSndLoopNegative and count 1, while
        // a missing field gives neither flag and count 0.
        const int loop = int(FieldNumber(L, 1, "loop", 0, &loopGiven));
        uint32_t flags = 0;
        if (FieldTruth(L, 1, "stream", false)) flags |= kSndStream;
        if (int(FieldNumber(L, 1, "channels", 0)) == 2) flags |= kSndStereo;
        if (FieldTruth(L, 1, "vocal", false)) flags |= kSndVocal;
        if (loopGiven) flags |= kSndLoops;
        if (int(FieldNumber(L, 1, "width", 0)) == 16) flags |= kSnd16Bit;
        if (loop < 0) flags |= kSndLoopNegative;
        ok = g_supervisor->DefineSound(name, file, FieldTruth(L, 1, "preload", true) ? 1 : 0, flags,
                                       uint32_t(std::abs(loop)), float(FieldNumber(L, 1, "samplerate", 0)),
                                       float(FieldNumber(L, 1, "biasdist", 3000))) != 0;
    }
    // A missing name or file, or no supervisor, answers false; only an argument that is not a
    // table raises an error.
    lua_pushboolean(L, ok);
    return 1;
}

int LuaSetSoundDuckingLevel(lua_State* L)
{
    SetDuckLevel(float(luaL_checknumber(L, 1)));
    return 0;
}

int LuaGetSoundDuckingLevel(lua_State* L)
{
    lua_pushnumber(L, GetDuckLevel());
    return 1;
}

int LuaMuteSound(lua_State* L)
{
    const bool muted = CheckBoolean(L, 1);
    // Without a second argument the ramp value passed on is 0.
    DuckSounds(muted ? 1 : 0, int(luaL_optinteger(L, 2, 0)));
    return 0;
}
