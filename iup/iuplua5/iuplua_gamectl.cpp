// The openers of the game's own controls. Each runs with iup as the globals table: its
// constructor, its trampolines under their registered names, then its Lua file (errors are
// not reported; whatever the file leaves on the stack goes).
#include "iup/iuplua5/iuplua_gamectl.h"

#include "iup/iuplua5/iuplua.h"
#include "iup/iupjoystick.h"
#include "iup/iupprogressbar.h"

namespace {

#define KR_GAME_BEGIN(name)                       \
    lua_State* L = nullptr;                       \
    if (!iupluaBeginCallback(self, name, &L))     \
        return IUP_DEFAULT;

int progressbar_enterwindow_cb(Ihandle* self)
{
    KR_GAME_BEGIN("enterwindow_cb")
    return iupluaEndCallback(L, 0);
}

int progressbar_leavewindow_cb(Ihandle* self)
{
    KR_GAME_BEGIN("leavewindow_cb")
    return iupluaEndCallback(L, 0);
}

int joystick_action(Ihandle* self, int what, int value)
{
    KR_GAME_BEGIN("action")
    lua_pushnumber(L, what);
    lua_pushnumber(L, value);
    return iupluaEndCallback(L, 2);
}

int Push(lua_State* L, Ihandle* self)
{
    iuplua_setstate(L, self);
    iuplua_pushihandle(L, self);
    return 1;
}

int C_Progressbar(lua_State* L) { return Push(L, IupProgressbar()); }
int C_Joystick(lua_State* L) { return Push(L, IupJoystick()); }

template <typename F>
Icallback AsCallback(F* f)
{
    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(f));
}

struct Trampoline {
    const char* name;
    Icallback func;
};

void Open(lua_State* L, const char* constructor, lua_CFunction make, std::initializer_list<Trampoline> trampolines,
          const char* file)
{
    iuplua_enteriup(L);
    lua_pushcfunction(L, make);
    lua_setfield(L, LUA_GLOBALSINDEX, constructor);
    for (const Trampoline& t : trampolines)
        IupSetFunction(t.name, t.func);
    iupluaRunQuiet(L, file);
    iuplua_leaveiup(L);
}

}  // namespace

void iupprogressbarlua_open(lua_State* L)
{
    Open(L, "Progressbar", C_Progressbar,
         {{"progressbar_enterwindow_cb", AsCallback(progressbar_enterwindow_cb)},
          {"progressbar_leavewindow_cb", AsCallback(progressbar_leavewindow_cb)}},
         "lua/iup/progressbar.lua");
}

void iupjoysticklua_open(lua_State* L)
{
    Open(L, "Joystick", C_Joystick, {{"joystick_action", AsCallback(joystick_action)}}, "lua/iup/joystick.lua");
}
