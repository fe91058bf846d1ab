/*
 * Implements the weapon object and the missile built on it. A weapon lives until its lifetime runs
 * out on its own node, and that node alone settles its hits: it hands a damage record to a local
 * victim or sends a hit report for a remote one. A missile adds an effect trail in its scene
 * object, an owner it does not collide with, a compact network state and an explosion. Its
 * OnCollision sets the remaining lifetime, drops the trail and makes the explosion before passing
 * on to the weapon's. Lifetime is the state they share: the parameters, both updates, the
 * collisions and commands 73 and 74 all use it.
 */
#include "oeobjects/weapon.h"

#include <cmath>
#include <cstring>

#include "commonlua/luacall.h"
#include "oe/eventbaseclient.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/octree.h"
#include "oe/paramtable.h"
#include "oeobjects/defkeys.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxevent.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/mesh/meshobject.h"

namespace {

// Marks a missile without an explosion: OnCollision tests for it before making one.
constexpr uint32_t kNoType = 0xffff;

// Without an engine no node counts as local, so weapons then neither time out nor deal damage.
bool IsLocal(uint16_t node)
{
    const ObjectEngine* engine = GetObjectEngine();
    return engine && engine->IsLocalNode(node);
}

// The orientation that turns the local z axis onto the direction (identity for a zero one).
quaternion AlongZ(const gvector& direction)
{
    quaternion q;
    ShortestArcQuaternion(q, gvector(0.0f, 0.0f, 1.0f), direction);
    return q;
}

// The limit applies to the squared length, so vectors shorter than 0.001 become zero. AlongZ then
// yields the identity instead of a direction made from rounding noise.
gvector UnitOrZero(const gvector& v)
{
    const float l2 = LengthSquared(v);
    return l2 < 1e-6f ? gvector() : v * (1.0f / std::sqrt(l2));
}

}  // namespace

// Splits an amount over the three axes in the rows of r, weighted by the squared components of
// forward. Each share is rounded down and takes the sign opposite to its component; the rest goes
// to z. With components 0.48, 0.6, 0.64 and amount 101 the shares are 23, 36 and 41, the missing 1
// goes to z, and the result is (-23, -36, -42). The squares add up to 1 only if forward has unit
// length and the rows are orthonormal.
gvector SplitDamage(const gvector& forward, const float* r, float amount)
{
    const float c[3] = {r[0] * forward.x + r[1] * forward.y + r[2] * forward.z,
                        r[3] * forward.x + r[4] * forward.y + r[5] * forward.z,
                        r[6] * forward.x + r[7] * forward.y + r[8] * forward.z};
    float parts[3];
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float floor = std::floor(c[k] * c[k] * amount);
        sum += floor;
        parts[k] = c[k] > 0.0f ? -floor : floor;
    }
    if (sum != amount) {
        const float rest = amount - sum;
        parts[2] = parts[2] < 0.0f ? parts[2] - rest : parts[2] + rest;
    }
    return gvector(parts[0], parts[1], parts[2]);
}

// A negative amount may be reported against teammates too; a positive one only with friendly fire
// on. A null friendlyFire pointer counts as off.
bool MayReportHit(float amount, uint16_t victimNode, uint16_t sourceNode)
{
    const int32_t* friendly = GetShipServices().friendlyFire;
    return amount < 0.0f || (friendly && *friendly != 0) || !IsTeammate(victimNode, sourceNode);
}

// Returns false only when there is no event client. The order of the fields is the packet's
// layout: code, time, the victim's node and id, then the weapon's id.
bool SendHitReport(uint32_t timeMs, const Object* victim, uint16_t sourceObjectId)
{
    EventBaseClient* sender = WHXMObject::GetEventClient();
    if (!sender) return false;
    EventBuf event(32);
    event.BeginWrite();
    event.PutUInt8(StdWeapon::kHitEventCode, enctbl::GETYPE);
    event.PutUInt32(timeMs, enctbl::TIMER);
    event.PutUInt16(victim->nodeid, enctbl::UID);
    event.PutUInt16(victim->objectid, enctbl::OID);
    event.PutUInt16(sourceObjectId, enctbl::OID);
    event.EndWrite();
    event.BeginRead();  // the sender reads it from its start
    sender->SendGameEvent(&event, StdWeapon::kServerTarget);
    return true;
}

// ---- StdWeapon ----------------------------------------------------------------------------------

StdWeapon::StdWeapon(ParameterTable* params) : StdObject(params) { ReadWeaponKeys(params); }

// Also sets lifetime, so reading the parameters again restarts the countdown of a weapon already
// in flight.
void StdWeapon::ReadWeaponKeys(ParameterTable* params)
{
    lifetime = ReadDefFloat(params, "TimeOut", 0.2f);
    deathTimeOut = ReadDefFloat(params, "DeathTimeOut", 0.2f);
    damageAmount = ReadDefFloat(params, "Damage", 100.0f);
    damageType = static_cast<int32_t>(ReadDefLong(params, "DamageType", 2));
    batteryDrain = ReadDefFloat(params, "BatteryDrain", 0.0f);
}

void StdWeapon::ReadParameters(ParameterTable* params)
{
    StdObject::ReadParameters(params);
    ReadWeaponKeys(params);
}

void StdWeapon::UpdateLocal()
{
    StdObject::UpdateLocal();
    // A lifetime that is zero or negative beforehand skips this block, so such a weapon does not
    // time out here. Otherwise the step that takes it to zero or below removes the weapon: 0.2
    // with steps of 0.0625 lasts four steps.
    if (lifetime > 0.0f && IsLocal(nodeid)) {
        lifetime -= OEStep();
        if (lifetime <= 0.0f && IsValid()) RemoveFromWorld();
    }
}

void StdWeapon::UpdateRemote()
{
    StdObject::UpdateRemote();
    // A remote copy only counts down and may go below zero; this method does not remove it.
    lifetime -= OEStep();
}

// The reference must not be null. With the weapon itself as reference, forward is its own z row,
// so the whole amount falls on z: 100 gives -100.
gvector StdWeapon::DamageParts(Object* reference)
{
    const float* own = GetRotationMatrix();
    const gvector forward(own[6], own[7], own[8]);
    const float* r = reference == this ? own : reference->GetRotationMatrix();
    return SplitDamage(forward, r, damageAmount);
}

DamageRecord StdWeapon::MakeDamageRecord(Object* reference)
{
    DamageRecord record;
    record.source = this;
    record.vector = DamageParts(reference);
    record.sign = damageAmount < 0.0f ? -1 : 1;
    record.batteryDrain = batteryDrain;
    record.type = damageType;
    return record;
}

void StdWeapon::OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point)
{
    // Only the weapon's own node acts, so a hit seen on several machines is not counted once per
    // machine.
    if (other && IsLocal(nodeid)) {
        // The victim belongs to another node, so its damage is not applied here but reported. If
        // the victim's class does not qualify, or MayReportHit refuses, the weapon gets the
        // lifetime for unreported hits instead.
        if (!IsLocal(other->nodeid)) {
            if (classType == 2 || classType == 7 || classType == 8) {
                const bool victim = other->classType == 1 || other->classType == 4 || other->classType == 5;
                if (victim && GetEventClient() && MayReportHit(damageAmount, other->nodeid, nodeid))
                    SendHitReport(static_cast<uint32_t>(time), other, objectid);
                else
                    lifetime = kUnreportedLifetime;
            }
        } else if (other->classType == 1 || other->genericType == 4 || other->genericType == kGenericWeapon) {
            DamageRecord record = MakeDamageRecord(this);
            // The record lives on this stack frame, so the victim may use the pointer only during
            // the call.
            other->DoCmd(10, &record);
        }
    }
    // The weapon is not removed here. It loses its shape and its mesh is hidden, while the object
    // stays until its lifetime runs out.
    shape.kind = kShapeNone;
    if (ZRMeshObject* scene = GetSceneObject()) scene->visible = 0;
    StdSndObject::OnCollision(other, impact, second, normal, point);
}

int32_t StdWeapon::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 9: {
        auto* record = va_arg(args, DamageRecord*);
        if (!record) return 1;
        // The source is an input here: the caller names the object in whose axes it wants the
        // vector. With a null source the vector is left as it was and the other fields are still
        // filled.
        Object* reference = record->source;
        if (reference) record->vector = DamageParts(reference);
        record->sign = damageAmount < 0.0f ? -1 : 1;
        record->batteryDrain = batteryDrain;
        record->type = damageType;
        return 1;
    }
    case 73: {
        auto* out = va_arg(args, float*);
        if (out) *out = lifetime;
        return 1;
    }
    case 74: {
        auto* in = va_arg(args, float*);
        if (in) lifetime = *in;
        return 1;
    }
    default:
        return StdObject::Do(code, args);
    }
}

// ---- StdMissile ---------------------------------------------------------------------------------

StdMissile::StdMissile(ParameterTable* params) : StdWeapon(params)
{
    fixedAnimation = 1;
    ReadMissileKeys(params);
}

// The trail is not taken over from the source. Since effectName is, SetState can give the copy a
// trail of its own.
StdMissile::StdMissile(const StdMissile& other)
    : StdWeapon(other),
      effectName(other.effectName),
      networkExplosion(other.networkExplosion),
      ownerId(other.ownerId),
      lastSendTime(other.lastSendTime)
{
    // The scene object's copy holds a copy of the source's trail: the trail is the
    // source's own, so its copy goes.
    DropCopiedChild(GetSceneObject(), other.m_trail);
}

// Finds the copied child by position, walking both child lists in step: if the source's child is
// third, the third child of the copy is removed and deleted. This relies on the copy keeping the
// order of the children. Nothing happens when the child is null or has no parent.
void DropCopiedChild(ZR3DObject* copyScene, const ZR3DObject* sourceChild)
{
    ZR3DObject* source = sourceChild ? sourceChild->parent : nullptr;
    if (!copyScene || !source) return;
    ZR3DObject* copy = copyScene->firstchild;
    for (ZR3DObject* c = source->firstchild; c && copy && c != sourceChild; c = c->nextsibling)
        copy = copy->nextsibling;
    if (!copy) return;
    copyScene->RemoveChild(copy);
    delete copy;
}

StdMissile::~StdMissile() { DropTrail(); }

void StdMissile::ReadMissileKeys(ParameterTable* params)
{
    // Only the pointer is kept, and copies of the missile share it, so the text must outlive them.
    effectName = params ? params->GetParameter("EffectName") : nullptr;
    const char* explosion = params ? params->GetParameter("Explosion") : nullptr;
    const ObjectManager* types = GetGameClassHooks().names;
    explosionType = types ? types->ObjectNameToType(explosion ? explosion : kDefaultExplosion) : kNoType;
    const char* network = params ? params->GetParameter("IsNetworkExplosion") : nullptr;
    // The comparison is exact, so "1" or "True" leaves the explosion local.
    networkExplosion = network && std::strcmp(network, "true") == 0;
}

void StdMissile::ReadParameters(ParameterTable* params)
{
    // The trail was built from the old effect name, so it goes before the keys are read. The scene
    // object is placed only if AttachTrail had to create it, since an existing one already has its
    // place.
    DropTrail();
    StdWeapon::ReadParameters(params);
    ReadMissileKeys(params);
    if (effectName && AttachTrail() && IsValid()) PlaceSceneObject();
}

void StdMissile::DropTrail()
{
    if (!m_trail) return;
    // Detached before it is deleted, so the scene object keeps no pointer to a dead child.
    if (m_trail->parent) m_trail->parent->RemoveChild(m_trail);
    delete m_trail;
    m_trail = nullptr;
}

// Overwrites m_trail, so the caller must have dropped an earlier trail. The result tells whether
// the scene object was created here, which has to be checked before EnsureSceneObject makes one.
bool StdMissile::AttachTrail()
{
    m_trail = new FXEvent(effectName, 1.0f, 0.0f);
    m_trail->position = gvector();
    // A half turn that points the trail's z axis backwards, against the missile's direction of
    // flight.
    m_trail->orientation = quaternion(0.0f, 1.0f, 0.0f, 0.0f);
    m_trail->SetIntensity(1.0f);
    const bool made = GetSceneObject() == nullptr;
    EnsureSceneObject()->AddChild(m_trail);
    return made;
}

void StdMissile::SetState(const _object* s)
{
    StdWeapon::SetState(s);
    // One trail per missile, whatever number of states it is given.
    if (effectName && !m_trail) AttachTrail();
}

// ReadState must read the same fields in the same order. The owner is there only for torpedoes, so
// both ends have to agree on classType.
void StdMissile::WriteState(EncodeBuffer& buf)
{
    const int32_t now = OENow();
    lastSendTime = now;
    buf.PutUInt32(static_cast<uint32_t>(now), enctbl::TIMER);
    buf.PutVector3f(position, enctbl::POSITION_E);
    gvector sent;
    buf.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 16, 8, velocity, &sent);
    // The missile flies on with the velocity as encoded, which keeps its path close to the one
    // receivers work out from the packet.
    velocity = sent;
    if (classType == kTorpedoClass) buf.PutUInt16(static_cast<uint16_t>(ownerId), enctbl::UID);

    reference.position = position;
    reference.velocity = velocity;
    reference.angvelocity = gvector();
    reference.orientation = AlongZ(UnitOrZero(velocity));
    reference.time = now;
    // For an attached missile the reference holds the offset and turn relative to the parent,
    // replacing the world values set above.
    if (parent) {
        reference.position = attachOffset;
        reference.orientation = relOrientation;
    }
}

void StdMissile::ReadState(EncodeBuffer& buf)
{
    _object_position s;
    s.time = static_cast<int32_t>(buf.GetUInt32(enctbl::TIMER));
    buf.GetVector3f(s.position, enctbl::POSITION_E);
    buf.GetVectorQ3f(s.velocity, enctbl::VELOCITY_E, enctbl::DIRECTION, 16, 8);
    if (classType == kTorpedoClass) ownerId = buf.GetUInt16(enctbl::UID);
    if (!IsStateFinite(s)) {
        LogComplaint("weird: missile %d:%d state with a number that is not finite, ignored\n", nodeid, objectid);
        // An update is ignored; a missile that never had a state is not taken into the world.
        m_stateRejected = !hasState;
        return;
    }
    s.angvelocity = gvector();
    s.orientation = AlongZ(UnitOrZero(s.velocity));
    const float dt = SecondsSince(s.time);
    // The state is carried forward by its age first, so the world check below applies to where the
    // missile is now. That is also why the time is then set to the present.
    s.Extrapolate(dt);
    m_stateRejected = !IsStateInWorld(s);
    if (m_stateRejected) return;
    InvalidateCaches();
    s.time = OENow();
    SetTargetState(s);
}

void StdMissile::MakeLocalExplosion(const gvector& point, const gvector& normal)
{
    ObjectEngine* engine = GetObjectEngine();
    ObjectManager* objects = GetShipServices().objects;
    if (!engine || !objects) return;
    _object state;
    uint32_t id = 0;
    // The id is allocated under the missile's node, and without one no explosion is made.
    if (!engine->AllocateObjectID(id, nodeid)) return;
    state.SetID(id);
    state.type = explosionType;
    state.position = point;
    state.orientation = AlongZ(IsLocal(nodeid) ? -normal : normal);
    state.time = OENow();
    Object* explosion = objects->CreateObject(&state);
    if (!explosion) return;
    explosion->AddToWorld(false);
    // The world holds its own reference, so the one from CreateObject is given up here.
    explosion->Release();
}

void StdMissile::OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point)
{
    // Set before the weapon's OnCollision, which may replace it with the lifetime for unreported
    // hits.
    lifetime = deathTimeOut;
    // Points from the other object's centre to the point of impact. It is zero without another
    // object or when the two nearly coincide.
    impact = other ? UnitOrZero(point - other->position) : gvector();
    DropTrail();
    if (explosionType != kNoType) {
        if (networkExplosion)
            AnnounceExplosion(0);
        else
            MakeLocalExplosion(point, normal);
    }
    StdWeapon::OnCollision(other, impact, second, normal, point);
}

bool StdMissile::CanCollideWith(Object* other)
{
    if (!other) return true;
    // Without an owner the missile passes through objects of its own node that are of class 1 or
    // whose type has bit 15 set: 0x8001 reads as negative in 16 bits, 10000 does not. With an
    // owner only that node's class 1 objects are spared.
    if (ownerId == 0)
        return !(other->nodeid == nodeid &&
                 (static_cast<int16_t>(static_cast<uint16_t>(other->type)) < 0 || other->classType == 1));
    return !(other->nodeid == ownerId && other->classType == 1);
}

int32_t StdMissile::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 26: {
        Object* owner = va_arg(args, Object*);
        ownerId = 0;
        // The owner is first asked for an id through command 47. If it does not answer or leaves
        // zero, its node is used; a null owner clears the field.
        if (owner && (!owner->DoCmd(47, &ownerId) || ownerId == 0)) ownerId = owner->nodeid;
        return 1;
    }
    case 27: {
        auto* out = va_arg(args, uint32_t*);
        if (out) *out = ownerId;
        return 1;
    }
    default:
        return StdWeapon::Do(code, args);
    }
}
