// The option, binding, mouse and accelerometer functions the game adds to the scripts'
// zrinterface table, and joystick.ScanForJoysticks.
#include <cmath>

#include "client/loop/gameloop.h"
#include "client/luafunctions.h"
#include "client/data/optionlists.h"
#include "client/loop/options.h"
#include "commonlua/luacall.h"
#include "input/ginput.h"
#include "input/inputmanager.h"
#include "zr/console/command.h"

namespace {

// Connects script calls to the input manager, the input driver and the option tables. A table
// setter reads the script's list into the shared table, passes that table to its apply function
// and then marks the user configuration as changed; applying before reading would use the old
// values. The input manager is looked up anew in each call and may be null, in which case getters
// give a neutral answer or none and setters skip the work. Argument checks come first, since a
// failed one leaves the function through a Lua error.
constexpr uint32_t kJoystickFlag = 0x40000000u;

// A code read from a script number: truncated toward zero into 32 bits.
uint32_t CodeOf(lua_Number n)
{
    // NaN fails both range comparisons below and would reach the integer cast, whose result is
    // then undefined.
    if (std::isnan(n)) return 0;
    // Keeps what fits 32 bits as a signed or an unsigned number after truncation: -2147483648.5
    // still passes, 4294967296 gives 0.
    if (n >= 4294967296.0 || n <= -2147483649.0) return 0;
    // Negative numbers go through int32_t because casting a negative floating-point value straight
    // to unsigned is undefined; -1 becomes 0xFFFFFFFF.
    return n < 0 ? uint32_t(int32_t(n)) : uint32_t(n);
}

bool IsJoystickAxisCode(uint32_t code)
{
    // The low 12 bits are the item, with the device number above them: 0x40001065 is device 1,
    // item 101, and so an axis.
    const uint32_t item = code & 0xfff;
    return (code & kJoystickFlag) != 0 && item >= 100 && item <= 107;
}

int PushTable(lua_State* L, OptionTable* table)
{
    if (!table) return 0;
    PushOptionList(L, *table);
    return 1;
}

InputManager* Manager() { return GetInputManager(); }

// The input manager's mouse and accelerometer tables: pushed, or read back and applied (the
// user configuration then counts as changed).
using TableGetter = OptionTable* (InputManager::*)();
using TableSetter = void (InputManager::*)(const OptionTable*);

int PushManagerTable(lua_State* L, TableGetter get)
{
    InputManager* m = Manager();
    return m ? PushTable(L, (m->*get)()) : 0;
}

int ReadManagerTable(lua_State* L, TableGetter get, TableSetter set)
{
    if (InputManager* m = Manager()) {
        OptionTable* t = (m->*get)();
        // The manager's own table is edited in place, and the setter below then receives that same
        // table.
        if (t) ReadOptionList(L, *t);
        (m->*set)(t);
    }
    MarkUserConfigDirty();
    return 0;
}

}  // namespace

int LuaGetGraphicsOptions(lua_State* L) { return PushTable(L, GetGraphicsOptionTable()); }

int LuaSetGraphicsOptions(lua_State* L)
{
    OptionTable* t = GetGraphicsOptionTable();
    ReadOptionList(L, *t);
    ApplyGraphicsOptions(t);
    MarkUserConfigDirty();
    return 0;
}

int LuaGetGameOptions(lua_State* L) { return PushTable(L, GetGameOptionTable()); }

int LuaSetGameOptions(lua_State* L)
{
    OptionTable* t = GetGameOptionTable();
    ReadOptionList(L, *t);
    ApplyGameOptions(t);
    MarkUserConfigDirty();
    return 0;
}

int LuaGetMouseOptions(lua_State* L) { return PushManagerTable(L, &InputManager::GetMouseOptions); }
int LuaSetMouseOptions(lua_State* L)
{
    return ReadManagerTable(L, &InputManager::GetMouseOptions, &InputManager::SetMouseOptions);
}
int LuaGetAccelerometerOptions(lua_State* L) { return PushManagerTable(L, &InputManager::GetAccelerometerOptions); }
int LuaSetAccelerometerOptions(lua_State* L)
{
    return ReadManagerTable(L, &InputManager::GetAccelerometerOptions, &InputManager::SetAccelerometerOptions);
}

int LuaGetBindsForCommand(lua_State* L)
{
    const char* command = luaL_checkstring(L, 1);
    lua_newtable(L);
    InputManager* m = Manager();
    if (!m) return 1;
    int n = 0;
    // A null command asks for the next match of the search that the first call began, so no other
    // search should be started inside this loop.
    for (const BindName* b = m->FindBindForCommand(command); b; b = m->FindBindForCommand(nullptr)) {
        // Skipped bindings do not advance n, so the resulting array has no holes.
        if (IsJoystickAxisCode(b->code)) continue;
        const char* name = InputManager::GetBindName(b);
        if (!name) continue;
        lua_pushstring(L, name);
        // lua_rawseti pops the name, which leaves the table on top for the next round and for the
        // return.
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

int LuaBindCommand(lua_State* L)
{
    const uint32_t code = CodeOf(luaL_checknumber(L, 1));
    const char* command = luaL_checkstring(L, 2);
    InputManager* m = Manager();
    const int ok = m ? m->Bind(code, command) : 0;
    MarkUserConfigDirty();
    lua_pushboolean(L, ok != 0);
    return 1;
}

int LuaUnbindCommand(lua_State* L)
{
    const char* command = luaL_checkstring(L, 1);
    if (InputManager* m = Manager()) m->UnbindCommand(command);
    MarkUserConfigDirty();
    return 0;
}

int LuaBindJoystickCommand(lua_State* L)
{
    const int device = LuaCheckInt(L, 1);
    const int axis = LuaCheckInt(L, 2);
    const char* command = luaL_checkstring(L, 3);
    GInput* in = GetInputDriver();
    InputManager* m = Manager();
    if (!in || !m || device < 0 || device > 15) return 0;
    JoystickDevice* d = in->GetDevice(device);
    // Scripts count axes from 1, the array from 0. The index is checked against both the device's
    // count and the array's capacity before it is used, and the slot itself may be empty.
    if (!d || axis < 1 || axis > d->numAxes || axis > kJoystickMaxAxes || !d->axes[axis - 1]) return 0;
    const int id = d->axes[axis - 1]->axisId;
    if (id < 0 || id > 13) return 0;
    // Axis ids 0 to 7 become items 100 to 107, and 8 to 13 become 112 to 117. Only the first group
    // counts as an axis for IsJoystickAxisCode.
    const uint32_t c = id <= 7 ? uint32_t(100 + id) : uint32_t(112 + id - 8);
    // Each device spans 4096 codes, so the item never overlaps the device number: device 2 with
    // axis id 9 gives 8192 + 113 plus the flag, 0x40002071.
    const int ok = m->Bind(uint32_t(device) * 4096u | kJoystickFlag | c, command);
    MarkUserConfigDirty();
    lua_pushboolean(L, ok != 0);
    return 1;
}

int LuaGetInputCodeByName(lua_State* L)
{
    const uint32_t code = InputManager::GetInputCodeByName(luaL_checkstring(L, 1));
    // Code 0 stands for an unknown name and gives the script no result.
    if (!code) return 0;
    // A double holds every 32-bit code exactly, including those with the top bit set.
    lua_pushnumber(L, double(code));
    return 1;
}

int LuaGetNameForInputCode(lua_State* L)
{
    const char* name = InputManager::GetNameForInputCode(CodeOf(luaL_checknumber(L, 1)));
    if (!name) return 0;
    lua_pushstring(L, name);
    return 1;
}

int LuaGetCommandForKeyboardBind(lua_State* L)
{
    const uint32_t key = CodeOf(luaL_checknumber(L, 1));
    InputManager* m = Manager();
    // The keyboard flag is added here, so the script passes the bare key code.
    BindRecord* r = m ? m->FindBind(kInputKeyboard | key) : nullptr;
    if (!r) return 0;
    // Press comes first, then release; a missing one is pushed as nil so that the other keeps its
    // place and there are two results.
    for (BaseEvent* e : {r->press, r->release}) {
        if (e && e->name)
            lua_pushstring(L, e->name);
        else
            lua_pushnil(L);
    }
    return 2;
}

int LuaGetMouseLookMode(lua_State* L)
{
    InputManager* m = Manager();
    lua_pushboolean(L, m && m->GetMouseLook() != 0);
    return 1;
}

int LuaSetMouseLookMode(lua_State* L)
{
    const bool on = CheckBoolean(L, 1);
    if (InputManager* m = Manager()) m->SetMouseLook(on ? 1 : 0);
    MarkUserConfigDirty();
    return 0;
}

int LuaGetMouseSensitivity(lua_State* L)
{
    InputManager* m = Manager();
    // Scripts see twice the stored value, and the setter halves it again: 1.5 is stored as 0.75
    // and read back as 1.5.
    lua_pushnumber(L, m ? 2.0 * m->m_mouseSensitivity : 0.0);
    return 1;
}

int LuaSetMouseSensitivity(lua_State* L)
{
    const float x = float(luaL_checknumber(L, 1));
    if (InputManager* m = Manager()) m->m_mouseSensitivity = x * 0.5f;
    MarkUserConfigDirty();
    return 0;
}

int LuaGetAccelerometerSensitivity(lua_State* L)
{
    InputManager* m = Manager();
    lua_pushnumber(L, m ? m->m_accelSensitivity : 0.0);
    return 1;
}

int LuaSetAccelerometerSensitivity(lua_State* L)
{
    const float x = float(luaL_checknumber(L, 1));
    if (InputManager* m = Manager()) m->m_accelSensitivity = x;
    MarkUserConfigDirty();
    return 0;
}

int LuaGetAccelerometerCenteredAngle(lua_State* L)
{
    InputManager* m = Manager();
    lua_pushnumber(L, m ? m->m_accelCenterAngle : 0.0);
    return 1;
}

int LuaSetAccelerometerCenteredAngle(lua_State* L)
{
    const float x = float(luaL_checknumber(L, 1));
    if (InputManager* m = Manager()) {
        m->m_accelCenterAngle = x;
        // The preset changes together with the angle, so an earlier preset choice does not stay
        // beside a new angle.
        m->m_accelCenterPreset = 5;  // "Custom"
    }
    MarkUserConfigDirty();
    return 0;
}

int LuaLoadDefaults(lua_State*)
{
    if (InputManager* m = Manager()) m->LoadDefaults();
    return 0;
}

int LuaScanForJoysticks(lua_State* L)
{
    if (GInput* in = GetInputDriver()) {
        for (int i = 0; i < in->GetNumDevices(); i++) {
            JoystickDevice* d = in->GetDevice(i);
            if (!d) continue;
            // Setting the registry entry under the device's address to nil removes it. This is
            // done before the rescan, while the driver still lists the old devices, so that a new
            // device at a reused address does not find an old entry.
            lua_pushlightuserdata(L, d);
            lua_pushnil(L);
            lua_settable(L, LUA_REGISTRYINDEX);
        }
    }
    if (InputManager* m = Manager()) m->RescanJoysticks();
    return 0;
}
