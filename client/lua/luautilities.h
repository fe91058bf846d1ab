// The scripts' utility tables: game time and dates, the host name, natural-order comparison,
// files and media entries (zrsys), the block cipher and the login-proof functions (cypher),
// Base64, zlib, config.ini (zrini) and the global hashes BBHash and SHA1. Plain C functions
// without state, over the engine's own services.
#pragma once

#include <lua.hpp>

// The tables zrmisc, zrsys, cypher, base64 and zlib, in this order (zrmisc without
// chatfilter, which joins it later).
void OpenLuaUtilities(lua_State* L);
// The global BBHash, the table zrini and the global SHA1, in this order.
void OpenLuaIniAndHashes(lua_State* L);

// The lists, for the tests of their order.
const luaL_Reg* ClientZRMiscFunctions();
const luaL_Reg* ClientZRSysFunctions();
const luaL_Reg* ClientCypherFunctions();
const luaL_Reg* ClientBase64Functions();
const luaL_Reg* ClientZlibFunctions();
const luaL_Reg* ClientZRIniFunctions();
