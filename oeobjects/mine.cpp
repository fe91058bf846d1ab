/*
 * Implements mines that pick a hostile ship by distance and react when it moves away. Between two
 * updates, OnProximity reports narrow m_candidate and m_best down to the nearest hostile;
 * UpdateLocal then compares them with the previous tick's pair, calls the OnTarget hooks and
 * resets m_best for the next round. Only the node that owns the mine tracks and decides; a remote
 * WeaponMine gets its candidate through ReadState. Both candidate fields hold a counted reference,
 * so each assignment is paired with AddRef and Release. WeaponMine replaces the hooks: it fires an
 * add-on at the candidate and detonates when power cannot be paid.
 */
#include "oeobjects/mine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "commonlua/luacall.h"
#include "oe/objectengine.h"
#include "oe/octree.h"
#include "oe/paramtable.h"
#include "oeobjects/defkeys.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"
#include "zr/math/vecmath.h"

namespace {

// Without an engine no node is local, so a mine then neither tracks nor detonates on contact.
bool IsLocal(uint16_t node)
{
    const ObjectEngine* engine = GetObjectEngine();
    return engine && engine->IsLocalNode(node);
}

// A missing setting counts as off. The value is read on each call, so a change takes effect at
// once.
bool FriendlyFireOn()
{
    const int32_t* friendly = GetShipServices().friendlyFire;
    return friendly && *friendly != 0;
}

// An empty value counts as missing.
const char* NonEmpty(ParameterTable* params, const char* key)
{
    const char* v = params ? params->GetParameter(key) : nullptr;
    return v && *v ? v : nullptr;
}

// m_bit counts down from 7 inside the current byte. At byte 2 with m_bit 5, 16 + 2 = 18 bits are
// used up.
int BitsLeft(const EncodeBuffer& b) { return b.GetBitLength() - (b.m_ptr * 8 + (7 - b.m_bit)); }

// The octree entry has to be updated after a radius change; objects that are not valid or not
// collidable are skipped.
void Refile(Object* o)
{
    if (!o->IsValid() || !o->collidable) return;
    if (ObjectEngine* engine = GetObjectEngine()) engine->GetOctree().UpdateObject(&o->octreeEntry);
}

}  // namespace

// Changes made through the reference reach only mines constructed from parameters afterwards;
// ReadParameters uses the fixed constants instead.
MineTuning& GetMineTuning()
{
    static MineTuning tuning;
    return tuning;
}

// ---- StdMine ----

StdMine::StdMine(ParameterTable* params) : StdWeapon(params)
{
    const MineTuning& t = GetMineTuning();
    ReadMineKeys(params, t.radiusFactor, t.minimumRadius);
    proximity = true;
}

StdMine::StdMine(const StdMine& other)
    : StdWeapon(other),
      proximity2(other.proximity2),
      timeToStop(other.timeToStop),
      setupTime(other.setupTime),
      armTimer(other.setupTime),
      hiddenFromRadar(other.hiddenFromRadar)
{
    shape.radius = other.shape.radius;
    shape.radius2 = other.shape.radius2;
    // A best value equal to proximity2 means that no hostile has been reported in range.
    m_best = proximity2;
    m_prevBest = proximity2;
}

StdMine::~StdMine()
{
    ReleaseCandidates();
    // LeaveWorld clears the owner id, so a value left here means the mine was destroyed without
    // its owner's record being removed.
    if (ownerCharId != 0)
        std::printf("StdMine decor - m_owner_charid:%d - should have been cleaned up\n", static_cast<int>(ownerCharId));
}

// Distances are kept squared to match what OnProximity receives. With factor 1.5 and minimum 50, a
// proximity of 100 gives proximity2 10000 and radius 150, while 20 gives 30, raised to 50. Without
// a proximity the present radius stays, subject to the same minimum.
void StdMine::ReadMineKeys(ParameterTable* params, float factor, float minimum)
{
    const char* p = NonEmpty(params, "proximity");
    const float prox = p ? static_cast<float>(std::atof(p)) : 0.0f;
    proximity2 = prox * prox;
    timeToStop = ReadDefFloat(params, "TimeToStop", 1.0f);
    setupTime = ReadDefFloat(params, "setuptime", 1.0f);
    armTimer = setupTime;
    float radius = shape.radius;
    if (prox != 0.0f) radius = factor * prox;
    if (radius < minimum) radius = minimum;
    shape.radius = radius;
    shape.radius2 = radius * radius;
    m_best = proximity2;
    m_prevBest = proximity2;
}

void StdMine::ReadParameters(ParameterTable* params)
{
    // The base reads first so that the mine keys have the last word on the radius, and the octree
    // is updated once that is settled.
    StdWeapon::ReadParameters(params);
    ReadMineKeys(params, kFixedRadiusFactor, kFixedMinimumRadius);
    Refile(this);
}

// Clearing both pointers lets the destructor call this again after LeaveWorld without a second
// release.
void StdMine::ReleaseCandidates()
{
    if (m_candidate) m_candidate->Release();
    if (m_prevCandidate) m_prevCandidate->Release();
    m_candidate = nullptr;
    m_prevCandidate = nullptr;
}

void StdMine::SetCandidate(Object* candidate, float best2)
{
    // The new reference is taken before the old one is dropped, so passing the current candidate
    // again cannot destroy it in between.
    if (candidate) candidate->AddRef();
    if (m_candidate) m_candidate->Release();
    m_candidate = candidate;
    m_best = best2;
}

// Starts the braking phase: UpdateLocal scales dropVelocity down as stopTimer runs out. Earlier
// tracking is discarded, but the arming timer is left as it is.
void StdMine::SetState(const _object* s)
{
    StdWeapon::SetState(s);
    ReleaseCandidates();
    m_best = m_prevBest = proximity2;
    stopTimer = timeToStop;
    dropVelocity = s ? s->velocity : gvector();
}

// Only the current candidate is released; m_prevCandidate keeps its reference until UpdateLocal or
// ReleaseCandidates drops it. The explosion's id is kept because LeaveWorld needs it to pass on
// the owner.
void StdMine::Detonate()
{
    if (m_candidate) m_candidate->Release();
    m_candidate = nullptr;
    explosionObjectId = static_cast<uint16_t>(Explode(ownerCharId));
}

// Only ships can be hostile. A mine without an owner character judges by its own node: local ships
// and group members are spared even under friendly fire, teammates only when it is off. An owned
// mine compares the stored owner node and group instead, where 0 means unknown and skips that
// test.
bool StdMine::IsHostile(Object* other)
{
    if (!other) return false;
    if (ownerCharId == 0) {
        if (IsLocal(other->nodeid)) return false;
        if (other->genericType != kGenericShip) return false;
        if (IsInMyGroup(other->nodeid)) return false;
        if (FriendlyFireOn()) return true;
        return !IsTeammate(other->nodeid, nodeid);
    }
    if (other->genericType != kGenericShip) return false;
    if (ownerNodeId != 0 && ownerNodeId == other->nodeid) return false;
    if (ownerGroupId != 0 && static_cast<uint32_t>(GroupIdOf(other->nodeid)) == ownerGroupId) return false;
    if (!FriendlyFireOn() && IsNodeTeammateOfCharId(other->nodeid, ownerCharId)) return false;
    // This exemption concerns ships of this node only and holds even with friendly fire on.
    if (IsLocal(other->nodeid) && IsNodeFriendlyToMines(other->nodeid, ownerCharId)) return false;
    return true;
}

void StdMine::OnProximity(Object* other, float distance2)
{
    if (!other) return;
    // Any object this close reveals the mine, hostile or not. The test stands before the early
    // return so that it also works on remote copies and before arming.
    if (distance2 < shape.radius2) hiddenFromRadar = 0;
    if (!IsLocal(nodeid) || armTimer > 0.0f) return;
    if (IsHostile(other)) {
        // m_best starts each tick at proximity2, so ships beyond the proximity never qualify; at
        // equal distance the first one reported stays.
        if (distance2 < m_best) SetCandidate(other, distance2);
    } else if (other == m_candidate) {
        m_candidate->Release();
        m_candidate = nullptr;
    }
}

void StdMine::DropInvalidCandidate()
{
    if (m_candidate && !m_candidate->IsValid()) {
        m_candidate->Release();
        m_candidate = nullptr;
    }
}

void StdMine::UpdateLocal()
{
    StdWeapon::UpdateLocal();
    if (stopTimer <= 0.0f) {
        velocity = gvector();
        angvelocity = gvector();
    } else {
        stopTimer = std::max(0.0f, stopTimer - OEStep());
        // Speed falls linearly: with timeToStop 2 and 1 second left, the mine moves at half its
        // drop velocity. A zero timeToStop stops it at once and avoids the division.
        velocity = timeToStop != 0.0f ? dropVelocity * (stopTimer / timeToStop) : gvector();
    }
    DropInvalidCandidate();
    // The same ship as last tick, so its squared distances can be compared: 900 then 1600 means it
    // has passed its closest point.
    if (m_candidate == m_prevCandidate) {
        if (m_best > m_prevBest) {
            OnTargetReceding();
            // m_best still at proximity2 means the ship was not reported this tick. A plain mine
            // has already cleared its candidate in Detonate, so this serves WeaponMine, whose
            // receding hook does nothing.
            if (m_best == proximity2 && m_candidate) {
                m_candidate->Release();
                m_candidate = nullptr;
                OnTargetChanged(0.0f, nullptr);
            }
        }
    } else {
        if (m_prevCandidate) m_prevCandidate->Release();
        // Must be cleared here, or the release further down would drop the same reference twice.
        m_prevCandidate = nullptr;
        OnTargetChanged(m_best, m_candidate);
    }
    // The previous-tick field gets a reference of its own. m_candidate survives into the next tick
    // while m_best is reset, which is how a ship that is no longer reported gets noticed.
    if (m_candidate) m_candidate->AddRef();
    if (m_prevCandidate) m_prevCandidate->Release();
    m_prevCandidate = m_candidate;
    m_prevBest = m_best;
    m_best = proximity2;
    if (armTimer > 0.0f) armTimer -= OEStep();
}

// Remote copies do no tracking or braking here; they only let go of a candidate that has become
// invalid.
void StdMine::UpdateRemote()
{
    StdWeapon::UpdateRemote();
    DropInvalidCandidate();
}

void StdMine::OnTargetChanged(float, Object*) {}

void StdMine::OnTargetReceding() { Detonate(); }

// Contact stops the mine on every node, but only the owning node decides whether it explodes.
// Without an owner character it goes off on anything, a null object included, except remote group
// members and, with friendly fire off, remote teammates. With an owner it needs a hostile ship.
// The base handler runs only after a detonation.
void StdMine::OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point)
{
    velocity = gvector();
    angvelocity = gvector();
    if (!IsLocal(nodeid)) return;
    bool detonate;
    if (ownerCharId == 0) {
        const bool friendlyRemote = other && !IsLocal(other->nodeid) &&
                                    ((!FriendlyFireOn() && IsTeammate(other->nodeid, nodeid)) || IsInMyGroup(other->nodeid));
        detonate = !friendlyRemote;
    } else {
        detonate = IsHostile(other);
    }
    if (!detonate) return;
    Detonate();
    StdWeapon::OnCollision(other, impact, second, normal, point);
}

// The owning node accepts every contact; a remote copy turns down objects of classType 1.
bool StdMine::CanCollideWith(Object* other)
{
    if (IsLocal(nodeid)) return true;
    return !(other && other->classType == 1);
}

// The explosion must receive the owner id before it is cleared. Zeroing it afterwards keeps a
// second call from repeating the handover and the removal.
void StdMine::LeaveWorld()
{
    ReleaseCandidates();
    if (ownerCharId != 0) {
        if (ObjectEngine* engine = GetObjectEngine()) {
            if (Object* explosion = engine->GetObjectByID(MakeID(nodeid, explosionObjectId))) {
                uint32_t owner = ownerCharId;
                uint32_t self = objectid;
                explosion->DoCmd(107, &owner);
                explosion->DoCmd(113, &self);
            }
        }
        RemoveCharMine(ownerCharId, objectid);
        ownerCharId = 0;
    }
    StdWeapon::LeaveWorld();
}

// Each code handled here takes one pointer from args. A null pointer skips the transfer, yet the
// answer is still 1.
int32_t StdMine::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 10: {
        auto* record = va_arg(args, DamageRecord*);
        Object* source = record ? record->source : nullptr;
        // Damage without a source or from a local source detonates. Of the remote sources only
        // classType 9 and 2 do; others are ignored but still answered with 1.
        if (!source || IsLocal(source->nodeid)) {
            Detonate();
        } else if (source->classType == 9 || source->classType == 2) {
            std::printf("StdMine::Do damager is non-local explosion (or weapon) - dying\n");
            Detonate();
        }
        return 1;
    }
    case 107: {
        auto* in = va_arg(args, uint32_t*);
        if (in) ownerCharId = *in;
        return 1;
    }
    case 108: {
        auto* out = va_arg(args, uint32_t*);
        if (out) *out = ownerCharId;
        return 1;
    }
    case 109: {
        auto* in = va_arg(args, uint32_t*);
        if (in) ownerGroupId = *in;
        return 1;
    }
    case 110: {
        auto* out = va_arg(args, uint32_t*);
        if (out) *out = ownerGroupId;
        return 1;
    }
    case 111: {
        auto* in = va_arg(args, uint32_t*);
        if (in) ownerNodeId = static_cast<uint16_t>(*in);
        return 1;
    }
    case 112: {
        auto* out = va_arg(args, uint32_t*);
        if (out) *out = ownerNodeId;
        return 1;
    }
    case 119: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = hiddenFromRadar;
        return 1;
    }
    case 120: {
        auto* in = va_arg(args, int32_t*);
        if (in) hiddenFromRadar = *in;
        return 1;
    }
    default:
        return StdWeapon::Do(code, args);
    }
}

// Calls WHXMObject directly, bypassing StdWeapon. The owner id is an optional tail with no flag:
// the reader recognises it by bits remaining, so nothing may be written after it.
void StdMine::WriteState(EncodeBuffer& buf)
{
    WHXMObject::WriteState(buf);
    if (classType == 4 && ownerCharId != 0) buf.PutUInt32(ownerCharId, 0);
}

// Group and node ids are not transmitted, so they are reset to unknown.
void StdMine::ReadOwnerTail(EncodeBuffer& buf)
{
    ownerCharId = BitsLeft(buf) > 0 ? buf.GetUInt32(0) : 0;
    ownerGroupId = 0;
    ownerNodeId = 0;
}

void StdMine::ReadState(EncodeBuffer& buf)
{
    WHXMObject::ReadState(buf);
    if (m_stateRejected)
        LogComplaint("weird: mine %d:%d state with a number that is not finite or out of the world, ignored\n", nodeid,
                  objectid);
    if (classType == 4)
        ReadOwnerTail(buf);
    else
        ownerCharId = 0;
    ownerGroupId = 0;
    ownerNodeId = 0;
}

// ---- WeaponMine ----

WeaponMine::WeaponMine(ParameterTable* params) : StdMine(params)
{
    MakeAddOns(params);
    ApplyRadius();
    m_aim = new Object();
    m_aim->AddRef();
}

// Add-ons are cloned rather than shared because each mine releases its own; without a clone
// service the copy has none. The name pointers are shared.
WeaponMine::WeaponMine(const WeaponMine& other)
    : StdMine(other), m_weaponName(other.m_weaponName), m_powerCellName(other.m_powerCellName)
{
    AddOn* (*clone)(AddOn*) = GetShipServices().clone;
    if (clone && other.m_weapon) m_weapon = clone(other.m_weapon);
    if (clone && other.m_powerCell) m_powerCell = clone(other.m_powerCell);
    m_aim = new Object();
    m_aim->AddRef();
}

WeaponMine::~WeaponMine()
{
    ReleaseAddOns();
    if (m_aim) m_aim->Release();
}

// Replaces the scaled radius from StdMine with the plain proximity: 100 gives 100, not 150.
// Without a proximity the StdMine radius stays.
void WeaponMine::ApplyRadius()
{
    if (proximity2 > 0.0f) {
        shape.radius = std::sqrt(proximity2);
        shape.radius2 = shape.radius * shape.radius;
    }
}

void WeaponMine::MakeAddOns(ParameterTable* params)
{
    m_weaponName = NonEmpty(params, "weapon");
    m_powerCellName = NonEmpty(params, "powercell");
    AddOn* (*create)(const char*) = GetShipServices().create;
    if (!create) return;
    if (m_weaponName) m_weapon = create(m_weaponName);
    if (m_powerCellName) m_powerCell = create(m_powerCellName);
}

void WeaponMine::ReleaseAddOns()
{
    void (*release)(AddOn*) = GetShipServices().release;
    if (release) {
        if (m_weapon) release(m_weapon);
        if (m_powerCell) release(m_powerCell);
    }
    m_weapon = nullptr;
    m_powerCell = nullptr;
}

void WeaponMine::ReadParameters(ParameterTable* params)
{
    StdMine::ReadParameters(params);
    // The old add-ons go first because MakeAddOns overwrites the pointers. The second refiling is
    // needed since ApplyRadius changes the radius StdMine has just filed.
    ReleaseAddOns();
    MakeAddOns(params);
    ApplyRadius();
    Refile(this);
}

void WeaponMine::EnterWorld()
{
    StdObject::EnterWorld();
    m_aim->EnterWorld();
}

void WeaponMine::LeaveWorld()
{
    m_aim->LeaveWorld();
    StdMine::LeaveWorld();
}

void WeaponMine::Step()
{
    const ShipServices& services = GetShipServices();
    if (m_weapon && services.trigger) services.trigger(m_weapon, this);
    if (m_powerCell && services.update) services.update(m_powerCell, OEStep());
}

void WeaponMine::UpdateLocal()
{
    // The weapon is triggered before the base update, while the candidate gathered since the last
    // tick is still set.
    Step();
    StdMine::UpdateLocal();
}

void WeaponMine::UpdateRemote()
{
    Step();
    StdMine::UpdateRemote();
}

// Queues a state update so that remote copies learn of the new or lost candidate through
// ReadState.
void WeaponMine::OnTargetChanged(float, Object*)
{
    if (ObjectEngine* engine = GetObjectEngine()) engine->QueueUpdate(this);
}

int32_t WeaponMine::Do(uint32_t code, va_list args)
{
    switch (code) {
    // Without a candidate the weapon still gets something to aim at: the mine's own aim object,
    // moved to a random offset from the mine.
    case 25: {
        auto* out = va_arg(args, Object**);
        if (!out) return 1;
        if (m_candidate) {
            *out = m_candidate;
        } else {
            gvector offset;
            RandomVectorOnSphere(offset, 1.5f, -1.0f, 1.0f);
            m_aim->position = position + offset;
            *out = m_aim;
        }
        return 1;
    }
    // With a candidate, the cell must cover the request. If 8 is available, a request of 5 is
    // paid, while 10 leaves -2, so the mine detonates and answers 0. A missing cell or service
    // counts as unable to pay; without a candidate nothing is charged.
    case 18: {
        auto* amount = va_arg(args, float*);
        if (!m_candidate) return 1;
        const float want = amount ? *amount : 0.0f;
        const ShipServices& services = GetShipServices();
        float available = 0.0f;
        if (m_powerCell && services.getProperty && services.setProperty &&
            services.getProperty(m_powerCell, 5, &available) && available - want >= 0.0f) {
            services.setProperty(m_powerCell, 10, &want);
            return 1;
        }
        Detonate();
        return 0;
    }
    default:
        return StdMine::Do(code, args);
    }
}

void WeaponMine::WriteState(EncodeBuffer& buf)
{
    WHXMObject::WriteState(buf);
    // The id pair is always written, as zeros without a candidate, so that the optional owner tail
    // starts at a known place.
    buf.PutUInt16(m_candidate ? m_candidate->nodeid : 0, 7);
    buf.PutUInt16(m_candidate ? m_candidate->objectid : 0, 8);
    if (ownerCharId != 0) buf.PutUInt32(ownerCharId, 0);
}

void WeaponMine::ReadState(EncodeBuffer& buf)
{
    WHXMObject::ReadState(buf);
    if (m_stateRejected)
        LogComplaint("weird: mine %d:%d state with a number that is not finite or out of the world, ignored\n", nodeid,
                  objectid);
    const uint16_t node = buf.GetUInt16(7);
    const uint16_t object = buf.GetUInt16(8);
    ObjectEngine* engine = GetObjectEngine();
    if (m_candidate) {
        if (m_candidate->nodeid != node && m_candidate->objectid != object) {
            Object* found = engine ? engine->GetObjectByID(MakeID(node, object)) : nullptr;
            SetCandidate(found, m_best);
        }
    } else if (node != 0 && object != 0) {
        // If the ship is not known on this node yet, the candidate stays null and the next state
        // tries again.
        Object* found = engine ? engine->GetObjectByID(MakeID(node, object)) : nullptr;
        SetCandidate(found, m_best);
    }
    ReadOwnerTail(buf);
}
