// Definition parameters: an ordered table of owned key/value strings, and the registry of
// loaders that turn a definition section of one kind into what the program keeps.
#pragma once

#include <cstddef>
#include <cstring>
#include <map>

struct MemoryReport;

struct StrLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

class ParameterTable {
public:
    using Map = std::map<const char*, const char*, StrLess>;

    ParameterTable() = default;
    ~ParameterTable();
    ParameterTable(const ParameterTable&) = delete;
    ParameterTable& operator=(const ParameterTable&) = delete;

    // Ignored for a null key or value and for an empty value; replaces an existing value.
    void SetParameter(const char* key, const char* value);
    // The value, or null.
    const char* GetParameter(const char* key) const;
    void Clear();
    // Clears this table and takes over the source's entries (the source is left empty).
    void Assign(ParameterTable& source);
    size_t ReportMemory(MemoryReport& report, const char* name) const;

    size_t Size() const { return m_map.size(); }
    const Map& Entries() const { return m_map; }

private:
    Map m_map;
};

// The definition record handed to a loader.
struct DefinitionRecord {
    const char* name = nullptr;
    const char* className = nullptr;
    const char* genericType = nullptr;
};

class ParameterTableLoader {
public:
    virtual ~ParameterTableLoader();
    // Forgets everything loaded.
    virtual void Clear() = 0;
    // The kind word this loader handles.
    virtual const char* GetName() = 0;
    virtual void Load(ParameterTable* table, const DefinitionRecord* record) = 0;

    // Appends the loader to the global list (created on first use; null only creates it).
    static void Register(ParameterTableLoader* loader);
    // The first loader of that kind loads the definition: true; false when no loader has the
    // kind or the record misses its name, class name or generic-type word.
    static bool DefineEntity(const char* kind, const DefinitionRecord* record, ParameterTable* table);
    // Deletes every registered loader and the list.
    static void DestroyAll();
    // Unlinks one loader without deleting it (for loaders that die before the list).
    static void Unregister(ParameterTableLoader* loader);
};
