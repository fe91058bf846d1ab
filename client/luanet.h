// The scripts' network table zrnet: the login script connects, logs in and disconnects
// through the program's one protocol client (GetNetworkClient, published by the client
// engine while it lives). zrnet keeps no state of its own.
#pragma once

#include <lua.hpp>

// Registers zrnet.Connect, zrnet.Disconnect, zrnet.VerifyPassword and zrnet.IsConnected.
void OpenLuaNet(lua_State* L);
