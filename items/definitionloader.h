// The link between a definition store and its loader (InventoryItemDefLoader, AddOnDefLoader).
// The loader registry owns the loader and may delete it before the store goes (the store then
// no longer holds it); a store that goes first unlinks and deletes it. Store::m_loader points
// at the store's loader class, which derives from this one and is a friend of the store.
#pragma once

#include "oe/paramtable.h"

template <class Store>
class BoundDefinitionLoader : public ParameterTableLoader {
public:
    ~BoundDefinitionLoader() override
    {
        if (m_store && m_store->m_loader == this) m_store->m_loader = nullptr;
    }

    // Registers a new loader of the store.
    template <class Loader>
    static Loader* Install(Store* store)
    {
        auto* loader = new Loader(store);
        ParameterTableLoader::Register(loader);
        return loader;
    }
    // The store's side of its end: unlinks and deletes the loader when the registry still has it.
    template <class Loader>
    static void Remove(Loader*& loader)
    {
        Loader* l = loader;
        if (!l) return;
        loader = nullptr;
        ParameterTableLoader::Unregister(l);
        l->m_store = nullptr;
        delete l;
    }

protected:
    explicit BoundDefinitionLoader(Store* store) : m_store(store) {}
    Store* m_store;
};
