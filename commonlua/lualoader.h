// Script loading through the resource archives, and the game's changes to the standard
// library: loadfile, dofile, the searchers of require, package.loadlib, the coroutine type
// errors, os.clock_gettime and the global message handler _TRACEBACK.
#pragma once

#include <lua.hpp>

// The game's file loader (used in place of the auxiliary library's): with archive mode on the
// script is read through the media layer, else from a plain file (a first line starting with
// '#' is skipped). path null reads standard input. Precompiled chunks are refused. Returns 0
// with the chunk on the stack, or a load status with the message.
int LuaLoadFile(lua_State* L, const char* path);

// Puts the changes in place over the standard libraries opened by luaL_openlibs.
void InstallLuaRuntimeChanges(lua_State* L);
