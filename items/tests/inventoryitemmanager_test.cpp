/*
 * Checks how the item store gives definitions their ids, builds prototypes and items from them,
 * and forgets them again. Definitions enter either through the Define helper, which calls the
 * store directly, or through ParameterTableLoader, which reaches the live store by the table name
 * "item". Without a given id the name's hash decides, and a taken id moves the search on to the
 * next. The fixture gives its tests a new store with the same four kinds registered.
 */
#include "items/inventoryitemmanager.h"

#include <gtest/gtest.h>

#include "items/itemkinds.h"
#include "items/tests/itemtestsupport.h"
#include "zr/utils/memoryreport.h"
#include "zr/utils/zrhash.h"

using namespace itemtest;

namespace {

// The last argument of each registration is the class type its items report. The kind word "rock"
// is left unregistered, and tests below depend on that.
struct ItemStore : ::testing::Test {
    InventoryItemManager store;
    void SetUp() override
    {
        store.RegisterItemKind("generalitem", CreateGeneralItem, 0);
        store.RegisterItemKind("flag", CreateGenericInventoryItem, 3);
        store.RegisterItemKind("storage", CreateStorageItem, 4);
        store.RegisterItemKind("mission", CreateMissionItem, 5);
    }
};

TEST_F(ItemStore, NamesHashWithTheStoreSeed)
{
    // Define passes kNoType when no id is given, which makes the store derive the id from the
    // name.
    EXPECT_EQ(Define(store, "generalitem", "generalitem", "0", {}), 0x95988f8fu);
    EXPECT_EQ(Define(store, "abc", "flag", "0", {}), 0xe86e1ed9u);
    EXPECT_EQ(store.ItemNameToType("abc"), 0xe86e1ed9u);
    EXPECT_STREQ(store.ItemTypeToName(0xe86e1ed9u), "abc");
    EXPECT_EQ(store.ItemNameToType(nullptr), InventoryItemManager::kNoType);
    EXPECT_EQ(store.ItemNameToType("nothing"), InventoryItemManager::kNoType);
    EXPECT_EQ(store.ItemTypeToName(1), nullptr);
}

TEST_F(ItemStore, TheSameNameTwiceThroughTheLoaderProbesToTheNextId)
{
    CapturedLog log;
    DefinitionRecord header{"twice", "flag", "2"};
    ParameterTable first, second;
    first.SetParameter("Name", "First");
    second.SetParameter("Name", "Second");
    ASSERT_TRUE(ParameterTableLoader::DefineEntity("item", &header, &first));
    ASSERT_TRUE(ParameterTableLoader::DefineEntity("item", &header, &second));
    // The length is that of the text without its terminator; counting the zero byte would give
    // another hash.
    const uint32_t h = HashBytes("twice", 5, InventoryItemManager::kHashSeed);
    ASSERT_EQ(log.lines.size(), 1u);
    char want[128];
    std::snprintf(want, sizeof want, "WARNING: hash collision: twice collided with twice (hash=0x%08x).\n", h);
    EXPECT_EQ(log.lines[0], want);
    // The name now leads to the newer definition at h + 1, while the older one can only be reached
    // by its id.
    EXPECT_EQ(store.ItemNameToType("twice"), h + 1);
    EXPECT_STREQ(store.GetParameter(h, "Name"), "First") << "the older stays reachable by its id";
    EXPECT_STREQ(store.GetParameter(h + 1, "Name"), "Second");
    EXPECT_EQ(first.Size(), 0u) << "the store took the entries over";
}

TEST_F(ItemStore, TheProbeSkipsTheNoTypeIdAndWrapsToZero)
{
    // This name hashes to 0xfffffffc; the three ids up to 0xfffffffe are taken.
    const char* name = "item148817165";
    ASSERT_EQ(HashBytes(name, 13, InventoryItemManager::kHashSeed), 0xfffffffcu);
    // The ids are free and given outright, so repeating the name "taken" causes no probing. The
    // log is opened after this loop and sees only the collisions of the definition under test.
    for (uint32_t id = 0xfffffffc; id != 0xffffffff; ++id) Define(store, "taken", "flag", "0", {}, id);
    CapturedLog log;
    // The hash 0xfffffffc and the next two ids are taken, which makes three warnings. 0xffffffff
    // is passed over silently because it means "no type", and the search goes on at 0.
    EXPECT_EQ(Define(store, name, "flag", "0", {}), 0u);
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.Count("(hash=0xfffffffe)"), 1u);
    EXPECT_EQ(log.Count("(hash=0xffffffff)"), 0u);
    EXPECT_EQ(store.FindDef(InventoryItemManager::kNoType), nullptr);
}

TEST_F(ItemStore, AGivenFreeIdIsTakenAsItIs)
{
    CapturedLog log;
    EXPECT_EQ(Define(store, "fixed", "flag", "0", {}, 1234), 1234u);
    EXPECT_EQ(store.ItemNameToType("fixed"), 1234u);
    // Zero is an ordinary id here; only kNoType asks for a hash.
    EXPECT_EQ(Define(store, "zero", "flag", "0", {}, 0), 0u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ItemStore, ReplacingByIdKeepsNameAndKindAndReachesLiveCopies)
{
    const uint32_t id = Define(store, "crate", "flag", "6", {{"Name", "Crate"}, {"Volume", "3"}, {"Mass", "2"}}, 500);
    // The prototype and the copy are both made before the id is defined again, so the checks below
    // show that existing objects are updated, not just later ones.
    ItemRef proto = store.GetPrototype(id);
    ItemRef copy = store.CreateItem(id);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->m_name, "Crate");
    // With an occupied id the new texts, volume and mass replace the old ones. The new name, kind
    // word and subtype are dropped, so the type stays "crate" of kind "flag" with subtype 6.
    EXPECT_EQ(Define(store, "other", "storage", "1", {{"Name", "Big crate"}, {"Volume", "9"}, {"Mass", "4.5"}}, 500), 500u);
    for (InventoryItemIF* item : {proto.Get(), copy.Get()}) {
        EXPECT_STREQ(item->m_name, "Big crate");
        EXPECT_EQ(item->m_volume, 9u);
        EXPECT_FLOAT_EQ(item->m_mass, 4.5f);
        EXPECT_EQ(item->m_classType, 3u);
        EXPECT_EQ(item->m_classSubtype, 6u);
    }
    EXPECT_STREQ(store.ItemTypeToName(500), "crate");
    EXPECT_EQ(store.ItemNameToType("other"), InventoryItemManager::kNoType);
    EXPECT_STREQ(store.FindDef(500)->kindWord, "flag");
}

TEST_F(ItemStore, PrototypesAreBuiltByKindAndCopiedIntoItems)
{
    const uint32_t rock = Define(store, "pebble", "rock", "7", {{"Name", "Pebble"}});
    const uint32_t hold = Define(store, "hold", "storage", "2", {{"Cargo", "10"}});
    ItemRef r = store.CreateItem(rock);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->m_classType, 0u) << "an unknown kind word gives generic items";
    // The subtype comes from the definition's generic type text, here "7", even when the kind word
    // is unknown.
    EXPECT_EQ(r->m_classSubtype, 7u);
    EXPECT_NE(dynamic_cast<GenericInventoryItem*>(r.Get()), nullptr);
    ItemRef h = store.CreateItem(hold);
    ASSERT_NE(dynamic_cast<StorageItem*>(h.Get()), nullptr);
    EXPECT_EQ(h->m_classType, 4u);
    EXPECT_EQ(h->m_classSubtype, 2u);
    EXPECT_EQ(h->m_typeId, hold);
    EXPECT_EQ(h->m_quantity, 1.0);
    EXPECT_EQ(h->m_containerId, 0u);
    EXPECT_EQ(h->m_itemId, 0u);
    EXPECT_FALSE(store.CreateItem(0x1234567));
    EXPECT_FALSE(store.GetPrototype(0x1234567));
    ItemRef p1 = store.GetPrototype(hold), p2 = store.GetPrototype(hold);
    // Records are compared rather than contents: both calls must hand out the same object, and an
    // item made from it must be a different one.
    EXPECT_EQ(p1.Record(), p2.Record()) << "one prototype per definition";
    EXPECT_NE(p1.Record(), h.Record());
}

TEST_F(ItemStore, LoadAllPrototypesBuildsEveryMissingOne)
{
    Define(store, "a", "flag", "0", {}, 3);
    Define(store, "b", "mission", "0", {}, 1);
    store.LoadAllPrototypes();
    // Looks at the field itself instead of calling GetPrototype, so the check shows what
    // LoadAllPrototypes left behind.
    EXPECT_TRUE(store.FindDef(1)->prototype);
    EXPECT_TRUE(store.FindDef(3)->prototype);
    EXPECT_EQ(store.FindDef(1)->prototype->m_classType, 5u);
}

TEST_F(ItemStore, ClearForgetsDefinitionsButKeepsKinds)
{
    const uint32_t id = Define(store, "gone", "storage", "0", {{"Cargo", "1"}});
    ItemRef kept = store.CreateItem(id);
    store.Clear();
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.ItemNameToType("gone"), InventoryItemManager::kNoType);
    // KindOf answers with the registered class type, or -1 for a word that is not registered, so
    // the 4 shows that the registration survived Clear.
    EXPECT_EQ(store.KindOf("storage"), 4);
    EXPECT_EQ(store.KindOf("rock"), -1);
    EXPECT_TRUE(kept) << "items made earlier live on with their holders";
}

TEST_F(ItemStore, ReportMemoryListsEveryDefinition)
{
    Define(store, "abc", "flag", "0", {{"Name", "x"}}, 9);
    MemoryReport report;
    const size_t total = store.ReportMemory(report, "items");
    EXPECT_EQ(report.entries.size(), 5u);
    size_t def = 0;
    for (auto& [bytes, name] : report.entries)
        if (name == "items[abc]") def = bytes;
    // Texts count with their terminators: "Name" and "x" take 5 + 2 = 7, "abc" takes 4 and "flag"
    // takes 5. The sum is 96, and the total below is then 168.
    EXPECT_EQ(def, 24u + 7u + 4u + 5u + 56u);  // params (24 + "Name" "x"), name, classname, 56
    EXPECT_EQ(total, def + 72u);
}

}  // namespace

namespace {

TEST(ItemStoreLife, TheRegistryMayDeleteTheLoaderBeforeTheStoreGoes)
{
    // The store is made on the heap so that the test can end its life after DestroyAll. Once the
    // loaders are gone, a definition for "item" finds no taker and is refused.
    auto* store = new InventoryItemManager;
    ParameterTableLoader::DestroyAll();
    DefinitionRecord header{"late", "flag", "0"};
    ParameterTable t;
    EXPECT_FALSE(ParameterTableLoader::DefineEntity("item", &header, &t));
    delete store;  // must not delete the loader again
}

}  // namespace
