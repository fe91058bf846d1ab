// The scripts' network table zrnet: the login script connects, logs in and disconnects
// through the program's one protocol client (GetNetworkClient, published by the client
// engine while it lives). zrnet keeps no state of its own.
#pragma once

#include <lua.hpp>

// Registers the table zrnet from its list (luatables.cpp): Connect, Disconnect, VerifyPassword,
// IsConnected, SendGameEvent (through the client engine's event sender), SendServerRequest,
// the chat senders SendChat, SendChannelChat, SendMissionChat and ResetChatTimes
// (client/engine/chatsend.h), GetStats, the transport options SetMSS and SetIPv6Support, and
// SetgetaddrinfoTimeout (the host-name lookups' time-out).
void OpenLuaNet(lua_State* L);
