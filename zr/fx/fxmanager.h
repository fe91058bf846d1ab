// The effect manager: the caches that make effect events cheap. By name it keeps one shared
// particle group per group item, one prototype emitter per emitter item and one effect
// material per "FXMat" item, each made on first use. One process-wide instance, created with
// the game's subsystems and deleted at their shutdown.
#pragma once

#include <map>
#include <string>

class FXInfoItem;
class FXInfoEffect;
class FXEmitter;
class FXParticleGroup;
struct FXMaterial;

class FXManager {
public:
    // Installs the effect materials' hooks into the renderer code.
    FXManager();
    ~FXManager();
    FXManager(const FXManager&) = delete;
    FXManager& operator=(const FXManager&) = delete;

    // The shared group of a named group item (made, set up and posted to the scene on first
    // use); null for a null or unnamed item, another item type or a refused group.
    FXParticleGroup* GetParticleGroup(const FXInfoItem* item);
    // A new clone of the prototype of a named emitter item; null as above.
    FXEmitter* GetEmitter(const FXInfoItem* item);
    // A new clone of the prototype of an effect's item (named items under their names,
    // unnamed ones under the effect's name and the index); null when it is no emitter item.
    FXEmitter* GetEffectEmitter(const FXInfoEffect* effect, int index);
    // The shared effect material of a named "FXMat" item (made and cached on first use, also
    // when its reading failed); null for a null or unnamed item or another item type.
    FXMaterial* GetMaterial(const FXInfoItem* item);

    // A new group by the item's type code (null for other codes, and for a sprite group
    // whose "Material" names no item), set up and posted to scene list 0; cached under the
    // name when one is given (replacing an entry of that name).
    FXParticleGroup* CreateParticleGroup(const FXInfoItem* item, const char* cacheName);
    // A new emitter prototype by the item's type code (null for other codes), cached under
    // the name when one is given.
    FXEmitter* CreateEmitter(const FXInfoItem* item, const char* cacheName);
    // A new effect material of an "FXMat" item (null for anything else), cached under the
    // name when one is given (replacing an entry of that name).
    FXMaterial* CreateMaterial(const FXInfoItem* item, const char* cacheName);

    // Reads every cached material again (after a change of video driver).
    void ReloadMaterials();
    // Drops every live particle of every cached group.
    void ClearParticleGroups();
    // Makes the group, prototype and material of every named item of the database that has
    // none cached yet.
    void PreloadAll();
    // Deletes every cached group, emitter and material.
    void Clear();

    size_t GetMaterialCount() const { return m_materials.size(); }
    size_t GetGroupCount() const { return m_groups.size(); }
    size_t GetEmitterCount() const { return m_emitters.size(); }

private:
    std::map<std::string, FXParticleGroup*> m_groups;
    std::map<std::string, FXEmitter*> m_emitters;
    std::map<std::string, FXMaterial*> m_materials;
};

// The process-wide manager (null before the subsystems are set up and after shutdown).
extern FXManager* g_fxManager;
