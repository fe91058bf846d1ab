// The scripts' VoiceChat table: its 37 operations as one fixed name-and-function list, ended
// by a null name.
#pragma once

#include <lua.hpp>

extern const luaL_Reg kVoiceChatFunctions[];

// Makes every operation of the list a field of the global table VoiceChat.
void RegisterVoiceChatLuaFunctions(lua_State* L);
