// The scripts' joystick table: device snapshots for the joystick options screen and the
// calibration control, single axes (value, invert, dead zone, saturation, centre), the
// commands bound to axes, buttons and hats, and the two sticks' response curves. Every
// function takes the 0-based device index first; axes, buttons and hats count from 1.
#pragma once

#include <lua.hpp>

// The table's functions in their registration order (null-terminated).
extern const luaL_Reg kJoystickLuaFunctions[];
// Opens the table (luaL_register "joystick"), leaving it on the stack as the state's openers do.
void OpenLuaJoystick(lua_State* L);
