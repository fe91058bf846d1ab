// The cached effects' programs behind effect proxies while the game thread records into the
// render proxies.
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/effectcache.h"

#include <algorithm>
#include <vector>

#include "zr/supervisor/effects/zreffect.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

void ZRSupervisor::WrapEffectPrograms()
{
    ZRGL* gl = m_videodriver;
    for (auto& entry : m_effectcache->effects) {
        ZREffect* effect = entry.second;
        ZRGLEffect* program = effect->program;
        if (!program)
            continue;
        // The handles were looked up in the old program, so they are released before the swap and
        // looked up again through the new wrapper.
        effect->UnbindParameters(gl);
        // A program that is already wrapped is taken out first, so that wrappers do not nest.
        if (auto* wrapper = dynamic_cast<ZRGLEffect_Proxy*>(program)) {
            program = wrapper->program;
            DestroyEffectProxy(gl, wrapper);
        }
        effect->program = CreateEffectProxy(gl, program);
        effect->BindParameters(gl);
    }
}

// With forget the wrapped effects end up without a program, otherwise with the one inside their
// wrapper.
void ZRSupervisor::UnwrapEffectPrograms(bool forget)
{
    // A wrapper two effects share (a linked program) goes once.
    std::vector<ZRGLEffect_Proxy*> wrappers;
    for (auto& entry : m_effectcache->effects) {
        ZREffect* effect = entry.second;
        if (!effect->program)
            continue;
        // Effects with bare programs are passed over.
        auto known = std::find(wrappers.begin(), wrappers.end(), effect->program);
        ZRGLEffect_Proxy* wrapper = known != wrappers.end() ? *known : dynamic_cast<ZRGLEffect_Proxy*>(effect->program);
        if (!wrapper)
            continue;
        effect->program = forget ? nullptr : wrapper->program;
        if (known == wrappers.end())
            wrappers.push_back(wrapper);
    }
    // Destroyed only after the loop, because a later effect may still point to the same wrapper.
    for (ZRGLEffect_Proxy* wrapper : wrappers)
        DestroyEffectProxy(m_videodriver, wrapper);
}
