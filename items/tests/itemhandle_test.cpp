/*
 * Follows the reference counts of item records, through ItemRef handles and through the one
 * controlled ship slot. Items that count their own destruction show when the last count goes.
 */
#include "items/itemhandle.h"

#include <gtest/gtest.h>

#include "items/inventoryitem.h"
#include "oe/paramtable.h"

namespace {

struct CountedItem : GenericInventoryItem {
    explicit CountedItem(int* deaths) : GenericInventoryItem(7, ParameterTable()), deaths(deaths) {}
    ~CountedItem() override { ++*deaths; }
    int* deaths;
};

TEST(ItemRef, TheLastReleaseDestroysTheItemAndReusesTheRecord)
{
    int deaths = 0;
    // The pool is shared by the whole program, so only the difference from this starting value
    // means anything.
    const size_t before = InventoryItemRefsInUse();
    InventoryItemRef* h = NewInventoryItemRef(new CountedItem(&deaths));
    EXPECT_EQ(1, h->m_count);
    EXPECT_EQ(before + 1, InventoryItemRefsInUse());
    {
        ItemRef a = ItemRef::Share(h);
        // The creator's count, a and b make three; moving b into c passes its count on without
        // adding one.
        ItemRef b = a;
        EXPECT_EQ(3, h->m_count);
        ItemRef c = std::move(b);
        EXPECT_EQ(3, h->m_count);
        EXPECT_FALSE(b);
    }
    EXPECT_EQ(1, h->m_count);
    h->Release();
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(before, InventoryItemRefsInUse());
    // The record went back to the head of the pool's free list.
    ItemRef again = ItemRef::New(new CountedItem(&deaths));
    EXPECT_EQ(h, again.Record());
    again.Reset();
    EXPECT_EQ(2, deaths);
    EXPECT_EQ(nullptr, NewInventoryItemRef(nullptr));
}

TEST(ItemRef, ControlledShipHoldsOneCountAndReleasesIt)
{
    int deaths = 0;
    InventoryItemRef* first = NewInventoryItemRef(new CountedItem(&deaths));
    SetControlledShip(first);
    EXPECT_EQ(first, GetControlledShip());
    // Handing the same record over again keeps one count.
    first->AddRef();
    // The call takes over the count it is given. The AddRef above raises it to 2, and dropping the
    // slot's earlier count brings it back to 1.
    SetControlledShip(first);
    EXPECT_EQ(1, first->m_count);
    // Another ship: the first one goes.
    SetControlledShip(NewInventoryItemRef(new CountedItem(&deaths)));
    EXPECT_EQ(1, deaths);
    ReleaseControlledShip();
    EXPECT_EQ(nullptr, GetControlledShip());
    EXPECT_EQ(2, deaths);
    // Releasing an empty slot does nothing, so the death count stays at 2.
    ReleaseControlledShip();
    EXPECT_EQ(2, deaths);
}

}  // namespace
