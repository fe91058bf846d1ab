#include "commonlua/luastate.h"

#include <cstdio>
#include <cstdlib>

#include "commonlua/luacall.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/lualoader.h"
#include "commonlua/luamath.h"
#include "commonlua/luatimer.h"

lua_State* g_luaState = nullptr;
bool g_luaArchiveMode = false;
int g_luaVRMode = 0;
int g_luaFakeVRMode = 0;

namespace {

LuaUIToolkit g_uiToolkit = {nullptr, nullptr};

void OpenUI(lua_State* L) {
    if (g_uiToolkit.open) g_uiToolkit.open(L);
}

void CloseUI() {
    if (g_uiToolkit.close) g_uiToolkit.close();
}

void SetGlobalString(lua_State* L, const char* name, const char* value) {
    lua_pushstring(L, name);
    lua_pushstring(L, value);
    lua_settable(L, LUA_GLOBALSINDEX);
}

void SetGlobalNumber(lua_State* L, const char* name, lua_Number value) {
    lua_pushstring(L, name);
    lua_pushnumber(L, value);
    lua_settable(L, LUA_GLOBALSINDEX);
}

}  // namespace

void SetLuaUIToolkit(const LuaUIToolkit& toolkit) { g_uiToolkit = toolkit; }

// ---- registration ----

LuaRegistrar* LuaRegistrar::s_head = nullptr;

LuaRegistrar* LuaRegistrar::Add(const char* table, const char* name, lua_CFunction f) {
    LuaRegistrar* r = new LuaRegistrar{table, name, f, s_head};
    s_head = r;
    return r;
}

void LuaRegistrar::Register(lua_State* L) const { RegisterLuaFunction(L, tableName, funcName, func); }

void LuaRegistrar::RegisterAll(lua_State* L) {
    for (const LuaRegistrar* r = s_head; r; r = r->next) r->Register(L);
}

void LuaRegistrar::FreeAll() {
    while (s_head) {
        LuaRegistrar* next = s_head->next;
        delete s_head;
        s_head = next;
    }
}

void RegisterLuaFunction(lua_State* L, const char* tableName, const char* funcName, lua_CFunction func) {
    if (!tableName) {
        lua_pushcfunction(L, func);
        lua_setfield(L, LUA_GLOBALSINDEX, funcName);
        return;
    }
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, tableName);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_GLOBALSINDEX, tableName);
    }
    lua_pushcfunction(L, func);
    lua_setfield(L, -2, funcName);
    lua_settop(L, top);
}

// ---- the UI reset ----

int LuaResetIup(lua_State* L) {
    CloseUI();
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "iup");
    lua_gc(L, LUA_GCCOLLECT, 0);
    OpenUI(L);
    return 0;
}

// ---- creation and closing ----

lua_State* CreateLuaState() {
    g_luaArchiveMode = true;

    lua_State* L = luaL_newstate();
    if (!L) {
        std::fputs("Unable to create the Lua state: out of memory\n", stderr);
        std::exit(1);
    }
    lua_atpanic(L, LuaErrorReport);

    // The standard libraries, with the game's loaders and runtime changes in place.
    luaL_openlibs(L);
    InstallLuaRuntimeChanges(L);

    // Vectors, quaternions, math3d and bit.
    OpenLuaMath(L);
    // The joystick, utility, object engine, object manager, interface, inventory and
    // network tables, BBHash, zrini and SHA1 open here, in that order, as they are built.

    // Classes through the binder: Timer, EventBuffer (TCPSocket and SoundEffect follow).
    OpenLuaTimer(L);
    OpenLuaEventBuffer(L);

    lua_settop(L, 0);

    SetGlobalString(L, "Platform", "MacOS");
    SetGlobalString(L, "Subplatform", g_luaVRMode ? (g_luaFakeVRMode ? "SimulatedVR" : "Rift") : "");
    SetGlobalString(L, "Subsubplatform", "");
    SetGlobalNumber(L, "KR_VERSION", 3);
    SetGlobalNumber(L, "KR_API_VERSION", 11);
    lua_settop(L, 0);

    // The single functions, in their fixed order (the Game, zrmisc, OManager, OE, zrinterface,
    // joystick, radar and VoiceChat functions join this list as they are built).
    RegisterLuaFunction(L, nullptr, "KillAllTimers", LuaKillAllTimers);
    RegisterLuaFunction(L, nullptr, "ResetIup", LuaResetIup);

    // The curl binding opens here once it is built.

    LuaRegistrar::RegisterAll(L);

    OpenUI(L);
    return L;
}

void CloseLuaState(lua_State* L) {
    if (L) {
        lua_getfield(L, LUA_GLOBALSINDEX, "OnTerminate");
        if (lua_isfunction(L, -1))
            LuaSafeCall(L, 0, 0);
        else
            lua_pop(L, 1);
        CloseUI();
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "iup");
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_close(L);
    }
    LuaRegistrar::FreeAll();
}
