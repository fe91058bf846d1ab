/*
 * Checks the add-on item through its commands, its stack operations and its network state, using a
 * fresh item store and a few add-on definitions for each test. Make registers a new item
 * definition and creates one item from it; the tests then set its quantity or rounds directly and
 * compare what the commands report. Most figures follow from the rounds per unit times the stack.
 * The last test puts a recording ship in the place of the container to see which notices the item
 * sends.
 */
#include "addons/addonitem.h"

#include <gtest/gtest.h>

#include <list>

#include "addons/addon.h"
#include "addons/addonmanager.h"
#include "items/inventoryitemmanager.h"
#include "addons/shipitem.h"
#include "items/tests/itemtestsupport.h"
#include "zr/encode/encodebuffer.h"

namespace {

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

struct AddonItemTest : ::testing::Test {
    InventoryItemManager store;
    uint32_t nextType = 100;

    void SetUp() override
    {
        // Class type 2 marks the kind as add-on items, which is what AsAddonItem looks for.
        store.RegisterItemKind("addon", CreateAddonItem, 2);
        AddOn("gun50", {{"Type", "0"}, {"MaxAmmo", "50"}, {"GridPower", "3"}, {"GridUsage", "4"}});
        AddOn("gun10", {{"Type", "0"}, {"MaxAmmo", "10"}});
    }
    // The add-on manager is reached through a global function, so it is destroyed after each test
    // to keep definitions from leaking into the next. This runs while the store member still
    // exists.
    void TearDown() override { DestroyAddOnManager(); }

    // Inside the fixture this name hides the class AddOn, so tests that need the type write
    // ::AddOn. Adding a name again redefines it.
    void AddOn(const char* name, Entries entries)
    {
        ParameterTable t;
        for (auto& [k, v] : entries) t.SetParameter(k, v);
        ASSERT_EQ(GetAddOnManager()->AddAddOnDef(name, t), 1);
    }
    AddonItem* Item(ItemRef& ref) { return static_cast<AddonItem*>(ref.Get()); }
    // A new add-on item of a new definition.
    ItemRef Make(Entries entries)
    {
        DefinitionRecord header{"an item", "addon", "0"};
        ParameterTable t;
        for (auto& [k, v] : entries) t.SetParameter(k, v);
        const uint32_t type = store.AddItemDef(header, t, nextType++);
        return store.CreateItem(type);
    }
};

TEST_F(AddonItemTest, WithoutDefaultAmmunitionNothingIsCounted)
{
    ItemRef item = Make({{"AddOn", "gun50"}});
    // -1 means rounds are not counted, and reloading or taking must leave it so.
    EXPECT_EQ(Item(item)->m_ammo, -1);
    int32_t max = 0, leftover = 0;
    EXPECT_EQ(item->Do(ITEM_GET_MAXIMUM, &max), 1u);
    EXPECT_EQ(max, -1);
    EXPECT_EQ(item->Do(ITEM_RELOAD, 30, &leftover), 1u);
    EXPECT_EQ(leftover, 30) << "the whole amount comes back";
    item->Do(ITEM_TAKE_AMMO, 5);
    EXPECT_EQ(Item(item)->m_ammo, -1);
    EventBuf buf;
    buf.BeginWrite();
    item->GetState(buf);
    EXPECT_EQ(buf.EndWrite(), 0) << "an empty network state";
}

TEST_F(AddonItemTest, ReloadTakeAndTheirCaps)
{
    ItemRef item = Make({{"AddOn", "gun50"}, {"DefaultAmmoQuantity", "40"}});
    int32_t leftover = -1, current = 0, max = 0;
    EXPECT_EQ(item->Do(ITEM_RELOAD, 30, &leftover), 1u);
    item->Do(ITEM_GET_CURRENT, &current);
    // 40 rounds plus 30 would make 70; the cap of 50 keeps 20 out, which come back as the
    // leftover.
    EXPECT_EQ(current, 50);
    EXPECT_EQ(leftover, 20);
    item->Do(ITEM_GET_MAXIMUM, &max);
    EXPECT_EQ(max, 50);
    Item(item)->m_ammo = 4;
    item->Do(ITEM_TAKE_AMMO, 10);
    // Taking 10 of 4 stops at 0; a negative result would look like uncounted rounds.
    EXPECT_EQ(Item(item)->m_ammo, 0);
    item->Do(ITEM_REPAIR_RELOAD, 7, &leftover);
    EXPECT_EQ(Item(item)->m_ammo, 7);
    EXPECT_EQ(leftover, 0);
    item->m_quantity = 3;
    item->Do(ITEM_GET_MAX_CARGO, &max);
    EXPECT_EQ(max, 150) << "the maximum per unit x the stack";
}

TEST_F(AddonItemTest, SplitMovesTheRoundsOfTheUnitsTaken)
{
    ItemRef item = Make({{"AddOn", "gun10"}, {"DefaultAmmoQuantity", "10"}});
    item->m_quantity = 5;
    Item(item)->m_ammo = 23;
    ItemRef part = item->Split(2);
    ASSERT_TRUE(part);
    // Two units take their full 2 x 10 of the 23 rounds, and the other three units keep the
    // remaining 3.
    EXPECT_EQ(Item(part)->m_ammo, 20);
    EXPECT_EQ(Item(item)->m_ammo, 3);
    EXPECT_EQ(part->GetQuantity(), 2u);
    // Merging back adds the other's rounds n times.
    EXPECT_EQ(item->Merge(part.Get(), 1), 1u);
    EXPECT_EQ(Item(item)->m_ammo, 23);
    EXPECT_EQ(item->GetQuantity(), 5u);
}

TEST_F(AddonItemTest, AnUnknownAddOnHasNoFigures)
{
    ItemRef item = Make({{"AddOn", "nothing"}, {"DefaultAmmoQuantity", "5"}});
    int32_t max = 77, grid = 77;
    EXPECT_EQ(item->Do(ITEM_GET_MAXIMUM, &max), 0u);
    EXPECT_EQ(max, 77) << "nothing stored";
    EXPECT_EQ(item->Do(ITEM_GET_GRID_POWER, &grid), 1u);
    EXPECT_EQ(grid, 0);
    EXPECT_EQ(Item(item)->GetAddOn(), nullptr);
}

TEST_F(AddonItemTest, TheLiveAddOnCarriesTheAmmunitionAndAGridReloadReachesItAtOnce)
{
    ItemRef item = Make({{"AddOn", "gun50"}, {"DefaultAmmoQuantity", "40"}, {"DefLoc", "Nose"}, {"AmmoName", "Slugs"}});
    // Set before the first GetAddOn, because the live add-on is made there and takes the item's
    // id.
    item->m_itemId = 321;
    ::AddOn* live = Item(item)->GetAddOn();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(Item(item)->GetAddOn(), live) << "made once";
    EXPECT_EQ(live->m_itemId, 321u);
    // The live add-on is an object of its own, so its state does not touch the shared prototype.
    EXPECT_NE(live, GetAddOnManager()->GetPrototype("gun50"));
    int32_t power = 0, usage = 0;
    item->Do(ITEM_GET_GRID_POWER, &power);
    item->Do(ITEM_GET_GRID_USAGE, &usage);
    EXPECT_EQ(power, 3);
    EXPECT_EQ(usage, 4);
    AddOn("gun50", {{"Type", "0"}, {"MaxAmmo", "50"}, {"GridPower", "8"}});
    item->Do(ITEM_GET_GRID_POWER, &power);
    // The redefinition reaches both the item's answer and the add-on that already exists.
    EXPECT_EQ(power, 8);
    EXPECT_EQ(live->m_gridPower, 8);
    const char* text = nullptr;
    EXPECT_EQ(item->Do(ITEM_GET_DEFLOC, &text), 1u);
    EXPECT_STREQ(text, "Nose");
    EXPECT_EQ(item->Do(ITEM_GET_AMMO_NAME, &text), 1u);
    EXPECT_STREQ(text, "Slugs");
    // Without an icon in the definition the command fails and also clears the pointer, which still
    // held "Slugs".
    EXPECT_EQ(item->Do(ITEM_GET_AMMO_ICON, &text), 0u);
    EXPECT_EQ(text, nullptr);
    Item(item)->ReleaseAddOn();
    EXPECT_EQ(Item(item)->LiveAddOn(), nullptr);
}

TEST_F(AddonItemTest, ARedefinitionCapsTheRoundsByTheStack)
{
    ParameterTable t;
    DefinitionRecord header{"capped", "addon", "0"};
    t.SetParameter("AddOn", "gun50");
    t.SetParameter("DefaultAmmoQuantity", "40");
    const uint32_t type = store.AddItemDef(header, t, 900);
    ItemRef item = store.CreateItem(type);
    item->m_quantity = 2;
    Item(item)->m_ammo = 70;
    t.SetParameter("AddOn", "gun50");
    t.SetParameter("DefaultAmmoQuantity", "30");
    // Using type 900 again redefines the existing type, and items already made from it are
    // adjusted.
    store.AddItemDef(header, t, 900);
    EXPECT_EQ(Item(item)->m_ammo, 60) << "30 x 2";
    ItemRef proto = store.GetPrototype(type);
    EXPECT_EQ(Item(proto)->m_ammo, 30) << "the prototype (quantity 1)";
}

TEST_F(AddonItemTest, NetworkStateRoundTripsAndTheReaderClamps)
{
    ItemRef a = Make({{"AddOn", "gun50"}, {"DefaultAmmoQuantity", "40"}});
    ItemRef b = a->Clone();
    Item(a)->m_ammo = 37;
    EXPECT_TRUE(itemtest::RoundTrip(a.Get(), b.Get()));
    EXPECT_EQ(Item(b)->m_ammo, 37);

    struct Case {
        int32_t sent;
        // -5 and 51 lie outside 0 to 50 and become the maximum, not the nearest bound; 0 and 50
        // themselves are accepted.
        int32_t want;
    } cases[] = {{-5, 50}, {51, 50}, {50, 50}, {0, 0}};
    for (const Case& c : cases) {
        EventBuf raw;
        raw.BeginWrite();
        raw.PutInt32(c.sent, enctbl::NONE);
        raw.EndWrite();
        raw.BeginRead();
        b->SetState(raw);
        EXPECT_EQ(Item(b)->m_ammo, c.want) << c.sent;
    }
    // The writer caps at the maximum of the stack (one unit for an empty stack).
    Item(a)->m_ammo = 80;
    // An empty stack counts as one unit, so the limit is 50 and not 0. The check below reads the
    // item itself: writing the state lowers its own rounds too.
    a->m_quantity = 0;
    EventBuf capped;
    capped.BeginWrite();
    a->GetState(capped);
    capped.EndWrite();
    EXPECT_EQ(Item(a)->m_ammo, 50);
}

TEST_F(AddonItemTest, AttachAndDetachTellTheContainer)
{
    struct Container : ShipItem {
        // The empty table gives a ship without a definition; the class type is set by hand because
        // no store creates it.
        Container() : ShipItem(1, ParameterTable()) { m_classType = 1; }
        using InventoryItemIF::Do;
        uint32_t Do(uint32_t code, va_list args) override
        {
            codes.push_back(code);
            return ShipItem::Do(code, args);
        }
        std::vector<uint32_t> codes;
    };
    // Static because the lookup lambda captures nothing and can reach only names that outlive the
    // function's scope.
    static ItemRef s_container;
    s_container = ItemRef::New(new Container);
    g_inventoryItemLookups.find = [](uint32_t id) { return id == 5 ? s_container : ItemRef(); };
    ItemRef item = Make({{"AddOn", "gun50"}});
    item->m_containerId = 5;
    item->Attach();
    item->Detach();
    auto* c = static_cast<Container*>(s_container.Get());
    // The order matters: the ship hears of the add-on itself before the change of contents, on
    // attaching and on detaching.
    EXPECT_EQ(c->codes, (std::vector<uint32_t>{ITEM_REATTACH_ADDON, ITEM_CONTENTS_CHANGED, ITEM_DETACH_ADDON,
                                                ITEM_CONTENTS_CHANGED}));
    c->codes.clear();
    c->m_classType = 4;  // not a ship: no reattach, and no notice either
    item->Attach();
    EXPECT_TRUE(c->codes.empty());
    // The lookups are global; left in place, they would answer id 5 in later tests. The static
    // reference is dropped for the same reason.
    g_inventoryItemLookups = InventoryItemLookups();
    s_container.Reset();
}

}  // namespace
