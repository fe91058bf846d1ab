/*
 * Feeds an AddOnManager with small text tables and checks what it hands back: the shared
 * prototype, the clones copied from it and the parameters kept under each name. Define files a
 * table, the manager builds a prototype of the class chosen by Type, and CreateAddOn copies it
 * into an add-on that the caller must release. Prototype and clones are filed as live under one
 * name pointer, so a clone whose pointer was cleared is no longer reached by a later Define. The
 * last test covers the order in which the registry and the manager are destroyed.
 */
#include "addons/addonmanager.h"

#include <gtest/gtest.h>

#include "addons/addon.h"
#include "addons/engineaddon.h"
#include "addons/laseraddon.h"
#include "addons/lightningaddon.h"
#include "addons/mineaddon.h"
#include "addons/missileaddon.h"
#include "addons/passiveaddon.h"
#include "addons/poweraddon.h"
#include "addons/triggeraddon.h"

namespace {

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

// Returns the result of AddAddOnDef, 1 when the definition is accepted and 0 when it is refused.
// The table dies at the end of this call, so later reads cannot depend on it.
int Define(AddOnManager& m, const char* name, Entries entries)
{
    ParameterTable t;
    for (auto& [k, v] : entries) t.SetParameter(k, v);
    return m.AddAddOnDef(name, t);
}

size_t LiveUnder(const char* name)
{
    return LiveAddOns().count(name);
}

TEST(AddOnManager, TypeSelectsTheKindAndBadTypesAreRefused)
{
    AddOnManager m;
    // Types 0 to 7 are accepted. 4294967304 is 2^32 + 8 and wraps to the refused 8, while
    // 4294967303 wraps to the accepted 7. A null type leaves the key out of the table.
    struct Case {
        const char* type;
        int result;
    } cases[] = {{"7", 1}, {"0", 1}, {"8", 0}, {"-1", 0}, {"x", 0}, {nullptr, 0}, {"4294967304", 0}, {"4294967303", 1}, {" 3", 1}};  // the low 32 bits count
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs a name of its own, because a name that is already defined is accepted
        // whatever its Type says.
        const std::string name = "def" + std::to_string(n++);
        ParameterTable t;
        if (c.type) t.SetParameter("Type", c.type);
        EXPECT_EQ(m.AddAddOnDef(name.c_str(), t), c.result) << (c.type ? c.type : "(none)");
        EXPECT_EQ(m.GetParameter(name.c_str(), "Type") != nullptr, c.result == 1);
    }
    // The accepted rows are "7", "0", "4294967303" and " 3"; a refused definition must not leave
    // an entry behind.
    EXPECT_EQ(m.Size(), 4u);
}

TEST(AddOnManager, EveryKindBuildsItsClass)
{
    AddOnManager m;
    const char* names[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"};
    // The string from to_string lives until the end of this full expression, so its c_str stays
    // valid while Define copies the entries into the table.
    for (int k = 0; k < 8; ++k) Define(m, names[k], {{"Type", std::to_string(k).c_str()}, {"GridPower", "5"}, {"GridUsage", "2"}});
    EXPECT_NE(dynamic_cast<LaserAddOn*>(m.GetPrototype("k0")), nullptr);
    EXPECT_NE(dynamic_cast<MissileAddOn*>(m.GetPrototype("k1")), nullptr);
    EXPECT_NE(dynamic_cast<PowerAddOn*>(m.GetPrototype("k2")), nullptr);
    EXPECT_NE(dynamic_cast<EngineAddOn*>(m.GetPrototype("k3")), nullptr);
    EXPECT_NE(dynamic_cast<MineAddOn*>(m.GetPrototype("k4")), nullptr);
    EXPECT_NE(dynamic_cast<LightningAddOn*>(m.GetPrototype("k5")), nullptr);
    EXPECT_NE(dynamic_cast<TriggerAddOn*>(m.GetPrototype("k6")), nullptr);
    EXPECT_NE(dynamic_cast<PassiveAddOn*>(m.GetPrototype("k7")), nullptr);
    // Stops before k7, since the passive kind answers 0 for its grid values too and is checked on
    // its own below.
    for (int k = 0; k < 7; ++k) {
        AddOn* a = m.GetPrototype(names[k]);
        EXPECT_EQ(a->GetProperty(kAddOnGridPower), 5.0f) << k;
        EXPECT_EQ(a->GetProperty(kAddOnGridUsage), 2.0f) << k;
        EXPECT_EQ(a->GetProperty(99), 0.0f) << "an unknown code reads 0";
    }
    AddOn* passive = m.GetPrototype("k7");
    EXPECT_EQ(passive->m_gridPower, 5) << "read like every kind";
    for (int code = 0; code <= 30; ++code) EXPECT_EQ(passive->GetProperty(code), 0.0f) << code;
    // Unlimited kinds read -1 for their ammunition; the missile launcher's projectiles fly at 50.
    for (const char* k : {"k2", "k3", "k5", "k6"}) EXPECT_EQ(m.GetPrototype(k)->GetProperty(kAddOnAmmo), -1.0f) << k;
    EXPECT_EQ(m.GetPrototype("k1")->m_projectileSpeed, 50.0f);
    EXPECT_EQ(m.GetPrototype("k0")->GetProperty(kAddOnMaxAmmo), -1.0f) << "a laser's MaxAmmo defaults to -1";
}

TEST(AddOnManager, PrototypesAreSharedAndClonesAreNew)
{
    AddOnManager m;
    Define(m, "gun", {{"Type", "0"}, {"Icon", "gun.png"}});
    AddOn* p = m.GetPrototype("gun");
    EXPECT_EQ(p, m.GetPrototype("gun"));
    EXPECT_STREQ(p->m_icon, "gun.png");
    // Marks the prototype with odd values to tell what a clone copies from what it starts afresh:
    // the count and the item id are reset, the mount position is carried over.
    p->m_itemId = 9;
    p->m_refCount = 3;
    p->m_mount[0] = 1.5f;
    AddOn* a = m.CreateAddOn("gun");
    AddOn* b = m.CreateAddOn("gun");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    for (AddOn* c : {a, b}) {
        EXPECT_EQ(c->m_refCount, 1);
        EXPECT_EQ(c->m_itemId, 0u);
        EXPECT_EQ(c->m_name, p->m_name) << "filed under the prototype's name pointer";
        EXPECT_EQ(c->m_mount[0], 1.5f);
    }
    // The prototype counts as live as well, so two clones make three entries, and releasing one
    // leaves two.
    EXPECT_EQ(LiveUnder(p->m_name), 3u);
    a->Release();
    EXPECT_EQ(LiveUnder(p->m_name), 2u);
    b->Release();
    // Takes back the count of 3 set by hand above, as no real references stand behind it when the
    // manager goes.
    p->m_refCount = 1;
    EXPECT_EQ(m.GetPrototype("nothing"), nullptr);
    EXPECT_EQ(m.CreateAddOn("nothing"), nullptr);
    EXPECT_EQ(m.GetParameter("nothing", "Type"), nullptr);
    EXPECT_EQ(m.GetParameter("gun", "nothing"), nullptr);
}

TEST(AddOnManager, AReloadReachesEveryFittedCloneAtOnceAndKeepsTheKind)
{
    AddOnManager m;
    Define(m, "cell", {{"Type", "2"}, {"GridPower", "5"}});
    AddOn* fitted = m.CreateAddOn("cell");
    // The clone was made before this second definition, so reading 12 from it shows that the new
    // values are pushed into existing add-ons and not just into later clones.
    EXPECT_EQ(Define(m, "cell", {{"Type", "0"}, {"GridPower", "12"}, {"GridUsage", "x"}}), 1);
    EXPECT_EQ(fitted->GetProperty(kAddOnGridPower), 12.0f);
    EXPECT_EQ(m.GetPrototype("cell")->GetProperty(kAddOnGridPower), 12.0f);
    EXPECT_EQ(fitted->m_gridUsage, 0) << "no digits read 0";
    EXPECT_NE(dynamic_cast<PowerAddOn*>(m.GetPrototype("cell")), nullptr) << "a second Type is ignored";
    EXPECT_EQ(Define(m, "cell", {{"Type", "junk"}}), 1) << "a repeated name is always accepted";
    fitted->Release();
}

TEST(AddOnManager, ClearLeavesClonesOrphanedAndUnreachable)
{
    AddOnManager m;
    Define(m, "gun", {{"Type", "0"}, {"GridPower", "1"}, {"Icon", "i"}});
    AddOn* clone = m.CreateAddOn("gun");
    m.Clear();
    EXPECT_EQ(m.GetPrototype("gun"), nullptr);
    EXPECT_EQ(clone->m_name, nullptr) << "the freed name is not kept";
    EXPECT_EQ(clone->m_icon, nullptr);
    Define(m, "gun", {{"Type", "0"}, {"GridPower", "9"}});
    AddOn* fresh = m.CreateAddOn("gun");
    // Reaches the clone made since Clear, which goes from 9 to 20, while the orphan keeps the 1 it
    // was built with.
    Define(m, "gun", {{"Type", "0"}, {"GridPower", "20"}});
    EXPECT_EQ(fresh->m_gridPower, 20);
    EXPECT_EQ(clone->m_gridPower, 1) << "re-reads of the new definition do not reach it";
    clone->Release();
    fresh->Release();
}

TEST(AddOnManager, LoadAllPrototypesAndTheLoader)
{
    AddOnManager m;
    DefinitionRecord header{"engine_mk1", "Engine", "0"};
    ParameterTable t;
    t.SetParameter("Type", "3");
    // The call names no manager, so constructing m must already have made it the receiver of
    // "addon" records.
    ASSERT_TRUE(ParameterTableLoader::DefineEntity("addon", &header, &t));
    EXPECT_STREQ(m.GetParameter("engine_mk1", "Type"), "3");
    m.LoadAllPrototypes();
    EXPECT_NE(dynamic_cast<EngineAddOn*>(m.GetPrototype("engine_mk1")), nullptr);
}

}  // namespace

namespace {

TEST(AddOnManagerLife, TheRegistryMayDeleteTheLoaderBeforeTheManagerGoes)
{
    // Created on the heap so that the test sets the order itself: the registry's loaders go first,
    // the manager second.
    auto* m = new AddOnManager;
    ParameterTableLoader::DestroyAll();
    delete m;  // must not delete the loader again
}

}  // namespace
