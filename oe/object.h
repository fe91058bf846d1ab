// The rigid body of the object engine: the state record every factory, network message and
// SetState exchange, and the base object with its flags, mass, inertia, collision shape,
// octree entry and parent/child attachments.
//
// Conventions: vectors are rows; a body vector v maps to the world as v·R, R being
// QuaternionToMatrix3x3 of the orientation (its rows are the body axes in world space).
// Composite orientations are relative × parent. Times are engine milliseconds (int32),
// steps are seconds.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <map>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/collide/obbqueries.h"
#include "oe/octree.h"

class EncodeBuffer;
struct MemoryReport;
struct OBBTree;

// The motion part of a state.
struct _object_position {
    gvector position;
    gvector velocity;
    quaternion orientation;  // identity 0, 0, 0, 1
    gvector angvelocity;     // radians per second
    int32_t time = 0;        // engine ms at which this state holds

    // When dt > 0: position += velocity·dt, orientation integrated by angvelocity·dt.
    void Extrapolate(float dt);
    // The same without the dt > 0 guard.
    void Advance(float dt);
};

struct _object : _object_position {
    uint16_t objectid = 0;
    uint16_t nodeid = 0;
    uint32_t type = 0;  // low 15 bits: type id; the bits above are the game layer's flags

    // Object id in the low 16 bits, node id in the high 16 bits.
    uint32_t GetID() const { return static_cast<uint32_t>(objectid) | (static_cast<uint32_t>(nodeid) << 16); }
    void SetID(uint32_t id)
    {
        objectid = static_cast<uint16_t>(id & 0xffff);
        nodeid = static_cast<uint16_t>(id >> 16);
    }
};

constexpr uint16_t IDObject(uint32_t id) { return static_cast<uint16_t>(id & 0xffff); }
constexpr uint16_t IDNode(uint32_t id) { return static_cast<uint16_t>(id >> 16); }
constexpr uint32_t MakeID(uint16_t nodeid, uint16_t objectid)
{
    return static_cast<uint32_t>(objectid) | (static_cast<uint32_t>(nodeid) << 16);
}

// Positions whose coordinates exceed this (in absolute value) lie outside the world.
constexpr float kWorldBound = 1500000.0f;
// True when every value of the motion state is finite and the position lies within the bound.
bool IsStateInWorld(const _object_position& s);
bool IsStateFinite(const _object_position& s);

// Order of identifiers in every ordered table of the engine: object id, then node id.
struct ObjectIDLess {
    bool operator()(uint32_t a, uint32_t b) const
    {
        if (IDObject(a) != IDObject(b)) return IDObject(a) < IDObject(b);
        return IDNode(a) < IDNode(b);
    }
};

class Object;

struct ObjectLess {
    bool operator()(const Object* a, const Object* b) const;
};

// Generic types of definitions.
enum GenericType : int32_t {
    kGenericGeneric = 0,
    kGenericShip = 1,
    kGenericWeapon = 2,
    kGenericFixed = 3,
};

struct ChildLink {
    gvector offset;
    quaternion relorient;
    Object* child = nullptr;
};

class Object : public _object {
public:
    Object();
    // The clone copy: see Clone.
    Object(const Object& other);
    Object& operator=(const Object&) = delete;

    // ---- virtual operations, in table order (the order is a contract) ----
    // 0, 1: asserts the object is out of the world and has no children.
    virtual ~Object();
    // 2: copies the state record (null: origin, at rest, identity, time 0, id 0, type 0).
    virtual void SetState(const _object* s);
    // 3: a new object with the copied settings.
    virtual Object* Clone();
    // 4: adds (name, size of the Object part); returns the bytes added.
    virtual size_t ReportMemory(MemoryReport& report, const char* name);
    // 5, 6
    virtual void EnterWorld();
    virtual void LeaveWorld();
    // 7: one local step (forces, torques, integration). 8: one remote step.
    virtual void UpdateLocal();
    virtual void UpdateRemote();
    // 9, 10: the network state; nothing in the base.
    virtual void WriteState(EncodeBuffer& buf);
    virtual void ReadState(EncodeBuffer& buf);
    // 11: for proximity objects, every candidate pair with the squared centre distance.
    virtual void OnProximity(Object* other, float distance2);
    // 12: the contact response's notification.
    virtual void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point);
    // 13
    virtual bool CanCollideWith(Object* other);
    // 14: numbered commands; 0 when not handled.
    virtual int32_t Do(uint32_t code, va_list args);

    // The variadic front of Do.
    int32_t DoCmd(uint32_t code, ...);

    // ---- reference count ----
    void AddRef() { ++m_refcount; }
    // The release that drops the count to 0 deletes the object.
    void Release();
    int32_t GetRefCount() const { return m_refcount; }

    int32_t IsValid() const { return valid; }
    void AddToWorld(bool networked);
    void RemoveFromWorld();

    void AddChild(Object* child, const gvector& offset, const quaternion& relorient);
    void RemoveChild(Object* child);

    void Integrate(float dt);
    void SetMass(float m);

    gvector GetWorldVelocity() const;
    gvector VelocityAtPoint(const gvector& p) const;
    void ApplyForceAtPoint(const gvector& f, const gvector& p);

    // The rotation matrix (refreshed when its cache flag is clear) and the world inverse inertia.
    const float* GetRotationMatrix();
    const float* GetWorldInverseInertia();
    void InvalidateCaches() { worldInertiaCached = false; rotationCached = false; }

    // The centre of mass: position + offset (the offset is not rotated).
    gvector CenterOfMass() const { return position + comOffset; }

    // True when this object is other's parent or an ancestor of it.
    bool IsAncestorOf(const Object* other) const;

    // The last received network state was refused (non-finite values or a position beyond
    // the world bound): it was not applied. Cleared by the next state read.
    bool StateRejected() const { return m_stateRejected; }
    // The object's network state may be used: not refused and within the world bound.
    bool HasWorldState() const { return !m_stateRejected && IsStateInWorld(*this); }

    // ---- fields, in this order ----
    int32_t m_refcount = 0;
    int32_t valid = 0;
    bool networked = false;
    bool worldInertiaCached = false;
    bool rotationCached = false;
    bool proximity = false;
    bool collidable = true;
    bool dynamic = true;
    bool speedLimited = false;
    bool prevSaved = false;
    float worldInvInertia[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    OctreeEntry octreeEntry;
    gvector force;
    gvector torque;
    float maxSpeed = 0.0f;
    float maxSpeed2 = 0.0f;
    gvector linAccel;
    gvector angAccel;
    gvector prevPosition;
    quaternion prevOrientation;
    gvector prevVelocity;
    gvector prevAngVelocity;
    gvector scale{1.0f, 1.0f, 1.0f};
    int32_t classType = 0;
    int32_t genericType = 0;
    CollisionShape shape;
    float minMass = 0.0f;
    float mass = 1.0f;
    float invMass = 1.0f;
    gvector comOffset;
    float bodyInvInertia[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::map<uint32_t, ChildLink, ObjectIDLess> m_children;
    Object* parent = nullptr;
    uint16_t parentObjectId = 0;
    uint16_t parentNodeId = 0;
    gvector attachOffset;
    quaternion relOrientation;

protected:
    bool m_stateRejected = false;

private:
    void SavePrevious();
};

inline bool ObjectLess::operator()(const Object* a, const Object* b) const
{
    return ObjectIDLess()(a->GetID(), b->GetID());
}

// Row vector times a row-major 3x3 matrix: v·M.
gvector RowTimesMatrix(const gvector& v, const float* m);
// Row-major 3x3 matrix times a column vector: M·v.
gvector MatrixTimesColumn(const float* m, const gvector& v);
