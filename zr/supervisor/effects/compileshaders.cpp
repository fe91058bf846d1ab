// The shader effect registry's creation side: the shader sources, the effects' programs made
// through the renderer driver, the effect cache's lookups and the re-creation of all
// programs after the renderer lost them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/effects/fulleffect.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/effectcache.h"
#include "zr/supervisor/passes/glow.h"
#include "zr/supervisor/proxy/zrgl_proxy.h"

// LoadShaderSource overwrites this whenever the driver names a shader file extension, and the
// fragment effects size their light arrays from it while binding. The source therefore has to be
// loaded before its program is created and bound.
int g_maxShaderLights = 32;

namespace {
constexpr const char kSource[] = "zr/supervisor/shaders";
}  // namespace


// Tries the most specific file name first and the bare name last. With extension ".x", 32 lights,
// shadows 1 and ambient occlusion 0, the name "a" is sought as "a.x.32.1.0" (with ".n" appended
// when instancing is off), then as "a.x", then as "a". The caller owns the returned text and frees
// it with ZRfree; on failure the result is null and the length 0.
char* ZRSupervisor::LoadShaderSource(const char* name, unsigned* length)
{
    *length = 0;
    if (!name)
        return nullptr;
    ZRGL* gl = m_directvideodriver;
    MediaFile* file = nullptr;
    const char* ext = gl ? gl->GetShaderFileExt() : nullptr;
    if (ext) {
        g_maxShaderLights = gl->IsEnabled(ZRGL_NUMLIGHTS);
        m_shadowswitch = gl->IsEnabled(ZRGL_SHADOWMAPS);
        m_ssaoswitch = gl->IsEnabled(ZRGL_SSAO);
        char variant[255];
        snprintf(variant, sizeof variant, m_doinstancing ? "%s%s.%d.%d.%d" : "%s%s.%d.%d.%d.n", name, ext,
                 g_maxShaderLights, m_shadowswitch, m_ssaoswitch);
        file = MediaOpen(variant, "rb", nullptr);
        if (!file) {
            const std::string plain = std::string(name) + ext;
            file = MediaOpen(plain.c_str(), "rb", nullptr);
        }
    }
    if (!file)
        file = MediaOpen(name, "rb", nullptr);
    if (!file)
        return nullptr;
    MediaSeek(file, 0, 2);
    const int64_t size = MediaTell(file);
    MediaSeek(file, 0, 0);
    if (size < 0) {
        MediaClose(file);
        return nullptr;
    }
    // The extra byte holds the terminating zero. A short read is terminated after the bytes that
    // did arrive, and the length reported counts those without the zero.
    char* text = static_cast<char*>(ZRmalloc(size_t(size) + 1));
    const uint64_t got = MediaRead(text, uint64_t(size), file);
    MediaClose(file);
    text[got] = 0;
    *length = unsigned(got);
    return text;
}

// An effect that already has a program is left alone, so a new program is made only after the old
// pointer was cleared. A null program afterwards is the sign of failure that CreateEffect and
// CreateFullEffect test.
void ZRSupervisor::CreateEffectProgram(ZREffect* effect, const char* source, unsigned length)
{
    if (!effect || effect->program)
        return;
    ZRGL* gl = m_directvideodriver;
    if (!gl) {
        effect->program = nullptr;
        return;
    }
    switch (effect->kind) {
    case ZREFFECT_FULL: {
        // The parts' programs are read at this moment, so both parts need theirs before the full
        // program is linked.
        auto* full = static_cast<ZRFullEffect*>(effect);
        ZRGLEffect* vp = full->vertexeffect ? full->vertexeffect->program : nullptr;
        ZRGLEffect* fp = full->fragmenteffect ? full->fragmenteffect->program : nullptr;
        effect->program = gl->CreateFullProgram(vp, fp);
        // Binding looks the parameters up in the new program, so it has to follow the assignment.
        effect->BindParameters(gl);
        break;
    }
    case ZREFFECT_FRAGMENT:
        if (!source) {
            effect->program = nullptr;
            return;
        }
        effect->program = gl->CreatePixelProgram(source, length);
        effect->BindParameters(gl);
        break;
    case ZREFFECT_VERTEX:
        if (!source) {
            effect->program = nullptr;
            return;
        }
        effect->program = gl->CreateVertexProgram(source, length, effect->fvf);
        effect->BindParameters(gl);
        break;
    default:
        break;
    }
}

namespace {
// Takes back the reference a new effect was given; one that nobody holds goes.
ZREffect* DropUnbuilt(ZREffect* effect)
{
    // The creators below have just raised the count, and this undoes it. The name is fetched
    // before the delete because the field is gone afterwards. The result is null so that a creator
    // can return it directly.
    if (--effect->refcount <= 0) {
        char* name = effect->name;
        delete effect;
        ZRfree(name);
    }
    return nullptr;
}
}  // namespace

// The new effect carries one reference and is not in the cache yet; the caller inserts it. Null
// comes back for an unknown kind, for a name without a factory of that kind, and when no program
// could be made.
ZREffect* ZRSupervisor::CreateEffect(const char* name, int kind, const char* source, unsigned length)
{
    if (!name || (kind != ZREFFECT_VERTEX && kind != ZREFFECT_FRAGMENT))
        return nullptr;
    const FactoryPair factories = GetShaderFactories(name);
    ZRShaderFactory factory = kind == ZREFFECT_VERTEX ? factories.vertex : factories.fragment;
    if (!factory)
        return nullptr;
    ZREffect* effect = factory();
    effect->refcount++;
    effect->name = ZRstrdup(name);
    effect->kind = kind;
    CreateEffectProgram(effect, source, length);
    return effect->program ? effect : DropUnbuilt(effect);
}

ZREffect* ZRSupervisor::CreateFullEffect(ZREffect* vertex, ZREffect* fragment)
{
    if (!vertex || !fragment)
        return nullptr;
    ZREffect* effect = new ZRFullEffect(vertex, fragment);
    effect->refcount++;
    // The two names are joined without a separator, so "a" and "b" give "ab". FindFullEffect and
    // CreateShaderEffects build the same string, and all three have to agree.
    const std::string name = std::string(vertex->name) + fragment->name;
    effect->name = ZRstrdup(name.c_str());
    effect->kind = ZREFFECT_FULL;
    CreateEffectProgram(effect, nullptr, 0);
    return effect->program ? effect : DropUnbuilt(effect);
}

// Can be run again: effects already cached are reused and only the missing ones are tried. An
// effect that fails to build is skipped; false means that ProgressTick stopped the loop, and what
// was built until then stays cached.
bool ZRSupervisor::CreateShaderEffects()
{
    for (auto& entry : m_effectcache->factories) {
        if (!ProgressTick(kSource, 178))
            return false;
        const char* name = entry.first;
        unsigned length = 0;
        char* source = LoadShaderSource(name, &length);
        // Both arrays are indexed by the effect kind, which relies on ZREFFECT_VERTEX being 0 and
        // ZREFFECT_FRAGMENT being 1. One source text serves both kinds.
        ZREffect* made[2] = {nullptr, nullptr};
        const ZRShaderFactory factories[2] = {entry.second.vertex, entry.second.fragment};
        for (int kind = ZREFFECT_VERTEX; kind <= ZREFFECT_FRAGMENT; kind++) {
            if (!factories[kind])
                continue;
            auto it = m_effectcache->effects.find(ZREffectCache::Key{kind, name});
            if (it != m_effectcache->effects.end()) {
                made[kind] = it->second;
            } else if (ZREffect* effect = CreateEffect(name, kind, source, length)) {
                // The key borrows the effect's own copy of the name, so that copy must live as
                // long as the entry.
                m_effectcache->effects.emplace(ZREffectCache::Key{kind, effect->name}, effect);
                made[kind] = effect;
            }
        }
        ZRfree(source);
        if (made[0] && made[1]) {
            const std::string fullName = std::string(made[0]->name) + made[1]->name;
            if (m_effectcache->effects.find(ZREffectCache::Key{ZREFFECT_FULL, fullName.c_str()}) == m_effectcache->effects.end())
                if (ZREffect* full = CreateFullEffect(made[0], made[1]))
                    m_effectcache->effects.emplace(ZREffectCache::Key{ZREFFECT_FULL, full->name}, full);
        }
    }
    return true;
}

int ZRSupervisor::CompileShaders() { return CreateShaderEffects() ? 1 : 0; }

void ZRSupervisor::ReturnGlowPrograms()
{
    // The pass keeps holding the effects; InitGlow links them again.
    if (m_glow->vertex && m_glow->vertexprogram)
        m_glow->vertex->program = m_glow->vertexprogram;
    if (m_glow->fragment && m_glow->fragmentprogram)
        m_glow->fragment->program = m_glow->fragmentprogram;
    // Cleared so that a later call cannot put back programs that have been dropped since.
    m_glow->vertexprogram = nullptr;
    m_glow->fragmentprogram = nullptr;
}

void ZRSupervisor::ReloadShaders()
{
    // The renderer's programs are gone: the effects stay. With render proxies the effects
    // hold wrappers of ours, which go; without them a program may belong to a driver that
    // was destroyed, so it is only forgotten, never looked at.
    // The glow effects share the linked program while the pass holds them: each gets its own
    // back first, so that no program (nor wrapper) is held twice below.
    ReturnGlowPrograms();
    // This has to come before the loop that clears the programs, which would lose the only
    // pointers to the wrappers.
    if (m_proxies[0])
        UnwrapEffectPrograms(true);
    // Without this CreateEffectProgram would return early and keep the stale programs.
    for (auto& entry : m_effectcache->effects)
        entry.second->program = nullptr;
    for (auto& entry : m_effectcache->effects) {
        if (!ProgressTick(kSource, 79))
            return;
        ZREffect* effect = entry.second;
        unsigned length = 0;
        char* source = LoadShaderSource(effect->name, &length);
        CreateEffectProgram(effect, source, length);
        ZRfree(source);
    }
    // Gives shaders that failed earlier another try. An empty cache is left empty.
    if (!m_effectcache->effects.empty())
        CreateShaderEffects();
}

// A hit adds a reference that the caller then holds. The key only points at the caller's string
// for the length of the lookup.
ZREffect* ZRSupervisor::FindEffect(const char* name, int kind)
{
    if (!name)
        return nullptr;
    auto it = m_effectcache->effects.find(ZREffectCache::Key{kind, name});
    if (it == m_effectcache->effects.end())
        return nullptr;
    it->second->refcount++;
    return it->second;
}

ZREffect* ZRSupervisor::FindFullEffect(ZREffect* vertex, ZREffect* fragment)
{
    if (!vertex || !fragment || !vertex->name || !fragment->name)
        return nullptr;
    const std::string name = std::string(vertex->name) + fragment->name;
    return FindEffect(name.c_str(), ZREFFECT_FULL);
}


