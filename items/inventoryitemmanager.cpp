#include "items/inventoryitemmanager.h"

namespace {
InventoryItemManager* s_manager = nullptr;
}

void InventoryItemManager::RegisterItemKind(const char* word, ItemCreateFn create, int kind)
{
    if (word) m_kinds[word] = Kind{create, kind};
}

int InventoryItemManager::KindOf(const char* word) const
{
    auto it = word ? m_kinds.find(word) : m_kinds.end();
    return it == m_kinds.end() ? -1 : it->second.number;
}

void InventoryItemManager::AddItemDef(const char* name, const std::map<std::string, std::string>& params,
                                      uint32_t typeId)
{
    if (name) m_defs[name] = Def{typeId, params};
}

uint32_t InventoryItemManager::ItemNameToType(const char* name) const
{
    auto it = name ? m_defs.find(name) : m_defs.end();
    return it == m_defs.end() ? kNoType : it->second.typeId;
}

InventoryItemManager* GetInventoryItemManager()
{
    if (!s_manager) s_manager = new InventoryItemManager();
    return s_manager;
}

void DestroyInventoryItemManager()
{
    delete s_manager;
    s_manager = nullptr;
}
