/*
 * Implements box-shaped zones that notice ships and tell hooks or scripts when one enters or
 * leaves. The two zone families answer "was this ship already inside?" differently: StdZoneObject
 * compares itself with the current zone in the ship's user record, while GenericZoneObject keeps
 * its own referenced set of members. Containment, the size commands and the reading of network
 * state are shared through the free functions at the top. SafeZoneObject adds an outline that
 * exists only between EnterWorld and LeaveWorld and is drawn with a material shared by all copies
 * of one prototype.
 */
#include "oeobjects/zones.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oe/usermanager.h"
#include "whxmnet/complaint.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxlines.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/meshobject.h"

namespace {

// Ships are the only objects zones count.
constexpr int32_t kShipGenericType = 1;

bool ParsesAsOne(const char* text)
{
    // strtoul itself would skip leading blanks and accept a sign, so the first character must be a
    // digit. "1" and "001" pass; " 1", "+1", "1x" and an absent parameter do not.
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(text, &end, 10);
    return errno == 0 && *end == 0 && v == 1;
}

float Largest(const gvector& v) { return std::max(v.x, std::max(v.y, v.z)); }

bool Finite3(const gvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

gvector Half(const gvector& size) { return gvector(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f); }

// Within the bounding sphere and, along each of the zone's axes (the rows of its rotation),
// within the half extent.
bool InBox(Object* zone, const Object* other, float distance2, const gvector& half)
{
    // The caller must pass the squared distance between the two centres. This cheap test comes
    // first and spares the rotation work for distant ships. Take an unrotated script zone with
    // half extents of 2.5, whose squared radius is 18.75: a ship offset by (3, 0, 0) passes here
    // with 9 but fails the box test below, since 3 exceeds 2.5.
    if (distance2 > zone->shape.radius2) return false;
    const float* r = zone->GetRotationMatrix();
    const gvector d = other->position - zone->position;
    const float h[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; i++) {
        const float along = r[3 * i] * d.x + r[3 * i + 1] * d.y + r[3 * i + 2] * d.z;
        if (std::fabs(along) > h[i]) return false;
    }
    return true;
}

float Distance2(const Object* a, const Object* b)
{
    const gvector d = a->position - b->position;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void RaiseZoneEvent(int kind, Object* zone, Object* other)
{
    if (EventBaseClient* client = WHXMObject::GetEventClient()) {
        // The trigger lives on the stack, so its address holds good only during the call. Without
        // an event client nothing is raised, yet the caller's membership change still stands.
        localevent::ZoneTrigger trigger{zone, other};
        client->LocalGameEvent(kind, &trigger);
    }
}

// The size commands of every zone: 28 sets the size from a three-float vector, 29 writes
// twice the half extents. -1 for any other code.
template <typename SetSize>
int32_t SizeCommand(uint32_t code, va_list args, const gvector& half, SetSize setSize)
{
    if (code != 28 && code != 29) return -1;
    va_list copy;
    // The pointer is read from a copy so that the caller's list stays unread and can still be
    // handed on to the base class's Do.
    va_copy(copy, args);
    float* v = va_arg(copy, float*);
    va_end(copy);
    // A null vector answers 0, not -1: the code was recognised, so callers return this result and
    // do not try the base class.
    if (!v) return 0;
    if (code == 28) {
        setSize(gvector(v[0], v[1], v[2]));
    } else {
        v[0] = half.x * 2.0f;
        v[1] = half.y * 2.0f;
        v[2] = half.z * 2.0f;
    }
    return 1;
}

// Reads the motion and the half extents; false (with the log line) when a number is not
// finite.
bool ReadZoneState(EncodeBuffer& buf, _object_position& s, gvector& half, const Object* zone)
{
    // Motion and extents are both read before anything is judged, so a refused state still
    // consumes its bytes and the buffer stays in step for whatever is read next.
    WHXMObject::ReadMotion(buf, s);
    buf.GetVector3f(half, enctbl::FLOAT1_E);
    if (IsStateFinite(s) && Finite3(half)) return true;
    LogComplaint("weird: zone %d:%d state with a number that is not finite, ignored\n", zone->nodeid, zone->objectid);
    return false;
}

}  // namespace

// ---- StdZoneObject ----

StdZoneObject::StdZoneObject(ParameterTable* params) : StdObject(params)
{
    ReadSize(params);
    proximity = true;
    mass = 0.0f;
    invMass = 0.0f;
}

StdZoneObject::StdZoneObject(const StdZoneObject& other) : StdObject(other), m_half(other.m_half)
{
    shape.radius = other.shape.radius;
    shape.radius2 = other.shape.radius2;
}

// Shared by the constructor and ReadParameters. A definition without "size" resets the zone to 5 5
// 5 and does not keep an earlier size.
void StdZoneObject::ReadSize(ParameterTable* params)
{
    const char* size = params ? params->GetParameter("size") : nullptr;
    SetSize(size ? gvector(size) : gvector(5.0f, 5.0f, 5.0f));
}

// Keeps the half extents and the bounding radius together: size (10, 4, 6) gives half extents (5,
// 2, 3), radius 5 and squared radius 25.
void StdZoneObject::SetSize(const gvector& size)
{
    m_half = Half(size);
    shape.radius = Largest(m_half);
    shape.radius2 = shape.radius * shape.radius;
}

// Entry and exit name the StdSndObject versions directly and so pass over those of StdObject, in
// keeping with a mesh that is not to be shown.
void StdZoneObject::EnterWorld() { StdSndObject::EnterWorld(); }
void StdZoneObject::LeaveWorld() { StdSndObject::LeaveWorld(); }

void StdZoneObject::ReadParameters(ParameterTable* params)
{
    StdObject::ReadParameters(params);
    ReadSize(params);
    // A new size changes the bounding radius, so a zone already in the world has to refresh its
    // octree entry. One that is not valid or not collidable is left alone.
    if (valid && collidable) {
        if (ObjectEngine* oe = GetObjectEngine()) oe->GetOctree().UpdateObject(&octreeEntry);
    }
}

void StdZoneObject::WriteState(EncodeBuffer& buf)
{
    StdObject::WriteState(buf);
    buf.PutVector3f(m_half, enctbl::FLOAT1_E);
}

void StdZoneObject::ReadState(EncodeBuffer& buf)
{
    _object_position s;
    gvector half;
    if (!ReadZoneState(buf, s, half, this)) {
        // A bad state marks the object as rejected only if it has never had a good one. Otherwise
        // the zone carries on with its last state.
        m_stateRejected = !hasState;
        return;
    }
    ApplyState(s);
    // ApplyState can reject the motion as well, and in that case the extents from the same message
    // are not taken.
    if (m_stateRejected) return;
    m_half = half;
}

bool StdZoneObject::IsInside(const Object* other, float distance2) { return InBox(this, other, distance2, m_half); }

// The zone holds no member list. A ship counts as already inside when its user's currentZone
// carries this zone's node and object ids. Nothing here writes currentZone, so OnEnterZone is
// called again on each proximity call until that field names this zone; likewise OnLeaveZone until
// it stops doing so.
void StdZoneObject::OnProximity(Object* other, float distance2)
{
    if (!other || other->genericType != kShipGenericType || !g_userManager) return;
    const UserRecord* user = g_userManager->GetUser(other->nodeid);
    if (!user) return;
    const bool current = IDObject(user->currentZone) == objectid && IDNode(user->currentZone) == nodeid;
    const bool inside = IsInside(other, distance2);
    if (inside && !current)
        OnEnterZone(other);
    else if (!inside && current)
        OnLeaveZone(other);
}

int32_t StdZoneObject::Do(uint32_t code, va_list args)
{
    // Any result of 0 or more means the size command was handled; only -1 goes on to the other
    // codes.
    const int32_t sized = SizeCommand(code, args, m_half, [this](const gvector& size) { SetSize(size); });
    if (sized >= 0) return sized;
    switch (code) {
    case 50:
    case 51: {
        va_list copy;
        va_copy(copy, args);
        void* argument = va_arg(copy, void*);
        va_end(copy);
        OnZoneCommand(argument, code == 50 ? 1 : 0);
        return 1;
    }
    default:
        return StdObject::Do(code, args);
    }
}

// ---- SafeZoneObject ----

namespace {

constexpr float kS = 0.70710677f;
constexpr float kC = 6.123234e-17f;

// The corners by their signs and the markers' orientations (x, y, z, w), in marker order.
struct Corner {
    float sx, sy, sz;
    quaternion orientation;
};
const Corner kCorners[SafeZoneObject::kMarkers] = {
    {-1, -1, -1, quaternion(0, 0, 1, kC)},   {+1, -1, -1, quaternion(kS, 0, 0, kS)},
    {+1, +1, -1, quaternion(0, 0, 0, 1)},    {-1, +1, -1, quaternion(0, 0, -kS, kS)},
    {-1, -1, +1, quaternion(0, kS, kS, kC)}, {+1, -1, +1, quaternion(-1, 0, 0, kC)},
    {+1, +1, +1, quaternion(0, kS, 0, kS)},  {-1, +1, +1, quaternion(0, 1, 0, kC)},
};

}  // namespace

SafeZoneObject::SafeZoneObject(ParameterTable* params) : StdZoneObject(params)
{
    m_ownsMaterial = true;
    ReadBeamTexture(params);
}

// The copy borrows the material pointer without owning it, so the prototype must outlive its
// clones. The outline is not copied: marker and line arrays start out null and are filled when the
// copy enters the world.
SafeZoneObject::SafeZoneObject(const SafeZoneObject& other)
    : StdZoneObject(other), m_material(other.m_material), m_ownsMaterial(false)
{
}

SafeZoneObject::~SafeZoneObject()
{
    // The beams were made with the material, so they go before it is released.
    DestroyOutline();
    if (m_ownsMaterial && m_material && g_supervisor) g_supervisor->ReleaseMaterial(m_material);
}

void SafeZoneObject::ReadBeamTexture(ParameterTable* params)
{
    const char* name = params ? params->GetParameter("BeamTexture") : nullptr;
    if (!name || !*name || !g_supervisor) return;
    if (!m_material) m_material = g_supervisor->GetMaterial(nullptr);
    if (!m_material) return;
    m_material->diffuse = gcolor(1.0f, 1.0f, 1.0f, 1.0f);
    m_material->flags = 3;
    // The slot is overwritten before the old texture is released, so the material does not point
    // at a released texture in between.
    ZRTexture* previous = m_material->textures[0];
    m_material->textures[0] = g_supervisor->GetTexture(name, 1);
    if (previous) g_supervisor->ReleaseTexture(previous);
}

void SafeZoneObject::ReadParameters(ParameterTable* params)
{
    // A clone shares the prototype's material and changes nothing.
    if (!m_ownsMaterial) return;
    StdZoneObject::ReadParameters(params);
    ReadBeamTexture(params);
}

// Makes the objects but does not post them; EnterWorld does that. Without a scene mesh or a beam
// material there is no outline at all, and the arrays stay null, which the other methods allow
// for. Positions are computed from the zone's centre at this moment.
void SafeZoneObject::BuildOutline()
{
    ZRMeshObject* scene = GetSceneObject();
    if (!scene || scene->m_lods.empty() || !scene->m_lods.front().mesh || !m_material) return;
    const gvector& c = position;
    const gvector& h = m_half;
    for (int i = 0; i < kMarkers; i++) {
        // Each marker is a clone of the zone's own scene object, set at centre plus sign times
        // half extent. For a centre of (10, 0, 0) and half extents of 2.5, marker 0 lands at (7.5,
        // -2.5, -2.5).
        auto* marker = static_cast<ZR3DObject*>(scene->Clone());
        if (!marker) continue;
        const Corner& k = kCorners[i];
        marker->position = gvector(c.x + k.sx * h.x, c.y + k.sy * h.y, c.z + k.sz * h.z);
        marker->orientation = k.orientation;
        m_markers[i] = marker;
    }
    // The edges along x, then y, then z, each pair of the other two axes in the order
    // (-,-), (-,+), (+,-), (+,+).
    int n = 0;
    for (int axis = 0; axis < 3; axis++) {
        // a and b are the two axes the edge does not run along. For axis 1 they are x and z, and j
        // = 2 gives signs + and -, so the line runs from (+h.x, -h.y, -h.z) to (+h.x, +h.y, -h.z)
        // relative to the centre. Three axes of four edges fill the 12 slots of m_lines exactly.
        const int a = axis == 0 ? 1 : 0;
        const int b = axis == 2 ? 1 : 2;
        for (int j = 0; j < 4; j++) {
            float lo[3] = {c.x - h.x, c.y - h.y, c.z - h.z};
            const float sa = (j & 2) ? 1.0f : -1.0f;
            const float sb = (j & 1) ? 1.0f : -1.0f;
            const float hv[3] = {h.x, h.y, h.z};
            const float cv[3] = {c.x, c.y, c.z};
            lo[a] = cv[a] + sa * hv[a];
            lo[b] = cv[b] + sb * hv[b];
            float hi[3] = {lo[0], lo[1], lo[2]};
            hi[axis] = cv[axis] + hv[axis];
            m_lines[n++] = new ZRTexturedLine(m_material, gvector(lo[0], lo[1], lo[2]), gvector(hi[0], hi[1], hi[2]),
                                              kLineWidth);
        }
    }
}

// Unposts whatever is still posted before deleting it, then clears the slot. It can therefore be
// called repeatedly, as happens when LeaveWorld is followed by the destructor.
void SafeZoneObject::DestroyOutline()
{
    for (ZR3DObject*& m : m_markers) {
        if (!m) continue;
        if (m->m_post != -1) m->Unpost(m->m_post);
        delete m;
        m = nullptr;
    }
    for (ZRTexturedLine*& l : m_lines) {
        if (!l) continue;
        if (l->m_post != -1) l->Unpost(l->m_post);
        delete l;
        l = nullptr;
    }
}

void SafeZoneObject::EnterWorld()
{
    StdZoneObject::EnterWorld();
    // An outline left from an earlier entry is removed first, since BuildOutline overwrites the
    // slots without deleting what they hold.
    DestroyOutline();
    BuildOutline();
    if (ZRMeshObject* scene = GetSceneObject()) {
        scene->velocity = gvector();
        scene->angularvelocity = gvector();
        scene->flags &= ~3u;
    }
    for (ZR3DObject* m : m_markers)
        if (m) m->Post(0);
    for (ZRTexturedLine* l : m_lines)
        if (l) l->Post(0);
}

void SafeZoneObject::LeaveWorld()
{
    StdZoneObject::LeaveWorld();
    DestroyOutline();
}

// Must follow the base constructor, which turns proximity on.
SpawnZoneObject::SpawnZoneObject(ParameterTable* params) : SafeZoneObject(params) { proximity = false; }

// ---- GenericZoneObject ----

GenericZoneObject::GenericZoneObject(ParameterTable* params) : StdObject(params)
{
    const char* size = params ? params->GetParameter("size") : nullptr;
    // The shape has to be known before SetSize, because the radius is computed differently for a
    // sphere and a box.
    m_sphere = ParsesAsOne(params ? params->GetParameter("issphere") : nullptr);
    SetSize(size ? gvector(size) : gvector(5.0f, 5.0f, 5.0f));
    proximity = true;
    mass = 0.0f;
    invMass = 0.0f;
}

// The member set is deliberately not among the copied fields: each entry stands for a reference
// taken by the original, so a copy starts empty.
GenericZoneObject::GenericZoneObject(const GenericZoneObject& other)
    : StdObject(other), m_baseHalf(other.m_baseHalf), m_half(other.m_baseHalf), m_sphere(other.m_sphere)
{
    shape.radius = other.shape.radius;
    shape.radius2 = other.shape.radius2;
}

GenericZoneObject::~GenericZoneObject()
{
    // Leaving the world has emptied the set already; what is left is only released, since
    // no script may be handed a zone that is being destroyed.
    for (Object* o : m_inside) o->Release();
    m_inside.clear();
}

void GenericZoneObject::SetSize(const gvector& size)
{
    m_baseHalf = Half(size);
    UpdateExtents();
}

// Derives the effective extents and radius from the base extents, so calling it repeatedly does
// not compound the parent's scale. With base (2.5, 2.5, 2.5) and a parent scale of (2, 1, 1) the
// result is (5, 2.5, 2.5). A sphere then has radius 5; a box takes its half diagonal, about 6.12,
// so that the sphere test in InBox does not cut off its corners.
void GenericZoneObject::UpdateExtents()
{
    m_half = m_baseHalf;
    if (parent) m_half = gvector(m_half.x * parent->scale.x, m_half.y * parent->scale.y, m_half.z * parent->scale.z);
    if (m_sphere)
        shape.radius = Largest(m_half);
    else
        shape.radius = std::sqrt(m_half.x * m_half.x + m_half.y * m_half.y + m_half.z * m_half.z);
    shape.radius2 = shape.radius * shape.radius;
}

bool GenericZoneObject::Contains(const Object* other, float distance2)
{
    // A sphere holds the ships whose centre lies within its largest half extent.
    if (m_sphere) return distance2 <= shape.radius2;
    return InBox(this, other, distance2, m_half);
}

// The caller must already have taken the ship out of m_inside. The reference is released last, so
// the ship stays alive while the leave event is handled.
void GenericZoneObject::Leave(Object* other)
{
    RaiseZoneEvent(6, this, other);
    other->Release();
}

void GenericZoneObject::EmptyMembers()
{
    // Starts again from the first member each time and holds no iterator across the event, so a
    // handler that alters the set cannot invalidate the loop.
    while (!m_inside.empty()) {
        Object* o = *m_inside.begin();
        m_inside.erase(m_inside.begin());
        Leave(o);
    }
}

void GenericZoneObject::OnProximity(Object* other, float distance2)
{
    if (!other || other->genericType != kShipGenericType) return;
    const bool contained = Contains(other, distance2);
    auto it = m_inside.find(other);
    if (contained && it == m_inside.end()) {
        // The reference is taken before the ship is stored, and the set is updated before the
        // event, so a handler already sees the ship as a member. Repeated calls for a ship whose
        // status has not changed do nothing.
        other->AddRef();
        m_inside.insert(other);
        RaiseZoneEvent(5, this, other);
    } else if (!contained && it != m_inside.end()) {
        m_inside.erase(it);
        Leave(other);
    }
}

void GenericZoneObject::UpdateLocal()
{
    StdObject::UpdateLocal();
    // Leavers are gathered first because erasing from the set inside the loop over it would
    // invalidate the iterator. This pass does not depend on a proximity call, so it also catches
    // members that have become invalid or moved out of range.
    std::vector<Object*> gone;
    for (Object* o : m_inside)
        if (!o->valid || !Contains(o, Distance2(this, o))) gone.push_back(o);
    for (Object* o : gone) {
        m_inside.erase(o);
        Leave(o);
    }
}

void GenericZoneObject::EnterWorld() { StdSndObject::EnterWorld(); }

void GenericZoneObject::LeaveWorld()
{
    // Members leave while the zone is still in the world, before the base class takes it out.
    EmptyMembers();
    StdSndObject::LeaveWorld();
}

void GenericZoneObject::WriteState(EncodeBuffer& buf)
{
    StdObject::WriteState(buf);
    // The base extents are sent, not the effective ones: the receiver applies its own parent's
    // scale in UpdateExtents, and scaled values would be scaled twice.
    buf.PutVector3f(m_baseHalf, enctbl::FLOAT1_E);
    buf.PutBool(m_sphere);
}

void GenericZoneObject::ReadState(EncodeBuffer& buf)
{
    _object_position s;
    gvector half;
    const bool finite = ReadZoneState(buf, s, half, this);
    // Read even when the state is refused, so that the whole record is consumed.
    const bool sphere = buf.GetBool();
    if (!finite) {
        m_stateRejected = !hasState;
        return;
    }
    ApplyState(s);
    if (m_stateRejected) return;
    m_baseHalf = half;
    m_sphere = sphere;
    // Comes after both the extents and the shape are stored, as the radius depends on the two
    // together.
    UpdateExtents();
}

int32_t GenericZoneObject::Do(uint32_t code, va_list args)
{
    // Works on the base extents, so a size that is set and read back is unaffected by the parent's
    // scale.
    const int32_t sized = SizeCommand(code, args, m_baseHalf, [this](const gvector& size) { SetSize(size); });
    return sized >= 0 ? sized : StdObject::Do(code, args);
}

GenericZoneObjectCreator::GenericZoneObjectCreator()
{
    classType = kLuaZoneClassType;
    genericType = 0;
}

void GenericZoneObjectCreator::BuildPrototype()
{
    // Builds the prototype once; later calls keep the existing one. The parameters must be set
    // before the zone is constructed from them, and the reference taken here belongs to the
    // definition.
    if (prototype) return;
    parameters.SetParameter("NoOG", "1");
    parameters.SetParameter("Name", " ");
    parameters.SetParameter("UnSelectable", "true");
    GenericZoneObject* zone = new GenericZoneObject(&parameters);
    zone->AddRef();
    prototype = zone;
}

void RegisterLuaZoneDef(ObjectManager& manager)
{
    manager.RegisterObjectDef("lua_zone", new GenericZoneObjectCreator, kLuaZoneTypeId);
}
