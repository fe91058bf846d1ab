// What the table OE and the class OEObject share: the placed collision mesh of an object,
// the two steps of a script's object creation, the networked flag and the world entry.
#pragma once

#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class Object;
struct OBBTree;

// An object's collision mesh as the mesh queries take it: its tree (none for a collision kind
// other than 1 or 2), world position, rotation matrix (computed and cached) and mesh scale.
struct PlacedMesh {
    const OBBTree* tree = nullptr;
    gvector position;
    const float* rotation = nullptr;
    gvector scale;
};
PlacedMesh MeshOf(Object* object);

// The distance from the centre of from to the mesh of to, and the closest point.
float CentreToMeshDistance(Object* from, Object* to, gvector* closest);

// (typename, state [, node [, idhint]]) read from the stack.
struct ScriptCreate {
    gvector position, velocity, angvelocity;
    quaternion orientation;
    Object* parent = nullptr;
    uint32_t type = 0;
    uint16_t node = 0;
    uint16_t idhint = 0;
};
enum class CreateStep { kNothing, kReady };
// Reads the arguments: kNothing with fewer than two, an unknown type name or no engine.
CreateStep BeginScriptCreate(lua_State* L, ScriptCreate& out);
// The new object (one reference for the caller), attached to the parent when there is one;
// null when the manager cannot make it.
Object* FinishScriptCreate(const ScriptCreate& c);

// The networked flag at index: a boolean, else the standard argument error.
bool CheckNetworkedFlag(lua_State* L, int index);
// Adds the object to the world unless it is there; pushes true.
int AddObjectToWorld(lua_State* L, Object* object, bool networked);

// Pushes the parameter of the object's definition; nothing (0) when there is none.
int PushDefinitionParameter(lua_State* L, Object* object, const char* key);

// Pushes an array of handles of the objects.
void PushObjectArray(lua_State* L, const std::vector<Object*>& objects);
