// The class binder: an engine class T becomes a Lua type whose instances are full userdata
// holding T itself. The class table (a global of the class name) holds the methods and is
// callable as the constructor; the instance metatable (in the registry under the class name)
// finds the methods, prints the instance and destroys it when Lua collects it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include <lua.hpp>

// Creates a full userdata of size bytes with the registry metatable className. With ref
// given, a registry reference to the userdata is stored there and the userdata is popped;
// without it the userdata stays on top. Returns the userdata's memory.
void* NewLuaUserdata(size_t size, lua_State* L, const char* className, int* ref = nullptr);

// 1 when the value at index is a userdata whose metatable is the registry metatable
// className; never raises.
int IsLuaUserdataOf(lua_State* L, int index, const char* className);

template <typename T>
class Luna {
public:
    struct RegType {
        const char* name;
        int (T::*mfunc)(lua_State*);
    };

    // The class T supplies className, the Lua class name, and methods, the method
    // list ending in a record with a null name.

    // The block inside the userdata: the object, then whether its constructor finished.
    // Only a finished object is ever destroyed.
    struct Holder {
        // Lua aligns userdata memory for a double, a pointer or a long.
        static_assert(alignof(T) <= alignof(double) && alignof(T) <= alignof(void*), "userdata alignment");
        alignas(T) unsigned char storage[sizeof(T)];
        bool constructed;
        T* object() { return std::launder(reinterpret_cast<T*>(storage)); }
    };

    static void Register(lua_State* L) {
        lua_newtable(L);  // class table
        const int methodTable = lua_gettop(L);
        luaL_newmetatable(L, T::className);  // instance metatable
        const int metatable = lua_gettop(L);

        lua_pushvalue(L, methodTable);
        lua_setfield(L, LUA_GLOBALSINDEX, T::className);

        lua_pushvalue(L, methodTable);
        lua_setfield(L, metatable, "__metatable");
        lua_pushvalue(L, methodTable);
        lua_setfield(L, metatable, "__index");
        lua_pushcfunction(L, tostring_T);
        lua_setfield(L, metatable, "__tostring");
        lua_pushcfunction(L, gc_T);
        lua_setfield(L, metatable, "__gc");

        lua_newtable(L);
        lua_pushcfunction(L, new_T);
        lua_setfield(L, -2, "__call");
        lua_setmetatable(L, methodTable);

        for (const RegType* l = T::methods; l->name; ++l) {
            lua_pushstring(L, l->name);
            lua_pushlightuserdata(L, const_cast<RegType*>(l));
            lua_pushcclosure(L, thunk, 1);
            lua_settable(L, IsInstanceMetamethod(l->name) ? metatable : methodTable);
        }
        lua_pop(L, 2);
    }

    // The instance at index, or the standard argument error "<class> expected". A finalised
    // instance can still be reached (a finaliser that stores it, or __gc called by hand): its
    // object is gone, and using it raises "<class>: the object was destroyed".
    static T* check(lua_State* L, int index) {
        Holder* h = static_cast<Holder*>(luaL_checkudata(L, index, T::className));
        if (!h->constructed) luaL_error(L, "%s: the object was destroyed", T::className);
        return h->object();
    }

    // Creates the userdata (no reference) and constructs T in it from the arguments; leaves
    // it on top. The engine's push functions use it.
    template <typename... Args>
    static T* push(lua_State* L, Args&&... args) {
        Holder* h = static_cast<Holder*>(NewLuaUserdata(sizeof(Holder), L, T::className));
        h->constructed = false;
        T* obj = new (h->storage) T(static_cast<Args&&>(args)...);
        h->constructed = true;
        return obj;
    }

    static bool IsInstanceMetamethod(const char* name) {
        static const char* const kNames[] = {"__add", "__sub", "__mul", "__div", "__unm", "__newindex"};
        for (const char* n : kNames)
            if (std::strcmp(n, name) == 0) return true;
        return false;
    }

private:
    static int new_T(lua_State* L) {
        lua_remove(L, 1);  // the class table
        const int nargs = lua_gettop(L);
        int ref = LUA_NOREF;
        Holder* h = static_cast<Holder*>(NewLuaUserdata(sizeof(Holder), L, T::className, &ref));
        h->constructed = false;
        // The constructor runs in a protected call with the arguments as they came, so that a
        // constructor that raises gives its reference back before the error goes on; the
        // unfinished object is skipped by __gc.
        lua_pushlightuserdata(L, h);
        lua_pushcclosure(L, construct_T, 1);
        lua_insert(L, 1);
        if (lua_pcall(L, nargs, 0, 0) != 0) {
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
            NameTheConstructor(L);
            return lua_error(L);
        }
        lua_settop(L, 0);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
        return 1;
    }
    // An argument error raised inside the protected call cannot know the name the script
    // called the constructor by; it gets the name this call has.
    static void NameTheConstructor(lua_State* L) {
        lua_Debug ar;
        const char* message = lua_tostring(L, -1);
        const char* unnamed = message ? std::strstr(message, " to '?'") : nullptr;
        if (!unnamed || !lua_getstack(L, 0, &ar) || !lua_getinfo(L, "n", &ar) || !ar.name) return;
        lua_pushlstring(L, message, size_t(unnamed - message));
        lua_pushfstring(L, " to '%s'%s", ar.name, unnamed + 7);
        lua_concat(L, 2);
        lua_remove(L, -2);
    }
    static int construct_T(lua_State* L) {
        Holder* h = static_cast<Holder*>(lua_touserdata(L, lua_upvalueindex(1)));
        new (h->storage) T(L);
        h->constructed = true;
        return 0;
    }
    static int thunk(lua_State* L) {
        T* obj = check(L, 1);
        lua_remove(L, 1);
        const RegType* l = static_cast<const RegType*>(lua_touserdata(L, lua_upvalueindex(1)));
        return (obj->*(l->mfunc))(L);
    }

    static int tostring_T(lua_State* L) {
        char buff[64];
        std::snprintf(buff, sizeof buff, "%p", lua_touserdata(L, 1));
        lua_pushfstring(L, "%s (%s)", T::className, buff);
        return 1;
    }

    static int gc_T(lua_State* L) {
        Holder* h = static_cast<Holder*>(lua_touserdata(L, 1));
        if (h && h->constructed) {
            h->constructed = false;
            h->object()->~T();
        }
        return 0;
    }
};
