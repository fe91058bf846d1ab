// The scripts' zrinterface functions of the touch, trackpad and forcepad regions and the touch
// mode: the arguments are read without raising (a wrong type reads as 0, false or nil) and go
// straight to the input manager. A region is given as x, y, width, height and handed on as
// left, top, right, bottom.
#include "client/loop/gameloop.h"
#include "client/luafunctions.h"
#include "input/inputmanager.h"

namespace {

// A flag argument: true only when it is exactly true.
bool ExactlyTrue(lua_State* L, int index) { return lua_type(L, index) == LUA_TBOOLEAN && lua_toboolean(L, index); }

// A number counts as a string here, since lua_isstring accepts it, and lua_tostring then turns
// that stack slot into a string in place. The pointer belongs to Lua and holds only while the
// argument stays on the stack.
const char* OptionalName(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr; }

int IntegerOf(lua_State* L, int index) { return static_cast<int>(lua_tointeger(L, index)); }
float NumberOf(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

using CreateFn = int (InputManager::*)(const char*, const char*, const char*, bool, bool, bool, bool, bool, int,
                                       float, float, float, float, int);
using ResizeFn = void (InputManager::*)(int, float, float, float, float);
using DestroyFn = void (InputManager::*)(int);

// The body shared by the three create functions, which differ only in the member pointer they
// pass. Without an input manager the script gets no value at all, otherwise the id that the resize
// and destroy functions take as their first argument.
int CreateRegion(lua_State* L, CreateFn create)
{
    InputManager* m = GetInputManager();
    if (!m) return 0;
    // lua_tointeger reads a boolean as 0, so true has to be mapped to 1 by hand before the plain
    // number case.
    const int curve = lua_type(L, 9) == LUA_TBOOLEAN ? (lua_toboolean(L, 9) ? 1 : 0) : IntegerOf(L, 9);
    const float x = NumberOf(L, 10), y = NumberOf(L, 11), w = NumberOf(L, 12), h = NumberOf(L, 13);
    const int order = lua_isnoneornil(L, 14) ? 0 : IntegerOf(L, 14);
    // The far edges are sums: x 100, y 50, width 200, height 80 go on as 100, 50, 300, 130.
    const int id = (m->*create)(OptionalName(L, 1), OptionalName(L, 2), OptionalName(L, 3), ExactlyTrue(L, 4),
                                ExactlyTrue(L, 5), ExactlyTrue(L, 6), ExactlyTrue(L, 7), ExactlyTrue(L, 8), curve, x,
                                y, x + w, y + h, order);
    lua_pushinteger(L, id);
    return 1;
}

// The id comes first, so the rectangle starts at argument 2. The corners are computed as in
// CreateRegion, and without a manager the call does nothing.
int ResizeRegion(lua_State* L, ResizeFn resize)
{
    const float x = NumberOf(L, 2), y = NumberOf(L, 3), w = NumberOf(L, 4), h = NumberOf(L, 5);
    if (InputManager* m = GetInputManager()) (m->*resize)(IntegerOf(L, 1), x, y, x + w, y + h);
    return 0;
}

int DestroyRegion(lua_State* L, DestroyFn destroy)
{
    if (InputManager* m = GetInputManager()) (m->*destroy)(IntegerOf(L, 1));
    return 0;
}

}  // namespace

int LuaCreateTouchRegion(lua_State* L) { return CreateRegion(L, &InputManager::CreateTouchRegion); }
int LuaCreateTrackpadRegion(lua_State* L) { return CreateRegion(L, &InputManager::CreateTrackpadRegion); }
int LuaCreateForcepadRegion(lua_State* L) { return CreateRegion(L, &InputManager::CreateForcepadRegion); }
int LuaChangeTouchRegionSize(lua_State* L) { return ResizeRegion(L, &InputManager::ChangeTouchRegionSize); }
int LuaChangeTrackpadRegionSize(lua_State* L) { return ResizeRegion(L, &InputManager::ChangeTrackpadRegionSize); }
int LuaChangeForcepadRegionSize(lua_State* L) { return ResizeRegion(L, &InputManager::ChangeForcepadRegionSize); }

int LuaChangeTouchRegionDiscVisibility(lua_State* L)
{
    if (InputManager* m = GetInputManager()) m->ChangeTouchRegionDiscVisibility(IntegerOf(L, 1), IntegerOf(L, 2));
    return 0;
}

int LuaDestroyTouchRegion(lua_State* L) { return DestroyRegion(L, &InputManager::DestroyTouchRegion); }
int LuaDestroyTrackpadRegion(lua_State* L) { return DestroyRegion(L, &InputManager::DestroyTrackpadRegion); }
int LuaDestroyForcepadRegion(lua_State* L) { return DestroyRegion(L, &InputManager::DestroyForcepadRegion); }

int LuaEnableTouchMode(lua_State* L)
{
    // Plain Lua truth applies here, unlike ExactlyTrue: 0 and the empty string switch the mode on,
    // and only false, nil or a missing argument switch it off.
    if (InputManager* m = GetInputManager()) m->EnableTouchMode(lua_toboolean(L, 1) != 0);
    // This runs even when there is no input manager to take the change.
    MarkUserConfigDirty();
    return 0;
}

int LuaIsTouchModeEnabled(lua_State* L)
{
    InputManager* m = GetInputManager();
    // The test of m comes first, so a missing manager reads as false and is never dereferenced.
    lua_pushboolean(L, m && m->IsTouchModeEnabled());
    return 1;
}

int LuaHasForcepad(lua_State* L)
{
    InputManager* m = GetInputManager();
    lua_pushboolean(L, m && m->HasForcepad());
    return 1;
}
