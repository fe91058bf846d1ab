// Counted references to inventory items. A reference is a 16-byte record from a shared pool:
// the item and a count. A new item is handed out in a record of count 1; the release that
// brings the count to 0 deletes the item and returns the record to the pool.
//
// InventoryItemRef is the record itself (what the scripts' handles and the engine's
// structures point at); ItemRef is the C++ value that holds one count of a record (copying
// adds one, destruction releases one). Every operation that hands out an item returns an
// ItemRef; an empty ItemRef means no item.
//
// The client's controlled ship is such a reference to its ship item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

class InventoryItemIF;

struct InventoryItemRef {
    InventoryItemIF* m_item;
    int32_t m_count;

    void AddRef() { ++m_count; }
    // The release that reaches 0 deletes the item and gives the record back to the pool.
    void Release();
};
static_assert(sizeof(InventoryItemRef) == 16, "a reference is one record of the 16-byte pool");

// A new record holding the item with count 1; the record owns the item from now on. Null
// for a null item.
InventoryItemRef* NewInventoryItemRef(InventoryItemIF* item);
// Records in use (taken from the pool and not yet released to 0).
size_t InventoryItemRefsInUse();

class ItemRef {
public:
    ItemRef() = default;
    // Takes over one count of the record (a fresh record of count 1, or a count the caller added).
    static ItemRef Adopt(InventoryItemRef* ref) { return ItemRef(ref); }
    // Adds a count of the record.
    static ItemRef Share(InventoryItemRef* ref)
    {
        if (ref) ref->AddRef();
        return ItemRef(ref);
    }
    // A new record of count 1 over a new item.
    static ItemRef New(InventoryItemIF* item) { return ItemRef(NewInventoryItemRef(item)); }

    ItemRef(const ItemRef& o) : m_ref(o.m_ref) { if (m_ref) m_ref->AddRef(); }
    ItemRef(ItemRef&& o) noexcept : m_ref(std::exchange(o.m_ref, nullptr)) {}
    ItemRef& operator=(ItemRef o) noexcept
    {
        std::swap(m_ref, o.m_ref);
        return *this;
    }
    ~ItemRef() { Reset(); }

    void Reset()
    {
        if (InventoryItemRef* r = std::exchange(m_ref, nullptr)) r->Release();
    }
    // Gives the count up to the caller (who releases it later).
    InventoryItemRef* Detach() { return std::exchange(m_ref, nullptr); }

    InventoryItemRef* Record() const { return m_ref; }
    InventoryItemIF* Get() const { return m_ref ? m_ref->m_item : nullptr; }
    InventoryItemIF* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    explicit ItemRef(InventoryItemRef* ref) : m_ref(ref) {}
    InventoryItemRef* m_ref = nullptr;
};

// The client's hold on the ship it controls (null when none).
InventoryItemRef* GetControlledShip();
// Takes one count of the record (the caller's count moves to the client); the previous one
// is released.
void SetControlledShip(InventoryItemRef* ref);
// Releases the client's hold and clears it.
void ReleaseControlledShip();
