// The table OE: object creation and lookup, the octree and mesh queries, the engine's tick
// and node id. The class OEObject is in oelua_object.cpp, the scene calls in oelua_scene.cpp.
#include "client/engine/oelua.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "client/engine/clientengine.h"
#include "client/engine/oelua_internal.h"
#include "commonlua/luacall.h"
#include "commonlua/luamath.h"
#include "commonlua/luastate.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oeobjects/fence.h"
#include "zr/collide/obbdistance.h"
#include "zr/collide/obbqueries.h"

// One pause state lives for the whole process, created on first use and handed out by reference.
// LuaPause and LuaFrameAdvance write it and LuaDoFrame reads it, so it outlives a single Lua
// state.
OEPauseState& GetOEPauseState()
{
    static OEPauseState state;
    return state;
}

// Gathers what the mesh queries need from an object as it stands now. The tree pointer is borrowed
// from the object's shape, so the result must not outlive the object.
PlacedMesh MeshOf(Object* object)
{
    PlacedMesh m;
    const int32_t kind = object->shape.kind;
    // Other shape kinds carry no mesh here and give a null tree, which
    // LuaOctreeQueryCylinderEmptyExact uses to skip them.
    m.tree = (kind == kShapeOBBTree || kind == kShapeLine) ? object->shape.tree : nullptr;
    m.position = object->position;
    m.rotation = object->GetRotationMatrix();
    m.scale = object->shape.meshscale;
    return m;
}

// Measures from the centre of one object to the nearest point of the other's mesh, so swapping the
// two arguments can change the result. The closest point is written out unless the pointer is
// null.
float CentreToMeshDistance(Object* from, Object* to, gvector* closest)
{
    const PlacedMesh m = MeshOf(to);
    gvector point, normal;
    const float d2 =
        OBBTreeClosestPoint(m.tree, m.position, m.rotation, m.scale, from->position, &point, 1e30f, &normal);
    if (closest) *closest = point;
    // The tree query yields a squared distance: 25 there becomes 5 here.
    return std::sqrt(d2);
}

// Strict on purpose of type: a number, a string or nil raises an argument error instead of being
// read by Lua's truth rules.
bool CheckNetworkedFlag(lua_State* L, int index)
{
    luaL_checktype(L, index, LUA_TBOOLEAN);
    return lua_toboolean(L, index) != 0;
}

// Returns true in both cases. For an object whose IsValid already holds, nothing is added and the
// networked flag has no effect.
int AddObjectToWorld(lua_State* L, Object* object, bool networked)
{
    if (!object->IsValid()) object->AddToWorld(networked);
    lua_pushboolean(L, 1);
    return 1;
}

// Reads and checks the arguments before anything is created, so an argument error here leaves no
// object or id behind. FinishScriptCreate may run only after kReady, because it uses the engine
// without testing it again.
CreateStep BeginScriptCreate(lua_State* L, ScriptCreate& out)
{
    if (lua_gettop(L) < 2) return CreateStep::kNothing;
    const char* typeName = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    ReadObjectStateTable(L, 2, out.position, out.velocity, out.angvelocity, out.orientation);
    out.parent = nullptr;
    lua_getfield(L, 2, "parent");
    // The field has just been pushed, so the stack top is its index. A parent that is not an
    // OEObject raises an error, while a null handle counts as no parent.
    if (!lua_isnil(L, -1)) out.parent = Luna<LuaOEObject>::check(L, lua_gettop(L))->Get();
    // The field has to leave the stack before arguments 3 and 4 are read: in a call with two
    // arguments it would otherwise sit at index 3 and be taken for the node.
    lua_pop(L, 1);
    out.type = GetObjectManager()->ObjectNameToType(typeName);
    if (out.type == kNoTypeId || !GetObjectEngine()) return CreateStep::kNothing;
    // A missing or non-numeric node or idhint becomes 0. The cast keeps the low 16 bits, so 65537
    // becomes 1 and 65536 becomes 0, which counts as no node.
    out.node = static_cast<uint16_t>(lua_tointeger(L, 3));
    out.idhint = static_cast<uint16_t>(lua_tointeger(L, 4));
    return CreateStep::kReady;
}

// Chooses the id, fills a creation record and has the object manager build the object. The caller
// receives a reference it must release, or null when creation fails. The object is not added to
// the world here.
Object* FinishScriptCreate(const ScriptCreate& c)
{
    ObjectEngine* engine = GetObjectEngine();
    uint32_t id = 0;
    // A given node builds the id from that node and the idhint. Node 0 takes the other branch,
    // where the idhint is ignored.
    if (c.node != 0) {
        id = MakeID(c.node, c.idhint);
        engine->AllocateObjectID(id, c.node);
    } else {
        engine->AssignObjectID(id);
    }
    _object record;
    record.position = c.position;
    record.velocity = c.velocity;
    record.orientation = c.orientation;
    record.angvelocity = c.angvelocity;
    record.SetID(id);
    record.type = c.type;
    Object* object = GetObjectManager()->CreateObject(&record);
    // A failed creation must not reach the parent, hence the test of both pointers.
    if (object && c.parent) c.parent->AddChild(object, c.position, c.orientation);
    return object;
}

int PushDefinitionParameter(lua_State* L, Object* object, const char* key)
{
    // The type can carry bits besides the type id, and the mask removes them before the definition
    // is looked up. An unknown definition and an unknown key both end in no result.
    ObjectDef* def = GetObjectManager()->GetObjectDef(object->type & kTypeIdMask);
    const char* value = def ? def->GetParameter(key) : nullptr;
    if (!value) return 0;
    lua_pushstring(L, value);
    return 1;
}

// Leaves one new table on the stack, with a fresh handle per object. An empty vector gives an
// empty table, not nil, so scripts can loop over the result without a test.
void PushObjectArray(lua_State* L, const std::vector<Object*>& objects)
{
    lua_createtable(L, int(objects.size()), 0);
    int i = 0;
    for (Object* o : objects) {
        // Lua arrays start at 1, so the counter is raised before it is used. The handle is on top
        // of the stack, which puts the table at -2.
        PushOEObject(L, o);
        lua_rawseti(L, -2, ++i);
    }
}

namespace {

ObjectEngine* Engine() { return GetObjectEngine(); }

// The object handle at index (the argument error for another value); null for a null handle.
Object* CheckObject(lua_State* L, int index) { return Luna<LuaOEObject>::check(L, index)->Get(); }

// The 32-bit id from index on: two numbers (node, object id) or one.
uint32_t ReadID(lua_State* L, int index)
{
    // Anything after index selects the two-number form, even an explicit nil, which is then read
    // as object id 0. Node 3 with object id 7 gives 3 * 65536 + 7 = 196615, the same id as the
    // single number 196615.
    if (lua_gettop(L) > index)
        return MakeID(static_cast<uint16_t>(lua_tointeger(L, index)), static_cast<uint16_t>(lua_tointeger(L, index + 1)));
    return LuaNumberToUInt32(luaL_checknumber(L, index));
}

// Gives null both without an engine and for an id it does not know. No reference is added, so the
// pointer is for use within the current call.
Object* FindObject(uint32_t id)
{
    ObjectEngine* engine = Engine();
    return engine ? engine->GetObjectByID(id) : nullptr;
}

// A snapshot of the table's pointers without added counts. The handles are made from this copy, so
// the loop that pushes them does not walk the engine's own table.
std::vector<Object*> ObjectsOf(const ObjectHashTable& table)
{
    return std::vector<Object*>(table.Objects().begin(), table.Objects().end());
}

// One 32-bit command with the integer argument 2 on the handle at 1 (exactly two arguments).
int ObjectIntCommand(lua_State* L, uint32_t code)
{
    // The exact count is checked first, so a wrong number of arguments returns quietly, while a
    // wrong first argument raises an error. A null handle does nothing.
    if (lua_gettop(L) != 2) return 0;
    Object* object = CheckObject(L, 1);
    int32_t value = static_cast<int32_t>(lua_tointeger(L, 2));
    if (object) object->DoCmd(code, &value);
    return 0;
}

// The generic filter at index: -1 when absent.
int32_t Filter(lua_State* L, int index) { return static_cast<int32_t>(luaL_optinteger(L, index, -1)); }

// Each query keeps its own result array for the whole run (room for 128, emptied after use).
struct QueryResults {
    std::vector<OctreeEntry*> entries;
    QueryResults() { entries.reserve(128); }
};

// Arguments, including the filter, are read before the octree fills the array, so an argument
// error leaves the static array empty for the next call. Without an engine the array stays empty
// too.
int32_t QuerySphere(QueryResults& r, lua_State* L)
{
    const gvector centre = CheckGVector(L, 1);
    const float radius = static_cast<float>(luaL_checknumber(L, 2));
    ObjectEngine* engine = Engine();
    if (!engine) return 0;
    return engine->GetOctree().QuerySphere(r.entries, centre, Filter(L, 3), -1, radius);
}

// Works as QuerySphere does, and also hands back the two end points, which the exact test needs
// again.
int32_t QueryCylinder(QueryResults& r, lua_State* L, gvector& from, gvector& to)
{
    from = CheckGVector(L, 1);
    to = CheckGVector(L, 2);
    const float radius = static_cast<float>(luaL_checknumber(L, 3));
    ObjectEngine* engine = Engine();
    if (!engine) return 0;
    return engine->GetOctree().QueryCylinder(r.entries, from, to, Filter(L, 4), -1, radius);
}

void PushEntries(lua_State* L, QueryResults& r)
{
    std::vector<Object*> objects;
    objects.reserve(r.entries.size());
    for (OctreeEntry* e : r.entries) objects.push_back(e->object);
    // The array is emptied before any Lua call that could raise an error. Otherwise old entries,
    // whose objects may be gone by then, would stay in the static array.
    r.entries.clear();
    PushObjectArray(L, objects);
}

// The engine time one tick on (wrapping as the game clock does).
void AdvanceEngineTime(ObjectEngine* engine)
{
    // The sum is made in unsigned arithmetic because signed overflow is undefined. Time 2147483640
    // with a step of 10 wraps to -2147483646.
    engine->SetTime(static_cast<int32_t>(static_cast<uint32_t>(engine->GetTime()) +
                                         static_cast<uint32_t>(engine->GetStepMs())));
}

// The segment's crossings with a mesh: the nearest to its start.
struct NearestHit {
    gvector from;
    bool found = false;
    float distance2 = 0.0f;
    gvector point, normal;
};

// Runs for the crossings the mesh reports and keeps the one nearest to the segment's start.
// Squared distances order the same way as real ones, so no root is needed.
int KeepNearest(const gvector& point, const gvector& normal, void* user)
{
    auto* hit = static_cast<NearestHit*>(user);
    const float d2 = LengthSquared(point - hit->from);
    // The first crossing is taken through found, since distance2 starts at 0 and nothing could be
    // smaller. At equal distance the earlier crossing stays.
    if (!hit->found || d2 < hit->distance2) {
        hit->found = true;
        hit->distance2 = d2;
        hit->point = point;
        hit->normal = normal;
    }
    return 0;
}

}  // namespace

// OE.CreateObject (typename, state [, node [, idhint]])
int LuaCreateObject(lua_State* L)
{
    ScriptCreate c;
    if (BeginScriptCreate(L, c) != CreateStep::kReady) return 0;
    Object* object = FinishScriptCreate(c);
    if (!object) return 0;
    PushOEObject(L, object);
    object->Release();  // the handle holds the only reference
    return 1;
}

// OE.AddToWorld (obj, networked)
int LuaAddToWorld(lua_State* L)
{
    if (lua_gettop(L) != 2) return 0;
    Object* object = CheckObject(L, 1);
    // The flag is checked before the null test, so a bad flag raises an error even for a null
    // handle.
    const bool networked = CheckNetworkedFlag(L, 2);
    if (!object) return 0;
    return AddObjectToWorld(L, object, networked);
}

// OE.SetObjectPosition (obj, vec)
int LuaSetObjectPosition(lua_State* L)
{
    if (lua_gettop(L) != 2) return 0;
    Object* object = CheckObject(L, 1);
    const gvector& v = CheckGVector(L, 2);
    if (!object) return 0;
    object->position = v;
    // The position was written directly, so values the object cached from the old one have to be
    // dropped here.
    object->InvalidateCaches();
    return 0;
}

// OE.SetObjectSelectability (obj, integer)
int LuaSetObjectSelectability(lua_State* L) { return ObjectIntCommand(L, 87); }

// OE.SetObjectOrientation (obj, quat)
int LuaSetObjectOrientation(lua_State* L)
{
    if (lua_gettop(L) != 2) return 0;
    Object* object = CheckObject(L, 1);
    const quaternion& q = CheckQuaternion(L, 2);
    if (!object) return 0;
    object->orientation = q;
    object->InvalidateCaches();
    return 0;
}

// OE.SetObjectHideFromRadar (obj, integer)
int LuaSetObjectHideFromRadar(lua_State* L) { return ObjectIntCommand(L, 120); }

// OE.SetMineInfo (factor, minimum)
int LuaSetMineInfo(lua_State* L)
{
    MineTuning& t = GetMineTuning();
    t.radiusFactor = static_cast<float>(luaL_checknumber(L, 1));
    t.minimumRadius = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}

// OE.ObjectExplode (obj)
int LuaObjectExplode(lua_State* L)
{
    if (lua_gettop(L) != 1) return 0;
    if (Object* object = CheckObject(L, 1)) object->DoCmd(14, nullptr);
    return 0;
}

// OE.SetObjectShieldInfo (node, objectid, maxstrength, rechargerate)
int LuaSetObjectShieldInfo(lua_State* L)
{
    if (lua_gettop(L) != 4) return 0;
    // With the count fixed at four, ReadID takes the two-number form and uses arguments 1 and 2,
    // which leaves 3 and 4 for the shield values.
    Object* object = FindObject(ReadID(L, 1));
    if (!object) return 0;
    int32_t maxStrength = static_cast<int32_t>(lua_tointeger(L, 3));
    int32_t rechargeRate = static_cast<int32_t>(lua_tointeger(L, 4));
    object->DoCmd(96, &maxStrength);
    object->DoCmd(98, &rechargeRate);
    return 0;
}

// OE.GetObjectByID (id | node, objectid)
int LuaGetObjectByID(lua_State* L)
{
    // A missing object is pushed as nil, so the script gets one result in either case.
    PushOEObject(L, FindObject(ReadID(L, 1)));
    return 1;
}

// OE.SplitNodeObjectID (id)
int LuaSplitNodeObjectID(lua_State* L)
{
    if (lua_gettop(L) != 1) return 0;
    const uint32_t id = LuaNumberToUInt32(luaL_checknumber(L, 1));
    // The node comes first: 196615 returns 3, then 7, in the order the functions taking two
    // numbers expect.
    lua_pushinteger(L, IDNode(id));
    lua_pushinteger(L, IDObject(id));
    return 2;
}

// OE.GetObjectTypeByID (id | node, objectid)
int LuaGetObjectTypeByID(lua_State* L)
{
    Object* object = FindObject(ReadID(L, 1));
    if (!object) return 0;
    // Returns the whole type value, without the mask PushDefinitionParameter applies, so
    // LuaIsPrimaryType can still test its high bit.
    lua_pushnumber(L, object->type);
    return 1;
}

// OE.GetObjectParameterByID (key, id | node, objectid)
int LuaGetObjectParameterByID(lua_State* L)
{
    const char* key = luaL_checkstring(L, 1);
    Object* object = FindObject(ReadID(L, 2));
    return object ? PushDefinitionParameter(L, object, key) : 0;
}

// OE.GetRemoteObjects (), OE.GetLocalObjects ()
int LuaGetRemoteObjects(lua_State* L)
{
    // Without an engine the script receives an empty table, and the count functions give 0 to
    // match.
    PushObjectArray(L, Engine() ? ObjectsOf(Engine()->RemoteObjects()) : std::vector<Object*>());
    return 1;
}

int LuaGetLocalObjects(lua_State* L)
{
    PushObjectArray(L, Engine() ? ObjectsOf(Engine()->LocalObjects()) : std::vector<Object*>());
    return 1;
}

// OE.GetRemoteObjectCount (), OE.GetLocalObjectCount ()
int LuaGetRemoteObjectCount(lua_State* L)
{
    lua_pushinteger(L, Engine() ? lua_Integer(Engine()->RemoteObjects().Size()) : 0);
    return 1;
}

int LuaGetLocalObjectCount(lua_State* L)
{
    lua_pushinteger(L, Engine() ? lua_Integer(Engine()->LocalObjects().Size()) : 0);
    return 1;
}

// OE.OctreeQuerySphereEmpty (centre, radius [, filter])
int LuaOctreeQuerySphereEmpty(lua_State* L)
{
    static QueryResults results;
    QuerySphere(results, L);
    // An absent engine leaves the array empty, so the answer is then true.
    lua_pushboolean(L, results.entries.empty());
    results.entries.clear();
    return 1;
}

// OE.OctreeQuerySphere (centre, radius [, filter])
int LuaOctreeQuerySphere(lua_State* L)
{
    static QueryResults results;
    QuerySphere(results, L);
    PushEntries(L, results);
    return 1;
}

// OE.OctreeQueryCylinderEmpty (from, to, radius [, filter])
int LuaOctreeQueryCylinderEmpty(lua_State* L)
{
    static QueryResults results;
    gvector from, to;
    QueryCylinder(results, L, from, to);
    lua_pushboolean(L, results.entries.empty());
    results.entries.clear();
    return 1;
}

// OE.OctreeQueryCylinderEmptyExact (from, to, radius [, filter]): true when a found object's
// collision mesh meets the segment as a capsule of radius 1.
int LuaOctreeQueryCylinderEmptyExact(lua_State* L)
{
    static QueryResults results;
    gvector from, to;
    QueryCylinder(results, L, from, to);
    bool met = false;
    // The octree query with the script's radius only gathers candidates. The mesh test then uses
    // the segment with its own fixed radius, and objects without a mesh are skipped.
    for (OctreeEntry* e : results.entries) {
        const PlacedMesh m = MeshOf(e->object);
        if (m.tree && OBBTreeIntersectCapsule(m.tree, m.position, m.rotation, m.scale, from, to, 1.0f)) {
            met = true;
            break;
        }
    }
    // Runs after an early break as well, because the static array must be empty before the next
    // query appends to it.
    results.entries.clear();
    lua_pushboolean(L, met);
    return 1;
}

// OE.OctreeQueryCylinder (from, to, radius [, filter])
int LuaOctreeQueryCylinder(lua_State* L)
{
    static QueryResults results;
    gvector from, to;
    QueryCylinder(results, L, from, to);
    PushEntries(L, results);
    return 1;
}

// OE.IsPointInsideObject (point): the surface point and normal where the point leaves the
// fixed object it lies in, or nothing.
int LuaIsPointInsideObject(lua_State* L)
{
    static QueryResults results;
    const gvector point = CheckGVector(L, 1);
    ObjectEngine* engine = Engine();
    if (!engine) return 0;
    engine->GetOctree().QuerySphere(results.entries, point, kGenericFixed, -1, 0.1f);
    std::vector<Object*> candidates;
    for (OctreeEntry* e : results.entries) candidates.push_back(e->object);
    results.entries.clear();
    for (Object* candidate : candidates) {
        const PlacedMesh m = MeshOf(candidate);
        // The test looks outward, along the line from the object's centre through the point. At
        // the centre itself that line has no direction, so the x axis stands in.
        gvector direction = Normalize(point - candidate->position);
        if (LengthSquared(direction) == 0.0f) direction = gvector(1.0f, 0.0f, 0.0f);
        // The segment runs from the point to the object's radius. With the centre at the origin,
        // radius 10 and the point at (3,0,0), it ends at (10,0,0); a face at x = 5 with normal
        // (1,0,0) gives the hit (5,0,0).
        const gvector to = candidate->position + direction * candidate->shape.radius;
        NearestHit hit;
        hit.from = point;
        OBBTreeIntersectSegment(m.tree, m.position, m.rotation, m.scale, point, to, KeepNearest, &hit);
        // A nearest face whose normal points along the direction is being left, so the point lies
        // inside. A normal against it means the segment is entering from outside, and the next
        // candidate is tried.
        if (!hit.found || DotProduct(hit.normal, direction) <= 0.0f) continue;
        // A point lying exactly on the surface found does not count as inside, and the search ends
        // there without a result.
        if (hit.point == point) return 0;
        PushGVector(L, hit.point);
        PushGVector(L, hit.normal);
        return 2;
    }
    return 0;
}

// OE.GetDistanceCenterByID (node1, objectid1, node2, objectid2)
int LuaGetDistanceCenterByID(lua_State* L)
{
    if (lua_gettop(L) != 4) return 0;
    const uint32_t first = ReadID(L, 1);
    const uint32_t second = MakeID(static_cast<uint16_t>(lua_tointeger(L, 3)), static_cast<uint16_t>(lua_tointeger(L, 4)));
    // Equal ids answer 0 before any lookup, so this holds even for an id with no object.
    if (first == second) {
        lua_pushnumber(L, 0);
        return 1;
    }
    Object* a = FindObject(first);
    Object* b = FindObject(second);
    if (!a || !b) return 0;
    // The distance runs from the first object's centre to the second object's mesh, so the order
    // of the ids matters.
    lua_pushnumber(L, CentreToMeshDistance(a, b, nullptr));
    return 1;
}

// OE.Interact (), OE.Update (), OE.UpdateTime ()
int LuaInteract(lua_State*)
{
    if (ObjectEngine* engine = Engine()) engine->Interact();
    return 0;
}

int LuaUpdate(lua_State*)
{
    if (ObjectEngine* engine = Engine()) engine->Update();
    return 0;
}

int LuaUpdateTime(lua_State*)
{
    // Moves the clock one step whatever the pause state is. A script stepping by hand can follow
    // LuaDoFrame's order: Interact, Update, then UpdateTime.
    if (ObjectEngine* engine = Engine()) AdvanceEngineTime(engine);
    return 0;
}

// OE.DoFrame (): the fixed steps up to the game clock; returns how many ticks passed.
int LuaDoFrame(lua_State* L)
{
    ObjectEngine* engine = Engine();
    GameClock* clock = GetClientGameClock();
    int count = 0;
    if (engine && clock) {
        OEPauseState& pause = GetOEPauseState();
        const int32_t now = clock->GetTime();
        // The wrapped difference is read as signed, so the comparison still holds when the clock
        // passes its largest value. Equality also runs a tick: engine time 980, clock 1000 and a
        // step of 10 give ticks at 980, 990 and 1000, leaving the engine at 1010 with a count of
        // 3. The step must be positive for the loop to end.
        while (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(engine->GetTime())) >= 0) {
            if (!pause.paused || pause.frameAdvance) {
                // Cleared before the step, so one request lets a single tick through even when
                // several are due.
                pause.frameAdvance = false;
                engine->Interact();
                engine->Update();
            }
            // Time and the count move on while paused too, so there is no backlog of ticks to
            // catch up on after resuming.
            AdvanceEngineTime(engine);
            ++count;
        }
        // Once per call, after the ticks, even when none was due.
        OEProcessUpdateQueue(engine);
    }
    lua_pushinteger(L, count);
    return 1;
}

// OE.Pause ([flag])
int LuaPause(lua_State* L)
{
    OEPauseState& pause = GetOEPauseState();
    // Only a call with no argument at all pauses by default. An explicit nil reads as false and
    // resumes.
    if (lua_isnone(L, 1)) {
        pause.paused = true;
        return 0;
    }
    pause.paused = lua_toboolean(L, 1) != 0;
    if (!pause.paused)
        if (ObjectEngine* engine = Engine()) engine->Update();
    return 0;
}

// OE.Clear ()
int LuaClear(lua_State*)
{
    if (ObjectEngine* engine = Engine()) engine->Clear();
    return 0;
}

// OE.SetID (number): the own node id from the low 16 bits, the object-id counter from the high.
int LuaSetID(lua_State* L)
{
    const uint32_t id = LuaNumberToUInt32(luaL_checknumber(L, 1));
    if (ObjectEngine* engine = Engine()) {
        // This packing is the reverse of an object id, which holds the node in its high half. For
        // example 327682 (5 * 65536 + 2) sets node 2 and makes 5 the next object id.
        engine->SetNodeID(static_cast<uint16_t>(id & 0xffff));
        engine->SetNextObjectID(static_cast<uint16_t>(id >> 16));
    }
    return 0;
}

// OE.GetID ()
int LuaGetID(lua_State* L)
{
    // Returns the node id alone, so the result cannot be passed back to OE.SetID to restore the
    // counter.
    lua_pushinteger(L, Engine() ? Engine()->GetNodeID() : 0);
    return 1;
}

// OE.IsPrimaryType (type)
int LuaIsPrimaryType(lua_State* L)
{
    // Tests bit 15 of the type: 32769 gives true and 1 gives false.
    lua_pushboolean(L, (LuaNumberToUInt32(luaL_checknumber(L, 1)) & 0x8000u) != 0);
    return 1;
}

// OE.FrameAdvance ()
int LuaFrameAdvance(lua_State*)
{
    // Sets a request that the next tick of LuaDoFrame consumes. When not paused, that tick would
    // have run anyway, so no extra one results.
    GetOEPauseState().frameAdvance = true;
    return 0;
}

// OE.SetNumWorkerThreads ([count = -1]): a negative count changes nothing; the engine caps a
// count above its most.
int LuaSetNumWorkerThreads(lua_State* L)
{
    const int count = LuaOptInt(L, 1, -1);
    // Zero is passed on to the engine; only negative counts are held back here.
    if (count >= 0)
        if (ObjectEngine* engine = Engine()) engine->SetNumWorkerThreads(count);
    return 0;
}

// OE.MakeBeamObject (typename, position, end offset [, anchor [, source]])
int LuaMakeBeamObject(lua_State* L)
{
    const char* typeName = luaL_checkstring(L, 1);
    const gvector position = CheckGVector(L, 2);
    const gvector endOffset = CheckGVector(L, 3);
    // Absent, nil and a null handle all mean no anchor, while any other kind of value raises an
    // error. The source below follows the same rule.
    Object* anchor = lua_isnoneornil(L, 4) ? nullptr : CheckObject(L, 4);
    Object* source = lua_isnoneornil(L, 5) ? nullptr : CheckObject(L, 5);
    Object* object = CreateBeamObject(*GetObjectManager(), typeName, position, endOffset, anchor, source);
    // A failed creation pushes nil, which is why the release below tests the pointer.
    PushOEObject(L, object);
    if (object) object->Release();  // the handle holds its own
    return 1;
}
