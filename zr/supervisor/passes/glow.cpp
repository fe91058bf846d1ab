// The glow pass's resources: its quality, render targets, material, screen quads and the
// glow effects bound to their linked program.
#include "zr/supervisor/passes/glow.h"

#include "zr/display/gimage.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/effects/posteffects.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/mesh/zrprimitive.h"

int g_glowQuality = 0;
int g_glowSamples = 4;
int32_t g_glowOption = 1;

ZRMaterial* ZRSupervisor::GetGlowMaterial() const { return m_glow->material; }
const float* ZRSupervisor::GetGlowTexelSize() const { return m_glow->texel; }
ZRPrimitive* ZRSupervisor::GetGlowScreenQuad() const { return m_glow->quad; }
ZRPrimitive* ZRSupervisor::GetGlowOverlayQuad() const { return m_glow->overlay; }

namespace {
constexpr const char kGlowShader[] = "shaders/glow.cg";
// Clamped, linear, full resolution, render target.
constexpr uint32_t kGlowTargetFlags = 0xE8000012u;
}  // namespace

void ZRSupervisor::SetGlowQuality(int quality)
{
    if (quality == g_glowQuality)
        return;
    ReleaseGlow();
    g_glowQuality = quality;
    InitGlow();
}

void ZRSupervisor::FreeGlowQuads()
{
    FreeQuad(m_glow->quad);
    FreeQuad(m_glow->overlay);
}

void ZRSupervisor::InitGlow()
{
    ZRGL* gl = m_videodriver;
    const bool triple = gl && gl->IsEnabled(ZRGL_TRIPLESCREEN) != 0;

    // 1. The target image: S pixels high with the screen's aspect (an even width).
    const int size = g_glowQuality == 0 ? 256 : 512;
    const int screenW = GetHMDXSize(), screenH = GetHMDYSize();
    // A window of no height (none open yet) gives square targets.
    int width = screenH > 0 ? ((size * screenW / screenH + 1) & ~1) : size;
    if (width <= 0)
        width = size;
    if (triple)
        width *= 2;
    GImage image;
    image.width = width;
    image.height = size;
    image.bpp = 24;
    image.shift = 2;
    image.format = GIMAGE_888;

    // 2. Targets that lost their driver texture get a new one.
    if (gl)
        for (ZRTexture* target : m_glowtargets)
            if (target && !target->m_texture)
                target->m_texture = gl->NewTexture(&image, int(target->m_flags));

    // 3.-4. The glow effects; without both parts the pass stays off.
    if (!m_glow->vertex)
        m_glow->vertex = FindEffect(kGlowShader, ZREFFECT_VERTEX);
    if (!m_glow->fragment)
        m_glow->fragment = FindEffect(kGlowShader, ZREFFECT_FRAGMENT);
    if (!m_glow->full)
        m_glow->full = FindFullEffect(m_glow->vertex, m_glow->fragment);
    if (!m_glow->vertex || !m_glow->fragment) {
        for (ZREffect** effect : {&m_glow->vertex, &m_glow->fragment, &m_glow->full}) {
            if (*effect)
                (*effect)->refcount--;
            ReleaseEffect(*effect);
            *effect = nullptr;
        }
        return;
    }

    // 5. Both parts draw with the linked program while the pass holds them.
    if (m_glow->full && m_glow->full->program) {
        ZRGLEffect* full = m_glow->full->program;
        if (m_glow->fragment->program != full)
            m_glow->fragmentprogram = m_glow->fragment->program;
        if (m_glow->vertex->program != full)
            m_glow->vertexprogram = m_glow->vertex->program;
        m_glow->fragment->UnbindParameters(gl);
        m_glow->vertex->UnbindParameters(gl);
        m_glow->fragment->program = full;
        m_glow->vertex->program = full;
        m_glow->fragment->BindParameters(gl);
        m_glow->vertex->BindParameters(gl);
    }

    // 6. The taps per pass: the fragment glow program's count.
    if (auto* fp = dynamic_cast<ZRFPGlowEffect*>(m_glow->fragment))
        g_glowSamples = fp->numtaps;
    else
        g_glowSamples = 4;

    // 7. The targets (four in VR mode: two per eye), retried square.
    const int targets = g_vrMode ? 4 : 2;
    for (int i = 0; i < targets; i++) {
        if (m_glowtargets[i])
            continue;
        m_glowtargets[i] = CreateTexture(&image, kGlowTargetFlags, nullptr, gl);
        if (!m_glowtargets[i]) {
            image.width = image.height = size;
            m_glowtargets[i] = CreateTexture(&image, kGlowTargetFlags, nullptr, gl);
        }
        if (!m_glowtargets[i]) {
            ReleaseGlow();
            return;
        }
    }

    // 8. The texel size of the image last used.
    m_glow->texel[0] = 1.0f / float(image.width);
    m_glow->texel[1] = 1.0f / float(image.height);
    if (triple)
        m_glow->texel[0] *= 0.5f;
    m_glowon = 1;

    // 9. The material and the two quads.
    if (m_glow->material) {
        m_glow->material->textures[0] = m_glowtargets[0];
        return;
    }
    m_glow->material = GetMaterial(nullptr);
    m_glow->material->diffuse = gcolor(1, 1, 1, 1);
    m_glow->material->illumination = 0;
    m_glow->material->flags = 12;
    m_glow->material->textures[0] = m_glowtargets[0];
    FreeGlowQuads();
    m_glow->quad = NewQuad(m_glow->material, 0, {1, -1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0});
    m_glow->overlay = NewQuad(m_glow->material, ZRPRIM_SCREENUNITS, {1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0});
}

void ZRSupervisor::ReleaseGlow()
{
    // 1. The effects get their own programs back; the pass's references go.
    if (m_glow->vertex) {
        if (m_glow->vertexprogram) {
            m_glow->vertex->program = m_glow->vertexprogram;
            m_glow->vertexprogram = nullptr;
        }
        m_glow->vertex->refcount--;
        ReleaseEffect(m_glow->vertex);
        m_glow->vertex = nullptr;
    }
    if (m_glow->fragment) {
        if (m_glow->fragmentprogram) {
            m_glow->fragment->program = m_glow->fragmentprogram;
            m_glow->fragmentprogram = nullptr;
        }
        m_glow->fragment->refcount--;
        ReleaseEffect(m_glow->fragment);
        m_glow->fragment = nullptr;
    }
    if (m_glow->full) {
        m_glow->full->refcount--;
        ReleaseEffect(m_glow->full);
        m_glow->full = nullptr;
    }
    // 2. The targets.
    for (ZRTexture*& target : m_glowtargets) {
        ReleaseTexture(target);
        target = nullptr;
    }
    // 3. The material (its texture map was a target); the quads go with it.
    if (m_glow->material) {
        m_glow->material->textures[0] = nullptr;
        ReleaseMaterial(m_glow->material);
        m_glow->material = nullptr;
    }
    FreeGlowQuads();
    m_glowon = 0;
}

bool ZRSupervisor::IsGlowReady() const
{
    return m_glow->material && m_glow->fragment && m_glow->fragment->program;
}

void ZRSupervisor::DrawGlowBuckets(ZRGL* r)
{
    // The scene passes with the lights kept and the glow kind (no late bucket).
    RenderBackground(1, r);
    RenderOpaquePass(1, r);
    RenderTranslucentPass(r);
}

void ZRSupervisor::RenderGlow(ZRGL* r)
{
    if (!r)
        return;
    // 1. The target pair: 0, or 2 for the right eye in VR mode (any other eye value gives 0,
    // so the index never leaves the four targets).
    int a = 0;
    if (g_vrMode && r->IsEnabled(ZRGL_STEREOEYE) == 1)
        a = 2;
    // 2.
    if (!m_glowtargets[a] || !r->IsEnabled(ZRGL_SHADERS))
        return;
    // 3. A head-mounted display that renders below full scale left a smaller viewport: the
    // glow target is drawn whole.
    r->SetRenderTarget(m_glowtargets[a]->m_texture, 0);
    if (g_hmdRenderScale && g_hmdRenderScale() < 1.0f)
        r->SetViewport(0, 0, 1, 1);
    // 4. Lights out, the background's ambient, a black transparent target.
    for (const LightNode& node : m_driverlights)
        if (node.index >= 0)
            r->EnableLight(node.index, 0);
    r->SetAmbientLight(m_backgroundambient[0], m_backgroundambient[1], m_backgroundambient[2]);
    r->SetClearColor(0, 0, 0, 0);
    r->CLS(7);
    // 5.
    const int bump = r->IsEnabled(ZRGL_BUMPMAP);
    const int env = r->IsEnabled(ZRGL_ENVMAP);
    r->Enable(ZRGL_BUMPMAP, 0);
    r->Enable(ZRGL_ENVMAP, 0);
    // 6. Glowing objects fade to black in fog.
    if (m_fogon) {
        r->FogEnable(1);
        r->FogColor(gcolor(0, 0, 0, 1));
        r->FogStart(m_fogstart);
        r->FogEnd(m_fogend);
        r->FogMode(m_fogmode);
        r->FogDensity(m_fogdensity);
    }
    DrawGlowBuckets(r);
    if (m_fogon)
        r->FogColor(m_fogcolor);
    // 7.
    if (bump)
        r->Enable(ZRGL_BUMPMAP, 1);
    if (env)
        r->Enable(ZRGL_ENVMAP, 1);
    for (const LightNode& node : m_driverlights)
        if (node.index >= 0)
            r->EnableLight(node.index, 1);
    r->SetAmbientLight(m_ambient[0], m_ambient[1], m_ambient[2]);
    // 8.
    BlurGlow(a, r);
    if (m_fogon)
        r->FogEnable(1);
}

void ZRSupervisor::BlurGlow(int a, ZRGL* r)
{
    // 1.
    if (!r || a < 0 || a + 1 >= 4 || !m_glowtargets[a] || !m_glowtargets[a]->m_texture || !m_glowtargets[a + 1] ||
        !m_glow->vertex || !m_glow->vertex->program || !m_glow->fragment || !m_glow->fragment->program || !m_glow->material ||
        !m_glow->quad)
        return;
    auto* vertex = dynamic_cast<ZRGlowEffect*>(m_glow->vertex);
    auto* fragment = dynamic_cast<ZRFPGlowEffect*>(m_glow->fragment);
    // 2.
    r->FogEnable(0);
    static const float kOffsets0[] = {0.5f, 1.5f, 1.5f, 2.5f};
    static const float kOffsets1[] = {0.5f, 1.5f, 2.5f, 2.5f, 3.5f};
    const float* offsets = g_glowQuality == 0 ? kOffsets0 : kOffsets1;
    const int passes = g_glowQuality == 0 ? 4 : 5;
    // 3.
    ZRTexture* source = m_glowtargets[a];
    for (int k = 0; k < passes; k++) {
        ZRTexture* destination = m_glowtargets[(k & 1) == 0 ? a + 1 : a];
        r->SetRenderTarget(destination->m_texture, 0);
        m_glow->material->flags = 12;
        m_glow->material->textures[0] = source;
        r->SetMaterial(LoadMaterialTextures(m_glow->material));
        r->SetTextureState(source->m_texture, ZRGL_TSS_MAGFILTER, 2);
        r->SetState(12);
        r->SetVertexProgram(m_glow->vertex->program);
        if (vertex)
            vertex->SetSource(r, m_glow->material);
        r->SetPixelProgram(m_glow->fragment->program);
        if (fragment)
            fragment->SetSource(r, m_glow->material);
        if (m_glow->full)
            r->UseFullProgram(m_glow->full->program);
        const float dx = m_glow->texel[0] * offsets[k];
        const float dy = m_glow->texel[1] * offsets[k];
        const float taps[4][2] = {{-dx, dy}, {dx, dy}, {dx, -dy}, {-dx, -dy}};
        static const float kWeight[4] = {0.29f, 0.29f, 0.29f, 0.29f};
        for (int j = 0; j < g_glowSamples && j < 4; j++) {
            const float offset[4] = {taps[j][0], taps[j][1], 0, 0};
            if (fragment) {
                fragment->SetWeight(r, j, kWeight);
                fragment->SetOffset(r, j, offset);
            }
            if (vertex)
                vertex->SetTapOffset(r, j, offset);
        }
        r->RenderPrimitive(m_glow->quad, 1);
        source = destination;
    }
    // 4.
    m_glow->material->textures[0] = source;
    r->SetPixelProgram(nullptr);
    r->SetVertexProgram(nullptr);
    r->UseFullProgram(nullptr);
}

void ZRSupervisor::CompositeGlow(ZRGL* r)
{
    // 1.
    if (!r || !r->IsEnabled(ZRGL_SHADERS) || !m_glow->vertex || !m_glow->vertex->program || !m_glow->fragment ||
        !m_glow->fragment->program || !m_glow->material || !m_glow->overlay || !m_glow->material->textures[0] ||
        !m_glow->material->textures[0]->m_texture)
        return;
    // 2. Three screens: the overlay spans all of them.
    if (IsTripleScreen()) {
        static const float kWide[12] = {2, 1, 0, -1, 1, 0, 2, 0, 0, -1, 0, 0};
        for (int i = 0; i < 12; i++)
            m_glow->overlay->positions[i] = kWide[i];
    }
    // 3. Added over the frame by the renderer's own material shader.
    m_glow->material->flags = 0x40D;
    r->SetPixelProgram(nullptr);
    r->SetVertexProgram(nullptr);
    r->SetMaterial(LoadMaterialTextures(m_glow->material));
    r->SetTextureState(m_glow->material->textures[0]->m_texture, ZRGL_TSS_MAGFILTER, 2);
    r->RenderPrimitive(m_glow->overlay, 1);
    r->SetVertexProgram(nullptr);
}

ZRPrimitive* NewQuad(ZRMaterial* material, uint8_t flags, const float (&positions)[12])
{
    static const float kTexcoords[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    auto* quad = static_cast<ZRPrimitive*>(ZRmalloc(sizeof(ZRPrimitive)));
    *quad = ZRPrimitive{};
    quad->material = material;
    quad->type = ZRPRIM_TRISTRIP;
    quad->flags = flags;
    quad->numitems = 4;
    quad->positions = static_cast<float*>(ZRmalloc(sizeof positions));
    quad->texcoords = static_cast<float*>(ZRmalloc(sizeof kTexcoords));
    for (int i = 0; i < 12; i++)
        quad->positions[i] = positions[i];
    for (int i = 0; i < 8; i++)
        quad->texcoords[i] = kTexcoords[i];
    return quad;
}

void FreeQuad(ZRPrimitive*& quad)
{
    if (!quad)
        return;
    ZRfree(quad->positions);
    ZRfree(quad->texcoords);
    ZRfree(quad);
    quad = nullptr;
}
