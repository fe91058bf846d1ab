/*
 * Binds reference-counted engine objects to Lua userdata. A handle takes its reference on
 * construction and gives it up in ReleaseObject, which the script's Release and the destructor
 * share, so an explicit release followed by collection lowers the count once. Creation goes from a
 * type name through an id and a filled record to the object manager, and ends with the creator's
 * reference handed over to the new handle. The method and the table function for entering the
 * world differ in how they read arguments and meet in AddObjectToWorld.
 */
#include "client/oelua.h"

#include "client/clientengine.h"
#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"

const char LuaOEObject::className[] = "OEObject";

const Luna<LuaOEObject>::RegType LuaOEObject::methods[] = {
    {"IsNotNULL", &LuaOEObject::IsNotNULL},
    {"AddToWorld", &LuaOEObject::AddToWorld},
    {"Release", &LuaOEObject::Release},
    {nullptr, nullptr},
};

LuaOEObject::LuaOEObject(Object* object) : m_object(object)
{
    if (m_object) m_object->AddRef();
}

LuaOEObject::~LuaOEObject() { ReleaseObject(); }

void LuaOEObject::ReleaseObject()
{
    // A second call finds null and does nothing. The member is cleared before the count drops, so
    // the handle does not keep a pointer to an object that the release may delete.
    if (!m_object) return;
    Object* object = m_object;
    m_object = nullptr;
    object->Release();  // the last reference deletes it (the world holds one while it is in it)
}

int LuaOEObject::IsNotNULL(lua_State* L)
{
    lua_pushboolean(L, m_object != nullptr);
    return 1;
}

namespace {

// The networked flag at index: a boolean, else the standard argument error.
bool CheckNetworkedFlag(lua_State* L, int index)
{
    luaL_checktype(L, index, LUA_TBOOLEAN);
    return lua_toboolean(L, index) != 0;
}

// Adds the object to the world unless it is there; answers true.
int AddObjectToWorld(lua_State* L, Object* object, bool networked)
{
    if (!object->IsValid()) object->AddToWorld(networked);
    lua_pushboolean(L, 1);
    return 1;
}

}  // namespace

int LuaOEObject::AddToWorld(lua_State* L)
{
    // Only a missing argument defaults to true; an explicit nil reaches the type check and raises
    // an error. The flag is read before the null test, so a wrong type raises even on a null
    // handle.
    const bool networked = lua_isnone(L, 1) ? true : CheckNetworkedFlag(L, 1);
    if (!m_object) return 0;
    return AddObjectToWorld(L, m_object, networked);
}

int LuaOEObject::Release(lua_State*)
{
    ReleaseObject();
    return 0;
}

void PushOEObject(lua_State* L, Object* object)
{
    if (!object) {
        lua_pushnil(L);
        return;
    }
    // The metatable under the class name shows whether this Lua state knows the class yet; if not,
    // the first push registers it.
    luaL_getmetatable(L, LuaOEObject::className);
    const bool registered = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!registered) Luna<LuaOEObject>::Register(L);
    Luna<LuaOEObject>::push(L, object);
}

Object* ToOEObject(lua_State* L, int index)
{
    // The class test must precede the cast, because other userdata does not hold a Holder.
    if (!IsLuaUserdataOf(L, index, LuaOEObject::className)) return nullptr;
    auto* holder = static_cast<Luna<LuaOEObject>::Holder*>(lua_touserdata(L, index));
    return holder->constructed ? holder->object()->Get() : nullptr;
}

// OE.CreateObject (typename, state [, node [, idhint]])
int LuaCreateObject(lua_State* L)
{
    if (lua_gettop(L) < 2) return 0;
    const char* typeName = luaL_checkstring(L, 1);
    gvector position, velocity, angvelocity;
    quaternion orientation;
    ReadObjectStateTable(L, 2, position, velocity, angvelocity, orientation);
    Object* parent = nullptr;
    if (lua_istable(L, 2)) {
        lua_getfield(L, 2, "parent");
        if (!lua_isnil(L, -1)) parent = Luna<LuaOEObject>::check(L, lua_gettop(L))->Get();
        lua_pop(L, 1);
    }

    ObjectManager* manager = GetObjectManager();
    const uint32_t type = manager->ObjectNameToType(typeName);
    if (type == kNoTypeId) return 0;
    ObjectEngine* engine = GetObjectEngine();
    if (!engine) return 0;

    const uint16_t node = static_cast<uint16_t>(lua_tointeger(L, 3));
    const uint16_t idhint = static_cast<uint16_t>(lua_tointeger(L, 4));
    uint32_t id = 0;
    // Missing or non-numeric arguments read as 0, and node 0 leaves the choice of id to the
    // engine. The cut to 16 bits comes first, so node 65536 also counts as 0.
    if (node != 0) {
        id = MakeID(node, idhint);
        engine->AllocateObjectID(id, node);
    } else {
        engine->AssignObjectID(id);
    }

    _object record;
    record.position = position;
    record.velocity = velocity;
    record.orientation = orientation;
    record.angvelocity = angvelocity;
    record.SetID(id);
    record.type = type;
    Object* object = manager->CreateObject(&record);
    if (!object) return 0;
    if (parent) parent->AddChild(object, position, orientation);
    // The handle takes its own reference before the creator's is dropped; in the reverse order the
    // count could reach zero and delete the object first.
    PushOEObject(L, object);
    object->Release();  // the handle holds the only reference
    return 1;
}

// OE.AddToWorld (obj, networked)
int LuaAddToWorld(lua_State* L)
{
    if (lua_gettop(L) != 2) return 0;
    Object* object = Luna<LuaOEObject>::check(L, 1)->Get();
    const bool networked = CheckNetworkedFlag(L, 2);
    if (!object) return 0;
    return AddObjectToWorld(L, object, networked);
}
