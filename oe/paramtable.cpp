/*
 * Keeps definition parameters as heap copies of strings, and routes a definition to the loader of
 * its kind. A table owns the keys and values in its map: they are made with ZRstrdup and go back
 * through ZRfree when replaced or cleared. Loaders stand in one process-wide list in order of
 * registration; DefineEntity uses the first whose name matches, and DestroyAll deletes those still
 * listed.
 */
#include "oe/paramtable.h"

#include <string>
#include <vector>

#include "zr/kernel/zrmalloc.h"
#include "zr/utils/memoryreport.h"

ParameterTable::~ParameterTable() { Clear(); }

void ParameterTable::SetParameter(const char* key, const char* value)
{
    if (!key || !value || !*value) return;
    auto it = m_map.find(key);
    if (it != m_map.end()) {
        ZRfree(const_cast<char*>(it->second));
        it->second = ZRstrdup(value);
        return;
    }
    m_map.emplace(ZRstrdup(key), ZRstrdup(value));
}

const char* ParameterTable::GetParameter(const char* key) const
{
    if (!key) return nullptr;
    auto it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
}

void ParameterTable::Clear()
{
    for (auto& [k, v] : m_map) {
        // The map compares keys by their text, so nothing may look a key up between these frees
        // and the clear after the loop.
        ZRfree(const_cast<char*>(k));
        ZRfree(const_cast<char*>(v));
    }
    m_map.clear();
}

void ParameterTable::Assign(ParameterTable& source)
{
    if (&source == this) return;
    Clear();
    m_map.swap(source.m_map);
}

size_t ParameterTable::ReportMemory(MemoryReport& report, const char* name) const
{
    size_t bytes = 24;
    // The 2 counts both terminators: "mass" with "10" adds 4 + 2 + 2 = 8 bytes.
    for (auto& [k, v] : m_map) bytes += std::strlen(k) + std::strlen(v) + 2;
    return report.Add(name, bytes);
}

// ---- loader registry ------------------------------------------------------------------------

namespace {
std::vector<ParameterTableLoader*>* s_loaders = nullptr;
}

ParameterTableLoader::~ParameterTableLoader() = default;

void ParameterTableLoader::Register(ParameterTableLoader* loader)
{
    if (!s_loaders) s_loaders = new std::vector<ParameterTableLoader*>;
    if (loader) s_loaders->push_back(loader);
}

void ParameterTableLoader::Unregister(ParameterTableLoader* loader)
{
    if (!s_loaders) return;
    for (auto it = s_loaders->begin(); it != s_loaders->end(); ++it)
        if (*it == loader) {
            s_loaders->erase(it);
            return;
        }
}

bool ParameterTableLoader::DefineEntity(const char* kind, const DefinitionRecord* record, ParameterTable* table)
{
    if (!s_loaders || !kind) return false;
    for (ParameterTableLoader* l : *s_loaders) {
        if (std::strcmp(l->GetName(), kind) != 0) continue;
        if (!record || !record->name || !record->className || !record->genericType) return false;
        l->Load(table, record);
        return true;
    }
    return false;
}

void ParameterTableLoader::DestroyAll()
{
    if (!s_loaders) return;
    std::vector<ParameterTableLoader*>* list = s_loaders;
    // Detached before the deletes, so that a loader whose destructor calls Unregister finds no
    // list instead of erasing from the vector being walked.
    s_loaders = nullptr;
    for (ParameterTableLoader* l : *list) delete l;
    delete list;
}
