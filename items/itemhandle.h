// Counted handles to inventory items. A handle is a 16-byte record from a shared pool: the
// item and a count. The last release destroys the item and returns the record to the pool.
// The client's controlled ship is such a handle to its ship item.
#pragma once

#include <cstdint>

class InventoryItem {
public:
    virtual ~InventoryItem();
};

struct ItemHandle {
    InventoryItem* item;
    int32_t count;
};

// A new handle holding the item (count 1); the handle owns the item from now on.
ItemHandle* NewItemHandle(InventoryItem* item);
void AddRefItemHandle(ItemHandle* handle);
// Drops one count; at zero the item is destroyed and the record goes back to the pool. Null
// is ignored.
void ReleaseItemHandle(ItemHandle* handle);

// The client's hold on the ship it controls (null when none).
ItemHandle* GetControlledShip();
// Takes the handle over (the caller's count moves to the client); the previous one is released.
void SetControlledShip(ItemHandle* handle);
// Releases the client's hold and clears it.
void ReleaseControlledShip();
