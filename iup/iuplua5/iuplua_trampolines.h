// The callback trampolines of the control openers: one macro per argument list, each making
// "<class>_<callback>" that pushes the callback's arguments and calls iup.callbackhandler
// through the bridge; and the table entry that registers a trampoline under its name.
#pragma once

#include "iup/iuplua5/iuplua.h"

// Opens a trampoline: it declares L for the rest of the body and returns IUP_DEFAULT from the
// enclosing function when there is nothing to call. It therefore needs a parameter named self and
// an int return type, and can stand only once, as a plain statement at the top of the body. The
// static gives each trampoline its own name object, initialised once; joining "" to the name makes
// anything but a string literal fail to compile.
#define KR_BEGIN(name)                               \
    static IupluaCallbackName s_callbackName{"" name}; /* a literal only */ \
    lua_State* L = nullptr;                          \
    if (!iupluaBeginCallback(self, s_callbackName, &L)) \
        return IUP_DEFAULT;

// The simplest form: the handler gets just the callback name and the object. The count given to
// iupluaEndCallback leaves those two out, hence 0.
#define T_V(cls, cb)                                  \
    int cls##_##cb(Ihandle* self)                     \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        return iupluaEndCallback(L, 0);               \
    }

// T_I(tree, k_any) defines tree_k_any and passes "k_any" to Lua, so the class is part of the
// registered name but not of the name a handler sees.
#define T_I(cls, cb)                                  \
    int cls##_##cb(Ihandle* self, int a)              \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, a);                         \
        return iupluaEndCallback(L, 1);               \
    }

// The number given to iupluaEndCallback must equal the number of pushes in the body. A mismatch
// would make the call take the wrong stack slots as its function and arguments.
#define T_II(cls, cb)                                 \
    int cls##_##cb(Ihandle* self, int a, int b)       \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        return iupluaEndCallback(L, 2);               \
    }

// Integers become Lua numbers in the order of the C parameters, as in the other integer forms.
#define T_III(cls, cb)                                \
    int cls##_##cb(Ihandle* self, int a, int b, int c) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        lua_pushnumber(L, c);                         \
        return iupluaEndCallback(L, 3);               \
    }

// A null text becomes nil here, so a handler can tell "no text" from an empty one. Called with 65
// and "Ab", the handler receives 65, Ab after the name and object.
#define T_IS(cls, cb)                                 \
    int cls##_##cb(Ihandle* self, int a, char* s)     \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, a);                         \
        if (s)                                        \
            lua_pushstring(L, s);                     \
        else                                          \
            lua_pushnil(L);                           \
        return iupluaEndCallback(L, 2);               \
    }

// The text comes first in C and in Lua, and null is nil as in T_IS. Called with "two", 2, 1, the
// handler receives two, 2, 1.
#define T_SII(cls, cb)                                \
    int cls##_##cb(Ihandle* self, char* s, int a, int b) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        if (s)                                        \
            lua_pushstring(L, s);                     \
        else                                          \
            lua_pushnil(L);                           \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        return iupluaEndCallback(L, 3);               \
    }

// A null text becomes an empty string here, not nil as in T_IS and T_SII. Changing a callback from
// one family to the other changes what its Lua handlers have to test for.
#define T_IIS(cls, cb)                                \
    int cls##_##cb(Ihandle* self, int a, int b, char* s) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        lua_pushstring(L, s ? s : "");                \
        return iupluaEndCallback(L, 3);               \
    }

// A character passed as one of the integers arrives as its code: '1' reaches the handler as the
// number 49, not as the text "1".
#define T_IIIIS(cls, cb)                              \
    int cls##_##cb(Ihandle* self, int a, int b, int c, int d, char* s) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        lua_pushnumber(L, c);                         \
        lua_pushnumber(L, d);                         \
        lua_pushstring(L, s ? s : "");                \
        return iupluaEndCallback(L, 5);               \
    }

// The delta is a double and keeps its fraction, so 1.5 arrives as 1.5. The C caller must really
// pass a double: the function is called through a cast pointer, where an int would not be
// converted.
#define T_DIIS(cls, cb)                               \
    int cls##_##cb(Ihandle* self, double delta, int a, int b, char* s) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, delta);                     \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        lua_pushstring(L, s ? s : "");                \
        return iupluaEndCallback(L, 4);               \
    }

// Unlike T_SII, which also starts with a text, null arrives as an empty string.
#define T_SIII(cls, cb)                               \
    int cls##_##cb(Ihandle* self, char* s, int a, int b, int c) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushstring(L, s ? s : "");                \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        lua_pushnumber(L, c);                         \
        return iupluaEndCallback(L, 4);               \
    }

// The other element is pushed as a handle value. It can be null, as when the focus goes to no
// element, and is passed on to iuplua_pushihandle unchecked; the handler then sees nil.
#define T_H(cls, cb)                                  \
    int cls##_##cb(Ihandle* self, Ihandle* other)     \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        iuplua_pushihandle(L, other);                 \
        return iupluaEndCallback(L, 1);               \
    }

// Each float is widened to a Lua number without rounding, so a value such as 0.1f shows up as
// about 0.10000000149 and should not be compared with 0.1 for equality.
#define T_FFFF(cls, cb)                               \
    int cls##_##cb(Ihandle* self, float a, float b, float c, float d) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, a);                         \
        lua_pushnumber(L, b);                         \
        lua_pushnumber(L, c);                         \
        lua_pushnumber(L, d);                         \
        return iupluaEndCallback(L, 4);               \
    }

// Drag data arrives as a registry reference; the position comes last in C.
#define T_DRAGDATA(cls, cb)                           \
    int cls##_##cb(Ihandle* self, int ref, int keys, int effects, double x, double y) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);       \
        lua_pushnumber(L, x);                         \
        lua_pushnumber(L, y);                         \
        lua_pushnumber(L, keys);                      \
        lua_pushnumber(L, effects);                   \
        return iupluaEndCallback(L, 5);               \
    }

#define T_DRAGOVER(cls, cb)                           \
    int cls##_##cb(Ihandle* self, int keys, int effects, double x, double y) \
    {                                                 \
        KR_BEGIN(#cb)                                 \
        lua_pushnumber(L, x);                         \
        lua_pushnumber(L, y);                         \
        lua_pushnumber(L, keys);                      \
        lua_pushnumber(L, effects);                   \
        return iupluaEndCallback(L, 4);               \
    }

// The eight drag callbacks every drag-capable control has.
#define T_DRAG(cls)                                   \
    T_DRAGDATA(cls, dragenter_cb)                     \
    T_DRAGDATA(cls, drop_cb)                          \
    T_DRAGOVER(cls, dragover_cb)                      \
    T_V(cls, dragleave_cb)                            \
    T_I(cls, dragresult_cb)                           \
    T_I(cls, givefeedback_cb)                         \
    T_II(cls, querycontinuedrag_cb)

// One row of a control's table. The table has no length, so it ends with a row of two null
// pointers.
struct IupluaTrampoline {
    // The full name, class included, such as "matrix_action"; it is the name IupGetFunction finds
    // the trampoline by.
    const char* name;
    // Holds the trampoline under a common pointer type. Its real parameter list is lost here, so a
    // caller must cast back to the exact signature before calling.
    Icallback func;
};

// The function must already be defined by one of the T_ macros, or the row does not compile. A
// function pointer may be cast to another function type and back without change, which is what
// lets callbacks of many signatures, even one returning char*, share one table.
#define R(cls, cb) {#cls "_" #cb, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(cls##_##cb))}
// Has a row for each callback that T_DRAG defines, so the class must have used T_DRAG first. There
// is no comma at the end; the user adds it before the closing null row. A callback added to T_DRAG
// has to be added here and in the tables that spell out their rows, such as the matrix's and the
// tree's.
#define R_DRAG(cls)                                                                                   \
    R(cls, dragover_cb), R(cls, dragleave_cb), R(cls, dragresult_cb), R(cls, querycontinuedrag_cb), \
        R(cls, drop_cb), R(cls, givefeedback_cb), R(cls, dragenter_cb)

// One opener: inside iup, the constructor (when named), the trampolines, the extras (when
// given) and the kind's Lua file, run quietly.
void iupluaOpenControl(lua_State* L, const char* constructor, lua_CFunction func, const IupluaTrampoline* trampolines,
                       void (*extras)(lua_State*), const char* file);
