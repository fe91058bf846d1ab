/*
 * Connects the toolkit to Lua in both directions. Scripts call the functions of kFunctions through
 * the iup table and hold elements as small userdata that are checked for liveness at use.
 * Callbacks go the other way: the element's stored state is found, the script's dispatcher is
 * called with the callback's name and the element's object, and the result becomes an integer
 * answer. Objects and pointer values that elements refer to are kept in the Lua registry until
 * iupluaFreeObject releases them. iuplua_open has to run before iupimlua_open, which adds to the
 * table it creates.
 */
#include "iup/iuplua5/iuplua.h"
#include "iup/iuplua5/iuplua_dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>

#include "commonlua/luacall.h"
#include "commonlua/lualoader.h"
#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_drag.h"
#include "iup/driver/iupkr_driver.h"
#include "iup/driver/iupkr_open.h"
#include "iup/driver/iupkr_tables.h"
#include "iup/driver/zriupedit.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/zriface/afont.h"

namespace {

// Serves both as the class name and as the registry key of the handles' metatable, which
// iuplua_open creates through iupluaNewClass.
const char kHandleClass[] = "iup handle";
// Registry table: element light userdata -> { attribute name -> userdata stored as pointer }.
const char kPointerRefs[] = "iuplua_pointer_refs";

// The payload of a handle userdata. The serial is checked along with the address, so a handle to a
// deleted element is not taken for a newer element at the same address.
struct LuaHandle {
    Ihandle* self;
    uint64_t serial;
};

// Returns the element, or null with why set to the reason: a value of the wrong kind or a handle
// whose element is gone. It raises no error itself, so iuplua_testihandle can use it for harmless
// probing.
Ihandle* TestHandle(lua_State* L, int index, const char** why)
{
    *why = "iup handle expected";
    LuaHandle* h = static_cast<LuaHandle*>(lua_touserdata(L, index));
    if (!h || lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, kHandleClass);
    const int same = lua_equal(L, -1, -2);
    // Both tables must be popped before lua_objlen: the index may be negative, as when
    // iuplua_checkihandlearray passes -1, and names the right value only with the stack back at
    // its old height.
    lua_pop(L, 2);
    if (!same || lua_objlen(L, index) != sizeof(LuaHandle))
        return nullptr;
    *why = "deleted iup handle referenced";
    if (!iupkrIsLiveHandleSerial(h->self, h->serial))
        return nullptr;
    return h->self;
}

// Converting a double outside int's range is undefined in C++, so large values are clamped and NaN
// becomes 0. With a 32-bit int, 3e9 gives 2147483647; 3.9 is cut to 3.
int ToInt(lua_Number n)
{
    if (std::isnan(n))
        return 0;
    if (n >= double(INT_MAX))
        return INT_MAX;
    if (n <= double(INT_MIN))
        return INT_MIN;
    return int(n);
}

int CheckInt(lua_State* L, int index) { return ToInt(luaL_checknumber(L, index)); }

void PushStringOrNil(lua_State* L, const char* s)
{
    if (s)
        lua_pushstring(L, s);
    else
        lua_pushnil(L);
}

int PushHandleResult(lua_State* L, Ihandle* self)
{
    iuplua_pushihandle(L, self);
    return 1;
}

// Forgets the element's kept pointer-attribute userdata (all of them when name is null).
void DropPointerRef(lua_State* L, Ihandle* self, const char* name)
{
    // The table exists only once KeepPointerRef has stored something; before that there is nothing
    // to drop.
    lua_getfield(L, LUA_REGISTRYINDEX, kPointerRefs);
    if (lua_istable(L, -1)) {
        lua_pushlightuserdata(L, self);
        if (name) {
            lua_rawget(L, -2);
            if (lua_istable(L, -1)) {
                lua_pushnil(L);
                lua_setfield(L, -2, name);
            }
            lua_pop(L, 1);
        } else {
            lua_pushnil(L);
            // Setting nil under the element's address removes its whole inner table, which
            // releases all the userdata kept for it at once.
            lua_rawset(L, -3);
        }
    }
    lua_pop(L, 1);
}

// Anchors a userdata in the registry under the element and attribute name. The toolkit holds a
// bare address that the garbage collector cannot see, so without this entry the block could be
// collected while the element still points to it. Storing under the same name replaces the
// previous anchor.
void KeepPointerRef(lua_State* L, Ihandle* self, const char* name, int valueIndex)
{
    // The pushes below would shift a relative index, so it is made absolute first: with 5 values
    // on the stack, -1 becomes 5.
    valueIndex = valueIndex < 0 ? lua_gettop(L) + valueIndex + 1 : valueIndex;
    lua_getfield(L, LUA_REGISTRYINDEX, kPointerRefs);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kPointerRefs);
    }
    lua_pushlightuserdata(L, self);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, self);
        lua_pushvalue(L, -2);
        // The stack holds the outer table, the new inner table, the key and a copy of the inner
        // table, so the outer table is at -4. The inner table itself stays on top for the store
        // below.
        lua_rawset(L, -4);
    }
    lua_pushvalue(L, valueIndex);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

// ---- the functions of iup ----

int L_Append(lua_State* L)
{
    Ihandle* parent = iuplua_checkihandle(L, 1);
    Ihandle* child = iuplua_checkihandle(L, 2);
    // An element under itself would make the tree a cycle.
    for (Ihandle* e = parent; e; e = e->parent)
        if (e == child)
            return PushHandleResult(L, nullptr);
    return PushHandleResult(L, IupAppend(parent, child));
}

int L_Destroy(lua_State* L)
{
    // Testing instead of checking makes a second Destroy of the same handle do nothing rather than
    // raise an error.
    Ihandle* self = iuplua_testihandle(L, 1);
    if (self)
        IupDestroy(self);
    return 0;
}

int L_Detach(lua_State* L)
{
    Ihandle* self = iuplua_testihandle(L, 1);
    if (self)
        IupDetach(self);
    return 0;
}

int L_Flush(lua_State*)
{
    IupFlush();
    return 0;
}

int L_Version(lua_State* L)
{
    lua_pushstring(L, IupVersion());
    return 1;
}

int L_GetAttribute(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* name = luaL_checkstring(L, 2);
    char* value = IupGetAttribute(self, name);
    if (!value)
        lua_pushnil(L);
    else if (iupIsPointerAttribute(name))
        lua_pushlightuserdata(L, value);
    else
        lua_pushstring(L, value);
    return 1;
}

int L_GetAttributeData(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* name = luaL_checkstring(L, 2);
    // The script gets the address of the value whatever the attribute's kind. Lua does not own
    // that memory or keep it alive.
    char* value = IupGetAttribute(self, name);
    if (value)
        lua_pushlightuserdata(L, value);
    else
        lua_pushnil(L);
    return 1;
}

int L_GetAttributes(lua_State* L)
{
    PushStringOrNil(L, IupGetAttributes(iuplua_checkihandle(L, 1)));
    return 1;
}

int L_GetDialog(lua_State* L) { return PushHandleResult(L, IupGetDialog(iuplua_checkihandle(L, 1))); }
int L_GetFocus(lua_State* L) { return PushHandleResult(L, IupGetFocus()); }

int L_GetType(lua_State* L)
{
    PushStringOrNil(L, IupGetType(iuplua_checkihandle(L, 1)));
    return 1;
}

int L_GetGlobal(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    char* value = IupGetGlobal(name);
    // Besides the pointer attributes, _IUP_LUA_DEFAULT_STATE needs its own test because
    // iuplua_open stores a lua_State address under it.
    if (!value)
        lua_pushnil(L);
    else if (iupIsPointerAttribute(name) || std::strcmp(name, "_IUP_LUA_DEFAULT_STATE") == 0)
        lua_pushlightuserdata(L, value);  // a pointer is not text
    else
        lua_pushstring(L, value);
    return 1;
}

int L_GetHandle(lua_State* L) { return PushHandleResult(L, IupGetHandle(luaL_checkstring(L, 1))); }

int L_GetLanguage(lua_State* L)
{
    PushStringOrNil(L, IupGetLanguage());
    return 1;
}

int L_GetName(lua_State* L)
{
    PushStringOrNil(L, IupGetName(iuplua_checkihandle(L, 1)));
    return 1;
}

int L_Help(lua_State* L)
{
    IupHelp(luaL_checkstring(L, 1));
    return 0;
}

int L_LoopStep(lua_State* L)
{
    lua_pushnumber(L, IupLoopStep());
    return 1;
}

int L_MainLoop(lua_State* L)
{
    lua_pushnumber(L, IupMainLoop());
    return 1;
}

int L_Map(lua_State* L)
{
    IupMap(iuplua_checkihandle(L, 1));
    lua_pushnumber(L, 0);
    return 1;
}

int L_MapFont(lua_State* L)
{
    PushStringOrNil(L, IupMapFont(luaL_checkstring(L, 1)));
    return 1;
}

int L_UnMapFont(lua_State* L)
{
    PushStringOrNil(L, IupUnMapFont(luaL_checkstring(L, 1)));
    return 1;
}

int L_NextField(lua_State* L) { return PushHandleResult(L, IupNextField(iuplua_checkihandle(L, 1))); }
int L_PreviousField(lua_State* L) { return PushHandleResult(L, IupPreviousField(iuplua_checkihandle(L, 1))); }

// Chooses by the type of the third argument: nil or nothing clears the attribute, a userdata is
// stored as an address and other values as text. The branches also keep the registry anchor in
// step, so that a userdata replaced by something else can be collected. StoreAttribute in
// kFunctions is the same function.
int L_SetAttribute(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* name = luaL_checkstring(L, 2);
    const int t = lua_type(L, 3);
    if (t == LUA_TNIL || t == LUA_TNONE) {
        if (iupIsPointerAttribute(name))
            DropPointerRef(L, self, name);
        IupStoreAttribute(self, name, nullptr);
    } else if (t == LUA_TUSERDATA || t == LUA_TLIGHTUSERDATA) {
        // A pointer is stored only under the pointer-valued names; a full userdata is kept
        // alive for as long as the element holds it.
        if (!iupIsPointerAttribute(name))
            return luaL_error(L, "attribute '%s' does not take a pointer", name);
        // The new userdata is anchored before its address is stored. A light userdata is a plain
        // address with nothing to keep alive, so it only drops the old anchor.
        if (t == LUA_TUSERDATA)
            KeepPointerRef(L, self, name, 3);
        else
            DropPointerRef(L, self, name);
        IupSetAttribute(self, name, static_cast<const char*>(lua_touserdata(L, 3)));
    } else {
        if (iupIsPointerAttribute(name))
            DropPointerRef(L, self, name);
        // lua_tostring also accepts numbers, so 12 is stored as the text 12; a boolean, table or
        // function yields null and raises the argument error.
        const char* value = lua_tostring(L, 3);
        if (!value)
            return luaL_argerror(L, 3, "string expected");
        IupStoreAttribute(self, name, value);
    }
    return 0;
}

int L_SetAttributes(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    return PushHandleResult(L, IupSetAttributes(self, luaL_checkstring(L, 2)));
}

// Answers 1 when the status text has c at the 1-based position pos, else nil. For isbutton1 the
// position is 3, so a text with '1' as its third character gives 1. The length test comes first,
// so a shorter text gives nil without a read past its end; pos must be at least 1.
int StatusChar(lua_State* L, size_t pos, char c)
{
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    if (len >= pos && s[pos - 1] == c)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int L_isbutton1(lua_State* L) { return StatusChar(L, 3, '1'); }
int L_isbutton2(lua_State* L) { return StatusChar(L, 4, '2'); }
int L_isbutton3(lua_State* L) { return StatusChar(L, 5, '3'); }
int L_isshift(lua_State* L) { return StatusChar(L, 1, 'S'); }
int L_iscontrol(lua_State* L) { return StatusChar(L, 2, 'C'); }
int L_isdouble(lua_State* L) { return StatusChar(L, 6, 'D'); }

int L_GetParent(lua_State* L) { return PushHandleResult(L, IupGetParent(iuplua_checkihandle(L, 1))); }

int L_GetNextChild(lua_State* L)
{
    Ihandle* parent = iuplua_checkihandle(L, 1);
    Ihandle* child = iuplua_testihandle(L, 2);
    // Another parent's child has no next child here.
    if (child && IupGetParent(child) != parent)
        return PushHandleResult(L, nullptr);
    return PushHandleResult(L, IupGetNextChild(parent, child));
}

int L_VersionNumber(lua_State* L)
{
    lua_pushnumber(L, IupVersionNumber());
    return 1;
}

int L_GetBrother(lua_State* L) { return PushHandleResult(L, IupGetBrother(iuplua_checkihandle(L, 1))); }

int L_SetFocus(lua_State* L)
{
    Ihandle* self = iuplua_testihandle(L, 1);
    return PushHandleResult(L, self ? IupSetFocus(self) : nullptr);
}

int L_SetGlobal(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    IupStoreGlobal(name, luaL_checkstring(L, 2));
    return 0;
}

int L_SetHandle(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    Ihandle* self = iuplua_checkihandle(L, 2);
    return PushHandleResult(L, IupSetHandle(name, self));
}

int IdleCallback(Ihandle*) { return iuplua_idle(); }

int L_SetIdle(lua_State* L)
{
    // The script's function lives in a global that iuplua_idle reads at each run; the toolkit
    // knows just the C function IdleCallback. Nil removes that C function and leaves the global as
    // it was.
    if (lua_isnoneornil(L, 1)) {
        IupSetFunction("iup-idle", nullptr);
    } else {
        lua_pushvalue(L, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, "_IUP_LUA_IDLE_FUNC_");
        IupSetFunction("iup-idle", IdleCallback);
    }
    return 0;
}

int L_SetLanguage(lua_State* L)
{
    IupSetLanguage(luaL_checkstring(L, 1));
    return 0;
}

int L_Refresh(lua_State* L)
{
    IupRefresh(iuplua_checkihandle(L, 1));
    return 0;
}

int L_StoreGlobal(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    IupStoreGlobal(name, luaL_checkstring(L, 2));
    return 0;
}

int L_GetFromC(lua_State* L)
{
    // The last argument is used, so extra values before the table do no harm. Its first entry must
    // be a real string: the type test refuses numbers, which lua_tostring would have converted.
    const int n = lua_gettop(L);
    if (n < 1 || !lua_istable(L, n))
        return luaL_error(L, "IupGetFromC: wrong arguments to function");
    lua_rawgeti(L, n, 1);
    if (lua_type(L, -1) != LUA_TSTRING)
        return luaL_error(L, "IupGetFromC: wrong arguments to function");
    return PushHandleResult(L, IupGetHandle(lua_tostring(L, -1)));
}

int L_xCODE(lua_State* L)
{
    // Sets bit 0x100 on the key code, the bit that isxkey tests: 65 becomes 321. For 321 isxkey
    // answers 256 and for 65 it answers 0, a number in both cases and not a boolean.
    lua_pushnumber(L, CheckInt(L, 1) | 0x100);
    return 1;
}

int L_isxkey(lua_State* L)
{
    lua_pushnumber(L, CheckInt(L, 1) & 0x100);
    return 1;
}

int L_iupGetTable(lua_State* L)
{
    iuplua_pushobject(L, iuplua_checkihandle(L, 1));
    return 1;
}

// Ties a script object to the element through a registry reference, stored in an attribute as
// reference + 1 so that 0 or a missing attribute means none. Reference 7 is stored as 8, and
// iuplua_pushobject subtracts the 1 again. The element's previous reference is released first, or
// its object would stay in the registry for good.
int L_iupSetTable(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const int old = iupGetEnvInt(self, "iuplua_object_table");
    if (old > 0)
        luaL_unref(L, LUA_REGISTRYINDEX, old - 1);
    // Pads a missing second argument with nil. luaL_ref answers a negative number for nil, so the
    // test below then clears the attribute.
    lua_settop(L, lua_gettop(L) < 2 ? 2 : lua_gettop(L));
    lua_pushvalue(L, -1);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    if (ref >= 0)
        IupSetfAttribute(self, "iuplua_object_table", "%d", ref + 1);
    else
        IupStoreAttribute(self, "iuplua_object_table", nullptr);
    return 0;
}

int L_iupluaSetClass(lua_State* L)
{
    // The class name is the last argument and the object the one before it. A missing or nil name
    // changes nothing, while an unknown one raises an error. Going through the C call lets a
    // userdata get a metatable, which Lua's own setmetatable refuses.
    const int n = lua_gettop(L);
    if (n < 2 || lua_isnil(L, n))
        return 0;
    lua_pushvalue(L, n);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1))
        return luaL_error(L, "invalid class name");
    lua_setmetatable(L, n - 1);
    return 0;
}

// Creates the class as a registry table under its name, with the name also in its field class,
// where iupluaClass finds it. A second call with the same name installs a new table, and objects
// made earlier keep the old one; for the handle class TestHandle would then no longer match them.
int L_iupluaNewClass(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_newtable(L);
    lua_pushstring(L, name);
    lua_setfield(L, -2, "class");
    lua_setfield(L, LUA_REGISTRYINDEX, name);
    return 0;
}

int L_iupluaSetMethod(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* method = luaL_checkstring(L, 2);
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    if (!lua_istable(L, -1))
        return luaL_error(L, "invalid class name");
    lua_pushvalue(L, 3);
    lua_setfield(L, -2, method);
    return 0;
}

int L_iupluaClass(lua_State* L)
{
    const int t = lua_type(L, 1);
    if ((t == LUA_TTABLE || t == LUA_TUSERDATA) && lua_getmetatable(L, 1) && lua_istable(L, -1)) {
        lua_getfield(L, -1, "class");
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int L_iupluaCompareIhandle(lua_State* L)
{
    Ihandle* a = iuplua_testihandle(L, 1);
    Ihandle* b = iuplua_testihandle(L, 2);
    // iuplua_pushihandle makes a new userdata at each push, so two handles of one element are
    // different Lua values; this compares the element addresses instead. Two nil or deleted
    // handles compare as false.
    lua_pushboolean(L, a && a == b);
    return 1;
}

int L_SetDefaultFontSize(lua_State* L)
{
    IupSetDefaultFontSize(float(luaL_checknumber(L, 1)));
    return 0;
}

// The default font loads its pages through the renderer: without a supervisor there is none.
AFont* DefaultFont() { return g_supervisor ? AFont::GetDefaultFont() : nullptr; }

int L_AddFontTexture(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    // Without a supervisor the texture is not loaded and the script gets nil, the same answer as
    // for a negative page.
    const int page = DefaultFont() ? AFont::AddFontTexture(name) : -1;
    if (page < 0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, page);
    return 1;
}

int L_AddFontGlyph(lua_State* L)
{
    AFontGlyph glyph{};
    glyph.texid = int8_t(CheckInt(L, 1));
    // The glyph spans its whole texture, from 0 to 1 in both directions.
    glyph.u0 = glyph.v0 = 0;
    glyph.u1 = glyph.v1 = 1;
    lua_pushnumber(L, DefaultFont() ? AFont::AddFontGlyph(glyph) : 0);
    return 1;
}

int FieldInt(lua_State* L, int index, const char* name)
{
    lua_getfield(L, index, name);
    const int v = ToInt(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

float FieldFloat(lua_State* L, int index, const char* name)
{
    lua_getfield(L, index, name);
    const float v = float(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

int L_UpdateFontGlyph(lua_State* L)
{
    // Just the low byte counts, so 321 addresses glyph 65. The table holds one entry table per
    // glyph height; entries that are not tables are skipped, and fields that are missing read as
    // 0.
    const int code = CheckInt(L, 1) & 0xff;
    luaL_checktype(L, 2, LUA_TTABLE);
    if (code < 32 || !DefaultFont())  // no glyph below the space
        return 0;
    const int n = int(lua_objlen(L, 2));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 2, i);
        if (lua_istable(L, -1)) {
            const int e = lua_gettop(L);
            AFontGlyph g{};
            // The two casts keep the low byte: 200 is stored as -56 and reads as 200 again when
            // cast back to uint8_t.
            g.texid = int8_t(uint8_t(FieldInt(L, e, "texid")));
            g.advance = int8_t(uint8_t(FieldInt(L, e, "advance")));
            g.totalwidth = int8_t(uint8_t(FieldInt(L, e, "totalwidth")));
            g.tracking = int8_t(uint8_t(FieldInt(L, e, "tracking")));
            g.u0 = FieldFloat(L, e, "u0");
            g.v0 = FieldFloat(L, e, "v0");
            g.u1 = FieldFloat(L, e, "u1");
            g.v1 = FieldFloat(L, e, "v1");
            AFont::UpdateFontGlyph(code, g, FieldInt(L, e, "height"));
        }
        lua_pop(L, 1);
    }
    return 0;
}

int L_GetFontGlyphHeights(lua_State* L)
{
    AFont* font = DefaultFont();
    if (!font)
        return 0;
    // Lua guarantees a C function just 20 free stack slots, and one number is pushed per glyph
    // set, so room is reserved first. The script receives them as separate results.
    luaL_checkstack(L, int(font->m_sets.size()) + 1, "too many glyph sets");
    for (const AFontGlyphSet& set : font->m_sets)
        lua_pushnumber(L, set.size);
    return int(font->m_sets.size());
}

int L_ChangeFont(lua_State* L)
{
    AFont* font = DefaultFont();
    lua_pushboolean(L, lua_type(L, 1) == LUA_TSTRING && font && font->LoadFont(lua_tostring(L, 1)));
    return 1;
}

int L_GetCurrentFont(lua_State* L)
{
    AFont* font = DefaultFont();
    lua_pushstring(L, font ? font->m_name : "");
    return 1;
}

// A missing or nil argument turns into IUPKR_ANIM_CURRENT, so a script can leave out the values it
// does not want to give.
int OptAnim(lua_State* L, int index)
{
    return lua_isnoneornil(L, index) ? IUPKR_ANIM_CURRENT : CheckInt(L, index);
}

int L_Animate(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    int v[8];
    // Script arguments 2 to 9 fill the eight values; duration and mode follow as 10 and 11 and are
    // 0 when missing.
    for (int i = 0; i < 8; ++i)
        v[i] = OptAnim(L, 2 + i);
    const int duration = ToInt(lua_tonumber(L, 10));
    const int mode = ToInt(lua_tonumber(L, 11));
    IupAnimate(self, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], unsigned(duration), mode);
    return 0;
}

// iup.DoDragDrop (value, handle, effects): starts a drag of the value from the handle's widget;
// answers the last argument. An element without a widget starts nothing.
int L_DoDragDrop(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 2);
    const int effects = ToInt(lua_tonumber(L, 3));
    ZRWnd* widget = static_cast<ZRWnd*>(self->handle);
    if (!widget) {
        LogPrintf("iup.DoDragDrop: the element of type %s is not mapped; no drag started\n", IupGetType(self));
        return 1;
    }
    lua_pushvalue(L, 1);
    // luaL_ref pops the copy pushed above and keeps the dragged value reachable through the
    // registry. The stack is then as the script left it, so returning 1 hands back the last
    // argument.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    iupkrDragStart(L, ref, uintptr_t(widget->m_id), effects);
    return 1;
}

int L_CancelDragDrop(lua_State*)
{
    iupkrDragCancel();
    return 0;
}

int L_IsValid(lua_State* L)
{
    lua_pushboolean(L, iuplua_testihandle(L, 1) != nullptr);
    return 1;
}

int L_Hide(lua_State* L)
{
    lua_pushnumber(L, IupHide(iuplua_checkihandle(L, 1)));
    return 1;
}

int L_Show(lua_State* L)
{
    lua_pushnumber(L, IupShow(iuplua_checkihandle(L, 1)));
    return 1;
}

int L_ShowXY(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    // x is read in its own statement because C++ does not fix the order in which call arguments
    // are evaluated; a bad second argument is thus reported before a bad third. L_Popup,
    // L_ForceControlVisible and L_Message do the same.
    const int x = CheckInt(L, 2);
    lua_pushnumber(L, IupShowXY(self, x, CheckInt(L, 3)));
    return 1;
}

int L_Popup(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const int x = CheckInt(L, 2);
    lua_pushnumber(L, IupPopup(self, x, CheckInt(L, 3)));
    return 1;
}

int L_Message(lua_State* L)
{
    const char* title = luaL_checkstring(L, 1);
    IupMessage(title, luaL_checkstring(L, 2));
    return 0;
}

int L_GetCapture(lua_State* L) { return PushHandleResult(L, IupGetCapture()); }
int L_SetCapture(lua_State* L) { return PushHandleResult(L, IupSetCapture(iuplua_checkihandle(L, 1))); }

int L_ReleaseCapture(lua_State* L)
{
    IupReleaseCapture(iuplua_checkihandle(L, 1));
    return 0;
}

int L_SetOwner(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    IupSetOwner(self, iuplua_checkihandle(L, 2));
    return 0;
}

int L_ForceControlVisible(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const int x = CheckInt(L, 2);
    lua_pushnumber(L, IupForceControlVisible(self, x, CheckInt(L, 3)));
    return 1;
}

int L_EndForceControlVisible(lua_State* L)
{
    lua_pushnumber(L, IupEndForceControlVisible(iuplua_checkihandle(L, 1)));
    return 1;
}

// The typed text of a "text" element's widget (a password text shows asterisks but keeps what
// was typed); nothing for other kinds or a text without widget.
int L_RetrievePassword(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    // The type test has to come before the cast: handle is an untyped pointer, and reading another
    // widget as a ZRiupEdit would be undefined. Returning 0 gives the script no result at all.
    if (self->type != TEXT_ || !self->handle)
        return 0;
    const char* text = static_cast<ZRiupEdit*>(static_cast<ZRWnd*>(self->handle))->GetBuffer();
    lua_pushstring(L, text ? text : "");
    return 1;
}

// The functions that iuplua_open copies into the iup table, up to the null pair that ends the
// list. LoadImage and SaveImage are not here; iupimlua_open adds them.
const luaL_Reg kFunctions[] = {
    {"Append", L_Append},
    {"Destroy", L_Destroy},
    {"Detach", L_Detach},
    {"Flush", L_Flush},
    {"Version", L_Version},
    {"GetAttribute", L_GetAttribute},
    {"GetAttributeData", L_GetAttributeData},
    {"GetAttributes", L_GetAttributes},
    {"GetDialog", L_GetDialog},
    {"GetFocus", L_GetFocus},
    {"GetCapture", L_GetCapture},
    {"GetType", L_GetType},
    {"GetGlobal", L_GetGlobal},
    {"GetHandle", L_GetHandle},
    {"GetLanguage", L_GetLanguage},
    {"GetName", L_GetName},
    {"Help", L_Help},
    {"Hide", L_Hide},
    {"Load", iupluaLoad},
    {"LoopStep", L_LoopStep},
    {"MainLoop", L_MainLoop},
    {"Map", L_Map},
    {"MapFont", L_MapFont},
    {"Message", L_Message},
    {"GetText", iupluaGetText},
    {"NextField", L_NextField},
    {"Popup", L_Popup},
    {"PreviousField", L_PreviousField},
    {"SetAttribute", L_SetAttribute},
    {"SetAttributes", L_SetAttributes},
    {"isbutton1", L_isbutton1},
    {"isbutton2", L_isbutton2},
    {"isbutton3", L_isbutton3},
    {"isshift", L_isshift},
    {"iscontrol", L_iscontrol},
    {"isdouble", L_isdouble},
    {"GetParent", L_GetParent},
    {"SetOwner", L_SetOwner},
    {"GetNextChild", L_GetNextChild},
    {"VersionNumber", L_VersionNumber},
    {"GetBrother", L_GetBrother},
    {"SetFocus", L_SetFocus},
    {"SetCapture", L_SetCapture},
    {"ReleaseCapture", L_ReleaseCapture},
    {"SetGlobal", L_SetGlobal},
    {"SetHandle", L_SetHandle},
    {"SetIdle", L_SetIdle},
    {"SetLanguage", L_SetLanguage},
    {"Show", L_Show},
    {"Refresh", L_Refresh},
    {"ShowXY", L_ShowXY},
    {"StoreAttribute", L_SetAttribute},
    {"StoreGlobal", L_StoreGlobal},
    {"UnMapFont", L_UnMapFont},
    {"Scanf", iupluaScanf},
    {"GetFromC", L_GetFromC},
    {"xCODE", L_xCODE},
    {"isxkey", L_isxkey},
    {"iupGetTable", L_iupGetTable},
    {"iupSetTable", L_iupSetTable},
    {"iupluaSetClass", L_iupluaSetClass},
    {"iupluaNewClass", L_iupluaNewClass},
    {"iupluaSetMethod", L_iupluaSetMethod},
    {"iupluaClass", L_iupluaClass},
    {"iupluaCompareIhandle", L_iupluaCompareIhandle},
    {"SetDefaultFontSize", L_SetDefaultFontSize},
    {"AddFontTexture", L_AddFontTexture},
    {"AddFontGlyph", L_AddFontGlyph},
    {"UpdateFontGlyph", L_UpdateFontGlyph},
    {"GetFontGlyphHeights", L_GetFontGlyphHeights},
    {"ChangeFont", L_ChangeFont},
    {"GetCurrentFont", L_GetCurrentFont},
    {"Animate", L_Animate},
    {"DoDragDrop", L_DoDragDrop},
    {"CancelDragDrop", L_CancelDragDrop},
    {"EndForceControlVisible", L_EndForceControlVisible},
    {"ForceControlVisible", L_ForceControlVisible},
    {"RetrievePassword", L_RetrievePassword},
    {"IsValid", L_IsValid},
    {nullptr, nullptr},
};

void RunBindingFile(lua_State* L, const char* filename)
{
    const int top = lua_gettop(L);
    // A file that fails to load or run is printed and opening goes on; the final lua_settop
    // removes the error value.
    if (LuaLoadFile(L, filename) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        const char* msg = lua_tostring(L, -1);
        std::printf("lua error: %s\n", msg ? msg : "(error with no message)");
    }
    lua_settop(L, top);
}

int L_LoadImage(lua_State* L)
{
    const int n = lua_gettop(L);
    if (n < 1 || lua_type(L, n) != LUA_TSTRING) {
        lua_pushnil(L);
        return 1;
    }
    Ihandle* image = IupLoadImage(lua_tostring(L, n));
    // Stores the state in the image, since iuplua_getstate finds the state of an element through
    // that attribute.
    if (image)
        iuplua_setstate(L, image);
    iuplua_pushihandle(L, image);
    return 1;
}

int L_SaveImage(lua_State* L)
{
    Ihandle* self = iuplua_checkihandle(L, 1);
    const char* file = luaL_checkstring(L, 2);
    const char* format = luaL_checkstring(L, 3);
    lua_pushnumber(L, IupSaveImage(self, file, format));
    return 1;
}

}  // namespace

// ---- state, handles, objects ----

void iuplua_enteriup(lua_State* L)
{
    // Leaves the old globals table on the stack and makes iup the global table, so that global
    // names a binding file assigns land in iup. iuplua_leaveiup pops that saved table from the
    // top, so the code between the two must leave the stack balanced.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    lua_replace(L, LUA_GLOBALSINDEX);
}

void iuplua_leaveiup(lua_State* L) { lua_replace(L, LUA_GLOBALSINDEX); }

Ihandle* iuplua_testihandle(lua_State* L, int index)
{
    const char* why = nullptr;
    return TestHandle(L, index, &why);
}

Ihandle* iuplua_checkihandle(lua_State* L, int index)
{
    const char* why = nullptr;
    Ihandle* self = TestHandle(L, index, &why);
    if (!self) {
        LuaReportMessage(L, why);
        // luaL_argerror does not return, so callers never see a null element. The message is
        // reported before that, while control is still here.
        luaL_argerror(L, index, why);
    }
    return self;
}

void iuplua_pushihandle(lua_State* L, Ihandle* self)
{
    if (!self) {
        lua_pushnil(L);
        return;
    }
    // The serial is read from the element, so self must still be alive here. The userdata holds
    // just the address and serial; several of them may stand for one element.
    LuaHandle* h = static_cast<LuaHandle*>(lua_newuserdata(L, sizeof(LuaHandle)));
    h->self = self;
    h->serial = self->serial;
    lua_getfield(L, LUA_REGISTRYINDEX, kHandleClass);
    lua_setmetatable(L, -2);
}

Ihandle* iuplua_setstate(lua_State* L, Ihandle* self)
{
    if (self)
        IupSetAttribute(self, "lua5_state_context", reinterpret_cast<const char*>(L));
    return self;
}

// Both attributes are the element's own, never inherited, and no class or driver answers for
// them: every callback reads them straight from the element's table (their names hashed once),
// without asking the class and the driver's getters first.
namespace {

char* OwnAttribute(Ihandle* self, const char* name, uint32_t hash)
{
    return self && self->env ? static_cast<char*>(iupTableGetHashed(self->env, name, hash)) : nullptr;
}

}  // namespace

lua_State* iuplua_getstate(Ihandle* self)
{
    static const uint32_t hash = iupTableHash("lua5_state_context");
    return reinterpret_cast<lua_State*>(OwnAttribute(self, "lua5_state_context", hash));
}

void iuplua_pushobject(lua_State* L, Ihandle* self)
{
    static const uint32_t hash = iupTableHash("iuplua_object_table");
    const char* ref = OwnAttribute(self, "iuplua_object_table", hash);
    // Pushes exactly one value, which the callers' frame arithmetic needs. Without the attribute
    // the index is 0 - 1 = -1, Lua's reference for nil, and the push is nil.
    lua_rawgeti(L, LUA_REGISTRYINDEX, (ref ? std::atoi(ref) : 0) - 1);
}

void iupluaFreeObject(Ihandle* self)
{
    // Works in the default state, not the one stored in the element. Clearing the attribute after
    // luaL_unref matters: the slot may be given to another object, and a second release would take
    // it away from that one.
    lua_State* L = reinterpret_cast<lua_State*>(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"));
    if (!L || !self)
        return;
    const int ref = iupGetEnvInt(self, "iuplua_object_table");
    if (ref > 0) {
        luaL_unref(L, LUA_REGISTRYINDEX, ref - 1);
        IupStoreAttribute(self, "iuplua_object_table", nullptr);
    }
    DropPointerRef(L, self, nullptr);
}

// The edit's script hooks (iup.editclickhandler, iup.dblclickhandler): looked up at each use,
// skipped when they are not functions; the answer is an integer, IUP_DEFAULT when the result
// is not a number.
int iupluaScriptHook(Ihandle* self, const char* name, int nargs, const int* args, int* answer)
{
    lua_State* L = self ? iuplua_getstate(self) : nullptr;
    if (!L)
        return 0;
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    if (!lua_istable(L, -1)) {
        lua_settop(L, top);
        return 0;
    }
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return 0;
    }
    iuplua_pushobject(L, self);
    for (int i = 0; i < nargs; i++)
        lua_pushnumber(L, args[i]);
    // A failed call also leaves one value, the error result, so the read below serves both
    // outcomes. The return value 1 tells the caller that a hook was called; on the returns of 0
    // answer is untouched.
    iuplua_call(L, nargs + 1, 1);
    *answer = lua_isnumber(L, -1) ? ToInt(lua_tonumber(L, -1)) : IUP_DEFAULT;
    lua_settop(L, top);
    return 1;
}

// Extends the installed driver by copying its table and adding the two Lua functions to the copy.
// The copy is static because the driver layer is given its address. Repeated calls do nothing once
// it is installed, and a driver that has its own freeLuaObject is left alone.
void iupluaInstallFreeObject()
{
    static IupDriver table;
    const IupDriver* installed = iupdrvInstalled();
    if (installed == &table)
        return;
    if (installed && installed->freeLuaObject)
        return;
    table = installed ? *installed : IupDriver{};
    table.freeLuaObject = iupluaFreeObject;
    table.scriptHook = iupluaScriptHook;
    iupdrvInstall(&table);
}

// ---- calls ----

int iuplua_toanswer(lua_State* L, int index)
{
    // Nil means the script gave no answer and becomes IUP_DEFAULT; other values that are not
    // numbers become 0.
    if (lua_isnil(L, index))
        return IUP_DEFAULT;
    return ToInt(lua_tonumber(L, index));
}

// Calls the function below nargs arguments with iup._ERRORMESSAGE as the message handler. On
// success nresults values replace function and arguments; on failure a single error value does,
// and the status is not 0.
int iuplua_call(lua_State* L, int nargs, int nresults)
{
    const int base = lua_gettop(L) - nargs;  // the function's index
    lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, "_ERRORMESSAGE");
    else
        lua_pushnil(L);
    lua_remove(L, -2);
    // With 5 values on the stack and 2 arguments the function is at 3. The handler slides in at 3
    // and the function moves to 4. If it is no function it still takes the slot, lua_pcall gets 0,
    // and the removal below works the same either way.
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, nresults, lua_isfunction(L, base) ? base : 0);
    lua_remove(L, base);
    return status;
}

int iuplua_popresult(lua_State* L)
{
    const int answer = iuplua_toanswer(L, -1);
    lua_pop(L, 1);
    return answer;
}

const char* iuplua_optstring(lua_State* L, int index, const char* def)
{
    if (lua_isnoneornil(L, index))
        return def;
    return luaL_checkstring(L, index);
}

char** iuplua_checkstringarray(lua_State* L, int index)
{
    luaL_checktype(L, index, LUA_TTABLE);
    const int n = int(lua_objlen(L, index));
    // One slot more than the entries, zeroed by calloc, so the array ends with a null pointer. The
    // caller owns the array and its strings and frees them with free; a string whose allocation
    // failed also shows as null.
    char** out = static_cast<char**>(std::calloc(size_t(n) + 1, sizeof(char*)));
    if (!out)
        return nullptr;
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // An entry that is neither a string nor a number becomes the empty text.
        if (!s) {
            s = "";
            len = 0;
        }
        out[i - 1] = static_cast<char*>(std::malloc(len + 1));
        if (out[i - 1]) {
            std::memcpy(out[i - 1], s, len);
            out[i - 1][len] = '\0';
        }
        lua_pop(L, 1);
    }
    return out;
}

int* iuplua_checkintarray(lua_State* L, int index)
{
    luaL_checktype(L, index, LUA_TTABLE);
    const int n = int(lua_objlen(L, index));
    int* out = static_cast<int*>(std::calloc(size_t(n) + 1, sizeof(int)));
    if (!out)
        return nullptr;
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        // Entries that are not numbers become 0, the same value as the extra last slot, so the
        // array itself does not tell its length.
        out[i - 1] = ToInt(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

Ihandle** iuplua_checkihandlearray(lua_State* L, int index)
{
    luaL_checktype(L, index, LUA_TTABLE);
    const int n = int(lua_objlen(L, index));
    // Check every entry before allocating, so a raised error leaks nothing.
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        iuplua_checkihandle(L, -1);
        lua_pop(L, 1);
    }
    Ihandle** out = static_cast<Ihandle**>(std::calloc(size_t(n) + 1, sizeof(Ihandle*)));
    if (!out)
        return nullptr;
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        out[i - 1] = iuplua_testihandle(L, -1);
        lua_pop(L, 1);
    }
    return out;
}

// Takes the result of a load: at status 0 the chunk is on top and is run here, otherwise the error
// message is. Either way that one value is consumed, and load and run errors go through the same
// reporting.
int iuplua_report(lua_State* L, int status)
{
    if (status == 0) {
        const int chunk = lua_gettop(L);
        lua_pushstring(L, "_TRACEBACK");
        lua_rawget(L, LUA_GLOBALSINDEX);
        const bool handler = lua_isfunction(L, -1);
        if (handler)
            lua_insert(L, chunk);
        else
            lua_pop(L, 1);
        status = lua_pcall(L, 0, 0, handler ? chunk : 0);
        // After a success the handler is the top value; after a failure the error message lies
        // above it, so the handler is at -2.
        if (handler)
            lua_remove(L, status == 0 ? -1 : -2);
        if (status == 0)
            return 0;
    }
    const char* msg = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error with no message)";
    lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, "_ERRORMESSAGE");
    else
        lua_pushnil(L);
    lua_remove(L, -2);
    if (!lua_isnil(L, -1)) {
        lua_pushstring(L, msg);
        lua_call(L, 1, 0);
    } else {
        lua_pop(L, 1);
        std::puts(msg);
    }
    // The message is popped last because msg points into that Lua string, which must stay on the
    // stack while it is in use.
    lua_pop(L, 1);
    return status;
}

int iuplua_dostring(lua_State* L, const char* text, const char* chunkname)
{
    return iuplua_report(L, luaL_loadbuffer(L, text, std::strlen(text), chunkname));
}

int iuplua_idle()
{
    lua_State* L = reinterpret_cast<lua_State*>(IupGetGlobal("_IUP_LUA_DEFAULT_STATE"));
    if (!L)
        return IUP_DEFAULT;
    lua_getfield(L, LUA_GLOBALSINDEX, "_IUP_LUA_IDLE_FUNC_");
    // An error in the idle function is dropped and answered with IUP_DEFAULT, so it does not reach
    // the toolkit's loop.
    if (lua_pcall(L, 0, 1, 0) != 0) {
        lua_pop(L, 1);
        return IUP_DEFAULT;
    }
    const int answer = ToInt(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return answer;
}

// ---- the callback bridge ----

bool iupluaPushDispatcher(Ihandle* self, const char* name, lua_State** out)
{
    // On true three values are on the stack: dispatcher, callback name and object. The caller adds
    // its arguments and counts two more in the call. On false nothing was pushed and out is null.
    lua_State* L = self ? iuplua_getstate(self) : nullptr;
    *out = L;
    if (!L)
        return false;
    lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    if (lua_istable(L, -1))
        lua_getfield(L, -1, "callbackhandler");
    else
        lua_pushnil(L);
    lua_remove(L, -2);
    lua_pushstring(L, name);
    iuplua_pushobject(L, self);
    return true;
}

// The names a trampoline reads, interned once in the program's state and kept in registry
// references (commonlua's LuaKeepName): each read is then a lua_rawgeti of the key and a
// lua_gettable, the same read as lua_getfield without hashing the name. Other states, and a
// state kept after these names were, read by name.
namespace {

struct CallbackNames {
    unsigned serial = 0;  // LuaKeptStateSerial of the state they were kept in
    int iup = LUA_NOREF;
    int errormessage = LUA_NOREF;
    int callbackhandler = LUA_NOREF;
} g_callbackNames;

void KeepCallbackNames(lua_State* L)
{
    // Cleared first, so that a state without a kept serial leaves serial at 0 and BeginCallback
    // falls back to reading by name.
    g_callbackNames = CallbackNames{};
    const unsigned serial = LuaKeptStateSerial(L);
    if (!serial)
        return;
    g_callbackNames.iup = LuaKeepName(L, "iup");
    g_callbackNames.errormessage = LuaKeepName(L, "_ERRORMESSAGE");
    g_callbackNames.callbackhandler = LuaKeepName(L, "callbackhandler");
    g_callbackNames.serial = serial;
}

}  // namespace

// A trampoline's frame, from the bottom: the iup table, its message handler _ERRORMESSAGE,
// the dispatcher, the callback's name, the element's object, then the callback's arguments.
// One read of iup serves both fields, and the handler lies below the call from the start (no
// insertion, no second lookup); the frame goes in one step at the end.
namespace {

bool BeginCallback(Ihandle* self, const char* name, IupluaCallbackName* keptName, lua_State** out)
{
    lua_State* L = self ? iuplua_getstate(self) : nullptr;
    *out = L;
    if (!L)
        return false;
    // The references index one state's registry, so the serials must match; in another state the
    // same numbers could name unrelated values.
    const bool kept = g_callbackNames.serial && LuaKeptStateSerial(L) == g_callbackNames.serial;
    if (kept) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, g_callbackNames.iup);
        lua_gettable(L, LUA_GLOBALSINDEX);
    } else {
        lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    }
    if (lua_istable(L, -1)) {
        if (kept) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, g_callbackNames.errormessage);
            lua_gettable(L, -2);
            lua_rawgeti(L, LUA_REGISTRYINDEX, g_callbackNames.callbackhandler);
            lua_gettable(L, -3);
        } else {
            lua_getfield(L, -1, "_ERRORMESSAGE");
            lua_getfield(L, -2, "callbackhandler");
        }
    } else {
        // Two nils stand in for the handler and dispatcher, because iupluaEndCallback counts its
        // positions on a frame of fixed shape. Calling the nil then fails inside lua_pcall.
        lua_pushnil(L);
        lua_pushnil(L);
    }
    if (kept && keptName) {
        // The caller's name object outlives a Lua state. When its serial is from an earlier one,
        // the name is kept again in this state before its reference is used.
        if (keptName->serial != g_callbackNames.serial) {
            keptName->ref = LuaKeepName(L, name);
            keptName->serial = g_callbackNames.serial;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, keptName->ref);
    } else {
        lua_pushstring(L, name);
    }
    iuplua_pushobject(L, self);
    return true;
}

}  // namespace

bool iupluaBeginCallback(Ihandle* self, const char* name, lua_State** out)
{
    return BeginCallback(self, name, nullptr, out);
}

bool iupluaBeginCallback(Ihandle* self, IupluaCallbackName& name, lua_State** out)
{
    return BeginCallback(self, name.text, &name, out);
}

int iupluaEndCallback(lua_State* L, int nargs)
{
    // With 2 arguments the handler is at -6: below two arguments, object, name and dispatcher. The
    // call passes nargs + 2 values because name and object go in front of the arguments.
    const int handler = -(nargs + 4);  // below the arguments, the object, the name and the dispatcher
    lua_pcall(L, nargs + 2, 1, lua_isfunction(L, handler) ? handler : 0);
    // The result, or what stands in its place after an error: nil answers IUP_DEFAULT, anything
    // else its number (0 when it is none).
    const lua_Number n = lua_tonumber(L, -1);
    const int answer = n == 0 && lua_isnil(L, -1) ? IUP_DEFAULT : ToInt(n);
    // Removes the result, the handler and the iup table, which leaves the stack as it was before
    // iupluaBeginCallback.
    lua_pop(L, 3);
    return answer;
}

// ---- opening ----

void iuplua_open(lua_State* L)
{
    KeepCallbackNames(L);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_GLOBALSINDEX, "iup");
    // A null library name makes luaL_register fill the table on top of the stack, which is the new
    // iup table.
    luaL_register(L, nullptr, kFunctions);
    lua_newtable(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    // Names not found in iup are looked up in the real globals. The binding files need this, since
    // they run with iup as their global table and would otherwise miss Lua's standard functions.
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    iuplua_enteriup(L);
    // Globals now means iup, so the function just registered is found here. The handle class has
    // to exist before the binding files run, as handles pushed without its metatable would fail
    // TestHandle.
    lua_getfield(L, LUA_GLOBALSINDEX, "iupluaNewClass");
    lua_pushstring(L, kHandleClass);
    lua_call(L, 1, 0);
    IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(L));
    RunBindingFile(L, "lua/iup/iuplua.lua");
    RunBindingFile(L, "lua/iup/constants.lua");
    iuplua_leaveiup(L);

    // Runs after iuplua_leaveiup, with the real globals back in place.
    iupluaOpenControls(L);
}

void iupimlua_open(lua_State* L)
{
    lua_getfield(L, LUA_GLOBALSINDEX, "iup");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, L_LoadImage);
        lua_setfield(L, -2, "LoadImage");
        lua_pushcfunction(L, L_SaveImage);
        lua_setfield(L, -2, "SaveImage");
    }
    lua_pop(L, 1);
}

void iupluaRunQuiet(lua_State* L, const char* filename)
{
    const int top = lua_gettop(L);
    // LUA_MULTRET accepts whatever number of results the file returns; lua_settop below drops
    // them, or the error value.
    if (LuaLoadFile(L, filename) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        // Without its file a control's scripts cannot build it: the file and the reason go
        // to the game log, or the dialogs that need it would vanish without a word.
        const char* msg = lua_tostring(L, -1);
        LogPrintf("Control file %s did not run: %s\n", filename ? filename : "(none)", msg ? msg : "(no message)");
    }
    lua_settop(L, top);
}
