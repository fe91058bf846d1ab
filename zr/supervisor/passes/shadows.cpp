// The frame's shadow pass: the casters collected and sorted on the game thread, each set
// prepared there and drawn directly or by the shadow worker, and the client's cockpit hooks.
#include "zr/supervisor/passes/shadows.h"

#include <algorithm>

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primdraw.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/mesh/zrmesh.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/objectlist.h"
#include "zr/supervisor/scene/renderbuckets.h"
#include "zr/supervisor/scene/zrobject.h"

ZRShadowCockpitHooks g_shadowCockpitHooks;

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
    objects.WalkNodes([&](ZRObjectNode* node) {
        // A mesh object's scene record names it and holds its fog-volume class; other objects
        // are not classified (-1).
        ZRMeshObject* mesh = node->scene ? node->scene->mesh : nullptr;
        ZR3DObject* object = mesh ? mesh : dynamic_cast<ZR3DObject*>(node->object);
        const int fogclass = mesh ? node->scene->fogclass : -1;
        if (!object || fogclass > 1 || !(object->flags & 8) || !object->IsInFrustum(&box))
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
    if (!s.rdoshadows) {
        // Switched off: the material effects see no maps, not the last ones drawn.
        PublishShadowSet(0, false);
        return;
    }
    if (!m_scenerender || !m_shadowswitch || s.freezefrustums > 1 || !m_shadow->maps[0] ||
        !m_shadow->material || !m_shadow->material->fragmenteffect)
        return;
    if (!gl->IsEnabled(ZRGL_SHADERS) || !GetLight(0))
        return;
    // 3. No shadows in fog.
    if (m_fogon) {
        PublishShadowSet(0, false);
        return;
    }
    // 4. Targets that lost their renderer texture are made again.
    for (ZRTexture* t : m_shadow->maps)
        if (t && !t->m_texture) {
            ReleaseShadowResources();
            CreateShadowResources();
            break;
        }
    if (!m_shadow->maps[0])
        return;
    // 5.
    PublishShadowSet(0, true);
    // 6.-7. The cascades of the cockpit set and of the main set for eye 0, and everything
    // the drawing needs, prepared here on the game thread.
    zrmatrix E = {};
    if (m_shadow->cockpit) {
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
            PrepareShadowSet(gl, g_cockpitSplitsCopy, cockpit.radii, m_shadow->jobs[1]);
            if (viewer)
                viewer->flags |= 8u;
            if (ZRMeshObject* shown = hooks.visibleCockpitObject ? hooks.visibleCockpitObject() : nullptr)
                for (int i = 0; i < m_shadow->jobs[1].count; i++)
                    AppendObjectCasters(shown, m_shadow->jobs[1].cascades[i].casters);
        } else {
            m_shadow->jobs[1].count = 0;
            for (ZRShadowCascadeJob& c : m_shadow->jobs[1].cascades)
                c.casters.clear();
        }
    } else {
        m_shadow->jobs[1].count = 0;
        for (ZRShadowCascadeJob& c : m_shadow->jobs[1].cascades)
            c.casters.clear();
    }
    ZRCascadeSet& main = GetCascadeSet(0);
    gl->GetViewMatrix(ZRGL_EYE_MAIN, E);
    for (int i = 0; i < 4; i++)
        if (s.splits[i] != 0)
            ComputeShadowCascade(gl, i, E, s.splits, main.radii, main.matrices[i], &main.scales[i],
                                 &main.offsets[i]);
    PrepareShadowSet(gl, s.splits, main.radii, m_shadow->jobs[0]);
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
    for (const ZRShadowSetJob& job : m_shadow->jobs)
        if (job.count != 0 && job.target)
            RenderShadowSet(gl, job);
}

void ZRSupervisor::RenderShadowSet(ZRGL* gl, const ZRShadowSetJob& job)
{
    // 1.
    if (job.fog)
        gl->FogEnable(0);
    gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_SHADOW);
    // 2.
    gl->SetRenderTarget(job.target->m_texture, 0);
    gl->SetClearColor(1, 1, 1, 1);
    gl->CLS(7);
    // 3.-4. Each cascade into its quarter of the atlas, or the whole cockpit map.
    for (int i = 0; i < job.count; i++) {
        const ZRShadowCascadeJob& c = job.cascades[i];
        gl->SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        RenderShadowCascade(gl, c);
    }
    // 5.
    gl->UseFullProgram(nullptr);
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    // 6.
    for (ZRTexture* map : m_shadow->maps)
        for (int k = 0; map && k < job.blurpasses; k++)
            BlurShadowMap(map, m_shadow->blur, gl);
    // 7.
    gl->SetViewport(0, 0, 1, 1);
    gl->SetClearColor(0, 0, 0, 0);
    if (job.fog)
        gl->FogEnable(1);
    gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_MAIN);
}

void ZRSupervisor::RenderShadowCascade(ZRGL* gl, const ZRShadowCascadeJob& c)
{
    // The light's camera and the cascade's projection (flipped already where the renderer's
    // targets need it), as the game thread computed them.
    gvector centre = c.centre, direction = c.direction, up = c.up;
    gl->SetCamera(ZRGL_EYE_MAIN, &centre, &direction, &up);
    gl->SetProjectionMatrix(c.projection);
    // The casters the game thread collected, in their sorted order, at the world transforms
    // it took.
    render_prim_container(c.casters, m_shadow->material, gl, 0);
}
