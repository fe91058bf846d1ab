/*
 * Connects Lua scripts to the add-on manager and the definition loaders, and the supervisor's
 * input callbacks to the client's driver handlers. The script functions take their arguments from
 * stack index 1 upwards and return the number of results they pushed. Parameter tables pass
 * through ReadTextTable into a ParameterTable before a manager or loader sees them. Installing and
 * removing the input callbacks both depend on g_supervisor and do nothing without it.
 */
#include "client/clientengine_lua.h"
#include "client/configvars.h"

#include <map>
#include <string>

#include "addons/addonmanager.h"
#include "client/clientengine.h"
#include "client/gameloop.h"
#include "client/inputwiring.h"
#include "client/luafunctions.h"
#include "client/luanet.h"
#include "client/oelua.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"
#include "oe/object.h"
#include "oe/paramtable.h"
#include "zr/supervisor/core/supervisor.h"

// Game.SetPlayerCharId (number)
int LuaSetPlayerCharId(lua_State* L)
{
    // luaL_checknumber raises a Lua error for an argument that is not a number, so g_playerCharId
    // then keeps its old value.
    g_playerCharId = static_cast<uint32_t>(LuaCheckedInt64(L, 1, luaL_checknumber(L, 1)));
    return 0;
}

// Copies the string keys and values of the table at index.
std::map<std::string, std::string> ReadTextTable(lua_State* L, int index)
{
    std::map<std::string, std::string> out;
    if (!lua_istable(L, index)) return out;
    lua_pushnil(L);
    // lua_next finds the table by index while keys and values lie on top of it, so index must be
    // absolute (2 or 5 here), not relative to the top.
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING || lua_type(L, -2) == LUA_TNUMBER) {
            // lua_tostring turns a number into a string in place, and a changed key would break
            // lua_next. The conversion therefore works on a copy: key 1 is stored as "1" while the
            // original stays a number.
            lua_pushvalue(L, -2);
            const char* k = lua_tostring(L, -1);
            const char* v = lua_tostring(L, -2);
            // A value that is neither string nor number, such as a boolean or nested table,
            // converts to null and its entry is skipped.
            if (k && v) out[k] = v;
            lua_pop(L, 1);
        }
        // Only the value goes; the key stays on the stack because the next lua_next continues from
        // it.
        lua_pop(L, 1);
    }
    return out;
}

// OManager.AddAddonDef (name, parameters)
int LuaAddAddonDef(lua_State* L)
{
    if (lua_gettop(L) < 2) return 0;
    const char* name = lua_tostring(L, 1);
    ParameterTable table;
    for (const auto& [k, v] : ReadTextTable(L, 2)) table.SetParameter(k.c_str(), v.c_str());
    const int result = GetAddOnManager()->AddAddOnDef(name, table);
    // Result 0 reaches the script as nil, which Lua treats as false, whereas the number 0 would
    // count as true.
    if (result == 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, result);
    return 1;
}

// OManager.GetAddonParameter (name, key)
int LuaGetAddonParameter(lua_State* L)
{
    const char* v = GetAddOnManager()->GetParameter(lua_tostring(L, 1), lua_tostring(L, 2));
    if (v)
        lua_pushstring(L, v);
    else
        lua_pushnil(L);
    return 1;
}

// OManager.DefineEntity (kind, name, classname, generictype, parameters): hands the section to
// the loader of the kind (the object manager's for "object").
int LuaDefineEntity(lua_State* L)
{
    if (lua_gettop(L) <= 4) return 0;
    GetObjectManager();  // the "object" loader exists from here on
    const char* kind = lua_tostring(L, 1);
    DefinitionRecord record;
    record.name = lua_tostring(L, 2);
    record.className = lua_tostring(L, 3);
    record.genericType = lua_tostring(L, 4);
    ParameterTable table;
    // The map is ordered, so parameters are set in key order, not in Lua's traversal order.
    for (const auto& [k, v] : ReadTextTable(L, 5)) table.SetParameter(k.c_str(), v.c_str());
    if (kind) ParameterTableLoader::DefineEntity(kind, &record, &table);
    return 0;
}

void InstallClientInputCallbacks(void* user)
{
    if (!g_supervisor) return;
    InstallInputHooks();
    g_supervisor->CharCallback(DriverCharInput, user);
    g_supervisor->KeyCallback(DriverKeyInput, user);
    g_supervisor->MouseMoveCallback(DriverMouseMove, user);
    g_supervisor->MouseButtonCallback(DriverMouseButton, user);
}

void RemoveClientInputCallbacks()
{
    if (!g_supervisor) return;
    g_supervisor->CharCallback(nullptr, nullptr);
    g_supervisor->KeyCallback(nullptr, nullptr);
    g_supervisor->MouseMoveCallback(nullptr, nullptr);
    g_supervisor->MouseButtonCallback(nullptr, nullptr);
}

void ClientEngineSaveUserConfig(InputManager* input, uint8_t loaded)
{
    // The dirty mark is cleared even when the test below prevents writing. Only bit 0 of loaded
    // counts: 1 or 3 writes the file, 2 does not.
    g_userConfigDirty = 0;
    if (input && (loaded & 1)) {
        WriteUserConfig(input, "whxm.cfg");
    }
}
