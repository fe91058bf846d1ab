#include "client/engine/clientengine_lua.h"
#include "client/data/configvars.h"

#include <list>
#include <map>
#include <string>

#include "addons/addonmanager.h"
#include "client/engine/clientengine.h"
#include "client/engine/userconfig.h"
#include "client/luafunctions.h"
#include "client/engine/oelua.h"
#include "commonlua/luacall.h"
#include "zr/supervisor/mesh/primdraw.h"
#include "commonlua/luamath.h"
#include "commonlua/luastate.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"
#include "radar/radarmodel.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/paramtable.h"
#include "zr/supervisor/core/supervisor.h"

// Game.SetPlayerCharId (number)
int LuaSetPlayerCharId(lua_State* L)
{
    g_playerCharId = static_cast<uint32_t>(LuaCheckedInt64(L, 1, luaL_checknumber(L, 1)));
    return 0;
}

// Copies the string keys and values of the table at index.
std::map<std::string, std::string> ReadTextTable(lua_State* L, int index)
{
    std::map<std::string, std::string> out;
    if (!lua_istable(L, index)) return out;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING || lua_type(L, -2) == LUA_TNUMBER) {
            lua_pushvalue(L, -2);
            const char* k = lua_tostring(L, -1);
            const char* v = lua_tostring(L, -2);
            if (k && v) out[k] = v;
            lua_pop(L, 1);
        }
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

namespace {

// The type id argument at index, truncated to an integer.
uint32_t TypeArgument(lua_State* L, int index) { return LuaNumberToUInt32(luaL_checknumber(L, index)); }

ObjectDef* DefinitionOf(lua_State* L, int index) { return GetObjectManager()->GetObjectDef(TypeArgument(L, index)); }

// The definition record and parameter table of (name, classname, generictype, parameters)
// from index on; every key and value of the table as text.
void ReadDefinition(lua_State* L, int index, DefinitionRecord& record, ParameterTable& table)
{
    record.name = lua_tostring(L, index);
    record.className = lua_tostring(L, index + 1);
    record.genericType = lua_tostring(L, index + 2);
    for (const auto& [k, v] : ReadTextTable(L, index + 3)) table.SetParameter(k.c_str(), v.c_str());
}

}  // namespace

// OManager.AddObjectDef (typeid or nil, name, classname, generictype, parameters)
int LuaAddObjectDef(lua_State* L)
{
    if (lua_gettop(L) < 5) return 0;
    const uint32_t type = lua_isnil(L, 1) ? kNoTypeId : TypeArgument(L, 1);
    DefinitionRecord record;
    ParameterTable table;
    ReadDefinition(L, 2, record, table);
    const uint32_t id = GetObjectManager()->AddObjectDef(&record, &table, type);
    if (id == kNoTypeId)
        lua_pushnil(L);
    else
        lua_pushnumber(L, id);
    return 1;
}

// OManager.GetObjectPrototype (name)
int LuaGetObjectPrototype(lua_State* L)
{
    ObjectDef* def = GetObjectManager()->FindObjectDef(luaL_checkstring(L, 1));
    Object* prototype = def ? def->GetPrototype() : nullptr;
    if (!prototype) return 0;
    PushOEObject(L, prototype);
    return 1;
}

// OManager.TypeToClassType (type), TypeToGenericClassType (type), TypeToObjectName (type)
int LuaTypeToClassType(lua_State* L)
{
    ObjectDef* def = DefinitionOf(L, 1);
    if (!def) return 0;
    lua_pushnumber(L, def->classType);
    return 1;
}

int LuaTypeToGenericClassType(lua_State* L)
{
    ObjectDef* def = DefinitionOf(L, 1);
    if (!def) return 0;
    lua_pushnumber(L, def->genericType);
    return 1;
}

int LuaTypeToObjectName(lua_State* L)
{
    ObjectDef* def = DefinitionOf(L, 1);
    if (!def || !def->name) return 0;
    lua_pushstring(L, def->name);
    return 1;
}

// OManager.ObjectNameToType (name, ...): one type id (or nil) per argument.
int LuaObjectNameToType(lua_State* L)
{
    const int n = lua_gettop(L);
    ObjectManager* manager = GetObjectManager();
    for (int i = 1; i <= n; i++) {
        const char* name = lua_tostring(L, i);
        const uint32_t type = name ? manager->ObjectNameToType(name) : kNoTypeId;
        if (type == kNoTypeId)
            lua_pushnil(L);
        else
            lua_pushnumber(L, type);
    }
    return n;
}

// OManager.DefineEntity (kind, name, classname, generictype, parameters): hands the section to
// the loader of the kind (the object manager's for "object").
int LuaDefineEntity(lua_State* L)
{
    if (lua_gettop(L) <= 4) return 0;
    GetObjectManager();  // the "object" loader exists from here on
    const char* kind = lua_tostring(L, 1);
    DefinitionRecord record;
    ParameterTable table;
    ReadDefinition(L, 2, record, table);
    if (kind) ParameterTableLoader::DefineEntity(kind, &record, &table);
    return 0;
}

// OManager.GetParameter (type, key)
int LuaGetParameter(lua_State* L)
{
    ObjectDef* def = DefinitionOf(L, 1);
    const char* key = luaL_checkstring(L, 2);
    const char* value = def ? def->GetParameter(key) : nullptr;
    if (!value) return 0;
    lua_pushstring(L, value);
    return 1;
}

// OManager.FindObjectsByGenericType (generictype): the names of its definitions.
int LuaFindObjectsByGenericType(lua_State* L)
{
    const int32_t generic = static_cast<int32_t>(luaL_checkinteger(L, 1));
    std::list<ObjectDef*> defs;
    GetObjectManager()->FindObjectsByGenericType(generic, defs);
    lua_createtable(L, int(defs.size()), 0);
    int i = 0;
    for (ObjectDef* def : defs) {
        lua_pushstring(L, def->name ? def->name : "");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

// Game.Storm (flag): the storm flag a sector background reads when it is built.
int LuaStorm(lua_State* L)
{
    g_radarStorm = lua_toboolean(L, 1) ? 1 : 0;
    g_sensorStorm = g_radarStorm;  // the sensor outline pass takes the storm range then
    return 0;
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
    g_userConfigDirty = 0;
    if (input && (loaded & 1)) {
        WriteUserConfig(input, "whxm.cfg");
    }
}
