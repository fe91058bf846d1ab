// The shadow maps' blur: two passes through the scratch target.
#include "zr/supervisor/passes/shadows.h"

#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"
#include "zr/supervisor/effects/posteffects.h"
#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/mesh/zrprimitive.h"

// The first pass draws source into scratch and the second draws scratch back, so the result ends
// in source and scratch is left with the half-done image. Nothing is drawn when a texture, the
// material or the quad is missing.
void ZRSupervisor::BlurShadowMap(ZRTexture* source, ZRTexture* scratch, ZRGL* gl)
{
    if (!source || !scratch || !gl || !m_shadow->blurmaterial || !m_shadow->blurquad)
        return;
    ZRMaterial* m = m_shadow->blurmaterial;
    ZRPrimitive* quad = m_shadow->blurquad;
    // In both sets u follows the quad's y and v its x, so each pass swaps the image's axes, and an
    // effect that blurs along one axis reaches the other in the second pass.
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
            // The width check keeps a texture without a size from dividing by zero.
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
    // The material must not hold on to a target that ResizeShadowMaps may release later.
    m->textures[0] = nullptr;
}
