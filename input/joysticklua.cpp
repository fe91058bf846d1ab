// The scripts' joystick table over the joystick layer's devices.
#include "input/joysticklua.h"

#include "input/ginput.h"
#include "zr/console/command.h"
#include "zr/kernel/inifile.h"

namespace {

// Gives Lua scripts a set of functions to inspect joysticks and change their axis and curve
// settings. Argument 1 is a zero-based device index, while axes, buttons and hats are numbered
// from 1 as in Lua; small helpers turn both into checked pointers or indexes. When the device or
// element is not found, single-value getters push a neutral value, table getters return no result
// and setters do nothing. GetJoystickData differs from the rest by reading the device itself and
// refreshing one table per device, kept in the Lua registry.
const char kConfigFile[] = "config.ini";

// Hat direction bits (1 up, 2 right, 4 down, 8 left) in degrees; centred and impossible
// combinations give -1 and 0.
const int kHatDegrees[16] = {-1, 0, 90, 45, 180, 0, 135, 0, 270, 315, 0, 0, 225, 0, 0, 0};

// The snapshot's fixed starting sizes.
constexpr int kSnapshotHats = 4;
// Devices with fewer hats or buttons still show this many entries; the surplus ones keep their
// starting -1 or 0, because a refresh writes only the elements the device has.
constexpr int kSnapshotButtons = 32;

// The device of argument 1 (a plain integer), or null.
JoystickDevice* DeviceArg(lua_State* L)
{
    // lua_tointeger gives 0 for a missing or non-numeric argument, so such a call addresses device
    // 0.
    const lua_Integer index = lua_tointeger(L, 1);
    // Checked before the cast, since a lua_Integer wider than int could otherwise be cut down to
    // the index of some other device.
    if (index < 0 || index > 0x7fffffff) return nullptr;
    return GetInputDriver()->GetDevice(int(index));
}

// The 1-based element index of argument arg when it names one of count elements, else -1.
int ElementArg(lua_State* L, int arg, int count)
{
    const lua_Integer n = lua_tointeger(L, arg);
    // Rejecting values below 1 also covers a missing argument, which reads as 0. With a count of
    // 4, arguments 1 to 4 give 0 to 3 and 5 gives -1.
    if (n < 1 || n > count) return -1;
    return int(n - 1);
}

// Accepts a null device so that callers can nest it around DeviceArg and test a single result.
PlatformAxisInfo* AxisArg(lua_State* L, JoystickDevice* d)
{
    if (!d) return nullptr;
    const int i = ElementArg(L, 2, d->numAxes);
    return i < 0 ? nullptr : d->axes[i];
}

// Expects the target table on top of the stack and leaves it there. An unbound element is left nil
// rather than closing the gap, so indexes still match element numbers, but the Lua length operator
// cannot be relied on for the result.
void SetName(lua_State* L, int index, const BaseEvent* command)
{
    if (!command) return;
    lua_pushstring(L, command->name);
    lua_rawseti(L, -2, index);
}

void SetField(lua_State* L, const char* key, lua_Integer value)
{
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

// Returns no results, so a script that uses the call as a value gets nil.
int Nothing(lua_State*) { return 0; }

// Every successful call for a device returns the same table, updated in place. A script that keeps
// the result therefore sees it change at the next call and must copy the values it wants to
// compare.
int GetJoystickData(lua_State* L)
{
    if (lua_tointeger(L, 1) < 0) return 0;
    JoystickDevice* d = DeviceArg(L);
    if (!d) return 0;
    // Read without running the bound commands: the input manager's own reads report the changes.
    JoystickState state, raw;
    // A failed read leaves before the stored table is touched, so that table keeps its earlier
    // values.
    if (!GetInputDriver()->ReadDevice(d, &state, &raw)) return 0;

    // The device's address is the registry key, which gives each device object its own table
    // without a name clash. The registry's reference also keeps the table from being collected.
    lua_pushlightuserdata(L, d);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        // Drops the value that was found, so that both paths continue with the snapshot table on
        // top of the stack.
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, d);
        // lua_rawset pops the key and the value, so a second reference is stored and the first
        // stays on the stack for filling.
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
        // Name and AxisNames are written only when the table is created; the enabled flag, the
        // curves and the input values are refreshed on every call.
        lua_pushstring(L, d->name.c_str());
        lua_setfield(L, -2, "Name");
        lua_pushboolean(L, d->enabled != 0);
        lua_setfield(L, -2, "IsEnabled");
        SetField(L, "LeftCalibration", d->leftCurve);
        SetField(L, "RightCalibration", d->rightCurve);
        // Axis values sit directly in the snapshot under 1, 2 and so on, whereas hats and buttons
        // have tables of their own.
        for (int i = 0; i < d->numAxes; i++) {
            lua_pushinteger(L, 0);
            lua_rawseti(L, -2, i + 1);
        }
        lua_newtable(L);
        for (int i = 0; i < d->numAxes; i++) {
            lua_pushstring(L, d->axes[i]->GetName());
            lua_rawseti(L, -2, i + 1);
        }
        lua_setfield(L, -2, "AxisNames");
        lua_newtable(L);
        for (int i = 1; i <= kSnapshotHats; i++) {
            lua_pushinteger(L, -1);
            lua_rawseti(L, -2, i);
        }
        lua_setfield(L, -2, "POV");
        lua_newtable(L);
        for (int i = 1; i <= kSnapshotButtons; i++) {
            lua_pushinteger(L, 0);
            lua_rawseti(L, -2, i);
        }
        lua_setfield(L, -2, "Buttons");
    }

    lua_pushboolean(L, d->enabled != 0);
    lua_setfield(L, -2, "IsEnabled");
    SetField(L, "LeftCalibration", d->leftCurve);
    SetField(L, "RightCalibration", d->rightCurve);
    for (int i = 0; i < d->numAxes; i++) {
        // Axis values come from the axis objects, while the hats and buttons below come from the
        // state just read.
        lua_pushinteger(L, lua_Integer(d->axes[i]->GetValue()));
        lua_rawseti(L, -2, i + 1);
    }
    // The script holds this same table and may have replaced the field, so its type is tested
    // before writing. The pop afterwards runs either way and brings the snapshot back to the top.
    lua_getfield(L, -1, "POV");
    if (lua_istable(L, -1))
        for (int i = 0; i < d->numHats && i < kJoystickMaxHats; i++) {
            // The mask keeps the index inside the 16 entries. Up and left together are 1 + 8 = 9,
            // which gives 315 degrees; up and down together are 5, which gives 0.
            lua_pushinteger(L, kHatDegrees[state.hats[i] & 15]);
            lua_rawseti(L, -2, i + 1);
        }
    lua_pop(L, 1);
    lua_getfield(L, -1, "Buttons");
    if (lua_istable(L, -1))
        for (int i = 0; i < d->numButtons && i < kJoystickMaxButtons; i++) {
            // Pushed as a number, and 0 counts as true in Lua, so scripts have to compare the
            // entry with 0 or 1.
            lua_pushinteger(L, state.buttons[i] ? 1 : 0);
            lua_rawseti(L, -2, i + 1);
        }
    lua_pop(L, 1);
    return 1;
}

int GetJoystickAxisBind(lua_State* L)
{
    JoystickDevice* d = DeviceArg(L);
    if (!d) return 0;
    lua_newtable(L);
    for (int i = 0; i < d->numAxes; i++) SetName(L, i + 1, d->axes[i]->command);
    return 1;
}

int GetJoystickAxisInvert(lua_State* L)
{
    JoystickDevice* d = DeviceArg(L);
    if (!d) return 0;
    lua_newtable(L);
    for (int i = 0; i < d->numAxes; i++) {
        lua_pushboolean(L, d->axes[i]->invert != 0);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Reports press commands only; a command bound to a button's release does not appear.
int GetJoystickButtonBind(lua_State* L)
{
    JoystickDevice* d = DeviceArg(L);
    if (!d) return 0;
    lua_newtable(L);
    for (int i = 0; i < d->numButtons; i++) SetName(L, i + 1, d->buttons[i].press);
    return 1;
}

// The first hat's up, down, left and right presses (the hat keeps them as up, right, down, left).
int GetJoystickPOVBind(lua_State* L)
{
    JoystickDevice* d = DeviceArg(L);
    if (!d) return 0;
    lua_newtable(L);
    if (d->numHats > 0 && d->hats[0]) {
        // Maps script slots to positions in press: slot 2, down, reads index 2 and slot 4, right,
        // reads index 1.
        static const int kOrder[4] = {0, 2, 3, 1};
        for (int i = 0; i < 4; i++) SetName(L, i + 1, d->hats[0]->press[kOrder[i]]);
    }
    return 1;
}

// The pointer to member selects which count to read. An unknown device counts 0, so a script loop
// from 1 to the count simply does not run.
int Count(lua_State* L, int JoystickDevice::*count)
{
    JoystickDevice* d = DeviceArg(L);
    lua_pushinteger(L, d ? d->*count : 0);
    return 1;
}
int GetJoystickNumAxes(lua_State* L) { return Count(L, &JoystickDevice::numAxes); }
int GetJoystickNumButtons(lua_State* L) { return Count(L, &JoystickDevice::numButtons); }
int GetJoystickNumPOVs(lua_State* L) { return Count(L, &JoystickDevice::numHats); }

int GetJoystickSingleAxisValue(lua_State* L)
{
    PlatformAxisInfo* a = AxisArg(L, DeviceArg(L));
    lua_pushinteger(L, a ? lua_Integer(a->GetValue()) : 0);
    return 1;
}

int GetJoystickSingleAxisRawValue(lua_State* L)
{
    PlatformAxisInfo* a = AxisArg(L, DeviceArg(L));
    lua_pushinteger(L, a ? lua_Integer(a->GetRawValue()) : 0);
    return 1;
}

// Returns the value last stored in the device without polling it. An unknown device or button also
// gives 0.
int GetJoystickSingleButtonValue(lua_State* L)
{
    JoystickDevice* d = DeviceArg(L);
    const int i = d ? ElementArg(L, 2, d->numButtons) : -1;
    lua_pushinteger(L, i < 0 ? 0 : d->buttonValues[i]);
    return 1;
}

// Passes the stored value on as it is, without the kHatDegrees conversion that the snapshot
// applies. -1 stands for an unknown device or hat.
int GetJoystickSinglePOVValue(lua_State* L)
{
    JoystickDevice* d = DeviceArg(L);
    const int i = d ? ElementArg(L, 2, d->numHats) : -1;
    lua_pushinteger(L, i < 0 ? -1 : d->hatValues[i]);
    return 1;
}

int GetJoystickSingleAxisInvert(lua_State* L)
{
    PlatformAxisInfo* a = AxisArg(L, DeviceArg(L));
    lua_pushboolean(L, a && a->invert != 0);
    return 1;
}

int SetJoystickSingleAxisInvert(lua_State* L)
{
    // Lua truth rules apply to argument 3: the number 0 turns inversion on, while nil or a missing
    // argument turns it off.
    if (PlatformAxisInfo* a = AxisArg(L, DeviceArg(L))) a->invert = lua_toboolean(L, 3) ? 1 : 0;
    return 0;
}

// The answer is constant, and the matching setter is registered as Nothing, so scripts can call
// both without effect.
int GetTriggerLatchingMode(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int GetCurve(lua_State* L, int16_t JoystickDevice::*curve)
{
    JoystickDevice* d = DeviceArg(L);
    lua_pushinteger(L, d ? d->*curve : 0);
    return 1;
}

int SetCurve(lua_State* L, int16_t JoystickDevice::*curve, const char* key)
{
    JoystickDevice* d = DeviceArg(L);
    if (!d) return 0;
    // Narrowed to 16 bits, so 70000 would be kept as 4464. The file is then written from the
    // stored field and agrees with the device.
    d->*curve = int16_t(lua_tointeger(L, 2));
    // The device name is the section, so devices that share a name also share this entry.
    GetIniFuncs()->SetInt(d->name.c_str(), key, d->*curve, kConfigFile);
    return 0;
}
int GetLeftStickCalibrationCurve(lua_State* L) { return GetCurve(L, &JoystickDevice::leftCurve); }
int SetLeftStickCalibrationCurve(lua_State* L) { return SetCurve(L, &JoystickDevice::leftCurve, "left_stick_curve"); }
int GetRightStickCalibrationCurve(lua_State* L) { return GetCurve(L, &JoystickDevice::rightCurve); }
int SetRightStickCalibrationCurve(lua_State* L)
{
    return SetCurve(L, &JoystickDevice::rightCurve, "right_stick_curve");
}

// Dead zone and saturation pass to the scripts ten times the axis's own units.
int PushPair(lua_State* L, PlatformAxisInfo* a, int (GIAxisInfo::*get)(int*, int*))
{
    // Starting from zero makes an unknown axis give 0, 0. The product is formed as lua_Integer, so
    // a build where that type is wider than int has room for ten times any bound.
    int lo = 0, hi = 0;
    if (a) (a->*get)(&lo, &hi);
    lua_pushinteger(L, lua_Integer(lo) * 10);
    lua_pushinteger(L, lua_Integer(hi) * 10);
    return 2;
}

int GetJoystickSingleAxisDeadZone(lua_State* L)
{
    return PushPair(L, AxisArg(L, DeviceArg(L)), &GIAxisInfo::GetDeadzone);
}

int GetJoystickSingleAxisSaturation(lua_State* L)
{
    return PushPair(L, AxisArg(L, DeviceArg(L)), &GIAxisInfo::GetSaturation);
}

int GetJoystickSingleAxisCenter(lua_State* L)
{
    int center = 0;
    if (PlatformAxisInfo* a = AxisArg(L, DeviceArg(L))) a->GetCenter(&center);
    lua_pushinteger(L, center);
    return 1;
}

// The five results are both dead zone bounds, both saturation bounds and the centre. The centre is
// not multiplied by ten like the others.
int GetJoystickSingleAxisSettings(lua_State* L)
{
    PlatformAxisInfo* a = AxisArg(L, DeviceArg(L));
    PushPair(L, a, &GIAxisInfo::GetDeadzone);
    PushPair(L, a, &GIAxisInfo::GetSaturation);
    int center = 0;
    if (a) a->GetCenter(&center);
    lua_pushinteger(L, center);
    return 5;
}

// The script's bound (a plain integer) in the axis's units, truncated toward zero.
int Tenth(lua_State* L, int arg) { return int(lua_tointeger(L, arg) / 10); }

// Arguments 3 and 4 lose their last digit on the way in: 255 becomes 25 and -9 becomes 0.
int SetJoystickSingleAxisDeadZone(lua_State* L)
{
    if (PlatformAxisInfo* a = AxisArg(L, DeviceArg(L))) a->SetRange(Tenth(L, 3), Tenth(L, 4));
    return 0;
}

int SetJoystickSingleAxisSaturation(lua_State* L)
{
    if (PlatformAxisInfo* a = AxisArg(L, DeviceArg(L))) a->SetSaturation(Tenth(L, 3), Tenth(L, 4));
    return 0;
}

int SetJoystickSingleAxisCenter(lua_State* L)
{
    // Passed on without the division by ten, matching the unscaled centre that the getters return.
    if (PlatformAxisInfo* a = AxisArg(L, DeviceArg(L))) a->SetCenter(int(lua_tointeger(L, 3)));
    return 0;
}

}  // namespace

// luaL_register reads entries until the null pair, so new functions must go before it.
const luaL_Reg kJoystickLuaFunctions[] = {
    {"GetAccelerometerData", Nothing},
    {"GetRawAccelerometerData", Nothing},
    {"GetDeviceOrientation", Nothing},
    {"GetJoystickData", GetJoystickData},
    {"GetJoystickAxisBind", GetJoystickAxisBind},
    {"GetJoystickAxisInvert", GetJoystickAxisInvert},
    {"GetJoystickButtonBind", GetJoystickButtonBind},
    {"GetJoystickPOVBind", GetJoystickPOVBind},
    {"GetJoystickNumAxes", GetJoystickNumAxes},
    {"GetJoystickNumButtons", GetJoystickNumButtons},
    {"GetJoystickNumPOVs", GetJoystickNumPOVs},
    {"GetJoystickSingleAxisValue", GetJoystickSingleAxisValue},
    {"GetJoystickSingleAxisRawValue", GetJoystickSingleAxisRawValue},
    {"GetJoystickSingleButtonValue", GetJoystickSingleButtonValue},
    {"GetJoystickSinglePOVValue", GetJoystickSinglePOVValue},
    {"GetJoystickSingleAxisInvert", GetJoystickSingleAxisInvert},
    {"SetJoystickSingleAxisInvert", SetJoystickSingleAxisInvert},
    {"GetTriggerLatchingMode", GetTriggerLatchingMode},
    {"SetTriggerLatchingMode", Nothing},
    {"GetLeftStickCalibrationCurve", GetLeftStickCalibrationCurve},
    {"SetLeftStickCalibrationCurve", SetLeftStickCalibrationCurve},
    {"GetRightStickCalibrationCurve", GetRightStickCalibrationCurve},
    {"SetRightStickCalibrationCurve", SetRightStickCalibrationCurve},
    {"GetJoystickSingleAxisDeadZone", GetJoystickSingleAxisDeadZone},
    {"GetJoystickSingleAxisSaturation", GetJoystickSingleAxisSaturation},
    {"GetJoystickSingleAxisCenter", GetJoystickSingleAxisCenter},
    {"GetJoystickSingleAxisSettings", GetJoystickSingleAxisSettings},
    {"SetJoystickSingleAxisDeadZone", SetJoystickSingleAxisDeadZone},
    {"SetJoystickSingleAxisSaturation", SetJoystickSingleAxisSaturation},
    {"SetJoystickSingleAxisCenter", SetJoystickSingleAxisCenter},
    {nullptr, nullptr},
};

// Adds the functions to the global table joystick, creating it if needed, and leaves that table on
// the Lua stack.
void OpenLuaJoystick(lua_State* L) { luaL_register(L, "joystick", kJoystickLuaFunctions); }
