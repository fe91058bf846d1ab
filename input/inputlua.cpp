// The input manager's functions of the scripts' Game table.
#include "input/inputlua.h"

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "input/gamepadcursor.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"

// Without an installed flight mode setting the answer is false.
int LuaGetFlightMode(lua_State* L)
{
    lua_pushboolean(L, g_inputSettings.flymodeflag && *g_inputSettings.flymodeflag != 0);
    return 1;
}

int LuaSetFlightMode(lua_State* L)
{
    // The argument is checked before the pointer, so a wrong call fares the same with or without
    // the setting.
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

int LuaIsInputEnabled(lua_State* L)
{
    InputManager* m = GetInputManager();
    lua_pushboolean(L, m && m->IsInputEnabled());
    return 1;
}

// UpdateDesiredSpeed raises the same flag when the player speeds up or slows down; without a
// manager the answer is false.
int LuaPlayerHasMoved(lua_State* L)
{
    InputManager* m = GetInputManager();
    lua_pushboolean(L, m && m->m_playerMoved != 0);
    return 1;
}

int LuaClearPlayerMovedFlag(lua_State*)
{
    if (InputManager* m = GetInputManager()) m->m_playerMoved = 0;
    return 0;
}

int LuaSetPlayerMovedFlag(lua_State*)
{
    if (InputManager* m = GetInputManager()) m->m_playerMoved = 1;
    return 0;
}

int LuaGetBindForCommand(lua_State* L)
{
    InputManager* m = GetInputManager();
    if (!m) return 0;
    // lua_isstring also accepts numbers, which lua_tostring turns into text; other types reach
    // FindBindForCommand as null. When nothing is found no value is returned, which a script reads
    // as nil.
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
    // Written so that NaN fails too, since converting a double outside the uint32_t range is
    // undefined. 4294967296 gives no value, while 12.7 is cut to 12.
    if (!(n >= 0 && n <= 4294967295.0)) return 0;
    BindRecord* r = m->FindBind(uint32_t(n));
    if (!r || !r->press) return 0;
    lua_pushstring(L, r->press->name);
    return 1;
}
