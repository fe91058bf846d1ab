/*
 * Builds StdShip objects from definition keys and checks their ports, damage, shield, energy,
 * commands and network state against worked numbers. A ship starts as a prototype made from a
 * parameter table, is cloned and given an ID, and enters the engine only in the tests that need
 * the world. Commands go through DoCmd by number, and what the ship raises or sends lands in a
 * recording event client. The engine, the event client, the ship services and the mesh registry
 * are global, so the fixture sets up the first two before a test and clears all four after it.
 * Objects must leave the world before the services and fakes they use go away.
 */
#include "oeobjects/ship.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oe/contactresponse.h"
#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/classregistry.h"
#include "oeobjects/gameobjects.h"
#include "tests/support/capturelog.h"
#include "zr/encode/encodebuffer.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxscanner.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/meshobject.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

using Keys = std::map<std::string, std::string>;

// A mesh node to be made. The tag is the text the ship parses from the node's extra bytes, either
// a bare type number such as "3" or fields such as "Type = 5 ; Index = 3".
struct Node {
    const char* name;
    const char* tag;
    gvector position;
};

// What the ship sends and raises.
struct Events : EventBaseClient {
    // One locally raised event, with its values copied so that a test can read them after the
    // call.
    struct Local {
        int kind;
        localevent::Values v;
    };
    // One event for the network. The bit length is kept beside the bytes because the last byte may
    // be only partly filled, and a reader has to know where it ends.
    struct Sent {
        uint32_t target;
        std::vector<uint8_t> bytes;
        int bits;
    };
    // Copies the bytes out, so the record does not depend on the sender's buffer after this call.
    void SendGameEvent(EncodeBuffer* event, uint32_t target) override
    {
        sent.push_back({target, std::vector<uint8_t>(event->GetData(), event->GetData() + event->GetLength()),
                        event->GetBitLength()});
    }
    // The payload is read as localevent::Values whatever the kind, so a ship under test may only
    // raise local events that carry that type.
    void LocalGameEvent(int kind, const void* data) override
    {
        local.push_back({kind, *static_cast<const localevent::Values*>(data)});
    }
    std::vector<Local> local;
    std::vector<Sent> sent;
};

// Fixture that owns one reference to each object put in held, and the tables the prototypes were
// read from.
class ShipTest : public ::testing::Test {
protected:
    // Both are reached through globals, so they have to stand before a test makes its first ship.
    void SetUp() override
    {
        SetObjectEngine(&engine);
        WHXMObject::SetEventClient(&events);
    }
    // The order matters: objects leave the world, the services are reset, the references go, then
    // the meshes the ships used, and last the event client and engine. The removal loop still runs
    // with the test's own services, so a test whose services point at its local variables has to
    // remove its ships itself before it returns.
    void TearDown() override
    {
        for (Object* o : held) {
            if (o->IsValid()) engine.RemoveObject(o->GetID(), false);
        }
        // The tests' fake add-ons are gone by now: the ships' ends must not reach them.
        GetShipServices() = ShipServices{};
        // This may be the last reference and so run the ship's destructor. The meshes, the event
        // client and the engine are therefore still in place here.
        for (Object* o : held) o->Release();
        held.clear();
        FreeAllMeshes();
        WHXMObject::SetEventClient(nullptr);
        SetObjectEngine(nullptr);
    }

    // Maps a mesh "hull<n>" with the nodes (kind 0, tagged) and answers the keys that load it.
    Keys MeshWithNodes(const std::vector<Node>& nodes)
    {
        // The counter gives each call its own name ("hull1", "hull2"), so two meshes in one test
        // do not collide in the registry.
        const std::string name = "hull" + std::to_string(++meshes);
        auto* mesh = new ZRMesh;
        mesh->m_radius = 5.0f;
        mesh->m_sqradius = 25.0f;
        mesh->m_nodes = new std::vector<ZRMeshNode>;
        for (const Node& n : nodes) {
            ZRMeshNode node;
            node.name = ZRstrdup(n.name);
            node.position = n.position;
            // The count includes the closing zero: the tag "1" has 2 extra bytes.
            node.extrabytes = static_cast<uint32_t>(std::strlen(n.tag) + 1);
            node.extra = ZRstrdup(n.tag);
            mesh->m_nodes->push_back(node);
        }
        // Registered before the keys are handed out, under the same name that MeshName gives, so
        // the ship finds this mesh when it reads its definition. FreeAllMeshes in TearDown ends
        // it.
        RegisterMesh(mesh, name.c_str());
        meshNames.push_back(name);
        return {{"MeshName", meshNames.back()}, {"MeshFile", "hxm/" + name + ".dfs"}, {"NoOG", "1"}};
    }

    // Makes a ship straight from the keys, with no ID, no collision shape and no place in the
    // world. That is enough for tests of what the definition yields.
    StdShip* Prototype(const Keys& keys)
    {
        auto table = std::make_unique<ParameterTable>();
        for (const auto& [k, v] : keys) table->SetParameter(k.c_str(), v.c_str());
        auto* ship = new StdShip(table.get());
        ship->AddRef();
        held.push_back(ship);
        // The table is kept until the fixture goes, so anything the ship still refers to in it
        // stays valid. Moving the unique_ptr does not move the table itself.
        tables.push_back(std::move(table));
        return ship;
    }
    // A clone of a prototype of the keys, of this node, that damage can reach.
    StdShip* Ship(const Keys& keys = {}, uint16_t node = 0)
    {
        // The prototype stays in held as well, so a ship made here adds two objects to the list.
        StdShip* ship = static_cast<StdShip*>(Prototype(keys)->Clone());
        ship->AddRef();
        held.push_back(ship);
        uint32_t id = 0;
        // The engine's own node is left at its default in this fixture, and node 0 counts as own.
        // Any other number, such as 4 or 7, makes a remote ship.
        engine.AllocateObjectID(id, node);
        ship->SetID(id);
        // Damage passes over a ship whose shape kind is kShapeNone, so the clone gets a sphere.
        // The radius of 10 also puts it under the limit of 100 used by the state tests, which
        // gives the quantised state. radius2 must be the square of radius.
        ship->shape.kind = kShapeSphere;
        ship->shape.radius = 10.0f;
        ship->shape.radius2 = 100.0f;
        return ship;
    }
    // Kept apart from Ship() because entering has effects of its own: turrets, a remote ship's
    // engine and the starting energy come at this point.
    void Enter(StdShip* ship) { engine.AddObject(ship, true); }

    // Gives the ports as "name:type" in their stored order, so one comparison covers names, types,
    // order and duplicates.
    static std::vector<std::string> PortNames(const StdShip* ship)
    {
        std::vector<std::string> names;
        for (const ShipPort& p : ship->ports) names.push_back(std::string(p.name) + ":" + std::to_string(p.type));
        return names;
    }

    ObjectEngine engine;
    Events events;
    // Holds one reference for each entry, given back in TearDown. Whoever adds an object calls
    // AddRef first.
    std::vector<Object*> held;
    std::vector<std::unique_ptr<ParameterTable>> tables;
    std::vector<std::string> meshNames;
    // Number of meshes made so far, used only to form their names.
    int meshes = 0;
};

// A damage record for DoCmd(10). A sign of 1 hurts and -1 repairs. In these tests type 0 is a
// collision, 1 a physical hit and 2 an energy hit, and a null source means that nobody is named as
// the attacker.
DamageRecord Damage(const gvector& v, int32_t type = 1, int32_t sign = 1, Object* source = nullptr)
{
    DamageRecord r;
    r.source = source;
    r.vector = v;
    r.sign = sign;
    r.type = type;
    return r;
}

// Joins two sets of keys, and on a clash the value from the second wins. The first is taken by
// value, so the caller's own set is unchanged.
Keys With(Keys keys, const Keys& more)
{
    for (const auto& [k, v] : more) keys[k] = v;
    return keys;
}

// ---- ports and node tags ----------------------------------------------------------------------

TEST_F(ShipTest, PortsFromActivePortsAndNodeTags)
{
    struct Case {
        const char* what;
        std::vector<Node> nodes;
        Keys keys;
        std::vector<std::string> ports;
    };
    // An ActivePorts entry reads name=node,type, with entries parted by a bar. The engine and the
    // power cells lead although their types are 3 and 4, and the rest follow by type and then
    // name: Zed=A,1, Yak=B,0 and Xen=C,1 come out as Yak:0, Xen:1, Zed:1.
    const std::vector<Case> cases = {
        {"the example: numeric tags on mapped nodes", {{"A", "1", {1, 0, 0}}, {"B", "2", {2, 0, 0}}},
         {{"ActivePorts", "Gun1=A,0|Gun2=B,1"}},
         {"Engine:3", "PowerCell:4", "Gun1:0", "Gun2:1"}},
        {"three power cells right after the engine", {}, {{"NumPowerCellPorts", "3"}},
         {"Engine:3", "PowerCell:4", "PowerCell:4", "PowerCell:4"}},
        {"fewer than one power cell gives one", {}, {{"NumPowerCellPorts", "-2"}}, {"Engine:3", "PowerCell:4"}},
        {"by type, then by name", {{"A", "1", {}}, {"B", "1", {}}, {"C", "1", {}}},
         {{"ActivePorts", "Zed=A,1|Yak=B,0|Xen=C,1"}},
         {"Engine:3", "PowerCell:4", "Yak:0", "Xen:1", "Zed:1"}},
        {"a later entry of a node replaces the earlier", {{"A", "1", {}}}, {{"ActivePorts", "Old=A,0|New=A,5"}},
         {"Engine:3", "PowerCell:4", "New:5"}},
        {"an unmapped node is no port", {{"Q", "1", {}}}, {{"ActivePorts", "Gun1=A,0"}}, {"Engine:3", "PowerCell:4"}},
        {"a typed tag of another type on a mapped node is a port", {{"A", "Type = 9", {}}},
         {{"ActivePorts", "Rack=A,1"}},
         {"Engine:3", "PowerCell:4", "Rack:1"}},
        {"an engine-typed entry sorts with the engine, after it", {{"A", "1", {}}}, {{"ActivePorts", "Aux=A,3"}},
         {"Engine:3", "Aux:3", "PowerCell:4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdShip* ship = Prototype(With(MeshWithNodes(c.nodes), c.keys));
        EXPECT_EQ(PortNames(ship), c.ports);
        EXPECT_EQ(ship->enginePortIndex, 0);
        // These are fixed places, not searches by type: in the last case index 1 holds Aux, and
        // the value expected is still 1.
        EXPECT_EQ(ship->secondPortIndex, 1);
    }
}

// The ports are the engine at 0, the power cells at 1 to 3 and Gun1 at 4. The cells stand in a row
// along x, 0.2 apart, while Gun1 takes the position of its mapped node.
TEST_F(ShipTest, PortPlacesAndThePowerCellRow)
{
    StdShip* ship = Prototype(With(MeshWithNodes({{"A", "1", {4, 5, 6}}}),
                                   {{"ActivePorts", "Gun1=A,0"}, {"NumPowerCellPorts", "3"}}));
    // Stops the test on a wrong count, since the lines below index up to 4.
    ASSERT_EQ(ship->ports.size(), 5u);
    EXPECT_EQ(ship->ports[1].position.x, 0.0f);
    EXPECT_FLOAT_EQ(ship->ports[2].position.x, 0.2f);
    EXPECT_FLOAT_EQ(ship->ports[3].position.x, 0.4f);
    EXPECT_EQ(ship->ports[4].position.y, 5.0f);
    EXPECT_EQ(ship->ports[4].orientation.w, 1.0f);
}

// The setting is read while the definition is, so it has to be in place before the prototype is
// made. TearDown puts the services back.
TEST_F(ShipTest, SmallPortOnlyWithTheCollisionMeshDisplay)
{
    GetShipServices().collisionMeshDisplay = 1;
    StdShip* ship = Prototype({});
    EXPECT_EQ(PortNames(ship), (std::vector<std::string>{"Engine:3", "PowerCell:4", "Small Port:0"}));
    EXPECT_EQ(ship->ports[2].position.z, 5.0f);
}

// The type in the tag decides where a node goes: 3 gives an exhaust, 5 a damage effect, and 8,
// which has no use here, lands among the unassigned nodes. Types 4 and 6 enter none of the three
// lists. A tag whose type cannot be read is logged and dropped.
TEST_F(ShipTest, NodeTagsGiveExhaustsDamageEffectsAndUnassignedNodes)
{
    std::string log;
    StdShip* ship = nullptr;
    const Keys keys = MeshWithNodes({
        {"Ex1", "3", {1, 0, 0}},
        {"Ex2", "Type = 3 ; Name = NoSuchFlame ; Scale = 2", {2, 0, 0}},
        {"Smoke", "Type = 5; Name = NoSuchSmoke; Index = 3", {3, 0, 0}},
        {"Fire", "Type = 5 ; Index = -4 ; Size = 0.5", {4, 0, 0}},
        {"Light", "Type = 4", {}},
        {"Seat", "Type = 6", {}},
        {"Odd", "Type = 8", {}},
        {"Untyped", "Name = Glow", {}},
        {"Spaced", "Type 3 ; Name = x", {}},
    });
    // The ship is made inside the capture because the tags are parsed, and the errors logged,
    // during construction.
    log = LogOf([&] {
        g_loglevel = 1;  // the message's level
        ship = Prototype(keys);
    });
    ASSERT_EQ(ship->exhaustPoints.size(), 2u);
    EXPECT_EQ(ship->exhaustPoints[0].position.x, 1.0f);
    EXPECT_EQ(ship->exhaustPoints[0].scale, 1.0f);
    // The bare tag "3" names no effect, so there is none, and the scale falls back to 1.
    EXPECT_EQ(ship->exhaustPoints[0].effect, nullptr);
    EXPECT_EQ(ship->exhaustPoints[1].scale, 2.0f);
    ASSERT_EQ(ship->damageEffects.size(), 2u);
    EXPECT_EQ(ship->damageEffects[0].index, 3);
    EXPECT_EQ(ship->damageEffects[0].event->position.x, 3.0f);
    // The tag asks for index -4, and the negative value is raised to 0.
    EXPECT_EQ(ship->damageEffects[1].index, 0);
    EXPECT_EQ(ship->damageEffects[1].shown, 0);
    ASSERT_EQ(ship->unassignedNodes.size(), 1u);
    EXPECT_STREQ(ship->unassignedNodes[0]->name, "Odd");
    EXPECT_NE(log.find("Error: Unspecified Type in Untyped: Name = Glow"), std::string::npos) << log;
    // "Type 3" lacks the equals sign, so it does not count as a type, unlike a tag that is nothing
    // but a number.
    EXPECT_NE(log.find("Error: Unspecified Type in Spaced: Type 3 ; Name = x"), std::string::npos) << log;
}

// The threshold is the hull in tenths of its maximum, rounded down and held to at most 7: 69 of
// 100 gives 6, and 100 of 100 gives 7 rather than 10. An effect shows while the threshold is not
// above its index, so index 3 appears at 39 (threshold 3) but not at 40, and index 7 shows at any
// hull.
TEST_F(ShipTest, DamageEffectsFollowTheHull)
{
    const Keys keys = MeshWithNodes({{"Three", "Type = 5 ; Index = 3", {}}, {"Seven", "Type = 5 ; Index = 7", {}}});
    StdShip* ship = Ship(With(keys, {{"HitPoints", "100"}}));
    // The effects hang in the scene, so without a scene object the parent checks below would have
    // nothing to attach to.
    ASSERT_NE(ship->GetSceneObject(), nullptr);
    struct Case {
        uint32_t hull;
        int threshold;
        bool three, seven;
    };
    const Case cases[] = {
        {100, 7, false, true}, {70, 7, false, true}, {69, 6, false, true}, {40, 4, false, true},
        {39, 3, true, true},   {0, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hull);
        ship->damage.hull = c.hull;
        // The hull was written directly, past the damage command, so the effects have to be
        // brought up to date by hand.
        ship->ShowDamageEffects();
        EXPECT_EQ(ship->DamageThreshold(), c.threshold);
        EXPECT_EQ(ship->damageEffects[0].shown != 0, c.three);
        EXPECT_EQ(ship->damageEffects[1].shown != 0, c.seven);
        // The shown mark and the link to a parent have to change together; a hidden effect must be
        // detached, not just marked.
        EXPECT_EQ(ship->damageEffects[0].event->parent != nullptr, c.three);
    }
    // A hull maximum of 0 is a full hull.
    ship->damage.hullMax = 0;
    // Zero over zero has no tenths, so this case must be caught before the division.
    ship->damage.hull = 0;
    EXPECT_EQ(ship->DamageThreshold(), 7);
}

TEST_F(ShipTest, DefinitionKeysFlagsAndTheShieldBubble)
{
    StdShip* plain = Prototype({});
    EXPECT_EQ(plain->hitPoints, 3000u);
    EXPECT_EQ(plain->damage.hullMax, 3000u);
    EXPECT_EQ(plain->damage.hull, 3000u);
    EXPECT_STREQ(plain->remoteEngineName, "Engine01");
    EXPECT_TRUE(plain->speedLimited);
    // The square of 230, kept squared so that a speed can be compared without a square root.
    EXPECT_EQ(plain->maxSpeed2, 52900.0f);
    EXPECT_TRUE(plain->proximity);
    // No real percentage has this value, so it stands for a hull that has not been reported yet.
    EXPECT_EQ(plain->reportedHullPercent, 0xffffffffu);
    EXPECT_EQ(plain->shieldBubble, nullptr);

    auto* bubble = new ZRMesh;
    // The bubble is looked up under the ship's MeshName with "_hull" added, so "bubbled" finds
    // this mesh. It has to be registered before the ship is made.
    RegisterMesh(bubble, "bubbled_hull");
    StdShip* shielded = Prototype({{"MeshName", "bubbled"}, {"ShieldMaxStrength", "50"}, {"HitPoints", "900"},
                                   {"CollisionDamageModifier", "0.5"}, {"DefaultRemoteEngine", "Jet"}});
    EXPECT_NE(shielded->shieldBubble, nullptr);
    EXPECT_EQ(shielded->shieldMax, 50);
    // The modifiers are indexed by damage type, and 0 is the collision.
    EXPECT_EQ(shielded->damageModifiers[0], 0.5f);
    EXPECT_STREQ(shielded->remoteEngineName, "Jet");
    // The bubble's mesh exists here too; the shield strength of 0 alone keeps it away.
    StdShip* noShield = Prototype({{"MeshName", "bubbled"}, {"ShieldMaxStrength", "0"}});
    EXPECT_EQ(noShield->shieldBubble, nullptr);
}

// A clone takes over the damage block but starts with an empty shield and no reported hull. The
// port names need storage of their own, because re-reading a definition replaces the names of the
// ship that reads it.
TEST_F(ShipTest, CopiesOwnTheirPortNamesAndKeepTheDamage)
{
    const Keys keys = With(MeshWithNodes({{"A", "1", {}}}), {{"ActivePorts", "Gun1=A,0"}, {"HitPoints", "500"}});
    StdShip* source = Ship(keys);
    DamageRecord r = Damage({40, 0, 0});
    source->DoCmd(10, &r);
    source->shield = 9;
    auto* copy = static_cast<StdShip*>(source->Clone());
    copy->AddRef();
    held.push_back(copy);
    EXPECT_EQ(copy->damage.hull, source->damage.hull);
    EXPECT_EQ(copy->damage.counters[2], 40u);
    EXPECT_EQ(copy->shield, 0);
    EXPECT_EQ(copy->reportedHullPercent, 0xffffffffu);
    EXPECT_TRUE(copy->proximity);
    // The source re-reads its definition (its own names are made again): the copy's stay.
    ParameterTable other;
    other.SetParameter("ActivePorts", "Rack=A,1");
    source->ReadParameters(&other);
    ASSERT_EQ(copy->ports.size(), 3u);
    EXPECT_STREQ(copy->ports[2].name, "Gun1");
    // Compares addresses, not text: two ships with equal names must still not share the storage.
    EXPECT_NE(copy->ports[2].name, source->ports.back().name);
}

// Reading a definition again rebuilds the ports, which first gives back the add-ons sitting in
// them. The damage survives if the hit points are unchanged and is wiped if they differ.
TEST_F(ShipTest, ReReadingTheDefinition)
{
    // Static because a lambda that serves as a plain function pointer cannot capture a local. It
    // outlives the test, so it is set to 0 on each run.
    static int released;
    released = 0;
    GetShipServices().release = [](AddOn*) { ++released; };
    // Only the addresses matter. The release service just counts, so nothing looks behind these
    // pointers.
    int dummy[2];
    StdShip* ship = Ship({{"HitPoints", "500"}});
    ship->ports[0].addon = reinterpret_cast<AddOn*>(&dummy[0]);
    ship->ports[1].addon = reinterpret_cast<AddOn*>(&dummy[1]);
    DamageRecord r = Damage({40, 0, 0});
    ship->DoCmd(10, &r);

    ParameterTable same;
    same.SetParameter("HitPoints", "500");
    same.SetParameter("NumPowerCellPorts", "2");
    ship->ReadParameters(&same);
    EXPECT_EQ(released, 2) << "the add-ons of the old ports";
    // One engine and the two power cells now asked for.
    EXPECT_EQ(ship->ports.size(), 3u);
    EXPECT_EQ(ship->ports[0].addon, nullptr);
    EXPECT_EQ(ship->damage.hull, 460u) << "the same hit points keep the damage";

    // 800 differs from the 500 in force, so the hull starts afresh at the new maximum and the
    // counters are cleared, instead of the 40 points being carried over.
    ParameterTable more;
    more.SetParameter("HitPoints", "800");
    ship->ReadParameters(&more);
    EXPECT_EQ(ship->damage.hull, 800u);
    EXPECT_EQ(ship->damage.hullMax, 800u);
    EXPECT_EQ(ship->damage.counters[2], 0u);
}

// Port type 5 carries a turret, made when the ship enters the world. It takes a definition of the
// turret type and a ship of the engine's own node.
TEST_F(ShipTest, TurretsOnTheTurretPortsOfOwnShips)
{
    ObjectManager om;
    SetClassDefs(om);
    // This points at a local manager, so the ships leave the world and the manager is cleared
    // before the test returns.
    GetShipServices().objects = &om;
    const Keys keys = With(MeshWithNodes({{"T1", "1", {0, 2, 0}}, {"T2", "1", {0, -2, 0}}}),
                           {{"ActivePorts", "Top=T1,5|Bottom=T2,5"}});
    // Without the turret type the ports stay empty.
    StdShip* early = Ship(keys);
    Enter(early);
    EXPECT_TRUE(early->turrets.empty());

    DefinitionRecord r{StdShip::kTurretType, "StdObjectClass", "Generic"};
    ParameterTable t;
    ASSERT_NE(om.AddObjectDef(&r, &t, kNoTypeId), kNoTypeId);
    StdShip* own = Ship(keys);
    Enter(own);
    ASSERT_EQ(own->turrets.size(), 2u);
    // Each turret is a child of the ship and an object of the world in its own right, which is why
    // removal has to undo both.
    EXPECT_EQ(own->turrets[0]->parent, own);
    EXPECT_TRUE(own->turrets[0]->IsValid());
    EXPECT_EQ(own->m_children.size(), 2u);
    StdShip* remote = Ship(keys, 5);
    Enter(remote);
    EXPECT_TRUE(remote->turrets.empty());

    Object* turret = own->turrets[0];
    // Removing the ship drops its turrets. This extra reference keeps the turret alive so that
    // IsValid can still be asked afterwards.
    turret->AddRef();
    engine.RemoveObject(own->GetID(), false);
    EXPECT_TRUE(own->turrets.empty());
    EXPECT_FALSE(turret->IsValid());
    turret->Release();
    engine.RemoveObject(early->GetID(), false);
    engine.RemoveObject(remote->GetID(), false);
    om.Clear();
}

// ---- damage -------------------------------------------------------------------------------------

TEST_F(ShipTest, CollisionDamageIsTheCubeOfTheImpact)
{
    // The six counters go by direction: 0 is -z, 1 is +z, 2 is +x, 3 is -x, 4 is -y and 5 is +y.
    // An impact of 30 along an axis costs 0.0005 * 30^3 = 13.5, cut to 13, so (0, -30, 30) fills
    // counters 4 and 1.
    struct Case {
        gvector impact;
        uint32_t counters[6];
    };
    const Case cases[] = {
        {{2, 0, 0}, {0, 0, 0, 0, 0, 0}},     // 0.004: nothing
        {{30, 0, 0}, {0, 0, 13, 0, 0, 0}},   // 13.5
        {{-30, 0, 0}, {0, 0, 0, 13, 0, 0}},  // the sign is kept
        {{0, -30, 30}, {0, 13, 0, 0, 13, 0}},
        {{20, 0, 0}, {0, 0, 0, 0, 0, 0}},    // 4: a small bump
    };
    for (const Case& c : cases) {
        StdShip* ship = Ship();
        gvector impact = c.impact, second, normal, point;
        ship->OnCollision(nullptr, impact, second, normal, point);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(ship->damage.counters[i], c.counters[i]) << c.impact.x << " counter " << i;
    }
}

// The collision damage of one bump into another node's ship, through the contact response: a
// model of the damage rules (the impact two thirds of the approach, each component c giving
// 0.0005 c^3 with its sign, the amount the sum of their whole parts, 5 or less nothing), fed
// with the approach along the contact's normal. Head on that is the whole closing speed; a
// touch in passing, whose normal stands across the motion, closes only with the part along it,
// and costs accordingly rather than as much as a head-on blow at the same speed.
TEST_F(ShipTest, ABumpCostsItsApproachAlongTheContact)
{
    // Works out the expected counters apart from the ship's code. Each component is cut to a whole
    // number before the sum, so two components of 3.9 would give 6 and not 7.
    auto model = [](const gvector& approach, uint32_t counters[6]) {
        for (int i = 0; i < 6; ++i) counters[i] = 0;
        const gvector c = approach * (2.0f / 3.0f);
        const float v[3] = {0.0005f * c.x * c.x * c.x, 0.0005f * c.y * c.y * c.y, 0.0005f * c.z * c.z * c.z};
        uint32_t amount = 0;
        for (float x : v) amount += uint32_t(std::fabs(x));
        if (amount <= 5) return 0u;
        // The counter for a positive and for a negative x, y and z, in that order.
        const int plus[3] = {2, 5, 1}, minus[3] = {3, 4, 0};
        for (int k = 0; k < 3; ++k)
            if (v[k] != 0) counters[v[k] > 0 ? plus[k] : minus[k]] += uint32_t(std::fabs(v[k]));
        return amount;
    };
    struct Case {
        const char* name;
        float speed;
        float angle;  // of the contact's normal from the line of flight, degrees
        uint32_t hull;
    } cases[] = {
        {"head on at 67", 67, 0, 56},       // 44.7: 44 points
        {"head on at 30", 30, 0, 100},      // 20: 4 points, a small bump
        // 19.3 across and 11.2 along: 3 points, a small bump (at the whole relative velocity
        // it would be 44 points, as head on).
        {"glancing at 67, 60 degrees", 67, 60, 100},
        {"grazing at 67, 80 degrees", 67, 80, 100},
        {"glancing at 120, 45 degrees", 120, 45, 36},  // 40 and 40: 32 + 32 points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdShip* ship = Ship({{"HitPoints", "100"}, {"Mass", "1"}});
        // On node 2, so the contact response must move it as a partner but leave its hull alone.
        StdShip* other = Ship({{"HitPoints", "100"}, {"Mass", "1"}}, 2);
        ship->position = gvector(0, 0, 0);
        ship->velocity = gvector(0, 0, c.speed);
        other->position = gvector(0, 0, 20);
        const float a = c.angle * 3.14159265f / 180.0f;
        // Turned in the x-z plane. At 0 degrees it lies along the flight, +z, and at 90 it would
        // stand straight across it.
        const gvector n(std::sin(a), 0, std::cos(a));
        ContactRecord r;
        r.timeOfImpact = 0;
        r.AddContact(gvector(0, 0, 10), n);
        // Negative because the ships are closing. The vector n * vn therefore points back at the
        // moving ship, so head on it is counter 0, the -z side, that takes the 44 points.
        const float vn = -c.speed * std::cos(a);
        uint32_t want[6];
        const uint32_t amount = model(n * vn, want);
        ASSERT_TRUE(ApplyContactResponse(ship, other, &r, 0.064f));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], ship->damage.counters[i]) << "counter " << i;
        EXPECT_EQ(100 - amount, ship->damage.hull);
        // The literal from the table is checked as well as the model, so an error shared by the
        // model and the ship does not pass unseen. Head on at 67: 44.67^3 * 0.0005 is 44.56, and
        // 100 - 44 = 56.
        EXPECT_EQ(c.hull, ship->damage.hull);
        // The other node's ship is its owner's to damage.
        EXPECT_EQ(100u, other->damage.hull);
    }
}

TEST_F(ShipTest, DamageInItsOrder)
{
    struct Case {
        const char* what;
        gvector v;
        int32_t type;
        int32_t sign;
        int32_t shield;
        uint32_t counters[6];
        int32_t shieldAfter;
    };
    // The type 0 limit applies to collisions alone, so 5 points count as a physical hit but not as
    // a bump. The shield then takes its share: 10 of 25 leaves 15/25 of the vector, that is (0, 0,
    // 15), in counter 1.
    const Case cases[] = {
        {"physical hits count every component", {3, -2, 0}, 1, 1, 0, {0, 0, 3, 0, 2, 0}, 0},
        {"a collision of 5 or less does nothing", {5, 0, 0}, 0, 1, 0, {0, 0, 0, 0, 0, 0}, 0},
        {"the same as a physical hit counts", {5, 0, 0}, 1, 1, 0, {0, 0, 5, 0, 0, 0}, 0},
        {"shield 10 against 25: 15/25 of the vector counts", {0, 0, 25}, 1, 1, 10, {0, 15, 0, 0, 0, 0}, 0},
        {"a shield above the hit absorbs it", {0, 0, -8}, 1, 1, 20, {0, 0, 0, 0, 0, 0}, 12},
        {"a shield of exactly the hit absorbs it all", {0, 0, -8}, 1, 1, 8, {0, 0, 0, 0, 0, 0}, 0},
        {"energy scaled by its modifier", {10, 0, 0}, 2, 1, 0, {0, 0, 30, 0, 0, 0}, 0},
        {"type 4 is not scaled", {10, 0, 0}, 4, 1, 0, {0, 0, 10, 0, 0, 0}, 0},
        {"other types are not scaled", {10, 0, 0}, 7, 1, 0, {0, 0, 10, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdShip* ship = Ship({{"EnergyDamageModifier", "3"}, {"ShieldMaxStrength", "100"}});
        // Set by hand, because a clone starts with a shield of 0 whatever its maximum is.
        ship->shield = c.shield;
        DamageRecord r = Damage(c.v, c.type, c.sign);
        EXPECT_EQ(ship->DoCmd(10, &r), 1);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(ship->damage.counters[i], c.counters[i]) << "counter " << i;
        EXPECT_EQ(ship->shield, c.shieldAfter);
        uint32_t sum = 0;
        for (uint32_t x : c.counters) sum += x;
        // The hull loses exactly what the counters gain, and points the shield has absorbed appear
        // in neither.
        EXPECT_EQ(ship->damage.hull, 3000u - sum);
    }
}

TEST_F(ShipTest, RepairTakesTheCountersInOrder)
{
    struct Case {
        uint32_t before[6];
        float amount;
        uint32_t after[6];
    };
    // Counters 0, 1 and 5 are healed before 2, 3 and 4. In the second case 9 points pay for 1 + 2
    // + 6 and leave the others as they were. In the first, 50 covers 10 and 30, and the last 10
    // come off the 20. A surplus stops at 0, which matters because the counters are unsigned.
    const Case cases[] = {
        {{10, 30, 20, 0, 0, 0}, 50, {0, 0, 10, 0, 0, 0}},
        {{1, 2, 3, 4, 5, 6}, 9, {0, 0, 3, 4, 5, 0}},
        {{1, 1, 1, 1, 1, 1}, 100, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        StdShip* ship = Ship();
        // Only the counters are written and the hull stays full, so this test judges the counters
        // alone.
        std::memcpy(ship->damage.counters, c.before, sizeof c.before);
        DamageRecord r = Damage({c.amount, 0, 0}, 1, -1);
        ship->DoCmd(10, &r);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(ship->damage.counters[i], c.after[i]) << c.amount << " counter " << i;
    }
}

TEST_F(ShipTest, DamageThatDoesNothing)
{
    struct Case {
        const char* what;
        // Puts the fresh ship into the state that should shield it from the hit.
        std::function<void(StdShip*)> prepare;
        uint16_t node;
    };
    const std::vector<Case> cases = {
        {"a ship of another node", [](StdShip*) {}, 7},
        {"invulnerable", [](StdShip* s) { s->invulnerableTime = 0.1f; }, 0},
        {"no collision shape", [](StdShip* s) { s->shape.kind = kShapeNone; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder is shared by all cases, so what an earlier one left must not count here.
        events.sent.clear();
        events.local.clear();
        StdShip* ship = Ship({}, c.node);
        c.prepare(ship);
        DamageRecord r = Damage({100, 0, 0});
        ship->DoCmd(10, &r);
        EXPECT_EQ(ship->damage.hull, 3000u);
        EXPECT_TRUE(events.sent.empty());
        EXPECT_TRUE(events.local.empty());
    }
    StdShip* ship = Ship();
    // A missing record is accepted and still answered with 1, the same answer a real hit gets.
    EXPECT_EQ(ship->DoCmd(10, nullptr), 1);
    DamageRecord zero = Damage({0, 0, 0});
    ship->DoCmd(10, &zero);
    // Neither NaN nor infinity can be turned into an unsigned count with a defined result, so such
    // components must be dropped before the conversion.
    DamageRecord huge = Damage({NAN, INFINITY, 0});
    ship->DoCmd(10, &huge);
    EXPECT_EQ(ship->damage.counters[2], 0u);
    EXPECT_EQ(ship->damage.counters[5], 0u);
}

TEST_F(ShipTest, TheHitAndDamageEvents)
{
    StdShip* ship = Ship();
    StdShip* attacker = Ship({}, 0);
    attacker->classType = 1;
    // The top bit is not part of the type that gets reported: 0x802a is recorded and sent as 42.
    attacker->type = 0x8000u | 42u;
    DamageRecord r = Damage({0, 12, 0}, 1, 1, attacker);
    ship->DoCmd(10, &r);
    ASSERT_EQ(events.local.size(), 1u);
    EXPECT_EQ(events.local[0].kind, 10);
    EXPECT_EQ(events.local[0].v.v[0], attacker->nodeid);
    EXPECT_EQ(events.local[0].v.v[1], attacker->objectid);
    EXPECT_EQ(events.local[0].v.v[2], 1u);
    EXPECT_EQ(events.local[0].v.v[3], 0u);
    EXPECT_EQ(ship->lastAttackerType, 42u);

    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].target, 0x80000000u);
    EventBuf b(int(events.sent[0].bytes.size()) + 8);
    // Rebuilds a readable buffer from the recorded bytes. The low three bits of the bit length
    // tell how much of the last byte is used: 83 bits, for example, would leave 3.
    std::memcpy(b.m_data, events.sent[0].bytes.data(), events.sent[0].bytes.size());
    b.m_len = int(events.sent[0].bytes.size());
    b.m_lastbits = events.sent[0].bits & 7;
    b.BeginRead();
    // The reads have to follow the order and the tables of the writer. One field skipped or read
    // through another table shifts all that come after it.
    EXPECT_EQ(b.GetUInt8(enctbl::GETYPE), 7);
    gvector v;
    b.GetVectorQ3f(v, enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8);
    // The vector travels quantised, hence the wide tolerance. The whole number 12 further on is
    // exact.
    EXPECT_NEAR(v.y, 12.0f, 0.2f);
    EXPECT_TRUE(b.GetBool());
    EXPECT_EQ(b.GetUInt16(enctbl::UID), attacker->nodeid);
    EXPECT_EQ(b.GetUInt16(enctbl::OTYPE), 42);
    EXPECT_EQ(b.GetUInt32(enctbl::NONE), 12u);
    EXPECT_EQ(b.GetUInt16(enctbl::OID), ship->objectid);
    EXPECT_EQ(b.GetUInt32(enctbl::NONE), 0u);

    // A fixed object or station as the source makes the ship its own attacker.
    attacker->classType = 0;
    ship->DoCmd(10, &r);
    EXPECT_EQ(ship->lastAttackerNode, ship->nodeid);
}

TEST_F(ShipTest, DeathOnlyForGenericShips)
{
    for (int32_t generic : {0, 1}) {
        SCOPED_TRACE(generic);
        StdShip* ship = Ship({{"HitPoints", "50"}});
        ship->genericType = generic;
        Enter(ship);
        // Cleared after entering, because a ship with invulnerable time left ignores the hit and
        // the test would prove nothing.
        ship->invulnerableTime = 0.0f;
        DamageRecord r = Damage({80, 0, 0});
        // 80 points against a hull of 50. The hull is unsigned and stops at 0 rather than
        // wrapping.
        ship->DoCmd(10, &r);
        // Can still be asked once the ship has left the world, because held keeps a reference.
        EXPECT_EQ(ship->HasExploded(), generic == 0);
        EXPECT_EQ(ship->IsValid() != 0, generic != 0);
        // Dying restores the hull for a ship that does not keep its body.
        EXPECT_EQ(ship->damage.hull, generic == 0 ? 50u : 0u);
    }
}

// ---- shield, commands ---------------------------------------------------------------------------

TEST_F(ShipTest, ShieldRegeneration)
{
    struct Case {
        int32_t shield;
        int32_t rate;
        float t;
        int32_t after;
        bool event;
    };
    // The gain is rate times time, rounded up, so a slow rate still moves on short frames: 5 *
    // 0.064 = 0.32 adds 1. A shield that is down at 0 does not come back this way.
    const Case cases[] = {
        {10, 5, 0.064f, 11, true},   // ceil(0.32)
        {10, 100, 0.064f, 17, true}, // ceil(6.4)
        {98, 100, 1.0f, 100, true},  // capped
        {0, 100, 1.0f, 0, false},    // not from 0
        {100, 100, 1.0f, 100, false},
        {10, 5, 0.0f, 10, false},
        {10, 0, 1.0f, 10, false},    // no rate: no change, no event
    };
    for (const Case& c : cases) {
        events.local.clear();
        StdShip* ship = Ship({{"ShieldMaxStrength", "100"}, {"ShieldRegenRate", std::to_string(c.rate)}});
        ship->shield = c.shield;
        ship->RegenerateShield(c.t);
        EXPECT_EQ(ship->shield, c.after) << c.shield << " " << c.t;
        // An event is raised only when the value changes, so a full or idle shield stays quiet.
        // Its fourth value is the new shield.
        EXPECT_EQ(!events.local.empty(), c.event);
        if (c.event) {
            EXPECT_EQ(events.local[0].kind, 9);
            EXPECT_EQ(events.local[0].v.v[3], uint32_t(c.after));
        }
    }
}

TEST_F(ShipTest, Commands)
{
    StdShip* ship = Ship({{"ShieldMaxStrength", "40"}, {"HitPoints", "600"}});
    ShipControls* controls = nullptr;
    // The answer is 0 although the pointer was filled in, so the return value is no general sign
    // of success. The pointer leads to the ship's own controls, not to a copy.
    EXPECT_EQ(ship->DoCmd(2, &controls), 0);
    EXPECT_EQ(controls, &ship->controls);
    const ShipControls in{{1, 2, 3}, 4, 5, 6, 7, 8};
    EXPECT_EQ(ship->DoCmd(3, &in), 1);
    EXPECT_EQ(ship->controls.turbo, 8.0f);

    ShipDamageBlock* block = nullptr;
    ship->DoCmd(7, &block);
    EXPECT_EQ(block, &ship->damage);
    // The block holds the six counters, the maximum and the hull. The numbers agree: 1 + 2 + 3 + 4
    // + 5 + 6 = 21, and 600 - 21 = 579.
    const ShipDamageBlock set{{1, 2, 3, 4, 5, 6}, 600, 579};
    ship->DoCmd(58, &set);
    EXPECT_EQ(ship->damage.hull, 579u);
    EXPECT_EQ(ship->damage.counters[5], 6u);

    // Command 94 sets the shield within 0 and the maximum of 40, so 55 becomes 40 and -3 becomes
    // 0.
    int32_t v = 55;
    ship->DoCmd(94, &v);
    EXPECT_EQ(ship->shield, 40);
    v = -3;
    ship->DoCmd(94, &v);
    EXPECT_EQ(ship->shield, 0);
    v = 30;
    ship->DoCmd(94, &v);
    v = 20;
    // Lowering the maximum pulls the current shield down with it, here from 30 to 20.
    ship->DoCmd(96, &v);
    EXPECT_EQ(ship->shieldMax, 20);
    EXPECT_EQ(ship->shield, 20);

    ship->energy = 10.0f;
    // Energy is taken whole or not at all: 4 of 10 leaves 6, then 7 is refused with 0 and the 6
    // stay.
    float take = 4.0f;
    EXPECT_EQ(ship->DoCmd(18, &take), 1);
    take = 7.0f;
    EXPECT_EQ(ship->DoCmd(18, &take), 0);
    EXPECT_EQ(ship->energy, 6.0f);

    const float seconds = 1.5f;
    ship->DoCmd(76, &seconds);
    // The value comes back as the raw bits of a float in an integer, so it is copied over with
    // memcpy and not converted.
    uint32_t bits = 0;
    ship->DoCmd(77, &bits);
    float back;
    std::memcpy(&back, &bits, sizeof back);
    EXPECT_EQ(back, 1.5f);
    uint32_t hp = 0;
    ship->DoCmd(6, &hp);
    EXPECT_EQ(hp, 600u);
    v = 9;
    ship->DoCmd(123, &v);
    int32_t out = 0;
    ship->DoCmd(122, &out);
    EXPECT_EQ(out, 9);
    EXPECT_EQ(ship->DoCmd(100), 1);
}

// Add-ons as the ship sees them through its services: numbered properties.
struct FakeAddOn {
    // Looked up with operator[], so a code that was not set reads as 0.
    std::map<int32_t, float> properties;
    int updates = 0;
    int triggers = 0;
    int releases = 0;
    // Starts as a value the ship does not set, so a later null shows that it was really cleared.
    const void* property12 = reinterpret_cast<const void*>(7);
};
// The ship handles an AddOn only as a pointer passed to the services, which is why a fake can
// stand behind it.
FakeAddOn* Fake(AddOn* a) { return reinterpret_cast<FakeAddOn*>(a); }
AddOn* AsAddOn(FakeAddOn& f) { return reinterpret_cast<AddOn*>(&f); }

void InstallFakeAddOns(FakeAddOn* remoteEngine)
{
    // The services are plain function pointers and cannot capture, so the engine to hand out sits
    // in a static, replaced at each call. With null installed, no remote ship may enter, since
    // create would then follow the null pointer.
    static FakeAddOn* created;
    created = remoteEngine;
    ShipServices& s = GetShipServices();
    s.getProperty = [](AddOn* a, int32_t code, void* out) -> int32_t {
        *static_cast<float*>(out) = Fake(a)->properties[code];
        return 1;
    };
    s.setProperty = [](AddOn* a, int32_t code, const void* value) {
        if (code == 12) Fake(a)->property12 = value;
    };
    s.update = [](AddOn* a, float) { ++Fake(a)->updates; };
    s.trigger = [](AddOn* a, Object*) { ++Fake(a)->triggers; };
    // Answers only to the default engine name; for any other the ship gets no add-on.
    s.create = [](const char* name) { return std::strcmp(name, "Engine01") == 0 ? AsAddOn(*created) : nullptr; };
    s.release = [](AddOn* a) { ++Fake(a)->releases; };
}

// The starting energy (code 5) comes from the cell with the largest capacity (code 7), while the
// rate (code 8) is the largest of all cells, even one from a smaller cell. So the ship begins at
// 150 and gains 5 a second: 150 + 2 * 5 = 160.
TEST_F(ShipTest, EnergyFromThePowerCells)
{
    InstallFakeAddOns(nullptr);
    FakeAddOn small, big;
    small.properties = {{5, 40.0f}, {7, 100.0f}, {8, 5.0f}};
    big.properties = {{5, 150.0f}, {7, 200.0f}, {8, 3.0f}};
    StdShip* ship = Ship({{"NumPowerCellPorts", "2"}});
    // The cells have to be in their ports before the ship enters, because entering sets the
    // starting energy.
    ship->ports[1].addon = AsAddOn(small);
    ship->ports[2].addon = AsAddOn(big);
    Enter(ship);
    EXPECT_EQ(ship->energy, 150.0f) << "the cell of the largest capacity";
    ship->UpdateEnergy(2.0f);
    EXPECT_EQ(ship->energy, 160.0f) << "the largest rate";
    ship->UpdateEnergy(100.0f);
    EXPECT_EQ(ship->energy, 200.0f) << "capped at the largest capacity";
    ShipPowerInfo info;
    ship->DoCmd(17, &info);
    EXPECT_EQ(info.ports, &ship->ports);
    EXPECT_EQ(info.energy, 200.0f);
    EXPECT_EQ(info.fraction, 1.0f);
    EXPECT_EQ(info.rate, 5.0f);
    EXPECT_EQ(info.capacity, 200.0f);
    // Both rates are lowered, as the larger one counts: with only one changed the energy would
    // still rise.
    small.properties[8] = big.properties[8] = -1000.0f;
    ship->UpdateEnergy(1.0f);
    EXPECT_EQ(ship->energy, 0.0f) << "never below 0";
    // Done here because the fakes are locals and are gone by the time TearDown runs.
    engine.RemoveObject(ship->GetID(), false);
}

// Entering the world makes the engine by its remote name, puts it in port 0, sets property 12 and
// triggers it once. Leaving undoes this in full, so the count of releases must be exactly 1.
TEST_F(ShipTest, ARemoteShipFliesUnderItsOwnEngine)
{
    FakeAddOn engineAddOn;
    InstallFakeAddOns(&engineAddOn);
    StdShip* remote = Ship({}, 8);
    Enter(remote);
    ASSERT_EQ(remote->ports[0].addon, AsAddOn(engineAddOn));
    EXPECT_EQ(engineAddOn.property12, reinterpret_cast<const void*>(1));
    EXPECT_EQ(engineAddOn.triggers, 1);
    remote->UpdateRemote();
    EXPECT_EQ(engineAddOn.updates, 1);
    // Starts nonzero so that an untouched result would show. Command 19 gives the speed as the
    // bits of a float.
    uint32_t bits = 1;
    engineAddOn.properties[14] = 230.0f;
    remote->DoCmd(19, &bits);
    float maxSpeed;
    std::memcpy(&maxSpeed, &bits, sizeof maxSpeed);
    EXPECT_EQ(maxSpeed, 230.0f);
    engine.RemoveObject(remote->GetID(), false);
    EXPECT_EQ(engineAddOn.property12, nullptr);
    EXPECT_EQ(engineAddOn.releases, 1);
    EXPECT_EQ(remote->ports[0].addon, nullptr);

    // An own ship creates no engine.
    StdShip* own = Ship();
    Enter(own);
    EXPECT_EQ(own->ports[0].addon, nullptr);
    // Without an engine the command must write 0, and the 1 set here makes that visible.
    uint32_t none = 1;
    own->DoCmd(19, &none);
    EXPECT_EQ(none, 0u);
    engine.RemoveObject(own->GetID(), false);
}

// ---- status byte and network state -------------------------------------------------------------

TEST_F(ShipTest, HullLevels)
{
    struct Case {
        uint32_t hull, max, level, back, percent;
    };
    // A hull of 1 in 3000 still gets level 1, so a ship that is alive is not shown as having none.
    // The way back loses precision: level 1 of 3000 gives 3000 / 32, cut to 93. In the last case
    // 23 * 4000000000 does not fit in 32 bits, so the product needs a wider type.
    const Case cases[] = {
        {15, 30, 16, 15, 50},
        {30, 30, 31, 30, 100},
        {0, 30, 0, 0, 0},
        {1, 3000, 1, 93, 0},
        {0, 0, 31, 0, 100},  // a maximum of 0 is a full hull
        {3000000000u, 4000000000u, 23, 2875000000u, 75},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StdShip::HullLevel(c.hull, c.max), c.level) << c.hull << "/" << c.max;
        EXPECT_EQ(StdShip::HullFromLevel(c.level, c.max), c.back) << c.level;
        EXPECT_EQ(StdShip::HullPercent(c.hull, c.max), c.percent) << c.hull << "/" << c.max;
    }
}

TEST_F(ShipTest, StatusByte)
{
    StdShip* ship = Ship({{"HitPoints", "30"}});
    ship->damage.hull = 15;
    ship->controls.forward = 0.3f;
    ship->controls.turbo = 1.0f;
    // The hull level sits in bits 2 to 6 and the two low bits carry the controls: 16 << 2 is 64,
    // plus 3 makes 67.
    EXPECT_EQ(ship->StatusByte(), (16u << 2) | 3u);
    // The forward limit is strict: 0.3 sets its bit and exactly 0.25 does not.
    ship->controls.forward = 0.25f;
    ship->controls.turbo = 0.0f;
    EXPECT_EQ(ship->StatusByte(), 16u << 2);

    StdShip* remote = Ship({{"HitPoints", "30"}, {"ShieldMaxStrength", "100"}}, 3);
    remote->ApplyStatus(static_cast<uint8_t>((16u << 2) | 2u), 50);
    EXPECT_EQ(remote->damage.hull, 15u);
    EXPECT_EQ(remote->controls.turbo, 1.0f);
    EXPECT_EQ(remote->controls.forward, 0.4f);
    ASSERT_EQ(events.local.size(), 1u);
    EXPECT_EQ(events.local[0].kind, 9);
    EXPECT_EQ(events.local[0].v.v[0], 3u);
    EXPECT_EQ(events.local[0].v.v[2], 50u);
    EXPECT_EQ(events.local[0].v.v[3], 50u);
    // The same values again raise nothing.
    remote->ApplyStatus(static_cast<uint8_t>(16u << 2), 50);
    // The control bits did change, from 2 to 0, so they alone do not raise the event.
    EXPECT_EQ(events.local.size(), 1u);

    // The scanner bit, twice, on a ship without a scene object: its scanner is posted once
    // on its own, counts as linked, and goes with the ship.
    StdShip* bare = Ship({}, 3);
    bare->ApplyStatus(static_cast<uint8_t>(0x80u | (31u << 2)), 0);
    bare->ApplyStatus(static_cast<uint8_t>(0x80u | (31u << 2)), 0);
    ASSERT_NE(bare->scanner, nullptr);
    EXPECT_EQ(bare->scannerOn, 1);
    EXPECT_NE(bare->StatusByte() & 0x80u, 0u);
    bare->ScannerOff();
    EXPECT_EQ(bare->StatusByte() & 0x80u, 0u);
    // Turned on once more so that the ship is released with a live scanner and its end has one to
    // clean up.
    bare->ApplyStatus(static_cast<uint8_t>(0x80u | (31u << 2)), 0);
}

// Writes a ship's state and reads it into a ship of another node of the same definition.
struct Transfer {
    EventBuf buf{32};
    void Write(StdShip* from)
    {
        buf.BeginWrite();
        from->WriteState(buf);
        buf.EndWrite();
    }
    // BeginRead comes first because the buffer was left in its written state.
    void Read(StdShip* to)
    {
        buf.BeginRead();
        to->ReadState(buf);
    }
};

TEST_F(ShipTest, StatesOfSmallAndLargeShipsReadBack)
{
    // One radius on each side of the limit of 100: the small ship sends quantised motion and the
    // large one sends it in full.
    for (float radius : {10.0f, 150.0f}) {
        SCOPED_TRACE(radius);
        const Keys keys = {{"HitPoints", "30"}, {"ShieldMaxStrength", "200"}};
        StdShip* from = Ship(keys);
        // Built from the same keys, because hull and shield travel as fractions of maxima that
        // both sides must share.
        StdShip* to = Ship(keys, 4);
        for (StdShip* s : {from, to}) {
            s->shape.radius = radius;
            s->shape.radius2 = radius * radius;
        }
        from->position = gvector(100.5f, -20.25f, 3.0f);
        from->velocity = gvector(10.0f, 0.0f, -5.0f);
        from->angvelocity = gvector(0.0f, 0.5f, 0.0f);
        from->orientation = quaternion(0.0f, 0.6f, 0.0f, 0.8f);
        from->damage.hull = 15;
        from->shield = 100;
        from->colorIndex = 3;
        Transfer t;
        t.Write(from);
        t.Read(to);
        EXPECT_FALSE(to->StateRejected());
        EXPECT_EQ(to->damage.hull, 15u);
        // The shield travels as one byte, and integer division cuts it twice: 100 * 255 / 200 =
        // 127, then 127 * 200 / 255 = 99.
        EXPECT_EQ(to->shield, 100 * 255 / 200 * 200 / 255);
        EXPECT_EQ(to->colorIndex, 3);
        EXPECT_NEAR(to->position.x, 100.5f, 0.01f);
        const float tol = radius >= 100.0f ? 1e-6f : 0.1f;
        EXPECT_NEAR(to->velocity.x, 10.0f, tol * 10);
        EXPECT_NEAR(to->orientation.y, 0.6f, tol);
        // Dead reckoning compares against what was sent: a small ship's quantised values.
        if (radius < 100.0f) {
            EXPECT_EQ(from->reference.velocity.x, to->velocity.x);
        } else {
            EXPECT_EQ(from->reference.velocity.x, 10.0f);
        }
    }
}

TEST_F(ShipTest, ShortStatesAndAttachment)
{
    const Keys keys = {{"ShieldMaxStrength", "90"}};
    StdShip* to = Ship(keys, 4);
    to->shield = 10;
    // A state that ends before the shield byte gives a full shield.
    EventBuf b(64);
    // Written by hand in the order that ReadState expects: time, position, velocity, orientation,
    // spin, status, colour, then the attachment. The shield byte would come last and is left out.
    b.BeginWrite();
    b.PutUInt32(0, enctbl::TIMER);
    b.PutVector3f(gvector(1, 2, 3), enctbl::POSITION_E);
    b.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, gvector());
    b.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, quaternion());
    b.PutVectorQ3f(enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8, gvector());
    b.PutUInt8(31u << 2, enctbl::SHIPFLAGS);
    b.PutUInt8(0, enctbl::NONE);
    b.PutBool(true);
    b.PutUInt16(77, enctbl::OID);
    b.PutVector3f(gvector(0, 1, 0), enctbl::POSITION_E);
    b.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, quaternion());
    b.EndWrite();
    b.BeginRead();
    to->ReadState(b);
    EXPECT_EQ(to->shield, 90);
    // The parent (77 of the ship's node) is not there: the ship waits for it.
    EXPECT_EQ(engine.NumOrphans(), 1u);
    // Taken off the waiting list here, so the engine does not go on holding a ship that TearDown
    // releases.
    engine.RemoveOrphan(to->GetID());
}

TEST_F(ShipTest, AShipDoesNotRideOnItselfOrOnWhatItCarries)
{
    StdShip* carrier = Ship({}, 4);
    Enter(carrier);
    StdShip* rider = Ship({}, 4);
    Enter(rider);
    carrier->AddChild(rider, gvector(), quaternion());
    // The carrier's state names itself, then the rider it carries, as its carrier.
    for (uint16_t parentObject : {carrier->objectid, rider->objectid}) {
        EventBuf b(64);
        b.BeginWrite();
        b.PutUInt32(0, enctbl::TIMER);
        b.PutVector3f(gvector(), enctbl::POSITION_E);
        b.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, gvector());
        b.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, quaternion());
        b.PutVectorQ3f(enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8, gvector());
        b.PutUInt8(31u << 2, enctbl::SHIPFLAGS);
        b.PutUInt8(0, enctbl::NONE);
        b.PutBool(true);
        b.PutUInt16(parentObject, enctbl::OID);
        b.PutVector3f(gvector(), enctbl::POSITION_E);
        b.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, quaternion());
        b.EndWrite();
        b.BeginRead();
        const std::string log = LogOf([&] { carrier->ReadState(b); });
        EXPECT_NE(log.find("weird: "), std::string::npos) << log;
        EXPECT_EQ(carrier->parent, nullptr);
        EXPECT_EQ(engine.NumOrphans(), 0u);
    }
    // Undoes the link made above before TearDown takes the two ships out one by one.
    carrier->RemoveChild(rider);
}

TEST_F(ShipTest, NonFiniteStatesAreRefused)
{
    StdShip* to = Ship({}, 4);
    to->position = gvector(5, 5, 5);
    Transfer good;
    StdShip* from = Ship();
    good.Write(from);
    good.Read(to);
    ASSERT_FALSE(to->StateRejected());

    // Field 0 spoils the position at the start of the state, field 1 the attachment offset near
    // its end. The second shows that the whole state is checked before any of it is applied: the
    // good position (7, 7, 7) and colour 9 must not get through.
    for (int field = 0; field < 2; ++field) {
        EventBuf b(64);
        b.BeginWrite();
        b.PutUInt32(0, enctbl::TIMER);
        b.PutVector3f(field == 0 ? gvector(NAN, 0, 0) : gvector(7, 7, 7), enctbl::POSITION_E);
        b.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, gvector());
        b.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, quaternion());
        b.PutVectorQ3f(enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8, gvector());
        b.PutUInt8(31u << 2, enctbl::SHIPFLAGS);
        b.PutUInt8(9, enctbl::NONE);
        b.PutBool(field == 1);
        if (field == 1) {
            b.PutUInt16(1, enctbl::OID);
            b.PutVector3f(gvector(INFINITY, 0, 0), enctbl::POSITION_E);
            b.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, quaternion());
        }
        b.EndWrite();
        b.BeginRead();
        // Taken after the good state was read, so it is the last accepted position that has to
        // survive.
        const gvector before = to->position;
        const std::string log = LogOf([&] { to->ReadState(b); });
        EXPECT_NE(log.find("weird: "), std::string::npos) << log;
        EXPECT_EQ(to->position.x, before.x);
        EXPECT_EQ(to->colorIndex, 0);
        // An update is ignored, not taken for a state beyond the world.
        EXPECT_FALSE(to->StateRejected());
    }
}

}  // namespace
