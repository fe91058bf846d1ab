#include "items/itemhandle.h"

#include <gtest/gtest.h>

namespace {

struct CountedItem : InventoryItem {
    explicit CountedItem(int* deaths) : deaths(deaths) {}
    ~CountedItem() override { ++*deaths; }
    int* deaths;
};

TEST(ItemHandle, TheLastReleaseDestroysTheItemAndReusesTheRecord)
{
    int deaths = 0;
    ItemHandle* h = NewItemHandle(new CountedItem(&deaths));
    EXPECT_EQ(1, h->count);
    AddRefItemHandle(h);
    ReleaseItemHandle(h);
    EXPECT_EQ(0, deaths);
    ReleaseItemHandle(h);
    EXPECT_EQ(1, deaths);
    // The record went back to the head of the pool's free list.
    ItemHandle* again = NewItemHandle(new CountedItem(&deaths));
    EXPECT_EQ(h, again);
    ReleaseItemHandle(again);
    ReleaseItemHandle(nullptr);
    EXPECT_EQ(2, deaths);
}

TEST(ItemHandle, ControlledShipHoldsOneCountAndReleasesIt)
{
    int deaths = 0;
    ItemHandle* first = NewItemHandle(new CountedItem(&deaths));
    SetControlledShip(first);
    EXPECT_EQ(first, GetControlledShip());
    // Handing the same handle over again keeps one count.
    AddRefItemHandle(first);
    SetControlledShip(first);
    EXPECT_EQ(1, first->count);
    // Another ship: the first one goes.
    ItemHandle* second = NewItemHandle(new CountedItem(&deaths));
    SetControlledShip(second);
    EXPECT_EQ(1, deaths);
    ReleaseControlledShip();
    EXPECT_EQ(nullptr, GetControlledShip());
    EXPECT_EQ(2, deaths);
    ReleaseControlledShip();
    EXPECT_EQ(2, deaths);
}

}  // namespace
