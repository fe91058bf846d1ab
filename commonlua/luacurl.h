// The scripts' web transfers: the module table cURL with easy, multi and share handles
// (metatables "CURL.easy", "CURL.multi", "CURL.shared"), synchronous transfers with Lua
// callbacks on the game thread, and perform_async on the HTTP request thread whose replies
// reach Lua callbacks during the event loop's pass.
#pragma once

#include <lua.hpp>

// Opens the module (and initialises the transfer library for the program); raises
// "curl_global_init: ..." when that fails.
void OpenLuaCurl(lua_State* L);
int luaopen_cURL(lua_State* L);
