/*
 * Exercises the common base of the game objects through FixedObject: reading a definition, placing
 * and removing the scene object, animation offsets, skins, commands and explosions. Tests build a
 * prototype from keys, clone instances from it with ids of their own, and put those into the world
 * of the fixture's engine. The fixture keeps a counted reference to each object, so an object can
 * still be inspected after it has left the world. Explosion tests add a class registry and a
 * recording event client, then decode the recorded bytes to check what was announced.
 */
#include "oeobjects/stdobject.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oe/eventbaseclient.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/octree.h"
#include "oe/paramtable.h"
#include "oeobjects/classregistry.h"
#include "oeobjects/gameobjects.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxevent.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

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
        // Set by hand to the square of the radius, 2 * 2, so the two fields agree.
        mesh->m_sqradius = 4.0f;
        RegisterMesh(mesh, "probe");
    }
    void TearDown() override
    {
        // The test's references are dropped before the meshes are freed and while the engine is
        // still set. The parameter tables are not cleared here; they go with the fixture, after
        // the objects.
        for (Object* o : held) o->Release();
        held.clear();
        prototypes.clear();
        FreeAllMeshes();
        SetObjectEngine(nullptr);
    }

    // A prototype of the keys (kept until the test ends).
    StdObject* Prototype(const Keys& keys)
    {
        // Builds a FixedObject from a table of its own. The table is stored in the fixture, and
        // moving the unique_ptr leaves the table at the same address, so it outlives the object
        // built from it.
        auto table = std::make_unique<ParameterTable>();
        for (const auto& [k, v] : keys) table->SetParameter(k.c_str(), v.c_str());
        auto* obj = new FixedObject(table.get());
        // This reference belongs to held and is given back by the Release in TearDown.
        obj->AddRef();
        held.push_back(obj);
        tables.push_back(std::move(table));
        prototypes.push_back(obj);
        return obj;
    }
    // A clone of the prototype with a fresh id, at the position.
    StdObject* Instance(StdObject* prototype, const gvector& position, const gvector& velocity = gvector())
    {
        // The clone is not in the world yet: a test may still change it before it calls
        // AddToWorld. The id comes from the engine, since Leave finds the object by it.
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
    // Removes the object by its id. The reference in held keeps the memory alive, which is why
    // tests can call IsValid and read the scene object afterwards.
    void Leave(Object* obj) { engine.RemoveObject(obj->GetID(), false); }

    ObjectEngine engine;
    std::vector<Object*> held;
    std::vector<StdObject*> prototypes;
    std::vector<std::unique_ptr<ParameterTable>> tables;
};

// "MeshFile" is needed although the mesh is already in the cache: a definition with "MeshName"
// alone gets no scene object.
const Keys kProbe = {{"MeshName", "probe"}, {"MeshFile", "hxm/probe.dfs"}, {"NoOG", "1"}};

// Keys in more replace equal keys in the first map. That map is taken by value, so kProbe itself
// stays unchanged.
Keys With(Keys keys, const Keys& more)
{
    for (const auto& [k, v] : more) keys[k] = v;
    return keys;
}

TEST_F(StdObjectTest, DefinitionKeys)
{
    // Each case builds a new prototype, so no key carries over from one case to the next, and the
    // check sees only what its own keys changed.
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
             // A single number scales all three axes. With two numbers the missing third axis
             // stays at 1, so "2 3" gives (2, 3, 1).
             EXPECT_EQ(o->scale, gvector(2, 2, 2));
             ASSERT_NE(o->GetSceneObject(), nullptr);
             EXPECT_EQ(o->GetSceneObject()->scale, gvector(2, 2, 2));
             // The scene object is also marked as scaled, by bit 4 of its flags.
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
             // The offset is scaled with the mesh: (1, 2, 3) at scale 2 becomes (2, 4, 6).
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

    // Set before the object enters the world, because the scene object is stamped with the engine
    // time when it is placed.
    engine.SetTime(5000);
    StdObject* ship = Instance(proto, gvector(3, 4, 14), gvector(0, 0, 2));
    ZRMeshObject* scene = ship->GetSceneObject();
    ASSERT_NE(scene, nullptr);
    // The clone has a scene object of its own, so posting or moving it leaves that of the
    // prototype alone.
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
    // UpdateLocal is called directly, without a tick of the engine. The scene object again takes
    // the previous position and not the new one, so it stays one step behind the body.
    EXPECT_EQ(scene->position, ship->prevPosition);

    Leave(ship);
    EXPECT_FALSE(ship->IsValid());
    // A post of -1 means that the scene object is in no list. The pointer is still good here
    // because held keeps the ship alive.
    EXPECT_EQ(scene->m_post, -1);
    EXPECT_EQ(proto->GetSceneObject()->m_post, -1);
}

TEST_F(StdObjectTest, PostedUnderTheMeshAddTypeAndMovedOnARedefinition)
{
    StdObject* proto = Prototype(With(kProbe, {{"MeshAddType", "2"}}));
    StdObject* ship = Instance(proto, gvector(0, 0, 10));
    ship->AddToWorld(false);
    ASSERT_NE(ship->GetSceneObject(), nullptr);
    // The value of "MeshAddType" is the list the scene object is posted to; with the key left out
    // it is 0, as in the test before.
    EXPECT_EQ(ship->GetSceneObject()->m_post, 2);

    // The definition changes its post list: the old scene object leaves the list it was
    // posted under, the new one is placed at once.
    ParameterTable table;
    for (const auto& [k, v] : With(kProbe, {{"MeshAddType", "4"}})) table.SetParameter(k.c_str(), v.c_str());
    ship->ReadParameters(&table);
    // Fetched again because reading the definition replaces the scene object; a pointer taken
    // before ReadParameters must not be used after it.
    ASSERT_NE(ship->GetSceneObject(), nullptr);
    EXPECT_EQ(ship->GetSceneObject()->m_post, 4);
    EXPECT_EQ(ship->GetSceneObject()->position, ship->prevPosition);
    Leave(ship);
    EXPECT_EQ(ship->GetSceneObject()->m_post, -1);
}

TEST_F(StdObjectTest, WithoutASceneObjectEveryStepIsSkipped)
{
    // Without "MeshFile" the object has no scene object, so entering, ticking and leaving must
    // each cope with a null one.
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
    // The turret is linked to the hull before it enters the world, so that AddToWorld finds the
    // parent and hangs the scene object under the parent's. The quaternion has w last and is the
    // identity.
    hull->AddChild(turret, gvector(1, 2, 0), quaternion(0, 0, 0, 1));
    turret->AddToWorld(false);
    ASSERT_TRUE(turret->IsValid());
    ZRMeshObject* scene = turret->GetSceneObject();
    EXPECT_EQ(scene->parent, hull->GetSceneObject());
    // A linked scene object is reached through its parent and is not posted itself.
    EXPECT_EQ(scene->m_post, -1);
    // The position is relative to the parent: it is (1, 2, 0) although the hull stands at z = 20.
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
        // Repeats the expected calculation: seed, drop two numbers, scale the third. With a
        // RAND_MAX of 2147483647 the result spans 0 to 5; a third number of 1073741824 gives 2.5.
        // It reseeds the C library's generator and does not put it back.
        std::srand(seed);
        std::rand();
        std::rand();
        return static_cast<float>(std::rand()) * 5.0f / 2147483648.0f;
    };
    // With node 1 and object id 3 the seed would be 1 * 256 + 3 = 259, so objects of one node with
    // different ids get different seeds.
    EXPECT_EQ(oa, third(static_cast<unsigned>(a->nodeid) * 256u + a->objectid));
    a->randSeed = 1234;
    EXPECT_EQ(a->AnimationOffset(), third(1234));
    // fixedAnimation wins over a random seed: the offset is 0 although randSeed is still 1234.
    a->fixedAnimation = 1;
    EXPECT_EQ(a->AnimationOffset(), 0.0f);

    // Placing an object leaves the C library's generator where it was; the scene object
    // keeps the offset.
    a->fixedAnimation = 0;
    // Records the first two numbers that follow seed 77. After seeding again and drawing the
    // first, the next draw must be the second; any reseeding or drawing left behind by the calls
    // in between would give another number.
    std::srand(77u);
    const int first = std::rand();
    const int second = std::rand();
    std::srand(77u);
    EXPECT_EQ(std::rand(), first);
    b->AnimationOffset();
    a->AddToWorld(false);
    EXPECT_EQ(std::rand(), second);
    EXPECT_EQ(a->GetSceneObject()->animtimeoffset, third(1234));
    Leave(a);
}

TEST_F(StdObjectTest, Commands)
{
    StdObject* ship = Instance(Prototype(kProbe), gvector());
    // A start value that no command here writes, so that it shows whether command 84 touched the
    // variable.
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
    // Command 1 looks at the pointer alone: null hides the scene object and a non-null one shows
    // it. The value pointed to does not matter, as it is 0 in the second call.
    EXPECT_EQ(ship->DoCmd(1, nullptr), 1);
    EXPECT_EQ(scene->visible, 0);
    EXPECT_EQ(ship->DoCmd(1, &value), 1);
    EXPECT_EQ(scene->visible, 1);

    uint32_t bits = 0;
    // The range is returned as the raw bits of a float in an integer, so a caller must reinterpret
    // it and not convert it.
    EXPECT_EQ(ship->DoCmd(121, &bits), 1);
    EXPECT_EQ(bits, 0x453B8000u);  // 3000.0f
    EXPECT_EQ(ship->DoCmd(9999, &value), 0);
}

}  // namespace

TEST_F(StdObjectTest, NodeTagsStartTheirEffectsOnTheSceneObject)
{
    auto* mesh = new ZRMesh;
    mesh->m_radius = 1.0f;
    mesh->m_nodes = new std::vector<ZRMeshNode>;
    // The two nodes differ in their type alone, so the single effect found below must come from
    // the first tag. Here the semicolon follows the number directly and the 4 is still read.
    for (const char* tag : {"Type = 4; Effect = Sparks", "Type = 2; Effect = Sparks"}) {
        ZRMeshNode node;
        node.name = ZRstrdup("top");
        node.position = gvector(0, 6, 0);
        // Counts the terminating zero, so that the tag stays a C string in the node's data.
        node.extrabytes = uint32_t(std::strlen(tag) + 1);
        node.extra = ZRmalloc(node.extrabytes);
        std::memcpy(node.extra, tag, node.extrabytes);
        mesh->m_nodes->push_back(node);
    }
    RegisterMesh(mesh, "tagged");
    StdObject* proto = Prototype({{"MeshName", "tagged"}, {"MeshFile", "hxm/tagged.dfs"}, {"NoOG", "1"}});
    ZRMeshObject* scene = proto->GetSceneObject();
    ASSERT_NE(scene, nullptr);
    // One effect event (type 4) at the node, none for the other type.
    ASSERT_NE(scene->firstchild, nullptr);
    // No sibling means exactly one child, so the second tag has added nothing.
    EXPECT_EQ(scene->firstchild->nextsibling, nullptr);
    auto* event = dynamic_cast<FXEvent*>(scene->firstchild);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->position, gvector(0, 6, 0));
    // An instance's scene object carries its own copy, once.
    StdObject* beacon = Instance(proto, gvector(0, 0, 10));
    ZRMeshObject* copy = beacon->GetSceneObject();
    ASSERT_NE(copy->firstchild, nullptr);
    // The copy has an effect of its own. Having no sibling, it also shows that cloning does not
    // start the tag's effect a second time on top of the copied one.
    EXPECT_NE(copy->firstchild, scene->firstchild);
    EXPECT_EQ(copy->firstchild->nextsibling, nullptr);
}

namespace {

// The game events the objects send, kept as bytes.
class EventRecorder : public EventBaseClient {
public:
    struct Sent {
        std::vector<uint8_t> bytes;
        int bits;
        uint32_t target;
    };
    void SendGameEvent(EncodeBuffer* event, uint32_t target) override
    {
        // The bytes are copied because the buffer belongs to the sender, while the tests decode it
        // after the call has returned.
        sent.push_back({std::vector<uint8_t>(event->GetData(), event->GetData() + event->GetLength()),
                        event->GetBitLength(), target});
    }
    void LocalGameEvent(int, const void*) override {}
    std::vector<Sent> sent;
};

struct Announcement {
    uint8_t kind;
    uint16_t node, id, type;
    gvector position;
    quaternion orientation;
    uint32_t value;
};

// Reads the fields in the order in which the event was written, with matching encoding arguments.
// A change to one side must be made on the other too, or all later fields shift.
Announcement Decode(const EventRecorder::Sent& s)
{
    // Works on a copy because the recorded event is const while SetBuffer takes memory that can be
    // written.
    std::vector<uint8_t> bytes = s.bytes;
    EncodeBuffer buf;
    buf.SetBuffer(bytes.data(), int(bytes.size()));
    buf.BeginRead();
    Announcement a{};
    a.kind = buf.GetUInt8(2);
    a.node = buf.GetUInt16(7);
    a.id = buf.GetUInt16(8);
    a.type = buf.GetUInt16(10);
    buf.GetVector3f(a.position, 22);
    buf.GetUnitQuatQ4f(a.orientation, 19, 7);
    a.value = buf.GetUInt32(0);
    // Detaches the buffer from the vector's memory, which the vector owns and frees itself.
    buf.SetBuffer(nullptr, 0);
    return a;
}

// The explosion type "Boom" (a definition of the program's class registry) and an event sender.
class ExplodeTest : public StdObjectTest {
protected:
    void SetUp() override
    {
        StdObjectTest::SetUp();
        SetClassDefs(manager);
        DefinitionRecord r{"Boom", "StdExplosionClass", "Generic"};
        ParameterTable t;
        boomType = manager.AddObjectDef(&r, &t, kNoTypeId);
        ASSERT_NE(boomType, kNoTypeId);
        // Set before any object is made, so instances belong to node 7 and count as owned by this
        // engine unless a test changes their nodeid.
        engine.SetNodeID(7);
        WHXMObject::SetEventClient(&events);
    }
    void TearDown() override
    {
        // The recorder is unhooked first, so that nothing is sent to it while the remaining
        // objects leave.
        WHXMObject::SetEventClient(nullptr);
        // Some tests end with objects still in the world, such as a kept bomb or another node's
        // object. They have to leave it before the base class drops its references and unsets the
        // engine.
        for (Object* o : held) {
            if (o->IsValid()) Leave(o);
        }
        StdObjectTest::TearDown();
        InstallGameClassHooks(GameClassHooks());
    }
    // Puts an instance with a known pose into the world. The keys given are applied last, so they
    // can replace the explosion type. The quaternion has unit length (0.36 + 0.64 = 1), and the
    // generic type is set to 1 so that a test can see it being cleared.
    StdObject* Bomb(const Keys& keys = {})
    {
        StdObject* o = Instance(Prototype(With({{"Explosion", "Boom"}}, keys)), gvector(10, -20, 30));
        o->orientation = quaternion(0, 0.6f, 0, 0.8f);
        o->genericType = 1;
        o->AddToWorld(false);
        return o;
    }

    ObjectManager manager;
    uint32_t boomType = 0;
    EventRecorder events;
};

}  // namespace

TEST_F(ExplodeTest, TheExplosionTypeByName)
{
    EXPECT_EQ(Prototype({{"Explosion", "Boom"}})->explosionType, boomType);
    EXPECT_EQ(Prototype({{"Explosion", "Nothing"}})->explosionType, 0xffffu);
    // "StdExplosion" by default, unknown here.
    EXPECT_EQ(Prototype({})->explosionType, 0xffffu);
    DefinitionRecord r{"StdExplosion", "StdExplosionClass", "Generic"};
    ParameterTable t;
    const uint32_t std = manager.AddObjectDef(&r, &t, kNoTypeId);
    // The name is looked up when a definition is read: the same empty keys gave 0xffff above,
    // before this type was registered.
    EXPECT_EQ(Prototype({})->explosionType, std);
}

TEST_F(ExplodeTest, ExplodingAnnouncesOnceAndLeavesTheWorld)
{
    StdObject* o = Bomb();
    const uint16_t node = o->nodeid;
    // The return value is the id of the explosion, which is a new one and not that of the
    // exploding object.
    const uint32_t id = o->Explode(0x12345678u);
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].target, 0xc0000000u);
    const Announcement a = Decode(events.sent[0]);
    EXPECT_EQ(a.kind, 17);
    EXPECT_EQ(a.node, 7);
    EXPECT_EQ(a.node, node);
    EXPECT_EQ(a.id, id);
    EXPECT_NE(a.id, 0);
    EXPECT_NE(a.id, o->objectid);
    EXPECT_EQ(a.type, boomType);
    EXPECT_EQ(a.position, gvector(10, -20, 30));
    // The tolerance allows for the packed form of the orientation; the position above survives
    // exactly.
    EXPECT_NEAR(a.orientation.y, 0.6f, 0.02f);
    EXPECT_NEAR(a.orientation.w, 0.8f, 0.02f);
    EXPECT_EQ(a.value, 0x12345678u);
    EXPECT_FALSE(o->IsValid());
    EXPECT_EQ(o->shape.kind, 0);
    EXPECT_EQ(o->genericType, 0);
    int32_t flag = 0;
    // Command 103 reads the flag that Explode sets. This flag makes the second call return 0 and
    // send nothing.
    EXPECT_EQ(o->DoCmd(103, &flag), 1);
    EXPECT_EQ(flag, 1);
    // A second explosion sends nothing.
    EXPECT_EQ(o->Explode(0), 0u);
    EXPECT_EQ(events.sent.size(), 1u);
}

TEST_F(ExplodeTest, TheCommandsOfExplosions)
{
    StdObject* o = Bomb();
    int32_t on = 1;
    // With this set, the object stays valid after command 14 and keeps its shape and generic type;
    // without it, exploding takes the object out of the world.
    EXPECT_EQ(o->DoCmd(101, &on), 1);  // keep after exploding
    int32_t value = 0;
    EXPECT_EQ(o->DoCmd(102, &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(o->DoCmd(14, nullptr), 1);
    EXPECT_EQ(o->DoCmd(14, nullptr), 1);
    ASSERT_EQ(events.sent.size(), 1u);  // Do 14 twice: one announcement
    EXPECT_TRUE(o->IsValid());          // kept, with its shape and generic type
    EXPECT_EQ(o->genericType, 1);
    EXPECT_EQ(o->DoCmd(15, nullptr), 1);  // the flag cleared: a further one announces again
    EXPECT_EQ(o->DoCmd(103, &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(o->DoCmd(14, nullptr), 1);
    ASSERT_EQ(events.sent.size(), 2u);
    // Each announcement names an explosion of its own, so the same object gets a new id the second
    // time.
    EXPECT_NE(Decode(events.sent[1]).id, Decode(events.sent[0]).id);
    // 16 announces with value 0 and stays.
    EXPECT_EQ(o->DoCmd(16, nullptr), 1);
    // The exploded flag is still set from the last command 14, so command 16 is not held back by
    // it.
    ASSERT_EQ(events.sent.size(), 3u);
    EXPECT_EQ(Decode(events.sent[2]).value, 0u);
    EXPECT_TRUE(o->IsValid());
}

TEST_F(ExplodeTest, OnlyTheOwnerWithASenderAndATypeAnnounces)
{
    // In each of the first three cases one condition for announcing is missing. The last shows
    // that being in the world is not a condition: ownership, a sender and a known type are enough.
    struct Case {
        const char* what;
        Keys keys;
        bool sender;
        uint16_t node;  // of the object
        bool inWorld;
        bool announces;
    };
    const std::vector<Case> cases = {
        {"no sender", {}, false, 7, true, false},
        {"an unknown explosion type", {{"Explosion", "Nothing"}}, true, 7, true, false},
        {"another node's object", {}, true, 8, true, false},
        {"an owned object out of the world", {}, true, 7, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder is shared by all cases, so its events are cleared before each count.
        events.sent.clear();
        WHXMObject::SetEventClient(c.sender ? &events : nullptr);
        StdObject* o = Instance(Prototype(With({{"Explosion", "Boom"}}, c.keys)), gvector());
        // Changed before the object enters the world. The engine's node is 7, so 8 makes this a
        // copy owned elsewhere.
        o->nodeid = c.node;
        if (c.inWorld) o->AddToWorld(false);
        const uint32_t id = o->Explode(1);
        EXPECT_EQ(events.sent.size(), c.announces ? 1u : 0u);
        EXPECT_EQ(id != 0, c.announces);
        // The flag is set and the shape cleared in all four cases, whether or not anything was
        // announced.
        EXPECT_EQ(o->exploded, 1);
        EXPECT_EQ(o->shape.kind, 0);
        // The owner removes it; another node's copy stays until its owner says so.
        EXPECT_EQ(o->IsValid() != 0, c.inWorld && c.node != 7);
    }
}

TEST_F(StdObjectTest, SkinsByIndex)
{
    StdObject* ship = Instance(Prototype(kProbe), gvector());
    // Starts at -1, so that a 0 shows the command really wrote it.
    int32_t value = -1;
    EXPECT_EQ(ship->DoCmd(117, &value), 1);
    EXPECT_EQ(value, 0);
    int32_t skin = 3;
    EXPECT_EQ(ship->DoCmd(116, &skin), 1);
    EXPECT_EQ(ship->DoCmd(117, &value), 1);
    EXPECT_EQ(value, 3);
    // A definition with its own materials takes no skins.
    StdObject* fixed = Instance(Prototype(With(kProbe, {{"ReplacementMaterialSuffix", "gold"}})), gvector());
    // The command still answers 1 although the index is not taken, so the answer does not tell
    // whether the skin changed.
    EXPECT_EQ(fixed->DoCmd(116, &skin), 1);
    EXPECT_EQ(fixed->DoCmd(117, &value), 1);
    EXPECT_EQ(value, 0);
    // Copies keep the index.
    auto* copy = static_cast<StdObject*>(ship->Clone());
    // The copy is made without Instance, so its reference has to be added and recorded here for
    // TearDown to release. It gets no id, as it never enters the world.
    copy->AddRef();
    held.push_back(copy);
    EXPECT_EQ(copy->skinIndex, 3);
}

TEST_F(StdObjectTest, AStillFixedObjectLeavesTheUpdateSetAfterOneTick)
{
    struct Case {
        const char* what;
        // Either a velocity or a spin is enough to keep an object ticking; both must be zero for
        // it to drop out.
        gvector velocity, spin;
        bool ticking;
    };
    const Case cases[] = {
        {"still", gvector(), gvector(), false},
        {"moving", gvector(1, 0, 0), gvector(), true},
        {"spinning", gvector(), gvector(0, 1, 0), true},
    };
    StdObject* proto = Prototype(kProbe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast holds because the prototype is a FixedObject and this test relies on its clone
        // being one as well.
        auto* o = static_cast<FixedObject*>(Instance(proto, gvector(0, 0, 5), c.velocity));
        o->angvelocity = c.spin;
        o->AddToWorld(false);
        EXPECT_FALSE(o->IsEvaluated());
        const gvector before = o->GetSceneObject()->position;
        for (int t = 0; t < 3; ++t) {
            // The time is moved on by one step before each update, so an object's own time tells
            // in which tick it was last updated.
            engine.SetTime(engine.GetTime() + engine.GetStepMs());
            engine.Update();
        }
        EXPECT_TRUE(o->IsEvaluated());
        // An object that started at time T with step S ends at T + 3S if it ticked each time. The
        // still one stops at T + S, two steps behind the engine.
        EXPECT_EQ(o->IsMoving(), c.ticking);
        // Ticked three times, or once and never again.
        EXPECT_EQ(o->time, c.ticking ? engine.GetTime() : engine.GetTime() - 2 * engine.GetStepMs());
        if (!c.ticking) {
            EXPECT_EQ(o->GetSceneObject()->position, before);
        }
        // Each object leaves before the next case starts, so the following updates do not tick it
        // again.
        Leave(o);
    }
}
