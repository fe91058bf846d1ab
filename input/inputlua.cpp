// The input manager's functions of the scripts' Game table.
#include "input/inputlua.h"

#include <algorithm>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"

int LuaGetFlightMode(lua_State* L)
{
    lua_pushboolean(L, g_inputSettings.flymodeflag && *g_inputSettings.flymodeflag != 0);
    return 1;
}

int LuaSetFlightMode(lua_State* L)
{
    const bool on = CheckBoolean(L, 1);
    if (g_inputSettings.flymodeflag) *g_inputSettings.flymodeflag = on ? 1 : 0;
    return 0;
}

int LuaSetInputMode(lua_State* L)
{
    const bool on = CheckBoolean(L, 1);
    if (InputManager* m = GetInputManager()) m->SetInputMode(on);
    return 0;
}

// No ship item carries a ship object yet, so there is no maximum speed to scale by: the
// desired speed reads 0 and is set from the speed itself (the divisor 1).
int LuaGetDesiredSpeed(lua_State* L)
{
    lua_pushnumber(L, 0);
    return 1;
}

int LuaSetDesiredSpeed(lua_State* L)
{
    const double speed = luaL_checknumber(L, 1);
    g_desiredSpeed = std::isnan(speed) ? 0.0f : float(std::clamp(speed, 0.0, 1.0));
    return 0;
}

int LuaEnableInput(lua_State*)
{
    if (InputManager* m = GetInputManager()) m->EnableInput(1);
    return 0;
}

int LuaDisableInput(lua_State*)
{
    if (InputManager* m = GetInputManager()) m->EnableInput(0);
    return 0;
}

int LuaGetBindForCommand(lua_State* L)
{
    InputManager* m = GetInputManager();
    if (!m) return 0;
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    const BindName* found = m->FindBindForCommand(name);
    if (!found) return 0;
    lua_pushnumber(L, double(found->code));
    return 1;
}

int LuaGetCommandForBind(lua_State* L)
{
    InputManager* m = GetInputManager();
    if (!m) return 0;
    const double n = luaL_checknumber(L, 1);
    if (!(n >= 0 && n <= 4294967295.0)) return 0;
    BindRecord* r = m->FindBind(uint32_t(n));
    if (!r || !r->press) return 0;
    lua_pushstring(L, r->press->name);
    return 1;
}
