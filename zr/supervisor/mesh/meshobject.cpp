// ZRMeshObject: level of detail, bucket filing and immediate drawing.
#include "zr/supervisor/mesh/meshobject.h"

#include <algorithm>
#include <cmath>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"

float g_sceneLODBias = 0.0f;

// With thresholds {1.0, -1.0, 0.02}, a metric of 0.01 stops at index 2, while 0.5 fails both later
// entries and falls to 0. Index 0 is never tested and a count of 0 also returns 0, so the caller
// must hold at least one entry.
int ZRChooseLODIndex(const float* thresholds, int count, float metric)
{
    for (int i = count - 1; i > 0; i--)
        if (thresholds[i] >= metric)
            return i;
    return 0;
}

// Radius 2 at distance 10 with a tangent of 0.5 gives k = 5 and a metric of 0.4; a bias of 4
// brings that down to 0.08, so coarser meshes come in nearer the camera. A zero divisor yields 1.
float ZRLODMetric(float radius, float distance, float tanHalfFov, float bias)
{
    const float k = distance * tanHalfFov;
    const float m = k * (1.0f + bias) != 0.0f ? radius / (k * (1.0f + bias)) : 1.0f;
    return std::clamp(m, 0.0f, 1.0f);
}

// Null meshes are skipped, so the front entry is the first mesh given. The list takes over the
// caller's references without adding its own, and the destructor releases them. The clamped metric
// never gets down to -1, so lod1 is chosen only when it is the front entry.
ZRMeshObject::ZRMeshObject(ZRMesh* main, ZRMesh* lod1, ZRMesh* lod2)
{
    const std::pair<ZRMesh*, float> given[3] = {{main, 1.0f}, {lod1, -1.0f}, {lod2, 0.02f}};
    for (const auto& g : given) {
        if (!g.first)
            continue;
        m_lods.push_back({g.first, g.second, 0, 0});
        FirstRadius();
    }
}

// Without meshes the list stays empty for CloneWithMaterials to fill. The bucket nodes, list
// handle and chosen mesh start at their defaults, because they belong to the source's own posting.
ZRMeshObject::ZRMeshObject(const ZRMeshObject& src, bool withMeshes) : ZR3DObject(src)
{
    std::copy(src.m_color, src.m_color + 4, m_color);
    m_obbtree = src.m_obbtree;
    m_scene.fogclass = src.m_scene.fogclass;
    if (withMeshes)
        for (const ZRLODEntry& e : src.m_lods)
            if (e.mesh)
                m_lods.push_back({e.mesh->NewInstance(), e.threshold, e.second, e.first});
}

ZRMeshObject::~ZRMeshObject()
{
    // A posting in a render list must be undone before destruction. A list 3 posting sets neither
    // field, so it passes both asserts and is undone by the Unpost below.
    ZRASSERT(!m_handlevalid);
    ZRASSERT(m_prims.empty());
    if (m_post != -1)
        Unpost(m_post);
    for (ZRLODEntry& e : m_lods)
        if (e.mesh)
            e.mesh->Release();
    m_lods.clear();
}

void ZRMeshObject::FirstRadius()
{
    if (!m_lods.empty() && m_lods.front().mesh)
        radius = m_lods.front().mesh->m_radius;
}

ZRMeshObject* ZRMeshObject::CloneWithMaterials(const char* spec)
{
    auto* o = new ZRMeshObject(*this, false);
    for (const ZRLODEntry& e : m_lods)
        if (e.mesh)
            o->m_lods.push_back({e.mesh->ApplyMaterialSpec(spec), e.threshold, e.second, e.first});
    return o;
}

void ZRMeshObject::SetMaterials(const char* spec)
{
    // The variants are made from the old meshes, so the old references can be released only after
    // this loop.
    std::list<ZRLODEntry> variants;
    for (const ZRLODEntry& e : m_lods)
        if (e.mesh)
            variants.push_back({e.mesh->ApplyMaterialSpec(spec), e.threshold, e.second, e.first});
    for (ZRLODEntry& e : m_lods)
        if (e.mesh)
            e.mesh->Release();
    variants.remove_if([](const ZRLODEntry& e) { return e.mesh == nullptr; });
    m_lods.swap(variants);
}

void ZRMeshObject::Animate(float dt)
{
    m_nearbylights.clear();
    m_clock += dt;
    // Wrapping by 82800 leaves 3600 or more on the clock: 86400.5 becomes 3600.5. Near the limit a
    // float moves in steps of 1/128, and a larger clock would lose small values of dt.
    if (m_clock > 86400.0f)
        m_clock -= 82800.0f;
    for (ZR3DObject* c = firstchild; c; c = c->nextsibling)
        c->Animate(dt);
}

void ZRMeshObject::Render(ZRGL* gl, int pass)
{
    // Without a list handle the object has nothing in the buckets, so it draws itself here. With
    // one, its own primitives come from the buckets and just the children are passed on.
    if (!m_handlevalid) {
        RenderImmediate(gl, pass, false);
        return;
    }
    if (visible && m_lodvisible)
        RenderChildren(gl, pass);
}

const OBBTree* ZRMeshObjectFogVolumeShape(ZRObject* volume, float* alpha)
{
    auto* mesh = dynamic_cast<ZRMeshObject*>(volume);
    if (!mesh || !mesh->m_obbtree)
        return nullptr;
    *alpha = mesh->m_color[3];
    return static_cast<const OBBTree*>(mesh->m_obbtree);
}

void ZRMeshObject::Post(int list)
{
    m_clock = 0;
    ZRASSERT(m_post == -1);
    m_post = list;
    if (!g_supervisor)
        return;
    // List 3 leaves m_handlevalid at 0, so UpdateVisibility ignores the object and Render draws it
    // directly.
    if (list == 3) {
        m_postlink = g_supervisor->PostObject(this, 3);
        return;
    }
    if (list == 5) {
        m_listhandle = g_supervisor->AddFogVolumeObject(this);
    } else {
        const bool hasMesh = !m_lods.empty() && m_lods.front().mesh;
        m_listhandle = g_supervisor->AddMeshObject(this, &m_scene, hasMesh);
    }
    m_handlevalid = 1;
}

void ZRMeshObject::Unpost(int list)
{
    ZRASSERT(m_post == list);
    m_post = -1;
    if (list == 3) {
        if (g_supervisor)
            g_supervisor->UnpostObject(m_postlink, 3);
        m_postlink = nullptr;
        return;
    }
    if (m_currentmesh && !m_prims.empty())
        RemoveFromBuckets();
    // UnpostPrimitives has already cleared the handle if it ran first, and this test then keeps
    // the list entry from being removed twice.
    if (m_handlevalid && g_supervisor) {
        if (list == 5)
            g_supervisor->RemoveFogVolumeObject(m_listhandle);
        else
            g_supervisor->RemoveMeshObject(m_listhandle);
    }
    m_handlevalid = 0;
    m_listhandle = nullptr;
    m_currentmesh = nullptr;
}

// m_post stays set, so a later Unpost with the same list still passes its assert.
void ZRMeshObject::UnpostPrimitives()
{
    RemoveFromBuckets();
    if (m_handlevalid && g_supervisor) {
        // A fog volume leaves its own list.
        if (m_post == 5)
            g_supervisor->RemoveFogVolumeObject(m_listhandle);
        else
            g_supervisor->RemoveMeshObject(m_listhandle);
    }
    m_handlevalid = 0;
    m_listhandle = nullptr;
    m_currentmesh = nullptr;
}

void ZRMeshObject::CollectPrimitives(std::vector<ZRCollectedPrimitive>* out)
{
    if (m_lods.empty())
        return;
    ZRMesh* mesh = m_currentmesh ? m_currentmesh : m_lods.front().mesh;
    if (!mesh)
        return;
    for (const ZROPrimitive* e : mesh->m_opaque) {
        // A primitive without a material is kept; one whose material has flag 0x8000 is left out,
        // as in RenderWithMaterial.
        const ZRMaterial* m = e->primitive ? e->primitive->material : nullptr;
        if (!(m && (m->flags & 0x8000)))
            out->push_back({e, this});
    }
    for (ZR3DObject* c = firstchild; c; c = c->nextsibling)
        if (c->visible)
            c->CollectPrimitives(out);
}

// The second value is the camera distance, or 0 when the object is not to be drawn. A missing
// mesh, a zero radius or a missing supervisor gives 1, which callers take as visible.
std::pair<ZRMesh*, float> ZRMeshObject::ComputeLOD()
{
    if (m_lods.empty() || !m_lods.front().mesh)
        return {nullptr, 1.0f};
    ZRMesh* first = m_lods.front().mesh;
    const float R = first->m_radius;
    if (R == 0.0f)
        return {first, 1.0f};
    gvector centre = position;
    if (parent)
        GetWorldTransform(&centre, nullptr);
    if (!g_supervisor)
        return {first, 1.0f};
    if (!SphereInFrustum(g_supervisor->GetViewFrustum(), &centre, R))
        return {first, 0.0f};
    const gvector& eye = g_supervisor->GetCameraRecord(0).position;
    const float dx = centre.x - eye.x, dy = centre.y - eye.y, dz = centre.z - eye.z;
    // The floor keeps a camera at the very centre from returning 0, the value that means hidden.
    const float D = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.001f);
    const float k = D * g_supervisor->GetFOVTan();
    // The screen height in pixels: that of the drawing interface's target.
    float w = 0, h = 0;
    if (ZRGL* gl = g_supervisor->GetVideoDriver())
        gl->GetRenderTargetSize(w, h);
    // h × R / k is the sphere's diameter in pixels, so less than one pixel is hidden: with h =
    // 1080 and R = 1, k = 1081 is hidden and k = 1000 is not.
    if (k > h * R)
        return {first, 0.0f};
    const float m = ZRLODMetric(R, D, g_supervisor->GetFOVTan(), g_sceneLODBias);
    std::vector<float> thresholds;
    std::vector<ZRMesh*> meshes;
    for (const ZRLODEntry& e : m_lods) {
        thresholds.push_back(e.threshold);
        meshes.push_back(e.mesh);
    }
    const int i = ZRChooseLODIndex(thresholds.data(), int(thresholds.size()), m);
    return {meshes[size_t(i)] ? meshes[size_t(i)] : first, D};
}

std::pair<ZRMesh*, float> ZRMeshObject::SelectLOD()
{
    const auto r = ComputeLOD();
    m_currentmesh = r.first;
    return r;
}

void ZRMeshObject::AddToBuckets(ZRMesh* mesh)
{
    if (!mesh || !g_supervisor)
        return;
    // Nodes are appended to m_prims, so a previous mesh has to be removed first or both stay
    // filed.
    for (auto* list : {&mesh->m_opaque, &mesh->m_translucent})
        for (const ZROPrimitive* e : *list)
            if (ZRRenderBucketNode* n = g_supervisor->AddToRenderBucket(e, this))
                m_prims.push_back(n);
}

void ZRMeshObject::RemoveFromBuckets()
{
    if (g_supervisor)
        for (ZRRenderBucketNode* n : m_prims)
            g_supervisor->RemoveFromRenderBucket(n);
    m_prims.clear();
}

void ZRMeshObject::UpdateVisibility()
{
    if (!m_handlevalid)
        return;
    if (!visible) {
        if (m_currentmesh)
            RemoveFromBuckets();
        // m_lodvisible keeps its value here. If it was set, the null mesh makes the next visible
        // update see a change of mesh and file the primitives again.
        m_currentmesh = nullptr;
        return;
    }
    ZRMesh* old = m_currentmesh;
    const bool was = m_lodvisible != 0;
    const auto [mesh, r] = SelectLOD();
    m_distancekey = r;
    m_lodvisible = r > 0.0f;
    const bool now = m_lodvisible != 0;
    // A new mesh while in view swaps the nodes, coming into view adds them, and leaving removes
    // them. SelectLOD records a mesh even for a hidden object, so a mesh change between two hidden
    // updates must not touch the buckets.
    if (was == now) {
        if (m_currentmesh != old && r > 0.0f) {
            if (old)
                RemoveFromBuckets();
            AddToBuckets(m_currentmesh);
        }
    } else if (now) {
        AddToBuckets(m_currentmesh);
    } else if (old) {
        RemoveFromBuckets();
    }
    // The key becomes the distance to the near side of the bounding sphere: 50 with radius 3 gives
    // 47. It is negative with the camera inside the sphere or the object hidden.
    m_distancekey -= m_currentmesh ? m_currentmesh->m_radius : 0.0f;
}

// Pushes one matrix, which the caller must pop. The transform is already in world space, so
// identity discards what the matrix held; otherwise it is applied on top of the caller's matrix.
// Scale counts only with flag 4.
void ZRMeshObject::PushWorldTransform(ZRGL* gl, bool identity)
{
    gvector pos;
    quaternion q;
    GetWorldTransform(&pos, &q);
    gl->PushMatrix();
    if (identity)
        gl->IdentityMatrix();
    gl->TranslateMatrix(pos);
    gl->RotateMatrix(q);
    if (flags & 4)
        gl->ScaleMatrix(scale);
}

void ZRMeshObject::RenderImmediate(ZRGL* gl, int pass, bool useFirstLOD)
{
    if (!visible || !gl)
        return;
    ZRMesh* mesh = nullptr;
    if (useFirstLOD) {
        mesh = m_lods.empty() ? nullptr : m_lods.front().mesh;
    } else {
        const auto r = ComputeLOD();
        // Returning before the push keeps the matrix stack balanced for a hidden object.
        if (!(r.second > 0.0f))
            return;
        mesh = r.first;
    }
    m_nearbylights.clear();
    PushWorldTransform(gl, !useFirstLOD);
    if (mesh)
        for (const ZROPrimitive* e : pass == 0 ? mesh->m_opaque : mesh->m_translucent)
            RenderPrimEntry(e, this, false, gl, nullptr);
    RenderChildren(gl, pass);
    gl->PopMatrix();
}

// Uses the mesh last selected, without a new distance or frustum test, and does not draw the
// children.
void ZRMeshObject::RenderWithMaterial(ZRMaterial* material, ZRGL* gl)
{
    if (m_lods.empty() || !gl)
        return;
    ZRMesh* mesh = m_currentmesh ? m_currentmesh : m_lods.front().mesh;
    if (!mesh)
        return;
    PushWorldTransform(gl, true);
    for (const ZROPrimitive* e : mesh->m_opaque) {
        const ZRMaterial* m = e->primitive ? e->primitive->material : nullptr;
        if (!(m && (m->flags & 0x8000)))
            RenderPrimEntryWithMaterial(material, 1, e, this, false, gl, nullptr);
    }
    gl->PopMatrix();
}
