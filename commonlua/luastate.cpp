/*
 * Builds the Lua state in a fixed order and takes it down again. The program first hands over its
 * openers, function lists and UI toolkit, which are kept in file-level variables that
 * CreateLuaState reads, so setting them later does not change a state already built. Functions
 * reach Lua through openers, through whole tables, or one by one through RegisterLuaFunction,
 * which also serves the self-registered list. CreateLuaState only returns the state; storing it in
 * g_luaState is left to the caller.
 */
#include "commonlua/luastate.h"

#include <cstdio>
#include <cstdlib>

#include "commonlua/luacall.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/lualoader.h"
#include "commonlua/luasoundeffect.h"
#include "commonlua/luamath.h"
#include "commonlua/luacurl.h"
#include "commonlua/luatcp.h"
#include "commonlua/luatimer.h"

lua_State* g_luaState = nullptr;
bool g_luaArchiveMode = false;
int g_luaVRMode = 0;
int g_luaFakeVRMode = 0;
const char* const kLuaStateCreationFailed = "Lua state could not be created";
lua_State* (*g_luaNewState)() = luaL_newstate;

namespace {

LuaUIToolkit g_uiToolkit = {nullptr, nullptr};
LuaStateContents g_contents;
LuaRegistrationObserver g_observer = nullptr;

void Open(void (*opener)(lua_State*), lua_State* L)
{
    if (opener) opener(L);
}

// Stands in for an absent interface list: luaL_register still creates the global table from it, so
// scripts can index the table and get nil for a function instead of an error.
const luaL_Reg kNoFunctions[] = {{nullptr, nullptr}};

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

void SetLuaRegistrationObserver(LuaRegistrationObserver observer) { g_observer = observer; }

void ReportLuaRegistration(LuaRegistrationKind kind, const char* table, const char* name)
{
    if (g_observer) g_observer(kind, table, name);
}

void SetLuaUIToolkit(const LuaUIToolkit& toolkit) { g_uiToolkit = toolkit; }
const LuaUIToolkit& GetLuaUIToolkit() { return g_uiToolkit; }

const char* const kLuaInterfaceTables[kLuaInterfaceTableCount] = {
    "zrinterface", "zrrender", "zrsound", "SharedPreferences", "Analytics", "OVR", "TextToSpeech", "SpeechToText"};

const luaL_Reg kLuaStateGlobalFunctions[] = {{"KillAllTimers", LuaKillAllTimers}, {"ResetIup", LuaResetIup}, {nullptr, nullptr}};

// Copies the structure but not the arrays it points to, so those must stay valid until
// CreateLuaState has read them.
void SetLuaStateContents(const LuaStateContents& contents) { g_contents = contents; }
const LuaStateContents& GetLuaStateContents() { return g_contents; }

// ---- registration ----

LuaRegistrar* LuaRegistrar::s_head = nullptr;

// Keeps the two name pointers without copying the text, so the strings must outlive the record.
// Adding A, B, C gives the list C, B, A; as RegisterAll walks from the head and later writes
// replace earlier ones, A wins if all three share a table and name.
LuaRegistrar* LuaRegistrar::Add(const char* table, const char* name, lua_CFunction f) {
    LuaRegistrar* r = new LuaRegistrar{table, name, f, s_head};
    s_head = r;
    return r;
}

void LuaRegistrar::Register(lua_State* L) const { RegisterLuaFunction(L, tableName, funcName, func); }

void LuaRegistrar::RegisterAll(lua_State* L) {
    for (const LuaRegistrar* r = s_head; r; r = r->next) r->Register(L);
}

// Reads next before deleting its record, and ends with a null head. A state created afterwards
// gets only functions added since.
void LuaRegistrar::FreeAll() {
    while (s_head) {
        LuaRegistrar* next = s_head->next;
        delete s_head;
        s_head = next;
    }
}

void RegisterLuaFunction(lua_State* L, const char* tableName, const char* funcName, lua_CFunction func) {
    ReportLuaRegistration(LuaRegistrationKind::Function, tableName, funcName);
    if (!tableName) {
        lua_pushcfunction(L, func);
        lua_setfield(L, LUA_GLOBALSINDEX, funcName);
        return;
    }
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, tableName);
    // Only a nil global is replaced, so an existing table keeps its other functions. The new table
    // is pushed twice because lua_setfield consumes one copy, leaving the other at the top just as
    // lua_getfield does for an existing table.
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
    // The toolkit closes before its global is dropped, and the full collection then finalizes what
    // became unreachable before OpenUI builds a new set. Objects that scripts still reference
    // survive the collection.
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

    lua_State* L = g_luaNewState();
    if (!L) {
        // Nothing can run without the state: the line goes to the log (standard output) and
        // to standard error, both flushed, and the program ends with status 1.
        std::printf("%s\n", kLuaStateCreationFailed);
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", kLuaStateCreationFailed);
        std::exit(1);
    }
    // The openers below are not called under a protected call here, so an uncaught error in one
    // reaches this handler; Lua ends the program if it returns.
    lua_atpanic(L, LuaErrorReport);

    // The standard libraries, with the game's loaders and runtime changes in place.
    luaL_openlibs(L);
    InstallLuaRuntimeChanges(L);
    LuaKeepSafeCallHandler(L);

    // Vectors, quaternions, math3d and bit; then the program's tables in their order.
    OpenLuaMath(L);
    const LuaStateContents& with = g_contents;
    Open(with.openJoystick, L);
    Open(with.openUtilities, L);
    Open(with.openObjectEngine, L);
    Open(with.openObjectManager, L);
    for (int i = 0; i < kLuaInterfaceTableCount; i++) {
        const luaL_Reg* list = with.interfaceTables[i] ? with.interfaceTables[i] : kNoFunctions;
        // This loop only reports to the observer; luaL_register below does the registering.
        for (const luaL_Reg* f = list; f->name; f++)
            ReportLuaRegistration(LuaRegistrationKind::Function, kLuaInterfaceTables[i], f->name);
        luaL_register(L, kLuaInterfaceTables[i], list);
    }
    Open(with.openInventory, L);
    Open(with.openNetwork, L);
    Open(with.openIniAndHashes, L);

    // Classes through the binder: Timer, EventBuffer, TCPSocket, SoundEffect.
    OpenLuaTimer(L);
    OpenLuaEventBuffer(L);
    OpenLuaTCPSocket(L);
    OpenLuaSoundEffect(L);

    // luaL_register leaves its table on the stack, so the loop alone adds eight entries; they are
    // dropped here together with anything the openers left.
    lua_settop(L, 0);

    SetGlobalString(L, "Platform", "MacOS");
    // The fake switch counts only while VR mode is nonzero: 1 and 0 give Rift, 1 and 1 give
    // SimulatedVR.
    SetGlobalString(L, "Subplatform", g_luaVRMode ? (g_luaFakeVRMode ? "SimulatedVR" : "Rift") : "");
    SetGlobalString(L, "Subsubplatform", "");
    SetGlobalNumber(L, "KR_VERSION", 3);
    SetGlobalNumber(L, "KR_API_VERSION", 11);
    lua_settop(L, 0);

    // The single functions, in their fixed order.
    static const LuaFunctionGroup kOwnGroup[] = {{nullptr, kLuaStateGlobalFunctions}};
    // A supplied list replaces the built-in group instead of extending it, so it has to carry
    // KillAllTimers and ResetIup itself.
    const LuaFunctionGroup* groups = with.singleFunctions ? with.singleFunctions : kOwnGroup;
    const int groupCount = with.singleFunctions ? with.singleFunctionGroups : 1;
    for (int g = 0; g < groupCount; g++)
        for (const luaL_Reg* f = groups[g].functions; f && f->name; f++)
            RegisterLuaFunction(L, groups[g].table, f->name, f->func);

    // The curl binding.
    OpenLuaCurl(L);
    lua_settop(L, 0);

    // Runs after the fixed groups, so a self-registered function replaces one of the same table
    // and name.
    LuaRegistrar::RegisterAll(L);

    OpenUI(L);
    return L;
}

void CloseLuaState(lua_State* L) {
    if (L) {
        // OnTerminate runs first, while the UI and the tables are still there for the script to
        // use. Any value that is not a function is just popped.
        lua_getfield(L, LUA_GLOBALSINDEX, "OnTerminate");
        if (lua_isfunction(L, -1))
            LuaSafeCall(L, 0, 0);
        else
            lua_pop(L, 1);
        CloseUI();
        lua_pushnil(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "iup");
        lua_gc(L, LUA_GCCOLLECT, 0);
        // Must come after OnTerminate, which goes through LuaSafeCall, and undoes the call made at
        // creation while the state is still open.
        LuaKeepSafeCallHandler(nullptr);
        lua_close(L);
    }
    LuaRegistrar::FreeAll();
}
