// Object definitions: one ObjectDef per object type (a name, a class, a generic type and the
// definition's parameters, with a prototype built on demand), the loader of the kind
// "object", and ObjectManager, which numbers the types and creates objects of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

#include "oe/object.h"
#include "oe/paramtable.h"

class ObjectDef;
class ObjectManager;

// The class registry as the manager sees it.
class ObjectClassDefs {
public:
    virtual ~ObjectClassDefs();
    // A new definition of the class, owned by the caller, or null for an unknown class.
    virtual ObjectDef* CreateObjectDef(const char* className, const char* genericType) = 0;
};

// Type ids use 15 bits; 0xffff asks for the next free id and answers a failure.
constexpr uint32_t kTypeIdMask = 0x7fff;
constexpr uint32_t kNoTypeId = 0xffff;

class ObjectDef {
public:
    ObjectDef() = default;
    ObjectDef(const ObjectDef&) = delete;
    ObjectDef& operator=(const ObjectDef&) = delete;

    // ---- virtual operations, in table order ----
    // Each factory builds its class's prototype from the parameters.
    virtual void BuildPrototype() = 0;
    // Releases the prototype and destroys the table.
    virtual ~ObjectDef();
    // A new object (one reference for the caller) cloned from the prototype and given the
    // state record, or null when no prototype can be built.
    virtual Object* Instantiate(const _object* state);
    virtual void SetParameter(const char* key, const char* value);
    virtual const char* GetParameter(const char* key);

    // Builds the prototype when missing and stamps it with the type id, class and generic type.
    void LoadPrototype();
    Object* GetPrototype();
    // Takes over the table's entries; rebuilds an existing prototype.
    void ReplaceParameters(ParameterTable& table);
    size_t ReportMemory(MemoryReport& report, const char* name);

    Object* prototype = nullptr;
    ParameterTable parameters;
    int32_t classType = 0;
    int32_t genericType = 0;
    int32_t typeId = 0;
    char* name = nullptr;
};

// Definitions by name, ordered by strcmp; the key is the definition's own name string.
using NameMap = std::map<const char*, ObjectDef*, StrLess>;

class ObjectDefLoader : public ParameterTableLoader {
public:
    explicit ObjectDefLoader(ObjectManager* manager) : m_manager(manager) {}
    ~ObjectDefLoader() override;
    void Clear() override;
    const char* GetName() override { return "object"; }
    void Load(ParameterTable* table, const DefinitionRecord* record) override;

private:
    friend class ObjectManager;
    ObjectManager* m_manager;
};

class ObjectManager {
public:
    // Empty maps; creates and registers this manager's loader.
    ObjectManager();
    ~ObjectManager();
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;

    void SetClassDefs(ObjectClassDefs* defs) { m_classDefs = defs; }
    ObjectClassDefs* GetClassDefs() const { return m_classDefs; }

    // The definition's type id, or 0xffff when its class cannot be made or the id is refused.
    uint32_t AddObjectDef(const DefinitionRecord* record, ParameterTable* table, uint32_t typeId);
    // Names and files the definition; 0xffff takes the number of entries. Ids beyond 15 bits
    // are refused (0xffff, the definition is not filed).
    uint32_t RegisterObjectDef(const char* name, ObjectDef* def, uint32_t typeId);
    Object* CreateObject(const _object* state);
    ObjectDef* GetObjectDef(uint32_t type) const;
    ObjectDef* FindObjectDef(const char* name) const;
    uint32_t ObjectNameToType(const char* name) const;
    const char* TypeToObjectName(uint32_t type) const;
    void FindObjectsByGenericType(int32_t genericType, std::list<ObjectDef*>& out) const;
    void LoadAllPrototypes();
    void Clear();
    size_t ReportMemory(MemoryReport& report, const char* name);

    const std::map<uint32_t, ObjectDef*>& Definitions() const { return m_byType; }

private:
    friend class ObjectDefLoader;
    // Deletes a definition that neither map holds any more (nothing for null).
    void DeleteIfUnreachable(ObjectDef* def);

    ObjectClassDefs* m_classDefs = nullptr;
    std::map<uint32_t, ObjectDef*> m_byType;
    NameMap m_byName;
    ObjectDefLoader* m_loader = nullptr;
};
