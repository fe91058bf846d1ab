/*
 * Checks how object definitions are registered, looked up, turned into prototypes and cloned,
 * along with the parameter tables that carry their text values. The Defs fixture hands its
 * TestClasses factory to an ObjectManager; Add then sends a record and a table through
 * AddObjectDef, which gets a TestDef from the factory. Prototypes come later, when one is first
 * needed, and g_builds counts those builds. The last test bypasses the factory and registers
 * CountedDef objects directly, so that g_defsAlive shows when the manager deletes one.
 */
#include "oe/objectdef.h"

#include <list>
#include <string>

#include <gtest/gtest.h>

#include "oe/paramtable.h"
#include "oe/tests/testutil.h"
#include "zr/utils/memoryreport.h"

namespace {

int g_builds = 0;

struct TestDef : ObjectDef {
    explicit TestDef(int32_t cls) { classType = cls; }
    void BuildPrototype() override
    {
        // Counts calls, not objects: a rebuild raises the number although the existing prototype
        // is kept, so pointers already handed out stay valid.
        ++g_builds;
        if (!prototype) {
            prototype = new Object;
            prototype->AddRef();
        }
    }
};

// Knows "A" (class 1) and "B" (class 2).
struct TestClasses : ObjectClassDefs {
    ObjectDef* CreateObjectDef(const char* cls, const char* generic) override
    {
        // Tested first because building a std::string from a null pointer is undefined.
        if (!cls) return nullptr;
        std::string c(cls);
        if (c != "A" && c != "B") return nullptr;
        auto* d = new TestDef(c == "A" ? 1 : 2);
        // A null generic name is treated as an empty one and gives 0, just as "Generic" does.
        d->genericType = std::string(generic ? generic : "") == "Ship" ? 1 : 0;
        return d;
    }
};

struct Defs : ::testing::Test {
    // Declared before mgr, and so destroyed after it, because the manager is given its address.
    TestClasses classes;
    ObjectManager mgr;
    Defs()
    {
        mgr.SetClassDefs(&classes);
        g_builds = 0;
    }
    // Leaving id at kNoTypeId lets the manager choose one. The result is the id in use, or
    // kNoTypeId when the definition was refused.
    uint32_t Add(const char* name, uint32_t id = kNoTypeId, const char* cls = "A", const char* generic = "Generic")
    {
        DefinitionRecord r{name, cls, generic};
        ParameterTable t;
        t.SetParameter("Name", name);
        return mgr.AddObjectDef(&r, &t, id);
    }
};

}  // namespace

TEST(ParameterTable, SetGetReplaceAndEmptyValues)
{
    ParameterTable t;
    t.SetParameter("Mass", "10");
    t.SetParameter("Mass", "");  // an empty value never enters
    EXPECT_STREQ(t.GetParameter("Mass"), "10");
    t.SetParameter("Mass", "12");
    EXPECT_STREQ(t.GetParameter("Mass"), "12");
    t.SetParameter(nullptr, "x");
    t.SetParameter("Key", nullptr);
    EXPECT_EQ(t.Size(), 1u);
    EXPECT_EQ(t.GetParameter("mass"), nullptr);  // exact, case-sensitive
    t.SetParameter("B", "2");
    t.SetParameter("A", "1");
    // Entries are ordered by key, so "A" comes first although it was added last.
    EXPECT_STREQ(t.Entries().begin()->first, "A");

    ParameterTable u;
    u.SetParameter("Old", "x");
    // Assign drops what the target held and leaves the source empty.
    u.Assign(t);
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(u.GetParameter("Old"), nullptr);
    EXPECT_STREQ(u.GetParameter("Mass"), "12");
    MemoryReport rep;
    // 24 + (1+1+2) + (1+1+2) + (4+2+2)
    EXPECT_EQ(u.ReportMemory(rep, "p"), 24u + 4 + 4 + 8);
}

TEST_F(Defs, TypeIdsAreTheNumberOfEntries)
{
    EXPECT_EQ(Add("zero"), 0u);
    EXPECT_EQ(Add("one"), 1u);
    EXPECT_EQ(Add("two"), 2u);
    EXPECT_EQ(Add("five", 5), 5u);
    EXPECT_EQ(Add("four"), 4u);  // four entries now
    // Five entries exist by now, so the automatic id is 5 although "five" already holds it; the
    // newcomer takes that id over.
    EXPECT_EQ(Add("five again"), 5u);
    EXPECT_STREQ(mgr.TypeToObjectName(5), "five again");
    EXPECT_EQ(mgr.ObjectNameToType("four"), 4u);
    EXPECT_EQ(mgr.ObjectNameToType("nothing"), kNoTypeId);
    EXPECT_EQ(mgr.ObjectNameToType(nullptr), kNoTypeId);
    EXPECT_STREQ(mgr.TypeToObjectName(77), "unknown");
    // Lookups ignore bit 15, so 0x8003 means id 3. That id was never given out, because "five"
    // took id 5 as the count went from 3 to 4, and both sides come out empty.
    EXPECT_EQ(mgr.GetObjectDef(0x8003), mgr.FindObjectDef("two") == mgr.GetObjectDef(2) ? mgr.GetObjectDef(3) : nullptr);
    EXPECT_STREQ(mgr.GetObjectDef(0x8002)->name, "two");
    // Unknown classes make nothing.
    EXPECT_EQ(Add("bad", kNoTypeId, "Nope"), kNoTypeId);
    EXPECT_EQ(mgr.FindObjectDef("bad"), nullptr);
}

TEST_F(Defs, TypeIdsBeyondFifteenBitsAreRefused)
{
    CaptureLog log;
    EXPECT_EQ(Add("big", 0x8000), kNoTypeId);
    EXPECT_EQ(Add("huge", 0x12345), kNoTypeId);
    EXPECT_EQ(mgr.FindObjectDef("big"), nullptr);
    EXPECT_EQ(Add("zone", 10000), 10000u);
    // The largest id that fits in fifteen bits; 0x8000 would need the bit that lookups mask off.
    EXPECT_EQ(Add("top", 0x7fff), 0x7fffu);
}

TEST_F(Defs, RedefiningKeepsTheIdAndRebuildsOnlyBuiltPrototypes)
{
    EXPECT_EQ(Add("ship"), 0u);
    EXPECT_EQ(Add("ship"), 0u);
    // Redefining before the first use builds nothing, since there is no prototype to refresh yet.
    EXPECT_EQ(g_builds, 0);
    ObjectDef* def = mgr.FindObjectDef("ship");
    Object* proto = def->GetPrototype();
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(g_builds, 1);
    // BuildPrototype does not set the class, so the 1 has to be filled in outside it.
    EXPECT_EQ(proto->classType, 1);
    // With a prototype in place, redefining rebuilds at once. Both def and proto are used again
    // below, which relies on the two objects being updated in place.
    EXPECT_EQ(Add("ship"), 0u);
    EXPECT_EQ(g_builds, 2);
    EXPECT_EQ(def->GetPrototype(), proto);
    EXPECT_STREQ(def->GetParameter("Name"), "ship");
}

TEST_F(Defs, CreateObjectClonesThePrototype)
{
    Add("a");
    Add("b", kNoTypeId, "B", "Ship");
    Add("c");
    Add("d");
    _object s;
    // "a" to "d" received ids 0 to 3, so this selects "d"; the clone keeps the flag bit in its
    // type.
    s.type = 0x8003;
    s.SetID(MakeID(3, 4));
    s.position = gvector(1, 2, 3);
    Object* o = mgr.CreateObject(&s);
    ASSERT_NE(o, nullptr);
    // The single reference belongs to the caller, who has to release it.
    EXPECT_EQ(o->GetRefCount(), 1);
    EXPECT_EQ(o->position, s.position);
    EXPECT_EQ(o->type, 0x8003u);
    o->Release();
    s.type = 1;
    Object* b = mgr.CreateObject(&s);
    EXPECT_EQ(b->classType, 2);
    EXPECT_EQ(b->genericType, 1);
    b->Release();
    s.type = 40;
    EXPECT_EQ(mgr.CreateObject(&s), nullptr);
    EXPECT_EQ(mgr.CreateObject(nullptr), nullptr);

    std::list<ObjectDef*> ships;
    mgr.FindObjectsByGenericType(1, ships);
    ASSERT_EQ(ships.size(), 1u);
    EXPECT_STREQ(ships.front()->name, "b");
    mgr.LoadAllPrototypes();
    for (auto& [id, def] : mgr.Definitions()) EXPECT_NE(def->prototype, nullptr);
}

TEST_F(Defs, DefineEntityRoutesByKind)
{
    ParameterTable t;
    t.SetParameter("Mass", "3");
    DefinitionRecord r{"scout", "A", "Generic"};
    EXPECT_TRUE(ParameterTableLoader::DefineEntity("object", &r, &t));
    ASSERT_NE(mgr.FindObjectDef("scout"), nullptr);
    EXPECT_STREQ(mgr.FindObjectDef("scout")->GetParameter("Mass"), "3");
    EXPECT_EQ(t.Size(), 0u);  // the entries moved into the definition
    DefinitionRecord missing{"x", nullptr, "Generic"};
    EXPECT_FALSE(ParameterTableLoader::DefineEntity("object", &missing, &t));
    // The record is valid here; it is the unknown kind that gets refused.
    EXPECT_FALSE(ParameterTableLoader::DefineEntity("gadget", &r, &t));
    EXPECT_EQ(mgr.FindObjectDef("x"), nullptr);
}

TEST_F(Defs, ReportsAndClear)
{
    Add("a");
    mgr.FindObjectDef("a")->GetPrototype();
    MemoryReport rep;
    size_t total = mgr.ReportMemory(rep, "defs");
    EXPECT_GT(total, 0u);
    bool found = false;
    // Two bytes: the letter and its terminator.
    for (auto& [bytes, name] : rep.entries) found |= name == "defs[a].object_name" && bytes == 2;
    EXPECT_TRUE(found);
    mgr.Clear();
    EXPECT_TRUE(mgr.Definitions().empty());
    EXPECT_EQ(mgr.FindObjectDef("a"), nullptr);
}

namespace {

int g_defsAlive = 0;

struct CountedDef : ObjectDef {
    CountedDef() { ++g_defsAlive; }
    ~CountedDef() override { --g_defsAlive; }
    void BuildPrototype() override {}
};

// A definition registered again under the same name and id replaces the earlier one in both
// maps; the earlier one can no longer be reached, so it goes at once instead of leaking. One
// that keeps either entry stays until Clear.
TEST(ObjectManagerRegister, ADefinitionReplacedInBothMapsIsDeleted)
{
    g_defsAlive = 0;
    {
        ObjectManager manager;
        manager.RegisterObjectDef("zone", new CountedDef, 10000);
        manager.RegisterObjectDef("zone", new CountedDef, 10000);
        EXPECT_EQ(1, g_defsAlive);
        // Same id, new name: the earlier one keeps its name entry.
        manager.RegisterObjectDef("zone2", new CountedDef, 10000);
        EXPECT_EQ(2, g_defsAlive);
        EXPECT_NE(nullptr, manager.FindObjectDef("zone"));
        // Same name, new id: the earlier one keeps its id entry.
        manager.RegisterObjectDef("zone2", new CountedDef, 10001);
        EXPECT_EQ(3, g_defsAlive);
        EXPECT_EQ(manager.FindObjectDef("zone2"), manager.GetObjectDef(10001));
        // Registering one definition again changes nothing about the others.
        ObjectDef* same = manager.GetObjectDef(10001);
        // Old and new pointer are equal here, so treating this as a replacement would delete the
        // very definition being registered.
        manager.RegisterObjectDef("zone2", same, 10001);
        EXPECT_EQ(3, g_defsAlive);
        // Three definitions sit behind four map entries: "zone" and id 10000 lead to two different
        // ones, while "zone2" and id 10001 share the third, which must be deleted only once.
        manager.Clear();
        EXPECT_EQ(0, g_defsAlive);
    }
    // A second deletion by the manager's destructor would take the count below zero.
    EXPECT_EQ(0, g_defsAlive);
}

}  // namespace
