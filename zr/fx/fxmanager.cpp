/*
 * Turns effect database items into particle groups, emitters and materials, and caches them by
 * name. A Get method looks the name up, has the matching Create method build and store the object
 * on a miss, and hands out what the object's Clone returns. Create methods choose the class by the
 * item's type code and store nothing when they return null, so a failed item is tried again at the
 * next request. The manager owns what is in its three maps until Clear deletes it.
 */
#include "zr/fx/fxmanager.h"

#include <string>

#include "zr/fx/fxcontinuous.h"
#include "zr/fx/fxemitters.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmaterial.h"
#include "zr/fx/fxpgroups.h"

FXManager* g_fxManager = nullptr;

namespace {
// Stores a new entry under the name, deleting an entry it replaces.
template <typename T>
void Store(std::map<std::string, T*>& cache, const char* name, T* value)
{
    // emplace leaves an existing entry alone and reports it through added. Comparing the pointers
    // keeps an object stored twice under its name from being deleted while still in use.
    auto [it, added] = cache.emplace(name, value);
    if (!added && it->second != value) {
        delete it->second;
        it->second = value;
    }
}

// Whether a group item's "Material" names an item of the database.
bool HasMaterialItem(const FXInfoItem* item)
{
    // Checks only that an item of that name exists, not that it is a material. Without a database
    // the answer is false, so sprite groups are refused.
    const char* name = item->GetParam("Material");
    return name && g_fxInfoDatabase && g_fxInfoDatabase->FindItem(name);
}
}  // namespace

FXManager::FXManager() { InstallFXMaterialHooks(); }

FXManager::~FXManager() { Clear(); }

FXParticleGroup* FXManager::GetParticleGroup(const FXInfoItem* item)
{
    if (!item || !item->GetName())
        return nullptr;
    auto it = m_groups.find(item->GetName());
    FXParticleGroup* g = it != m_groups.end() ? it->second : CreateParticleGroup(item, item->GetName());
    // Clone returns a more general type, hence the cast back.
    return g ? static_cast<FXParticleGroup*>(g->Clone()) : nullptr;
}

FXEmitter* FXManager::GetEmitter(const FXInfoItem* item)
{
    if (!item || !item->GetName())
        return nullptr;
    auto it = m_emitters.find(item->GetName());
    FXEmitter* e = it != m_emitters.end() ? it->second : CreateEmitter(item, item->GetName());
    return e ? e->Clone() : nullptr;
}

FXEmitter* FXManager::GetEffectEmitter(const FXInfoEffect* effect, int index)
{
    // A null effect and an index without an item both end in the null return below.
    const FXInfoItem* item = effect ? effect->GetItem(index) : nullptr;
    if (!item)
        return nullptr;
    // Unnamed items: the effect's name, a quote (which no name can hold) and the index, so
    // that no two items share a prototype.
    std::string key;
    if (item->GetName())
        key = item->GetName();
    else
        key = std::string(effect->GetName()) + "\"" + std::to_string(index);
    // An effect named Spark with an unnamed item at index 2 gives the key Spark"2. A named item
    // uses the same key as in GetEmitter, so both methods share one prototype.
    auto it = m_emitters.find(key);
    FXEmitter* e = it != m_emitters.end() ? it->second : CreateEmitter(item, key.c_str());
    return e ? e->Clone() : nullptr;
}

FXMaterial* FXManager::GetMaterial(const FXInfoItem* item)
{
    if (!item || !item->GetName())
        return nullptr;
    auto it = m_materials.find(item->GetName());
    if (it != m_materials.end())
        return it->second->Clone();
    FXMaterial* m = CreateMaterial(item, item->GetName());
    return m ? m->Clone() : nullptr;
}

// Without a cache name the manager keeps no record of the group, so Clear will not delete it,
// although it is still posted to the scene.
FXParticleGroup* FXManager::CreateParticleGroup(const FXInfoItem* item, const char* cacheName)
{
    if (!item)
        return nullptr;
    FXParticleGroup* g = nullptr;
    switch (item->GetType()) {
    case FXINFO_FXPGroupSprite:
        // A sprite group draws with its material: without one it is refused.
        if (HasMaterialItem(item))
            g = new FXSpriteParticles(item);
        break;
    case FXINFO_FXPGroupSphere: g = new FXSphereParticles(item); break;
    case FXINFO_FXPGroupTexturedLine: g = new FXTextureLineParticles(item); break;
    case FXINFO_FXPGroupMeshObject: g = new FXMeshObjectParticles(item); break;
    case FXINFO_FXPGroupEmitter: g = new FXEmitterParticles(item); break;
    case FXINFO_FXPGroupCylinder: g = new FXCylinderParticles(item); break;
    case FXINFO_FXPGroupPlane: g = new FXPlaneParticles(item); break;
    default:
        break;
    }
    if (!g)
        return nullptr;
    // Storing comes before Init, so a lookup of this name made during Init would find this group
    // instead of building a second one.
    if (cacheName)
        Store(m_groups, cacheName, g);
    g->Init();
    g->Post(0);
    return g;
}

// Unlike a group, a prototype is neither set up nor posted here; it serves as the source for
// clones.
FXEmitter* FXManager::CreateEmitter(const FXInfoItem* item, const char* cacheName)
{
    if (!item)
        return nullptr;
    FXEmitter* e = nullptr;
    switch (item->GetType()) {
    case FXINFO_FXEmitterExplosion: e = new FXParticleEmitter(item); break;
    case FXINFO_FXEmitterMultiEvent: e = new FXMultiEmitter(item); break;
    case FXINFO_FXEmitterPlanar: e = new FXPlanarEmitter(item); break;
    case FXINFO_FXEmitterEvent: e = new FXEventEmitter(item); break;
    case FXINFO_FXEmitterTrail: e = new FXTrailEmitter(item); break;
    case FXINFO_FXContinuousTrail: e = new FXContinuousTrailEmitter(item); break;
    case FXINFO_FXContinuousFlare: e = new FXContinuousFlareEmitter(item); break;
    case FXINFO_FXContinuousTexLine: e = new FXContinuousTexLineEmitter(item); break;
    default: return nullptr;
    }
    if (cacheName)
        Store(m_emitters, cacheName, e);
    return e;
}

FXMaterial* FXManager::CreateMaterial(const FXInfoItem* item, const char* cacheName)
{
    // The type check lets PreloadAll offer every item here without sorting them first.
    if (!item || item->GetType() != FXINFO_FXMat)
        return nullptr;
    auto* m = new FXMaterial(item);
    if (cacheName)
        Store(m_materials, cacheName, m);
    return m;
}

// Materials are reloaded in place, so pointers to them stay valid.
void FXManager::ReloadMaterials()
{
    for (auto& entry : m_materials)
        entry.second->Reload();
}

// Only the groups' contents go; the groups themselves stay cached and posted.
void FXManager::ClearParticleGroups()
{
    for (auto& entry : m_groups)
        entry.second->Clear();
}

void FXManager::PreloadAll()
{
    if (!g_fxInfoDatabase)
        return;
    // What is cached already stays: emitters and events hold those groups and materials, so
    // a replacement would leave them pointing at deleted ones.
    for (const auto& [name, item] : g_fxInfoDatabase->GetItems()) {
        // Each item is offered to all three Create methods, and its type code decides which one
        // accepts it: a trail emitter item yields an emitter and null from the other two. Names
        // already cached are skipped.
        if (!m_groups.count(name))
            CreateParticleGroup(item, name);
        if (!m_emitters.count(name))
            CreateEmitter(item, name);
        if (!m_materials.count(name))
            CreateMaterial(item, name);
    }
}

void FXManager::Clear()
{
    // Groups first: their destructors give back lights and arrays; emitters may hold
    // materials, which go last.
    for (auto& entry : m_groups) {
        // A post value of -1 means the group is in no scene list. A posted one must leave its list
        // before deletion, or the scene would keep a dangling pointer.
        if (entry.second->m_post != -1)
            entry.second->Unpost(entry.second->m_post);
        delete entry.second;
    }
    m_groups.clear();
    for (auto& entry : m_emitters)
        delete entry.second;
    m_emitters.clear();
    for (auto& entry : m_materials)
        delete entry.second;
    // With all maps empty the manager can still be used: the next Get builds its object again.
    m_materials.clear();
}
