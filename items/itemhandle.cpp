/*
 * Creates and releases the counted records, keeping the number in use and the controlled ship in
 * file-level state.
 */
#include "items/itemhandle.h"

#include <new>

#include "items/inventoryitem.h"
#include "zr/kernel/fsa_alloc.h"

namespace {
using HandlePool = FSA_Alloc<16, 256>;
InventoryItemRef* s_controlledShip = nullptr;
size_t s_inUse = 0;
}  // namespace

InventoryItemRef* NewInventoryItemRef(InventoryItemIF* item)
{
    if (!item) return nullptr;
    ++s_inUse;
    return new (HandlePool::Alloc()) InventoryItemRef{item, 1};
}

size_t InventoryItemRefsInUse() { return s_inUse; }

void InventoryItemRef::Release()
{
    if (--m_count > 0) return;
    InventoryItemIF* item = m_item;
    // Cleared before the delete, so the item's destructor finds no item through this record.
    m_item = nullptr;
    delete item;
    --s_inUse;
    HandlePool::Free(this);
}

InventoryItemRef* GetControlledShip() { return s_controlledShip; }

void SetControlledShip(InventoryItemRef* ref)
{
    if (ref == s_controlledShip) {
        if (ref) ref->Release();  // the client already holds it: keep one count
        return;
    }
    InventoryItemRef* old = s_controlledShip;
    // Switched before the release, which may delete the old ship; code run by that delete already
    // sees the new one.
    s_controlledShip = ref;
    if (old) old->Release();
}

void ReleaseControlledShip()
{
    InventoryItemRef* old = s_controlledShip;
    s_controlledShip = nullptr;
    if (old) old->Release();
}
