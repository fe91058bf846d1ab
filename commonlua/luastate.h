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

// The tables whose functions the program supplies. The program hands them over before it
// creates the state; CreateLuaState opens and registers them in its fixed order, so that no
// function joins a table afterwards. Openers left null and lists left empty are tables not
// built yet.
struct LuaFunctionGroup {
    const char* table;         // null: global functions
    const luaL_Reg* functions; // ended by a null name; registered one by one
};
inline constexpr int kLuaInterfaceTableCount = 8;
// zrinterface, zrrender, zrsound, SharedPreferences, Analytics, OVR, TextToSpeech, SpeechToText.
extern const char* const kLuaInterfaceTables[kLuaInterfaceTableCount];
struct LuaStateContents {
    void (*openJoystick)(lua_State* L) = nullptr;       // joystick
    void (*openUtilities)(lua_State* L) = nullptr;      // zrmisc, zrsys, cypher, base64, zlib
    void (*openObjectEngine)(lua_State* L) = nullptr;   // OEObject, then OE
    void (*openObjectManager)(lua_State* L) = nullptr;  // OManager
    // The interface tables' fixed lists, in the order of kLuaInterfaceTables (each opened
    // with luaL_register; null opens an empty table).
    const luaL_Reg* interfaceTables[kLuaInterfaceTableCount] = {};
    void (*openInventory)(lua_State* L) = nullptr;      // InventoryItem, then InvManager
    void (*openNetwork)(lua_State* L) = nullptr;        // zrnet
    void (*openIniAndHashes)(lua_State* L) = nullptr;   // BBHash, zrini, SHA1
    // The functions registered one by one after the globals, in their fixed order; a table
    // that does not exist yet is created by its first function. Null: only
    // kLuaStateGlobalFunctions (the first group of any such list).
    const LuaFunctionGroup* singleFunctions = nullptr;
    int singleFunctionGroups = 0;
};
void SetLuaStateContents(const LuaStateContents& contents);
const LuaStateContents& GetLuaStateContents();
// The state's own global functions: KillAllTimers and ResetIup.
extern const luaL_Reg kLuaStateGlobalFunctions[];

// What the state's creation reports to an observer (tests only; the game never installs one):
// every function registered through RegisterLuaFunction or from an interface table's fixed
// list, as (table, name) with a null table for a global; and every opener of the UI opening
// sequence, as (null, opener name) with kind Opener.
enum class LuaRegistrationKind { Function, Opener };
using LuaRegistrationObserver = void (*)(LuaRegistrationKind kind, const char* table, const char* name);
void SetLuaRegistrationObserver(LuaRegistrationObserver observer);
// Passes one registration to the observer, if any.
void ReportLuaRegistration(LuaRegistrationKind kind, const char* table, const char* name);

// The line the program stops with when the Lua state cannot be created.
extern const char* const kLuaStateCreationFailed;
// How the state is made: luaL_newstate (tests put a failing maker here).
extern lua_State* (*g_luaNewState)();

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
const LuaUIToolkit& GetLuaUIToolkit();

// The Lua global ResetIup.
int LuaResetIup(lua_State* L);
