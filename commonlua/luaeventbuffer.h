// The Lua class EventBuffer: a growing bit-coded buffer of the engine's coder inside a Lua
// userdata, through which scripts read and write game events and server notices.
#pragma once

#include <lua.hpp>

#include "commonlua/luna.h"
#include "zr/encode/encodebuffer.h"

class LuaEncodeBuffer : public EventBuf {
public:
    explicit LuaEncodeBuffer(lua_State* L);
    LuaEncodeBuffer();

    static const char className[];
    static const Luna<LuaEncodeBuffer>::RegType methods[];

#define KR_EB_METHOD(name) int name(lua_State* L);
#include "commonlua/luaeventbuffer_methods.inc"
#undef KR_EB_METHOD
};

// The EventBuffer at index, or the argument error "EventBuffer expected".
LuaEncodeBuffer* CheckEventBuffer(lua_State* L, int index);
// Pushes a new EventBuffer holding a copy of buffer's data, length and read position.
void PushEventBuffer(lua_State* L, const EncodeBuffer& buffer);
void OpenLuaEventBuffer(lua_State* L);
