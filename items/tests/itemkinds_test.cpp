/*
 * Covers what storage, mission and general items add to the generic item: cargo figures, carried
 * data, their own texts and price, stricter stacking, and the state they send over the wire. Most
 * steps go through Do with an item command, whose arguments must have the type that command reads.
 * For the state tests, RoundTrip writes one item's state into a buffer and reads it into a second
 * item of the same class, which is then inspected.
 */
#include "items/itemkinds.h"

#include <gtest/gtest.h>

#include <string>

#include "items/tests/itemtestsupport.h"
#include "zr/encode/encodebuffer.h"

using namespace itemtest;

namespace {

// Builds an item of the class directly, without a store, so its class type and subtype are not set
// from a definition here.
template <typename T>
ItemRef Make(Entries entries = {}, uint32_t type = 11)
{
    return ItemRef::New(new T(type, KeptTable(entries)));
}


TEST(StorageItem, CapacityGrowsWithTheStack)
{
    ItemRef hold = Make<StorageItem>({{"Cargo", "100"}, {"PurchaseAmount", "50"}});
    int32_t cap = 0;
    struct Case {
        double q;
        // Above one unit, each further unit adds PurchaseAmount: 3 gives 100 + 2 x 50 = 200, and
        // 2.5 gives 175, so the fraction counts. At one unit or below the capacity stays at Cargo.
        int32_t want;
    } cases[] = {{3, 200}, {0.5, 100}, {1, 100}, {0, 100}, {2.5, 175}};
    for (const Case& c : cases) {
        hold->m_quantity = c.q;
        EXPECT_EQ(hold->Do(ITEM_GET_MAX_CARGO, &cap), 1u);
        EXPECT_EQ(cap, c.want) << c.q;
    }
    ItemRef bare = Make<StorageItem>();
    bare->Do(ITEM_GET_MAX_CARGO, &cap);
    EXPECT_EQ(cap, -1) << "no Cargo: -1";
}

TEST(StorageItem, CargoInUseCountsWhatTheScriptsListInIt)
{
    Inventory inv;
    // The inventory keeps the handle and returns a plain pointer, which is good only as long as
    // inv holds the item.
    InventoryItemIF* hold = inv.Add(10, Make<StorageItem>({{"Cargo", "100"}}));
    InventoryItemIF* ore = inv.Add(11, Make<GenericInventoryItem>({{"Volume", "3"}}), 10);
    ore->m_quantity = 4.5;  // 4 whole units
    inv.Add(12, Make<GenericInventoryItem>({{"Volume", "2"}}), 10);
    inv.Add(13, Make<GenericInventoryItem>({{"Volume", "50"}}), 99);  // elsewhere
    int32_t used = -1;
    EXPECT_EQ(hold->Do(ITEM_GET_CUR_CARGO, &used), 1u);
    // The ore counts with its whole units, 4 x 3 = 12, and the second item adds 1 x 2, giving 14.
    // The item in container 99 is left out.
    EXPECT_EQ(used, 4 * 3 + 2);
    // An id of 0 also stands for "in no container", so a hold without an id must not claim the
    // items that lie outside any container.
    hold->m_itemId = 0;
    hold->Do(ITEM_GET_CUR_CARGO, &used);
    EXPECT_EQ(used, 0) << "an item without an id holds nothing";
}

TEST(StorageItem, LocationDataAndStackingRules)
{
    ItemRef hold = Make<StorageItem>({{"LongDesc", "A hold"}});
    // The location is passed by address for setting as well as for getting, unlike a price, which
    // is passed by value.
    const uint32_t where = 77;
    EXPECT_EQ(hold->Do(ITEM_SET_STORAGE_LOCATION, &where), 1u);
    uint32_t got = 0;
    hold->Do(ITEM_GET_STORAGE_LOCATION, &got);
    EXPECT_EQ(got, 77u);
    hold->Do(ITEM_SET_DATA, "manifest");
    const char* before = nullptr;
    hold->Do(ITEM_GET_DATA, &before);
    hold->Do(ITEM_SET_DATA, "manifest");
    const char* after = nullptr;
    hold->Do(ITEM_GET_DATA, &after);
    // This compares addresses, not texts: setting equal text must keep the stored string, so the
    // pointer handed out earlier stays the current one.
    EXPECT_EQ(before, after) << "the same text changes nothing";
    std::string ext;
    EXPECT_EQ(hold->Do(ITEM_GET_EXTENDED_DESC, &ext), 1u);
    EXPECT_EQ(ext, "A hold");
    // The copy is taken after location and data were set, so the zero and the null checked at the
    // end show that Clone does not carry them over.
    ItemRef other = hold->Clone();
    // Type and container match, so a generic item would merge here; storage items refuse to stack
    // and to split even so.
    EXPECT_EQ(hold->Merge(other.Get(), 1), 0u);
    hold->m_quantity = 5;
    EXPECT_FALSE(hold->Split(2));
    auto* copy = static_cast<StorageItem*>(other.Get());
    EXPECT_EQ(copy->m_storageLocation, 0u);
    EXPECT_EQ(copy->m_storagedata, nullptr);
}

TEST(MissionItem, HasNoExtendedDescriptionAndCarriesItsData)
{
    ItemRef m = Make<MissionItem>({{"LongDesc", "Secret"}});
    std::string ext = "-";
    EXPECT_EQ(m->Do(ITEM_GET_EXTENDED_DESC, &ext), 0u);
    EXPECT_EQ(ext, "-");
    EXPECT_EQ(m->Do(ITEM_SET_DATA, "step 3"), 1u);
    // Cloned once the data is set: the copy starts with null, and only the round trip below brings
    // the text across.
    ItemRef back = m->Clone();
    const char* data = "x";
    back->Do(ITEM_GET_DATA, &data);
    EXPECT_EQ(data, nullptr) << "a copy starts without data";
    EXPECT_TRUE(RoundTrip(m.Get(), back.Get()));
    back->Do(ITEM_GET_DATA, &data);
    EXPECT_STREQ(data, "step 3");
    EXPECT_FALSE(m->Split(1));
}

TEST(MissionItem, LongDataIsCutAtTheReadersLimit)
{
    ItemRef m = Make<MissionItem>(), back = Make<MissionItem>();
    // The setter accepts the long text, and the cut shows only after the state has been read back
    // by the other item.
    const std::string big(20000, 'm');
    m->Do(ITEM_SET_DATA, big.c_str());
    RoundTrip(m.Get(), back.Get());
    const char* data = nullptr;
    back->Do(ITEM_GET_DATA, &data);
    EXPECT_EQ(std::string(data).size(), size_t(kMissionDataMax));
}

TEST(GeneralItem, OwnTextsPriceAndTheirRoundTrip)
{
    ItemRef g = Make<GeneralItem>({{"Name", "from the definition"}, {"Volume", "4"}, {"Mass", "1.25"}});
    const char* text = nullptr;
    // Only the texts of the definition are ignored; its volume and mass still apply, as the next
    // check and the mass after the round trip show.
    EXPECT_EQ(g->Do(ITEM_GET_NAME, &text), 0u) << "the definition's texts are not used";
    EXPECT_EQ(g->m_volume, 4u);
    g->Do(ITEM_SET_NAME, "Gem");
    g->Do(ITEM_SET_DESC, "Shiny");
    g->Do(ITEM_SET_ICON, "gem.png");
    g->Do(ITEM_SET_PRICE, 250);
    // The receiving item is built from an empty table and starts with volume 1 and mass 0, so the
    // 6 and the 1.25 found there must have travelled in the state.
    g->m_volume = 6;
    ItemRef back = Make<GeneralItem>();
    EXPECT_TRUE(RoundTrip(g.Get(), back.Get()));
    auto* b = static_cast<GeneralItem*>(back.Get());
    // Data that was never set is null before the trip and a real string after it, so a reader
    // cannot test for null to learn whether data was given.
    EXPECT_STREQ(b->m_data, "(null)") << "missing data travels as the text (null)";
    EXPECT_STREQ(b->m_name, "Gem");
    EXPECT_STREQ(b->m_desc, "Shiny");
    EXPECT_STREQ(b->m_longDesc, "");
    EXPECT_STREQ(b->m_icon, "gem.png");
    EXPECT_EQ(b->m_price, 250);
    EXPECT_EQ(b->m_volume, 6u);
    EXPECT_FLOAT_EQ(b->m_mass, 1.25f);
    // Addresses are compared: the text pointer must lead to the item's own storage, not to a
    // buffer that belongs to the read.
    EXPECT_EQ(b->m_name, b->m_ownName) << "texts point at the item's own copies";
}

TEST(GeneralItem, MergeComparesMassDataNameAndDescription)
{
    // A null argument leaves the text unset, which is kept apart from setting it to the empty
    // string.
    auto make = [](const char* name, const char* desc, const char* icon, const char* data) {
        ItemRef g = Make<GeneralItem>({{"Mass", "2"}});
        if (name) g->Do(ITEM_SET_NAME, name);
        if (desc) g->Do(ITEM_SET_DESC, desc);
        if (icon) g->Do(ITEM_SET_ICON, icon);
        if (data) g->Do(ITEM_SET_DATA, data);
        return g;
    };
    ItemRef base = make("Gem", "Shiny", "a.png", nullptr);
    struct Case {
        ItemRef other;
        uint32_t want;
        const char* what;
    } cases[] = {
        {make("Gem", "Shiny", "b.png", nullptr), 1, "icons may differ"},
        {make("Gem", "Dull", "a.png", nullptr), 0, "another description"},
        {make("Gem", "Shiny", "a.png", "(null)"), 1, "missing data is the text (null)"},
        {make("Gem", "Shiny", "a.png", "x"), 0, "other data"},
        {make("Gem", "", "a.png", nullptr), 0, "empty against a description"},
    };
    for (Case& c : cases) EXPECT_EQ(base->Merge(c.other.Get(), 1), c.want) << c.what;
    ItemRef noDesc = make("Gem", nullptr, nullptr, nullptr), emptyDesc = make("Gem", "", nullptr, nullptr);
    EXPECT_EQ(noDesc->Merge(emptyDesc.Get(), 1), 1u) << "a missing description is an empty one";
    // Name, description and missing data all match the base, and icons are not compared, so the
    // mass of 2.5 against 2 is the sole reason for the refusal.
    ItemRef heavier = make("Gem", "Shiny", nullptr, nullptr);
    heavier->m_mass = 2.5f;
    EXPECT_EQ(base->Merge(heavier.Get(), 1), 0u);
}

TEST(GeneralItem, SplitGivesTheNewStackTheTextsAndPrice)
{
    ItemRef g = Make<GeneralItem>();
    g->Do(ITEM_SET_NAME, "Gem");
    g->Do(ITEM_SET_DATA, "lot 4");
    g->Do(ITEM_SET_PRICE, 9);
    g->m_quantity = 5;
    ItemRef part = g->Split(2);
    ASSERT_TRUE(part);
    auto* p = static_cast<GeneralItem*>(part.Get());
    EXPECT_STREQ(p->m_name, "Gem");
    // Different addresses with equal text: the two stacks must not share strings, as either may
    // change its text or be destroyed first.
    EXPECT_NE(p->m_name, g->m_name) << "its own copy";
    EXPECT_STREQ(p->m_data, "lot 4");
    // A text the source never had stays null in the new stack and does not become an empty string.
    EXPECT_EQ(p->m_desc, nullptr);
    EXPECT_EQ(p->m_price, 9);
    EXPECT_EQ(p->GetQuantity(), 2u);
}

TEST(ItemStates, TheGenericAndFlagItemsHaveNone)
{
    ItemRef flag = Make<GenericInventoryItem>();
    EventBuf buf;
    buf.BeginWrite();
    flag->GetState(buf);
    // Zero means that nothing was written, so a reader of this item's state has nothing to
    // consume.
    EXPECT_EQ(buf.EndWrite(), 0);
    ItemRef hold = Make<StorageItem>(), back = Make<StorageItem>();
    // A value with the top bit set, put straight into the field, would expose a state that narrows
    // the location or treats it as signed.
    static_cast<StorageItem*>(hold.Get())->m_storageLocation = 0xdeadbeef;
    EXPECT_TRUE(RoundTrip(hold.Get(), back.Get()));
    EXPECT_EQ(static_cast<StorageItem*>(back.Get())->m_storageLocation, 0xdeadbeefu);
}

}  // namespace
