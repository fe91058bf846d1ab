// The inventory item definitions: item kinds (a kind word, its creator and its number) and the
// item definitions (a name, parameters and a 32-bit type id). One process-wide manager.
//
// So far the two registries; the item classes, their creators and prototypes come with the
// items' own work (LoadAllPrototypes has nothing to build yet).
#pragma once

#include <cstdint>
#include <map>
#include <string>

class InventoryItem;
using ItemCreateFn = InventoryItem* (*)();

class InventoryItemManager {
public:
    static constexpr uint32_t kNoType = 0xFFFFFFFFu;

    InventoryItemManager() = default;
    ~InventoryItemManager() = default;
    InventoryItemManager(const InventoryItemManager&) = delete;
    InventoryItemManager& operator=(const InventoryItemManager&) = delete;

    // Files the kind word with its creator (may be null while the class is not built) and
    // number; a second registration of the word replaces the first.
    void RegisterItemKind(const char* word, ItemCreateFn create, int kind);
    // The kind number of the word, -1 when unknown.
    int KindOf(const char* word) const;
    // Adds or replaces the definition of that name.
    void AddItemDef(const char* name, const std::map<std::string, std::string>& params, uint32_t typeId);
    // The type id of the definition of that name, kNoType when unknown.
    uint32_t ItemNameToType(const char* name) const;
    void LoadAllPrototypes() {}
    void Clear() { m_defs.clear(); }
    size_t Size() const { return m_defs.size(); }

private:
    struct Kind {
        ItemCreateFn create;
        int number;
    };
    struct Def {
        uint32_t typeId;
        std::map<std::string, std::string> params;
    };
    std::map<std::string, Kind> m_kinds;
    std::map<std::string, Def> m_defs;
};

// The process-wide manager: created on first use, destroyed by DestroyInventoryItemManager.
InventoryItemManager* GetInventoryItemManager();
void DestroyInventoryItemManager();
