// The scripts' OVR table: the input manager's head-fly mode, sensitivities and dead zones, the
// head-mouse mode and the head-look mode; the display's settings and recentring through the
// simulated head-mounted display; the flag that stops the ship while the VR interface has the
// focus; and the settings store's fixed answers.
#include "client/view/camera.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "input/gamepadcursor.h"
#include "input/inputmanager.h"
#include "zr/zriface/gmouse.h"

namespace {

// The three head-fly values (x, y, z; plain numbers) into or out of the input manager.
int SetThree(lua_State* L, void (InputManager::*set)(float, float, float))
{
    if (InputManager* m = GetInputManager())
        (m->*set)(ClampedFloat(lua_tonumber(L, 1)), ClampedFloat(lua_tonumber(L, 2)), ClampedFloat(lua_tonumber(L, 3)));
    return 0;
}

int GetThree(lua_State* L, void (InputManager::*get)(float*, float*, float*) const)
{
    float x = 0, y = 0, z = 0;
    if (InputManager* m = GetInputManager()) (m->*get)(&x, &y, &z);
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, z);
    return 3;
}

}  // namespace

int LuaOVREnableHeadFlyMode(lua_State* L)
{
    const int on = LuaCheckInt(L, 1);
    if (InputManager* m = GetInputManager()) m->EnableHeadFlyMode(on);
    return 0;
}

int LuaOVRIsHeadFlyModeEnabled(lua_State* L)
{
    InputManager* m = GetInputManager();
    lua_pushinteger(L, m && m->IsHeadFlyModeEnabled() ? 1 : 0);
    return 1;
}

int LuaOVRSetHeadFlySensitivity(lua_State* L) { return SetThree(L, &InputManager::SetHeadFlySensitivity); }
int LuaOVRGetHeadFlySensitivity(lua_State* L) { return GetThree(L, &InputManager::GetHeadFlySensitivity); }
int LuaOVRSetHeadFlyDeadzone(lua_State* L) { return SetThree(L, &InputManager::SetHeadFlyDeadzone); }
int LuaOVRGetHeadFlyDeadzone(lua_State* L) { return GetThree(L, &InputManager::GetHeadFlyDeadzone); }

int LuaOVREnableHeadMouseMode(lua_State* L)
{
    const bool on = lua_toboolean(L, 1) != 0;
    g_headMouseMode = on ? 1 : 0;
    if (GMouse* cursor = GetMouseCursorWidget()) cursor->SetScale(on ? 0.25f : 1.0f, on ? 0.25f : 1.0f);
    return 0;
}

int LuaOVRIsHeadMouseModeEnabled(lua_State* L)
{
    lua_pushboolean(L, g_headMouseMode != 0);
    return 1;
}

// Mode 3 is the fixed-world head look: the flag is set and the manager gets mode 0. The
// head look then recentres on the attached orientation.
int LuaOVRSetHeadMouseLookMode(lua_State* L)
{
    const int mode = LuaCheckInt(L, 1);
    SetFixedWorldHeadLookFlag(mode == 3 ? 1 : 0);
    if (InputManager* m = GetInputManager()) m->SetHeadMouseLookMode(mode == 3 ? 0 : mode);
    RecenterHeadLook(GetAttachedOrientation());
    return 0;
}

int LuaOVRGetHeadMouseLookMode(lua_State* L)
{
    InputManager* m = GetInputManager();
    const int mode = m ? m->GetHeadMouseLookMode() : 0;
    lua_pushinteger(L, mode == 0 && GetFixedWorldHeadLookFlag() ? 3 : mode);
    return 1;
}

int LuaOVRIsInStereoMode(lua_State* L)
{
    lua_pushboolean(L, g_vrMode != 0);
    return 1;
}

int LuaOVRSetMSAAMode(lua_State* L)
{
    SetHMDMSAAMode(lua_toboolean(L, 1) ? 1 : 0);
    return 0;
}

int LuaOVRGetMSAAMode(lua_State* L)
{
    lua_pushboolean(L, GetHMDMSAAMode() != 0);
    return 1;
}

int LuaOVRGetRenderDepth(lua_State* L)
{
    lua_pushinteger(L, 32);
    return 1;
}

int LuaOVRSetDynamicScalingPercentage(lua_State* L)
{
    SetHMDDynamicScalingPercentage(float(luaL_checknumber(L, 1)));
    return 0;
}

int LuaOVRGetDynamicScalingPercentage(lua_State* L)
{
    lua_pushnumber(L, GetHMDDynamicScalingPercentage());
    return 1;
}

int LuaOVRSetHQCompositorFlag(lua_State* L)
{
    SetHMDHQCompositorFlag(lua_toboolean(L, 1) ? 1 : 0);
    return 0;
}

int LuaOVRGetHQCompositorFlag(lua_State* L)
{
    lua_pushboolean(L, GetHMDHQCompositorFlag() != 0);
    return 1;
}

int LuaOVRResetOrientation(lua_State*)
{
    ResetHMDOrientation();
    return 0;
}

int LuaOVRSetStopShipInUIMode(lua_State* L)
{
    g_gameSettings.stopshipinuimode = lua_toboolean(L, 1) ? 1 : 0;
    return 0;
}

int LuaOVRGetStopShipInUIMode(lua_State* L)
{
    lua_pushboolean(L, g_gameSettings.stopshipinuimode != 0);
    return 1;
}

int LuaOVRGetFloatArray(lua_State* L)
{
    lua_pushinteger(L, 0);
    lua_newtable(L);
    return 2;
}
