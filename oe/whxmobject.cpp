/*
 * Keeps an object's motion in step between the node that owns it and the nodes that show it. On
 * the owner, UpdateLocal compares the real motion with a reference extrapolated from the last
 * state sent and queues an update once the summed drift is too large; WriteState then makes the
 * written state the new reference. On the other nodes ReadState or ApplyState brings a state to
 * the engine time, checks it and passes it to SetTargetState, and UpdateRemote blends toward it
 * step by step. The reference therefore has two roles: last sent state on the owner, start of the
 * blend elsewhere.
 */
#include "oe/whxmobject.h"

#include <cmath>

#include "oe/objectengine.h"
#include "zr/encode/encodebuffer.h"

// Exponent per second of the old motion's weight, e^(k·t). It has to be negative for the weight to
// fall: at -3.5 it is about 0.17 after half a second.
float g_update_k = -3.5f;

namespace {

_object_position MotionOf(const Object& o)
{
    _object_position s;
    s.position = o.position;
    s.velocity = o.velocity;
    s.orientation = o.orientation;
    s.angvelocity = o.angvelocity;
    s.time = o.time;
    return s;
}

void SetMotion(Object& o, const _object_position& s)
{
    o.position = s.position;
    o.velocity = s.velocity;
    o.orientation = s.orientation;
    o.angvelocity = s.angvelocity;
    o.time = s.time;
}

// The squares are summed in double, so large or tiny float components neither overflow nor vanish.
// A zero quaternion is returned unchanged, which avoids a division by zero.
quaternion Normalized(const quaternion& q)
{
    double n = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                         static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w);
    if (n <= 0.0) return q;
    float k = static_cast<float>(1.0 / n);
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}

}  // namespace

WHXMObject::WHXMObject()
{
    reference = MotionOf(*this);
    target = reference;
    deadReckoning = dynamic;
}

// Fields not named here take their defaults, so a copy has no received state and shows its first
// one at once.
WHXMObject::WHXMObject(const WHXMObject& o) : Object(o)
{
    deadReckoning = o.deadReckoning;
    timeSinceState = o.timeSinceState;
}

Object* WHXMObject::Clone() { return new WHXMObject(*this); }

void WHXMObject::SetState(const _object* s)
{
    Object::SetState(s);
    // Both snapshots follow the new motion; otherwise the next drift measurement would count the
    // jump as error.
    reference = MotionOf(*this);
    target = reference;
}

float WHXMObject::SecondsSince(int32_t ms)
{
    // Subtracting as unsigned keeps the age right when the millisecond counter wraps: from
    // 2147483646 to -2147483646 gives 4 ms. A time in the future gives a negative result.
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(OENow()) - static_cast<uint32_t>(ms));
    return static_cast<float>(d) / 1000.0f;
}

// Moves the reference on as a side effect, so it must run once per step. The result is a squared
// distance times dt, which makes the caller's sum independent of the step length: a steady offset
// of 0.5 adds 0.25 per second and passes 0.1 after about 0.4 s.
float WHXMObject::DeadReckoningError()
{
    float dt = OEStep();
    reference.position += reference.velocity * dt;
    reference.orientation.Integrate(reference.angvelocity * dt);
    gvector dp = reference.position - position;
    float dq2 = 0.0f;
    float d;
    d = reference.orientation.x - orientation.x; dq2 += d * d;
    d = reference.orientation.y - orientation.y; dq2 += d * d;
    d = reference.orientation.z - orientation.z; dq2 += d * d;
    d = reference.orientation.w - orientation.w; dq2 += d * d;
    return (LengthSquared(dp) + dq2 * shape.radius2) * dt;
}

void WHXMObject::UpdateLocal()
{
    // The object is stepped first, so that its motion and the reference, which DeadReckoningError
    // steps next, are compared at the same moment.
    Object::UpdateLocal();
    if (type == kNeverDriftType || !deadReckoning || !dynamic || !networked) return;
    timeSinceState += OEStep();
    accumulatedError += DeadReckoningError();
    if (accumulatedError > kErrorThreshold) {
        if (ObjectEngine* oe = GetObjectEngine()) oe->QueueUpdate(this);
        // Only the counters restart here. The reference keeps its course until WriteState or
        // MarkStateSent replaces it.
        timeSinceState = 0.0f;
        accumulatedError = 0.0f;
    }
}

void WHXMObject::MarkStateSent() { reference = MotionOf(*this); }

// ReadMotion must take the same fields in the same order with the same tables, so the two change
// together.
void WHXMObject::WriteMotion(EncodeBuffer& buf, const _object_position& s)
{
    buf.PutUInt32(static_cast<uint32_t>(s.time), enctbl::TIMER);
    buf.PutVector3f(s.position, enctbl::POSITION_E);
    buf.PutVector3f(s.velocity, enctbl::VELOCITY_E);
    buf.PutUnitQuat4f(s.orientation, enctbl::ORIENTATION);
    buf.PutVector3f(s.angvelocity, enctbl::ANGVELOCITY_E);
}

void WHXMObject::ReadMotion(EncodeBuffer& buf, _object_position& s)
{
    s.time = static_cast<int32_t>(buf.GetUInt32(enctbl::TIMER));
    buf.GetVector3f(s.position, enctbl::POSITION_E);
    buf.GetVector3f(s.velocity, enctbl::VELOCITY_E);
    s.orientation = quaternion();
    buf.GetUnitQuat4f(s.orientation, enctbl::ORIENTATION);
    buf.GetVector3f(s.angvelocity, enctbl::ANGVELOCITY_E);
}

void WHXMObject::WriteState(EncodeBuffer& buf)
{
    reference = MotionOf(*this);
    // Stamped with the engine time of writing: after a step the motion state holds for it.
    _object_position s = reference;
    s.time = OENow();
    WriteMotion(buf, s);
}

void WHXMObject::ReadState(EncodeBuffer& buf)
{
    _object_position s;
    ReadMotion(buf, s);
    float dt = SecondsSince(s.time);
    if (dt > 0.0f) s.Extrapolate(dt);
    // Non-finite, or beyond the world bound once brought to the engine time: the state never
    // enters the motion state, the blend or the integration. The receiver takes such an
    // object out of the world.
    m_stateRejected = !IsStateInWorld(s);
    if (m_stateRejected) return;
    InvalidateCaches();
    // The motion now holds for the engine time; keeping the old stamp would let its age be counted
    // twice.
    s.time = OENow();
    SetTargetState(s);
    if (!prevSaved) {
        // On the first state the previous motion is set equal to the current one, so no false
        // movement appears between them.
        prevPosition = position;
        prevOrientation = orientation;
        prevVelocity = velocity;
        prevAngVelocity = angvelocity;
        prevSaved = true;
    }
}

// Takes the state by value, because extrapolation and the new time stamp change it.
void WHXMObject::ApplyState(_object_position s)
{
    float dt = SecondsSince(s.time);
    if (dt > 0.0f) s.Extrapolate(dt);
    m_stateRejected = !IsStateInWorld(s);
    if (m_stateRejected) return;
    InvalidateCaches();
    s.time = OENow();
    SetTargetState(s);
}

void WHXMObject::SetTargetState(const _object_position& s)
{
    if (!hasState) {
        reference = s;
        target = s;
        SetMotion(*this, s);
        // Lies above the blend cutoff, so the first state counts as fully reached.
        timeSinceState = 100.0f;
        hasState = true;
        blending = false;
        return;
    }
    if (g_update_k == 0.0f || !deadReckoning) {
        SetMotion(*this, s);
        return;
    }
    blending = true;
    reference.position = position;
    reference.orientation = orientation;
    reference.time = time;
    // The old motion goes on with the previous target's velocity, not the shown one, which
    // includes the pull of the blend. This must be read before target is overwritten below.
    reference.velocity = target.velocity;
    reference.angvelocity = target.angvelocity;
    target = s;
    timeSinceState = 0.0f;
}

void WHXMObject::UpdateRemote()
{
    const float dt = OEStep();
    if (g_update_k == 0.0f || !deadReckoning || !blending) {
        Object::Integrate(dt);
        return;
    }
    // Saved before anything moves: the velocities further down are derived from the difference to
    // these values.
    prevPosition = position;
    prevOrientation = orientation;
    prevVelocity = velocity;
    prevAngVelocity = angvelocity;
    linAccel = gvector();
    angAccel = gvector();
    timeSinceState += dt;
    // At the default rate the old motion's weight is below one millionth by now (e^-14), so the
    // switch to the target can't be seen.
    if (timeSinceState > kBlendCutoff) {
        blending = false;
        target.Advance(dt);
        SetMotion(*this, target);
    } else {
        float f = static_cast<float>(std::exp(static_cast<double>(timeSinceState) * static_cast<double>(g_update_k)));
        // Both motions advance before they are mixed, so they hold for the same moment.
        reference.Advance(dt);
        target.Advance(dt);
        position = reference.position * f + target.position * (1.0f - f);
        quaternion q;
        SlerpQuaternion(q, reference.orientation, target.orientation, 1.0f - f);
        orientation = Normalized(q);
        velocity = (position - prevPosition) * (1.0f / dt);
        gvector rv;
        RotationVectorBetween(rv, prevOrientation, orientation);
        angvelocity = rv * (1.0f / dt);
    }
    // An attached object is placed by its parent, which replaces the position and orientation just
    // computed.
    if (parent) {
        position = parent->position + RowTimesMatrix(attachOffset, parent->GetRotationMatrix());
        orientation = relOrientation * parent->orientation;
    }
    // Comes after the last change of position and orientation, as does the octree update, so both
    // work from the final placement.
    InvalidateCaches();
    if (collidable) {
        if (ObjectEngine* oe = GetObjectEngine()) oe->GetOctree().UpdateObject(&octreeEntry);
    }
}
