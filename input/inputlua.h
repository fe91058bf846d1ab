// The input manager's functions of the scripts' Game table; the client lists them in the
// table's registration order.
#pragma once

#include <lua.hpp>

int LuaGetFlightMode(lua_State* L);
int LuaSetFlightMode(lua_State* L);
int LuaSetInputMode(lua_State* L);
int LuaGetDesiredSpeed(lua_State* L);
int LuaSetDesiredSpeed(lua_State* L);
int LuaEnableInput(lua_State* L);
int LuaDisableInput(lua_State* L);
int LuaGetBindForCommand(lua_State* L);
int LuaGetCommandForBind(lua_State* L);
