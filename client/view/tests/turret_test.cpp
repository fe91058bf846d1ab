// Turret seats with stub guns: the seat taken from the turret object's ports, the cloned add-on
// and its ammunition and auto-aim cap, the reload table across leaving, the step (orientation,
// update, shots from the shooter, reloads, auto-fire), the shooter's commands, the reference
// counts, and the Game functions.
#include "client/view/turret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "addons/addon.h"
#include "addons/addonitem.h"
#include "addons/addonmanager.h"
#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/view/flightcontrol.h"
#include "client/view/framerender.h"
#include "client/engine/oelua.h"
#include "client/tests/cfgtest_util.h"
#include "client/tests/luatablestest.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"
#include "items/inventoryitem.h"
#include "items/inventoryitemmanager.h"
#include "oe/objectengine.h"
#include "oeobjects/ship.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

constexpr int kShoot2 = 12;
const CommandWords kNoWords;

// A gun whose reload counts down in Update and restarts with each shot; it records what it is
// told and what the shooter looks like at each trigger.
struct StubGun : AddOn {
    // The holder is one object that moves from shot to shot, so its position, velocity,
    // orientation and node are copied at the trigger. The pointers are kept for comparison.
    struct Shot {
        int phase;
        InventoryItemRef* item;
        Object* holder;
        gvector position, velocity;
        quaternion orientation;
        uint16_t nodeid;
        Object* target;
        int32_t turretNode;
    };
    explicit StubGun(const AddOnDef& def) : AddOn(def.name, def) {}
    StubGun(const StubGun&) = default;
    // The copy takes over every field, so a threshold set on the planted gun reaches the gun in
    // the seat. The record lists are copied too, and are empty as long as the planted gun was not
    // used.
    AddOn* Clone() override { return new StubGun(*this); }
    void Trigger(int phase, ItemRef item, Object* holder) override
    {
        // The target and turret node start as null and -1 and are then asked of the holder by
        // commands 25 and 47, so a command that writes nothing leaves a recognisable value.
        Shot s{phase, item.Record(), holder, holder->position, holder->velocity, holder->orientation,
               holder->nodeid, nullptr, -1};
        holder->DoCmd(25, &s.target);
        holder->DoCmd(47, &s.turretNode);
        shots.push_back(s);
        // Restarting the countdown here is what spaces the shots: with the default delay the gun
        // is ready again after 0.5 s of updates.
        reload = delay;
    }
    void Update(float t) override
    {
        updates.push_back(t);
        // Stops at 0, which means ready, however far the step overshoots.
        reload = std::max(0.0f, reload - t);
    }
    float GetProperty(int code) override
    {
        switch (code) {
        case kAddOnAmmo: return float(ammo);
        case kAddOnAutoAimThreshold: return threshold;
        case kAddOnProjectileSpeed: return speed;
        case kAddOnReloadRemaining: return reload;
        default: return BaseProperty(code);
        }
    }
    void SetProperty(int code, const void* value) override
    {
        // The property code decides which member is valid: the ammunition is read as an integer,
        // the threshold and the reload as floats.
        const PropertyValue v = ReadPropertyValue(value);
        if (code == kAddOnAmmo) ammo = v.i;
        if (code == kAddOnAutoAimThreshold) threshold = v.f;
        if (code == kAddOnReloadRemaining) reload = v.f;
        // Every code is noted, handled or not, so a test can prove that a property was not written
        // at all, which the value alone would not show.
        sets.push_back(code);
    }
    // The 20 rounds differ from every count the tests pass in, so a gun's ammunition tells where
    // it came from.
    int32_t ammo = 20;
    float threshold = 0.5f, speed = 300.0f, reload = 0.0f, delay = 0.5f;
    std::vector<Shot> shots;
    std::vector<float> updates;
    std::vector<int> sets;
};

// The object that carries the turret: two ports, the health record and the shield figures.
struct TurretShip : Object {
    std::vector<ShipPort> ports;
    // Each switch turned off makes its command return 0 and leave the output alone, like an object
    // that does not know the command.
    bool answersPorts = true, answersHealth = true, answersShield = true, answersShieldMax = true;
    ShipDamageBlock damage;
    int32_t shield = 40, shieldMax = 50;
    bool* deleted = nullptr;
    TurretShip()
    {
        ports.resize(2);
        ports[0].position = gvector(1, 2, 3);
        ports[1].position = gvector(0, 5, -2);
        // A quarter turn about y, with w as the last component.
        ports[1].orientation = quaternion(0, 0.70710677f, 0, 0.70710677f);
        damage.hullMax = 900;
        damage.hull = 700;
    }
    ~TurretShip() override
    {
        if (deleted) *deleted = true;
    }
    int32_t Do(uint32_t code, va_list args) override
    {
        // Commands 7 and 20 hand out pointers to the ship's own members, while 95 and 97 write a
        // number into the caller's variable. The types named in va_arg must match what the caller
        // passes, since nothing converts them.
        switch (code) {
        case 7:
            if (!answersHealth) return 0;
            *va_arg(args, ShipDamageBlock**) = &damage;
            return 1;
        case 20:
            if (!answersPorts) return 0;
            *va_arg(args, std::vector<ShipPort>**) = &ports;
            return 1;
        case 95:
            if (!answersShield) return 0;
            *va_arg(args, int32_t*) = shield;
            return 1;
        case 97:
            if (!answersShieldMax) return 0;
            *va_arg(args, int32_t*) = shieldMax;
            return 1;
        default:
            return Object::Do(code, args);
        }
    }
};

// Sets up what a seat needs: an object engine running as node 9, an input manager, a radar, and an
// item type whose add-on is the stub gun. A test usually plants a gun, enters, steps and leaves.
// The turret ship belongs to node 7, so the two nodes cannot be mistaken for each other in a shot.
struct Turret : ConfigFixture {
    ObjectEngine oe;
    InputManager* input = nullptr;
    RadarModel* radar = nullptr;
    AddOnDef def;
    uint32_t type = 0;
    TurretShip* ship = nullptr;  // one reference of the test's
    size_t liveAddOns = 0;
    size_t itemRefs = 0;

    void SetUp() override
    {
        ConfigFixture::SetUp();
        // Both counts are taken before anything is created and compared at the end of TearDown, so
        // each test also checks that the seat gave back what it took.
        liveAddOns = LiveAddOns().size();
        itemRefs = InventoryItemRefsInUse();
        oe.SetNodeID(9);
        SetObjectEngine(&oe);
        input = new InputManager();
        input->Init();
        SetInputManager(input);
        radar = new RadarModel();
        InstallRadarTurretSeat();  // the start-up's: the radar answers for the seat's gun
        def.name = const_cast<char*>("stub gun");
        InventoryItemManager* items = GetInventoryItemManager();
        // The kind comes before the definition below, which refers to it by the name "addon".
        items->RegisterItemKind("addon", CreateAddonItem, kItemClassAddOn);
        ParameterTable params;
        params.SetParameter("AddOn", "stub gun");
        DefinitionRecord header{"Blaster01", "addon", "0"};
        type = items->AddItemDef(header, params, InventoryItemManager::kNoType);
        // Reload times are stored as points on this clock: a gun left now with 2 s to go is ready
        // at 102.
        g_simulationTime = 100.0;
        g_vrMode = 0;
        ResetCameraState();
        ship = NewShip(MakeID(7, 3));
    }
    void TearDown() override
    {
        // The seat goes first, while the engine, radar and item manager that its gun and shooter
        // came from still exist. Releasing the camera target then gives back the reference held on
        // the turret object.
        ShutdownTurretSeats();
        ReleaseCameraTarget();
        ResetCameraState();
        if (ship) {
            // Takes back by hand what NewShip set by hand; the ship was never added to the engine.
            ship->valid = 0;
            ship->Release();
        }
        // A gun planted for an entry that was refused still hangs on the prototype and would show
        // up in the add-on count below.
        if (auto* proto = Prototype()) proto->ReleaseAddOn();
        oe.Clear();
        SetObjectEngine(nullptr);
        delete radar;
        SetRadarTurretSeat(RadarTurretSeat());
        SetInputManager(nullptr);
        delete input;
        DestroyInventoryItemManager();
        DestroyAddOnManager();
        g_vrMode = 0;
        g_simulationTime = 0.0;
        // Read after the managers are destroyed, so that what the item store itself held is no
        // longer counted.
        EXPECT_EQ(LiveAddOns().size(), liveAddOns) << "every add-on released";
        EXPECT_EQ(InventoryItemRefsInUse(), itemRefs) << "every item reference released";
        ConfigFixture::TearDown();
    }

    // The caller owns the one reference. A test that makes a second ship clears valid and releases
    // it itself, as TearDown does only for the fixture's ship.
    TurretShip* NewShip(uint32_t id)
    {
        auto* s = new TurretShip;
        s->SetID(id);
        s->AddRef();
        s->valid = 1;  // in the world, for the seat's purposes
        return s;
    }
    AddonItem* Prototype()
    {
        InventoryItemManager* items = GetInventoryItemManager();
        ItemRef proto = items->GetPrototype(type);
        return static_cast<AddonItem*>(proto.Get());  // the store keeps its own reference
    }
    // The prototype item's live add-on becomes a stub gun, which the next entry clones.
    StubGun* Plant()
    {
        AddonItem* proto = Prototype();
        // A gun that no entry has taken is released before it is replaced, so planting twice in a
        // row leaks nothing. Since an entry releases the prototype's gun after cloning it, each
        // new entry needs a fresh one.
        if (proto->m_addOn) proto->ReleaseAddOn();
        auto* gun = new StubGun(def);
        proto->m_addOn = gun;
        return gun;
    }
    // The cast holds only while the seat's gun is a clone of a planted one.
    StubGun* Gun() { return static_cast<StubGun*>(g_turretAddOn); }
    void Enter(int seat, int ammo = -1, Object* on = nullptr)
    {
        EnterTurret(type, on ? on : ship, seat, ammo);
    }
    // The key stays down over any number of steps until Let is called.
    void Hold() { input->GetCommand(kShoot2)->Execute(kInputPressed, kNoWords); }
    void Let() { input->GetCommand(kShoot2)->Execute(0, kNoWords); }
    // The clock moves on after the triggers are handled, so the first step after an entry still
    // runs at the time of that entry.
    void Step()
    {
        UpdateWeaponTriggers();
        g_simulationTime += double(oe.GetStep());
    }
};

void ExpectVector(const gvector& got, const gvector& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST_F(Turret, TheSeatIsThePortOfTheIndexOrNone)
{
    struct Case {
        const char* name;
        int seat;
        bool answersPorts;
        gvector offset;
        quaternion orientation;
        // The expected reload slot. It follows the seat index even without a port: seat 2 of a
        // ship with two ports gets slot 2 and a zero offset. Only -1 is moved, to slot 0.
        unsigned slot;
    };
    const Case cases[] = {
        {"port 0", 0, true, gvector(1, 2, 3), quaternion(), 0},
        {"port 1", 1, true, gvector(0, 5, -2), quaternion(0, 0.70710677f, 0, 0.70710677f), 1},
        {"beyond the list", 2, true, gvector(), quaternion(), 2},
        {"-1: no port, slot 0", -1, true, gvector(), quaternion(), 0},
        {"no port list", 1, false, gvector(), quaternion(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant();
        ship->answersPorts = c.answersPorts;
        Enter(c.seat);
        EXPECT_TRUE(IsInTurret());
        ExpectVector(GetTurretSeatOffset(), c.offset, "offset");
        EXPECT_EQ(GetTurretSeatOrientation(), c.orientation);
        EXPECT_EQ(GetTurretSeatIndex(), c.slot);
        // Greater rather than equal: the table outlives LeaveTurret, so the case with seat -1 can
        // find it already longer than slot 0 needs.
        EXPECT_GT(GetTurretReloadTable().size(), c.slot);
        LeaveTurret();
        ExpectVector(GetTurretSeatOffset(), gvector(), "offset after leaving");
        EXPECT_EQ(GetTurretSeatOrientation(), quaternion());
    }
}

TEST_F(Turret, TheAddOnIsAClonedGunWithItsAmmunitionAndCappedAim)
{
    StubGun* planted = Plant();
    planted->threshold = 1.0f;
    Enter(0, 30);
    ASSERT_NE(Gun(), nullptr);
    EXPECT_NE(Gun(), planted) << "a clone of the prototype's add-on";
    EXPECT_EQ(Prototype()->m_addOn, nullptr) << "the prototype's add-on released again";
    EXPECT_EQ(Gun()->ammo, 30);
    // The planted 1.0 is cut to 0.99 in the clone.
    EXPECT_FLOAT_EQ(Gun()->threshold, 0.99f);
    LeaveTurret();

    // No ammunition given: the clone keeps its own; a threshold below the cap stays.
    Plant()->threshold = 0.95f;
    Enter(0, -1);
    EXPECT_EQ(Gun()->ammo, 20);
    EXPECT_FLOAT_EQ(Gun()->threshold, 0.95f);
    // Keeping 20 rounds is not enough: with -1 the ammunition must not be written even once.
    EXPECT_EQ(std::count(Gun()->sets.begin(), Gun()->sets.end(), kAddOnAmmo), 0);

    // A second entry keeps the gun and the shooter, whatever the type.
    AddOn* gun = g_turretAddOn;
    TurretProxyObject* proxy = g_turretProxy;
    TurretShip* other = NewShip(MakeID(4, 8));
    // While a gun is in place, only the object and the seat are taken over. Type 12345 and the 7
    // rounds go unused, so the gun keeps its 20.
    EnterTurret(12345, other, 1, 7);
    EXPECT_EQ(g_turretAddOn, gun);
    EXPECT_EQ(g_turretProxy, proxy);
    EXPECT_EQ(Gun()->ammo, 20) << "the ammunition of a new gun only";
    EXPECT_EQ(GetCameraTarget(), other);
    EXPECT_EQ(ship->GetRefCount(), 1) << "the previous turret object released";
    // One reference is the test's and one belongs to the camera target, which is how the seat
    // holds its object.
    EXPECT_EQ(other->GetRefCount(), 2);
    ExpectVector(GetTurretSeatOffset(), gvector(0, 5, -2), "the other object's port 1");
    LeaveTurret();
    EXPECT_EQ(GetCameraTarget(), other) << "the turret object stays until the next entry";
    // Gives up the seat's reference, so that the test's own Release below is the last one.
    SetCameraTarget(nullptr);
    other->valid = 0;
    other->Release();

    // An item type without an add-on: no gun, not seated.
    EnterTurret(InventoryItemManager::kNoType, ship, 0, -1);
    EXPECT_FALSE(IsInTurret());
    LeaveTurret();
}

TEST_F(Turret, TheShooterAndItsCommands)
{
    Plant();
    Enter(0);
    TurretProxyObject* p = g_turretProxy;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, 0xffffu);
    EXPECT_EQ(p->classType, 0xffff);
    EXPECT_EQ(p->genericType, 0xffff);
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_TRUE(p->IsValid()) << "in the world";

    EXPECT_EQ(p->DoCmd(18, nullptr), 1);
    Object* target = nullptr;
    EXPECT_EQ(p->DoCmd(25, &target), 1);
    EXPECT_EQ(target, nullptr);
    // The command's arguments travel as a va_list, where a TurretShip pointer is not converted to
    // the Object pointer that is read out, hence the cast.
    EXPECT_EQ(p->DoCmd(23, static_cast<Object*>(ship)), 1);
    EXPECT_EQ(p->DoCmd(25, &target), 1);
    EXPECT_EQ(target, ship);
    EXPECT_EQ(ship->GetRefCount(), 2) << "the target is not counted (the seat holds one)";
    int32_t node = -1;
    // Set directly, since no step has run yet to fill it in; command 47 has to return this very
    // field.
    p->m_turretNodeId = 7;
    EXPECT_EQ(p->DoCmd(47, &node), 1);
    EXPECT_EQ(node, 7);
    float limit = 0;
    EXPECT_EQ(p->DoCmd(115, &limit), 1);
    EXPECT_EQ(limit, 0.31190398f);
    EXPECT_EQ(p->DoCmd(2, nullptr), 0) << "the rest as any object";

    LeaveTurret();
    EXPECT_EQ(g_turretProxy, nullptr);
}

// With a single reference left, an entry that let go of the old object before taking hold of the
// new one would delete the ship when both are the same. The count must never touch 0 in between.
TEST_F(Turret, ReEnteringTheSameObjectNeverDeletesIt)
{
    bool deleted = false;
    ship->deleted = &deleted;
    Plant();
    Enter(0);
    ship->Release();  // the seat's reference is the only one now
    TurretShip* s = ship;
    // The test's reference is gone, so TearDown must not release the ship again.
    ship = nullptr;
    EXPECT_EQ(s->GetRefCount(), 1);
    for (int i = 0; i < 3; i++) EnterTurret(type, s, 1, -1);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(s->GetRefCount(), 1);
    LeaveTurret();
    EXPECT_FALSE(deleted);
    s->valid = 0;
    // Dropping the camera target releases the last reference; the ship's destructor then sets the
    // flag.
    SetCameraTarget(nullptr);
    EXPECT_TRUE(deleted);
}

TEST_F(Turret, TheReloadCarriesOverLeavingPerSeat)
{
    Plant();
    // Seat -1 shares slot 0 with seat 0, which is why the entry as seat 0 further down finds this
    // reload.
    Enter(-1);
    Gun()->reload = 2.0f;  // ready at 102 s
    LeaveTurret();
    ASSERT_EQ(GetTurretReloadTable().size(), 1u);
    EXPECT_DOUBLE_EQ(GetTurretReloadTable()[0], 102.0);

    // Half a second later slot 0 (entered as -1 or 0) has 1.5 s left.
    g_simulationTime = 100.5;
    Plant();
    Enter(0);
    // 102 - 100.5 = 1.5. Leaving again at the same moment stores 102 once more.
    EXPECT_NEAR(Gun()->reload, 1.5f, 1e-6f);
    LeaveTurret();
    // Another seat has its own slot, ready at once.
    Plant();
    Enter(3);
    EXPECT_EQ(Gun()->reload, 0.0f);
    // Slot 3 needs a table of 4 entries.
    EXPECT_EQ(GetTurretReloadTable().size(), 4u);
    LeaveTurret();
    // After the ready time nothing is set.
    g_simulationTime = 103.0;
    Plant();
    Enter(0);
    EXPECT_EQ(Gun()->reload, 0.0f);
    // The ready time of 102 has passed at 103, and the gun must be left alone rather than be given
    // a reload of 0.
    EXPECT_EQ(std::count(Gun()->sets.begin(), Gun()->sets.end(), kAddOnReloadRemaining), 0);
}

TEST_F(Turret, TheStepFollowsTheTurretAndFiresAtTheReloadSpacing)
{
    Plant();
    ship->position = gvector(100, 0, 0);
    // A quarter turn about y: body x points along world -z, body z along world x.
    ship->orientation = quaternion(0, 0.70710677f, 0, 0.70710677f);
    // The orientation was written straight into the field, so whatever was derived from the old
    // one, such as the rotation matrix used below, has to be dropped.
    ship->InvalidateCaches();
    ship->angvelocity = gvector(0, 1, 0);
    ship->velocity = gvector(0, 0, 10);
    Enter(0);  // the port at (1, 2, 3)
    const float step = oe.GetStep();

    // Not firing: the gun turns with the seat on the turret and is updated by the step.
    Step();
    ASSERT_EQ(Gun()->updates.size(), 1u);
    EXPECT_FLOAT_EQ(Gun()->updates[0], step);
    EXPECT_TRUE(Gun()->shots.empty());
    // The seat's turn is combined with the ship's. Only y and w are compared: both rotations are
    // about y at most, so x and z stay 0.
    const quaternion want = GetTurretSeatOrientation() * ship->orientation;
    EXPECT_FLOAT_EQ(Gun()->m_mountOrientation[1], want.y);
    EXPECT_FLOAT_EQ(Gun()->m_mountOrientation[3], want.w);

    // Firing: the shot leaves from the seat with the turret's velocity there.
    Hold();
    Step();
    ASSERT_EQ(Gun()->shots.size(), 1u);
    const StubGun::Shot& s = Gun()->shots[0];
    EXPECT_EQ(s.phase, kAddOnFire);
    EXPECT_EQ(s.item, nullptr) << "no item handle";
    EXPECT_EQ(s.holder, g_turretProxy);
    const float* R = ship->GetRotationMatrix();
    const gvector seat = gvector(1, 2, 3);
    // The matrix rows are the ship's axes in the world: x is (0, 0, -1), y is (0, 1, 0) and z is
    // (1, 0, 0). The seat (1, 2, 3) becomes (3, 2, -1), and with the ship at x = 100 the shot
    // starts at (103, 2, -1).
    const gvector at = ship->position + gvector(R[0], R[1], R[2]) * seat.x + gvector(R[3], R[4], R[5]) * seat.y +
                       gvector(R[6], R[7], R[8]) * seat.z;
    ExpectVector(s.position, at, "position");
    // The ship also spins about y, so the velocity at the seat is not simply the ship's (0, 0,
    // 10).
    ExpectVector(s.velocity, ship->VelocityAtPoint(at), "velocity");
    // The absolute value is taken because a quaternion and its negative are the same rotation. The
    // ship is turned a quarter, yet the shot is not: its direction comes from the camera.
    EXPECT_NEAR(std::fabs(s.orientation.w), 1.0f, 1e-6f) << "along the camera's forward (+z here)";
    EXPECT_EQ(s.nodeid, 9) << "the engine's own node";
    EXPECT_EQ(s.turretNode, 7);
    EXPECT_EQ(s.target, nullptr) << "no radar target";

    // Held on: one shot per reload (0.5 s), none while the gun reloads.
    const int steps = int(std::ceil(0.5f / step));
    for (int i = 0; i < 3 * steps; i++) Step();
    // The first shot and one for each of the three reload periods make 4.
    EXPECT_EQ(Gun()->shots.size(), 4u);
    Let();
    for (int i = 0; i < 2 * steps; i++) Step();
    EXPECT_EQ(Gun()->shots.size(), 4u);

    // A seat whose ready time lies ahead does not fire even with the gun's reload at 0.
    Gun()->reload = 1.0f;
    LeaveTurret();
    Plant();
    Enter(0);
    // The entry has just carried the remaining second over to the clone. Clearing it leaves the
    // seat's own ready time as the one thing that can hold the shot back.
    Gun()->reload = 0.0f;
    Hold();
    Step();
    EXPECT_TRUE(Gun()->shots.empty());
    // Once the seat is ready it fires.
    for (int i = 0; i < 2 * steps + 2; i++) Step();
    EXPECT_EQ(Gun()->shots.size(), 1u);
}

TEST_F(Turret, WithoutItsObjectInTheWorldTheSeatWaits)
{
    Plant();
    Enter(0);
    Hold();
    ship->valid = 0;
    Step();
    EXPECT_TRUE(Gun()->updates.empty()) << "nothing to follow";
    EXPECT_TRUE(Gun()->shots.empty());
    // The seat stays taken although its object is out of the world, and likewise with no camera
    // target at all; it only stops updating and firing.
    EXPECT_TRUE(IsInTurret());
    SetCameraTarget(nullptr);
    Step();
    EXPECT_TRUE(Gun()->shots.empty());
    EXPECT_TRUE(IsInTurret());
    // A cinematic keeps the gun still.
    SetCameraTarget(ship);
    ship->valid = 1;
    struct Still : Cinematic {
        bool Update(int, CameraRecord*) override { return true; }
    };
    RunCinematic(new Still);
    Step();
    StopCinematic();
    EXPECT_TRUE(Gun()->shots.empty());
    // The key has been held since the start of the test, so the first step after the cinematic
    // fires.
    Step();
    EXPECT_EQ(Gun()->shots.size(), 1u);
}

TEST_F(Turret, AutoFireOnlyInVRAtAnUnfriendlyShipInReach)
{
    // The status is looked up by node, and a node not listed gets 0, the unfriendly answer. The
    // target belongs to node 5, so friendly[5] = 1 turns it into a friend.
    Lua("friendly = {} function GetFriendlyStatus(node) return friendly[node] or 0, 0, 0 end");
    auto* target = new Object;
    target->SetID(MakeID(5, 2));
    target->classType = 1;
    target->shape.radius = 10.0f;
    // The radar names its target by id, so the object has to be known to the engine.
    ASSERT_TRUE(oe.AddObject(target, false));
    oe.Update();
    struct Case {
        const char* name;
        // Runs after the entry and just before the step. Each case thus alters one condition of a
        // setup that would otherwise fire, as the first case shows.
        std::function<void(Turret&, Object*)> arrange;
        size_t shots;
    };
    const Case cases[] = {
        {"in VR at a ship ahead", [](Turret&, Object*) {}, 1},
        {"outside VR", [](Turret&, Object*) { g_vrMode = 0; }, 0},
        {"autofire off", [](Turret&, Object*) { g_gameSettings.autofire = 0; }, 0},
        {"autoaim off", [](Turret&, Object*) { g_gameSettings.autoaim = 0; }, 0},
        {"a friendly ship", [](Turret& t, Object*) { t.Lua("friendly[5] = 1"); }, 0},
        {"not a ship", [](Turret&, Object* o) { o->classType = 2; }, 0},
        {"no target", [](Turret& t, Object*) { t.radar->m_target = 0; }, 0},
        {"behind", [](Turret&, Object* o) { o->position = gvector(0, 0, -200); }, 0},
        {"off the cone", [](Turret&, Object* o) { o->position = gvector(200, 0, 200); }, 0},
        {"beyond the reach (300 + radius)", [](Turret&, Object* o) { o->position = gvector(0, 0, 311); }, 0},
        {"just in reach", [](Turret&, Object* o) { o->position = gvector(0, 0, 309); }, 1},
        {"in a no-fire zone", [](Turret& t, Object*) { t.Lua("player = { zonemodes = { NFZ = 1 } }"); }, 0},
        {"a friendly ship with the key held", [](Turret& t, Object*) {
             // Automatic fire is ruled out here, so the one shot comes from the held key, which
             // does not ask about friendship.
             t.Lua("friendly[5] = 1");
             t.Hold();
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From here to Let, everything a case may have altered is put back: the mode, the
        // settings, the script tables, the target and the key. A new condition that changes other
        // state must be reset here as well.
        g_vrMode = 1;
        g_gameSettings.autofire = g_gameSettings.autoaim = 1;
        Lua("friendly = {} player = nil");
        target->position = gvector(0, 0, 200);
        target->classType = 1;
        radar->m_target = target->GetID();
        Let();
        Plant()->threshold = 0.9f;
        Enter(0);
        // 300 m of flight plus the target's radius of 10 give a reach of 310, so z = 309 is fired
        // at and z = 311 is not.
        Gun()->m_projectileLife = 1.0f;  // 300 m at 300 m/s
        c.arrange(*this, target);
        Step();
        EXPECT_EQ(Gun()->shots.size(), c.shots);
        LeaveTurret();
        // All cases use slot 0. The 10 s put a ready time left by a shot in the past, or the next
        // case could not fire.
        g_simulationTime += 10.0;
    }
}

TEST_F(Turret, ReferenceCountsComeBackAfterLeavingAndShutdown)
{
    const int shipCount = ship->GetRefCount();
    Plant();
    // Counted with the planted gun in place, so the checks below see only what the entry and the
    // leaving change.
    const size_t refs = InventoryItemRefsInUse();
    const size_t live = LiveAddOns().size();
    Enter(1, 5);
    EXPECT_EQ(ship->GetRefCount(), shipCount + 1);
    EXPECT_EQ(LiveAddOns().size(), live) << "the planted gun was released, its clone lives";
    LeaveTurret();
    // The clone is gone and the prototype no longer has a gun, so there is one fewer than after
    // planting.
    EXPECT_EQ(LiveAddOns().size(), live - 1);
    EXPECT_EQ(InventoryItemRefsInUse(), refs);
    SetCameraTarget(nullptr);
    EXPECT_EQ(ship->GetRefCount(), shipCount);

    // Shut down while seated: the gun and the shooter go, the reload table is forgotten.
    Plant();
    Enter(2);
    ShutdownTurretSeats();
    EXPECT_FALSE(IsInTurret());
    EXPECT_EQ(g_turretProxy, nullptr);
    // Unlike LeaveTurret, which keeps the ready times for the next entry.
    EXPECT_TRUE(GetTurretReloadTable().empty());
    ReleaseCameraTarget();
    EXPECT_EQ(ship->GetRefCount(), shipCount);
}

TEST_F(Turret, GameFunctions)
{
    Luna<LuaOEObject>::Register(L);
    RegisterClientLuaTable(L, "Game");
    PushOEObject(L, ship);
    lua_setglobal(L, "turret");
    lua_pushnumber(L, type);
    lua_setglobal(L, "blaster");
    // Joins all return values into one string. The extra parentheses cut select down to a single
    // value, and counting by select('#') keeps nils in the list.
    Lua("function all(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end "
        "return table.concat(t, ',') end");

    EXPECT_EQ(Eval("select('#', Game.GetTurretObjectID())"), "0") << "not seated";
    EXPECT_EQ(Eval("select('#', Game.GetTurretHealth())"), "0");
    Plant();
    Lua("Game.EnterTurret(blaster + 0.75, turret, 1.6, 12)");
    ASSERT_TRUE(IsInTurret()) << "the type id truncated";
    // The seat number is truncated too: 1.6 becomes 1, not 2.
    EXPECT_EQ(GetTurretSeatIndex(), 1u);
    EXPECT_EQ(Gun()->ammo, 12);
    EXPECT_EQ(Eval("all(Game.GetTurretObjectID())"), "7,3");
    // In order: hull 700 of 900, then shield 40 of 50.
    EXPECT_EQ(Eval("all(Game.GetTurretHealth())"), "700,900,40,50");
    // Only what the object answers is read.
    ship->answersShield = false;
    // One command left unanswered and the script gets no values at all, not a shorter list.
    EXPECT_EQ(Eval("select('#', Game.GetTurretHealth())"), "0");
    ship->answersShield = true;
    ship->answersShieldMax = false;
    EXPECT_EQ(Eval("select('#', Game.GetTurretHealth())"), "0");
    ship->answersShieldMax = true;
    ship->answersHealth = false;
    EXPECT_EQ(Eval("select('#', Game.GetTurretHealth())"), "0");
    Lua("Game.LeaveTurret()");
    EXPECT_FALSE(IsInTurret());
    EXPECT_EQ(Eval("select('#', Game.GetTurretObjectID())"), "0");

    // Without ammunition: the gun's own; argument 2 must be an OEObject.
    Plant();
    Lua("Game.EnterTurret(blaster, turret, -1)");
    EXPECT_EQ(Gun()->ammo, 20);
    EXPECT_EQ(GetTurretSeatIndex(), 0u);
    Lua("Game.LeaveTurret()");
    ASSERT_NE(luaL_dostring(L, "Game.EnterTurret(blaster, {}, 0)"), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("OEObject"), std::string::npos) << lua_tostring(L, -1);
    lua_pop(L, 1);
    EXPECT_FALSE(IsInTurret());
    // Seats out of range are refused before anything changes (the reload table stays small).
    for (const char* seat : {"-2", "1024", "1e12", "-1e12", "0/0"}) {
        SCOPED_TRACE(seat);
        Plant();
        Lua((std::string("Game.EnterTurret(blaster, turret, ") + seat + ")").c_str());
        EXPECT_FALSE(IsInTurret());
        EXPECT_EQ(g_turretProxy, nullptr);
        // Seats 0 and 1 were used above, so 2 entries are the most there may be; a refused 1024
        // must not have grown the table.
        EXPECT_LE(GetTurretReloadTable().size(), 2u);
    }
    Plant();
    Lua("Game.EnterTurret(blaster, turret, 1023, 1e300)");
    EXPECT_TRUE(IsInTurret()) << "the last seat taken";
    EXPECT_EQ(GetTurretReloadTable().size(), 1024u);
    // 1e300 does not fit an integer count, so it is treated like a missing argument and the gun
    // keeps its own rounds.
    EXPECT_EQ(Gun()->ammo, 20) << "an ammunition count out of range gives none";
    Lua("Game.LeaveTurret()");
    // Lets the script's handle on the ship be finalised here, while the ship and the engine still
    // exist, and not later when the Lua state goes.
    Lua("turret = nil collectgarbage() collectgarbage()");
}

}  // namespace
