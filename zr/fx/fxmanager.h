// The effect manager: the caches of effect materials built from the effect database. One
// process-wide instance, created with the game's subsystems and deleted at their shutdown.
#pragma once

#include <map>
#include <string>

class FXInfoItem;
struct FXMaterial;

class FXManager {
public:
    // Installs the effect materials' hooks into the renderer code.
    FXManager();
    ~FXManager();
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;

    // The shared effect material of a named "FXMat" item (made and cached on first use, also
    // when its reading failed); null for a null or unnamed item or another item type.
    FXMaterial* GetMaterial(const FXInfoItem* item);
    // A new effect material of an "FXMat" item (null for anything else), cached under the
    // name when one is given (replacing an entry of that name).
    FXMaterial* CreateMaterial(const FXInfoItem* item, const char* cacheName);
    // Reads every cached material again (after a change of video driver).
    void ReloadMaterials();
    // Deletes every cached material.
    void Clear();
    size_t GetMaterialCount() const { return m_materials.size(); }

private:
    std::map<std::string, FXMaterial*> m_materials;
};

// The process-wide manager (null before the subsystems are set up and after shutdown).
extern FXManager* g_fxManager;
