// What the item tests share: a small inventory the item lookups search (as the scripts'
// lookups do), a log that keeps its lines, and definition helpers on the real store.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "items/inventoryitem.h"
#include "items/inventoryitemmanager.h"
#include "oe/paramtable.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"

namespace itemtest {

// The items the lookups find, by item id; GetFirst/GetNext walk them in id order.
struct Inventory {
    std::map<uint32_t, ItemRef> items;
    std::map<uint32_t, ItemRef>::iterator cursor;
    int lookups = 0;

    static Inventory*& Current()
    {
        static Inventory* s = nullptr;
        return s;
    }
    Inventory()
    {
        Current() = this;
        g_inventoryItemLookups.find = [](uint32_t id) {
            Inventory* inv = Current();
            ++inv->lookups;
            auto it = inv->items.find(id);
            return it == inv->items.end() ? ItemRef() : it->second;
        };
        g_inventoryItemLookups.first = [](uint32_t) {
            Inventory* inv = Current();
            inv->cursor = inv->items.begin();
            return inv->cursor == inv->items.end() ? ItemRef() : inv->cursor->second;
        };
        g_inventoryItemLookups.next = []() {
            Inventory* inv = Current();
            if (inv->cursor == inv->items.end() || ++inv->cursor == inv->items.end()) return ItemRef();
            return inv->cursor->second;
        };
    }
    ~Inventory()
    {
        items.clear();
        g_inventoryItemLookups = InventoryItemLookups();
        Current() = nullptr;
    }
    // Files the item under the id (which it also takes as its item id).
    InventoryItemIF* Add(uint32_t id, ItemRef item, uint32_t container = 0)
    {
        item->m_itemId = id;
        item->m_containerId = container;
        InventoryItemIF* p = item.Get();
        items[id] = std::move(item);
        return p;
    }
};

// Each test header's log class in a namespace of its own: binaries that link several of
// them must not get one class's members for another's.
namespace itemtest {
struct CapturedLog : GameLog {
    std::vector<std::string> lines;
    GameLog* previous;
    CapturedLog() { previous = SetGameLog(this); }
    ~CapturedLog() override { SetGameLog(previous); }
    void Write(const char* text) override { lines.emplace_back(text); }
    size_t Count(const std::string& part) const
    {
        size_t n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
};
}  // namespace itemtest
using itemtest::CapturedLog;

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

inline void Fill(ParameterTable& t, Entries entries)
{
    for (auto& [k, v] : entries) t.SetParameter(k, v);
}

// A parameter table that lives to the end of the test program, as a definition's does (items
// point at its values).
inline ParameterTable& KeptTable(Entries entries)
{
    static std::list<ParameterTable> s_tables;
    Fill(s_tables.emplace_back(), entries);
    return s_tables.back();
}

inline uint32_t Define(InventoryItemManager& m, const char* name, const char* kind, const char* generic,
                       Entries entries, uint32_t id = InventoryItemManager::kNoType)
{
    DefinitionRecord header;
    header.name = name;
    header.className = kind;
    header.genericType = generic;
    ParameterTable t;
    Fill(t, entries);
    return m.AddItemDef(header, t, id);
}

// Writes a's state, reads it into b, and answers whether every byte was reached.
inline bool RoundTrip(InventoryItemIF* a, InventoryItemIF* b)
{
    EventBuf buf;
    buf.BeginWrite();
    a->GetState(buf);
    buf.EndWrite();
    buf.BeginRead();
    b->SetState(buf);
    return buf.m_ptr >= buf.GetLength() - 1;
}

}  // namespace itemtest
