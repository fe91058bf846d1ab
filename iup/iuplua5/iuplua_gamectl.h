// The Lua openers of the game's own controls: constructor, trampolines and Lua file each.
#pragma once

#include <lua.hpp>

void iupnavmaplua_open(lua_State* L);
void iupprogressbarlua_open(lua_State* L);
void iupmodelviewlua_open(lua_State* L);
void iupradarlua_open(lua_State* L);
void iupjoysticklua_open(lua_State* L);
