/*
 * Pins down how a generic inventory item counts, splits, merges, reads its parameters, answers
 * commands and tells its containers about changes. Items come from small factories and are driven
 * through the public interface or by setting their fields directly. The container tests first
 * build an Inventory, which points the global item lookups at itself until it goes out of scope,
 * and fill it with watching items that log into one shared vector. The order of that vector is
 * what shows the path of a notification.
 */
#include "items/inventoryitem.h"

#include <gtest/gtest.h>

#include "items/tests/itemtestsupport.h"

using namespace itemtest;

namespace {

// A container that writes down every ITEM_CONTENTS_CHANGED it receives.
struct WatchingItem : GenericInventoryItem {
    WatchingItem(std::vector<uint32_t>* log) : GenericInventoryItem(77, ParameterTable()), log(log) {}
    using InventoryItemIF::Do;
    uint32_t Do(uint32_t code, va_list args) override
    {
        // Only the item's own id is logged, then the command goes on to the generic handler, so
        // watching an item does not change how it behaves.
        if (code == ITEM_CONTENTS_CHANGED) log->push_back(m_itemId);
        return GenericInventoryItem::Do(code, args);
    }
    std::vector<uint32_t>* log;
};

ItemRef Plain(Entries entries = {}, uint32_t type = 5)
{
    // The table has to outlive the item, because the item's texts point into it; KeptTable keeps
    // it until the program ends.
    return ItemRef::New(new GenericInventoryItem(type, KeptTable(entries)));
}

TEST(GenericItem, NewItemsAndCopiesStartAsOneUnitOutsideAnyContainer)
{
    ItemRef proto = Plain({{"Name", "Crate"}});
    // The prototype gets values unlike those of a new item, so a field that Clone carried over by
    // mistake would show up below. The lookup key is the one of these four that a copy keeps.
    proto->m_quantity = 7;
    proto->m_itemId = 9;
    proto->m_containerId = 3;
    proto->m_lookupKey = 4;
    ItemRef copy = proto->Clone();
    ItemRef fresh = Plain();
    for (InventoryItemIF* item : {fresh.Get(), copy.Get()}) {
        EXPECT_EQ(item->m_quantity, 1.0);
        EXPECT_EQ(item->m_containerId, 0u);
        EXPECT_EQ(item->m_itemId, 0u);
    }
    EXPECT_EQ(copy->m_lookupKey, 4u);
    EXPECT_EQ(copy->m_name, proto->m_name) << "texts are shared, not copied";
}

TEST(GenericItem, QuantityNeverGoesBelowZeroAndReadsTruncated)
{
    ItemRef item = Plain();
    item->m_quantity = 3;
    item->RemoveQuantity(5);
    EXPECT_EQ(item->m_quantity, 0.0);
    // Fractions are stored but not reported: 2.75 reads as 2, and adding 4 gives 6.75 rather than
    // 6.
    item->m_quantity = 2.75;
    EXPECT_EQ(item->GetQuantity(), 2u);
    item->AddQuantity(4);
    EXPECT_EQ(item->m_quantity, 6.75);
}

TEST(GenericItem, SplitRefusesZeroAndTheWholeStack)
{
    ItemRef item = Plain();
    item->m_quantity = 3;
    // A split must leave something on both sides, so 3, 0 and 4 are refused for a stack of 3 and
    // the stack stays whole. Taking 2 from 5 leaves 3, and the new part starts outside the
    // container its source is in.
    EXPECT_FALSE(item->Split(3));
    EXPECT_FALSE(item->Split(0));
    EXPECT_FALSE(item->Split(4));
    EXPECT_EQ(item->GetQuantity(), 3u);
    item->m_quantity = 5;
    item->m_containerId = 8;
    ItemRef part = item->Split(2);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->GetQuantity(), 2u);
    EXPECT_EQ(part->m_containerId, 0u);
    EXPECT_EQ(item->GetQuantity(), 3u);
}

TEST(GenericItem, MergeNeedsAnotherEqualItemInTheSameContainer)
{
    ItemRef a = Plain(), b = Plain();
    b->m_quantity = 4;
    EXPECT_EQ(a->Merge(a.Get(), 1), 0u);
    EXPECT_EQ(a->Merge(nullptr, 1), 0u);
    // The second argument multiplies the other's quantity: 1 x 4 is added to the initial 1, giving
    // 5.
    EXPECT_EQ(a->Merge(b.Get(), 1), 1u);
    EXPECT_EQ(a->m_quantity, 5.0);
    EXPECT_EQ(b->m_quantity, 4.0) << "the other stays as it was";
    b->m_quantity = 1.5;
    // 3 x 1.5 is 4.5, cut to 4, so 5 becomes 9. The answer is the 3 that was asked for, not the 4
    // units added.
    EXPECT_EQ(a->Merge(b.Get(), 3), 3u);
    EXPECT_EQ(a->m_quantity, 9.0) << "n x the other's quantity, truncated";
    struct Case {
        const char* what;
        void (*change)(InventoryItemIF*);
    } cases[] = {
        {"container", [](InventoryItemIF* i) { i->m_containerId = 2; }},
        {"type", [](InventoryItemIF* i) { i->m_typeId = 6; }},
        {"class", [](InventoryItemIF* i) { i->m_classType = 3; }},
        {"subclass", [](InventoryItemIF* i) { i->m_classSubtype = 1; }},
    };
    // Every case starts from a fresh item equal to a and changes one field, so a refusal can only
    // come from that field.
    for (const Case& c : cases) {
        ItemRef other = Plain();
        c.change(other.Get());
        EXPECT_EQ(a->Merge(other.Get(), 1), 0u) << c.what;
    }
}

TEST(GenericItem, ParametersAndTheirDefaults)
{
    // Leading blanks and trailing text are tolerated, so " 12x" reads as 12 and " .5kg" as 0.5.
    // Text without a number falls back to 1 for the volume and 0 for the mass. A volume of "0" is
    // kept, while "-3" falls back to 1; a negative mass such as "-1e1" stands as -10.
    struct Case {
        const char* volume;
        const char* mass;
        uint32_t wantVolume;
        float wantMass;
    } cases[] = {
        {nullptr, nullptr, 1, 0.0f}, {"abc", "x", 1, 0.0f},   {" 12x", "2.5", 12, 2.5f},
        {"0", "-1e1", 0, -10.0f},     {"\t7", " .5kg", 7, 0.5f}, {"-3", "", 1, 0.0f},
    };
    for (const Case& c : cases) {
        ParameterTable t;
        if (c.volume) t.SetParameter("Volume", c.volume);
        if (c.mass) t.SetParameter("Mass", c.mass);
        GenericInventoryItem item(1, t);
        EXPECT_EQ(item.m_volume, c.wantVolume) << (c.volume ? c.volume : "(none)");
        EXPECT_FLOAT_EQ(item.m_mass, c.wantMass) << (c.mass ? c.mass : "(none)");
    }
}

TEST(GenericItem, TextCommandsAnswerWhetherThereIsAText)
{
    ItemRef bare = Plain();
    // Starts non-null so that the test can tell a stored null from an output that was left alone.
    const char* text = "stale";
    EXPECT_EQ(bare->Do(ITEM_GET_NAME, &text), 0u);
    EXPECT_EQ(text, nullptr) << "the null is stored all the same";
    std::string extended = "x";
    EXPECT_EQ(bare->Do(ITEM_GET_EXTENDED_DESC, &extended), 0u);
    EXPECT_EQ(extended, "x");
    EXPECT_EQ(bare->Do(ITEM_GET_PRICE, &text), 0u) << "not handled";

    ItemRef item = Plain({{"Name", "N"}, {"Desc", "D"}, {"LongDesc", "L"}, {"Icon", "I"}});
    const std::pair<uint32_t, const char*> texts[] = {
        {ITEM_GET_NAME, "N"}, {ITEM_GET_DESC, "D"}, {ITEM_GET_LONGDESC, "L"}, {ITEM_GET_ICON, "I"}};
    for (auto [code, want] : texts) {
        EXPECT_EQ(item->Do(code, &text), 1u) << code;
        EXPECT_STREQ(text, want);
    }
    // The string still holds the "x" from the refused call above, which is why the result is "xL".
    EXPECT_EQ(item->Do(ITEM_GET_EXTENDED_DESC, &extended), 1u);
    EXPECT_EQ(extended, "xL") << "the long description is appended";
}

TEST(GenericItem, ContainersAreNotifiedOldFirstThenTheNewChainUpwards)
{
    Inventory inv;
    std::vector<uint32_t> log;
    inv.Add(1, ItemRef::New(new WatchingItem(&log)));     // A
    inv.Add(3, ItemRef::New(new WatchingItem(&log)));     // C
    inv.Add(2, ItemRef::New(new WatchingItem(&log)), 3);  // B in C
    ItemRef item = Plain();
    item->m_containerId = 1;
    // Moving from A to B logs 1 for the old container, then 2 for the new one and 3 for C, which
    // holds B.
    item->SetContainer(2);
    EXPECT_EQ(log, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(item->GetContainer(), 2u);

    // Quantity changes, attach and detach tell the container itself.
    log.clear();
    item->AddQuantity(1);
    item->RemoveQuantity(1);
    item->Attach();
    item->Detach();
    // The parentheses matter: this is four entries of 2, one per call above, whereas braces would
    // make the two entries 4 and 2. Container 3 is absent because these calls do not climb the
    // chain.
    EXPECT_EQ(log, (std::vector<uint32_t>(4, 2)));

    // A container that is not there (or none) is no error.
    log.clear();
    // Only the old container 2 hears of the move, since the lookup finds nothing under 99.
    item->SetContainer(99);
    EXPECT_EQ(log, (std::vector<uint32_t>{2}));
}

TEST(GenericItem, AContainerCycleEndsTheWalkWithOneLine)
{
    Inventory inv;
    CapturedLog captured;
    std::vector<uint32_t> log;
    // The two containers hold each other. The walk from 1 reaches 2, finds 1 again and stops there
    // with one log line, so neither is told twice.
    inv.Add(1, ItemRef::New(new WatchingItem(&log)), 2);
    inv.Add(2, ItemRef::New(new WatchingItem(&log)), 1);
    ItemRef item = Plain();
    item->SetContainer(1);
    EXPECT_EQ(log, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(captured.lines.size(), 1u);
    EXPECT_EQ(captured.Count("returns to item 1"), 1u);
}

TEST(LiveItems, EveryItemIsFiledUnderItsTypeForItsLifetimeInCreationOrder)
{
    const uint32_t type = 0x4242;
    ItemRef a = Plain({}, type);
    ItemRef b = a->Clone();
    ItemRef c = Plain({}, type);
    // Reads the index afresh on each call, so it shows the items alive at that moment in the order
    // they are filed.
    auto listed = [&] {
        std::vector<InventoryItemIF*> out;
        auto [it, end] = LiveItemsByType().equal_range(type);
        for (; it != end; ++it) out.push_back(it->second);
        return out;
    };
    EXPECT_EQ(listed(), (std::vector<InventoryItemIF*>{a.Get(), b.Get(), c.Get()}));
    // Dropping the only handle destroys the middle item, which must leave the index without
    // disturbing its neighbours.
    b.Reset();
    EXPECT_EQ(listed(), (std::vector<InventoryItemIF*>{a.Get(), c.Get()}));
    a.Reset();
    c.Reset();
    EXPECT_TRUE(listed().empty());
}

TEST(ItemCommands, TheVariadicFrontPassesDoubleAndPointerArguments)
{
    struct Recorder : GenericInventoryItem {
        Recorder() : GenericInventoryItem(1, ParameterTable()) {}
        using InventoryItemIF::Do;
        uint32_t Do(uint32_t code, va_list args) override
        {
            // The type named in va_arg must match what the caller passed after promotion; a float
            // argument arrives as a double.
            if (code == ITEM_DRAIN_ENERGY) amount = va_arg(args, double);
            if (code == ITEM_RELOAD) {
                // Arguments can only be taken in the order they were passed, so the number is read
                // in a statement of its own before the pointer.
                int32_t a = va_arg(args, int32_t);
                *va_arg(args, int32_t*) = a * 2;
            }
            return code;
        }
        double amount = 0;
    } item;
    // Recorder answers with the code itself, so this also fixes the numeric value of
    // ITEM_DRAIN_ENERGY at 3.
    EXPECT_EQ(item.Do(ITEM_DRAIN_ENERGY, 2.5), 3u);
    EXPECT_EQ(item.amount, 2.5);
    int32_t out = 0;
    item.Do(ITEM_RELOAD, 21, &out);
    EXPECT_EQ(out, 42);
}

}  // namespace
