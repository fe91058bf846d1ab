// Shadow maps: their resources and splits, the frame's shadow pass and the shadow worker.
#include "zr/supervisor/shadows.h"

#include <algorithm>
#include <cmath>

#include "zr/display/gimage.h"
#include "zr/kernel/zrlog.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/hmdlayer.h"
#include "zr/supervisor/shadowdisplay.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zreffect.h"
#include "zr/supervisor/zrgl_proxy.h"
#include "zr/supervisor/zrmaterial.h"
#include "zr/supervisor/zrobject.h"
#include "zr/supervisor/zrprimitive.h"

ZRShadowSettings g_zrShadowSettings;
// Holds pointers into the supervisor's map array, the splits and a cascade set, not copies, so it
// has to be published again or cleared when maps are released.
ZRShadowState g_shadowState;
// A split of 0 means an unused cascade. With the second one 0, the cockpit set has a single
// cascade that reaches to 5 units.
const float g_cockpitSplits[4] = {5.0f, 0, 0, 0};
ZRShadowMapWorkerThread g_shadowWorker;
// 1 from the moment a job is handed to the worker until WaitForShadowWorker has received its done
// signal.
std::atomic<int> g_shadowWorkerBusy{0};

namespace {
constexpr uint32_t kMultisampledFlags = 0xF0000012u;
constexpr uint32_t kPlainAtlasFlags = 0xEC000012u;
// The cascade sets: main (0) and cockpit (1).
ZRCascadeSet g_cascadeSets[2];
float g_cockpitSplitsCopy[4] = {5.0f, 0, 0, 0};
}  // namespace

// Rounds up to the next sixteenth: 3.01 · 16 = 48.16 becomes 49, which gives 3.0625. Rounding up
// keeps the whole slice inside the radius.
float RoundCascadeRadius(float r) { return std::ceil(r * 16.0f) * 0.0625f; }

// Clears the cached radii, which depend on the splits, and then keeps the used splits from
// decreasing: {10, 5, 40, 0} becomes {10, 10, 40, 0}. Zeros are left alone because they mark
// unused cascades.
void ValidateCascadeSplits(float* splits, ZRCascadeSet& set)
{
    for (float& r : set.radii)
        r = 0;
    for (int i = 1; i < 4; i++)
        if (splits[i] > 0 && splits[i] < splits[i - 1])
            splits[i] = splits[i - 1];
}

void ValidateCascadeSplits() { ValidateCascadeSplits(g_zrShadowSettings.splits, g_cascadeSets[0]); }

// Turns a depth of -1…1 into 0…1 by halving row 2 and adding 0.5 to its constant term: -1 gives 0,
// 0 gives 0.5 and 1 gives 1. That holds for matrices whose last row is (0, 0, 0, 1), such as an
// orthographic projection times a view.
void MapLightDepth(zrmatrix& m)
{
    for (int c = 0; c < 4; c++)
        m[2][c] *= 0.5f;
    m[2][3] += 0.5f;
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

// Fills slot 0 alone, as the four cascades share one texture. If the first set of flags fails, the
// plain set is tried before giving up. The slot is overwritten without a release, so an old target
// has to be released beforehand.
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

// Each pointer is nulled after its release, so a second call finds nothing to do.
void ZRSupervisor::ReleaseShadowTargets()
{
    for (ZRTexture** t : {&m_shadowmaps[0], &m_shadowmaps[1], &m_shadowmaps[2], &m_shadowmaps[3], &m_shadowblur,
                          &m_cockpitshadow}) {
        if (*t)
            ReleaseTexture(*t);
        *t = nullptr;
    }
}

// Chooses what readers of g_shadowState see. Null maps stand for no shadows while splits and
// matrices stay in place; the cockpit set also gets null maps when its target does not exist. Any
// set number other than 1 means the main set.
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

// The materials are made once and kept while they exist, whereas the targets are made on each
// call. Without the vertex program no shadow resources are set up.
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
    // 4.-6. The atlas, the splits, the blur target and the cockpit map.
    const uint32_t size = 2 * g_zrShadowSettings.rshadowmapsize;
    // The target is twice as wide and high as one cascade, which leaves a quarter for each of the
    // four: an rshadowmapsize of 1024 makes a 2048 × 2048 texture.
    CreateShadowAtlas(size);
    ValidateCascadeSplits();
    m_shadowblur = CreateShadowTarget(size, kMultisampledFlags);
    m_cockpitshadow = g_vrMode ? CreateShadowTarget(size, kMultisampledFlags) : nullptr;
    for (float& r : g_cascadeSets[1].radii)
        r = 0;
    // 7.
    PublishShadowSet(0, true);
    // Readiness depends on the atlas alone; the blur target and the cockpit map may be null, and
    // their users test for that.
    m_shadowmapsready = m_shadowmaps[0] != nullptr;
}

void ZRSupervisor::ReleaseShadowResources()
{
    ReleaseShadowTargets();
    for (ZRMaterial** m : {&m_shadowmaterial, &m_shadowblurmaterial}) {
        if (*m)
            ReleaseMaterial(*m);
        *m = nullptr;
    }
    // The published pointer leads to the slots that were just emptied, so it is cleared along with
    // them.
    g_shadowState.maps = nullptr;
    m_shadowmapsready = 0;
}

// Applies a changed rshadowmapsize. The blur target's width tells which size was made last, and
// equal sizes return without touching anything.
void ZRSupervisor::ResizeShadowMaps()
{
    ZRShadowSettings& s = g_zrShadowSettings;
    if (m_shadowblur && uint32_t(m_shadowblur->m_width) == 2 * s.rshadowmapsize)
        return;
    // The size to go back to. If the blur target was 2048 wide this is 1024; without one it equals
    // the requested size, so the first failure turns shadows off.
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
        // Ends the loop after two rounds at most. A failed request is replaced by the fallback
        // below, and if that fails too the sizes are equal here and shadows are disabled.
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
    // Placed before the early returns, so a job from the last frame is collected even when this
    // frame has no shadows.
    WaitForShadowWorker();
    // 2.
    const ZRShadowSettings& s = g_zrShadowSettings;
    // A freezefrustums above 1 stops the pass, which keeps the recorded boxes unchanged for the
    // display; 1 lets it run and record.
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
            // One lost texture remakes the whole set, materials included. The loop is left at once
            // because the array it walks has been refilled, and the atlas may be null afterwards,
            // which the next test catches.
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
        // Read before the cascades are computed, since ComputeShadowCascade puts the light's
        // camera into gl for a while.
        gl->GetViewMatrix(ZRGL_EYE_MAIN, E);
        for (int i = 0; i < 4; i++)
            if (g_cockpitSplitsCopy[i] != 0)
                ComputeShadowCascade(gl, i, E, g_cockpitSplitsCopy, cockpit.radii, cockpit.matrices[i],
                                     &cockpit.scales[i], &cockpit.offsets[i]);
        // Has to follow the loop above, which fills the radii that the projections are built from.
        PrepareShadowSet(gl, g_cockpitSplitsCopy, cockpit.radii, m_shadowjobs[1]);
    } else {
        // Keeps RenderShadowSets from using a cockpit job left over from an earlier frame.
        m_shadowjobs[1].count = 0;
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
    // Marks the place of the shadow commands in the first proxy's recording before anything else
    // is recorded there.
    first->RecordProxyReplay(second);
    // The second proxy takes over the first one's state before the job is pushed, because from
    // then on it belongs to the worker.
    second->RefreshState(first, true);
    g_shadowWorker.PushJob(this);  // a full ring drops the job
    g_shadowWorker.RaiseGo();
    // Makes the next WaitForShadowWorker block until this job is done.
    g_shadowWorkerBusy = 1;
}

// Runs either on the calling thread with the real renderer or on the worker with the second proxy.
// Cameras, projections and viewports come from m_shadowjobs, which must therefore stay unchanged
// until the worker is done.
void ZRSupervisor::RenderShadowSets(ZRGL* gl)
{
    if (!gl)
        return;
    // The sets as the game thread prepared them: the main set into the atlas (one quarter
    // per cascade), then the cockpit set into its map.
    for (const ZRShadowSetJob& job : m_shadowjobs) {
        if (job.count == 0 || !job.target)
            continue;
        if (m_fogon)
            gl->FogEnable(0);
        gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_SHADOW);
        gl->SetRenderTarget(job.target->m_texture, 0);
        gl->SetClearColor(1, 1, 1, 1);
        gl->CLS(7);
        for (int i = 0; i < job.count; i++) {
            const ZRShadowCascadeJob& c = job.cascades[i];
            gl->SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
            // Copied because SetCamera takes pointers to non-const vectors and the job is const
            // here.
            gvector centre = c.centre, direction = c.direction, up = c.up;
            gl->SetCamera(ZRGL_EYE_MAIN, &centre, &direction, &up);
            gl->SetProjectionMatrix(c.projection);
        }
        gl->UseFullProgram(nullptr);
        gl->SetPixelProgram(nullptr);
        gl->SetVertexProgram(nullptr);
        // Empty slots are skipped, and an rblurshadow of 0 means no blur at all. Every repetition
        // shares the one scratch target.
        for (ZRTexture* map : m_shadowmaps)
            for (int k = 0; map && k < g_zrShadowSettings.rblurshadow; k++)
                BlurShadowMap(map, m_shadowblur, gl);
        gl->SetViewport(0, 0, 1, 1);
        gl->SetClearColor(0, 0, 0, 0);
        if (m_fogon)
            gl->FogEnable(1);
        gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_MAIN);
    }
}

// Draws source into scratch and then scratch back into source, so the result ends up where it
// began and no texture is read while it is being written. It borrows the glow quad, whose texture
// coordinates and material are put back at the end for its other users.
void ZRSupervisor::BlurShadowMap(ZRTexture* source, ZRTexture* scratch, ZRGL* gl)
{
    if (!source || !scratch || !gl || !m_shadowblurmaterial || !m_glowquad)
        return;
    ZRMaterial* m = m_shadowblurmaterial;
    // Four (u, v) pairs, one per corner of the quad. The second pass mirrors both coordinates of
    // the first: (1, 0) becomes (0, 1).
    static const float kFirst[8] = {1, 0, 1, 1, 0, 0, 0, 1};
    static const float kSecond[8] = {0, 1, 0, 0, 1, 1, 1, 0};
    float saved[8];
    for (int i = 0; i < 8; i++)
        saved[i] = m_glowquad->texcoords[i];
    ZRMaterial* quadMaterial = m_glowquad->material;
    m_glowquad->material = m;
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
        }
        if (m->programeffect)
            gl->UseFullProgram(m->programeffect->program);
        const float* uv = pass == 0 ? kFirst : kSecond;
        for (int i = 0; i < 8; i++)
            m_glowquad->texcoords[i] = uv[i];
        gl->RenderPrimitive(m_glowquad, 1);
    }
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    gl->UseFullProgram(nullptr);
    // The material outlives the targets, so it must not go on pointing to one that may be
    // released.
    m->textures[0] = nullptr;
    for (int i = 0; i < 8; i++)
        m_glowquad->texcoords[i] = saved[i];
    m_glowquad->material = quadMaterial;
}

// ---- The worker ----

void ZRShadowMapWorkerThread::OnStart()
{
    if (g_supervisor && g_supervisor->GetProxy(1))
        g_supervisor->GetProxy(1)->BeginRecording();
}

// The outcome is what the second proxy has recorded, so the result parameter stays unused and both
// paths return false.
bool ZRShadowMapWorkerThread::Process(ZRSupervisor* const& job, int&)
{
    ZRSupervisor* sup = job;
    ZRGL_Proxy* second = sup ? sup->GetProxy(1) : nullptr;
    if (!second)
        return false;
    sup->RenderShadowSets(second);
    second->Flush();
    return false;
}

// Returns at once when no job is out, since there would be no done signal to wait for. The flag is
// cleared after the wait, when the jobs and the second proxy may be changed again.
void WaitForShadowWorker()
{
    if (g_shadowWorkerBusy.load() != 1)
        return;
    g_shadowWorker.WaitDone();
    g_shadowWorkerBusy = 0;
}

// ---- Cascades ----

ZRCascadeSet& GetCascadeSet(int set) { return g_cascadeSets[set == 1 ? 1 : 0]; }

// Turns the +z axis onto L by the shortest arc and returns where the y axis goes, the second
// column of the matrix. L = (0, 0, 1) leaves (0, 1, 0). ComputeShadowCascade and PrepareShadowSet
// both use it, so that drawing and lookup agree on the light's rotation.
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
// The light's position serves as the direction towards it and is negated to give the way the light
// travels. It is not normalised; without a light the result is +z.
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
// Returns the small shift that puts a clip-space coordinate on a whole texel, which stops shadow
// edges from crawling as the camera moves. With a size of 1024, t = 0.3001 is texel 153.6512;
// rounding to 154 leaves 0.3488 texels, or about 0.00068 in clip space. The size is that of one
// cascade, not of the atlas.
float TexelSnap(float t)
{
    const float half = 0.5f * float(g_zrShadowSettings.rshadowmapsize);
    return (std::round(t * half) - t * half) * 2.0f / float(g_zrShadowSettings.rshadowmapsize);
}
}  // namespace

// Computes how one cascade is looked up: the matrix from view space to light space, plus the
// cascade's scale and offset, either of which may be null. It sets the light's camera in gl to
// obtain its view matrix and puts the eye's camera back before returning.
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
    // The corners go round the rectangle, because the frozen display joins corner k to its
    // neighbour and to k + 4.
    static const float kCorners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    gvector corners[8];
    for (int k = 0; k < 8; k++)
        multmat_w(inv, gvector(kCorners[k & 3][0], kCorners[k & 3][1], k < 4 ? 0.0f : 1.0f), corners[k]);
    // 2. The slice of this cascade along the four edges.
    const float e = i > 0 ? splits[i - 1] / f : 0.0f;
    // The slice runs from fraction e to fraction h of each edge. With splits 10 and 40 and a far
    // distance of 1000, cascade 1 covers 0.01 to 0.04.
    const float h = splits[i] / f;
    gvector slice[8];
    for (int k = 0; k < 4; k++) {
        const gvector edge(corners[k + 4].x - corners[k].x, corners[k + 4].y - corners[k].y,
                           corners[k + 4].z - corners[k].z);
        slice[k] = Add(corners[k], edge, e);
        slice[k + 4] = Add(corners[k], edge, h);
    }
    // 3. The frozen-frustum display keeps the slice.
    const bool record = g_zrShadowSettings.freezefrustums == 1;
    if (record)
        RecordFrozenFrustum(i, 0, slice);
    // 4.-5. Centre and the cached radius.
    const gvector C = Add(P, D, (f - n) * ((h - e) * 0.5f + e));
    // A radius is computed once and reused until something sets it to 0, as ValidateCascadeSplits
    // does. A constant radius keeps the size of a shadow texel the same while the camera turns.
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
    // The depth range reaches 20000 units to either side of the centre, so that casters far
    // outside the slice still fall into the box.
    gl->OrthoProjectionMatrix(O, gvector(-r, -r, -20000), gvector(r, r, 20000));
    if (record) {
        // The light box: the clip-space corners through the inverse of the light's O × V.
        zrmatrix OV = {}, invOV = {};
        multmat(O, V, OV);
        InvertMatrix(invOV, OV);
        gvector box[8];
        for (int k = 0; k < 8; k++)
            multmat_w(invOV, gvector(kCorners[k & 3][0], kCorners[k & 3][1], k < 4 ? 0.0f : 1.0f), box[k]);
        RecordFrozenFrustum(i, 1, box);
    }
    // 8.-9.
    if (scale)
        *scale = gvector(1 / r, 1 / r, 1);
    // Together with scale this turns unit light space into the cascade's own box. With r = 8 and
    // V[0][3] = 4, the centre lies at light x = -4 and lands on -4 / 8 + 0.5 = 0. Depth is divided
    // by 40000 because the range of 40000 units maps to 0…1.
    if (offset) {
        *offset = gvector(V[0][3] / r, V[1][3] / r, -V[2][3] / 40000);
        // Sets of several cascades are snapped to texels, and PrepareShadowSet does the same to
        // its projections under the same condition; the two have to match or the lookup shifts
        // against the map.
        if (splits[1] > 0) {
            float t[2];
            OriginInLight(O, V, t);
            offset->x += TexelSnap(t[0]);
            offset->y += TexelSnap(t[1]);
        }
    }
    // 10. View space to light space, depth mapped to 0…1.
    zrmatrix lightView = {}, unitOrtho = {}, lo = {}, eyeInverse = {};
    // The light view sits at the origin and the box is one unit wide, so the matrix is the same
    // for each cascade of a set; position and size are left to offset and scale.
    gl->ViewMatrix(lightView, gvector(0, 0, 0), L, up);
    gl->OrthoProjectionMatrix(unitOrtho, gvector(-1, -1, -20000), gvector(1, 1, 20000));
    multmat(unitOrtho, lightView, lo);
    identitymat(eyeInverse);
    InvertMatrix(eyeInverse, eyeView);
    // The inverse of the eye's view leads back to the world, and lo leads from there to the light.
    multmat(lo, eyeInverse, out);
    MapLightDepth(out);
    // 11.
    gl->SetCamera(ZRGL_EYE_MAIN, &P, &D, &U);
}

// Refreshes the radii and matrices of one set and publishes it. The stored scales and offsets are
// not touched, and without light 0 the old matrices remain.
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

// Works out in advance everything RenderShadowSets needs for a set, so that the worker does not
// have to ask gl for its camera. A missing target leaves count at 0, which makes the drawing skip
// the job.
void ZRSupervisor::PrepareShadowSet(ZRGL* gl, const float* splits, const float* radii, ZRShadowSetJob& job)
{
    job.count = 0;
    // A second split of 0 marks the single-cascade cockpit set, which has its own map; otherwise
    // the target is the atlas.
    job.target = splits[1] != 0 ? m_shadowmaps[0] : m_cockpitshadow;
    if (!job.target)
        return;
    gvector P, D, U;
    gl->GetCameraInfo(ZRGL_EYE_MAIN, &P, &D, &U);
    const gvector L = LightDirection(GetLight(0));
    const gvector up = ShadowLightUp(L);
    // Stops at the first split of 0, so used splits have to come first: {10, 40, 0, 80} gives two
    // cascades.
    for (int i = 0; i < 4 && splits[i] != 0; i++) {
        ZRShadowCascadeJob& c = job.cascades[i];
        // The cascade's centre along the view over the fixed 20000-unit range.
        const float a = i > 0 ? splits[i - 1] / 20000.0f : 0.0f;
        // For splits 10 and 40 the fractions are 0.0005 and 0.002, their middle is 0.00125, and
        // the centre lies about 25 units along the view.
        c.centre = Add(P, D, ((splits[i] / 20000.0f - a) * 0.5f + a) * 19999.0f);
        c.direction = L;
        c.up = up;
        // Comes from ComputeShadowCascade, which must have run for this set; a radius of 0 would
        // leave the projection without any width.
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
        // Negates the y row for renderers whose targets are upside down. It follows the snapping,
        // which is worked out in unflipped coordinates, and so flips the snap along with the rest.
        if (gl->IsEnabled(ZRGL_RTFLIP)) {
            zrmatrix flip, flipped;
            identitymat(flip);
            scalemat(flip, 1, -1, 1);
            multmat(flip, c.projection, flipped);
            copymat(flipped, c.projection);
        }
        if (splits[1] != 0) {
            // Bit 0 of i picks the column and bit 1 the row, so cascade 3 gets the quarter
            // starting at (0.5, 0.5).
            c.viewport[0] = float(i & 1) * 0.5f;
            c.viewport[1] = float((i >> 1) & 1) * 0.5f;
            c.viewport[2] = c.viewport[3] = 0.5f;
        } else {
            c.viewport[0] = c.viewport[1] = 0;
            c.viewport[2] = c.viewport[3] = 1;
        }
        job.count = i + 1;
    }
    // Undoes the light cameras set in the loop, as later code expects the eye's camera in gl.
    gl->SetCamera(ZRGL_EYE_MAIN, &P, &D, &U);
}
