/*
 * Moves rigid bodies through time and maintains their octree entries and attached children. Forces
 * gather between steps; UpdateLocal turns them into accelerations, clears them and calls
 * Integrate, while UpdateRemote integrates directly. The rotation matrix and world inverse inertia
 * are cached, so code that writes orientation must call InvalidateCaches. A parent and its child
 * each hold a reference to the other, and RemoveChild or LeaveWorld gives both back.
 */
#include "oe/object.h"

#include <cmath>

#include "zr/collide/obbtree.h"
#include "oe/objectengine.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/vecmath.h"
#include "zr/utils/memoryreport.h"

namespace {

constexpr const char* kSource = "oe/object";

bool IsZero(const gvector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
bool IsFinite(const gvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// The transposed product of MatrixTimesColumn: (1, 0, 0) gives the first row of m here and the
// first column there. With a rotation matrix, this one maps body to world.
gvector RowTimesMatrix(const gvector& v, const float* m)
{
    return {v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
            v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

gvector MatrixTimesColumn(const float* m, const gvector& v)
{
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

bool IsStateFinite(const _object_position& s)
{
    const quaternion& q = s.orientation;
    return IsFinite(s.position) && IsFinite(s.velocity) && IsFinite(s.angvelocity) && std::isfinite(q.x) &&
           std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The whole state must be finite, so a NaN velocity refuses it even when the position is in range.
// The bound itself, 1500000, still passes.
bool IsStateInWorld(const _object_position& s)
{
    if (!IsStateFinite(s)) return false;
    const gvector& p = s.position;
    return std::fabs(p.x) <= kWorldBound && std::fabs(p.y) <= kWorldBound && std::fabs(p.z) <= kWorldBound;
}

void _object_position::Extrapolate(float dt)
{
    if (dt > 0.0f) Advance(dt);
}

void _object_position::Advance(float dt)
{
    position += velocity * dt;
    orientation.Integrate(angvelocity * dt);
}

// ---------------------------------------------------------------------------------------------

Object::Object() { octreeEntry.object = this; }

// The base is default-constructed, so motion and ids start afresh, and the copy has no references,
// parent or children. Shape, comOffset and body inertia are not copied either and keep their
// defaults until set.
Object::Object(const Object& o) : _object()
{
    octreeEntry.object = this;
    type = o.type;
    scale = o.scale;
    classType = o.classType;
    genericType = o.genericType;
    networked = o.networked;
    proximity = o.proximity;
    collidable = o.collidable;
    dynamic = o.dynamic;
    speedLimited = o.speedLimited;
    minMass = o.minMass;
    mass = o.mass;
    invMass = o.invMass;
    maxSpeed = o.maxSpeed;
    maxSpeed2 = o.maxSpeed2;
}

Object::~Object()
{
    if (valid) _ZRassert("!valid", kSource, 136);
    if (!m_children.empty()) _ZRassert("m_children.empty()", kSource, 137);
}

// The count starts at 0, so each release needs an earlier AddRef: from 0 it would drop to -1 and
// delete nothing.
void Object::Release()
{
    if (--m_refcount == 0) delete this;
}

void Object::SetState(const _object* s)
{
    if (s) {
        position = s->position;
        velocity = s->velocity;
        orientation = s->orientation;
        angvelocity = s->angvelocity;
        time = s->time;
        objectid = s->objectid;
        nodeid = s->nodeid;
        type = s->type;
    } else {
        position = gvector();
        velocity = gvector();
        angvelocity = gvector();
        orientation = quaternion();
        time = 0;
        objectid = 0;
        nodeid = 0;
        type = 0;
    }
    prevPosition = position;
    prevOrientation = orientation;
    prevVelocity = velocity;
    prevAngVelocity = angvelocity;
    prevSaved = false;
    InvalidateCaches();
}

Object* Object::Clone() { return new Object(*this); }

size_t Object::ReportMemory(MemoryReport& report, const char* name) { return report.Add(name, sizeof(Object)); }

void Object::EnterWorld()
{
    float dt = OEStep();
    // The previous pose is worked out backwards from the velocity: at x 100, with velocity 50 and
    // a step of 0.02 s, it is 99.
    prevPosition = position - velocity * dt;
    prevOrientation = orientation;
    prevOrientation.Integrate(angvelocity * -dt);
    prevVelocity = velocity;
    prevAngVelocity = angvelocity;
    force = gvector();
    torque = gvector();
    if (valid) _ZRassert("!valid", kSource, 164);
    valid = 1;
    // LeaveWorld tests the same flag, so collidable must not change while the object is in the
    // world, or insertion and removal no longer pair up.
    if (collidable) {
        if (ObjectEngine* oe = GetObjectEngine()) oe->GetOctree().InsertObject(&octreeEntry);
    }
}

void Object::LeaveWorld()
{
    if (!valid) _ZRassert("valid", kSource, 182);
    valid = 0;
    ObjectEngine* oe = GetObjectEngine();
    if (collidable && oe) oe->GetOctree().RemoveObject(&octreeEntry);
    if (parent) parent->RemoveChild(this);

    // The loop gives back one reference to this object per child, which could otherwise delete it
    // before the loop ends.
    AddRef();
    std::map<uint32_t, ChildLink, ObjectIDLess> children;
    children.swap(m_children);
    for (auto& [id, link] : children) {
        Object* child = link.child;
        // Cleared before the removal, so that a LeaveWorld run on the child does not call
        // RemoveChild, which would find no entry and log a warning.
        child->parent = nullptr;
        if (child->valid && oe) oe->RemoveObject(child->GetID(), true);
        child->Release();  // the map's reference
        Release();         // the child's parent pointer's reference
    }
    Release();
}

void Object::UpdateLocal()
{
    if (mass != 0.0f && dynamic)
        linAccel = force * invMass;
    else
        linAccel = gvector();
    force = gvector();

    if (mass != 0.0f && dynamic && !IsZero(torque))
        angAccel = MatrixTimesColumn(GetWorldInverseInertia(), torque);
    else
        angAccel = gvector();
    torque = gvector();

    Integrate(OEStep());
}

void Object::UpdateRemote() { Integrate(OEStep()); }

void Object::WriteState(EncodeBuffer&) {}
void Object::ReadState(EncodeBuffer&) {}
void Object::OnProximity(Object*, float) {}
void Object::OnCollision(Object*, gvector&, gvector&, gvector&, gvector&) {}
bool Object::CanCollideWith(Object*) { return true; }
int32_t Object::Do(uint32_t, va_list) { return 0; }

int32_t Object::DoCmd(uint32_t code, ...)
{
    va_list args;
    va_start(args, code);
    int32_t r = Do(code, args);
    va_end(args);
    return r;
}

void Object::AddToWorld(bool net)
{
    networked = net;
    if (valid) _ZRassert("!valid", kSource, 143);
    if (ObjectEngine* oe = GetObjectEngine()) oe->AddObject(this, net);
}

void Object::RemoveFromWorld()
{
    if (!valid) _ZRassert("valid", kSource, 149);
    if (ObjectEngine* oe = GetObjectEngine()) oe->RemoveObject(GetID(), true);
}

bool Object::IsAncestorOf(const Object* other) const
{
    for (const Object* p = other ? other->parent : nullptr; p; p = p->parent)
        if (p == this) return true;
    return false;
}

void Object::AddChild(Object* child, const gvector& offset, const quaternion& q)
{
    if (!child) return;
    if (IsAncestorOf(child)) {
        LogPrintfLevel(1, "Warning! object(%d:%d) already child of (%d:%d).\n", child->nodeid, child->objectid,
                       nodeid, objectid);
        return;
    }
    child->AddRef();  // held by m_children
    AddRef();         // held by the child's parent pointer
    auto it = m_children.find(child->GetID());
    if (it != m_children.end()) {
        // Another object of the same identifier held this entry: it is detached.
        Object* old = it->second.child;
        it->second = ChildLink{offset, q, child};
        old->parent = nullptr;
        old->Release();
        // Gives back the reference of the old child's parent pointer. With the AddRef above, this
        // object's count ends where it began, say 3, 4, 3.
        Release();
    } else {
        m_children.emplace(child->GetID(), ChildLink{offset, q, child});
    }
    child->parent = this;
    child->attachOffset = offset;
    child->relOrientation = q;
    gvector scaled(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z);
    child->position = position + RowTimesMatrix(scaled, GetRotationMatrix());
    child->orientation = q * orientation;
    child->InvalidateCaches();
}

void Object::RemoveChild(Object* child)
{
    if (!child) return;
    auto it = m_children.find(child->GetID());
    // Another object with the same identifier may hold the entry, so the pointer must match too.
    if (it != m_children.end() && it->second.child == child) {
        m_children.erase(it);
        child->parent = nullptr;
        child->Release();
        Release();
    } else {
        LogPrintfLevel(1, "Warning! object(%d:%d) not child of (%d:%d).\n", child->nodeid, child->objectid, nodeid,
                       objectid);
    }
}

const float* Object::GetRotationMatrix()
{
    if (!rotationCached) {
        QuaternionToMatrix3x3(rotation, orientation);
        rotationCached = true;
    }
    return rotation;
}

const float* Object::GetWorldInverseInertia()
{
    if (!worldInertiaCached) {
        const float* r = GetRotationMatrix();
        // R^T · I⁻¹ · R
        float t[9];
        // Row vectors go from body to world by R, hence the transpose on the left. A body diagonal
        // of 1, 2, 3 becomes 2, 1, 3 after a quarter turn about z.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float s = 0;
                for (int k = 0; k < 3; ++k) s += bodyInvInertia[3 * i + k] * r[3 * k + j];
                t[3 * i + j] = s;
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float s = 0;
                for (int k = 0; k < 3; ++k) s += r[3 * k + i] * t[3 * k + j];
                worldInvInertia[3 * i + j] = s;
            }
        worldInertiaCached = true;
    }
    return worldInvInertia;
}

void Object::SavePrevious()
{
    prevPosition = position;
    prevOrientation = orientation;
    prevVelocity = velocity;
    prevAngVelocity = angvelocity;
    prevSaved = true;
}

void Object::Integrate(float dt)
{
    // A NaN in one component makes the squared length NaN, so one test covers all three. The step
    // is then dropped before accelerations or the octree are touched.
    if (std::isnan(LengthSquared(position)) || std::isnan(LengthSquared(velocity)) ||
        std::isnan(LengthSquared(angvelocity))) {
        position = prevPosition;
        velocity = prevVelocity;
        angvelocity = prevAngVelocity;
        return;
    }
    SavePrevious();
    bool moving = !IsZero(velocity);
    bool rotating = !IsZero(angvelocity);

    if (parent) {
        const gvector scaled(attachOffset.x * parent->scale.x, attachOffset.y * parent->scale.y,
                             attachOffset.z * parent->scale.z);
        position = parent->position + RowTimesMatrix(scaled, parent->GetRotationMatrix());
        if (!dynamic) relOrientation.Integrate(angvelocity * dt);
        orientation = relOrientation * parent->orientation;
        // An attached object's velocity follows from the distance it was carried, so dt must not
        // be 0.
        velocity = (position - prevPosition) * (1.0f / dt);
        InvalidateCaches();
    } else {
        // Uses the velocity from before this step's acceleration: velocity 10, acceleration 2 and
        // dt 0.1 give a move of 1.0, then a velocity of 10.2.
        if (moving) position += velocity * dt;
        if (rotating) {
            orientation.Integrate(angvelocity * dt);
            InvalidateCaches();
        }
    }
    if (!IsZero(linAccel)) velocity += linAccel * dt;
    if (speedLimited) {
        float v2 = LengthSquared(velocity);
        // Keeps the direction: with maxSpeed 100 and maxSpeed2 10000, a speed of 200 is scaled by
        // 0.5. The two fields must agree.
        if (v2 > maxSpeed2) velocity *= maxSpeed / std::sqrt(v2);
    }
    angvelocity += angAccel * dt;
    // Spin below a millionth of a radian per second becomes exactly zero, so later steps can skip
    // the rotation and keep the caches.
    if (LengthSquared(angvelocity) < 1e-12f) angvelocity = gvector();
    if (moving && collidable) {
        if (ObjectEngine* oe = GetObjectEngine()) oe->GetOctree().UpdateObject(&octreeEntry);
    }
}

void Object::SetMass(float m)
{
    // A mass below minMass becomes twice the minimum: with minMass 10, a request of 4 gives 20,
    // while 10 stays 10.
    mass = (m < minMass) ? 2.0f * minMass : m;
    invMass = (mass != 0.0f) ? 1.0f / mass : 0.0f;

    float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if ((shape.kind == kShapeOBBTree || shape.kind == kShapeLine) && shape.tree && shape.tree->volume != -1.0f) {
        const OBBTree& t = *shape.tree;
        float k = mass / t.volume;
        const gvector& c = t.centerOfMass;
        comOffset = c;
        float Sxx = t.moments.x, Syy = t.moments.y, Szz = t.moments.z;
        float Pxy = t.products.x, Pyz = t.products.y, Pzx = t.products.z;
        // The integrals are about the model origin; the subtracted term shifts the inertia to the
        // centre of mass. A centred cube of side 2 has volume 8 and moments of 8/3, so mass 12
        // gives k 1.5 and 16/3 times 1.5, which is 8.
        I[0] = (Syy + Szz) * k - (c.y * c.y + c.z * c.z) * mass;
        I[4] = (Szz + Sxx) * k - (c.z * c.z + c.x * c.x) * mass;
        I[8] = (Sxx + Syy) * k - (c.x * c.x + c.y * c.y) * mass;
        I[1] = I[3] = mass * c.x * c.y - Pxy * k;
        I[5] = I[7] = mass * c.y * c.z - Pyz * k;
        I[2] = I[6] = mass * c.z * c.x - Pzx * k;
    }
    if (mass != 0.0f) {
        InvertMatrix3x3(I);
        for (int i = 0; i < 9; ++i) bodyInvInertia[i] = I[i];
    } else {
        // Zero mass gets a zero inverse inertia instead of an inversion, so no torque turns the
        // body.
        for (float& v : bodyInvInertia) v = 0.0f;
    }
    InvalidateCaches();
}

gvector Object::GetWorldVelocity() const
{
    if (parent) return parent->VelocityAtPoint(position);
    return velocity;
}

gvector Object::VelocityAtPoint(const gvector& p) const
{
    // The contact response depends on this minus sign: for one body it subtracts the velocity
    // change and adds the spin change, for the other the reverse.
    return velocity - CrossProduct(angvelocity, p - CenterOfMass());
}

void Object::ApplyForceAtPoint(const gvector& f, const gvector& p)
{
    if (!dynamic) return;
    gvector r = p - CenterOfMass();
    float r2 = LengthSquared(r);
    // Tested before the normalising below, which would divide by zero.
    if (r2 == 0.0f) {
        // At the centre of mass there is no lever: the whole force acts linearly.
        force += f;
        return;
    }
    gvector n = r * (1.0f / std::sqrt(r2));
    gvector along = n * DotProduct(f, n);
    force += along;
    torque += CrossProduct(r, f - along);
}
