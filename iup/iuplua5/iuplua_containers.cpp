// The Lua openers of the containers Sbox, Cbox and Tabs.
#include <cstdlib>

#include "iup/controls/iupkr_controls.h"
#include "iup/iuplua5/iuplua_krcontrols.h"
#include "iup/iuplua5/iuplua_trampolines.h"

namespace {

// Defines a trampoline for a callback that receives two handles: T_HH(tabs, tabchange_cb) yields
// tabs_tabchange_cb, which dispatches under the name "tabchange_cb". The 2 given to
// iupluaEndCallback must equal the number of values pushed after KR_BEGIN.
#define T_HH(cls, cb)                                           \
    int cls##_##cb(Ihandle* self, Ihandle* first, Ihandle* second) \
    {                                                           \
        KR_BEGIN(#cb)                                           \
        iuplua_pushihandle(L, first);                           \
        iuplua_pushihandle(L, second);                          \
        return iupluaEndCallback(L, 2);                         \
    }

// cbox
T_V(cbox, help_cb)
T_II(cbox, action)
T_V(cbox, leavewindow_cb)
T_II(cbox, resize_cb)
T_DIIS(cbox, wheel_cb)
T_IIIIS(cbox, button_cb)
T_V(cbox, map_cb)
T_V(cbox, enterwindow_cb)
T_IIS(cbox, motion_cb)
T_II(cbox, keypress_cb)
T_I(cbox, k_any)
T_V(cbox, getfocus_cb)
T_H(cbox, killfocus_cb)

// tabs
T_V(tabs, help_cb)
T_V(tabs, enterwindow_cb)
T_V(tabs, getfocus_cb)
T_V(tabs, leavewindow_cb)
T_HH(tabs, tabchange_cb)
T_I(tabs, k_any)
T_H(tabs, killfocus_cb)

const IupluaTrampoline kCbox[] = {R(cbox, help_cb), R(cbox, action), R(cbox, leavewindow_cb), R(cbox, resize_cb),
                                  R(cbox, wheel_cb), R(cbox, button_cb), R(cbox, map_cb), R(cbox, enterwindow_cb),
                                  R(cbox, motion_cb), R(cbox, keypress_cb), R(cbox, k_any), R(cbox, getfocus_cb),
                                  R(cbox, killfocus_cb), {nullptr, nullptr}};
// The null pair marks the end, since no count goes to iupluaOpenControl with the table; new
// entries belong before it.
const IupluaTrampoline kTabs[] = {R(tabs, help_cb), R(tabs, enterwindow_cb), R(tabs, getfocus_cb),
                                  R(tabs, leavewindow_cb), R(tabs, tabchange_cb), R(tabs, k_any),
                                  R(tabs, killfocus_cb), {nullptr, nullptr}};

// Leaves exactly one value for Lua in both cases, so the constructors can return its result
// directly. A null element becomes nil.
int Push(lua_State* L, Ihandle* self)
{
    if (!self) {
        lua_pushnil(L);
        return 1;
    }
    // Ties the element to this Lua state; the callback bridge refuses to begin for an element that
    // has none.
    iuplua_setstate(L, self);
    iuplua_pushihandle(L, self);
    return 1;
}

int C_Sbox(lua_State* L) { return Push(L, IupSbox(iuplua_checkihandle(L, 1))); }

// Array constructors: the handles of the table, then the element; the array is freed.
template <Ihandle* (*Make)(Ihandle**)>
int C_Array(lua_State* L)
{
    Ihandle** children = iuplua_checkihandlearray(L, 1);
    Ihandle* self = Make(children);
    // Freed before Push, whose Lua calls can raise an error and jump past this line. Make
    // therefore must not keep the array pointer.
    std::free(children);
    return Push(L, self);
}

}  // namespace

// Sbox takes one child handle rather than a table, and registers no trampolines.
void iupsboxlua_open(lua_State* L) { iupluaOpenControl(L, "Sbox", C_Sbox, nullptr, nullptr, "lua/iup/sbox.lua"); }

void iupcboxlua_open(lua_State* L)
{
    // Each constructor given to C_Array produces its own plain function, as Lua needs a bare
    // function pointer.
    iupluaOpenControl(L, "Cboxv", C_Array<IupCboxv>, kCbox, nullptr, "lua/iup/cbox.lua");
}

void iuptabslua_open(lua_State* L)
{
    iupluaOpenControl(L, "Tabsv", C_Array<IupTabsv>, kTabs, nullptr, "lua/iup/tabs.lua");
}
