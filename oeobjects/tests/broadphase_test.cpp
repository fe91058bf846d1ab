// The broad phase and the collision filter on the game's own class matrices, as the class
// registry installs them.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectdef.h"
#include "oe/tests/testutil.h"
#include "oeobjects/classregistry.h"

namespace {

constexpr int32_t kShip = 1;

// Puts bare objects straight into an octree under the game's class matrices, with node 1 as the
// local node, so the tests can read the resulting pairs without running an engine tick.
struct GameTables : EngineFixture {
    ObjectManager manager;
    // Taken by the member initialiser, before the constructor body installs the game's hooks.
    GameClassHooks saved = GetGameClassHooks();
    Octree tree;
    std::vector<std::unique_ptr<Object>> objects;
    GameTables()
    {
        engine.SetNodeID(1);
        SetClassDefs(manager);
    }
    ~GameTables() override
    {
        // The objects are declared after the tree and so are destroyed before it; their entries
        // must leave the tree while they still exist.
        for (auto& o : objects) tree.RemoveObject(&o->octreeEntry);
        InstallGameClassHooks(saved);
    }
    Object* Add(uint16_t node, uint16_t id, float x, int32_t classType)
    {
        objects.push_back(std::make_unique<Object>());
        Object* o = objects.back().get();
        o->nodeid = node;
        o->objectid = id;
        // With radius 1 and the same y and z, objects less than 2 apart in x overlap, as all those
        // in these tests do.
        o->position = gvector(x, 10, 10);
        o->shape.radius = 1.0f;
        o->shape.kind = kShapeSphere;
        o->classType = classType;
        EXPECT_TRUE(tree.InsertObject(&o->octreeEntry));
        return o;
    }
};

}  // namespace

TEST_F(GameTables, ShipsPairLocalFirstAndRemotesNever)
{
    Object* remote = Add(2, 1, 10, kShip);
    Object* local = Add(1, 2, 11, kShip);
    Add(3, 3, 10.5f, kShip);  // a second remote ship
    // Three overlapping ships could make three pairs, but the two remote ones do not pair. The
    // local ship comes first in both remaining pairs although a remote one was inserted before it.
    ASSERT_EQ(tree.Pairs().size(), 2u);
    for (const OctreePair& p : tree.Pairs()) EXPECT_EQ(p.first->object, local);
    EXPECT_EQ(tree.Pairs().begin()->second->object, remote);
}

TEST_F(GameTables, TheMatrixDecidesTheOrder)
{
    // Row 0 refuses everything; the ship's row takes class 0, so the ship comes first.
    Object* plain = Add(1, 1, 10, 0);
    Add(1, 2, 10.5f, 0);
    EXPECT_TRUE(tree.Pairs().empty());
    Object* ship = Add(1, 3, 11, kShip);
    ASSERT_EQ(tree.Pairs().size(), 2u);
    EXPECT_EQ(tree.Pairs().begin()->first->object, ship);
    EXPECT_EQ(tree.Pairs().begin()->second->object, plain);
}

TEST_F(GameTables, RegistryInstallsTheMatricesAndNames)
{
    const GameClassHooks& hooks = GetGameClassHooks();
    EXPECT_EQ(hooks.names, &manager);
    // Twelve covers the whole pair matrix; for the smaller collide matrix, classes 9 to 11 compare
    // the out-of-range answers too.
    for (int32_t a = 0; a < 12; ++a)
        for (int32_t b = 0; b < 12; ++b) {
            EXPECT_EQ(ClassesPair(a, b, true), ShouldClassesPair(a, b, true));
            EXPECT_EQ(ClassesPair(a, b, false), ShouldClassesPair(a, b, false));
            EXPECT_EQ(ClassesCollide(a, b, true), ShouldClassesCollide(a, b, true));
            EXPECT_EQ(ClassesCollide(a, b, false), ShouldClassesCollide(a, b, false));
        }
}

TEST(GameClassHooksNames, ADestroyedManagerNamesNoMoreTypes)
{
    {
        ObjectManager manager;
        SetClassDefs(manager);
        EXPECT_EQ(GetGameClassHooks().names, &manager);
    }
    EXPECT_EQ(GetGameClassHooks().names, nullptr);
    EXPECT_NE(GetGameClassHooks().shouldPair, nullptr);  // the matrices stay
}
