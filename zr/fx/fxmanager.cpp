#include "zr/fx/fxmanager.h"

#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmaterial.h"

FXManager* g_fxManager = nullptr;

FXManager::FXManager() { InstallFXMaterialHooks(); }

FXManager::~FXManager() { Clear(); }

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

FXMaterial* FXManager::CreateMaterial(const FXInfoItem* item, const char* cacheName)
{
    if (!item || item->GetType() != FXINFO_FXMat)
        return nullptr;
    auto* m = new FXMaterial(item);
    if (cacheName) {
        auto it = m_materials.find(cacheName);
        if (it != m_materials.end()) {
            delete it->second;
            it->second = m;
        } else {
            m_materials.emplace(cacheName, m);
        }
    }
    return m;
}

void FXManager::ReloadMaterials()
{
    for (auto& entry : m_materials)
        entry.second->Reload();
}

void FXManager::Clear()
{
    for (auto& entry : m_materials)
        delete entry.second;
    m_materials.clear();
}
