// The frame's object update and scene passes: background, opaque, late and translucent
// passes, the sensor outline pass and the end-of-frame wait for the render workers.
#include "zr/supervisor/mesh/primdraw.h"

#include <cmath>
#include <vector>

#include "zr/supervisor/passes/flares.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/primentry.h"
#include "zr/supervisor/passes/shadowdisplay.h"
#include "zr/supervisor/passes/shadows.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/scenelists.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {
constexpr const char* kSource = "zr/supervisor/superrender";

// Calls fn on every object of a list, asserting each node holds one and reading the next
// node first (an object may unpost itself while it is called).
template <typename Fn>
void ForEachNode(ZRObjectList& list, Fn&& fn)
{
    for (ZRObjectNode* node = list.Front(); node;) {
        if (!node->object)
            _ZRassert("tmpobjectnode!=NULL", kSource, __LINE__);
        ZRObjectNode* next = node->next;
        fn(node->object);
        node = next;
    }
}
// The mesh object a node of the mesh-object list holds (null for other objects).
ZRMeshObject* MeshObjectOf(const ZRObjectNode* node)
{
    return node->scene ? node->scene->mesh : nullptr;
}
}  // namespace

void ZRSupervisor::BuildRenderLists(float)
{
    const int camera = m_camerafogclass;
    // A mesh object's scene record names it as one and holds its fog-volume class (other
    // objects are not classified: -1).
    m_scenelists->meshobjects.WalkNodes([camera](ZRObjectNode* node) {
        ZRMeshObject* mesh = MeshObjectOf(node);
        if (mesh && PassesFogClass(camera, node->scene->fogclass))
            mesh->UpdateVisibility();
    });
    m_scenelists->buckets[kBlendedBucket].Sort(true);
    m_scenelists->buckets[kOpaqueBucket].Sort(false);
    // The late bucket keeps its filing order; removed entries' places go.
    m_scenelists->buckets[kLateBucket].Compact();
}

void ZRSupervisor::DrawRenderBucket(int bucket, ZRGL* gl)
{
    if (bucket < 0 || bucket > 2 || !gl)
        return;
    // The late bucket belongs to the main pass alone.
    if (bucket == kLateBucket && gl->IsEnabled(ZRGL_RENDERPASS) == ZRGL_PASS_SENSOR)
        return;
    render_prim_container(BucketRange(m_scenelists->buckets[bucket]), nullptr, gl, m_camerafogclass);
}

// ---- Frame operations ----

void ZRSupervisor::UpdateObjects(float dt)
{
    if (!(dt > 0))
        return;
    auto update = [dt](ZRObject* o) { o->Update(dt); };
    m_scenelists->update.Walk(update);
    m_scenelists->background.Walk(update);
    m_scenelists->meshobjects.Walk(update);
    m_scenelists->fogvolumes.Walk(update);
    m_scenelists->objects.Walk(update);
    m_scenelists->lateobjects.Walk(update);
}

void ZRSupervisor::Update(float dt)
{
    if (dt > 0) {
        const float twoPi = float(2.0 * M_PI);
        GetSensorState().sweep = std::fmod(GetSensorState().sweep - dt, twoPi);
        auto animate = [dt](ZRObject* o) { o->Animate(dt); };
        m_scenelists->update.Walk(animate);
        m_scenelists->background.Walk(animate);
        const int camera = m_camerafogclass;
        m_scenelists->meshobjects.WalkNodes([dt, camera](ZRObjectNode* node) {
            if (PassesFogClass(camera, MeshObjectOf(node) ? node->scene->fogclass : -1))
                node->object->Animate(dt);
        });
        m_scenelists->fogvolumes.Walk(animate);
        m_scenelists->objects.Walk(animate);
        m_scenelists->lateobjects.Walk(animate);
    }
    UpdateHostLights();
    UpdateLightLinks();
}

void ZRSupervisor::WaitForRenderWorkers() { WaitForShadowWorker(); }

void ZRSupervisor::DrawScene(ZRGL*)
{
    if (m_glowon && m_glowtargets[0] && !m_glowtargets[0]->m_texture) {
        // The renderer lost the glow targets (device reset): set the pass up again.
        ReleaseGlow();
        InitGlow();
    }
    RenderScene(m_videodriver);
}

void ZRSupervisor::RenderBackground(int keepLights, ZRGL* gl)
{
    const float far = gl->GetFarZClip();
    gl->SetFarZClip(60000.0f);
    if (m_fogon)
        gl->FogEnable(0);
    if (!m_scenelists->background.Empty()) {
        ZRLight* light = nullptr;
        if (!keepLights) {
            light = gl->GetLight(1);
            gl->RemoveLight(1);
            gl->SetAmbientLight(m_backgroundambient[0], m_backgroundambient[1], m_backgroundambient[2]);
            m_firstlightonly = 1;
        }
        if (g_allFlares)
            g_allFlares->m_immediate = 1;
        ForEachNode(m_scenelists->background, [gl](ZRObject* o) { o->Render(gl, 0); });
        ForEachNode(m_scenelists->background, [gl](ZRObject* o) { o->Render(gl, 1); });
        if (g_allFlares)
            g_allFlares->m_immediate = 0;
        gl->CLS(6);
        if (!keepLights) {
            if (light)
                gl->AddLight(light);
            m_firstlightonly = 0;
        }
    }
    if (m_fogon)
        gl->FogEnable(1);
    gl->SetFarZClip(far);
}

void ZRSupervisor::RenderOpaquePass(int kind, ZRGL* gl)
{
    if (m_scenerender != 1)
        return;
    ForEachNode(m_scenelists->objects, [gl](ZRObject* o) { o->Render(gl, 0); });
    if (g_allFlares) {
        g_allFlares->Render(gl, 0);
        g_allFlares->Animate(0);
    }
    ForEachNode(m_scenelists->meshobjects, [gl](ZRObject* o) { o->Render(gl, 0); });
    DrawRenderBucket(kOpaqueBucket, gl);
    if (kind == 0)
        DrawRenderBucket(kLateBucket, gl);
}

void ZRSupervisor::RenderTranslucentPass(ZRGL* gl)
{
    if (m_scenerender != 1)
        return;
    ForEachNode(m_scenelists->meshobjects, [gl](ZRObject* o) { o->Render(gl, 1); });
    DrawRenderBucket(kBlendedBucket, gl);
    ForEachNode(m_scenelists->objects, [gl](ZRObject* o) { o->Render(gl, 1); });
    if (g_allFlares) {
        g_allFlares->Render(gl, 1);
        g_allFlares->Animate(0);
    }
}

void ZRSupervisor::RenderSensorPass(ZRGL* gl)
{
    const float range = SensorRange();
    if (!SensorPassRuns(m_fogon, m_fogend, range))
        return;
    // 1.
    gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_SENSOR);
    const float n = m_nearclip;
    SensorState& st = GetSensorState();
    st.fadestart = m_fogstart + 0.8f * (m_fogend - m_fogstart);
    st.fadeend = range;
    st.fademiddle = st.fadestart + 0.5f * (range - st.fadestart);
    // 2. The frustum starts at the fade start; the renderer keeps the near clip.
    const float halfFov = m_fov * float(M_PI) / 360.0f;
    SetNearZClip(st.fadestart * std::cos(std::atan(std::tan(halfFov) / m_invaspect)));
    const int fog = m_fogon;
    gl->FogEnable(0);
    gl->SetNearZClip(n + 0.008f);
    SetEyeCameras(gl, g_vrMode ? 2 : 1);
    // 3.
    ZRPrimitive* lines = GetSensorLineBatch();
    lines->numitems = 0;
    RenderOpaquePass(2, gl);
    FlushSensorLines(gl);
    // 4.
    SetNearZClip(n);
    SetEyeCameras(gl, g_vrMode ? 2 : 1);
    gl->FogEnable(fog);
    gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_MAIN);
}

void ZRSupervisor::SetEyeCameras(ZRGL* gl, int count)
{
    for (int eye = 0; eye < count; eye++) {
        ZREyeCamera& c = m_cameras[eye];
        gl->SetCamera(ZRGL_RenderEyeTypes(eye), &c.position, &c.direction, &c.up);
    }
}

void ZRSupervisor::RenderScene(ZRGL* gl)
{
    if (!gl)
        return;
    // 1.
    gl->IdentityMatrix();
    auto views = [this, gl](float yOverX, float* old) {
        // The 3D viewport, the aspect of the eye render size and the three eye cameras.
        bool changed = false;
        gl->GetViewport(old);
        const float* v = m_viewport3d;
        if (old[0] != v[0] || old[1] != v[1] || old[2] != v[2] || old[3] != v[3]) {
            gl->SetViewport(v[0], v[1], v[2], v[3]);
            changed = true;
        }
        const float saved = m_invaspect;
        if (v[2] > 0 && yOverX > 0)
            m_invaspect = v[3] / v[2] * yOverX;
        SetEyeCameras(gl, 3);
        gl->SetAspect(m_invaspect);
        SetFOV(m_fov);
        return std::pair<bool, float>(changed, saved);
    };
    auto restore = [this, gl](std::pair<bool, float> state, const float* old) {
        m_invaspect = state.second;
        gl->SetAspect(m_invaspect);
        SetFOV(m_fov);
        if (state.first)
            gl->SetViewport(old[0], old[1], old[2], old[3]);
    };
    auto sizeRatio = [](int x, int y) { return x > 0 && y > 0 ? float(y) / float(x) : 0.0f; };
    if (m_scenerender) {
        float old[4] = {0, 0, 1, 1};
        // (Without a window size the stored aspect stays.)
        auto state = views(sizeRatio(GetHMDRenderXSize(), GetHMDRenderYSize()), old);
        // 4. Glow.
        bool glowed = false;
        if (g_glowOption == 0) {
            // The player's option is off: no glow this frame (the pass stays set up).
        } else if (m_glowon && IsGlowReady()) {
            gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_GLOW);
            RenderGlow(gl);
            gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_MAIN);
            glowed = true;
        } else {
            // The renderer cannot glow now (no glow programs on it, or the pass failed to set
            // up): only this frame goes without. The player's option stays, and the glow comes
            // back once the pass is set up again (InitGlow after a switch or a reload).
            m_glowon = 0;
        }
        // 5.
        if (g_vrMode) {
            if (g_hmdPrepareEyeTarget)
                g_hmdPrepareEyeTarget(gl);
        } else {
            gl->SetRenderTarget(nullptr, 0);
            gl->CLS(6);
        }
        // 6. (A head-mounted display re-derives the main cascades from the current eye.)
        if (g_vrMode && m_shadowswitch && g_zrShadowSettings.rdoshadows)
            ComputeShadowCascades(gl, 0);
        // 7.
        RenderBackground(0, gl);
        RenderOpaquePass(0, gl);
        RenderTranslucentPass(gl);
        // 8.
        if (m_fogon)
            RenderSensorPass(gl);
        // 9.
        if (glowed)
            CompositeGlow(gl);
        // 10.
        restore(state, old);
    } else if (g_vrMode) {
        float old[4] = {0, 0, 1, 1};
        auto state = views(sizeRatio(GetHMDXSize(), GetHMDYSize()), old);
        if (g_hmdPrepareEyeTarget)
            g_hmdPrepareEyeTarget(gl);
        restore(state, old);
    } else {
        gl->SetRenderTarget(nullptr, 0);
        gl->CLS(6);
    }
    // 4.-7. The draw list and the late objects.
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    ForEachNode(m_scenelists->draw, [gl](ZRObject* o) { o->Draw(gl); });
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    ForEachNode(m_scenelists->lateobjects, [gl](ZRObject* o) {
        o->Render(gl, 0);
        o->Render(gl, 1);
    });
    // 8.-9. The debug displays of the shadow maps and of the frozen cascade frusta.
    if (m_shadowswitch && g_zrShadowSettings.rdoshadows && g_zrShadowSettings.rshowshadowmaps)
        for (int k = 0; k < 4; k++)
            DrawShadowMapIcon(gl, k);
    if (g_zrShadowSettings.freezefrustums)
        DrawFrozenFrustums(gl);
}
