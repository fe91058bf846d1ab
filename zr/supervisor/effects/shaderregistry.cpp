// The shader factory registry and the effect cache of the supervisor.
#include <cstdio>
#include <cstring>
#include <string>

#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/effects/effectclasses.h"
#include "zr/supervisor/effects/effectinfo.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/effects/effectcache.h"

// Compares the text, not the pointer, so a lookup works with any buffer that holds the same name.
bool ZREffectCache::NameLess::operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }

bool ZREffectCache::Key::operator<(const Key& o) const
{
    // Kind comes first, so a vertex and a fragment effect of the same name are separate entries.
    if (kind != o.kind)
        return kind < o.kind;
    return strcmp(name, o.name) < 0;
}

size_t ZRSupervisor::GetShaderFactoryCount() const { return m_effectcache->factories.size(); }

size_t ZRSupervisor::GetEffectCount() const { return m_effectcache->effects.size(); }

void ZRSupervisor::RegisterShaderFactory(const char* name, ZRShaderFactory factory, int kind)
{
    if (!name)
        return;
    auto it = m_effectcache->factories.find(name);
    // The map stores only a pointer, so the key is duplicated; RegisterShaderList passes a string
    // that dies with its loop pass.
    if (it == m_effectcache->factories.end())
        it = m_effectcache->factories.emplace(ZRstrdup(name), FactoryPair{}).first;
    // Each kind fills its own half of the pair, so one name can be registered twice. Registering
    // the same kind again replaces the factory.
    if (kind == ZREFFECT_VERTEX)
        it->second.vertex = factory;
    else if (kind == ZREFFECT_FRAGMENT)
        it->second.fragment = factory;
}

ZRSupervisor::FactoryPair ZRSupervisor::GetShaderFactories(const char* name) const
{
    // A null or unknown name gives an empty pair, not an error.
    auto it = name ? m_effectcache->factories.find(name) : m_effectcache->factories.end();
    return it == m_effectcache->factories.end() ? FactoryPair{} : it->second;
}

// Registers the factories of every row of the effect database's "ShaderList": string 0 is
// the shader name, 1 the vertex and 2 the fragment factory's name. Each factory is
// registered under the name and under the name followed by ".0lights".
void ZRSupervisor::RegisterShaderList()
{
    ZREffectInfoLists* lists = GetEffectInfoLists();
    if (!lists)
        return;
    const char* const list = "ShaderList";
    int rows = lists->GetRowCount(list);
    for (int r = 0; r < rows; r++) {
        const char* shader = lists->GetRowString(list, r, 0);
        if (!shader)
            continue;
        const std::string zeroLights = std::string(shader) + ".0lights";
        for (int kind = ZREFFECT_VERTEX; kind <= ZREFFECT_FRAGMENT; kind++) {
            // The column is 1 + kind, which relies on the vertex kind being 0 and the fragment
            // kind 1.
            const char* factoryName = lists->GetRowString(list, r, 1 + kind);
            ZRShaderFactory factory = nullptr;
            // The first table entry with this name wins; a null factory name matches nothing and
            // ends in the message below.
            for (const ZRShaderFactoryEntry& e : g_shaderFactoryTable)
                if (factoryName && strcmp(e.name, factoryName) == 0) {
                    factory = e.factory;
                    break;
                }
            if (factory) {
                RegisterShaderFactory(shader, factory, kind);
                RegisterShaderFactory(zeroLights.c_str(), factory, kind);
            } else {
                // A missing factory skips only this kind; the shader's other kind is still tried.
                // Null is replaced because printf's %s needs a real string.
                printf(kind == ZREFFECT_VERTEX ? "Error registering shader '%s' vertex factory '%s'\n"
                                               : "Error registering shader '%s' fragment factory '%s'\n",
                       shader, factoryName ? factoryName : "(null)");
            }
        }
    }
    fflush(stdout);
}

void ZRSupervisor::DestroyShaderEffects()
{
    for (auto& [key, effect] : m_effectcache->effects) {
        // The name is read before the delete, since the effect holds the pointer, and freed only
        // after the destructor has run. Until clear() below, the entries point at deleted effects,
        // so nothing may use the map in between.
        char* name = effect->name;
        delete effect;
        ZRfree(name);
    }
    m_effectcache->effects.clear();
}
