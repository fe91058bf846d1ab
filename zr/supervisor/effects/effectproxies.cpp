// The cached effects' programs behind effect proxies while the game thread records into the
// render proxies.
#include "zr/supervisor/core/supervisor.h"

#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

void ZRSupervisor::WrapEffectPrograms()
{
    ZRGL* gl = m_videodriver;
    for (auto& entry : m_effects) {
        ZREffect* effect = entry.second;
        ZRGLEffect* program = effect->program;
        if (!program)
            continue;
        effect->UnbindParameters(gl);
        if (auto* wrapper = dynamic_cast<ZRGLEffect_Proxy*>(program)) {
            program = wrapper->program;
            DestroyEffectProxy(gl, wrapper);
        }
        effect->program = CreateEffectProxy(gl, program);
        effect->BindParameters(gl);
    }
}

void ZRSupervisor::UnwrapEffectPrograms(bool forget)
{
    for (auto& entry : m_effects) {
        ZREffect* effect = entry.second;
        if (auto* wrapper = dynamic_cast<ZRGLEffect_Proxy*>(effect->program)) {
            effect->program = forget ? nullptr : wrapper->program;
            DestroyEffectProxy(m_videodriver, wrapper);
        }
    }
}
