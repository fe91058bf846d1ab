// The shadow maps' resources: the atlas, the blur and cockpit targets and the two materials,
// made, resized and released, and the set they publish to the effects.
#include "zr/supervisor/passes/shadows.h"

#include "zr/display/gimage.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/effects/posteffects.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/mesh/zrprimitive.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {
constexpr uint32_t kMultisampledFlags = 0xF0000012u;
// The atlas falls back on these flags when it can't be made with the multisampled ones.
constexpr uint32_t kPlainAtlasFlags = 0xEC000012u;
}  // namespace

const ZRShadowSetJob& ZRSupervisor::GetShadowJob(int set) const { return m_shadow->jobs[set]; }
ZRTexture* ZRSupervisor::GetShadowMap(int i) const { return m_shadow->maps[i]; }
ZRTexture* ZRSupervisor::GetShadowBlurTarget() const { return m_shadow->blur; }
ZRTexture* ZRSupervisor::GetCockpitShadowMap() const { return m_shadow->cockpit; }
ZRMaterial* ZRSupervisor::GetShadowMaterial() const { return m_shadow->material; }
ZRMaterial* ZRSupervisor::GetShadowBlurMaterial() const { return m_shadow->blurmaterial; }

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

// size is the edge of the whole atlas. When the multisampled texture fails, the plain flags are
// tried; false means that both failed and maps[0] is null. An old atlas has to be released first,
// as its pointer is overwritten.
bool ZRSupervisor::CreateShadowAtlas(uint32_t size)
{
    LogPrintf("Creating %ux%u shadowmap.\n", size, size);
    m_shadow->maps[0] = CreateShadowTarget(size, kMultisampledFlags);
    if (!m_shadow->maps[0]) {
        LogPrintf("Failed to create MSAA %ux%u shadowmap.\n", size, size);
        m_shadow->maps[0] = CreateShadowTarget(size, kPlainAtlasFlags);
    }
    return m_shadow->maps[0] != nullptr;
}

// Nulling each pointer lets this run again on targets already released, as the retry in
// ResizeShadowMaps does.
void ZRSupervisor::ReleaseShadowTargets()
{
    for (ZRTexture** t : {&m_shadow->maps[0], &m_shadow->maps[1], &m_shadow->maps[2], &m_shadow->maps[3], &m_shadow->blur,
                          &m_shadow->cockpit}) {
        if (*t)
            ReleaseTexture(*t);
        *t = nullptr;
    }
}

// Hands the effects pointers to the live splits, set and target slots, not copies, so later
// changes to them are seen without publishing again. With maps false the splits stay published but
// no texture is offered.
void ZRSupervisor::PublishShadowSet(int set, bool maps)
{
    if (set == 1) {
        // A missing cockpit map gives a null list, not a list holding a null.
        g_shadowState.maps = maps && m_shadow->cockpit ? &m_shadow->cockpit : nullptr;
        g_shadowState.count = 1;
        g_shadowState.splits = g_cockpitSplitsCopy;
    } else {
        g_shadowState.maps = maps ? m_shadow->maps : nullptr;
        g_shadowState.count = 4;
        g_shadowState.splits = g_zrShadowSettings.splits;
    }
    g_shadowState.set = &GetCascadeSet(set);
}

// Past the check for the vertex program, the materials and the quad are made just when missing,
// but the targets on each call.
void ZRSupervisor::CreateShadowResources()
{
    // 1. Nothing without the shadow program.
    ZREffect* vertex = FindEffect("shaders/shadow.cg", ZREFFECT_VERTEX);
    if (!vertex || !vertex->program) {
        for (ZRTexture** t : {&m_shadow->maps[0], &m_shadow->maps[1], &m_shadow->maps[2], &m_shadow->maps[3], &m_shadow->blur,
                              &m_shadow->cockpit})
            *t = nullptr;
        for (ZRMaterial** m : {&m_shadow->material, &m_shadow->blurmaterial}) {
            if (*m)
                ReleaseMaterial(*m);
            *m = nullptr;
        }
        return;
    }
    // 2.-3. The materials.
    if (!m_shadow->material) {
        m_shadow->material = GetMaterial("shadowmaterial");
        m_shadow->material->vertexeffect = vertex;
        m_shadow->material->fragmenteffect = FindEffect("shaders/shadow.cg", ZREFFECT_FRAGMENT);
        m_shadow->material->programeffect = FindFullEffect(vertex, m_shadow->material->fragmenteffect);
    }
    if (!m_shadow->blurmaterial) {
        m_shadow->blurmaterial = GetMaterial("shadowblurmaterial");
        ZREffect* bv = FindEffect("shaders/shadowblur.cg", ZREFFECT_VERTEX);
        m_shadow->blurmaterial->vertexeffect = bv;
        m_shadow->blurmaterial->fragmenteffect = FindEffect("shaders/shadowblur.cg", ZREFFECT_FRAGMENT);
        m_shadow->blurmaterial->programeffect = FindFullEffect(bv, m_shadow->blurmaterial->fragmenteffect);
        m_shadow->blurmaterial->flags = 12;
        m_shadow->blurmaterial->diffuse = gcolor(1, 1, 1, 1);
    }
    if (!m_shadow->blurquad)
        m_shadow->blurquad = NewQuad(m_shadow->blurmaterial, 0, {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0});
    // 4.-6. The atlas, the splits, the blur target and the cockpit map.
    const uint32_t size = 2 * g_zrShadowSettings.rshadowmapsize;
    CreateShadowAtlas(size);
    RecomputeShadowCascades();
    m_shadow->blur = CreateShadowTarget(size, kMultisampledFlags);
    m_shadow->cockpit = g_vrMode ? CreateShadowTarget(size, kMultisampledFlags) : nullptr;
    // RecomputeShadowCascades clears the main set's radii only, so the cockpit set's are cleared
    // here.
    for (float& r : GetCascadeSet(1).radii)
        r = 0;
    // 7.
    PublishShadowSet(0, true);
    // The atlas alone decides; BlurShadowMap simply returns when it is given no blur target.
    m_shadow->ready = m_shadow->maps[0] != nullptr;
}

void ZRSupervisor::ReleaseShadowResources()
{
    ReleaseShadowTargets();
    FreeQuad(m_shadow->blurquad);
    for (ZRMaterial** m : {&m_shadow->material, &m_shadow->blurmaterial}) {
        if (*m)
            ReleaseMaterial(*m);
        *m = nullptr;
    }
    // The published list points into the slots just emptied, so the effects must no longer be
    // offered it.
    g_shadowState.maps = nullptr;
    m_shadow->ready = 0;
}

// The blur target's width tells the size in use. The new setting is tried first, then the former
// size, and then shadows are turned off, so the loop runs at most twice.
void ZRSupervisor::ResizeShadowMaps()
{
    ZRShadowSettings& s = g_zrShadowSettings;
    if (m_shadow->blur && uint32_t(m_shadow->blur->m_width) == 2 * s.rshadowmapsize)
        return;
    // This has to be read before ReleaseShadowTargets nulls the blur target. A blur target 2048
    // wide gives 1024; without one the fallback equals the setting and there is a single try.
    const uint32_t fallback = m_shadow->blur ? uint32_t(m_shadow->blur->m_width) / 2 : s.rshadowmapsize;
    for (;;) {
        ReleaseShadowTargets();
        const uint32_t size = 2 * s.rshadowmapsize;
        if (CreateShadowAtlas(size)) {
            m_shadow->blur = CreateShadowTarget(size, kMultisampledFlags);
            if (g_vrMode)
                m_shadow->cockpit = CreateShadowTarget(size, kMultisampledFlags);
            // With the radii at 0, the next ComputeShadowCascade measures both sets afresh.
            for (ZRCascadeSet* set : {&GetCascadeSet(0), &GetCascadeSet(1)})
                for (float& r : set->radii)
                    r = 0;
            PublishShadowSet(0, true);
            m_shadow->ready = 1;
            return;
        }
        // The size that just failed is already the fallback, so nothing is left to try.
        if (fallback == s.rshadowmapsize) {
            LogPrintf("Failed to set shadow texture size to %d. Disabling shadows.\n", int(s.rshadowmapsize));
            ReleaseShadowTargets();
            PublishShadowSet(0, false);
            m_shadow->ready = 0;
            return;
        }
        LogPrintf("Failed to set shadow texture size to %d. Setting it back to %d.\n", int(s.rshadowmapsize),
                  int(fallback));
        // The setting itself is changed, so that it matches the targets and a later call can
        // return at once. If 4096 fails after a former 1024, the second round makes an atlas of
        // 2048.
        s.rshadowmapsize = fallback;
    }
}
