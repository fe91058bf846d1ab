// The tree's Lua opener: its constructor, trampolines and the node functions. A script value
// attached to a node lives in the registry; the node's user data is its reference plus one,
// and iup.IUPTREEREFTABLE maps the value back to that number.
#include <cstdint>

#include "iup/controls/iupkr_controls.h"
#include "iup/iuplua5/iuplua_krcontrols.h"
#include "iup/iuplua5/iuplua_trampolines.h"

namespace {

T_I(tree, branchopen_cb)
T_H(tree, killfocus_cb)
T_IS(tree, rename_cb)
T_V(tree, enterwindow_cb)
T_I(tree, executeleaf_cb)
T_II(tree, selection_cb)
T_V(tree, help_cb)
T_IS(tree, renamenode_cb)
T_V(tree, getfocus_cb)
T_V(tree, leavewindow_cb)
T_I(tree, showrename_cb)
T_I(tree, begindrag_cb)
T_I(tree, branchclose_cb)
T_I(tree, k_any)
T_I(tree, rightclick_cb)
T_DRAG(tree)

const IupluaTrampoline kTree[] = {
    R(tree, branchopen_cb), R(tree, killfocus_cb), R(tree, rename_cb), R(tree, enterwindow_cb),
    R(tree, executeleaf_cb), R(tree, selection_cb), R(tree, help_cb), R(tree, renamenode_cb),
    R(tree, getfocus_cb), R(tree, querycontinuedrag_cb), R(tree, drop_cb), R(tree, dragleave_cb),
    R(tree, leavewindow_cb), R(tree, dragover_cb), R(tree, showrename_cb), R(tree, givefeedback_cb),
    R(tree, begindrag_cb), R(tree, dragresult_cb), R(tree, branchclose_cb), R(tree, k_any),
    R(tree, dragenter_cb), R(tree, rightclick_cb), {nullptr, nullptr}};

constexpr const char* kRefTable = "IUPTREEREFTABLE";

int C_Tree(lua_State* L)
{
    Ihandle* self = IupTree();
    if (!self) {
        lua_pushnil(L);
        return 1;
    }
    iuplua_setstate(L, self);
    iuplua_pushihandle(L, self);
    return 1;
}

// Pushes iup.IUPTREEREFTABLE (nil when there is none).
void PushRefTable(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, kRefTable);
    else
        lua_pushnil(L);
    lua_remove(L, -2);
}

// Drops the value of user data ud (a reference plus one): its reverse entry, while it still
// names this reference, and the reference itself.
void ReleaseValue(lua_State* L, intptr_t ud)
{
    if (ud <= 0)
        return;
    const int ref = int(ud - 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (!lua_isnil(L, -1)) {
        PushRefTable(L);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, -2);
            lua_rawget(L, -2);
            const bool ours = lua_isnumber(L, -1) && intptr_t(lua_tonumber(L, -1)) == ud;
            lua_pop(L, 1);
            if (ours) {
                lua_pushvalue(L, -2);
                lua_pushnil(L);
                lua_rawset(L, -3);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// The tree control tells of the user data of every node that goes away.
void ReleaseNode(Ihandle* tree, void* userdata)
{
    if (lua_State* L = iuplua_getstate(tree))
        ReleaseValue(L, reinterpret_cast<intptr_t>(userdata));
}

int TreeGetId(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    PushRefTable(L);
    if (!lua_istable(L, -1)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    const intptr_t n = lua_isnil(L, -1) ? 0 : intptr_t(lua_tonumber(L, -1));
    const int id = n ? IupTreeGetId(self, reinterpret_cast<void*>(n)) : -1;
    if (id < 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, id);
    return 1;
}

int TreeGetUserId(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const int id = int(luaL_checkinteger(L, 2));
    const intptr_t ud = reinterpret_cast<intptr_t>(IupTreeGetUserId(self, id));
    if (ud <= 0)
        lua_pushnil(L);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, int(ud - 1));
    return 1;
}

int TreeSetUserId(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const int id = int(luaL_checkinteger(L, 2));
    // The value a node carried goes with its reference: attaching anew or clearing it.
    const intptr_t old = reinterpret_cast<intptr_t>(IupTreeGetUserId(self, id));
    if (lua_isnoneornil(L, 3)) {
        ReleaseValue(L, old);
        IupTreeSetUserId(self, id, nullptr);
        return 0;
    }
    if (IupTreeGetAttribute(self, "KIND", id) == nullptr)
        return 0;  // no such node: nothing to keep the value for
    ReleaseValue(L, old);
    lua_pushvalue(L, 3);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    const intptr_t ud = intptr_t(ref) + 1;
    IupTreeSetUserId(self, id, reinterpret_cast<void*>(ud));
    PushRefTable(L);
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, 3);
        lua_pushnumber(L, lua_Number(ud));
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return 0;
}

int TreeGetAttribute(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    const int id = int(luaL_checkinteger(L, 3));
    const char* v = IupTreeGetAttribute(self, name, id);
    if (v)
        lua_pushstring(L, v);
    else
        lua_pushnil(L);
    return 1;
}

int TreeStoreAttribute(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* name = luaL_checklstring(L, 2, nullptr);
    const int id = int(luaL_checkinteger(L, 3));
    const char* value = luaL_checklstring(L, 4, nullptr);
    IupTreeStoreAttribute(self, name, id, value);
    return 0;
}

void TreeExtras(lua_State* L)
{
    iupkrSetTreeUserDataRelease(ReleaseNode);
    iuplua_dostring(L, "IUPTREEREFTABLE={}", "");
    static const luaL_Reg kFunctions[] = {
        {"TreeGetId", TreeGetId},
        {"TreeGetUserId", TreeGetUserId},
        {"TreeSetUserId", TreeSetUserId},
        {"TreeSetTableId", nullptr},
        {"TreeGetTable", nullptr},
        {"TreeGetTableId", nullptr},
        {"TreeGetAttribute", TreeGetAttribute},
        {"TreeSetAttribute", TreeStoreAttribute},
        {"TreeStoreAttribute", TreeStoreAttribute},
    };
    // The three aliases are the very functions they stand for.
    static const char* const kAliasOf[] = {nullptr, nullptr, nullptr, "TreeSetUserId", "TreeGetUserId", "TreeGetId"};
    for (size_t i = 0; i < sizeof kFunctions / sizeof kFunctions[0]; ++i) {
        if (kFunctions[i].func)
            lua_pushcfunction(L, kFunctions[i].func);
        else
            lua_getfield(L, LUA_GLOBALSINDEX, kAliasOf[i]);
        lua_setfield(L, LUA_GLOBALSINDEX, kFunctions[i].name);
    }
}

}  // namespace

void iuptreelua_open(lua_State* L) { iupluaOpenControl(L, "Tree", C_Tree, kTree, TreeExtras, "lua/iup/tree.lua"); }
