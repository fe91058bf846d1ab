// The Lua class Timer: one-shot timers of the game's event loop that call a Lua function
// through the protected call when they fire.
#pragma once

#include <lua.hpp>

#include "commonlua/luna.h"
#include "zr/events/eventloop.h"

// The event loop whose timers the scripts use (the client engine's); set before scripts run.
void SetLuaEventLoop(EventLoop* loop);
EventLoop* GetLuaEventLoop();

// The timer record behind a Timer userdata.
class LuaTimerThingy : public Timer_Event {
public:
    LuaTimerThingy();
    ~LuaTimerThingy() override;
    void OnTimer(uint64_t now) override;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Drops the callback reference (LUA_NOREF afterwards).
    void ReleaseCallback();

    int m_ref = LUA_NOREF;
    lua_State* m_state = nullptr;
    LuaTimerThingy* m_next = nullptr;
};

class LuaTimer {
public:
    explicit LuaTimer(lua_State* L);
    ~LuaTimer();

    static const char className[];
    static const Luna<LuaTimer>::RegType methods[];

    int SetTimeout(lua_State* L);
    int Kill(lua_State* L);
    int IsActive(lua_State* L);

    LuaTimerThingy* m_timer;
};

// The Lua global KillAllTimers.
int LuaKillAllTimers(lua_State* L);
void OpenLuaTimer(lua_State* L);
