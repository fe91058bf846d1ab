// The Lua class SoundEffect: one voice of a named sound of the engine's mixer, which scripts
// start (at an offset), stop (with or without a fade), pause, and set in volume and pan.
#pragma once

#include <lua.hpp>

#include "commonlua/luna.h"

struct SoundHandle;

class LuaSoundEffect {
public:
    // SoundEffect(name): a new voice of the named sound when the engine exists; else none.
    explicit LuaSoundEffect(lua_State* L);
    // Shares the handle (one more count; null holds none).
    explicit LuaSoundEffect(SoundHandle* shared);
    // Releases the voice's count.
    ~LuaSoundEffect();

    static const char className[];
    static const Luna<LuaSoundEffect>::RegType methods[];

    int Play(lua_State* L);
    int Stop(lua_State* L);
    int Pause(lua_State* L);
    int SetVolume(lua_State* L);
    int Pan(lua_State* L);
    int IsPlaying(lua_State* L);
    int GetPercentComplete(lua_State* L);

    SoundHandle* m_sound = nullptr;  // one count owned, or null
};

// Pushes a new SoundEffect sharing the handle (one more count), or holding none for null.
void PushSoundEffect(lua_State* L, SoundHandle* handle);

void OpenLuaSoundEffect(lua_State* L);
