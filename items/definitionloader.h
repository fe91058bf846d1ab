// A definition loader bound to one store: every section of the store's kind (Store::kSectionKind)
// goes to Store::LoadSection. The loader registry owns it and may delete it before the store
// goes (the store then no longer holds it); a store that goes first unlinks and deletes it.
#pragma once

#include "oe/paramtable.h"

template <class Store>
class BoundDefinitionLoader : public ParameterTableLoader {
public:
    explicit BoundDefinitionLoader(Store* store) : m_store(store) {}
    ~BoundDefinitionLoader() override
    {
        if (m_store && m_store->m_loader == this) m_store->m_loader = nullptr;
    }
    void Clear() override
    {
        if (m_store) m_store->Clear();
    }
    const char* GetName() override { return Store::kSectionKind; }
    void Load(ParameterTable* table, const DefinitionRecord* record) override
    {
        if (m_store && table && record) m_store->LoadSection(*table, *record);
    }

    // Registers a new loader of the store.
    static BoundDefinitionLoader* Install(Store* store)
    {
        auto* loader = new BoundDefinitionLoader(store);
        ParameterTableLoader::Register(loader);
        return loader;
    }
    // The store's side of its end: unlinks and deletes the loader when the registry still has it.
    static void Remove(BoundDefinitionLoader*& loader)
    {
        BoundDefinitionLoader* l = loader;
        if (!l) return;
        loader = nullptr;
        ParameterTableLoader::Unregister(l);
        l->m_store = nullptr;
        delete l;
    }

private:
    Store* m_store;
};
