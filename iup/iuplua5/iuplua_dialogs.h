// The script calls of the predefined dialogs, the LED loader and the key names.
#pragma once

#include <lua.hpp>

// iup.Alarm(title, message, b1, b2, b3): the number of the button pressed.
int iupluaAlarm(lua_State* L);
// iup.ListDialog(type, title, size, list, initial, columns, lines, marks).
int iupluaListDialog(lua_State* L);
// iup.Scanf(format, values...): the entered values when confirmed.
int iupluaScanf(lua_State* L);
// iup.GetText(title, text): the status and, on 1, the edited text.
int iupluaGetText(lua_State* L);
// iup.Load(file): nil, or the error message.
int iupluaLoad(lua_State* L);
// Stores every key name of the toolkit's table into iup as name = code.
void iupkeylua_open(lua_State* L);
