// The scripts' sound table zrsound (luazrsound.cpp; its three haptics are LuaNothing).
#pragma once

#include <lua.hpp>

int LuaZRPlayMusic(lua_State* L);
int LuaZRStopMusic(lua_State* L);
int LuaZRPlayList(lua_State* L);
int LuaZRPlaySound(lua_State* L);
int LuaZRCreateSound(lua_State* L);
int LuaZRLoadSound(lua_State* L);
int LuaSetSoundDuckingLevel(lua_State* L);
int LuaGetSoundDuckingLevel(lua_State* L);
int LuaMuteSound(lua_State* L);
