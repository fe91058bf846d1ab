/*
 * Keeps item definitions in a map by type id, with a second map from name to id, and makes items
 * from them. Sections reach AddItemDef through the loader that the constructor installs.
 * GetPrototype turns a definition into its single prototype on first use, choosing the class by
 * the registered kind word, and CreateItem clones that prototype. A kind therefore has to be
 * registered before a prototype of it is built, or the generic class is used instead. The id map
 * owns the definitions; the name map only borrows their name strings.
 */
#include "items/inventoryitemmanager.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "items/inventoryitem.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/utils/memoryreport.h"
#include "zr/utils/zrhash.h"

namespace {
InventoryItemManager* s_manager = nullptr;
}

InventoryItemManager::InventoryItemManager()
    : m_loader(BoundDefinitionLoader<InventoryItemManager>::Install<InventoryItemDefLoader>(this))
{
}

void InventoryItemDefLoader::Clear()
{
    if (m_store) m_store->Clear();
}

void InventoryItemDefLoader::Load(ParameterTable* table, const DefinitionRecord* record)
{
    if (m_store && table && record) m_store->AddItemDef(*record, *table, InventoryItemManager::kNoType);
}

InventoryItemManager::~InventoryItemManager()
{
    // The map key and kind.word are one allocation, so it is freed once; clearing the map
    // afterwards compares no keys.
    for (auto& [word, kind] : m_kinds) ZRfree(kind.word);
    m_kinds.clear();
    Clear();
    BoundDefinitionLoader<InventoryItemManager>::Remove(m_loader);
}

void InventoryItemManager::RegisterItemKind(const char* word, InventoryItemCreator creator, int32_t kind)
{
    if (!word) return;
    auto it = m_kinds.find(word);
    if (it != m_kinds.end()) {
        // The stored key stays, so no second copy is made. Prototypes already built keep the class
        // of the earlier creator.
        it->second.number = kind;
        it->second.creator = creator;
        return;
    }
    char* copy = ZRstrdup(word);
    m_kinds.emplace(copy, InventoryItemKind{copy, kind, creator});
}

int32_t InventoryItemManager::KindOf(const char* word) const
{
    auto it = word ? m_kinds.find(word) : m_kinds.end();
    return it == m_kinds.end() ? -1 : it->second.number;
}

uint32_t InventoryItemManager::AddItemDef(const DefinitionRecord& header, ParameterTable& params, uint32_t typeId)
{
    const char* name = header.name ? header.name : "";
    const bool hashed = typeId == kNoType;
    uint32_t id = hashed ? HashBytes(name, static_cast<unsigned>(std::strlen(name)), kHashSeed) : typeId;
    // kNoType is the answer for an unknown name, so no definition may be stored under it; a hash
    // of that value becomes 0.
    if (id == kNoType) id = 0;
    if (hashed) {
        // A repeated name, or another name with the same hash, moves on to the next free id,
        // stepping over kNoType: with 0xFFFFFFFE taken, the next try is 0. In such a clash the ids
        // depend on the order of loading.
        for (auto it = m_byType.find(id); it != m_byType.end(); it = m_byType.find(id)) {
            LogPrintMsg(99, name, it->second->name, id);
            id = id + 1 == kNoType ? 0 : id + 1;
        }
    } else if (auto it = m_byType.find(id); it != m_byType.end()) {
        InventoryItemDef& def = *it->second;
        // The definition keeps its name, kind word and generic type. The parameters are assigned
        // first because the live items below read them from the stored table.
        def.parameters.Assign(params);
        auto [b, e] = LiveItemsByType().equal_range(id);
        for (; b != e; ++b) b->second->ReadParameters(def.parameters);
        return id;
    }
    auto* def = new InventoryItemDef;
    def->parameters.Assign(params);
    def->name = ZRstrdup(name);
    def->kindWord = ZRstrdup(header.className ? header.className : "");
    def->genericType = header.genericType ? std::atoi(header.genericType) : 0;
    def->typeId = id;
    m_byType.emplace(id, def);
    // A name already there now maps to the new id (the key keeps pointing at a live copy).
    auto n = m_byName.find(def->name);
    if (n != m_byName.end()) m_byName.erase(n);
    m_byName.emplace(def->name, id);
    return id;
}

void InventoryItemManager::BuildPrototype(InventoryItemDef& def)
{
    ItemRef item;
    auto k = m_kinds.find(def.kindWord);
    if (k != m_kinds.end() && k->second.creator) {
        item = k->second.creator(def.typeId, def.parameters);
        if (item) item->m_classType = static_cast<uint32_t>(k->second.number);
    } else {
        item = ItemRef::New(new GenericInventoryItem(def.typeId, def.parameters));
    }
    // An empty result from the creator leaves def.prototype unset, so the next request calls the
    // creator again.
    if (!item) return;
    item->m_itemId = 0;
    item->m_classSubtype = static_cast<uint32_t>(def.genericType);
    item->m_typeId = def.typeId;
    def.prototype = item;
}

ItemRef InventoryItemManager::GetPrototype(uint32_t typeId)
{
    auto it = m_byType.find(typeId);
    if (it == m_byType.end()) return ItemRef();
    if (!it->second->prototype) BuildPrototype(*it->second);
    return it->second->prototype;
}

ItemRef InventoryItemManager::CreateItem(uint32_t typeId)
{
    ItemRef proto = GetPrototype(typeId);
    return proto ? proto->Clone() : ItemRef();
}

void InventoryItemManager::LoadAllPrototypes()
{
    for (auto& [id, def] : m_byType)
        if (!def->prototype) BuildPrototype(*def);
}

uint32_t InventoryItemManager::ItemNameToType(const char* name) const
{
    auto it = name ? m_byName.find(name) : m_byName.end();
    return it == m_byName.end() ? kNoType : it->second;
}

const InventoryItemDef* InventoryItemManager::FindDef(uint32_t typeId) const
{
    // The pointer stays good until Clear, the one place that deletes definitions.
    auto it = m_byType.find(typeId);
    return it == m_byType.end() ? nullptr : it->second;
}

const char* InventoryItemManager::ItemTypeToName(uint32_t typeId) const
{
    const InventoryItemDef* def = FindDef(typeId);
    return def ? def->name : nullptr;
}

const char* InventoryItemManager::GetParameter(uint32_t typeId, const char* key) const
{
    const InventoryItemDef* def = FindDef(typeId);
    return def ? def->parameters.GetParameter(key) : nullptr;
}

void InventoryItemManager::Clear()
{
    // Emptied before the names are freed, since its keys are those very strings.
    m_byName.clear();
    for (auto& [id, def] : m_byType) {
        def->prototype.Reset();
        ZRfree(def->name);
        ZRfree(def->kindWord);
        delete def;
    }
    m_byType.clear();
}

size_t InventoryItemManager::ReportMemory(MemoryReport& report, const char* prefix) const
{
    size_t total = 0;
    const std::string pre = prefix ? prefix : "";
    for (auto& [id, def] : m_byType) {
        const std::string p = pre + "[" + def->name + "]";
        size_t sum = def->parameters.ReportMemory(report, (p + ".params").c_str());
        // The extra byte is the terminator: a name of 5 letters counts as 6.
        sum += report.Add(p + ".name", std::strlen(def->name) + 1);
        sum += report.Add(p + ".classname", std::strlen(def->kindWord) + 1);
        total += report.Add(p, sum + 56);
    }
    return total + report.Add(pre, 72);
}

InventoryItemManager* GetInventoryItemManager()
{
    // After DestroyInventoryItemManager the next call builds a new store, whose kinds have to be
    // registered again.
    if (!s_manager) s_manager = new InventoryItemManager();
    return s_manager;
}

void DestroyInventoryItemManager()
{
    delete s_manager;
    s_manager = nullptr;
}
