// The game's one Lua state: its creation with every library, table and class opened in a
// fixed order, the registration of single C functions, and its closing.
#pragma once

#include <lua.hpp>

// The program-wide Lua state; null while no state exists. The client engine stores the
// result of CreateLuaState here and clears it after CloseLuaState.
extern lua_State* g_luaState;

// True from the first step of CreateLuaState on: scripts are read through the media layer.
extern bool g_luaArchiveMode;

// The client's VR switches that choose the Subplatform global; read once, at creation.
extern int g_luaVRMode;
extern int g_luaFakeVRMode;

lua_State* CreateLuaState();
// Closes the state (null allowed: then only the registrar list is freed).
void CloseLuaState(lua_State* L);

// Makes func callable as tableName.funcName (the table is created as a global when the
// global is nil), or as the global funcName when tableName is null. Leaves the stack as it was.
void RegisterLuaFunction(lua_State* L, const char* tableName, const char* funcName, lua_CFunction func);

// A C function that registers itself before the state exists: Add allocates a record and links
// it at the head of one list (newest first); CreateLuaState registers them all and
// CloseLuaState deletes them.
struct LuaRegistrar {
    const char* tableName;  // null: a global function
    const char* funcName;
    lua_CFunction func;
    LuaRegistrar* next;

    void Register(lua_State* L) const;

    static LuaRegistrar* s_head;
    static LuaRegistrar* Add(const char* table, const char* name, lua_CFunction f);
    static void RegisterAll(lua_State* L);
    static void FreeAll();
};

// The UI toolkit's part in the state. open runs the whole UI opening sequence (the toolkit,
// the game's controls, their Lua bindings and the two theme loads); close destroys every open
// dialog and releases the toolkit. The toolkit installs them; without them the state has no UI.
struct LuaUIToolkit {
    void (*open)(lua_State* L);
    void (*close)();
};
void SetLuaUIToolkit(const LuaUIToolkit& toolkit);

// The Lua global ResetIup.
int LuaResetIup(lua_State* L);
