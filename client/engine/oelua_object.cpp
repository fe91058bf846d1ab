// The class OEObject: a handle holding one counted reference to an engine object, with its
// identity, state and geometry, the distance queries against its collision mesh, creation
// and world membership, and the game properties the object classes answer through their
// numbered commands.
#include <cmath>
#include <cstdio>

#include "client/engine/clientengine.h"
#include "client/engine/oelua.h"
#include "client/engine/oelua_internal.h"
#include "commonlua/luacall.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/luamath.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "zr/collide/obbdistance.h"

// The registry key of the handle's metatable. PushOEObject looks it up to decide whether to
// register the class, and ToOEObject compares userdata against it, so both must use this same
// string.
const char LuaOEObject::className[] = "OEObject";

using M = LuaOEObject;
// Maps each script name to its member function and ends with the null pair, which must stay last.
// The methods read their first script argument at index 1, and their lua_gettop tests count
// arguments without the handle itself.
const Luna<LuaOEObject>::RegType LuaOEObject::methods[] = {
    {"IsNotNULL", &M::IsNotNULL},
    {"ID", &M::ID},
    {"IsValid", &M::IsValid},
    {"Node", &M::Node},
    {"ObjectID", &M::ObjectID},
    {"GetObjectType", &M::GetObjectType},
    {"GetTrajectory", &M::GetTrajectory},
    {"GetControls", &M::GetControls},
    {"GetParentID", &M::GetParentID},
    {"GetRadius", &M::GetRadius},
    {"GetPosition", &M::GetPosition},
    {"GetWorldPosition", &M::GetWorldPosition},
    {"GetOrientation", &M::GetOrientation},
    {"GetWorldAxis_t", &M::GetWorldAxis_t},
    {"GetAxis_t", &M::GetAxis_t},
    {"GetVolume", &M::GetVolume},
    {"GetColor", &M::GetColor},
    {"GetOverlayIndex", &M::GetOverlayIndex},
    {"GetClassType", &M::GetClassType},
    {"GetGenericClassType", &M::GetGenericClassType},
    {"GetDescription", &M::GetDescription},
    {"DistanceExact", &M::DistanceExact},
    {"DistanceCenter", &M::DistanceCenter},
    {"DistanceCenterPoint", &M::DistanceCenterPoint},
    {"DistancePoint", &M::DistancePoint},
    {"GetParameter", &M::GetParameter},
    {"GetExtraNode", &M::GetExtraNode},
    {"GetNumExtraNodes", &M::GetNumExtraNodes},
    {"GetMass", &M::GetMass},
    {"GetBaseMass", &M::GetBaseMass},
    {"VelocityOf", &M::VelocityOf},
    {"GetHealth", &M::GetHealth},
    {"Release", &M::Release},
    {"SetColor", &M::SetColor},
    {"SetOverlayIndex", &M::SetOverlayIndex},
    {"GetCargoType", &M::GetCargoType},
    {"GetCargoData", &M::GetCargoData},
    {"GetCargoQuantity", &M::GetCargoQuantity},
    {"SetDisabledTag", &M::SetDisabledTag},
    {"GetDisabledTag", &M::GetDisabledTag},
    {"Explode", &M::Explode},
    {"Unexplode", &M::Unexplode},
    {"Create", &M::Create},
    {"AddToWorld", &M::AddToWorld},
    {"SetPosition", &M::SetPosition},
    {"SetOrientation", &M::SetOrientation},
    {"GetState", &M::GetState},
    {"SetState", &M::SetState},
    {"SetTrajectory", &M::SetTrajectory},
    {"SetDynamic", &M::SetDynamic},
    {"AddChild", &M::AddChild},
    {"RemoveFromWorld", &M::RemoveFromWorld},
    {"SendUpdate", &M::SendUpdate},
    {"PseudoExplode", &M::PseudoExplode},
    {"SetCargoType", &M::SetCargoType},
    {"SetCargoData", &M::SetCargoData},
    {"SetCargoQuantity", &M::SetCargoQuantity},
    {"SetZoneExtents", &M::SetZoneExtents},
    {"GetZoneExtents", &M::GetZoneExtents},
    {"SetTarget", &M::SetTarget},
    {"GetPowerupTimeout", &M::GetPowerupTimeout},
    {"SetPowerupTimeout", &M::SetPowerupTimeout},
    {"SetInvulnerableTimer", &M::SetInvulnerableTimer},
    {"GetInvulnerableTimer", &M::GetInvulnerableTimer},
    {"SetDescription", &M::SetDescription},
    {"SetRadius", &M::SetRadius},
    {"SetRadarBlipType", &M::SetRadarBlipType},
    {"SetHUDIconType", &M::SetHUDIconType},
    {"SetVisibility", &M::SetVisibility},
    {"SetMass", &M::SetMass},
    {"SetShieldStrength", &M::SetShieldStrength},
    {"GetShieldStrength", &M::GetShieldStrength},
    {"SetShieldMaxStrength", &M::SetShieldMaxStrength},
    {"GetShieldMaxStrength", &M::GetShieldMaxStrength},
    {"SetShieldRechargeRate", &M::SetShieldRechargeRate},
    {"GetShieldRechargeRate", &M::GetShieldRechargeRate},
    {"GetDamageAmount", &M::GetDamageAmount},
    {"ApplyDamage", &M::ApplyDamage},
    {"IsNearInFront", &M::IsNearInFront},
    {"SetOwnerChar", &M::SetOwnerChar},
    {"GetOwnerChar", &M::GetOwnerChar},
    {"SetOwnerGroup", &M::SetOwnerGroup},
    {"GetOwnerGroup", &M::GetOwnerGroup},
    {"SetOwnerNode", &M::SetOwnerNode},
    {"GetOwnerNode", &M::GetOwnerNode},
    {nullptr, nullptr},
};

namespace {

// The object commands the methods send, by number.
enum ObjectCommand : uint32_t {
    // These numbers are shared with the object classes that answer DoCmd, so a value cannot be
    // changed here alone. Each code also fixes what its argument points to: an int32_t, a float, a
    // struct, a buffer or text. A call must pair the two correctly, as one DoCmd serves them all.
    kCmdVisibility = 1,
    kCmdGetControls = 2,
    kCmdSetDescription = 4,
    kCmdGetDescription = 5,
    kCmdGetDamageBlock = 7,
    kCmdGetDamageReport = 9,
    kCmdApplyDamage = 10,
    kCmdGetCargoQuantity = 12,
    kCmdSetCargoQuantity = 13,
    kCmdExplode = 14,
    kCmdUnexplode = 15,
    kCmdPseudoExplode = 16,
    kCmdGetExtraNodes = 22,
    kCmdSetTarget = 23,
    kCmdSetZoneExtents = 28,
    kCmdGetZoneExtents = 29,
    kCmdSetCargoType = 38,
    kCmdGetCargoType = 39,
    kCmdGetPowerupTimeout = 73,
    kCmdSetPowerupTimeout = 74,
    kCmdSetInvulnerableTimer = 76,
    kCmdGetInvulnerableTimer = 77,
    kCmdSetColor = 79,
    kCmdGetColor = 80,
    kCmdGetCargoData = 82,
    kCmdSetCargoData = 83,
    kCmdSetRadarBlip = 85,
    kCmdSetHUDIcon = 89,
    kCmdSetRadius = 91,
    kCmdSetShield = 94,
    kCmdGetShield = 95,
    kCmdSetShieldMax = 96,
    kCmdGetShieldMax = 97,
    kCmdSetShieldRecharge = 98,
    kCmdGetShieldRecharge = 99,
    kCmdSetDisabledTag = 101,
    kCmdGetDisabledTag = 102,
    kCmdSetOwnerChar = 107,
    kCmdGetOwnerChar = 108,
    kCmdSetOwnerGroup = 109,
    kCmdGetOwnerGroup = 110,
    kCmdSetOwnerNode = 111,
    kCmdGetOwnerNode = 112,
    kCmdSetOverlayIndex = 116,
    kCmdGetOverlayIndex = 117,
};

// The handle at index (the argument error for another value); null for a null handle.
Object* CheckObject(lua_State* L, int index) { return Luna<LuaOEObject>::check(L, index)->Get(); }

// An optional handle: null for none or nil.
Object* OptObject(lua_State* L, int index) { return lua_isnoneornil(L, index) ? nullptr : CheckObject(L, index); }

// Returns 1, the count of pushed results, so a method can push its value and return in one
// expression.
int PushNumber(lua_State* L, lua_Number n)
{
    lua_pushnumber(L, n);
    return 1;
}

// Reads exactly three floats. GetColor passes a four-float colour here, and its last component is
// left out of the script's vector.
int PushVector(lua_State* L, const float* v)
{
    PushGVector(L, gvector(v[0], v[1], v[2]));
    return 1;
}

}  // namespace

// Takes a reference of its own, so the caller still owns whatever it held. A null object makes a
// null handle, which the methods must accept.
LuaOEObject::LuaOEObject(Object* object) : m_object(object)
{
    if (m_object) m_object->AddRef();
}

LuaOEObject::~LuaOEObject() { ReleaseObject(); }

// Shared by the destructor, Release and Create. It does nothing on a handle that is already null,
// so an explicit Release followed by destruction drops the reference only once.
void LuaOEObject::ReleaseObject()
{
    if (!m_object) return;
    Object* object = m_object;
    // The field is cleared before the reference is dropped, so the handle never holds a pointer to
    // an object that the next line may delete.
    m_object = nullptr;
    object->Release();  // the last reference deletes it (the world holds one while it is in it)
}

// ---- the command helpers ----

int LuaOEObject::IntCommand(lua_State* L, uint32_t code)
{
    // A null handle or a command answered with 0 yields no value at all, which a script assignment
    // sees as nil. FloatCommand follows the same rule.
    if (!m_object) return 0;
    // Starts at zero so that an object which accepts the command without writing a value gives 0
    // and not stack garbage.
    int32_t value = 0;
    if (!m_object->DoCmd(code, &value)) return 0;
    return PushNumber(L, value);
}

int LuaOEObject::FloatCommand(lua_State* L, uint32_t code)
{
    if (!m_object) return 0;
    float value = 0.0f;
    if (!m_object->DoCmd(code, &value)) return 0;
    return PushNumber(L, value);
}

int LuaOEObject::SetIntCommand(lua_State* L, uint32_t code)
{
    // lua_tointeger does not raise: a missing or non-numeric argument is sent as 0.
    int32_t value = static_cast<int32_t>(lua_tointeger(L, 1));
    if (m_object) m_object->DoCmd(code, &value);
    return 0;
}

int LuaOEObject::SetFloatCommand(lua_State* L, uint32_t code)
{
    // Unlike SetIntCommand, a missing or non-numeric argument raises the argument error, and it
    // does so even on a null handle because the check comes first.
    float value = static_cast<float>(luaL_checknumber(L, 1));
    if (m_object) m_object->DoCmd(code, &value);
    return 0;
}

// Works like SetIntCommand but prints the call as well, under the name in what. A null handle is
// reported on the console and otherwise ignored.
int LuaOEObject::SetOwner(lua_State* L, const char* what, uint32_t code)
{
    int32_t value = static_cast<int32_t>(lua_tointeger(L, 1));
    if (!m_object) {
        std::printf("LuaOEObject::%s no obj!\n", what);
        return 0;
    }
    std::printf("LuaOEObject::%s:%d\n", what, value);
    m_object->DoCmd(code, &value);
    return 0;
}

// ---- identity ----

int LuaOEObject::IsNotNULL(lua_State* L)
{
    lua_pushboolean(L, m_object != nullptr);
    return 1;
}

// A null handle gives 0 here and in Node, while ObjectID and GetObjectType give no value for it.
int LuaOEObject::ID(lua_State* L) { return PushNumber(L, m_object ? m_object->GetID() : 0); }

// Asks more than IsNotNULL: the handle must hold an object and that object must report itself
// valid. RemoveFromWorld and SendUpdate use the same test before they act.
int LuaOEObject::IsValid(lua_State* L)
{
    lua_pushboolean(L, m_object && m_object->IsValid());
    return 1;
}

int LuaOEObject::Node(lua_State* L) { return PushNumber(L, m_object ? m_object->nodeid : 0); }

int LuaOEObject::ObjectID(lua_State* L) { return m_object ? PushNumber(L, m_object->objectid) : 0; }

int LuaOEObject::GetObjectType(lua_State* L) { return m_object ? PushNumber(L, m_object->type) : 0; }

// ---- state and geometry ----

int LuaOEObject::GetTrajectory(lua_State* L)
{
    // A null handle returns an explicit nil, so the script gets one result, unlike the getters
    // that return none.
    if (!m_object) {
        lua_pushnil(L);
        return 1;
    }
    PushObjectStateTable(L, m_object->position, m_object->velocity, m_object->angvelocity, m_object->orientation);
    return 1;
}

int LuaOEObject::GetControls(lua_State* L)
{
    if (!m_object) {
        lua_pushnil(L);
        return 1;
    }
    ObjectControls controls;
    // A refused command returns no value, whereas a null handle above returns nil.
    if (!m_object->DoCmd(kCmdGetControls, &controls)) return 0;
    // Each value is pushed above the table, so the table sits at -2 when lua_setfield stores the
    // value and pops it. After the four fields only the table is left as the result.
    lua_createtable(L, 0, 4);
    PushVector(L, controls.spin);
    lua_setfield(L, -2, "spin");
    PushVector(L, controls.thrust);
    lua_setfield(L, -2, "thrust");
    lua_pushnumber(L, controls.brake);
    lua_setfield(L, -2, "brake");
    lua_pushnumber(L, controls.turbo);
    lua_setfield(L, -2, "turbo");
    return 1;
}

// Two results identify the parent, node id first and object id second. An object without a parent
// gives none.
int LuaOEObject::GetParentID(lua_State* L)
{
    if (!m_object || !m_object->parent) return 0;
    lua_pushnumber(L, m_object->parent->nodeid);
    lua_pushnumber(L, m_object->parent->objectid);
    return 2;
}

int LuaOEObject::GetRadius(lua_State* L) { return m_object ? PushNumber(L, m_object->shape.radius) : 0; }

int LuaOEObject::GetPosition(lua_State* L)
{
    if (!m_object) return 0;
    // With a vector argument the position is written into the script's own vector, which
    // CheckGVector returns by reference, and nothing is returned. This spares a new userdata per
    // call. Without an argument, or with nil, a new vector is pushed.
    if (!lua_isnoneornil(L, 1)) {
        CheckGVector(L, 1) = m_object->position;
        return 0;
    }
    PushGVector(L, m_object->position);
    return 1;
}

// An attached object's own state is kept in world space: its world state is its state.
int LuaOEObject::GetWorldPosition(lua_State* L)
{
    if (!m_object) return 0;
    PushGVector(L, m_object->position);
    return 1;
}

int LuaOEObject::GetOrientation(lua_State* L)
{
    if (!m_object) return 0;
    PushQuaternion(L, m_object->orientation);
    return 1;
}

int LuaOEObject::GetWorldAxis_t(lua_State* L)
{
    if (!m_object) return 0;
    PushMatrixTable(L, m_object->GetRotationMatrix());
    return 1;
}

// The same matrix as GetWorldAxis_t, since the orientation of an attached object is already in
// world space.
int LuaOEObject::GetAxis_t(lua_State* L) { return GetWorldAxis_t(L); }

int LuaOEObject::GetVolume(lua_State* L)
{
    if (!m_object) return 0;
    const PlacedMesh m = MeshOf(m_object);
    // An object whose collision kind has no tree gives no value, so a script must be ready for
    // nil.
    return m.tree ? PushNumber(L, m.tree->volume) : 0;
}

int LuaOEObject::GetColor(lua_State* L)
{
    if (!m_object) return 0;
    // The command writes either an integer index or four floats into the same storage. classType
    // tells which: class 1 answers with the index, the others with the floats. SetColor must keep
    // the same split.
    union {
        int32_t index;
        float rgba[4];
    } color{};
    if (!m_object->DoCmd(kCmdGetColor, &color)) return 0;
    if (m_object->classType == 1) return PushNumber(L, color.index);
    return PushVector(L, color.rgba);
}

int LuaOEObject::GetOverlayIndex(lua_State* L) { return IntCommand(L, kCmdGetOverlayIndex); }

int LuaOEObject::GetClassType(lua_State* L) { return m_object ? PushNumber(L, m_object->classType) : 0; }

int LuaOEObject::GetGenericClassType(lua_State* L) { return m_object ? PushNumber(L, m_object->genericType) : 0; }

int LuaOEObject::GetDescription(lua_State* L)
{
    if (!m_object) return 0;
    const char* text = nullptr;
    // A command that succeeds but leaves the text null counts as no description. lua_pushstring
    // copies the characters, so the script's string does not depend on the object's memory.
    if (!m_object->DoCmd(kCmdGetDescription, &text) || !text) return 0;
    lua_pushstring(L, text);
    return 1;
}

// ---- distances ----

int LuaOEObject::DistanceExact(lua_State* L)
{
    // Any argument count other than one returns nothing and raises no error. DistanceCenter,
    // DistanceCenterPoint and DistancePoint do the same.
    if (lua_gettop(L) != 1) return 0;
    // Checked before the null test, so a value that is not a handle raises an error even when this
    // handle is null.
    Object* other = CheckObject(L, 1);
    if (!m_object || !other) return 0;
    const PlacedMesh a = MeshOf(m_object);
    const PlacedMesh b = MeshOf(other);
    gvector pa, pb;
    const float d2 = OBBTreeDistance(a.tree, b.tree, a.position, a.rotation, a.scale, b.position, b.rotation, b.scale,
                                     &pa, &pb);
    // The query answers with the squared distance, hence the root: 25 becomes 5. The two points
    // the query filled in follow as the second and third results.
    lua_pushnumber(L, std::sqrt(d2));
    PushGVector(L, pa);
    PushGVector(L, pb);
    return 3;
}

int LuaOEObject::DistanceCenter(lua_State* L)
{
    if (lua_gettop(L) != 1) return 0;
    Object* other = CheckObject(L, 1);
    if (!m_object || !other) return 0;
    // The distance from an object to itself is answered as 0 at its own position, without querying
    // the mesh.
    if (other == m_object) {
        lua_pushnumber(L, 0);
        PushGVector(L, m_object->position);
        return 2;
    }
    gvector closest;
    // The call fills closest as well as returning the distance, so it has to run before closest is
    // pushed.
    lua_pushnumber(L, CentreToMeshDistance(m_object, other, &closest));
    PushGVector(L, closest);
    return 2;
}

int LuaOEObject::DistanceCenterPoint(lua_State* L)
{
    if (lua_gettop(L) != 1) return 0;
    const gvector& point = CheckGVector(L, 1);
    if (!m_object) return 0;
    // The result is the squared distance, unlike the other distance methods. A point offset by (3,
    // 4, 0) from the object gives 25, not 5, so a script must compare it with a squared limit.
    return PushNumber(L, LengthSquared(point - m_object->position));
}

int LuaOEObject::DistancePoint(lua_State* L)
{
    if (lua_gettop(L) != 1) return 0;
    // Measured to the surface mesh, not to the centre as in DistanceCenterPoint. The query also
    // fills a normal, which is not passed on to the script.
    const gvector point = CheckGVector(L, 1);
    if (!m_object) return 0;
    const PlacedMesh m = MeshOf(m_object);
    gvector closest, normal;
    const float d2 = OBBTreeClosestPoint(m.tree, m.position, m.rotation, m.scale, point, &closest, 1e30f, &normal);
    lua_pushnumber(L, std::sqrt(d2));
    PushGVector(L, closest);
    return 2;
}

// ---- definition and extra nodes ----

int LuaOEObject::GetParameter(lua_State* L)
{
    const char* key = luaL_checkstring(L, 1);
    return m_object ? PushDefinitionParameter(L, m_object, key) : 0;
}

int LuaOEObject::GetExtraNode(lua_State* L)
{
    const lua_Integer index = luaL_checkinteger(L, 1);
    if (!m_object) return 0;
    // The object fills a fresh list on each call, so a script looping over the nodes asks for the
    // whole list every time.
    ObjectExtraNodes nodes;
    if (!m_object->DoCmd(kCmdGetExtraNodes, &nodes)) return 0;
    // The index counts from zero, unlike a Lua array: with three nodes 0, 1 and 2 are valid, while
    // -1 and 3 return nothing. The test is made on the signed value, before the conversion to
    // size_t.
    if (index < 0 || index >= lua_Integer(nodes.size())) return 0;
    const ObjectExtraNode& n = nodes[size_t(index)];
    lua_createtable(L, 0, 4);
    PushGVector(L, n.position);
    lua_setfield(L, -2, "position");
    PushQuaternion(L, n.orientation);
    lua_setfield(L, -2, "orientation");
    lua_pushstring(L, n.name.c_str());
    lua_setfield(L, -2, "name");
    lua_pushstring(L, n.info.c_str());
    lua_setfield(L, -2, "info");
    return 1;
}

int LuaOEObject::GetNumExtraNodes(lua_State* L)
{
    if (!m_object) return 0;
    ObjectExtraNodes nodes;
    if (!m_object->DoCmd(kCmdGetExtraNodes, &nodes)) return 0;
    return PushNumber(L, lua_Number(nodes.size()));
}

// ---- mass and motion ----

int LuaOEObject::GetMass(lua_State* L) { return m_object ? PushNumber(L, m_object->mass) : 0; }

// The base mass is the object's minMass field, while GetMass reads the current mass.
int LuaOEObject::GetBaseMass(lua_State* L) { return m_object ? PushNumber(L, m_object->minMass) : 0; }

// Gives the velocity of the object at the given point, not simply its stored velocity field.
int LuaOEObject::VelocityOf(lua_State* L)
{
    const gvector point = CheckGVector(L, 1);
    if (!m_object) return 0;
    PushGVector(L, m_object->VelocityAtPoint(point));
    return 1;
}

int LuaOEObject::GetHealth(lua_State* L)
{
    if (!m_object) return 0;
    // The object hands back a pointer to its own damage record (a station answers 0 after
    // setting it): the pointer tells whether there is one.
    const ObjectDamageBlock* block = nullptr;
    // The command's result is ignored on purpose and only the pointer is tested. The record still
    // belongs to the object, so it is read at once and neither kept nor freed.
    m_object->DoCmd(kCmdGetDamageBlock, &block);
    if (!block) return 0;
    lua_pushnumber(L, static_cast<float>(block->hull));
    lua_pushnumber(L, static_cast<float>(block->hullMax));
    return 2;
}

// Lets a script drop its reference without waiting for garbage collection. The handle itself stays
// usable as a null handle, and a second call does nothing.
int LuaOEObject::Release(lua_State*)
{
    ReleaseObject();
    return 0;
}

// ---- colour, overlay, cargo, tags ----

int LuaOEObject::SetColor(lua_State* L)
{
    if (!m_object) return 0;
    // Mirrors GetColor: class 1 takes an integer index, where a missing argument becomes 0. The
    // other classes need a vector and raise the argument error without one.
    if (m_object->classType == 1) {
        int32_t index = static_cast<int32_t>(lua_tointeger(L, 1));
        m_object->DoCmd(kCmdSetColor, &index);
        return 0;
    }
    const gvector& v = CheckGVector(L, 1);
    // The script supplies three components and the fourth is fixed at 1, so (1, 0, 0) is sent as
    // {1, 0, 0, 1}.
    float rgba[4] = {v.x, v.y, v.z, 1.0f};
    m_object->DoCmd(kCmdSetColor, rgba);
    return 0;
}

int LuaOEObject::SetOverlayIndex(lua_State* L) { return SetIntCommand(L, kCmdSetOverlayIndex); }

int LuaOEObject::GetCargoType(lua_State* L) { return IntCommand(L, kCmdGetCargoType); }

int LuaOEObject::GetCargoData(lua_State* L)
{
    EncodeBuffer* buf = CheckEventBuffer(L, 1);
    if (!m_object) return 0;
    // The object writes into the script's own buffer, and the boolean tells whether it answered. A
    // null handle returns no value, not false.
    lua_pushboolean(L, m_object->DoCmd(kCmdGetCargoData, buf) != 0);
    return 1;
}

int LuaOEObject::GetCargoQuantity(lua_State* L) { return IntCommand(L, kCmdGetCargoQuantity); }

int LuaOEObject::SetDisabledTag(lua_State* L) { return SetIntCommand(L, kCmdSetDisabledTag); }

int LuaOEObject::GetDisabledTag(lua_State* L) { return IntCommand(L, kCmdGetDisabledTag); }

int LuaOEObject::Explode(lua_State*)
{
    if (m_object) m_object->DoCmd(kCmdExplode, nullptr);
    return 0;
}

int LuaOEObject::Unexplode(lua_State*)
{
    if (m_object) m_object->DoCmd(kCmdUnexplode, nullptr);
    return 0;
}

// ---- creation and the world ----

int LuaOEObject::Create(lua_State* L)
{
    ScriptCreate c;
    // Until the arguments have been read the handle keeps its old object, so a call with too few
    // arguments or an unknown type name changes nothing.
    if (BeginScriptCreate(L, c) != CreateStep::kReady) return 0;
    // From here the old object is gone: if the creation then fails, the handle is left null.
    ReleaseObject();
    Object* object = FinishScriptCreate(c);
    if (!object) return 0;
    // Assigned without AddRef, because FinishScriptCreate already hands over one reference.
    // Another would never be released and would keep the object alive.
    m_object = object;  // the creation reference becomes the handle's
    lua_pushboolean(L, 1);
    return 1;
}

int LuaOEObject::AddToWorld(lua_State* L)
{
    // Only an absent argument defaults to true. An explicit nil goes to CheckNetworkedFlag, which
    // raises the argument error for anything but a boolean.
    const bool networked = lua_isnone(L, 1) ? true : CheckNetworkedFlag(L, 1);
    if (!m_object) return 0;
    return AddObjectToWorld(L, m_object, networked);
}

int LuaOEObject::SetPosition(lua_State* L)
{
    const gvector& v = CheckGVector(L, 1);
    if (!m_object) return 0;
    m_object->position = v;
    // The object caches values derived from its state, such as the rotation matrix. Code that
    // writes the state fields directly must call this afterwards, or later queries could use stale
    // geometry.
    m_object->InvalidateCaches();
    return 0;
}

int LuaOEObject::SetOrientation(lua_State* L)
{
    const quaternion& q = CheckQuaternion(L, 1);
    if (!m_object) return 0;
    m_object->orientation = q;
    m_object->InvalidateCaches();
    return 0;
}

int LuaOEObject::GetState(lua_State* L)
{
    EncodeBuffer* buf = CheckEventBuffer(L, 1);
    // The state goes into the buffer the script passed in and nothing is returned. With a null
    // handle the buffer is left as it was.
    if (m_object) m_object->WriteState(*buf);
    return 0;
}

int LuaOEObject::SetState(lua_State* L)
{
    EncodeBuffer* buf = CheckEventBuffer(L, 1);
    // Reads the state back in the form WriteState produced, so the buffer should come from
    // GetState or hold the same layout.
    if (m_object) m_object->ReadState(*buf);
    return 0;
}

int LuaOEObject::SetTrajectory(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    gvector position, velocity, angvelocity;
    quaternion orientation;
    // The table is read into locals first, so an error raised while reading leaves the object
    // unchanged. The four fields are then set together, with one invalidation at the end.
    ReadObjectStateTable(L, 1, position, velocity, angvelocity, orientation);
    if (!m_object) return 0;
    m_object->position = position;
    m_object->velocity = velocity;
    m_object->angvelocity = angvelocity;
    m_object->orientation = orientation;
    m_object->InvalidateCaches();
    return 0;
}

int LuaOEObject::SetDynamic(lua_State* L)
{
    // Follows Lua's truth rule: nil, false or a missing argument turn it off, and any other value
    // turns it on, including the number 0.
    if (m_object) m_object->dynamic = lua_toboolean(L, 1) != 0;
    return 0;
}

int LuaOEObject::AddChild(lua_State* L)
{
    if (lua_gettop(L) < 2) return 0;
    Object* child = CheckObject(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    gvector position, velocity, angvelocity;
    quaternion orientation;
    ReadObjectStateTable(L, 2, position, velocity, angvelocity, orientation);
    if (!m_object || !child) return 0;
    // Only the position and orientation from the table are passed on. The velocities are read
    // because the table reader fills all four values.
    m_object->AddChild(child, position, orientation);
    lua_pushboolean(L, 1);
    return 1;
}

int LuaOEObject::RemoveFromWorld(lua_State* L)
{
    if (!m_object) return 0;
    // An object that is not in the world is skipped but still answers true, so repeated calls are
    // harmless. The handle keeps its own reference, so the object outlives its removal and can be
    // added again.
    if (m_object->IsValid()) m_object->RemoveFromWorld();
    lua_pushboolean(L, 1);
    return 1;
}

int LuaOEObject::SendUpdate(lua_State*)
{
    // An update is queued only for a valid object and only while an engine exists. Otherwise the
    // call silently does nothing.
    if (m_object && m_object->IsValid())
        if (ObjectEngine* engine = GetObjectEngine()) engine->QueueUpdate(m_object);
    return 0;
}

int LuaOEObject::PseudoExplode(lua_State*)
{
    if (m_object) m_object->DoCmd(kCmdPseudoExplode, nullptr);
    return 0;
}

int LuaOEObject::SetCargoType(lua_State* L)
{
    int32_t type = static_cast<int32_t>(lua_tointeger(L, 1));
    // Type 0 is never sent. As lua_tointeger also turns a missing or non-numeric argument into 0,
    // such a call leaves the cargo type alone.
    if (m_object && type != 0) m_object->DoCmd(kCmdSetCargoType, &type);
    return 0;
}

int LuaOEObject::SetCargoData(lua_State* L)
{
    EncodeBuffer* buf = CheckEventBuffer(L, 1);
    if (!m_object) return 0;
    // Here the buffer is the input, and the boolean reports whether the object accepted the
    // command.
    lua_pushboolean(L, m_object->DoCmd(kCmdSetCargoData, buf) != 0);
    return 1;
}

int LuaOEObject::SetCargoQuantity(lua_State* L) { return SetIntCommand(L, kCmdSetCargoQuantity); }

int LuaOEObject::SetZoneExtents(lua_State* L)
{
    const gvector& v = CheckGVector(L, 1);
    float extents[3] = {v.x, v.y, v.z};
    if (m_object) m_object->DoCmd(kCmdSetZoneExtents, extents);
    return 0;
}

int LuaOEObject::GetZoneExtents(lua_State* L)
{
    if (!m_object) return 0;
    // Zeroed first, so components the object does not write read as 0.
    float extents[3] = {};
    if (!m_object->DoCmd(kCmdGetZoneExtents, extents)) return 0;
    return PushVector(L, extents);
}

int LuaOEObject::SetTarget(lua_State* L)
{
    // A null handle passes a null target to the command, but nil raises the argument error. The
    // object pointer itself is the command's argument, not the address of a variable.
    Object* target = CheckObject(L, 1);
    if (m_object) m_object->DoCmd(kCmdSetTarget, target);
    return 0;
}

int LuaOEObject::GetPowerupTimeout(lua_State* L) { return FloatCommand(L, kCmdGetPowerupTimeout); }

int LuaOEObject::SetPowerupTimeout(lua_State* L) { return SetFloatCommand(L, kCmdSetPowerupTimeout); }

int LuaOEObject::SetInvulnerableTimer(lua_State* L) { return SetFloatCommand(L, kCmdSetInvulnerableTimer); }

int LuaOEObject::GetInvulnerableTimer(lua_State* L) { return FloatCommand(L, kCmdGetInvulnerableTimer); }

int LuaOEObject::SetDescription(lua_State* L)
{
    const char* text = luaL_checkstring(L, 1);
    // The text is Lua's memory and is certain to last only while the string is on the stack, that
    // is, during this call.
    if (m_object) m_object->DoCmd(kCmdSetDescription, text);
    return 0;
}

// Goes through a command, while GetRadius reads shape.radius directly.
int LuaOEObject::SetRadius(lua_State* L) { return SetFloatCommand(L, kCmdSetRadius); }

int LuaOEObject::SetRadarBlipType(lua_State* L) { return SetIntCommand(L, kCmdSetRadarBlip); }

int LuaOEObject::SetHUDIconType(lua_State* L) { return SetIntCommand(L, kCmdSetHUDIcon); }

// The visibility command reads its argument's pointer value itself (non-null shows).
int LuaOEObject::SetVisibility(lua_State* L)
{
    // The number itself becomes the pointer value and is never dereferenced: 0 gives null, 1 gives
    // a non-null pointer. The argument must be a number, since lua_tointeger turns a boolean into
    // 0.
    const intptr_t value = static_cast<intptr_t>(static_cast<int32_t>(lua_tointeger(L, 1)));
    if (m_object) m_object->DoCmd(kCmdVisibility, reinterpret_cast<void*>(value));
    return 0;
}

int LuaOEObject::SetMass(lua_State* L)
{
    const float mass = static_cast<float>(luaL_checknumber(L, 1));
    if (m_object) m_object->SetMass(mass);
    return 0;
}

// ---- shields, damage ----

int LuaOEObject::SetShieldStrength(lua_State* L) { return SetIntCommand(L, kCmdSetShield); }
// The shield values travel as 32-bit integers in both directions, so a fraction is lost when
// setting: a recharge rate of 0.5 is sent as 0.
int LuaOEObject::GetShieldStrength(lua_State* L) { return IntCommand(L, kCmdGetShield); }
int LuaOEObject::SetShieldMaxStrength(lua_State* L) { return SetIntCommand(L, kCmdSetShieldMax); }
int LuaOEObject::GetShieldMaxStrength(lua_State* L) { return IntCommand(L, kCmdGetShieldMax); }
int LuaOEObject::SetShieldRechargeRate(lua_State* L) { return SetIntCommand(L, kCmdSetShieldRecharge); }
int LuaOEObject::GetShieldRechargeRate(lua_State* L) { return IntCommand(L, kCmdGetShieldRecharge); }

int LuaOEObject::GetDamageAmount(lua_State* L)
{
    Object* other = CheckObject(L, 1);
    if (!m_object) return 0;
    ObjectDamageReport report;
    // This command takes two arguments, the other object as input and the report as output. The
    // report is pushed only when the command succeeds, as a vector followed by three numbers.
    if (!m_object->DoCmd(kCmdGetDamageReport, other, &report)) return 0;
    PushVector(L, report.vector);
    lua_pushnumber(L, report.first);
    lua_pushnumber(L, report.second);
    lua_pushnumber(L, report.amount);
    return 4;
}

int LuaOEObject::ApplyDamage(lua_State* L)
{
    const gvector point = CheckGVector(L, 1);
    ObjectDamageRecord hit;
    hit.amount = static_cast<int32_t>(lua_tointeger(L, 2));
    // The attacker is optional: an absent argument, nil or a null handle all give null. No
    // reference is added for it, and the record itself lives on this stack frame, so both are good
    // only for the duration of the command.
    hit.attacker = OptObject(L, 3);
    // When omitted, the kind defaults to 4 and the extra value to 0. All the arguments are checked
    // before the null test, so bad ones raise an error even on a null handle.
    hit.kind = static_cast<int32_t>(luaL_optinteger(L, 4, 4));
    hit.extra = static_cast<float>(luaL_optnumber(L, 5, 0));
    hit.point[0] = point.x;
    hit.point[1] = point.y;
    hit.point[2] = point.z;
    if (m_object) m_object->DoCmd(kCmdApplyDamage, &hit);
    return 0;
}

// Tests whether this object lies close to other and within a cone around other's third matrix row.
// It returns the squared distance, or nil when either test fails or either handle is null.
int LuaOEObject::IsNearInFront(lua_State* L)
{
    Object* other = CheckObject(L, 1);
    const float maxDistSq = static_cast<float>(luaL_checknumber(L, 2));
    const float minCos = static_cast<float>(luaL_checknumber(L, 3));
    if (m_object && other) {
        // The difference points from other to this object. With other at the origin, its row (0,
        // 0, 1), a squared limit of 100 and a cosine limit of 0.9, this object at (0, 0, 5) gives
        // cosine 1 and returns 25. At (3, 0, 4) the squared distance is also 25, but the cosine is
        // 0.8, so the result is nil.
        const gvector d = m_object->position - other->position;
        const float d2 = LengthSquared(d);
        if (d2 < maxDistSq) {
            const float* r = other->GetRotationMatrix();
            if (DotProduct(Normalize(d), gvector(r[6], r[7], r[8])) > minCos) return PushNumber(L, d2);
        }
    }
    lua_pushnil(L);
    return 1;
}

// ---- owners ----

int LuaOEObject::SetOwnerChar(lua_State* L) { return SetOwner(L, "SetOwnerChar", kCmdSetOwnerChar); }
// The owner getters use the plain integer path and print nothing, unlike the setters beside them.
int LuaOEObject::GetOwnerChar(lua_State* L) { return IntCommand(L, kCmdGetOwnerChar); }
int LuaOEObject::SetOwnerGroup(lua_State* L) { return SetOwner(L, "SetOwnerGroup", kCmdSetOwnerGroup); }
int LuaOEObject::GetOwnerGroup(lua_State* L) { return IntCommand(L, kCmdGetOwnerGroup); }
int LuaOEObject::SetOwnerNode(lua_State* L) { return SetOwner(L, "SetOwnerNode", kCmdSetOwnerNode); }
int LuaOEObject::GetOwnerNode(lua_State* L) { return IntCommand(L, kCmdGetOwnerNode); }

// ---- pushing and reading handles ----

void PushOEObject(lua_State* L, Object* object)
{
    // A null object becomes nil and not a null handle, so scripts can test the result directly.
    if (!object) {
        lua_pushnil(L);
        return;
    }
    // The class is registered on first use in this Lua state. The lookup pushes either the
    // metatable or nil, so the pop is needed in both cases to keep the stack balanced.
    luaL_getmetatable(L, LuaOEObject::className);
    const bool registered = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!registered) Luna<LuaOEObject>::Register(L);
    // The new handle takes its own reference in the constructor, so the caller's reference is
    // untouched.
    Luna<LuaOEObject>::push(L, object);
}

Object* ToOEObject(lua_State* L, int index)
{
    // The counterpart of CheckObject that raises no error: a value of another type gives null. The
    // returned pointer is borrowed, with no reference added, so a caller that keeps it beyond the
    // handle's life must take its own.
    if (!IsLuaUserdataOf(L, index, LuaOEObject::className)) return nullptr;
    auto* holder = static_cast<Luna<LuaOEObject>::Holder*>(lua_touserdata(L, index));
    // A holder whose object is not constructed also gives null, since its storage must not be read
    // as a LuaOEObject.
    return holder->constructed ? holder->object()->Get() : nullptr;
}
