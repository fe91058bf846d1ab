// The standard control openers: each registers its constructor in iup, one trampoline per
// callback its kind supports (named "<class>_<callback>"), and runs its Lua file.
#include <cstdlib>
#include <string>

#include "iup/iuplua5/iuplua.h"
#include "iup/iuplua5/iuplua_dialogs.h"
#include "iup/iuplua5/iuplua_trampolines.h"
#include "iup/driver/iupkr_open.h"

namespace {

// button
T_V(button, action)
T_H(button, killfocus_cb)
T_I(button, anim_cb)
T_V(button, enterwindow_cb)
T_V(button, help_cb)
T_V(button, leavewindow_cb)
T_IIIIS(button, button_cb)
T_V(button, getfocus_cb)
T_I(button, k_any)
T_V(button, begindrag_cb)
T_DRAG(button)

// canvas
T_II(canvas, action)
T_H(canvas, killfocus_cb)
T_I(canvas, anim_cb)
T_SIII(canvas, dropfiles_cb)
T_IIIIS(canvas, button_cb)
T_IIS(canvas, motion_cb)
T_DIIS(canvas, wheel_cb)
T_III(canvas, scroll_cb)
T_V(canvas, help_cb)
T_V(canvas, getfocus_cb)
T_I(canvas, wom_cb)
T_V(canvas, leavewindow_cb)
T_II(canvas, resize_cb)
T_V(canvas, begindrag_cb)
T_V(canvas, map_cb)
T_II(canvas, keypress_cb)
T_I(canvas, k_any)
T_V(canvas, enterwindow_cb)
T_DRAG(canvas)

// dialog
T_V(dialog, help_cb)
T_V(dialog, hide_cb)
T_V(dialog, getfocus_cb)
T_I(dialog, show_cb)
T_V(dialog, close_cb)
T_SIII(dialog, dropfiles_cb)
T_H(dialog, killfocus_cb)
T_I(dialog, k_any)
T_III(dialog, trayclick_cb)
T_V(dialog, map_cb)
T_FFFF(dialog, beginpan_cb)
T_FFFF(dialog, trackpan_cb)
T_FFFF(dialog, endpan_cb)
T_I(dialog, anim_cb)
T_V(dialog, enterwindow_cb)
T_V(dialog, leavewindow_cb)

// frame
T_I(frame, anim_cb)

// item
T_V(item, help_cb)
T_V(item, action)
T_V(item, highlight_cb)
T_V(item, getfocus_cb)
T_I(item, k_any)
T_H(item, killfocus_cb)

// label
T_V(label, leavewindow_cb)
T_I(label, anim_cb)
T_V(label, begindrag_cb)
T_V(label, enterwindow_cb)
T_DRAG(label)

// list
T_V(list, help_cb)
T_II(list, caret_cb)
T_SII(list, action)
T_V(list, getfocus_cb)
T_H(list, killfocus_cb)
T_IS(list, edit_cb)
T_I(list, begindrag_cb)
T_I(list, k_any)
T_DRAG(list)

// menu and submenu
T_V(menu, help_cb)
T_V(menu, open_cb)
T_V(menu, menuclose_cb)
T_V(submenu, help_cb)
T_V(submenu, open_cb)
T_V(submenu, menuclose_cb)

// multiline
T_V(multiline, help_cb)
T_II(multiline, caret_cb)
T_IS(multiline, action)
T_V(multiline, getfocus_cb)
T_H(multiline, killfocus_cb)
T_V(multiline, leavewindow_cb)
T_V(multiline, enterwindow_cb)
T_I(multiline, k_any)
T_DRAG(multiline)

// radio
T_V(radio, getfocus_cb)
T_I(radio, k_any)
T_V(radio, help_cb)
T_H(radio, killfocus_cb)

// text
T_V(text, help_cb)
T_II(text, caret_cb)
T_IS(text, action)
T_V(text, leavewindow_cb)
T_H(text, killfocus_cb)
T_V(text, enterwindow_cb)
T_V(text, getfocus_cb)
T_I(text, k_any)
T_DRAG(text)

// timer
T_V(timer, action_cb)

// toggle
T_V(toggle, help_cb)
T_I(toggle, action)
T_V(toggle, getfocus_cb)
T_V(toggle, leavewindow_cb)
T_I(toggle, k_any)
T_V(toggle, enterwindow_cb)
T_H(toggle, killfocus_cb)

const IupluaTrampoline kButton[] = {R(button, action), R(button, killfocus_cb), R(button, anim_cb),
                              R(button, enterwindow_cb), R(button, help_cb), R(button, leavewindow_cb),
                              R(button, button_cb), R(button, getfocus_cb), R(button, k_any),
                              R(button, begindrag_cb), R_DRAG(button), {nullptr, nullptr}};
// The closing {nullptr, nullptr} pair ends the table: iupluaOpenControl walks it until a null
// name, so the pair has to stay last, and an entry placed after it would not be registered.
const IupluaTrampoline kCanvas[] = {R(canvas, action), R(canvas, killfocus_cb), R(canvas, anim_cb),
                              R(canvas, dropfiles_cb), R(canvas, button_cb), R(canvas, motion_cb),
                              R(canvas, wheel_cb), R(canvas, scroll_cb), R(canvas, help_cb),
                              R(canvas, getfocus_cb), R(canvas, wom_cb), R(canvas, leavewindow_cb),
                              R(canvas, resize_cb), R(canvas, begindrag_cb), R(canvas, map_cb),
                              R(canvas, keypress_cb), R(canvas, k_any), R(canvas, enterwindow_cb),
                              R_DRAG(canvas), {nullptr, nullptr}};
const IupluaTrampoline kDialog[] = {R(dialog, help_cb), R(dialog, hide_cb), R(dialog, getfocus_cb),
                              R(dialog, show_cb), R(dialog, close_cb), R(dialog, dropfiles_cb),
                              R(dialog, killfocus_cb), R(dialog, k_any), R(dialog, trayclick_cb),
                              R(dialog, map_cb), R(dialog, beginpan_cb), R(dialog, trackpan_cb),
                              R(dialog, endpan_cb), R(dialog, anim_cb), R(dialog, enterwindow_cb),
                              R(dialog, leavewindow_cb), {nullptr, nullptr}};
const IupluaTrampoline kFrame[] = {R(frame, anim_cb), {nullptr, nullptr}};
const IupluaTrampoline kItem[] = {R(item, help_cb), R(item, action), R(item, highlight_cb),
                            R(item, getfocus_cb), R(item, k_any), R(item, killfocus_cb), {nullptr, nullptr}};
const IupluaTrampoline kLabel[] = {R(label, leavewindow_cb), R(label, anim_cb), R(label, begindrag_cb),
                             R(label, enterwindow_cb), R_DRAG(label), {nullptr, nullptr}};
// The argument shape is fixed by the T_ line, not here: begindrag_cb of the list is declared with
// T_I, where the button, canvas and label use T_V, yet its entry looks the same.
const IupluaTrampoline kList[] = {R(list, help_cb), R(list, caret_cb), R(list, action), R(list, getfocus_cb),
                            R(list, killfocus_cb), R(list, edit_cb), R(list, begindrag_cb), R(list, k_any),
                            R_DRAG(list), {nullptr, nullptr}};
// Menu and submenu have the same three callbacks but separate tables, since the class is part of
// the registered name: menu_open_cb and submenu_open_cb are two functions.
const IupluaTrampoline kMenu[] = {R(menu, help_cb), R(menu, open_cb), R(menu, menuclose_cb), {nullptr, nullptr}};
const IupluaTrampoline kSubmenu[] = {R(submenu, help_cb), R(submenu, open_cb), R(submenu, menuclose_cb),
                               {nullptr, nullptr}};
const IupluaTrampoline kMultiline[] = {R(multiline, help_cb), R(multiline, caret_cb), R(multiline, action),
                                 R(multiline, getfocus_cb), R(multiline, killfocus_cb),
                                 R(multiline, leavewindow_cb), R(multiline, enterwindow_cb),
                                 R(multiline, k_any), R_DRAG(multiline), {nullptr, nullptr}};
const IupluaTrampoline kRadio[] = {R(radio, getfocus_cb), R(radio, k_any), R(radio, help_cb),
                             R(radio, killfocus_cb), {nullptr, nullptr}};
const IupluaTrampoline kText[] = {R(text, help_cb), R(text, caret_cb), R(text, action), R(text, leavewindow_cb),
                            R(text, killfocus_cb), R(text, enterwindow_cb), R(text, getfocus_cb),
                            R(text, k_any), R_DRAG(text), {nullptr, nullptr}};
const IupluaTrampoline kTimer[] = {R(timer, action_cb), {nullptr, nullptr}};
const IupluaTrampoline kToggle[] = {R(toggle, help_cb), R(toggle, action), R(toggle, getfocus_cb),
                              R(toggle, leavewindow_cb), R(toggle, k_any), R(toggle, enterwindow_cb),
                              R(toggle, killfocus_cb), {nullptr, nullptr}};

// ---- constructors ----

int Push(lua_State* L, Ihandle* self)
{
    // The state is set on the handle before the handle goes to Lua, an order C_Image follows too.
    // The returned 1 tells Lua that one value on the stack is the result.
    iuplua_setstate(L, self);
    iuplua_pushihandle(L, self);
    return 1;
}

int C_Button(lua_State* L)
{
    // Read in a statement of its own because C++ leaves the order of call arguments open; this way
    // argument 1 is handled before argument 2.
    const char* title = iuplua_optstring(L, 1, nullptr);
    return Push(L, IupButton(title, iuplua_optstring(L, 2, nullptr)));
}
int C_Canvas(lua_State* L) { return Push(L, IupCanvas(nullptr)); }
int C_Dialog(lua_State* L) { return Push(L, IupDialog(iuplua_checkihandle(L, 1))); }
int C_Fill(lua_State* L) { return Push(L, IupFill()); }
int C_Frame(lua_State* L) { return Push(L, IupFrame(iuplua_checkihandle(L, 1))); }
int C_FileDlg(lua_State* L) { return Push(L, iupdrvCreateFileDlg()); }
// The null ends the child list at once, so the box starts empty and whatever the script passed is
// not looked at here.
int C_Hbox(lua_State* L) { return Push(L, IupHbox(nullptr)); }
int C_Item(lua_State* L)
{
    const char* title = iuplua_optstring(L, 1, nullptr);
    return Push(L, IupItem(title, iuplua_optstring(L, 2, nullptr)));
}
int C_Label(lua_State* L) { return Push(L, IupLabel(iuplua_optstring(L, 1, nullptr))); }
int C_List(lua_State* L) { return Push(L, IupList(nullptr)); }
int C_Menu(lua_State* L) { return Push(L, IupMenu(nullptr)); }
int C_MultiLine(lua_State* L) { return Push(L, IupMultiLine(nullptr)); }
int C_Radio(lua_State* L) { return Push(L, IupRadio(iuplua_checkihandle(L, 1))); }
int C_Separator(lua_State* L) { return Push(L, IupSeparator()); }
int C_Submenu(lua_State* L)
{
    const char* title = iuplua_optstring(L, 1, nullptr);
    return Push(L, IupSubmenu(title, iuplua_checkihandle(L, 2)));
}
int C_Text(lua_State* L) { return Push(L, IupText(iuplua_optstring(L, 1, nullptr))); }
int C_Toggle(lua_State* L)
{
    const char* title = iuplua_optstring(L, 1, nullptr);
    return Push(L, IupToggle(title, iuplua_optstring(L, 2, nullptr)));
}
int C_Vbox(lua_State* L) { return Push(L, IupVbox(nullptr)); }
int C_Zbox(lua_State* L) { return Push(L, IupZbox(nullptr)); }
int C_Timer(lua_State* L) { return Push(L, IupTimer()); }

// Builds an image from a table of rows and an optional table of colours. The first row sets the
// width for all rows: {{1, 2, 3}, {4, 5}} gives height 2, width 3 and the bytes 1 2 3 4 5 0, the
// missing entry reading as nil and so as 0. Entries past the width are ignored.
int C_Image(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const size_t height = lua_objlen(L, 1);
    lua_rawgeti(L, 1, 1);
    // An empty table or a first entry that is no table gives width 0; the pixel loops then store
    // nothing.
    const size_t width = lua_istable(L, -1) ? lua_objlen(L, -1) : 0;
    lua_pop(L, 1);
    // Dividing tests the product without computing it, as width * height could wrap round to a
    // small number and the loops would write past the buffer. Width is tested first because
    // dividing by 0 is undefined.
    if (width && height > SIZE_MAX / width)
        return luaL_error(L, "image too large");
    // The extra byte keeps the request above zero for an empty image, so a null result means that
    // memory ran out. The zero fill is what rows that are not tables end up with. A Lua error
    // raised between here and std::free would leak the buffer, so only calls that cannot raise one
    // belong in between.
    unsigned char* pixels = static_cast<unsigned char*>(std::calloc(width * height + 1, 1));
    if (!pixels)
        return luaL_error(L, "out of memory");
    for (size_t i = 0; i < height; ++i) {
        lua_rawgeti(L, 1, int(i + 1));
        if (lua_istable(L, -1)) {
            for (size_t j = 0; j < width; ++j) {
                lua_rawgeti(L, -1, int(j + 1));
                // Rows are stored one after another: with width 3, row 1 and column 1 (both
                // counted from 0) land at index 4. Going through long long keeps the low eight
                // bits, so 257 becomes 1 and -1 becomes 255; a direct conversion of such a double
                // to unsigned char would be undefined.
                pixels[i * width + j] = static_cast<unsigned char>(static_cast<long long>(lua_tonumber(L, -1)));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    Ihandle* image = IupImage(unsigned(width), unsigned(height), pixels);
    std::free(pixels);
    if (!image) {
        lua_pushnil(L);
        return 1;
    }
    // The two steps of Push are written out here, with the colours stored between them, so the
    // script gets a handle that already has its colours.
    iuplua_setstate(L, image);
    if (lua_istable(L, 2)) {
        const int n = int(lua_objlen(L, 2));
        // Attribute names are the Lua indexes as text: the first colour goes under "1", the second
        // under "2". Without a second table no colour is set.
        for (int k = 1; k <= n; ++k) {
            lua_rawgeti(L, 2, k);
            // The text belongs to Lua and is only sure to live while its value is on the stack, so
            // it is stored before the pop. An entry that is neither string nor number gives null.
            const char* colour = lua_tostring(L, -1);
            IupStoreAttribute(image, std::to_string(k).c_str(), colour);
            lua_pop(L, 1);
        }
    }
    iuplua_pushihandle(L, image);
    return 1;
}

struct Opener {
    const char* constructor;  // null: no constructor yet
    lua_CFunction func;
    const IupluaTrampoline* trampolines;
    const char* file;
};

// Rows are opened from top to bottom, and each Lua file runs before the next row is registered. A
// file that uses another constructor of this table while it loads must therefore stand below that
// constructor's row.
const Opener kOpeners[] = {
    {"Alarm", iupluaAlarm, nullptr, "lua/iup/alarm.lua"},
    {"Button", C_Button, kButton, "lua/iup/button.lua"},
    {"Canvas", C_Canvas, kCanvas, "lua/iup/canvas.lua"},
    {"Dialog", C_Dialog, kDialog, "lua/iup/dialog.lua"},
    {"Fill", C_Fill, nullptr, "lua/iup/fill.lua"},
    {"Frame", C_Frame, kFrame, "lua/iup/frame.lua"},
    {"FileDlg", C_FileDlg, nullptr, "lua/iup/filedlg.lua"},
    {"Hbox", C_Hbox, nullptr, "lua/iup/hbox.lua"},
    {"Item", C_Item, kItem, "lua/iup/item.lua"},
    {"Image", C_Image, nullptr, "lua/iup/image.lua"},
    {"Label", C_Label, kLabel, "lua/iup/label.lua"},
    {"List", C_List, kList, "lua/iup/list.lua"},
    {"ListDialog", iupluaListDialog, nullptr, "lua/iup/listdialog.lua"},
    {"Menu", C_Menu, kMenu, "lua/iup/menu.lua"},
    {"MultiLine", C_MultiLine, kMultiline, "lua/iup/multiline.lua"},
    {"Radio", C_Radio, kRadio, "lua/iup/radio.lua"},
    {"Separator", C_Separator, nullptr, "lua/iup/separator.lua"},
    {"Submenu", C_Submenu, kSubmenu, "lua/iup/submenu.lua"},
    {"Text", C_Text, kText, "lua/iup/text.lua"},
    {"Toggle", C_Toggle, kToggle, "lua/iup/toggle.lua"},
    {"Vbox", C_Vbox, nullptr, "lua/iup/vbox.lua"},
    {"Zbox", C_Zbox, nullptr, "lua/iup/zbox.lua"},
    {"Timer", C_Timer, kTimer, "lua/iup/timer.lua"},
};

}  // namespace

// The Lua file comes last so that it can already use the constructor, the callback names and
// whatever extras stored.
void iupluaOpenControl(lua_State* L, const char* constructor, lua_CFunction func, const IupluaTrampoline* trampolines,
                       void (*extras)(lua_State*), const char* file)
{
    // From here to iuplua_leaveiup the globals table is iup, so LUA_GLOBALSINDEX below means
    // iup.Button rather than a plain global Button. Each enter needs its leave: a return added in
    // between would leave the script state switched over.
    iuplua_enteriup(L);
    if (constructor) {
        lua_pushcfunction(L, func);
        lua_setfield(L, LUA_GLOBALSINDEX, constructor);
    }
    // A null table and a null name both end the loop: kTimer registers timer_action_cb and stops
    // at its second pair.
    for (const IupluaTrampoline* t = trampolines; t && t->name; ++t)
        IupSetFunction(t->name, t->func);
    if (extras)
        extras(L);
    iupluaRunQuiet(L, file);
    iuplua_leaveiup(L);
}

void iupluaOpenControls(lua_State* L)
{
    for (const Opener& o : kOpeners)
        iupluaOpenControl(L, o.constructor, o.func, o.trampolines, nullptr, o.file);
}
