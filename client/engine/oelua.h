// The scripts' object engine: the class OEObject, a handle holding one counted reference to
// an engine object, and the table OE (creation, lookup, octree and mesh queries, the engine's
// tick and node id, scene dumps).
//
// Ids: a 32-bit id holds the object id in its low 16 bits and the node id in its high 16 bits;
// the functions that take an id accept it as one number or as two (node, object id). Missing
// objects, ids, names and types give nil or nothing rather than errors; a function whose
// argument count is part of its contract does nothing and returns nothing at another count.
//
// Methods of a handle (self first) on a null handle return nothing, except ID and Node (0),
// GetTrajectory and GetControls (nil) and IsNearInFront (nil). The command getters hand the
// object a zeroed value and return what its command leaves there; nothing when the command
// reports that it was not handled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <lua.hpp>

#include "commonlua/luna.h"
#include "oeobjects/mine.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class Object;
class ObjectEngine;

// ---- the records of the object commands that write through their argument ----

// Command 2: the ship's flight controls (eight 32-bit values).
struct ObjectControls {
    float spin[3] = {};
    float thrust[3] = {};
    float brake = 0.0f;
    float turbo = 0.0f;
};
// Command 7: the damage block: six directional counters, then the hull maximum and the hull.
// Command 7 hands back a pointer to the object's own record of this layout.
struct ObjectDamageBlock {
    uint32_t counters[6] = {};
    uint32_t hullMax = 0;
    uint32_t hull = 0;
};
// Command 9 (with the other object first): the damage report against it.
struct ObjectDamageReport {
    float vector[3] = {};
    int32_t first = 0;
    int32_t second = 0;
    float amount = 0.0f;
};
// Command 10: a hit: its source, point, amount, extra value and kind.
struct ObjectDamageRecord {
    Object* attacker = nullptr;
    float point[3] = {};
    int32_t amount = 0;
    float extra = 0.0f;
    int32_t kind = 4;
};
// Command 22 fills a list of these: the object's extra nodes.
struct ObjectExtraNode {
    gvector position;
    quaternion orientation;
    std::string name;
    std::string info;
};
using ObjectExtraNodes = std::vector<ObjectExtraNode>;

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

    // The methods, in the class's order.
    int IsNotNULL(lua_State* L);
    int ID(lua_State* L);
    int IsValid(lua_State* L);
    int Node(lua_State* L);
    int ObjectID(lua_State* L);
    int GetObjectType(lua_State* L);
    int GetTrajectory(lua_State* L);
    int GetControls(lua_State* L);
    int GetParentID(lua_State* L);
    int GetRadius(lua_State* L);
    int GetPosition(lua_State* L);
    int GetWorldPosition(lua_State* L);
    int GetOrientation(lua_State* L);
    int GetWorldAxis_t(lua_State* L);
    int GetAxis_t(lua_State* L);
    int GetVolume(lua_State* L);
    int GetColor(lua_State* L);
    int GetOverlayIndex(lua_State* L);
    int GetClassType(lua_State* L);
    int GetGenericClassType(lua_State* L);
    int GetDescription(lua_State* L);
    int DistanceExact(lua_State* L);
    int DistanceCenter(lua_State* L);
    int DistanceCenterPoint(lua_State* L);
    int DistancePoint(lua_State* L);
    int GetParameter(lua_State* L);
    int GetExtraNode(lua_State* L);
    int GetNumExtraNodes(lua_State* L);
    int GetMass(lua_State* L);
    int GetBaseMass(lua_State* L);
    int VelocityOf(lua_State* L);
    int GetHealth(lua_State* L);
    int Release(lua_State* L);
    int SetColor(lua_State* L);
    int SetOverlayIndex(lua_State* L);
    int GetCargoType(lua_State* L);
    int GetCargoData(lua_State* L);
    int GetCargoQuantity(lua_State* L);
    int SetDisabledTag(lua_State* L);
    int GetDisabledTag(lua_State* L);
    int Explode(lua_State* L);
    int Unexplode(lua_State* L);
    int Create(lua_State* L);
    int AddToWorld(lua_State* L);
    int SetPosition(lua_State* L);
    int SetOrientation(lua_State* L);
    int GetState(lua_State* L);
    int SetState(lua_State* L);
    int SetTrajectory(lua_State* L);
    int SetDynamic(lua_State* L);
    int AddChild(lua_State* L);
    int RemoveFromWorld(lua_State* L);
    int SendUpdate(lua_State* L);
    int PseudoExplode(lua_State* L);
    int SetCargoType(lua_State* L);
    int SetCargoData(lua_State* L);
    int SetCargoQuantity(lua_State* L);
    int SetZoneExtents(lua_State* L);
    int GetZoneExtents(lua_State* L);
    int SetTarget(lua_State* L);
    int GetPowerupTimeout(lua_State* L);
    int SetPowerupTimeout(lua_State* L);
    int SetInvulnerableTimer(lua_State* L);
    int GetInvulnerableTimer(lua_State* L);
    int SetDescription(lua_State* L);
    int SetRadius(lua_State* L);
    int SetRadarBlipType(lua_State* L);
    int SetHUDIconType(lua_State* L);
    int SetVisibility(lua_State* L);
    int SetMass(lua_State* L);
    int SetShieldStrength(lua_State* L);
    int GetShieldStrength(lua_State* L);
    int SetShieldMaxStrength(lua_State* L);
    int GetShieldMaxStrength(lua_State* L);
    int SetShieldRechargeRate(lua_State* L);
    int GetShieldRechargeRate(lua_State* L);
    int GetDamageAmount(lua_State* L);
    int ApplyDamage(lua_State* L);
    int IsNearInFront(lua_State* L);
    int SetOwnerChar(lua_State* L);
    int GetOwnerChar(lua_State* L);
    int SetOwnerGroup(lua_State* L);
    int GetOwnerGroup(lua_State* L);
    int SetOwnerNode(lua_State* L);
    int GetOwnerNode(lua_State* L);

private:
    // The getters of one 32-bit integer or float command.
    int IntCommand(lua_State* L, uint32_t code);
    int FloatCommand(lua_State* L, uint32_t code);
    // The setters: the integer (Lua's conversion) or float argument 1.
    int SetIntCommand(lua_State* L, uint32_t code);
    int SetFloatCommand(lua_State* L, uint32_t code);
    // The three owner setters: the log line (or its "no obj!" form), then the command.
    int SetOwner(lua_State* L, const char* what, uint32_t code);

    Object* m_object = nullptr;
};

// Registers the class OEObject, then the table OE from its list (luatables.cpp).
void OpenLuaOE(lua_State* L);
// Registers the table OManager from its list (luatables.cpp).
void OpenLuaOManager(lua_State* L);

// Pushes a new OEObject handle of the object (one more reference), or nil for null.
void PushOEObject(lua_State* L, Object* object);
// The object of the OEObject handle at index; null for a null handle or any other value.
Object* ToOEObject(lua_State* L, int index);

// ---- the engine's state kept for the scripts ----

// The pause state of OE.Pause, OE.FrameAdvance and OE.DoFrame (both clear at start).
struct OEPauseState {
    bool paused = false;
    bool frameAdvance = false;
};
OEPauseState& GetOEPauseState();

// The mine tuning of OE.SetMineInfo: MineTuning and GetMineTuning of oeobjects/mine.h.

// Sends the engine's queued object states (nothing until the engine's queue pass is built
// in: see oelua_scene.cpp).
void OEProcessUpdateQueue(ObjectEngine* engine);

// ---- the functions of the table OE, in the table's order ----
int LuaCreateObject(lua_State* L);
int LuaAddToWorld(lua_State* L);
int LuaSetObjectPosition(lua_State* L);
int LuaSetObjectSelectability(lua_State* L);
int LuaSetObjectOrientation(lua_State* L);
int LuaSetObjectHideFromRadar(lua_State* L);
int LuaSetMineInfo(lua_State* L);
int LuaObjectExplode(lua_State* L);
int LuaSetObjectShieldInfo(lua_State* L);
int LuaGetObjectByID(lua_State* L);
int LuaSplitNodeObjectID(lua_State* L);
int LuaGetObjectTypeByID(lua_State* L);
int LuaGetObjectParameterByID(lua_State* L);
int LuaGetRemoteObjects(lua_State* L);
int LuaGetLocalObjects(lua_State* L);
int LuaGetRemoteObjectCount(lua_State* L);
int LuaGetLocalObjectCount(lua_State* L);
int LuaOctreeQuerySphereEmpty(lua_State* L);
int LuaOctreeQuerySphere(lua_State* L);
int LuaOctreeQueryCylinderEmpty(lua_State* L);
int LuaOctreeQueryCylinderEmptyExact(lua_State* L);
int LuaOctreeQueryCylinder(lua_State* L);
int LuaIsPointInsideObject(lua_State* L);
int LuaGetDistanceCenterByID(lua_State* L);
int LuaDumpScene(lua_State* L);
int LuaInteract(lua_State* L);
int LuaUpdate(lua_State* L);
int LuaUpdateTime(lua_State* L);
int LuaProcessUpdateQueue(lua_State* L);
int LuaFindMajorWorldAxis(lua_State* L);
int LuaDoFrame(lua_State* L);
int LuaPause(lua_State* L);
int LuaClear(lua_State* L);
int LuaSetID(lua_State* L);
int LuaGetID(lua_State* L);
int LuaIsPrimaryType(lua_State* L);
int LuaFrameAdvance(lua_State* L);
int LuaSetNumWorkerThreads(lua_State* L);
int LuaMakeBeamObject(lua_State* L);

// ---- the functions of the table OManager, in the table's order (clientengine_lua.cpp) ----
int LuaAddObjectDef(lua_State* L);
int LuaGetObjectPrototype(lua_State* L);
int LuaTypeToClassType(lua_State* L);
int LuaTypeToGenericClassType(lua_State* L);
int LuaTypeToObjectName(lua_State* L);
int LuaObjectNameToType(lua_State* L);
int LuaDefineEntity(lua_State* L);
int LuaGetParameter(lua_State* L);
int LuaFindObjectsByGenericType(lua_State* L);

// Game.Storm (flag): the storm flag that a sector background reads when it is built.
int LuaStorm(lua_State* L);
