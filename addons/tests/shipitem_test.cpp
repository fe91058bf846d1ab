/*
 * Drives ship items through a small world built for each test: a local object engine and
 * definition manager, an inventory that owns the items, and a ship class with eight ports. A test
 * makes an item, may have it create its ship, mounts add-ons that log their triggers, and then
 * compares the item, the ship and the logs. Ports need a ship before a recorder can be mounted,
 * and triggers reach the gun once that ship has entered the engine. Other tests follow reference
 * counts, the order of repairs and the byte layout of the network state.
 */
#include "addons/shipitem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addons/addon.h"
#include "addons/addonitem.h"
#include "addons/addonmanager.h"
#include "addons/shipaddons.h"
#include "items/tests/itemtestsupport.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oeobjects/classregistry.h"
#include "oeobjects/ship.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/mesh/meshcache.h"
#include "zr/supervisor/mesh/zrmesh.h"

namespace {

using namespace itemtest;
using Groups = std::vector<std::vector<int32_t>>;

// An add-on that records its trigger phases.
struct Recorder : AddOn {
    explicit Recorder(const AddOnDef& def) : AddOn(def.name, def) {}
    AddOn* Clone() override { return new Recorder(*this); }
    void Trigger(int phase, ItemRef, Object*) override { phases.push_back(phase); }
    void Update(float) override {}
    float GetProperty(int code) override { return BaseProperty(code); }
    void SetProperty(int, const void*) override {}
    std::vector<int> phases;
};

// A recorder that counts its own destruction.
struct Counted : Recorder {
    // The counter belongs to the test and must outlive the add-on. Clone is inherited, so a clone
    // is a plain Recorder and leaves the count alone.
    Counted(const AddOnDef& def, int* ends) : Recorder(def), ends(ends) {}
    ~Counted() override { ++*ends; }
    int* ends;
};

// The engine, the class definitions, the ship services and the add-on manager are global, so each
// test points them at its own members and TearDown has to undo that.
class ShipItemTest : public ::testing::Test {
protected:
    // The engine, class definitions and ship services are in place before the ship is defined,
    // because the definition names the class StdShipClass.
    void SetUp() override
    {
        SetObjectEngine(&engine);
        SetClassDefs(om);
        GetShipServices().objects = &om;
        // A heap copy, freed last in TearDown because the recorders are built from this
        // definition.
        recorderDef.name = ZRstrdup("recorder");
        // Ports: Engine 0, PowerCell 1, Gun1..Gun5 2..6 (small), Rack 7 (large).
        DefineShip("testship", {{"A", "1"}, {"B", "1"}, {"C", "1"}, {"D", "1"}, {"E", "1"}, {"F", "1"}},
                   "Gun1=A,0|Gun2=B,0|Gun3=C,0|Gun4=D,0|Gun5=E,0|Rack=F,1", {{"HitPoints", "500"}});
    }
    // The order matters: ships leave the engine while it is still installed, the items go before
    // the definitions they came from, and the globals are reset before the members they point to
    // are destroyed.
    void TearDown() override
    {
        // These pointers are not owned; an object that is no longer valid is passed over rather
        // than removed twice.
        for (Object* o : entered)
            if (o->IsValid()) engine.RemoveObject(o->GetID(), false);
        inventory.items.clear();
        om.Clear();
        DestroyAddOnManager();
        FreeAllMeshes();
        GetShipServices() = ShipServices{};
        SetObjectEngine(nullptr);
        ZRfree(recorderDef.name);
    }

    // Registers a mesh in memory and then a ship definition that refers to it by name. The nodes
    // are the places that activePorts names: Gun1=A,0 puts port Gun1 on node A.
    void DefineShip(const char* name, const std::vector<std::pair<const char*, const char*>>& nodes,
                    const char* activePorts, Entries more)
    {
        const std::string mesh = std::string(name) + "_mesh";
        auto* m = new ZRMesh;
        m->m_radius = 5.0f;
        // Has to be the square of m_radius: 5 * 5 = 25.
        m->m_sqradius = 25.0f;
        m->m_nodes = new std::vector<ZRMeshNode>;
        for (const auto& [node, tag] : nodes) {
            ZRMeshNode n;
            n.name = ZRstrdup(node);
            // The size counts the terminating zero, so the tag "1" takes 2 bytes.
            n.extrabytes = static_cast<uint32_t>(std::strlen(tag) + 1);
            n.extra = ZRstrdup(tag);
            m->m_nodes->push_back(n);
        }
        RegisterMesh(m, mesh.c_str());
        ParameterTable t;
        t.SetParameter("MeshName", mesh.c_str());
        t.SetParameter("MeshFile", ("hxm/" + mesh + ".dfs").c_str());
        t.SetParameter("NoOG", "1");
        t.SetParameter("ActivePorts", activePorts);
        Fill(t, more);
        DefinitionRecord r{name, "StdShipClass", "Ship"};
        // A failed ASSERT returns from this helper, not from the test that called it.
        ASSERT_NE(om.AddObjectDef(&r, &t, kNoTypeId), kNoTypeId);
    }

    void DefineAddOn(const char* name, Entries entries)
    {
        ParameterTable t;
        Fill(t, entries);
        ASSERT_EQ(GetAddOnManager()->AddAddOnDef(name, t), 1);
    }
    // The inventory holds the reference, so the returned pointer is good until TearDown clears the
    // items. An id of 0 takes the next number from 500 up, which keeps clear of the 77, 78 and 900
    // given out by hand.
    ShipItem* Make(Entries entries, uint32_t id = 0)
    {
        // Items are copies of their definition's prototype.
        ParameterTable& t = KeptTable(entries);
        ItemRef prototype = ItemRef::New(new ShipItem(1, t));
        prototype->m_classType = kItemClassShip;
        ItemRef item = prototype->Clone();
        if (!id) id = nextId++;
        return static_cast<ShipItem*>(inventory.Add(id, std::move(item)));
    }
    ShipItem* Make() { return Make({{"ship", "testship"}}); }
    // Call CreateShipAtOrigin first, since the ports come from m_aop_array. Once the creating
    // reference is released, the port's reference alone keeps the recorder alive, so the returned
    // pointer ends when the port is emptied.
    Recorder* Mount(ShipItem* ship, int32_t port)
    {
        auto* r = new Recorder(recorderDef);
        SetPortAddOn((*ship->m_aop_array)[static_cast<size_t>(port)], r);
        r->Release();
        return r;
    }
    // The id is allocated and set before AddObject, and the ship is noted so that TearDown can
    // remove it.
    void Enter(Object* ship)
    {
        uint32_t id = 0;
        engine.AllocateObjectID(id, 0);
        ship->SetID(id);
        engine.AddObject(ship, true);
        entered.push_back(ship);
    }
    // Copies the six damage counters into a vector so that they can be compared and printed as one
    // value.
    static std::vector<uint32_t> Damage(ShipItem* s) { return {s->m_damage, s->m_damage + 6}; }

    ObjectEngine engine;
    ObjectManager om;
    Inventory inventory;
    AddOnDef recorderDef;
    std::vector<Object*> entered;
    uint32_t nextId = 500;
};

// ---- parameters and weapon groups ----

TEST_F(ShipItemTest, WeaponGroupsFromTheDefinition)
{
    // Ports 2 to 8 start in groups 0 to 6 and are then moved to a layout of 18 groups: 0 and 1
    // stay, 2 to 4 become 6 to 8, and 5 and 6 become 12 and 13. Port 7 thus goes from group 5 to
    // group 12. Port 8 is listed although the ship's last port is 7, so the defaults do not depend
    // on the ship.
    Groups defaults(18);
    defaults[0] = {2}, defaults[1] = {3}, defaults[6] = {4}, defaults[7] = {5}, defaults[8] = {6};
    defaults[12] = {7}, defaults[13] = {8};
    // Groups written in the text go through the same move: 5=Rack lands in group 12 as port 7.
    Groups example(18);
    example[0] = {2, 3}, example[12] = {7};
    // Nope keeps its place as -1, and after the skipped group 20 the parser goes on to 1=Gun2,
    // which is port 3.
    Groups unknown(18);
    unknown[0] = {-1}, unknown[1] = {3};
    // The empty 1= ends the parse, so the second entry for group 1 is not reached.
    Groups stops(18);
    stops[0] = {2};
    struct Case {
        const char* what;
        const char* text;  // null: no key
        Groups groups;
        size_t logged;
    } cases[] = {
        {"no key: port i + 2 in group i, converted", nullptr, defaults, 0},
        {"names to ports, groups 5 to 12", "0=Gun1,Gun2|5=Rack", example, 0},
        {"an unknown name adds -1; a group beyond 17 is skipped", "0=Nope|20=Gun1|1=Gun2", unknown, 1},
        {"parsing stops at an entry without a value", "0=Gun1|1=|1=Gun2", stops, 0},
    };
    for (const Case& c : cases) {
        CapturedLog log;
        ShipItem* s = c.text ? Make({{"ship", "testship"}, {"DefaultWeaponGroups", c.text}}) : Make();
        EXPECT_EQ(s->m_weaponGroups, c.groups) << c.what;
        // Counted before the second read below, so that the messages of a single reading are
        // compared.
        EXPECT_EQ(log.Count("weapon group 20"), c.logged) << c.what;
        ParameterTable& again = KeptTable({{"ship", "testship"}});
        if (c.text) again.SetParameter("DefaultWeaponGroups", c.text);
        // A second read has to replace the groups: appending would turn {2, 3} into {2, 3, 2, 3}.
        s->ReadParameters(again);
        EXPECT_EQ(s->m_weaponGroups, c.groups) << c.what << ": re-read, not doubled";
    }
}

TEST_F(ShipItemTest, ParametersAndCopies)
{
    ShipItem* s = Make({{"ship", "testship"}, {"Length", "12.5"}, {"Cargo", "20"}});
    // 12.5 is rounded to 13, not cut to 12.
    EXPECT_EQ(s->m_length, 13);
    EXPECT_FLOAT_EQ(s->m_controlParams, 4.7f);
    EXPECT_EQ(s->m_cargo, 20);
    // One engine, one power cell, five guns and the rack make 8.
    EXPECT_EQ(s->m_connections.size(), 8u) << "a copy has the prototype's ports";
    // Damage and selection belong to one item and start at zero in a copy; colour and length are
    // carried over.
    s->m_damage[0] = 9;
    s->m_selected[0] = 1;
    s->m_color = 3;
    ItemRef copy = s->Clone();
    auto* c = static_cast<ShipItem*>(copy.Get());
    EXPECT_EQ(Damage(c), std::vector<uint32_t>(6, 0));
    EXPECT_EQ(c->m_selected[0], 0u);
    EXPECT_EQ(c->m_color, 3u);
    EXPECT_EQ(c->m_length, 13);
    EXPECT_EQ(c->m_connections, std::vector<uint32_t>(8, 0));
    // Ship items do not stack: merging moves nothing and splitting is refused.
    EXPECT_EQ(c->Merge(s, 1), 0u);
    EXPECT_FALSE(c->Split(1));
    // An unknown ship name still yields an item; its port lookup then gives -1 and its ship is
    // null.
    ShipItem* none = Make({{"ship", "nosuchship"}});
    EXPECT_EQ(none->GetPortIDByName("Gun1"), -1);
    EXPECT_EQ(none->CreateShipAtOrigin(), nullptr);
}

// ---- ports, connections and the ship object ----

TEST_F(ShipItemTest, ConnectingMovesAnItemBetweenPortsAndChecksThePort)
{
    DefineAddOn("gun", {{"Type", "0"}});
    ShipItem* s = Make();
    ItemRef gunItem = ItemRef::New(new AddonItem(2, KeptTable({{"AddOn", "gun"}})));
    gunItem->m_classType = kItemClassAddOn;
    auto* gun = static_cast<AddonItem*>(inventory.Add(77, std::move(gunItem)));
    CapturedLog log;
    // Ports run from 0 to 7, so -1 and 8 lie just outside on either side, and both are refused
    // with 0.
    EXPECT_EQ(s->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(gun), -1), 0u);
    EXPECT_EQ(log.Count("port -1 does not exist"), 1u);
    EXPECT_EQ(s->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(gun), 8), 0u);
    // With no ship yet, the item stores the connection and becomes the gun's container; the add-on
    // reaches the port when the ship is created below.
    EXPECT_EQ(s->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(gun), 3), 1u) << "recorded without a ship";
    EXPECT_EQ(gun->m_containerId, s->m_itemId);
    ASSERT_NE(s->CreateShipAtOrigin(), nullptr);
    ASSERT_NE(s->m_aop_array, nullptr);
    EXPECT_NE((*s->m_aop_array)[3].addon, nullptr) << "mounted at creation";
    // Connecting an item that already sits on port 3 moves it: port 3 loses both its id and its
    // add-on, and port 4 gets them.
    EXPECT_EQ(s->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(gun), 4), 1u);
    EXPECT_EQ(s->m_connections[3], 0u);
    EXPECT_EQ(s->m_connections[4], 77u);
    EXPECT_EQ((*s->m_aop_array)[3].addon, nullptr);
    EXPECT_EQ((*s->m_aop_array)[4].addon, gun->LiveAddOn());
    // The call names the item alone, so the ship item has to find the port by itself. The live
    // add-on goes away with the connection.
    EXPECT_EQ(s->Do(ITEM_DISCONNECT_ITEM, static_cast<InventoryItemIF*>(gun)), 1u);
    EXPECT_EQ((*s->m_aop_array)[4].addon, nullptr);
    EXPECT_EQ(gun->LiveAddOn(), nullptr);
}

TEST_F(ShipItemTest, CreatedShipsCarryTheTypeFlagColourAndDamage)
{
    ShipItem* s = Make();
    s->m_color = 2;
    s->m_damage[3] = 100;
    // The ship takes over the state set above: 100 damage on side 3 leaves 500 - 100 = 400 hull
    // points.
    Object* ship = s->CreateShipAtOrigin();
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->type, static_cast<uint32_t>(om.FindObjectDef("testship")->typeId) | 0x8000u);
    auto* std = static_cast<StdShip*>(ship);
    EXPECT_EQ(std->colorIndex, 2);
    EXPECT_EQ(std->damage.hull, 400u);
    EXPECT_EQ(std->damage.counters[3], 100u);
    EXPECT_EQ(s->CreateShipAtOrigin(), ship) << "one ship per item";
    uint32_t* connections = nullptr;
    EXPECT_EQ(s->Do(ITEM_GET_SHIP_CONNECTIONS, &connections), 8u);
    // The caller gets the item's own array, not a copy, so the pointer lasts until the vector
    // reallocates.
    EXPECT_EQ(connections, s->m_connections.data());
    ShipItemInfo* info = nullptr;
    ASSERT_EQ(s->Do(ITEM_GET_SHIP_INFO, &info), 1u);
    // The info points at the item's live ports and groups, so later changes show through it.
    EXPECT_EQ(info->ports, s->m_aop_array);
    EXPECT_EQ(info->secondaryGroup, 6);
    EXPECT_EQ(info->weaponGroups, &s->m_weaponGroups);
}

// A definition whose class cannot build a prototype.
struct Unbuildable : ObjectDef {
    // Leaves nothing to instantiate, which makes ship creation fail although the definition itself
    // is registered.
    void BuildPrototype() override {}
};

TEST_F(ShipItemTest, AShipThatCannotBeMadeIsReportedOnStandardOutput)
{
    auto* def = new Unbuildable;
    def->name = ZRstrdup("broken");
    const uint32_t type = om.RegisterObjectDef(def->name, def, kNoTypeId);
    ASSERT_NE(type, kNoTypeId);
    // Registration hands back the id; it is stored by hand so that the printed message can be
    // checked against the same number.
    def->typeId = static_cast<int32_t>(type);
    ShipItem* s = Make({{"ship", "broken"}});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(s->CreateShipAtOrigin(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "cannot create ship " + std::to_string(type) + "\n");
    EXPECT_EQ(s->GetShipObject(), nullptr);
    ShipItemInfo* info = nullptr;
    EXPECT_EQ(s->Do(ITEM_GET_SHIP_INFO, &info), 0u);
}

TEST_F(ShipItemTest, SelectionsAcceptDefaultsAndMountedGroups)
{
    ShipItem* s = Make();
    s->CreateShipAtOrigin();
    // Group 6 ends up selected even with its port list empty, while group 9 is refused until its
    // first port has an add-on.
    s->m_weaponGroups[6].clear();
    s->SetSecondaryWeaponGroupID(1);
    s->SetSecondaryWeaponGroupID(6);
    EXPECT_EQ(s->SelectedGroup(1), 6u);
    s->SetSecondaryWeaponGroupID(9);
    EXPECT_EQ(s->SelectedGroup(1), 6u) << "group 9 is empty";
    // Port 5 is Gun4. It is a real port, but until Mount fills it the group stays refused.
    s->m_weaponGroups[9] = {5};
    s->SetSecondaryWeaponGroupID(9);
    EXPECT_EQ(s->SelectedGroup(1), 6u) << "its first port has nothing mounted";
    Mount(s, 5);
    s->SetSecondaryWeaponGroupID(9);
    EXPECT_EQ(s->SelectedGroup(1), 9u);
    // Groups run from 0 to 17; a number beyond them leaves the selection as it was.
    s->SetSecondaryWeaponGroupID(40);
    EXPECT_EQ(s->SelectedGroup(1), 9u) << "no such group";
}

TEST_F(ShipItemTest, TriggersReachWeaponPortsOnly)
{
    ShipItem* s = Make();
    Object* ship = s->CreateShipAtOrigin();
    Recorder* gun = Mount(s, 2);
    Recorder* engineOn = Mount(s, 0);
    Recorder* cell = Mount(s, 1);
    // The group mixes the engine, a power cell, one gun and two ports that do not exist. A press
    // has to pass over the bad numbers and the cell and still reach the gun.
    s->m_weaponGroups[0] = {0, 1, 2, -1, 200};
    ItemRef self = inventory.items[s->m_itemId];
    s->TriggerWeaponGroup(0, true, self);
    EXPECT_TRUE(gun->phases.empty()) << "not in the world";
    Enter(ship);
    s->TriggerWeaponGroup(0, false, self);
    EXPECT_TRUE(gun->phases.empty()) << "a release never pressed reaches nobody";
    s->TriggerWeaponGroup(0, true, self);
    s->TriggerWeaponGroup(0, false, self);
    // The second release finds the group no longer pressed, so the gun logs one fire and one
    // release. Group 3 lists no ports and changes nothing.
    s->TriggerWeaponGroup(0, false, self);
    s->TriggerWeaponGroup(3, true, self);
    EXPECT_EQ(gun->phases, (std::vector<int>{kAddOnFire, kAddOnRelease}));
    EXPECT_TRUE(cell->phases.empty()) << "power cells are never triggered";
    // Taken after Enter and the triggers, so the difference below counts ApplyControls alone.
    const size_t engineCalls = engineOn->phases.size();  // entering the world starts the engine

    ShipControls c;
    // The axes are clamped to -1..1: a turn of 1.7 becomes 1 and a forward of -3 becomes -1.
    c.turn[0] = 1.7f;
    c.forward = -3.0f;
    c.brake = 5.0f;
    s->ApplyControls(&c, self);
    auto* std = static_cast<StdShip*>(ship);
    EXPECT_EQ(std->controls.turn[0], 1.0f);
    EXPECT_EQ(std->controls.forward, -1.0f);
    EXPECT_EQ(std->controls.brake, 5.0f) << "only the six axes are clamped";
    EXPECT_EQ(engineOn->phases.size(), engineCalls + 1);
    // Null controls stand for no input, so the turn set above goes back to 0.
    s->ApplyControls(nullptr, self);
    EXPECT_EQ(std->controls.turn[0], 0.0f);
}

TEST_F(ShipItemTest, GunPortPositionUsesTheYAndZOffsets)
{
    ShipItem* s = Make();
    Object* ship = s->CreateShipAtOrigin();
    Recorder* gun = Mount(s, 2);
    // The x offset is left out of the port position: (5, 1, 2) gives (0, 1, 2) while the ship is
    // not turned.
    gun->m_mount[0] = 5, gun->m_mount[1] = 1, gun->m_mount[2] = 2;
    gvector at;
    EXPECT_TRUE(s->GetGunPortPosition(2, &at));
    EXPECT_EQ(at, gvector(0, 1, 2));
    // A quarter turn about z. The orientation is written directly, so the cached rotation matrix
    // has to be dropped before it is used again.
    ship->orientation = quaternion(0, 0, 0.70710678f, 0.70710678f);
    ship->InvalidateCaches();
    s->GetGunPortPosition(2, &at);
    const float* r = ship->GetRotationMatrix();
    // The matrix holds the body axes in rows, y from r[3] and z from r[6], so the offsets add up
    // to 1 * y + 2 * z.
    EXPECT_NEAR(at.x, r[3] + 2 * r[6], 1e-5f);
    EXPECT_NEAR(at.y, r[4] + 2 * r[7], 1e-5f);
    // Port 3 exists but is empty. The call fails and still clears the output, so the position from
    // the call before does not survive.
    EXPECT_FALSE(s->GetGunPortPosition(3, &at));
    EXPECT_EQ(at, gvector());
    EXPECT_FALSE(s->GetGunPortPosition(-1, &at));
    // Ports out of range get fixed answers, a threshold of 1 and a speed of 0.
    EXPECT_EQ(s->GetAutoAimThreshhold(-1), 1.0f);
    EXPECT_EQ(s->GetLaserSpeed(99), 0.0f);
}

TEST_F(ShipItemTest, MassCountsCarriedShipsOnce)
{
    ShipItem* a = Make();
    ShipItem* b = Make();
    b->m_containerId = a->m_itemId;
    a->m_containerId = b->m_itemId;  // each inside the other
    ItemRef cargo = ItemRef::New(new GenericInventoryItem(3, KeptTable({{"Mass", "2"}})));
    cargo->m_quantity = 3;
    inventory.Add(900, std::move(cargo), a->m_itemId);
    // The walk over carried items must stop at a ship it has already counted, or this loop of
    // containers would never end. Nothing here calls CreateShipAtOrigin, yet both ships have to
    // exist afterwards.
    a->UpdateMass();
    ASSERT_NE(a->GetShipObject(), nullptr);
    ASSERT_NE(b->GetShipObject(), nullptr);
    const float base = a->GetShipObject()->minMass;
    // Three units of mass 2 add 6, and b adds its own mass once.
    EXPECT_FLOAT_EQ(a->GetShipObject()->mass, base + 6.0f + b->GetShipObject()->mass);
}

// ---- the ship's end and the add-ons on its ports ----

TEST_F(ShipItemTest, AShipsEndReleasesTheAddOnsOnItsPorts)
{
    InstallShipAddOnServices(GetShipServices());
    ObjectDef* def = om.FindObjectDef("testship");
    ASSERT_NE(def, nullptr);
    _object state;
    state.type = static_cast<uint32_t>(def->typeId);
    int ends = 0;
    auto mount = [&](StdShip* ship, size_t port) {
        auto* a = new Counted(recorderDef, &ends);
        SetPortAddOn(ship->ports.at(port), a);
        a->Release();  // the port's reference is the only one
        return a;
    };

    // The last release of a ship, and of a copy that holds its own reference.
    auto* ship = static_cast<StdShip*>(def->Instantiate(&state));
    ASSERT_NE(ship, nullptr);
    Counted* gun = mount(ship, 2);
    mount(ship, 0);
    // Cloning a ship shares its add-ons rather than cloning them, so two ports now count on the
    // one gun.
    auto* copy = static_cast<StdShip*>(ship->Clone());
    copy->AddRef();  // a clone starts without a holder
    EXPECT_EQ(copy->ports[2].addon, gun);
    EXPECT_EQ(gun->m_refCount, 2) << "each port holds one reference";
    ship->Release();
    EXPECT_EQ(ends, 0) << "the copy's ports still hold them";
    EXPECT_EQ(gun->m_refCount, 1);
    copy->Release();
    EXPECT_EQ(ends, 2);

    // A ship of this node that dies empties its ports and releases their add-ons.
    ship = static_cast<StdShip*>(def->Instantiate(&state));
    Enter(ship);
    mount(ship, 1);
    mount(ship, 3);
    // Ends the ship. Both add-ons are destroyed at once, taking the count from 2 to 4, although
    // the test still holds the ship itself.
    ship->DoCmd(14);
    EXPECT_TRUE(ship->HasExploded());
    EXPECT_EQ(ends, 4);
    for (const ShipPort& p : ship->ports) EXPECT_EQ(p.addon, nullptr);
    // The ports are already null, so this release must not count the add-ons down again.
    ship->Release();
    EXPECT_EQ(ends, 4);

    // A ship item's ship: the item empties the ports, the ship's end finds nothing left.
    ShipItem* s = Make();
    ASSERT_NE(s->CreateShipAtOrigin(), nullptr);
    // The creating reference is kept this time. The add-on therefore survives ReleaseShip with a
    // count of 1, and a second release by the ship's end would show up as a lower count.
    auto* own = new Counted(recorderDef, &ends);
    SetPortAddOn((*s->m_aop_array)[2], own);
    s->ReleaseShip();
    EXPECT_EQ(own->m_refCount, 1);
    own->Release();
    EXPECT_EQ(ends, 5);
}

// ---- damage, commands and the description ----

TEST_F(ShipItemTest, RepairsFollowTheirOrders)
{
    ShipItem* loose = Make();
    // Ten points go through the sides in order: 4 clear side 0, 3 clear side 1, and the last 3
    // bring side 5 from 8 to 5.
    const uint32_t start[6] = {4, 3, 0, 0, 0, 8};
    std::copy(start, start + 6, loose->m_damage);
    loose->Do(ITEM_REPAIR_RELOAD, 10, static_cast<int32_t*>(nullptr));
    EXPECT_EQ(Damage(loose), (std::vector<uint32_t>{0, 0, 0, 0, 0, 5})) << "0-5 without a ship";

    ShipItem* flown = Make();
    std::copy(start, start + 6, flown->m_damage);
    flown->CreateShipAtOrigin();
    int32_t left = -1;
    // On a ship the order starts with sides 1 and 5: 3 points clear side 1 and 7 bring side 5 from
    // 8 to 1, so nothing is left for side 0. The remaining damage of 4 + 1 gives a hull of 495.
    EXPECT_EQ(flown->Do(ITEM_REPAIR_RELOAD, 10, &left), 1u);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(Damage(flown), (std::vector<uint32_t>{4, 0, 0, 0, 0, 1})) << "1, 5, 0, 2, 3, 4 on the ship";
    EXPECT_EQ(static_cast<StdShip*>(flown->GetShipObject())->damage.hull, 495u);

    float v[3] = {-2.7f, 0.0f, 5.9f};
    // The sign of a component picks the side, and the amount is cut to whole points: -2.7 puts 2
    // on side 2, and 5.9 puts 5 on side 0, which goes from 4 to 9.
    EXPECT_EQ(flown->Do(ITEM_GIVE_DAMAGE, v, 0), 1u);
    EXPECT_EQ(Damage(flown), (std::vector<uint32_t>{9, 0, 2, 0, 0, 1}));
    // With -1 the same vector repairs instead. Its direction no longer matters: 2 + 5 = 7 points
    // are spent in the ship's repair order.
    flown->Do(ITEM_GIVE_DAMAGE, v, -1);
    EXPECT_EQ(Damage(flown), (std::vector<uint32_t>{3, 0, 2, 0, 0, 0})) << "repairs 7: side 5 loses 1, side 0 6";
    int32_t hp = 0;
    flown->Do(ITEM_GET_CURRENT, &hp);
    EXPECT_EQ(hp, 495);
    flown->Do(ITEM_HEAL);
    EXPECT_EQ(Damage(flown), std::vector<uint32_t>(6, 0));

    ShipItem* wrecked = Make();
    // Damage above the 500 hit points has to read as 0 and not wrap below zero.
    wrecked->m_damage[0] = 600;
    wrecked->Do(ITEM_GET_CURRENT, &hp);
    EXPECT_EQ(hp, 0);
    // Both calls return 0 even though they change the cargo: 0 + 5 - 2 = 3.
    EXPECT_EQ(wrecked->Do(ITEM_ADD_CARGO, 5), 0u);
    EXPECT_EQ(wrecked->Do(ITEM_REMOVE_CARGO, 2), 0u);
    EXPECT_EQ(wrecked->m_cargo, 3);
}

TEST_F(ShipItemTest, DescriptionByteForByte)
{
    DefineShip("twogun", {{"A", "1"}, {"B", "1"}}, "G1=A,0|G2=B,0", {{"HitPoints", "500"}, {"Mass", "12.5"}});
    ShipItem* s = Make({{"ship", "twogun"}, {"Cargo", "20"}, {"Volume", "0"}});
    std::string text;
    EXPECT_EQ(s->Do(ITEM_GET_EXTENDED_DESC, &text), 1u);
    // Mass 12.5 is shown as 12500 kg, the zero volume adds no line, and the text ends without a
    // line break.
    EXPECT_EQ(text, "Armor: 500/500\nCargo Capacity: 20 cu\nWeapons: 2 Small\nMass: 12500 kg");
}

// ---- the network state ----

void Read(ShipItem* s, EventBuf& buf)
{
    // Puts the buffer back to its start, since SetState reads on from the current position.
    buf.BeginRead();
    s->SetState(buf);
}

TEST_F(ShipItemTest, StateCarriesFullDamageAndLargeLayouts)
{
    ShipItem* s = Make();
    // Too large for the 16-bit damage field, which tops out at 65535, so the full value has to
    // travel in a later part of the state.
    s->m_damage[0] = 70000;
    s->m_damage[5] = 12;
    s->m_color = 3;
    s->m_overlayIndex = 2;
    ShipItem* back = Make();
    EXPECT_TRUE(RoundTrip(s, back));
    EXPECT_EQ(Damage(back), Damage(s));
    EXPECT_EQ(back->m_color, 3u);
    EXPECT_EQ(back->m_overlayIndex, 2u);
    EXPECT_EQ(back->m_weaponGroups, s->m_weaponGroups) << "18 groups taken as they are";

    // Cut after the colour: the saturated value stays.
    EventBuf cut;
    // The field order is six 16-bit damages, three bytes, the connection count, the group count
    // and the colour. With nothing after that, side 0 keeps the 65535 from its short field.
    cut.BeginWrite();
    for (int i = 0; i < 6; ++i) cut.PutUInt16(i == 0 ? 0xffff : 0, 0);
    for (int i = 0; i < 3; ++i) cut.PutUInt8(0, 0);
    cut.PutUInt32(0, 0);
    cut.PutUInt8(0, 0);
    cut.PutUInt8(4, 0);
    cut.EndWrite();
    cut.BeginRead();
    ShipItem* shortRead = Make();
    shortRead->SetState(cut);
    EXPECT_EQ(shortRead->m_damage[0], 0xffffu);
    EXPECT_EQ(shortRead->m_color, 4u);
}

TEST_F(ShipItemTest, StateConnectionCountsAndGroupLayouts)
{
    ShipItem* s = Make();
    const Groups before = s->m_weaponGroups;
    s->m_connections.assign(8, 0);
    s->m_connections[5] = 42;
    EventBuf b;
    // Builds a state by hand, with connection ids counting up from 1 and a single port, g + 2, in
    // group g. The buffer is shared, so a call overwrites the state built before it.
    auto write = [&b](uint32_t connections, uint32_t groups, uint16_t damage0) -> EventBuf& {
        b.BeginWrite();
        for (int i = 0; i < 6; ++i) b.PutUInt16(i == 0 ? damage0 : 0, 0);
        for (int i = 0; i < 3; ++i) b.PutUInt8(0, 0);
        b.PutUInt32(connections, 0);
        for (uint32_t i = 0; i < std::min<uint32_t>(connections, 200); ++i) b.PutUInt32(i + 1, 0);
        b.PutUInt8(static_cast<uint8_t>(groups), 0);
        for (uint32_t g = 0; g < groups; ++g) {
            b.PutUInt8(1, 0);
            b.PutUInt8(static_cast<uint8_t>(g + 2), 0);
        }
        b.PutUInt8(1, 0);
        b.EndWrite();
        return b;
    };
    {
        CapturedLog log;
        // One more than the 128 connections that the big ship below restores. Reading stops at the
        // count, with the damage already taken and the connections and groups untouched.
        Read(s, write(129, 7, 33));
        EXPECT_EQ(log.Count("129 addon port connections requested"), 1u);
        EXPECT_EQ(s->m_damage[0], 33u) << "the damage read before stays";
        EXPECT_EQ(s->m_connections[5], 42u);
        EXPECT_EQ(s->m_weaponGroups, before);
    }
    // Two ids for eight ports fill the first two; the rest are zeroed, including the 42 on port 5.
    Read(s, write(2, 0, 0));
    EXPECT_EQ(s->m_connections, (std::vector<uint32_t>{1, 2, 0, 0, 0, 0, 0, 0})) << "ports 2.. freed";
    EXPECT_EQ(s->m_weaponGroups, before) << "0 groups keep the item's";
    // A count of 7 marks the old layout, so old group 5 with port 7 ends up in group 12.
    Read(s, write(0, 7, 0));
    Groups converted(18);
    converted[0] = {2}, converted[1] = {3}, converted[6] = {4}, converted[7] = {5}, converted[8] = {6};
    converted[12] = {7}, converted[13] = {8};
    EXPECT_EQ(s->m_weaponGroups, converted) << "7 groups in the old numbering";
}

TEST_F(ShipItemTest, A600ByteStateRoundTrips)
{
    // 127 power cell ports and the engine make 128 ports, without any mesh nodes.
    DefineShip("bigship", {}, "", {{"NumPowerCellPorts", "127"}});
    ShipItem* s = Make({{"ship", "bigship"}});
    ASSERT_EQ(s->m_connections.size(), 128u);
    // A different id on each port makes a mix-up in their order visible.
    for (uint32_t i = 0; i < 128; ++i) s->m_connections[i] = 0x40000000u + i;
    // 18 groups of 20 ports with a count byte each take 378 bytes and 128 ids of 4 bytes take 512,
    // which brings the state well past 600.
    for (auto& g : s->m_weaponGroups) g.assign(20, 7);
    EventBuf buf;
    buf.BeginWrite();
    s->GetState(buf);
    EXPECT_GT(buf.EndWrite(), 600);
    ShipItem* back = Make({{"ship", "bigship"}});
    EXPECT_TRUE(RoundTrip(s, back));
    EXPECT_EQ(back->m_connections, s->m_connections);
    EXPECT_EQ(back->m_weaponGroups, s->m_weaponGroups);
}

}  // namespace

TEST_F(ShipItemTest, AWeaponGroupTriggerFiresTheLaserOnItsPort)
{
    DefinitionRecord bolt{"Bolt", "StdMissileClass", "Weapon"};
    ParameterTable boltKeys;
    const uint32_t boltType = om.AddObjectDef(&bolt, &boltKeys, kNoTypeId);
    ASSERT_NE(boltType, kNoTypeId);
    DefineAddOn("laser", {{"Type", "0"}, {"ObjectType", "Bolt"}, {"Velocity", "100"}, {"EnergyUsage", "5"}});
    ShipItem* s = Make();
    ItemRef gunItem = ItemRef::New(new AddonItem(2, KeptTable({{"AddOn", "laser"}})));
    gunItem->m_classType = kItemClassAddOn;
    auto* gun = static_cast<AddonItem*>(inventory.Add(78, std::move(gunItem)));
    // Connected while there is no ship, so creating the ship below is what mounts the laser.
    ASSERT_EQ(s->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(gun), 2), 1u);
    Object* ship = s->CreateShipAtOrigin();
    ASSERT_NE(ship, nullptr);
    ship->orientation = quaternion(0, 0.70710678f, 0, 0.70710678f);  // a quarter turn about y
    // The drift runs across the firing direction, so the ship's 3 and the bolt's own 100 can be
    // told apart in the shot's velocity.
    ship->velocity = gvector(0, 3, 0);
    ship->InvalidateCaches();
    Enter(ship);
    static_cast<StdShip*>(ship)->energy = 12.0f;
    s->m_weaponGroups[0] = {2};
    ItemRef self = inventory.items[s->m_itemId];
    s->TriggerWeaponGroup(0, true, self);

    std::vector<Object*> shots;
    // The trigger does not hand back the shot, so it is looked up among the live objects by its
    // type.
    const auto range = LiveObjectsByType().equal_range(LiveObjectKey(boltType));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->IsValid()) shots.push_back(it->second);
    ASSERT_EQ(shots.size(), 1u);
    Object* shot = shots.front();
    // The shot did not go through Enter, so it is noted here for TearDown to remove.
    entered.push_back(shot);
    gvector muzzle;
    ASSERT_TRUE(s->GetGunPortPosition(2, &muzzle));
    const AddOn* laser = (*s->m_aop_array)[2].addon;
    const float* r = ship->GetRotationMatrix();
    EXPECT_NEAR(shot->position.x, muzzle.x + r[0] * laser->m_mount[0], 1e-4f);
    EXPECT_NEAR(shot->position.y, muzzle.y, 1e-4f);
    EXPECT_NEAR(shot->position.z, muzzle.z + r[6] * laser->m_mount[0], 1e-4f);
    // The body z axis of a quarter turn about y is world x.
    EXPECT_NEAR(shot->velocity.x, 100.0f, 1e-3f);
    EXPECT_NEAR(shot->velocity.y, 3.0f, 1e-4f);
    EXPECT_NEAR(shot->velocity.z, 0.0f, 1e-3f);
    // One shot costs the EnergyUsage of 5: 12 - 5 = 7.
    EXPECT_FLOAT_EQ(static_cast<StdShip*>(ship)->energy, 7.0f) << "drawn through the item";
    EXPECT_EQ(shot->nodeid, ship->nodeid);
}
