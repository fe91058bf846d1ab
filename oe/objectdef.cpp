/*
 * Builds objects from named definitions and keeps the tables that find those definitions by type
 * id and by name. A loaded record reaches AddObjectDef through the loader, which either refreshes
 * the parameters of a known name or has the class registry make a new definition and files it in
 * both maps. CreateObject then looks the type up and clones the definition's prototype, which is
 * built on first use. The manager owns the filed definitions and their name strings, and the name
 * map's keys point into those strings, so an entry has to leave the map before its name is freed.
 */
#include "oe/objectdef.h"

#include <string>

#include "oe/octree.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/utils/memoryreport.h"

ObjectClassDefs::~ObjectClassDefs() = default;

// ---- ObjectDef ------------------------------------------------------------------------------

ObjectDef::~ObjectDef()
{
    if (prototype) prototype->Release();
    prototype = nullptr;
}

// BuildPrototype may leave the prototype null; nothing is stamped then, and the next call tries
// again.
void ObjectDef::LoadPrototype()
{
    if (prototype) return;
    BuildPrototype();
    if (prototype) {
        prototype->type = static_cast<uint32_t>(typeId);
        prototype->classType = classType;
        prototype->genericType = genericType;
    }
}

Object* ObjectDef::GetPrototype()
{
    LoadPrototype();
    return prototype;
}

Object* ObjectDef::Instantiate(const _object* state)
{
    LoadPrototype();
    if (!prototype) return nullptr;
    Object* obj = prototype->Clone();
    // The caller's reference is taken before the state is applied, so a reference taken and
    // dropped inside SetState cannot be the last one.
    obj->AddRef();
    obj->SetState(state);
    return obj;
}

void ObjectDef::SetParameter(const char* key, const char* value) { parameters.SetParameter(key, value); }

const char* ObjectDef::GetParameter(const char* key) { return parameters.GetParameter(key); }

void ObjectDef::ReplaceParameters(ParameterTable& table)
{
    parameters.Assign(table);
    // Calls BuildPrototype directly, because LoadPrototype returns at once when a prototype
    // exists. Without one, nothing is built until it is first asked for.
    if (prototype) BuildPrototype();
}

size_t ObjectDef::ReportMemory(MemoryReport& report, const char* n)
{
    std::string base(n);
    size_t total = 0;
    if (prototype) total += prototype->ReportMemory(report, (base + ".prototype").c_str());
    total += parameters.ReportMemory(report, (base + ".params").c_str());
    total += report.Add(base + ".object_name", name ? std::strlen(name) + 1 : 0);
    return report.Add(base, total);
}

// ---- ObjectDefLoader ------------------------------------------------------------------------

ObjectDefLoader::~ObjectDefLoader()
{
    // Keeps the manager from deleting a loader that has already gone. In the manager's own
    // destructor m_manager is nulled first, so this does nothing there.
    if (m_manager && m_manager->m_loader == this) m_manager->m_loader = nullptr;
}

void ObjectDefLoader::Clear()
{
    if (m_manager) m_manager->Clear();
}

void ObjectDefLoader::Load(ParameterTable* table, const DefinitionRecord* record)
{
    if (m_manager) m_manager->AddObjectDef(record, table, kNoTypeId);
}

// ---- ObjectManager --------------------------------------------------------------------------

ObjectManager::ObjectManager()
{
    m_loader = new ObjectDefLoader(this);
    ParameterTableLoader::Register(m_loader);
}

ObjectManager::~ObjectManager()
{
    // The game layer's hooks no longer name types through this manager.
    if (GetGameClassHooks().names == this) {
        GameClassHooks hooks = GetGameClassHooks();
        hooks.names = nullptr;
        InstallGameClassHooks(hooks);
    }
    Clear();
    if (m_loader) {
        ParameterTableLoader::Unregister(m_loader);
        m_loader->m_manager = nullptr;
        delete m_loader;
        m_loader = nullptr;
    }
}

// A known name keeps its definition, class and id, and only the parameters change: if "crate" has
// id 5 and is loaded again with id 9, the answer is still 5.
uint32_t ObjectManager::AddObjectDef(const DefinitionRecord* record, ParameterTable* table, uint32_t typeId)
{
    if (!record || !record->name) return kNoTypeId;
    uint32_t result;
    ObjectDef* def = FindObjectDef(record->name);
    if (def) {
        result = static_cast<uint32_t>(def->typeId);
    } else {
        if (!m_classDefs) return kNoTypeId;
        def = m_classDefs->CreateObjectDef(record->className, record->genericType);
        if (!def) return kNoTypeId;
        result = RegisterObjectDef(record->name, def, typeId);
        if (result == kNoTypeId) {
            // Refused definitions were never filed, so they still belong to this method.
            delete def;
            return kNoTypeId;
        }
    }
    // A null table stands for an empty one, so earlier parameters do not survive a reload without
    // any.
    ParameterTable empty;
    def->ReplaceParameters(table ? *table : empty);
    return result;
}

uint32_t ObjectManager::RegisterObjectDef(const char* name, ObjectDef* def, uint32_t typeId)
{
    if (!name || !def) return kNoTypeId;
    // The count is a free id as long as ids run from 0 without gaps: with 0, 1 and 2 filed, the
    // next is 3.
    if (typeId == kNoTypeId) typeId = static_cast<uint32_t>(m_byType.size());
    // 32767 is the last id accepted. Refusing comes before the definition is touched, so the
    // caller gets it back unchanged.
    if (typeId > kTypeIdMask) {
        // Type ids travel in 15 bits: a larger one could never be found again.
        LogPrintfLevel(1, "object def %s: type id %u out of range\n", name, typeId);
        return kNoTypeId;
    }
    // Copied before the old name is freed, since the argument may be that very string.
    char* copy = ZRstrdup(name);
    // An earlier definition of this id loses its id entry but stays reachable by its name.
    // A definition registered again under a new name gives up its old name entry.
    if (def->name) {
        auto n = m_byName.find(def->name);
        if (n != m_byName.end() && n->second == def) m_byName.erase(n);
        ZRfree(def->name);
    }
    def->name = copy;
    ObjectDef* replacedById = nullptr;
    if (auto t = m_byType.find(typeId); t != m_byType.end() && t->second != def) replacedById = t->second;
    m_byType[typeId] = def;
    def->typeId = static_cast<int32_t>(typeId);
    ObjectDef* replacedByName = nullptr;
    auto n = m_byName.find(def->name);
    if (n != m_byName.end()) {
        if (n->second != def) replacedByName = n->second;
        m_byName.erase(n);  // the key string is the definition's own
    }
    m_byName.emplace(def->name, def);
    // A definition that lost both its entries can no longer be found, nor cleared: it goes.
    DeleteIfUnreachable(replacedById);
    // One definition can lose both entries at once; a second check would then touch a deleted
    // object.
    if (replacedByName != replacedById) DeleteIfUnreachable(replacedByName);
    return typeId;
}

void ObjectManager::DeleteIfUnreachable(ObjectDef* def)
{
    if (!def) return;
    for (auto& [id, d] : m_byType)
        if (d == def) return;
    for (auto& [key, d] : m_byName)
        if (d == def) return;
    // The name came from ZRstrdup and ~ObjectDef leaves it alone, so it is freed here.
    ZRfree(def->name);
    def->name = nullptr;
    delete def;
}

Object* ObjectManager::CreateObject(const _object* state)
{
    if (!state) return nullptr;
    ObjectDef* def = GetObjectDef(state->type);
    return def ? def->Instantiate(state) : nullptr;
}

ObjectDef* ObjectManager::GetObjectDef(uint32_t type) const
{
    // Bit 15 is masked off, so 0x8005 finds the definition with id 5.
    auto it = m_byType.find(type & kTypeIdMask);
    return it == m_byType.end() ? nullptr : it->second;
}

ObjectDef* ObjectManager::FindObjectDef(const char* name) const
{
    if (!name) return nullptr;
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

uint32_t ObjectManager::ObjectNameToType(const char* name) const
{
    ObjectDef* def = FindObjectDef(name);
    return def ? static_cast<uint32_t>(def->typeId) : kNoTypeId;
}

const char* ObjectManager::TypeToObjectName(uint32_t type) const
{
    ObjectDef* def = GetObjectDef(type);
    return def && def->name ? def->name : "unknown";
}

// Appends in id order and leaves what the list already holds.
void ObjectManager::FindObjectsByGenericType(int32_t genericType, std::list<ObjectDef*>& out) const
{
    for (auto& [id, def] : m_byType)
        if (def->genericType == genericType) out.push_back(def);
}

void ObjectManager::LoadAllPrototypes()
{
    for (auto& [id, def] : m_byType) def->LoadPrototype();
}

void ObjectManager::Clear()
{
    // Every definition once, also one whose id entry a later definition took over.
    std::map<ObjectDef*, bool> seen;
    for (auto& [id, def] : m_byType) seen[def] = true;
    for (auto& [key, def] : m_byName) seen[def] = true;
    // Emptied before the names are freed, because the keys are those strings.
    m_byName.clear();
    m_byType.clear();
    for (auto& [def, unused] : seen) {
        ZRfree(def->name);
        def->name = nullptr;
        delete def;
    }
}

size_t ObjectManager::ReportMemory(MemoryReport& report, const char* n)
{
    std::string base(n);
    size_t total = 0;
    for (auto& [id, def] : m_byType)
        total += def->ReportMemory(report, (base + "[" + (def->name ? def->name : "") + "]").c_str());
    return report.Add(base, total);
}
