// The matrix's Lua opener: its constructor, trampolines (two of them answer colours, one a
// text) and the cell functions.
#include <string>

#include "iup/controls/iupkr_controls.h"
#include "iup/iuplua5/iuplua_krcontrols.h"
#include "iup/iuplua5/iuplua_trampolines.h"

namespace {

// Each macro line defines a function matrix_<name>, and <name> is also the string handed to the
// Lua dispatcher. Defining it is not enough: Lua can reach it only through an entry in kMatrix, so
// a new callback needs both lines.
T_II(matrix, mousemove_cb)
T_IIIIS(matrix, action)
T_H(matrix, killfocus_cb)
T_II(matrix, leaveitem_cb)
T_V(matrix, enterwindow_cb)
T_V(matrix, leavewindow_cb)
T_IIIIS(matrix, button_cb)
T_II(matrix, dropcheck_cb)
T_II(matrix, scroll_cb)
T_V(matrix, help_cb)
T_III(matrix, edition_cb)
T_V(matrix, getfocus_cb)
T_IIS(matrix, value_edit_cb)
T_II(matrix, enteritem_cb)
T_I(matrix, k_any)
T_IIS(matrix, click_cb)
T_DRAG(matrix)

int matrix_dropselect_cb(Ihandle* self, int line, int column, Ihandle* drop, char* text, int item, int state)
{
    // Written out by hand because no shared macro takes a handle in the middle of the list. A null
    // text arrives as nil here, where value_edit_cb and click_cb would pass an empty string.
    KR_BEGIN("dropselect_cb")
    lua_pushnumber(L, line);
    lua_pushnumber(L, column);
    iuplua_pushihandle(L, drop);
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    lua_pushnumber(L, item);
    lua_pushnumber(L, state);
    // The count covers only the six values pushed above, not the name and object that go in front
    // of them.
    return iupluaEndCallback(L, 6);
}

int matrix_draw_cb(Ihandle* self, int line, int column, int x1, int x2, int y1, int y2)
{
    // The pairs arrive as x1, x2, y1, y2, both x values first, and reach Lua in that same order.
    KR_BEGIN("draw_cb")
    for (int v : {line, column, x1, x2, y1, y2})
        lua_pushnumber(L, v);
    return iupluaEndCallback(L, 6);
}

// The colour callbacks: the last result is the answer; nil or -1 answers -1 and leaves the
// colour alone, otherwise the four results before it are the colour and the answer is -2.
// Fewer than five results answer -1 too.
int ColorCallback(Ihandle* self, const char* name, int line, int column, unsigned* r, unsigned* g, unsigned* b,
                  unsigned* a)
{
    // The state is fetched before the dispatcher is pushed so that the stack height can be
    // recorded first; the result count and the final clean-up both depend on that height.
    lua_State* L = self ? iuplua_getstate(self) : nullptr;
    if (!L)
        return IUP_IGNORE;
    const int top = lua_gettop(L);
    if (!iupluaPushDispatcher(self, name, &L))
        return IUP_IGNORE;
    lua_pushnumber(L, line);
    lua_pushnumber(L, column);
    // Four arguments: the callback name and the object from iupluaPushDispatcher, then line and
    // column. The number of results is left open because a handler may answer with one value or
    // five.
    iuplua_call(L, 4, LUA_MULTRET);
    const int n = lua_gettop(L) - top;
    int answer = IUP_IGNORE;
    // The outputs are written only when five results are there. A handler returning 255, 128, 0,
    // 255, 1 sets r=255, g=128, b=0, a=255; one returning only -1 leaves all four as they were.
    if (n >= 1 && !lua_isnil(L, -1) && !(lua_isnumber(L, -1) && lua_tonumber(L, -1) == -1) && n >= 5) {
        unsigned* out[4] = {r, g, b, a};
        // Index -5 is the first of the last five results, so i = 0..3 reads -5..-2 and skips the
        // answer at -1. A component that is not a number reads as 0.
        for (int i = 0; i < 4; ++i)
            *out[i] = unsigned(int(lua_tonumber(L, -5 + i)));
        answer = IUP_DEFAULT;
    }
    // Drops however many results came back, so the caller's stack is as it was on both outcomes.
    lua_settop(L, top);
    return answer;
}

int matrix_fgcolor_cb(Ihandle* self, int line, int column, unsigned* r, unsigned* g, unsigned* b, unsigned* a)
{
    return ColorCallback(self, "fgcolor_cb", line, column, r, g, b, a);
}

int matrix_bgcolor_cb(Ihandle* self, int line, int column, unsigned* r, unsigned* g, unsigned* b, unsigned* a)
{
    return ColorCallback(self, "bgcolor_cb", line, column, r, g, b, a);
}

// The text of value_cb stays valid until the next call: the registry keeps the last result.
constexpr const char* kValueSlot = "iupkr_matrix_value";

char* matrix_value_cb(Ihandle* self, int line, int column)
{
    lua_State* L = nullptr;
    if (!iupluaPushDispatcher(self, "value_cb", &L))
        return nullptr;
    lua_pushnumber(L, line);
    lua_pushnumber(L, column);
    iuplua_call(L, 4, 1);
    // A number result is converted to a string in place by lua_tolstring, so the value stored next
    // is the very string that text points into.
    const char* text = lua_isstring(L, -1) ? lua_tolstring(L, -1, nullptr) : nullptr;
    // Pops the result into the registry. Without this reference the string could be collected
    // while the caller still reads it; one slot serves all matrices, so a caller must copy the
    // text before asking for another cell.
    lua_setfield(L, LUA_REGISTRYINDEX, kValueSlot);
    return const_cast<char*>(text);
}

// The null entry marks the end of the list and has to stay last.
const IupluaTrampoline kMatrix[] = {
    R(matrix, mousemove_cb), R(matrix, action), R(matrix, dragresult_cb), R(matrix, killfocus_cb),
    R(matrix, bgcolor_cb), R(matrix, leaveitem_cb), R(matrix, enterwindow_cb), R(matrix, leavewindow_cb),
    R(matrix, button_cb), R(matrix, value_cb), R(matrix, dropcheck_cb), R(matrix, scroll_cb),
    R(matrix, help_cb), R(matrix, dropselect_cb), R(matrix, draw_cb), R(matrix, edition_cb),
    R(matrix, getfocus_cb), R(matrix, dragleave_cb), R(matrix, givefeedback_cb), R(matrix, value_edit_cb),
    R(matrix, enteritem_cb), R(matrix, drop_cb), R(matrix, querycontinuedrag_cb), R(matrix, fgcolor_cb),
    R(matrix, dragover_cb), R(matrix, k_any), R(matrix, dragenter_cb), R(matrix, click_cb), {nullptr, nullptr}};

int C_Matrix(lua_State* L)
{
    Ihandle* self = IupMatrix(nullptr);
    if (!self) {
        lua_pushnil(L);
        return 1;
    }
    // The state must be attached to the element, or its trampolines return early without calling
    // Lua.
    iuplua_setstate(L, self);
    iuplua_pushihandle(L, self);
    return 1;
}

void PushText(lua_State* L, const char* v)
{
    if (v)
        lua_pushstring(L, v);
    else
        lua_pushnil(L);
}

int MatrixGetCell(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    PushText(L, IupMatGetAttribute(self, "", int(luaL_checkinteger(L, 2)), int(luaL_checkinteger(L, 3))));
    return 1;
}

int MatrixSetCell(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const int line = int(luaL_checkinteger(L, 2)), column = int(luaL_checkinteger(L, 3));
    // luaL_checklstring also takes a number, so 5 is stored as "5", but nil raises an error and
    // cannot be used to clear a cell.
    IupMatSetAttribute(self, "", line, column, luaL_checklstring(L, 4, nullptr));
    return 0;
}

int MatrixGetAttribute(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    PushText(L, IupMatGetAttribute(self, name, int(luaL_checkinteger(L, 3)), int(luaL_checkinteger(L, 4))));
    return 1;
}

int MatrixSetAttribute(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    const int line = int(luaL_checkinteger(L, 3)), column = int(luaL_checkinteger(L, 4));
    IupMatSetAttribute(self, name, line, column, luaL_checklstring(L, 5, nullptr));
    return 0;
}

void MatrixExtras(lua_State* L)
{
    IupSetFunction("matrix_fgcolor_cb", iupkrCallback(matrix_fgcolor_cb));
    IupSetFunction("matrix_bgcolor_cb", iupkrCallback(matrix_bgcolor_cb));
    static const luaL_Reg kFunctions[] = {
        {"MatrixGetCell", MatrixGetCell},
        {"MatrixSetCell", MatrixSetCell},
        {"MatrixGetAttribute", MatrixGetAttribute},
        {"MatrixSetAttribute", MatrixSetAttribute},
    };
    // The functions go into whatever table is the globals at this moment; iupluaOpenControl runs
    // the extras inside iup, so scripts find them as iup.MatrixGetCell and so on.
    for (const luaL_Reg& f : kFunctions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, LUA_GLOBALSINDEX, f.name);
    }
}

}  // namespace

void iupmatrixlua_open(lua_State* L)
{
    iupluaOpenControl(L, "Matrix", C_Matrix, kMatrix, MatrixExtras, "lua/iup/matrix.lua");
}
