// Scene objects: posting, the update list, motion, the object tree, its rendering walk,
// world transform and frustum tests.
#include "zr/supervisor/scene/zrobject.h"

#include <cmath>

#include "zr/events/gameclock.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/scene/sceneoctree.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

namespace {
constexpr const char kSource[] = "zr/supervisor/zrobject";
const GameClock* s_sceneClock = nullptr;
}

void ZRSetSceneClock(const GameClock* clock) { s_sceneClock = clock; }

// Without an installed clock the global time is cut to 32 bits. Differences of such times have to
// be taken as in ZR3DObject::Update, which allows for the wrap.
int32_t ZRSceneTime()
{
    return s_sceneClock ? s_sceneClock->GetTime() : static_cast<int32_t>(GameClock::Now());
}

// The plane sum is a signed distance because the normals have unit length. Against a near plane at
// z = 1, a centre at z = 0.5 gives -0.5: radius 1 keeps the sphere, radius 0.25 rejects it. Near a
// corner a sphere can pass every plane and still lie outside the frustum.
bool SphereInFrustum(const ZRFrustum* frustum, const gvector* centre, float radius)
{
    for (const ZRPlane& p : frustum->planes)
        if (p.a * centre->x + p.b * centre->y + p.c * centre->z + p.d + radius < 0)
            return false;
    return true;
}

float SphereFrustumDistance(const ZRFrustum* frustum, const gvector* centre, const gvector* point, float radius)
{
    if (!SphereInFrustum(frustum, centre, radius))
        return 0;
    // The lower limit keeps a visible sphere centred on the point apart from the 0 that means
    // outside.
    return std::max(0.001f, Length(*centre - *point));
}

float CameraDistanceIfVisible(const gvector* centre, float radius)
{
    return g_supervisor ? g_supervisor->VisibleDistance(*centre, radius) : 0;
}

// By now the derived part is gone, so the base Unpost is named outright. A ZRLight has already set
// m_post to -1 in its own destructor and does not come through here.
ZRObject::~ZRObject()
{
    if (m_post >= 0)
        ZRObject::Unpost(m_post);
    // Updates have to be disabled before the object dies, because the supervisor's update list was
    // given a pointer to it.
    if (m_enableupdates != 0)
        _ZRassert("m_enableupdates==0", kSource, 92);
}

// The flag makes repeated calls harmless, and the link is kept so that DisableUpdates can remove
// the entry. Without a supervisor the flag is set and the link stays null.
void ZRObject::EnableUpdates()
{
    if (m_enableupdates != 0)
        return;
    m_enableupdates = 1;
    if (g_supervisor)
        m_updatelink = g_supervisor->AddUpdateObject(this);
}

void ZRObject::DisableUpdates()
{
    if (m_enableupdates != 1)
        return;
    m_enableupdates = 0;
    if (g_supervisor && m_updatelink)
        g_supervisor->RemoveUpdateObject(m_updatelink);
    m_updatelink = nullptr;
}

void ZRObject::Update(float) {}
void ZRObject::Draw(ZRGL*) {}

void ZRObject::Render(ZRGL* gl, int pass)
{
    if (pass == 0)
        Draw(gl);
}

// An object is in at most one list: -1 means unposted, and a posted object has to be unposted
// before it is posted again.
void ZRObject::Post(int list)
{
    if (m_post != -1)
        _ZRassert("m_post==-1", kSource, 135);
    m_post = list;
    if (g_supervisor)
        m_postlink = g_supervisor->PostObject(this, list);
}

void ZRObject::Unpost(int list)
{
    if (m_post != list)
        _ZRassert("m_post==post", kSource, 171);
    m_post = -1;
    if (g_supervisor && m_postlink)
        g_supervisor->UnpostObject(m_postlink, list);
    m_postlink = nullptr;
}

void ZRSimpleObject::Render(ZRGL* gl, int pass)
{
    for (ZRPrimitive* prim : pass == 0 ? m_opaque : m_translucent) {
        // LoadMaterialTextures may return another material than the primitive's, so its result is
        // the one that is set.
        ZRMaterial* material = prim->material;
        if (g_supervisor)
            material = g_supervisor->LoadMaterialTextures(material);
        gl->SetMaterial(material);
        gl->RenderPrimitive(prim, 1);
    }
}

// The list is chosen once, here. Changing the material's flag later does not move the primitive,
// and one without a material counts as opaque.
void ZRSimpleObject::AddPrimitive(ZRPrimitive* primitive)
{
    if (primitive->material && (primitive->material->flags & 1))
        m_translucent.push_back(primitive);
    else
        m_opaque.push_back(primitive);
}

// ZRObject cannot be copied, so its base is built anew, and lastupdate and the tree links start at
// their defaults as well. The name pointer is shared with the source.
ZR3DObject::ZR3DObject(const ZR3DObject& o)
    : ZRObject(), visible(o.visible), position(o.position), scale(o.scale), radius(o.radius),
      orientation(o.orientation), flags(o.flags), velocity(o.velocity), angularvelocity(o.angularvelocity),
      name(o.name), animtimeoffset(o.animtimeoffset)
{
    // Cloning recurses through each child's own copy constructor. A child whose Clone returns
    // null, as that of a plain ZR3DObject does, is left out of the copy.
    for (ZR3DObject* c = o.firstchild; c; c = c->nextsibling)
        if (auto* copy = static_cast<ZR3DObject*>(c->Clone()))
            AddChild(copy);
}

// A parent owns its children and deletes them. A child that is to be deleted by itself has to go
// through RemoveChild first, because this destructor does not unlink it from its parent.
ZR3DObject::~ZR3DObject()
{
    ZR3DObject* c = firstchild;
    firstchild = nullptr;
    while (c) {
        ZR3DObject* next = c->nextsibling;
        delete c;
        c = next;
    }
}

void ZR3DObject::Update(float dt)
{
    const int32_t now = ZRSceneTime();
    // Unsigned subtraction gives the right step across the wrap of the 32-bit clock: from
    // 2147483647 to -2147483648 is 1 ms, so step is 0.001.
    const float step = float(int32_t(uint32_t(now) - uint32_t(lastupdate))) * 0.001f;
    lastupdate = now;
    // Flag bit 0 turns on linear motion and bit 1 rotation. A second update at the same scene time
    // has step 0 and moves nothing.
    if ((flags & 1) && step != 0)
        position += velocity * step;
    if (step != 0 && (flags & 2))
        orientation.Integrate(angularvelocity * step);
    for (ZR3DObject* c = firstchild; c;) {
        // Read before the call, so that a child may unlink or delete itself in its update.
        ZR3DObject* next = c->nextsibling;
        c->Update(dt);
        c = next;
    }
}

void ZR3DObject::Animate(float dt)
{
    for (ZR3DObject* c = firstchild; c;) {
        ZR3DObject* next = c->nextsibling;
        c->Animate(dt);
        c = next;
    }
}

// Hiding an object hides its whole subtree. Draw runs in pass 0 alone, so in later passes an
// object without children is skipped before its matrix work.
void ZR3DObject::Render(ZRGL* gl, int pass)
{
    if (!visible || (pass != 0 && !firstchild))
        return;
    // GetWorldTransform repeats this order (scale, rotation, translation) by hand, so a change
    // here has to be made there too. Scale counts only with flag bit 2 set.
    gl->PushMatrix();
    gl->TranslateMatrix(position);
    gl->RotateMatrix(orientation);
    if (flags & 4)
        gl->ScaleMatrix(scale);
    if (pass == 0)
        Draw(gl);
    for (ZR3DObject* c = firstchild; c; c = c->nextsibling)
        if (c->visible)
            c->Render(gl, pass);
    gl->PopMatrix();
}

// Applies no transform of this object: the children are drawn under the matrix that is current.
void ZR3DObject::RenderChildren(ZRGL* gl, int pass)
{
    for (ZR3DObject* c = firstchild; c; c = c->nextsibling)
        if (c->visible)
            c->Render(gl, pass);
}

bool ZR3DObject::IsInFrustum(const ZRFrustum* frustum) const
{
    gvector pos;
    GetWorldTransform(&pos, nullptr);
    // The radius is used as stored; the scale of the parents does not enlarge it.
    return SphereInFrustum(frustum, &pos, radius);
}

bool ZR3DObject::FrustumDistance(const ZRFrustum* frustum, const gvector* point, float* distance) const
{
    gvector pos;
    GetWorldTransform(&pos, nullptr);
    const bool inside = SphereInFrustum(frustum, &pos, radius);
    *distance = inside ? std::max(0.001f, Length(pos - *point)) : 0.0f;
    return inside;
}

// Adds nothing for the object itself and does not test its own visibility, which the caller has to
// do.
void ZR3DObject::CollectPrimitives(std::vector<ZRCollectedPrimitive>* out)
{
    for (ZR3DObject* c = firstchild; c; c = c->nextsibling)
        if (c->visible)
            c->CollectPrimitives(out);
}

void ZR3DObject::UnpostPrimitives() {}

// Appends at the end, so children are drawn in the order they were added. The child's links are
// overwritten, so it must not be in another tree.
void ZR3DObject::AddChild(ZR3DObject* child)
{
    child->parent = this;
    child->nextsibling = nullptr;
    ZR3DObject** link = &firstchild;
    while (*link)
        link = &(*link)->nextsibling;
    *link = child;
}

// Walking the links rather than the nodes treats the first child like the rest. The child is not
// deleted and belongs to the caller afterwards; one that is not found is left alone.
void ZR3DObject::RemoveChild(ZR3DObject* child)
{
    for (ZR3DObject** link = &firstchild; *link; link = &(*link)->nextsibling) {
        if (*link == child) {
            *link = child->nextsibling;
            child->parent = nullptr;
            child->nextsibling = nullptr;
            child->UnpostPrimitives();
            return;
        }
    }
}

// Climbs from the object to the root, taking the result through one parent at a time. A child at
// (1, 0, 0) under an unrotated parent at (10, 0, 0) with an active scale of 2 ends at (12, 0, 0).
void ZR3DObject::GetWorldTransform(gvector* pos, quaternion* orient) const
{
    gvector p = position;
    quaternion q = orientation;
    for (const ZR3DObject* P = parent; P; P = P->parent) {
        float m[9];
        QuaternionToMatrix3x3(m, P->orientation);
        if (orient)
            q *= P->orientation;
        if (pos) {
            if (P->flags & 4) {
                p.x *= P->scale.x;
                p.y *= P->scale.y;
                p.z *= P->scale.z;
            }
            gvector n{m[0] * p.x + m[3] * p.y + m[6] * p.z + P->position.x,
                      m[1] * p.x + m[4] * p.y + m[7] * p.z + P->position.y,
                      m[2] * p.x + m[5] * p.y + m[8] * p.z + P->position.z};
            p = n;
        }
    }
    if (pos)
        *pos = p;
    if (orient)
        *orient = q;
}

ZRLight::ZRLight() : octreeentry(new SceneOctreeEntry(this)) {}

// The copy gets an octree entry of its own, since each light deletes its entry.
ZRLight::ZRLight(const ZRLight& o) : ZR3DObject(o), octreeentry(new SceneOctreeEntry(this)) { CopyLightValues(o); }

// Lights are registered through AddLight, which the base destructor's Unpost would not undo. The
// light is therefore removed here, and m_post is reset so that the base does nothing more.
ZRLight::~ZRLight()
{
    if (m_post >= 0) {
        m_post = -1;
        if (g_supervisor)
            g_supervisor->RemoveLight(this);
    }
    delete octreeentry;
}

void ZRLight::Post(int list)
{
    if (m_post != -1)
        _ZRassert("m_post==-1", kSource, 135);
    m_post = list;
    if (g_supervisor)
        g_supervisor->AddLight(this);
}

void ZRLight::Unpost(int list)
{
    if (m_post != list)
        _ZRassert("m_post==post", kSource, 171);
    m_post = -1;
    if (g_supervisor)
        g_supervisor->RemoveLight(this);
}

void ZRLight::CopyLightValues(const ZRLight& o)
{
    type = o.type;
    for (int i = 0; i < 3; i++) {
        color[i] = o.color[i];
        attenuation[i] = o.attenuation[i];
    }
    range = o.range;
    extra = o.extra;
    coneangle = o.coneangle;
    // An angle of pi / 6 has sine 0.5, giving invsincone 2 and cos2cone 0.75. The test also keeps
    // an angle of 0 from dividing by zero.
    if (coneangle > 0) {
        invsincone = 1.0f / std::sin(coneangle);
        float c = std::cos(coneangle);
        cos2cone = c * c;
    } else {
        invsincone = 0;
        cos2cone = 1;
    }
}
