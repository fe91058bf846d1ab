// The Lua openers of the game's container, tree and matrix controls: run from the user
// interface's start-up after the standard openers, in the order tree, (the game's own
// controls), matrix, Sbox, Cbox, Tabs.
#pragma once

#include <lua.hpp>

void iuptreelua_open(lua_State* L);
void iupmatrixlua_open(lua_State* L);
void iupsboxlua_open(lua_State* L);
void iupcboxlua_open(lua_State* L);
void iuptabslua_open(lua_State* L);
