// Shadow maps: their resources and splits, the frame's shadow pass and the shadow worker.
#include "zr/supervisor/shadows.h"

#include <cmath>

#include "zr/display/gimage.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/hmdlayer.h"
#include "zr/supervisor/supervisor.h"
#include "zr/supervisor/zreffect.h"
#include "zr/supervisor/zrgl_proxy.h"
#include "zr/supervisor/zrmaterial.h"
#include "zr/supervisor/zrprimitive.h"

ZRShadowSettings g_zrShadowSettings;
ZRShadowState g_shadowState;
const float g_cockpitSplits[4] = {5.0f, 0, 0, 0};
ZRShadowMapWorkerThread g_shadowWorker;
std::atomic<int> g_shadowWorkerBusy{0};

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
    // The main set: the atlas, one viewport quarter per cascade.
    if (m_fogon)
        gl->FogEnable(0);
    gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_SHADOW);
    ZRTexture* target = m_shadowmaps[0];
    gl->SetRenderTarget(target ? target->m_texture : nullptr, 0);
    gl->SetClearColor(1, 1, 1, 1);
    gl->CLS(7);
    const float* splits = g_zrShadowSettings.splits;
    for (int i = 0; i < 4 && splits[i] != 0; i++) {
        if (splits[1] != 0)
            gl->SetViewport(float(i & 1) * 0.5f, float((i >> 1) & 1) * 0.5f, 0.5f, 0.5f);
        else
            gl->SetViewport(0, 0, 1, 1);
    }
    gl->UseFullProgram(nullptr);
    gl->SetPixelProgram(nullptr);
    gl->SetVertexProgram(nullptr);
    for (ZRTexture* map : m_shadowmaps)
        for (int k = 0; map && k < g_zrShadowSettings.rblurshadow; k++)
            BlurShadowMap(map, m_shadowblur, gl);
    gl->SetViewport(0, 0, 1, 1);
    gl->SetClearColor(0, 0, 0, 0);
    if (m_fogon)
        gl->FogEnable(1);
    gl->Enable(ZRGL_RENDERPASS, ZRGL_PASS_MAIN);
}

void ZRSupervisor::BlurShadowMap(ZRTexture* source, ZRTexture* scratch, ZRGL* gl)
{
    if (!source || !scratch || !gl || !m_shadowblurmaterial || !m_glowquad)
        return;
    ZRMaterial* m = m_shadowblurmaterial;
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

void WaitForShadowWorker()
{
    if (g_shadowWorkerBusy.load() != 1)
        return;
    g_shadowWorker.WaitDone();
    g_shadowWorkerBusy = 0;
}
