/*
 * Steers a missile in Guide, which sets velocity and spin before the weapon's step runs; local and
 * remote copies share that code. SetState and WriteState replace the missile's own velocity and
 * axis by their rounded wire values, so that the sender flies what the receivers decode. A state
 * sent or accepted switches guidance off until the clock has passed its time. The target comes
 * from Do, from a received state or from OnProximity, and is held by a counted reference, while
 * targetLocked decides separately whether Guide turns toward it. OnProximity and OnCollision set
 * off the explosion on the missile's own node.
 */
#include "oeobjects/guidedmissile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/defkeys.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxevent.h"
#include "zr/kernel/zrlog.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/mesh/meshobject.h"

namespace {

bool IsLocal(uint16_t node)
{
    const ObjectEngine* engine = GetObjectEngine();
    return engine && engine->IsLocalNode(node);
}

// The shortest turn from +Z to the direction; any roll is lost, since a direction does not carry
// it.
quaternion AlongZ(const gvector& direction)
{
    quaternion q;
    ShortestArcQuaternion(q, gvector(0.0f, 0.0f, 1.0f), direction);
    return q;
}

// A text value given with at least one character (the keys read with atof).
const char* GivenText(ParameterTable* params, const char* key)
{
    const char* text = params ? params->GetParameter(key) : nullptr;
    return text && *text ? text : nullptr;
}

// The third row of the rotation matrix: the body's forward axis in the world.
gvector ForwardOf(Object* o)
{
    const float* r = o->GetRotationMatrix();
    return gvector(r[6], r[7], r[8]);
}

}  // namespace

UberMissile::UberMissile(ParameterTable* params) : StdWeapon(params)
{
    ReadUberKeys(params);
    // Guide adds launch velocity on top of speed, so the total may exceed maxSpeed.
    speedLimited = false;
}

UberMissile::UberMissile(const UberMissile& other)
    : StdWeapon(other),
      exhaustOffset(other.exhaustOffset),
      lockout2(other.lockout2),
      proximity2(other.proximity2),
      best2(other.best2),
      speed(other.speed),
      turnLimit(other.turnLimit),
      fovCos(other.fovCos),
      exhaustName(other.exhaustName),
      ownerId(other.ownerId),
      launchWeight(other.launchWeight)
{
    DropCopiedChild(GetSceneObject(), other.m_exhaust);
}

UberMissile::~UberMissile()
{
    if (m_target) m_target->Release();
    if (m_owner) m_owner->Release();
    DropExhaust();
}

void UberMissile::ReadUberKeys(ParameterTable* params)
{
    exhaustOffset = ReadDefFloat(params, "ThrustOffset", 1.0f);
    const float lockout = ReadDefFloat(params, "LockoutDistance", 0.0f);
    lockout2 = lockout * lockout;
    // A proximity of 20 gives a radius of 20 and a squared reach of 400. Without the key the reach
    // is -1, which lies below any squared distance, so OnProximity stops at its range test.
    if (const char* text = GivenText(params, "proximity")) {
        const float p = static_cast<float>(std::atof(text));
        if (p > 0.0f) {
            shape.radius = p;
            shape.radius2 = p * p;
            proximity2 = best2 = p * p;
            proximity = true;
        } else {
            proximity2 = best2 = p;
        }
    } else {
        proximity2 = best2 = -1.0f;
    }
    speed = ReadDefFloat(params, "MaxSpeed", 50.0f);
    maxSpeed = speed;
    maxSpeed2 = speed * speed;
    // The limit without the key is 0.75 itself, not 0.3 x 0.75.
    const float unset = -1e30f;
    const float spin = ReadDefFloat(params, "SpinConst", unset);
    turnLimit = spin == unset ? kDefaultTurnLimit : spin * kSpinFactor;
    const char* fov = GivenText(params, "RadarFOV");
    // The cosine lets Guide test the cone with a dot product: 1.0472 radians gives about 0.5, and
    // -1 shuts out no direction.
    fovCos = fov ? std::cos(static_cast<float>(std::atof(fov))) : -1.0f;
    exhaustName = params ? params->GetParameter("Exhaust") : nullptr;
}

void UberMissile::ReadParameters(ParameterTable* params)
{
    StdWeapon::ReadParameters(params);
    ReadUberKeys(params);
}

void UberMissile::DropExhaust()
{
    if (!m_exhaust) return;
    if (m_exhaust->parent) m_exhaust->parent->RemoveChild(m_exhaust);
    delete m_exhaust;
    m_exhaust = nullptr;
}

void UberMissile::HoldTarget(Object* target)
{
    if (target == m_target) return;
    if (target) target->AddRef();
    if (m_target) m_target->Release();
    m_target = target;
}

void UberMissile::SetState(const _object* s)
{
    StdWeapon::SetState(s);
    // What the wire would carry of the velocity and of the forward axis.
    EventBuf scratch(32);
    scratch.BeginWrite();
    gvector sent;
    scratch.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, velocity, &sent);
    velocity = sent;
    InvalidateCaches();
    gvector axis;
    scratch.PutUnitVectorQ3f(enctbl::DIRECTION, 8, ForwardOf(this), &axis);
    orientation = AlongZ(axis);
    InvalidateCaches();
    launchVelocity = velocity;
    guidanceTime = OENow();
    if (exhaustName && !m_exhaust) {
        m_exhaust = new FXEvent(exhaustName, 1.0f, 0.0f);
        m_exhaust->position = gvector(0.0f, 0.0f, exhaustOffset);
        // A half turn that points the exhaust back along the body's forward axis.
        m_exhaust->orientation = quaternion(0.0f, 1.0f, 0.0f, 0.0f);
        EnsureSceneObject();
    }
}

void UberMissile::EnterWorld()
{
    // LeaveWorld detaches the exhaust but keeps it, so it may be attached anew here; it stays dark
    // until Guide starts the guidance.
    if (m_exhaust) {
        if (!m_exhaust->parent) EnsureSceneObject()->AddChild(m_exhaust);
        m_exhaust->SetIntensity(0.0f);
    }
    forcedUpdate = 0.0f;
    StdWeapon::EnterWorld();
}

void UberMissile::LeaveWorld()
{
    HoldTarget(nullptr);
    if (m_exhaust && m_exhaust->parent) m_exhaust->parent->RemoveChild(m_exhaust);
    StdWeapon::LeaveWorld();
}

void UberMissile::Guide()
{
    // The unsigned subtraction survives a wrap of the millisecond clock: from 0x7FFFFFFF to
    // 0x80000000 the difference is still 1. In the same millisecond as the state it is 0, and
    // guidance waits.
    if (!guidanceActive && static_cast<int32_t>(static_cast<uint32_t>(OENow()) - static_cast<uint32_t>(guidanceTime)) > 0) {
        guidanceActive = true;
        if (m_exhaust) m_exhaust->SetIntensity(1.0f);
    }
    if (exploded) return;
    if (m_target && !m_target->IsValid()) {
        HoldTarget(nullptr);
        // Resetting the best distance lets the fuse take a ship that is farther off than the lost
        // target was.
        best2 = proximity2;
    } else {
        // The launch share falls by the step's seconds, so it is gone after one second, for
        // example 20 steps of 0.05.
        launchWeight = std::max(0.0f, launchWeight - OEStep());
    }
    if (!guidanceActive) return;
    const gvector forward = ForwardOf(this);
    if (!m_target || !targetLocked) {
        velocity = forward * speed + launchVelocity;
        angvelocity = gvector();
        return;
    }
    const gvector d = m_target->position - position;
    const float d2 = LengthSquared(d);
    if (d2 > 1e-6f) {
        const gvector u = d * (1.0f / std::sqrt(d2));
        const float c = DotProduct(forward, u);
        // Dead ahead needs no turn, and outside the cone none is made; both cases stop the spin at
        // once.
        if (c >= 1.0f || c < fovCos) {
            angvelocity = gvector();
        } else {
            gvector aim = u;
            // The intercept is tried just for a target in the forward half; a negative time leaves
            // the aim on the direct line.
            if (c > 0.0f) {
                gvector intercept;
                if (SphereSweepHitTime(d, m_target->velocity, intercept, speed, 0.0f) >= 0.0f) aim = intercept;
            }
            // The length grows with the sine of the angle: 30 degrees off gives 1.5 for unit
            // vectors, cut to the default limit of 0.75. A zero product names no axis, so x is
            // used.
            gvector w = 3.0f * CrossProduct(aim, forward);
            const float w2 = LengthSquared(w);
            if (w2 == 0.0f)
                w = gvector(turnLimit, 0.0f, 0.0f);
            else if (w2 > turnLimit * turnLimit)
                w = Normalize(w) * turnLimit;
            // The turn is smoothed: from rest toward 0.75 the spin is 0.225 after one step and
            // 0.3825 after the next.
            angvelocity = 0.3f * w + 0.7f * angvelocity;
        }
    }
    velocity = forward * speed + launchVelocity * launchWeight;
}

void UberMissile::KeepProximityRadius()
{
    // The swept line sets the bounding radius to the last step's length; the fuse's reach is
    // the radius the broad phase must keep.
    if (proximity && proximity2 > 0.0f) {
        shape.radius = std::sqrt(proximity2);
        shape.radius2 = proximity2;
    }
}

void UberMissile::UpdateLocal()
{
    Guide();
    StdWeapon::UpdateLocal();
    KeepProximityRadius();
    if (m_target && targetLocked && IsValid()) {
        forcedUpdate += OEStep();
        if (forcedUpdate > kForcedUpdateInterval) {
            if (ObjectEngine* engine = GetObjectEngine()) engine->QueueUpdate(this);
            // Subtracting the interval instead of clearing the counter keeps the overshoot: 4.03
            // leaves 0.03, so the updates do not drift apart.
            forcedUpdate -= kForcedUpdateInterval;
        }
    }
}

void UberMissile::UpdateRemote()
{
    Guide();
    StdWeapon::UpdateRemote();
    KeepProximityRadius();
}

// Writing changes the missile itself: it takes on the rounded velocity and axis and loses its
// spin, which is not sent and which ReadState also sets to zero.
void UberMissile::WriteState(EncodeBuffer& buf)
{
    const int32_t now = OENow();
    buf.PutUInt32(static_cast<uint32_t>(now), enctbl::TIMER);
    buf.PutVector3f(position, enctbl::POSITION_E);
    gvector sent;
    buf.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, velocity, &sent);
    velocity = sent;
    gvector axis;
    buf.PutUnitVectorQ3f(enctbl::DIRECTION, 8, ForwardOf(this), &axis);
    orientation = AlongZ(axis);
    buf.PutUInt16(m_target ? m_target->nodeid : 0, enctbl::UID);
    buf.PutUInt16(m_target ? m_target->objectid : 0, enctbl::OID);
    buf.PutUInt16(static_cast<uint16_t>(ownerId), enctbl::UID);
    InvalidateCaches();
    angvelocity = gvector();
    guidanceTime = now;
    guidanceActive = false;
    // The other nodes extrapolate what was sent: the drift counts from it. (Kept at the
    // launch, the drift of a turning or accelerating missile would queue a state every tick,
    // and each one holds the guidance back for a step: the missile would never steer.)
    MarkStateSent();
}

void UberMissile::ReadState(EncodeBuffer& buf)
{
    _object_position s;
    s.time = static_cast<int32_t>(buf.GetUInt32(enctbl::TIMER));
    buf.GetVector3f(s.position, enctbl::POSITION_E);
    buf.GetVectorQ3f(s.velocity, enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8);
    gvector axis;
    buf.GetUnitVectorQ3f(axis, enctbl::DIRECTION, 8);
    const uint16_t targetNode = buf.GetUInt16(enctbl::UID);
    const uint16_t targetObject = buf.GetUInt16(enctbl::OID);
    uint16_t owner = 0;
    const bool hasOwner = buf.GetUInt16(&owner, enctbl::UID) != 0;
    if (!IsStateFinite(s) || !std::isfinite(axis.x) || !std::isfinite(axis.y) || !std::isfinite(axis.z)) {
        LogComplaint("weird: guided missile %d:%d state with a number that is not finite, ignored\n", nodeid, objectid);
        // A missile that already has a good state just ignores the bad one; without one, the state
        // counts as rejected.
        m_stateRejected = !hasState;
        return;
    }
    s.orientation = AlongZ(axis);
    s.angvelocity = gvector();
    // A weight still at 1 means that Guide has not begun the fade, so this is taken as the launch
    // velocity; later velocities include the missile's own speed.
    if (launchWeight == 1.0f) launchVelocity = s.velocity;
    guidanceTime = s.time;
    guidanceActive = false;
    // The state is carried forward from its send time to now before the world check, which
    // therefore judges the present position.
    s.Advance(SecondsSince(s.time));
    m_stateRejected = !IsStateInWorld(s);
    if (m_stateRejected) return;
    position = s.position;
    velocity = s.velocity;
    orientation = s.orientation;
    angvelocity = s.angvelocity;
    InvalidateCaches();
    hasState = true;
    blending = false;

    ObjectEngine* engine = GetObjectEngine();
    auto lookup = [&]() -> Object* {
        return engine && (targetNode || targetObject) ? engine->GetObjectByID(MakeID(targetNode, targetObject)) : nullptr;
    };
    if (!m_target) {
        if (targetNode && targetObject) {
            if (Object* found = lookup()) {
                HoldTarget(found);
                targetLocked = true;
            }
        }
    } else if (m_target->nodeid != targetNode && m_target->objectid != targetObject) {
        HoldTarget(lookup());
    }
    if (hasOwner) ownerId = owner;
}

void UberMissile::OnProximity(Object* other, float distance2)
{
    if (!other) return;
    if (ownerId != 0 && other->nodeid == ownerId && other->genericType == kGenericShip) return;
    if (other->nodeid == nodeid || other->genericType != kGenericShip) return;
    if (distance2 > proximity2) return;
    // With a reach of 400, squared distances of 300 and then 100 each become the new best and make
    // the ship the target. A following 121 is not lower, so the code goes on toward the explosion.
    if (distance2 < best2) {
        best2 = distance2;
        HoldTarget(other);
        return;
    }
    if (other != m_target) return;
    // The distance has stopped falling: the closest approach.
    if (m_owner && LengthSquared(position - m_owner->position) < lockout2) return;
    if (!IsLocal(nodeid)) return;
    velocity = m_target->velocity;
    angvelocity = gvector();
    Explode(0);
}

void UberMissile::OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point)
{
    // Without an owner id the missile's own node stands in, so a hit on one of that node's ships
    // is ignored.
    const uint32_t own = ownerId != 0 ? ownerId : nodeid;
    if (other && other->genericType == kGenericShip && other->nodeid == own) return;
    StdWeapon::OnCollision(other, impact, second, normal, point);
    if (!IsLocal(nodeid)) return;
    HoldTarget(nullptr);
    if (other) velocity = other->velocity;
    angvelocity = gvector();
    Explode(0);
}

int32_t UberMissile::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 23: {
        Object* target = va_arg(args, Object*);
        HoldTarget(target);
        if (target) {
            targetLocked = true;
            guidanceTime = OENow();
        }
        return 1;
    }
    case 25: {
        auto* out = va_arg(args, Object**);
        if (out) *out = m_target;
        return 1;
    }
    case 26: {
        Object* owner = va_arg(args, Object*);
        if (owner) owner->AddRef();
        if (m_owner) m_owner->Release();
        m_owner = owner;
        // Cleared first, as the command is given this field to fill; if it answers 0 or leaves
        // zero here, the owner's node id is used.
        ownerId = 0;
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
