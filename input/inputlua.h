// The input manager's functions of the scripts' Game table; the client lists them in the
// table's registration order.
#pragma once

#include <lua.hpp>

int LuaGetFlightMode(lua_State* L);
int LuaSetFlightMode(lua_State* L);
int LuaSetInputMode(lua_State* L);
// (Game.GetDesiredSpeed and SetDesiredSpeed scale by the controlled ship's speed: the
// client's flight control holds them.)
int LuaEnableInput(lua_State* L);
int LuaDisableInput(lua_State* L);
int LuaIsInputEnabled(lua_State* L);
// The player-moved flag: read, cleared, set.
int LuaPlayerHasMoved(lua_State* L);
int LuaClearPlayerMovedFlag(lua_State* L);
int LuaSetPlayerMovedFlag(lua_State* L);
int LuaGetBindForCommand(lua_State* L);
int LuaGetCommandForBind(lua_State* L);
