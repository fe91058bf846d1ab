/*
 * Creates userdata with a registered class metatable and recognises it by comparing metatables
 * raw, so a foreign userdata, or one without a metatable, answers 0.
 */
#include "commonlua/luna.h"

void* NewLuaUserdata(size_t size, lua_State* L, const char* className, int* ref) {
    void* mem = lua_newuserdata(L, size);
    luaL_getmetatable(L, className);
    lua_setmetatable(L, -2);
    if (ref) *ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return mem;
}

int IsLuaUserdataOf(lua_State* L, int index, const char* className) {
    if (lua_type(L, index) != LUA_TUSERDATA) return 0;
    if (!lua_getmetatable(L, index)) return 0;
    luaL_getmetatable(L, className);
    const int same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}
