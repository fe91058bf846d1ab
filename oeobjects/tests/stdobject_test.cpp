#include "oeobjects/stdobject.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/gameobjects.h"
#include "zr/supervisor/meshcache.h"
#include "zr/supervisor/meshobject.h"
#include "zr/supervisor/zrmesh.h"

namespace {

using Keys = std::map<std::string, std::string>;

// The mesh "probe" is mapped in the mesh cache, so that "MeshName" probe loads it whatever
// "MeshFile" names.
class StdObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        auto* mesh = new ZRMesh;
        mesh->m_radius = 2.0f;
        mesh->m_sqradius = 4.0f;
        RegisterMesh(mesh, "probe");
    }
    void TearDown() override
    {
        for (Object* o : held) o->Release();
        held.clear();
        prototypes.clear();
        FreeAllMeshes();
        SetObjectEngine(nullptr);
    }

    // A prototype of the keys (kept until the test ends).
    StdObject* Prototype(const Keys& keys)
    {
        auto table = std::make_unique<ParameterTable>();
        for (const auto& [k, v] : keys) table->SetParameter(k.c_str(), v.c_str());
        auto* obj = new FixedObject(table.get());
        obj->AddRef();
        held.push_back(obj);
        tables.push_back(std::move(table));
        prototypes.push_back(obj);
        return obj;
    }
    // A clone of the prototype with a fresh id, at the position.
    StdObject* Instance(StdObject* prototype, const gvector& position, const gvector& velocity = gvector())
    {
        auto* obj = static_cast<StdObject*>(prototype->Clone());
        obj->AddRef();
        held.push_back(obj);
        uint32_t id = 0;
        engine.AssignObjectID(id);
        obj->SetID(id);
        obj->position = position;
        obj->velocity = velocity;
        return obj;
    }
    void Leave(Object* obj) { engine.RemoveObject(obj->GetID(), false); }

    ObjectEngine engine;
    std::vector<Object*> held;
    std::vector<StdObject*> prototypes;
    std::vector<std::unique_ptr<ParameterTable>> tables;
};

const Keys kProbe = {{"MeshName", "probe"}, {"MeshFile", "hxm/probe.dfs"}, {"NoOG", "1"}};

Keys With(Keys keys, const Keys& more)
{
    for (const auto& [k, v] : more) keys[k] = v;
    return keys;
}

TEST_F(StdObjectTest, DefinitionKeys)
{
    struct Case {
        const char* what;
        Keys keys;
        std::function<void(StdObject*)> check;
    };
    const std::vector<Case> cases = {
        {"defaults", {},
         [](StdObject* o) {
             EXPECT_EQ(o->radarBlip, -1);
             EXPECT_EQ(o->selectable, 1);
             EXPECT_EQ(o->occludeRadar, 3);
             EXPECT_EQ(o->jumpPreventionRange, 3000.0f);
             EXPECT_EQ(o->meshAddType, 0u);
             EXPECT_TRUE(o->dynamic);
             EXPECT_EQ(o->randSeed, 0u);
             EXPECT_FALSE(o->noCollisionTree);
             EXPECT_EQ(o->GetSceneObject(), nullptr);
             EXPECT_EQ(o->scale.x, 1.0f);
         }},
        {"numbers", {{"RadarBlip", "7"}, {"OccludeRadar", "1"}, {"JumpPreventionRange", "12.5"}, {"RandSeed", "99"},
                     {"MeshAddType", "2"}},
         [](StdObject* o) {
             EXPECT_EQ(o->radarBlip, 7);
             EXPECT_EQ(o->occludeRadar, 1);
             EXPECT_EQ(o->jumpPreventionRange, 12.5f);
             EXPECT_EQ(o->randSeed, 99u);
             EXPECT_EQ(o->meshAddType, 2u);
         }},
        {"unreadable numbers keep the defaults", {{"RadarBlip", "x"}, {"JumpPreventionRange", "far"}},
         [](StdObject* o) {
             EXPECT_EQ(o->radarBlip, -1);
             EXPECT_EQ(o->jumpPreventionRange, 3000.0f);
         }},
        {"UnSelectable true", {{"UnSelectable", "true"}}, [](StdObject* o) { EXPECT_EQ(o->selectable, 0); }},
        {"UnSelectable TRUE stays selectable", {{"UnSelectable", "TRUE"}},
         [](StdObject* o) { EXPECT_EQ(o->selectable, 1); }},
        {"Rigid", {{"Rigid", "1"}}, [](StdObject* o) { EXPECT_FALSE(o->dynamic); }},
        {"NoOG", {{"NoOG", "yes"}}, [](StdObject* o) { EXPECT_TRUE(o->noCollisionTree); }},
        {"one scale number", With(kProbe, {{"Scale", "2"}}),
         [](StdObject* o) {
             EXPECT_EQ(o->scale, gvector(2, 2, 2));
             ASSERT_NE(o->GetSceneObject(), nullptr);
             EXPECT_EQ(o->GetSceneObject()->scale, gvector(2, 2, 2));
             EXPECT_TRUE(o->GetSceneObject()->flags & 4);
         }},
        {"two scale numbers", With(kProbe, {{"Scale", "2 3"}}),
         [](StdObject* o) { EXPECT_EQ(o->scale, gvector(2, 3, 1)); }},
        {"Scale without a mesh file is ignored", {{"MeshName", "probe"}, {"Scale", "2"}},
         [](StdObject* o) {
             EXPECT_EQ(o->scale, gvector(1, 1, 1));
             EXPECT_EQ(o->GetSceneObject(), nullptr);
         }},
        {"mass and a scaled centre of mass", With(kProbe, {{"Mass", "5"}, {"CoM", "1 2 3"}, {"Scale", "2"}}),
         [](StdObject* o) {
             EXPECT_EQ(o->mass, 5.0f);
             EXPECT_EQ(o->minMass, 5.0f);
             EXPECT_EQ(o->comOffset, gvector(2, 4, 6));
         }},
        {"secondary colour", With(kProbe, {{"SecondaryColor", "0.5 0.25 1 0.75"}}),
         [](StdObject* o) {
             ASSERT_NE(o->GetSceneObject(), nullptr);
             const float* c = o->GetSceneObject()->m_color;
             EXPECT_EQ(c[0], 0.5f);
             EXPECT_EQ(c[1], 0.25f);
             EXPECT_EQ(c[2], 1.0f);
             EXPECT_EQ(c[3], 0.75f);
         }},
        {"a mesh name the cache does not know and no file to load it from",
         {{"MeshName", "nothing"}, {"MeshFile", "hxm/nothing.dfs"}},
         [](StdObject* o) { EXPECT_EQ(o->GetSceneObject(), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(Prototype(c.keys));
    }
}

TEST_F(StdObjectTest, TheSceneObjectIsPostedInTheWorldAndUnpostedWhenItLeaves)
{
    StdObject* proto = Prototype(kProbe);
    ASSERT_NE(proto->GetSceneObject(), nullptr);
    EXPECT_EQ(proto->GetSceneObject()->m_post, -1);  // a prototype is never in the scene

    engine.SetTime(5000);
    StdObject* ship = Instance(proto, gvector(3, 4, 14), gvector(0, 0, 2));
    ZRMeshObject* scene = ship->GetSceneObject();
    ASSERT_NE(scene, nullptr);
    EXPECT_NE(scene, proto->GetSceneObject());
    EXPECT_STREQ(scene->name, "probe");
    EXPECT_EQ(scene->m_post, -1);

    ship->AddToWorld(false);
    ASSERT_TRUE(ship->IsValid());
    EXPECT_EQ(scene->m_post, 0);
    // Placed where the body was one step before, moving with it, stamped with the engine time.
    EXPECT_EQ(scene->position, ship->prevPosition);
    EXPECT_EQ(scene->velocity, gvector(0, 0, 2));
    EXPECT_TRUE(scene->flags & 1);
    EXPECT_FALSE(scene->flags & 2);
    EXPECT_EQ(scene->lastupdate, 5000);

    // A tick: the scene object follows the body.
    ship->UpdateLocal();
    EXPECT_EQ(scene->position, ship->prevPosition);

    Leave(ship);
    EXPECT_FALSE(ship->IsValid());
    EXPECT_EQ(scene->m_post, -1);
    EXPECT_EQ(proto->GetSceneObject()->m_post, -1);
}

TEST_F(StdObjectTest, PostedUnderTheMeshAddTypeAndMovedOnARedefinition)
{
    StdObject* proto = Prototype(With(kProbe, {{"MeshAddType", "2"}}));
    StdObject* ship = Instance(proto, gvector(0, 0, 10));
    ship->AddToWorld(false);
    ASSERT_NE(ship->GetSceneObject(), nullptr);
    EXPECT_EQ(ship->GetSceneObject()->m_post, 2);

    // The definition changes its post list: the old scene object leaves the list it was
    // posted under, the new one is placed at once.
    ParameterTable table;
    for (const auto& [k, v] : With(kProbe, {{"MeshAddType", "4"}})) table.SetParameter(k.c_str(), v.c_str());
    ship->ReadParameters(&table);
    ASSERT_NE(ship->GetSceneObject(), nullptr);
    EXPECT_EQ(ship->GetSceneObject()->m_post, 4);
    EXPECT_EQ(ship->GetSceneObject()->position, ship->prevPosition);
    Leave(ship);
    EXPECT_EQ(ship->GetSceneObject()->m_post, -1);
}

TEST_F(StdObjectTest, WithoutASceneObjectEveryStepIsSkipped)
{
    StdObject* ship = Instance(Prototype({{"MeshName", "probe"}}), gvector(1, 2, 3));
    ship->AddToWorld(false);
    EXPECT_TRUE(ship->IsValid());
    ship->UpdateLocal();
    Leave(ship);
    EXPECT_FALSE(ship->IsValid());
}

TEST_F(StdObjectTest, AnAttachedObjectLinksItsSceneObjectUnderItsParents)
{
    StdObject* proto = Prototype(kProbe);
    StdObject* hull = Instance(proto, gvector(0, 0, 20));
    StdObject* turret = Instance(proto, gvector());
    hull->AddToWorld(false);
    hull->AddChild(turret, gvector(1, 2, 0), quaternion(0, 0, 0, 1));
    turret->AddToWorld(false);
    ASSERT_TRUE(turret->IsValid());
    ZRMeshObject* scene = turret->GetSceneObject();
    EXPECT_EQ(scene->parent, hull->GetSceneObject());
    EXPECT_EQ(scene->m_post, -1);
    EXPECT_EQ(scene->position, gvector(1, 2, 0));

    // The parent leaves: its children leave with it, their scene objects unlinked.
    Leave(hull);
    EXPECT_FALSE(turret->IsValid());
    EXPECT_EQ(scene->parent, nullptr);
    EXPECT_EQ(hull->GetSceneObject()->firstchild, nullptr);
}

TEST_F(StdObjectTest, AnimationOffsets)
{
    StdObject* proto = Prototype(kProbe);
    StdObject* a = Instance(proto, gvector());
    StdObject* b = Instance(proto, gvector());
    const float oa = a->AnimationOffset();
    EXPECT_NE(oa, b->AnimationOffset());
    EXPECT_EQ(oa, a->AnimationOffset());
    EXPECT_GE(oa, 0.0f);
    EXPECT_LT(oa, 5.0f);

    // The seed is node × 256 + object id without a random seed, else the seed.
    auto third = [](unsigned seed) {
        std::srand(seed);
        std::rand();
        std::rand();
        return static_cast<float>(std::rand()) * 5.0f / 2147483648.0f;
    };
    EXPECT_EQ(oa, third(static_cast<unsigned>(a->nodeid) * 256u + a->objectid));
    a->randSeed = 1234;
    EXPECT_EQ(a->AnimationOffset(), third(1234));
    a->fixedAnimation = 1;
    EXPECT_EQ(a->AnimationOffset(), 0.0f);

    // Placing an object leaves the C library's generator where it was.
    a->fixedAnimation = 0;
    std::srand(77u);
    const int first = std::rand();
    const int second = std::rand();
    std::srand(77u);
    EXPECT_EQ(std::rand(), first);
    a->AnimationOffset();
    b->AnimationOffset();
    EXPECT_EQ(std::rand(), second);
}

TEST_F(StdObjectTest, Commands)
{
    StdObject* ship = Instance(Prototype(kProbe), gvector());
    int32_t value = 42;
    EXPECT_EQ(ship->DoCmd(84, &value), 0);  // no blip: nothing written
    EXPECT_EQ(value, 42);
    int32_t blip = 5;
    EXPECT_EQ(ship->DoCmd(85, &blip), 1);
    EXPECT_EQ(ship->DoCmd(84, &value), 1);
    EXPECT_EQ(value, 5);

    int32_t off = 0;
    EXPECT_EQ(ship->DoCmd(87, &off), 1);
    EXPECT_EQ(ship->DoCmd(86, &value), 1);
    EXPECT_EQ(value, 0);

    ZRMeshObject* scene = nullptr;
    EXPECT_EQ(ship->DoCmd(57, &scene), 1);
    EXPECT_EQ(scene, ship->GetSceneObject());
    EXPECT_EQ(ship->DoCmd(1, nullptr), 1);
    EXPECT_EQ(scene->visible, 0);
    EXPECT_EQ(ship->DoCmd(1, &value), 1);
    EXPECT_EQ(scene->visible, 1);

    uint32_t bits = 0;
    EXPECT_EQ(ship->DoCmd(121, &bits), 1);
    EXPECT_EQ(bits, 0x453B8000u);  // 3000.0f
    EXPECT_EQ(ship->DoCmd(9999, &value), 0);
}

}  // namespace
