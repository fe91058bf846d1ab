// The script tables of services this platform does not offer: drawing primitives
// (zrrender), preferences, analytics and speech. Every name exists; the functions check their
// arguments and answer fixed values.
#pragma once

#include <lua.hpp>

// SharedPreferences.getBoolean: the default's truth value (a nil default raises).
int LuaPrefGetBoolean(lua_State* L);
// Analytics.setUserID: a checked string.
int LuaAnalyticsSetUserID(lua_State* L);
// Analytics.logEvent, logTimedEvent, endTimedEvent: a checked name and two optional strings.
int LuaAnalyticsEvent(lua_State* L);
// The fixed answers: -1, false, 0.
int LuaAnswerMinusOne(lua_State* L);
int LuaAnswerFalse(lua_State* L);
int LuaAnswerZero(lua_State* L);
