// zrnet: the login functions of the scripts' network table.
#include "client/lua/luanet.h"

#include <cmath>
#include <cstdint>

#include "client/engine/chatsend.h"
#include "client/engine/clientengine.h"
#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/luamath.h"
#include "commonlua/luastate.h"
#include "oe/eventbaseclient.h"
#include "whxmnet/whxmclient.h"
#include "zr/net/netsock.h"

namespace {

// The integer part of an optional number argument (default def); a value that is not a
// finite number counts as 0.
int64_t IntegerArgument(lua_State* L, int index, int64_t def)
{
    if (lua_isnoneornil(L, index)) return def;
    const lua_Number n = luaL_checknumber(L, index);
    if (!std::isfinite(n) || std::fabs(n) >= 9.2e18) return 0;
    return static_cast<int64_t>(n);
}

}  // namespace

// zrnet.Connect (server, loginname, password, flag [0], port [the client's]): the three texts
// as they are (a number becomes its text form; any other value is refused with an argument
// error), the flag's integer part cut to 8 bits. A port, when given, must be a whole number
// from 1 to 65535 (else an argument error); a login that starts (the client is idle) goes to
// it, and so do the later ones. Without it the client's port stays (21141, or the test bed's).
int LuaNetConnect(lua_State* L)
{
    const char* server = luaL_checkstring(L, 1);
    const char* login = luaL_checkstring(L, 2);
    const char* password = luaL_checkstring(L, 3);
    const auto flag = static_cast<uint8_t>(IntegerArgument(L, 4, 0));
    int port = 0;
    if (!lua_isnoneornil(L, 5)) {
        const lua_Number n = luaL_checknumber(L, 5);
        if (!(n >= 1 && n <= 65535 && n == std::floor(n)))
            return luaL_argerror(L, 5, "a port from 1 to 65535");
        port = static_cast<int>(n);
    }
    if (WHXMClientInst* net = GetNetworkClient()) {
        if (port && net->GetLoginState() == WHXMClientInst::kIdle) net->SetServerPort(port);
        net->Connect(server, login, password, flag);
    }
    return 0;
}

// zrnet.Disconnect (reason [0])
int LuaNetDisconnect(lua_State* L)
{
    const auto reason = static_cast<uint32_t>(IntegerArgument(L, 1, 0));
    if (WHXMClientInst* net = GetNetworkClient()) net->Disconnect(reason);
    return 0;
}

// zrnet.VerifyPassword (text) -> whether it is the password given to Connect
int LuaNetVerifyPassword(lua_State* L)
{
    const char* text = lua_tostring(L, 1);
    WHXMClientInst* net = GetNetworkClient();
    lua_pushboolean(L, net && text && net->VerifyPassword(text));
    return 1;
}

// zrnet.IsConnected () -> whether the client is logged in
int LuaNetIsConnected(lua_State* L)
{
    WHXMClientInst* net = GetNetworkClient();
    lua_pushboolean(L, net && net->IsConnected());
    return 1;
}

// zrnet.SendGameEvent (buffer, target [0x80000000], extra [0]): the event through the client
// engine's sender. The target's integer part is taken modulo 2^32 (so -1 is 0xFFFFFFFF);
// extra, when given, must be a whole number and changes nothing.
int LuaNetSendGameEvent(lua_State* L)
{
    LuaEncodeBuffer* buf = CheckEventBuffer(L, 1);
    const uint32_t target = lua_isnoneornil(L, 2) ? 0x80000000u : LuaNumberToUInt32(luaL_checknumber(L, 2));
    if (!lua_isnoneornil(L, 3)) {
        const lua_Number extra = luaL_checknumber(L, 3);
        luaL_argcheck(L, std::isfinite(extra) && extra == std::floor(extra), 3, "integer expected");
    }
    if (EventBaseClient* sender = GetEventSender()) sender->SendGameEvent(buf, target);
    return 0;
}

// zrnet.SendServerRequest (kind, buffer [none]): a server message of that kind (cut to 8
// bits) with the buffer's bits, or with none.
int LuaNetSendServerRequest(lua_State* L)
{
    const auto kind = static_cast<uint8_t>(LuaCheckInt(L, 1));
    LuaEncodeBuffer* buf = lua_isnoneornil(L, 2) ? nullptr : CheckEventBuffer(L, 2);
    if (WHXMClientInst* net = GetNetworkClient()) net->SendServerRequest(kind, buf);
    return 0;
}

// zrnet.SendChat (text, target, channel, second text [none]): a chat line with index 0. The
// target's integer part is cut to 32 bits (targets such as 0xC0000000 arrive as numbers).
int LuaNetSendChat(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    const auto target = static_cast<uint32_t>(IntegerArgument(L, 2, 0));
    const auto channel = static_cast<int>(IntegerArgument(L, 3, 0));
    const char* second = lua_isnoneornil(L, 4) ? nullptr : luaL_checkstring(L, 4);
    SendChatMessage(GetEventSender(), target, channel, text, second, 0);
    return 0;
}

// zrnet.SendChannelChat (text, target, channel, index)
int LuaNetSendChannelChat(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    const auto target = static_cast<uint32_t>(IntegerArgument(L, 2, 0));
    const auto channel = static_cast<int>(IntegerArgument(L, 3, 0));
    const auto index = static_cast<int32_t>(IntegerArgument(L, 4, 0));
    SendChatMessage(GetEventSender(), target, channel, text, nullptr, index);
    return 0;
}

// zrnet.SendMissionChat (text, target, index): channel 10.
int LuaNetSendMissionChat(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    const auto target = static_cast<uint32_t>(IntegerArgument(L, 2, 0));
    const auto index = static_cast<int32_t>(IntegerArgument(L, 3, 0));
    SendChatMessage(GetEventSender(), target, 10, text, nullptr, index);
    return 0;
}

// zrnet.ResetChatTimes ()
int LuaNetResetChatTimes(lua_State*)
{
    ResetChatSendTimers();
    return 0;
}

// zrnet.GetStats () -> the protocol client's statistics 2 to 10 in that order (traffic and
// packet counters, round trip and its deviation in tenths of a millisecond, loss x 1000; see
// WHXMClientInst::GetStats); nine zeros without a network client.
int LuaNetGetStats(lua_State* L)
{
    WHXMClientInst* net = GetNetworkClient();
    for (int i = 2; i <= 10; ++i) lua_pushinteger(L, net ? static_cast<int32_t>(net->GetStats(i)) : 0);
    return 9;
}

// zrnet.SetMSS (n): a fixed packet size; 0 starts the path-MTU search again.
int LuaNetSetMSS(lua_State* L)
{
    const int n = LuaCheckInt(L, 1);
    if (WHXMClientInst* net = GetNetworkClient()) net->SetTransportOption(8, n);
    return 0;
}

// zrnet.SetIPv6Support (n): IPv6 on (non-zero) or off.
int LuaNetSetIPv6Support(lua_State* L)
{
    const int n = LuaCheckInt(L, 1);
    if (WHXMClientInst* net = GetNetworkClient()) net->SetTransportOption(9, n);
    return 0;
}

// zrnet.SetgetaddrinfoTimeout (seconds): the time-out of every later host-name lookup.
int LuaNetSetgetaddrinfoTimeout(lua_State* L)
{
    SetGetaddrinfoTimeout(LuaCheckInt(L, 1));
    return 0;
}
