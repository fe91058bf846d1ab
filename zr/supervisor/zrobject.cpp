// Scene objects: the object tree, its rendering walk and world transform.
#include "zr/supervisor/zrobject.h"

#include <cmath>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/zrgl.h"

namespace {
constexpr const char kSource[] = "zr/supervisor/zrobject";
}

// m_enableupdates has to be back at 0 before the object is destroyed.
ZRObject::~ZRObject()
{
    if (m_enableupdates != 0)
        _ZRassert("m_enableupdates==0", kSource, 92);
}

void ZRObject::Update(float) {}
void ZRObject::Draw(ZRGL*) {}

void ZRObject::Render(ZRGL* gl, int pass)
{
    if (pass == 0)
        Draw(gl);
}

// An object is on one list at a time: m_post is -1 while unposted, and Unpost expects the same
// number that Post was given.
void ZRObject::Post(int list)
{
    if (m_post != -1)
        _ZRassert("m_post==-1", kSource, 135);
    m_post = list;
}

void ZRObject::Unpost(int list)
{
    if (m_post != list)
        _ZRassert("m_post==post", kSource, 171);
    m_post = -1;
}

// AddChild appends, so the clones keep the source's order. A child whose Clone answers null, as
// the plain ZR3DObject one does, is left out together with its subtree. The name is copied as a
// pointer, so both objects share the text.
ZR3DObject::ZR3DObject(const ZR3DObject& o)
    : ZRObject(), visible(o.visible), position(o.position), scale(o.scale), radius(o.radius),
      orientation(o.orientation), flags(o.flags), velocity(o.velocity), angularvelocity(o.angularvelocity),
      name(o.name)
{
    for (ZR3DObject* c = o.firstchild; c; c = c->nextsibling)
        if (auto* copy = static_cast<ZR3DObject*>(c->Clone()))
            AddChild(copy);
}

ZR3DObject::~ZR3DObject()
{
    ZR3DObject* c = firstchild;
    firstchild = nullptr;
    while (c) {
        // The sibling link is read before the delete, since it lives in the child.
        ZR3DObject* next = c->nextsibling;
        delete c;
        c = next;
    }
}

void ZR3DObject::Animate(float dt)
{
    for (ZR3DObject* c = firstchild; c;) {
        // The next sibling is taken first because RemoveChild clears nextsibling; a child that
        // detaches itself while animating does not end the walk.
        ZR3DObject* next = c->nextsibling;
        c->Animate(dt);
        c = next;
    }
}

void ZR3DObject::Render(ZRGL* gl, int pass)
{
    // Draw runs only in pass 0, so in later passes an object without children has nothing to do
    // and skips the matrix work.
    if (!visible || (pass != 0 && !firstchild))
        return;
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

void ZR3DObject::CollectPrimitives(void* out)
{
    for (ZR3DObject* c = firstchild; c; c = c->nextsibling)
        if (c->visible)
            c->CollectPrimitives(out);
}

void ZR3DObject::UnpostPrimitives() {}

// The child must not be in another list: its nextsibling is overwritten, which would cut that list
// off behind it.
void ZR3DObject::AddChild(ZR3DObject* child)
{
    child->parent = this;
    child->nextsibling = nullptr;
    ZR3DObject** link = &firstchild;
    while (*link)
        link = &(*link)->nextsibling;
    *link = child;
}

// Unlinks without deleting, so the caller owns the child afterwards. A child that is not in the
// list is left untouched.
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

// Climbs from the object to the root, applying each ancestor's scale (if flag 4 is set), rotation
// and position in that order. The object's own scale is not applied. With an unrotated parent at
// (10, 0, 0) scaled by 2, a child at (1, 0, 0) ends at (12, 0, 0).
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

ZRLight::ZRLight(const ZRLight& o) : ZR3DObject(o) { CopyLightValues(o); }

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
    // The angle is in radians: pi/6 gives invsincone 2 and cos2cone 0.75. The test keeps a zero
    // angle from dividing by zero.
    if (coneangle > 0) {
        invsincone = 1.0f / std::sin(coneangle);
        float c = std::cos(coneangle);
        cos2cone = c * c;
    } else {
        invsincone = 0;
        cos2cone = 1;
    }
}
