// The script tables with fixed answers (see luafixedtables.h).
#include "client/lua/luafixedtables.h"

#include "commonlua/luacall.h"

// These functions work on the Lua stack alone and keep no state. The checked names are dropped, so
// those checks serve only to raise a Lua error.
int LuaPrefGetBoolean(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_pushboolean(L, CheckBoolean(L, 3));
    return 1;
}

int LuaAnalyticsSetUserID(lua_State* L)
{
    luaL_checkstring(L, 1);
    return 0;
}

int LuaAnalyticsEvent(lua_State* L)
{
    luaL_checkstring(L, 1);
    // A missing or nil argument passes; a table, for example, raises an error.
    luaL_optstring(L, 2, nullptr);
    luaL_optstring(L, 3, nullptr);
    return 0;
}

int LuaAnswerMinusOne(lua_State* L)
{
    lua_pushinteger(L, -1);
    return 1;
}

int LuaAnswerFalse(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int LuaAnswerZero(lua_State* L)
{
    lua_pushinteger(L, 0);
    return 1;
}
