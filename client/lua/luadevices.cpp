// The mouse cursor, modifier-key, D-pad, device and system functions of the scripts'
// zrinterface table.
#include <sys/utsname.h>

#include <cstdio>

#include "client/view/framerender.h"
#include "client/luafunctions.h"
#include "input/gamepadcursor.h"
#include "input/inputdispatch.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/zriface/gmouse.h"

namespace {

// Lua bindings that take their arguments from the Lua stack, act on the mouse cursor widget, the
// modifier keys or the D-pad globals, and return the number of results they pushed. The widget is
// fetched anew in each cursor function, which does nothing and returns no values while there is
// none. Coordinates and colors go through lua_tonumber, so a missing or non-numeric value counts
// as 0 and raises no error.
constexpr uint32_t kShiftBit = 0x80000000u;
constexpr uint32_t kCtrlBit = 0x40000000u;
constexpr uint32_t kAltBit = 0x20000000u;

float Plain(lua_State* L, int arg) { return float(lua_tonumber(L, arg)); }

int PushModifier(lua_State* L, uint32_t bit)
{
    lua_pushboolean(L, (GetModifierKeys() & bit) != 0);
    return 1;
}

}  // namespace

int LuaSetMouseCursor(lua_State* L)
{
    GMouse* cursor = GetMouseCursorWidget();
    if (!cursor) return 0;
    // lua_type looks at the actual type, so the string "3" is taken as an image name and not as
    // cursor number 3; other types leave the cursor alone.
    if (lua_type(L, 1) == LUA_TNUMBER)
        cursor->SetCursor(int(lua_tointeger(L, 1)));
    else if (lua_type(L, 1) == LUA_TSTRING)
        cursor->SetImage(lua_tostring(L, 1));
    return 0;
}

int LuaSetMouseCursorIndexImage(lua_State* L)
{
    GMouse* cursor = GetMouseCursorWidget();
    if (!cursor || lua_type(L, 1) != LUA_TNUMBER) return 0;
    const float hotspot[2] = {Plain(L, 3), Plain(L, 4)};
    cursor->SetCursorImage(int(lua_tointeger(L, 1)), lua_tostring(L, 2), hotspot);
    return 0;
}

int LuaSetMouseCursorIndexColor(lua_State* L)
{
    GMouse* cursor = GetMouseCursorWidget();
    if (!cursor || lua_type(L, 1) != LUA_TNUMBER) return 0;
    const float color[4] = {Plain(L, 2), Plain(L, 3), Plain(L, 4), Plain(L, 5)};
    cursor->SetCursorColor(int(lua_tointeger(L, 1)), color);
    return 0;
}

int LuaSetMouseHotspot(lua_State* L)
{
    GMouse* cursor = GetMouseCursorWidget();
    // Exactly two arguments are needed; with any other count the call is ignored.
    if (cursor && lua_gettop(L) == 2) cursor->SetHotSpot(Plain(L, 1), Plain(L, 2));
    return 0;
}

int LuaSetMouseSize(lua_State* L)
{
    GMouse* cursor = GetMouseCursorWidget();
    if (cursor && lua_gettop(L) == 2) cursor->SetSize(Plain(L, 1), Plain(L, 2));
    return 0;
}

int LuaShowMouse(lua_State*)
{
    if (GMouse* cursor = GetMouseCursorWidget()) cursor->Show(1);
    return 0;
}

int LuaHideMouse(lua_State*)
{
    if (GMouse* cursor = GetMouseCursorWidget()) cursor->Show(0);
    return 0;
}

// The pointer as fractions of the UI size.
int LuaGetMousePosition(lua_State* L)
{
    GMouse* cursor = GetMouseCursorWidget();
    if (!cursor) return 0;
    float x = 0, y = 0;
    cursor->GetPos(&x, &y);
    // With a UI 1600 units wide, a pointer at x = 400 gives 0.25.
    lua_pushnumber(L, x / GetUIXSize());
    lua_pushnumber(L, y / GetUIYSize());
    return 2;
}

int LuaIsShiftKeyDown(lua_State* L) { return PushModifier(L, kShiftBit); }
int LuaIsCtrlKeyDown(lua_State* L) { return PushModifier(L, kCtrlBit); }
int LuaIsAltKeyDown(lua_State* L) { return PushModifier(L, kAltBit); }

int LuaSetDpadMode(lua_State* L)
{
    g_dpadMode = lua_toboolean(L, 1) ? 1 : 0;
    // Setting the mode, on or off, also resets the navigation state.
    g_dpadNavigation = 0;
    return 0;
}

int LuaAnswerTrue(lua_State* L)
{
    lua_pushboolean(L, 1);
    return 1;
}

// The five uname fields, "Unknown" when uname fails.
int LuaGetOSBuildInfo(lua_State* L)
{
    struct utsname u;
    // On Linux a uname field has at most 64 characters, so five of them and four spaces come to
    // 324 and fit.
    char text[512];
    if (uname(&u) != 0)
        std::snprintf(text, sizeof text, "Unknown");
    else
        std::snprintf(text, sizeof text, "%s %s %s %s %s", u.sysname, u.nodename, u.release, u.version, u.machine);
    lua_pushstring(L, text);
    return 1;
}
