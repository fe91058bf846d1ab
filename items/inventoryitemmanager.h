// The store of item definitions: the item kinds (a kind word, its number and the creator of
// its class), and the definitions (a name, a kind word, a generic type, a 32-bit type id and
// the parameters). Type ids are the hash of the name unless one is given; each definition
// builds one prototype item on demand, and items are clones of the prototypes. Definitions
// arrive as "item" sections through the definition loaders, or from the scripts.
//
// One process-wide store (the client core creates it, registers the kinds and destroys it).
#pragma once

#include <cstdint>
#include <map>

#include "items/definitionloader.h"
#include "items/itemhandle.h"
#include "oe/paramtable.h"

struct MemoryReport;

// Builds the kind's class with the prototype constructor (type id, parameters).
using InventoryItemCreator = ItemRef (*)(uint32_t typeId, const ParameterTable& params);

struct InventoryItemDef {
    ItemRef prototype;
    ParameterTable parameters;
    char* name = nullptr;
    char* kindWord = nullptr;
    int32_t genericType = 0;
    uint32_t typeId = 0;
};

struct InventoryItemKind {
    char* word = nullptr;
    int32_t number = 0;
    InventoryItemCreator creator = nullptr;
};

class InventoryItemDefLoader;

class InventoryItemManager {
public:
    static constexpr uint32_t kNoType = 0xFFFFFFFFu;
    static constexpr uint32_t kHashSeed = 0xde11ca7eu;

    // Registers its "item" loader.
    InventoryItemManager();
    ~InventoryItemManager();
    InventoryItemManager(const InventoryItemManager&) = delete;
    InventoryItemManager& operator=(const InventoryItemManager&) = delete;

    // A second registration of the word replaces number and creator.
    void RegisterItemKind(const char* word, InventoryItemCreator creator, int32_t kind);
    // The kind number of the word, -1 when no kind has it.
    int32_t KindOf(const char* word) const;

    // Adds the definition (header: name, kind word, generic type) and answers its type id.
    // kNoType asks for the hash of the name; a given id that exists replaces that
    // definition's parameters, and every live item of the type reads them again. The table's
    // entries move into the store (the table is left empty).
    uint32_t AddItemDef(const DefinitionRecord& header, ParameterTable& params, uint32_t typeId);

    // A new reference to the type's prototype (built on first use); empty for an unknown id.
    ItemRef GetPrototype(uint32_t typeId);
    // A new item of the type (quantity 1, no container, item id 0); empty for an unknown id.
    ItemRef CreateItem(uint32_t typeId);
    // Builds every missing prototype, in type-id order.
    void LoadAllPrototypes();

    uint32_t ItemNameToType(const char* name) const;
    const char* ItemTypeToName(uint32_t typeId) const;
    const char* GetParameter(uint32_t typeId, const char* key) const;
    const InventoryItemDef* FindDef(uint32_t typeId) const;

    // Forgets every definition (the kinds stay).
    void Clear();
    size_t ReportMemory(MemoryReport& report, const char* prefix) const;
    size_t Size() const { return m_byType.size(); }

private:
    friend class InventoryItemDefLoader;
    friend class BoundDefinitionLoader<InventoryItemManager>;
    void BuildPrototype(InventoryItemDef& def);

    std::map<const char*, uint32_t, StrLess> m_byName;
    std::map<uint32_t, InventoryItemDef*> m_byType;
    std::map<const char*, InventoryItemKind, StrLess> m_kinds;
    InventoryItemDefLoader* m_loader = nullptr;
};

// The store's loader of "item" definition sections: each gets a hashed type id.
class InventoryItemDefLoader final : public BoundDefinitionLoader<InventoryItemManager> {
public:
    explicit InventoryItemDefLoader(InventoryItemManager* store) : BoundDefinitionLoader(store) {}
    void Clear() override;
    const char* GetName() override { return "item"; }
    void Load(ParameterTable* table, const DefinitionRecord* record) override;

private:
    friend class BoundDefinitionLoader<InventoryItemManager>;
};

// The process-wide store: created on first use, destroyed by DestroyInventoryItemManager.
InventoryItemManager* GetInventoryItemManager();
void DestroyInventoryItemManager();
