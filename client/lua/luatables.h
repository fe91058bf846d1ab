// The client's part of the scripts' Lua state: one fixed name-and-function list per table
// (luatables.cpp), handed to CreateLuaState before the state is made.
#pragma once

#include <lua.hpp>

#include "commonlua/luastate.h"

// The openers and lists of the client's tables, in CreateLuaState's order.
const LuaStateContents& ClientLuaStateContents();

// The state of the game: the client's contents handed over, CreateLuaState, then the
// functions outside the fixed order (RegisterUnlistedLuaFunctions).
lua_State* CreateClientLuaState();

// The function outside the fixed order, registered once the state is complete: in a test-bed
// run the table Testbed (Testbed.GameLoop).
void RegisterUnlistedLuaFunctions(lua_State* L, bool testbedRun);

// The lists of the tables OE and OManager, in their order (the openers register them).
const luaL_Reg* ClientOEFunctions();
const luaL_Reg* ClientOManagerFunctions();
