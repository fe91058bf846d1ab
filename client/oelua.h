// The scripts' object engine: the class OEObject, a handle holding one counted reference to
// an engine object, and the table OE with the object creation and world entry.
//
//   OE.CreateObject (typename, state table [, node [, idhint]]) -> OEObject or nothing
//       a new object of the named definition, given the state table's motion and attached
//       to its "parent" (an OEObject) when that is present; not yet in the world.
//   OE.AddToWorld (obj, networked) -> true
//       adds the object to the world unless it is in it already; exactly two arguments.
//   OEObject () -> a null handle
//   obj:IsNotNULL () -> whether the handle holds an object
//   obj:AddToWorld ([networked = true]) -> true
//   obj:Release () -> the handle lets go of its object and becomes null
#pragma once

#include <lua.hpp>

#include "commonlua/luna.h"

class Object;

class LuaOEObject {
public:
    static const char className[];
    static const Luna<LuaOEObject>::RegType methods[];

    // OEObject(): a null handle.
    explicit LuaOEObject(lua_State*) {}
    // A handle of the object (null allowed), holding one reference of it.
    explicit LuaOEObject(Object* object);
    ~LuaOEObject();
    LuaOEObject(const LuaOEObject&) = delete;
    LuaOEObject& operator=(const LuaOEObject&) = delete;

    Object* Get() const { return m_object; }
    // Lowers the object's count by one and forgets it.
    void ReleaseObject();

    int IsNotNULL(lua_State* L);
    int AddToWorld(lua_State* L);
    int Release(lua_State* L);

private:
    Object* m_object = nullptr;
};

// Registers the class OEObject, then the table OE from its list (luatables.cpp).
void OpenLuaOE(lua_State* L);

// Pushes a new OEObject handle of the object (one more reference), or nil for null.
void PushOEObject(lua_State* L, Object* object);
// The object of the OEObject handle at index; null for a null handle or any other value.
Object* ToOEObject(lua_State* L, int index);
