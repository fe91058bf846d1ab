// Shadow maps: their resources and splits, the frame's shadow pass and the shadow worker.
#include "zr/supervisor/passes/shadows.h"

#include <algorithm>
#include <cmath>

#include "zr/display/gimage.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/math/quaternion.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/scene/objectlist.h"
#include "zr/supervisor/effects/posteffects.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/passes/superrender.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/mesh/zrprimitive.h"

const float g_cockpitSplits[4] = {5.0f, 0, 0, 0};
ZRShadowMapWorkerThread g_shadowWorker;
std::atomic<int> g_shadowWorkerBusy{0};
ZRShadowCockpitHooks g_shadowCockpitHooks;
namespace {
ZRFrozenFrustums g_frozen;
}  // namespace

// A shadow caster as the frame's drawing routine takes it: drawn at the world transform taken
// on the game thread (the worker reads no live object); the fog-volume filter ran when the
// casters were collected.
const ZROPrimitive* EntryOf(const ZRShadowCaster& k) { return k.entry; }
ZRMeshObject* ObjectOf(const ZRShadowCaster& k) { return k.object; }
int ItemFogClass(const ZRShadowCaster&) { return -1; }
void PushItemTransform(ZRGL* gl, const ZRShadowCaster& k)
{
    gl->PushMatrix();
    gl->TranslateMatrix(k.position);
    gl->RotateMatrix(k.orientation);
    if (k.scaled)
        gl->ScaleMatrix(k.scale);
}

ZRFrozenFrustums& GetFrozenFrustums() { return g_frozen; }

void FrozenFrustumLines(int freeze, std::vector<ZRFrustumLine>& out)
{
    int from = 0, to = 0;
    if (freeze == 1 || freeze == 2) {
        to = 4;
    } else if (freeze >= 3 && freeze <= 6) {
        from = freeze - 3;
        to = from + 1;
    }
    static const gcolor kColours[4] = {gcolor(1, 0, 0, 1), gcolor(0, 1, 0, 1), gcolor(0, 0, 1, 1),
                                       gcolor(1, 1, 1, 1)};
    for (int c = from; c < to; c++) {
        for (const gvector* p : {g_frozen.points[c][0], g_frozen.points[c][1]}) {
            for (int k = 0; k < 4; k++) {
                out.push_back({kColours[c], p[k], p[(k + 1) & 3]});
                out.push_back({kColours[c], p[4 + k], p[4 + ((k + 1) & 3)]});
                out.push_back({kColours[c], p[k], p[k + 4]});
            }
        }
        if (c == 2 && to - from == 4) {
            const gvector* p = g_frozen.points[2][1];
            for (int k = 0; k < 256; k++) {
                const float t = float(k) / 255.0f;
                const gvector a(p[4].x + (p[5].x - p[4].x) * t, p[4].y + (p[5].y - p[4].y) * t,
                                p[4].z + (p[5].z - p[4].z) * t);
                const gvector b(p[7].x + (p[6].x - p[7].x) * t, p[7].y + (p[6].y - p[7].y) * t,
                                p[7].z + (p[6].z - p[7].z) * t);
                out.push_back({kColours[2], a, b});
            }
        }
    }
}

namespace {
constexpr uint32_t kMultisampledFlags = 0xF0000012u;
constexpr uint32_t kPlainAtlasFlags = 0xEC000012u;
// The cascade sets: main (0) and cockpit (1).
ZRCascadeSet g_cascadeSets[2];
float g_cockpitSplitsCopy[4] = {5.0f, 0, 0, 0};
}  // namespace

float RoundCascadeRadius(float r) { return std::ceil(r * 16.0f) * 0.0625f; }

void ValidateCascadeSplits(float* splits, ZRCascadeSet& set)
{
    for (float& r : set.radii)
        r = 0;
    for (int i = 1; i < 4; i++)
        if (splits[i] > 0 && splits[i] < splits[i - 1])
            splits[i] = splits[i - 1];
}

void ValidateCascadeSplits() { ValidateCascadeSplits(g_zrShadowSettings.splits, g_cascadeSets[0]); }

void MapLightDepth(zrmatrix& m)
{
    for (int c = 0; c < 4; c++)
        m[2][c] *= 0.5f;
    m[2][3] += 0.5f;
}

void BuildShadowFrustum(ZRFrustum& out, const gvector& C, const gvector& L, const gvector& up, float r)
{
    // The box's planes come as x-min, x-max, y-min, y-max, far, near; the frustum keeps
    // near before far.
    float planes[6][4];
    BuildFrustumPlanes(planes, gvector(-r, -r, -20000), gvector(r, r, 20000), C, L, CrossProduct(up, L), up);
    static const int kOrder[6] = {0, 1, 2, 3, 5, 4};
    for (int i = 0; i < 6; i++) {
        const float* p = planes[kOrder[i]];
        out.planes[i] = ZRPlane{p[0], p[1], p[2], p[3]};
    }
}

namespace {
ZRShadowCaster CasterOf(const ZROPrimitive* entry, ZRMeshObject* object)
{
    ZRShadowCaster k;
    k.entry = entry;
    k.object = object;
    k.distancekey = object->m_distancekey;
    object->GetWorldTransform(&k.position, &k.orientation);
    k.scaled = (object->flags & 4) != 0;
    k.scale = object->scale;
    return k;
}
}  // namespace

void CollectShadowCasters(ZRObjectList& objects, const ZRFrustum& box, std::vector<ZRShadowCaster>& out)
{
    // Reused by every cascade (game thread only).
    static std::vector<ZRCollectedPrimitive> collected;
    objects.Walk([&](ZRObject* o) {
        auto* object = dynamic_cast<ZR3DObject*>(o);
        if (!object || MeshObjectFogClass(o) > 1 || !(object->flags & 8) || !object->IsInFrustum(&box))
            return;
        collected.clear();
        object->CollectPrimitives(&collected);
        for (const ZRCollectedPrimitive& c : collected) {
            const ZRPrimitive* prim = c.primitive ? c.primitive->primitive : nullptr;
            if (!prim || !c.object || prim->numitems == 0 || prim->data.trianglearray.numindices == 0)
                continue;
            out.push_back(CasterOf(c.primitive, c.object));
        }
    });
}


void AppendObjectCasters(ZRMeshObject* object, std::vector<ZRShadowCaster>& out)
{
    if (!object || object->m_lods.empty())
        return;
    ZRMesh* mesh = object->m_currentmesh ? object->m_currentmesh : object->m_lods.front().mesh;
    if (!mesh)
        return;
    for (const ZROPrimitive* e : mesh->m_opaque) {
        const ZRMaterial* m = e->primitive ? e->primitive->material : nullptr;
        if (e->primitive && !(m && (m->flags & 0x8000)))
            out.push_back(CasterOf(e, object));
    }
}

void SortShadowCasters(std::vector<ZRShadowCaster>& casters)
{
    std::stable_sort(casters.begin(), casters.end(), [](const ZRShadowCaster& a, const ZRShadowCaster& b) {
        const int c = CompareRenderEntries(a.entry, b.entry);
        if (c != 0)
            return c < 0;
        return a.distancekey < b.distancekey;
    });
}

// ---- Resources ----

ZRTexture* ZRSupervisor::CreateShadowTarget(uint32_t size, uint32_t flags)
{
    GImage image;
    image.bpp = 24;
    image.shift = 2;
    image.width = int(size);
    image.height = int(size);
    image.format = 5;
    image.formatparam = 1.0f;
    image.quality = 0;
    return CreateTexture(&image, flags, nullptr, m_videodriver);
}

bool ZRSupervisor::CreateShadowAtlas(uint32_t size)
{
    LogPrintf("Creating %ux%u shadowmap.\n", size, size);
    m_shadowmaps[0] = CreateShadowTarget(size, kMultisampledFlags);
    if (!m_shadowmaps[0]) {
        LogPrintf("Failed to create MSAA %ux%u shadowmap.\n", size, size);
        m_shadowmaps[0] = CreateShadowTarget(size, kPlainAtlasFlags);
    }
    return m_shadowmaps[0] != nullptr;
}

void ZRSupervisor::ReleaseShadowTargets()
{
    for (ZRTexture** t : {&m_shadowmaps[0], &m_shadowmaps[1], &m_shadowmaps[2], &m_shadowmaps[3], &m_shadowblur,
                          &m_cockpitshadow}) {
        if (*t)
            ReleaseTexture(*t);
        *t = nullptr;
    }
}

void ZRSupervisor::PublishShadowSet(int set, bool maps)
{
    if (set == 1) {
        g_shadowState.maps = maps && m_cockpitshadow ? &m_cockpitshadow : nullptr;
        g_shadowState.count = 1;
        g_shadowState.splits = g_cockpitSplitsCopy;
    } else {
        g_shadowState.maps = maps ? m_shadowmaps : nullptr;
        g_shadowState.count = 4;
        g_shadowState.splits = g_zrShadowSettings.splits;
    }
    g_shadowState.set = &g_cascadeSets[set == 1 ? 1 : 0];
}

void ZRSupervisor::CreateShadowResources()
{
    // 1. Nothing without the shadow program.
    ZREffect* vertex = GetEffect("shaders/shadow.cg", ZREFFECT_VERTEX);
    if (!vertex || !vertex->program) {
        for (ZRTexture** t : {&m_shadowmaps[0], &m_shadowmaps[1], &m_shadowmaps[2], &m_shadowmaps[3], &m_shadowblur,
                              &m_cockpitshadow})
            *t = nullptr;
        for (ZRMaterial** m : {&m_shadowmaterial, &m_shadowblurmaterial}) {
            if (*m)
                ReleaseMaterial(*m);
            *m = nullptr;
        }
        return;
    }
    // 2.-3. The materials.
    if (!m_shadowmaterial) {
        m_shadowmaterial = GetMaterial("shadowmaterial");
        m_shadowmaterial->vertexeffect = vertex;
        m_shadowmaterial->fragmenteffect = GetEffect("shaders/shadow.cg", ZREFFECT_FRAGMENT);
        m_shadowmaterial->programeffect = GetFullEffect(vertex, m_shadowmaterial->fragmenteffect);
    }
    if (!m_shadowblurmaterial) {
        m_shadowblurmaterial = GetMaterial("shadowblurmaterial");
        ZREffect* bv = GetEffect("shaders/shadowblur.cg", ZREFFECT_VERTEX);
        m_shadowblurmaterial->vertexeffect = bv;
        m_shadowblurmaterial->fragmenteffect = GetEffect("shaders/shadowblur.cg", ZREFFECT_FRAGMENT);
        m_shadowblurmaterial->programeffect = GetFullEffect(bv, m_shadowblurmaterial->fragmenteffect);
        m_shadowblurmaterial->flags = 12;
        m_shadowblurmaterial->diffuse = gcolor(1, 1, 1, 1);
    }
    if (!m_shadowblurquad)
        m_shadowblurquad = NewQuad(m_shadowblurmaterial, 0, {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0});
    // 4.-6. The atlas, the splits, the blur target and the cockpit map.
    const uint32_t size = 2 * g_zrShadowSettings.rshadowmapsize;
    CreateShadowAtlas(size);
    ValidateCascadeSplits();
    m_shadowblur = CreateShadowTarget(size, kMultisampledFlags);
    m_cockpitshadow = g_vrMode ? CreateShadowTarget(size, kMultisampledFlags) : nullptr;
    for (float& r : g_cascadeSets[1].radii)
        r = 0;
    // 7.
    PublishShadowSet(0, true);
    m_shadowmapsready = m_shadowmaps[0] != nullptr;
}

void ZRSupervisor::ReleaseShadowResources()
{
    ReleaseShadowTargets();
    FreeQuad(m_shadowblurquad);
    for (ZRMaterial** m : {&m_shadowmaterial, &m_shadowblurmaterial}) {
        if (*m)
            ReleaseMaterial(*m);
        *m = nullptr;
    }
    g_shadowState.maps = nullptr;
    m_shadowmapsready = 0;
}

void ZRSupervisor::ResizeShadowMaps()
{
    ZRShadowSettings& s = g_zrShadowSettings;
    if (m_shadowblur && uint32_t(m_shadowblur->m_width) == 2 * s.rshadowmapsize)
        return;
    const uint32_t fallback = m_shadowblur ? uint32_t(m_shadowblur->m_width) / 2 : s.rshadowmapsize;
    for (;;) {
        ReleaseShadowTargets();
        const uint32_t size = 2 * s.rshadowmapsize;
        if (CreateShadowAtlas(size)) {
            m_shadowblur = CreateShadowTarget(size, kMultisampledFlags);
            if (g_vrMode)
                m_cockpitshadow = CreateShadowTarget(size, kMultisampledFlags);
            for (ZRCascadeSet& set : g_cascadeSets)
                for (float& r : set.radii)
                    r = 0;
            PublishShadowSet(0, true);
            m_shadowmapsready = 1;
            return;
        }
        if (fallback == s.rshadowmapsize) {
            LogPrintf("Failed to set shadow texture size to %d. Disabling shadows.\n", int(s.rshadowmapsize),
                      int(s.rshadowmapsize));
            ReleaseShadowTargets();
            PublishShadowSet(0, false);
            m_shadowmapsready = 0;
            return;
        }
        LogPrintf("Failed to set shadow texture size to %d. Setting it back to %d.\n", int(s.rshadowmapsize),
                  int(fallback));
        s.rshadowmapsize = fallback;
    }
}

// ---- The pass ----

void ZRSupervisor::RenderShadowMaps()
{
    ZRGL* gl = m_videodriver;
    if (!gl)
        return;
    // 1. A job still out is waited for first: the rings and the second proxy are the
    // worker's until its done signal.
    gl->IdentityMatrix();
    WaitForShadowWorker();
    // 2.
    const ZRShadowSettings& s = g_zrShadowSettings;
    if (!m_scenerender || !m_shadowswitch || !s.rdoshadows || s.freezefrustums > 1 || !m_shadowmaps[0] ||
        !m_shadowmaterial || !m_shadowmaterial->fragmenteffect)
        return;
    if (!gl->IsEnabled(ZRGL_SHADERS) || !GetLight(0))
        return;
    // 3. No shadows in fog.
    if (m_fogon) {
        PublishShadowSet(0, false);
        return;
    }
    // 4. Targets that lost their renderer texture are made again.
    for (ZRTexture* t : m_shadowmaps)
        if (t && !t->m_texture) {
            ReleaseShadowResources();
            CreateShadowResources();
            break;
        }
    if (!m_shadowmaps[0])
        return;
    // 5.
    PublishShadowSet(0, true);
    // 6.-7. The cascades of the cockpit set and of the main set for eye 0, and everything
    // the drawing needs, prepared here on the game thread.
    zrmatrix E = {};
    if (m_cockpitshadow) {
        ZRCascadeSet& cockpit = GetCascadeSet(1);
        gl->GetViewMatrix(ZRGL_EYE_MAIN, E);
        for (int i = 0; i < 4; i++)
            if (g_cockpitSplitsCopy[i] != 0)
                ComputeShadowCascade(gl, i, E, g_cockpitSplitsCopy, cockpit.radii, cockpit.matrices[i],
                                     &cockpit.scales[i], &cockpit.offsets[i]);
        // Drawn only while the cockpit shows: its casters without the object the cockpit
        // camera views from, then the cockpit object itself.
        const ZRShadowCockpitHooks& hooks = g_shadowCockpitHooks;
        if (hooks.isCockpitVisible && hooks.isCockpitVisible()) {
            ZR3DObject* viewer = hooks.cockpitCameraObject ? hooks.cockpitCameraObject() : nullptr;
            if (viewer)
                viewer->flags &= ~8u;
            PrepareShadowSet(gl, g_cockpitSplitsCopy, cockpit.radii, m_shadowjobs[1]);
            if (viewer)
                viewer->flags |= 8u;
            if (ZRMeshObject* shown = hooks.visibleCockpitObject ? hooks.visibleCockpitObject() : nullptr)
                for (int i = 0; i < m_shadowjobs[1].count; i++)
                    AppendObjectCasters(shown, m_shadowjobs[1].cascades[i].casters);
        } else {
            m_shadowjobs[1].count = 0;
            for (ZRShadowCascadeJob& c : m_shadowjobs[1].cascades)
                c.casters.clear();
        }
    } else {
        m_shadowjobs[1].count = 0;
        for (ZRShadowCascadeJob& c : m_shadowjobs[1].cascades)
            c.casters.clear();
    }
    ZRCascadeSet& main = GetCascadeSet(0);
    gl->GetViewMatrix(ZRGL_EYE_MAIN, E);
    for (int i = 0; i < 4; i++)
        if (s.splits[i] != 0)
            ComputeShadowCascade(gl, i, E, s.splits, main.radii, main.matrices[i], &main.scales[i],
                                 &main.offsets[i]);
    PrepareShadowSet(gl, s.splits, main.radii, m_shadowjobs[0]);
    // 8. Without render proxies the sets are drawn here.
    ZRGL_Proxy* first = m_proxies[0];
    ZRGL_Proxy* second = m_proxies[1];
    if (!first || !second) {
        RenderShadowSets(gl);
        return;
    }
    // 9. With render proxies the worker records them into the second proxy, which the first
    // replays at this point of its recording.
    g_shadowWorker.Start();
    first->RecordProxyReplay(second);
    second->RefreshState(first, true);
    g_shadowWorker.PushJob(this);  // a full ring drops the job
    g_shadowWorker.RaiseGo();
    g_shadowWorkerBusy = 1;
}

void ZRSupervisor::RenderShadowSets(ZRGL* gl)
{
    if (!gl)
        return;
    // The sets as the game thread prepared them: the main set into the atlas (one quarter
    // per cascade), then the cockpit set into its map.
    for (const ZRShadowSetJob& job : m_shadowjobs) {
        if (job.count == 0 || !job.target)
            continue;
        if (job.fog)
            gl->FogEnable(0);
        gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_SHADOW);
        gl->SetRenderTarget(job.target->m_texture, 0);
        gl->SetClearColor(1, 1, 1, 1);
        gl->CLS(7);
        for (int i = 0; i < job.count; i++) {
            const ZRShadowCascadeJob& c = job.cascades[i];
            gl->SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
            gvector centre = c.centre, direction = c.direction, up = c.up;
            gl->SetCamera(ZRGL_EYE_MAIN, &centre, &direction, &up);
            gl->SetProjectionMatrix(c.projection);
            // The casters the game thread collected, in their sorted order, at the world
            // transforms it took.
            render_prim_container(c.casters, m_shadowmaterial, gl, 0);
        }
        gl->UseFullProgram(nullptr);
        gl->SetPixelProgram(nullptr);
        gl->SetVertexProgram(nullptr);
        for (ZRTexture* map : m_shadowmaps)
            for (int k = 0; map && k < job.blurpasses; k++)
                BlurShadowMap(map, m_shadowblur, gl);
        gl->SetViewport(0, 0, 1, 1);
        gl->SetClearColor(0, 0, 0, 0);
        if (job.fog)
            gl->FogEnable(1);
        gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_MAIN);
    }
}

void ZRSupervisor::BlurShadowMap(ZRTexture* source, ZRTexture* scratch, ZRGL* gl)
{
    if (!source || !scratch || !gl || !m_shadowblurmaterial || !m_shadowblurquad)
        return;
    ZRMaterial* m = m_shadowblurmaterial;
    ZRPrimitive* quad = m_shadowblurquad;
    static const float kFirst[8] = {1, 0, 1, 1, 0, 0, 0, 1};
    static const float kSecond[8] = {0, 1, 0, 0, 1, 1, 1, 0};
    quad->material = m;
    for (int pass = 0; pass < 2; pass++) {
        ZRTexture* to = pass == 0 ? scratch : source;
        ZRTexture* from = pass == 0 ? source : scratch;
        gl->SetRenderTarget(to->m_texture, 0);
        m->textures[0] = from;
        gl->SetMaterial(LoadMaterialTextures(m));
        gl->SetState(m->flags);
        if (m->vertexeffect) {
            gl->SetVertexProgram(m->vertexeffect->program);
            m->vertexeffect->Apply(gl, m, 0);
        }
        if (m->fragmenteffect) {
            gl->SetPixelProgram(m->fragmenteffect->program);
            m->fragmenteffect->Apply(gl, m, 0);
            if (auto* blur = dynamic_cast<ZRFPShadowBlurEffect*>(m->fragmenteffect); blur && source->m_width > 0)
                blur->SetTexelSize(gl, 1.0f / float(source->m_width));
        }
        if (m->programeffect)
            gl->UseFullProgram(m->programeffect->program);
        const float* uv = pass == 0 ? kFirst : kSecond;
        for (int i = 0; i < 8; i++)
            quad->texcoords[i] = uv[i];
        gl->RenderPrimitive(quad, 1);
    }
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    m->textures[0] = nullptr;
}

// ---- The worker ----

void ZRShadowMapWorkerThread::OnStart()
{
    m_recording = g_supervisor ? g_supervisor->GetProxy(1) : nullptr;
    if (m_recording)
        m_recording->BeginRecording();
}

bool ZRShadowMapWorkerThread::Process(ZRSupervisor* const& job, int&)
{
    ZRSupervisor* sup = job;
    ZRGL_Proxy* second = sup ? sup->GetProxy(1) : nullptr;
    if (!second)
        return false;
    if (second != m_recording) {
        second->BeginRecording();
        m_recording = second;
    }
    sup->RenderShadowSets(second);
    second->Flush();
    return false;
}

void WaitForShadowWorker()
{
    if (g_shadowWorkerBusy.load() != 1)
        return;
    g_shadowWorker.WaitDone();
    g_shadowWorkerBusy = 0;
}

// ---- Cascades ----

ZRCascadeSet& GetCascadeSet(int set) { return g_cascadeSets[set == 1 ? 1 : 0]; }

gvector ShadowLightUp(const gvector& L)
{
    quaternion q;
    ShortestArcQuaternion(q, gvector(0, 0, 1), L);
    float m[9];
    QuaternionToMatrix3x3(m, q);
    return gvector(m[3], m[4], m[5]);
}

namespace {
gvector Add(const gvector& a, const gvector& b, float t) { return gvector(a.x + b.x * t, a.y + b.y * t, a.z + b.z * t); }
float Distance(const gvector& a, const gvector& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}
gvector LightDirection(const ZRLight* light)
{
    return light ? gvector(-light->position.x, -light->position.y, -light->position.z) : gvector(0, 0, 1);
}
// t = (O × V) applied to the world origin: its x and y (the fourth column of the product).
void OriginInLight(const zrmatrix& O, const zrmatrix& V, float* t)
{
    zrmatrix ov;
    multmat(O, V, ov);
    t[0] = ov[0][3];
    t[1] = ov[1][3];
}
float TexelSnap(float t)
{
    const float half = 0.5f * float(g_zrShadowSettings.rshadowmapsize);
    return (std::round(t * half) - t * half) * 2.0f / float(g_zrShadowSettings.rshadowmapsize);
}
}  // namespace

void ZRSupervisor::ComputeShadowCascade(ZRGL* gl, int i, const zrmatrix& eyeView, const float* splits, float* radii,
                                        zrmatrix& out, gvector* scale, gvector* offset)
{
    const float f = gl->GetFarZClip(), n = gl->GetNearZClip();
    gvector P, D, U;
    gl->GetCameraInfo(ZRGL_EYE_MAIN, &P, &D, &U);
    // 1. The view frustum's corners.
    zrmatrix proj = {}, view = {}, M = {}, inv = {};
    gl->ProjectionMatrix(proj, gl->GetFOV(), m_invaspect, n, f);
    gl->ViewMatrix(view, P, D, U);
    multmat(proj, view, M);
    InvertMatrix(inv, M);
    static const float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    gvector corners[8];
    for (int k = 0; k < 8; k++)
        multmat_w(inv, gvector(kCorners[k & 3][0], kCorners[k & 3][1], k < 4 ? 0.0f : 1.0f), corners[k]);
    // 2. The slice of this cascade along the four edges.
    const float e = i > 0 ? splits[i - 1] / f : 0.0f;
    const float h = splits[i] / f;
    gvector slice[8];
    for (int k = 0; k < 4; k++) {
        const gvector edge(corners[k + 4].x - corners[k].x, corners[k + 4].y - corners[k].y,
                           corners[k + 4].z - corners[k].z);
        slice[k] = Add(corners[k], edge, e);
        slice[k + 4] = Add(corners[k], edge, h);
    }
    // 3. The slice for the frozen-frustum display.
    const bool freeze = g_zrShadowSettings.freezefrustums == 1 && i >= 0 && i < 4;
    if (freeze)
        for (int k = 0; k < 8; k++)
            g_frozen.points[i][0][k] = slice[k];
    // 4.-5. Centre and the cached radius.
    const gvector C = Add(P, D, (f - n) * ((h - e) * 0.5f + e));
    float r = radii[i];
    if (r == 0) {
        for (const gvector& c : slice)
            r = std::max(r, Distance(C, c));
        r = RoundCascadeRadius(r);
        radii[i] = r;
    }
    // 6.-7. The light camera.
    gvector L = LightDirection(GetLight(0));
    gvector up = ShadowLightUp(L);
    gl->SetCamera(ZRGL_EYE_MAIN, const_cast<gvector*>(&C), &L, &up);
    zrmatrix V = {}, O = {};
    gl->GetViewMatrix(ZRGL_EYE_MAIN, V);
    gl->OrthoProjectionMatrix(O, gvector(-r, -r, -20000), gvector(r, r, 20000));
    if (freeze) {
        // The light box: the clip-space corners back through O × V.
        zrmatrix OV = {}, box = {};
        multmat(O, V, OV);
        InvertMatrix(box, OV);
        for (int k = 0; k < 8; k++)
            multmat_w(box, gvector(kCorners[k & 3][0], kCorners[k & 3][1], k < 4 ? 0.0f : 1.0f),
                      g_frozen.points[i][1][k]);
    }
    // 8.-9.
    if (scale)
        *scale = gvector(1 / r, 1 / r, 1);
    if (offset) {
        *offset = gvector(V[0][3] / r, V[1][3] / r, -V[2][3] / 40000);
        if (splits[1] > 0) {
            float t[2];
            OriginInLight(O, V, t);
            offset->x += TexelSnap(t[0]);
            offset->y += TexelSnap(t[1]);
        }
    }
    // 10. View space to light space, depth mapped to 0…1.
    zrmatrix lightView = {}, unitOrtho = {}, lo = {}, eyeInverse = {};
    gl->ViewMatrix(lightView, gvector(0, 0, 0), L, up);
    gl->OrthoProjectionMatrix(unitOrtho, gvector(-1, -1, -20000), gvector(1, 1, 20000));
    multmat(unitOrtho, lightView, lo);
    identitymat(eyeInverse);
    InvertMatrix(eyeInverse, eyeView);
    multmat(lo, eyeInverse, out);
    MapLightDepth(out);
    // 11.
    gl->SetCamera(ZRGL_EYE_MAIN, &P, &D, &U);
}

void ZRSupervisor::ComputeShadowCascades(ZRGL* gl, int set)
{
    if (!gl)
        return;
    PublishShadowSet(set, true);
    ZRCascadeSet& cs = GetCascadeSet(set);
    const float* splits = set == 1 ? g_cockpitSplitsCopy : g_zrShadowSettings.splits;
    zrmatrix E = {};
    gl->GetViewMatrix(ZRGL_EYE_MAIN, E);
    if (GetLight(0))
        for (int i = 0; i < 4; i++)
            if (splits[i] != 0)
                ComputeShadowCascade(gl, i, E, splits, cs.radii, cs.matrices[i], nullptr, nullptr);
}

void ZRSupervisor::PrepareShadowSet(ZRGL* gl, const float* splits, const float* radii, ZRShadowSetJob& job)
{
    job.count = 0;
    job.fog = m_fogon;
    job.blurpasses = g_zrShadowSettings.rblurshadow;
    for (ZRShadowCascadeJob& c : job.cascades)
        c.casters.clear();
    job.target = splits[1] != 0 ? m_shadowmaps[0] : m_cockpitshadow;
    if (!job.target)
        return;
    gvector P, D, U;
    gl->GetCameraInfo(ZRGL_EYE_MAIN, &P, &D, &U);
    const gvector L = LightDirection(GetLight(0));
    const gvector up = ShadowLightUp(L);
    for (int i = 0; i < 4 && splits[i] != 0; i++) {
        ZRShadowCascadeJob& c = job.cascades[i];
        // The cascade's centre along the view over the fixed 20000-unit range.
        const float a = i > 0 ? splits[i - 1] / 20000.0f : 0.0f;
        c.centre = Add(P, D, ((splits[i] / 20000.0f - a) * 0.5f + a) * 19999.0f);
        c.direction = L;
        c.up = up;
        const float r = radii[i];
        gvector cc = c.centre, cd = c.direction, cu = c.up;
        gl->SetCamera(ZRGL_EYE_MAIN, &cc, &cd, &cu);
        zrmatrix V = {};
        gl->GetViewMatrix(ZRGL_EYE_MAIN, V);
        gl->OrthoProjectionMatrix(c.projection, gvector(-r, -r, -20000), gvector(r, r, 20000));
        if (splits[1] != 0) {
            float t[2];
            OriginInLight(c.projection, V, t);
            c.projection[0][3] += TexelSnap(t[0]);
            c.projection[1][3] += TexelSnap(t[1]);
        }
        // The casters inside the cascade's light box, sorted.
        ZRFrustum box;
        BuildShadowFrustum(box, c.centre, L, up, r);
        CollectShadowCasters(m_meshobjectList, box, c.casters);
        SortShadowCasters(c.casters);
        if (gl->IsEnabled(ZRGL_RTFLIP)) {
            zrmatrix flip, flipped;
            identitymat(flip);
            scalemat(flip, 1, -1, 1);
            multmat(flip, c.projection, flipped);
            copymat(flipped, c.projection);
        }
        if (splits[1] != 0) {
            c.viewport[0] = float(i & 1) * 0.5f;
            c.viewport[1] = float((i >> 1) & 1) * 0.5f;
            c.viewport[2] = c.viewport[3] = 0.5f;
        } else {
            c.viewport[0] = c.viewport[1] = 0;
            c.viewport[2] = c.viewport[3] = 1;
        }
        job.count = i + 1;
    }
    gl->SetCamera(ZRGL_EYE_MAIN, &P, &D, &U);
}
