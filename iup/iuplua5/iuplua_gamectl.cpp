// The openers of the game's own controls. Each runs with iup as the globals table: its
// constructor, its trampolines under their registered names, then its Lua file (errors are
// not reported; whatever the file leaves on the stack goes).
#include "iup/iuplua5/iuplua_gamectl.h"

#include <vector>

#include "commonlua/luamath.h"
#include "iup/iuplua5/iuplua.h"
#include "iup/iuplua5/iuplua_trampolines.h"
#include "iup/controls/iupjoystick.h"
#include "iup/controls/iupmodelview.h"
#include "iup/controls/iupnavmap.h"
#include "iup/controls/iupprogressbar.h"
#include "radar/radarcontrol.h"

namespace {

// name is a string literal (the "" before it makes anything else fail to compile): the
// trampoline keeps it in a static of its own. The shared helpers below take the name as an
// argument and begin by name.
#define KR_GAME_BEGIN(name)                       \
    static IupluaCallbackName s_callbackName{"" name}; \
    lua_State* L = nullptr;                       \
    if (!iupluaBeginCallback(self, s_callbackName, &L)) \
        return IUP_DEFAULT;

#define KR_GAME_BEGIN_BY_NAME(name)               \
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


int navmap_help_cb(Ihandle* self)
{
    KR_GAME_BEGIN("help_cb")
    return iupluaEndCallback(L, 0);
}

int navmap_getfocus_cb(Ihandle* self)
{
    KR_GAME_BEGIN("getfocus_cb")
    return iupluaEndCallback(L, 0);
}

int navmap_k_any(Ihandle* self, int key)
{
    KR_GAME_BEGIN("k_any")
    lua_pushnumber(L, key);
    return iupluaEndCallback(L, 1);
}

int navmap_killfocus_cb(Ihandle* self, Ihandle* other)
{
    KR_GAME_BEGIN("killfocus_cb")
    iuplua_pushihandle(L, other);
    return iupluaEndCallback(L, 1);
}

// A key (or two numbers) and a text that may be none.
int KeyAndText(Ihandle* self, const char* name, int key, const char* text)
{
    KR_GAME_BEGIN_BY_NAME(name)
    lua_pushnumber(L, key);
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return iupluaEndCallback(L, 2);
}

int navmap_click_cb(Ihandle* self, int key, char* status) { return KeyAndText(self, "click_cb", key, status); }
int navmap_mouseover_cb(Ihandle* self, int key, char* desc) { return KeyAndText(self, "mouseover_cb", key, desc); }

int TwoNumbers(Ihandle* self, const char* name, int a, int b)
{
    KR_GAME_BEGIN_BY_NAME(name)
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    return iupluaEndCallback(L, 2);
}

int joystick_action(Ihandle* self, int what, int value) { return TwoNumbers(self, "action", what, value); }
int navmap_enteritem_cb(Ihandle* self, int a, int b) { return TwoNumbers(self, "enteritem_cb", a, b); }
int navmap_leaveitem_cb(Ihandle* self, int a, int b) { return TwoNumbers(self, "leaveitem_cb", a, b); }

int Push(lua_State* L, Ihandle* self)
{
    iuplua_setstate(L, self);
    iuplua_pushihandle(L, self);
    return 1;
}

int C_Progressbar(lua_State* L) { return Push(L, IupProgressbar()); }
int C_Joystick(lua_State* L) { return Push(L, IupJoystick()); }
int C_Navmap(lua_State* L) { return Push(L, IupNavmap()); }
int C_Modelview(lua_State* L) { return Push(L, IupModelview()); }
int C_Radar(lua_State* L) { return Push(L, IupRadar()); }

// The model view's callbacks: the drag and drop set (the pointer before state and effects on
// the Lua side, the dragged value itself for the data reference) and the enter and leave events.
T_DRAG(modelview)
T_V(modelview, enterwindow_cb)
T_V(modelview, leavewindow_cb)

// iup.ProjectPoint(handle, p): p in the shown model's frame to (x, y) in pixels and a depth;
// (0, 0, 0) while the view shows no model.
int L_ProjectPoint(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const gvector p = CheckGVector(L, 2);
    gvector out(0, 0, 0);
    ZRiupModelView* view = iupkrModelviewOf(self);
    if (view && view->m_model)
        view->ProjectToScreen(p, &out);
    PushGVector(L, out);
    return 1;
}

// iup.SetPosition(handle, position).
int L_SetPosition(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const gvector p = CheckGVector(L, 2);
    if (ZRiupModelView* view = iupkrModelviewOf(self))
        view->SetObjectPos(p);
    return 0;
}

// iup.SetOrientation(handle, orientation).
int L_SetOrientation(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const quaternion q = CheckQuaternion(L, 2);
    if (ZRiupModelView* view = iupkrModelviewOf(self))
        view->SetObjectRotation(q);
    return 0;
}

// iup.SetNavmapPath(handle, list): the list's entries as integers become the path (none
// without a table).
int L_SetNavmapPath(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    std::vector<int> ids;
    if (lua_istable(L, 2)) {
        const int n = int(lua_objlen(L, 2));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, 2, i);
            ids.push_back(int(static_cast<long long>(lua_tonumber(L, -1))));
            lua_pop(L, 1);
        }
    }
    if (ZRiupNavmap* nav = iupkrNavmapOf(self)) {
        nav->m_map.ClearPath();
        nav->m_map.SetPath(ids.data(), int(ids.size()));
    }
    return 0;
}

// iup.LoadNavmap(handle, mode, file, system).
int L_LoadNavmap(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const int mode = int(static_cast<long long>(luaL_checknumber(L, 2)));
    const char* file = luaL_checkstring(L, 3);
    const unsigned system = unsigned(static_cast<long long>(luaL_optnumber(L, 4, 0)));
    if (ZRiupNavmap* nav = iupkrNavmapOf(self))
        nav->m_map.LoadMap(mode, file, system);
    return 0;
}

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
          const char* file, std::initializer_list<luaL_Reg> extras = {})
{
    iuplua_enteriup(L);
    lua_pushcfunction(L, make);
    lua_setfield(L, LUA_GLOBALSINDEX, constructor);
    for (const Trampoline& t : trampolines)
        IupSetFunction(t.name, t.func);
    for (const luaL_Reg& r : extras) {
        lua_pushcfunction(L, r.func);
        lua_setfield(L, LUA_GLOBALSINDEX, r.name);
    }
    iupluaRunQuiet(L, file);
    iuplua_leaveiup(L);
}

}  // namespace

void iupnavmaplua_open(lua_State* L)
{
    Open(L, "Navmap", C_Navmap,
         {{"navmap_help_cb", AsCallback(navmap_help_cb)},
          {"navmap_click_cb", AsCallback(navmap_click_cb)},
          {"navmap_enteritem_cb", AsCallback(navmap_enteritem_cb)},
          {"navmap_mouseover_cb", AsCallback(navmap_mouseover_cb)},
          {"navmap_getfocus_cb", AsCallback(navmap_getfocus_cb)},
          {"navmap_k_any", AsCallback(navmap_k_any)},
          {"navmap_leaveitem_cb", AsCallback(navmap_leaveitem_cb)},
          {"navmap_killfocus_cb", AsCallback(navmap_killfocus_cb)}},
         "lua/iup/navmap.lua", {{"SetNavmapPath", L_SetNavmapPath}, {"LoadNavmap", L_LoadNavmap}});
}

void iupprogressbarlua_open(lua_State* L)
{
    Open(L, "Progressbar", C_Progressbar,
         {{"progressbar_enterwindow_cb", AsCallback(progressbar_enterwindow_cb)},
          {"progressbar_leavewindow_cb", AsCallback(progressbar_leavewindow_cb)}},
         "lua/iup/progressbar.lua");
}

void iupmodelviewlua_open(lua_State* L)
{
    Open(L, "Modelview", C_Modelview,
         {{"modelview_dragenter_cb", AsCallback(modelview_dragenter_cb)},
          {"modelview_dragover_cb", AsCallback(modelview_dragover_cb)},
          {"modelview_dragleave_cb", AsCallback(modelview_dragleave_cb)},
          {"modelview_drop_cb", AsCallback(modelview_drop_cb)},
          {"modelview_querycontinuedrag_cb", AsCallback(modelview_querycontinuedrag_cb)},
          {"modelview_givefeedback_cb", AsCallback(modelview_givefeedback_cb)},
          {"modelview_dragresult_cb", AsCallback(modelview_dragresult_cb)},
          {"modelview_enterwindow_cb", AsCallback(modelview_enterwindow_cb)},
          {"modelview_leavewindow_cb", AsCallback(modelview_leavewindow_cb)}},
         "lua/iup/modelview.lua",
         {{"ProjectPoint", L_ProjectPoint}, {"SetPosition", L_SetPosition}, {"SetOrientation", L_SetOrientation}});
}

void iupjoysticklua_open(lua_State* L)
{
    Open(L, "Joystick", C_Joystick, {{"joystick_action", AsCallback(joystick_action)}}, "lua/iup/joystick.lua");
}

void iupradarlua_open(lua_State* L) { Open(L, "Radar", C_Radar, {}, "lua/iup/radar.lua"); }
