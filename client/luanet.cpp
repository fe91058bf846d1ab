// zrnet: the login functions of the scripts' network table.
#include "client/luanet.h"

#include <cmath>
#include <cstdint>

#include "client/chatsend.h"
#include "client/clientengine.h"
#include "client/luafunctions.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/luastate.h"
#include "whxmnet/whxmclient.h"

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

// zrnet.Connect (server, loginname, password, flag [0]): the three texts as they are (a number
// becomes its text form; any other value is refused with an argument error), the flag's
// integer part cut to 8 bits.
int LuaNetConnect(lua_State* L)
{
    const char* server = luaL_checkstring(L, 1);
    const char* login = luaL_checkstring(L, 2);
    const char* password = luaL_checkstring(L, 3);
    const auto flag = static_cast<uint8_t>(IntegerArgument(L, 4, 0));
    if (WHXMClientInst* net = GetNetworkClient()) net->Connect(server, login, password, flag);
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

// zrnet.SendGameEvent (buffer, target [0x80000000], extra [0]): the event to the target through
// the engine's event sender; target's integer part is cut to 32 bits; extra, when given, must be
// a number and changes nothing.
int LuaNetSendGameEvent(lua_State* L)
{
    LuaEncodeBuffer* event = CheckEventBuffer(L, 1);
    const auto target = static_cast<uint32_t>(IntegerArgument(L, 2, 0x80000000ll));
    if (!lua_isnoneornil(L, 3)) luaL_checknumber(L, 3);
    if (EventBaseClient* sender = GetEventSender()) sender->SendGameEvent(event, target);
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
