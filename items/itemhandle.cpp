#include "items/itemhandle.h"

#include <new>

#include "zr/kernel/fsa_alloc.h"

static_assert(sizeof(ItemHandle) == 16, "a handle is one record of the 16-byte pool");

namespace {
using HandlePool = FSA_Alloc<16, 256>;
ItemHandle* s_controlledShip = nullptr;
}  // namespace

InventoryItem::~InventoryItem() = default;

ItemHandle* NewItemHandle(InventoryItem* item)
{
    return new (HandlePool::Alloc()) ItemHandle{item, 1};
}

void AddRefItemHandle(ItemHandle* handle)
{
    if (handle)
        ++handle->count;
}

void ReleaseItemHandle(ItemHandle* handle)
{
    if (!handle || --handle->count > 0)
        return;
    delete handle->item;
    HandlePool::Free(handle);
}

ItemHandle* GetControlledShip() { return s_controlledShip; }

void SetControlledShip(ItemHandle* handle)
{
    if (handle == s_controlledShip) {
        ReleaseItemHandle(handle);  // the client already holds it: keep one count
        return;
    }
    ItemHandle* old = s_controlledShip;
    s_controlledShip = handle;
    ReleaseItemHandle(old);
}

void ReleaseControlledShip()
{
    ItemHandle* old = s_controlledShip;
    s_controlledShip = nullptr;
    ReleaseItemHandle(old);
}
