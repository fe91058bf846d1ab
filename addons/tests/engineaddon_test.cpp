// Power cells and engines, alone and on a ship flying through the object engine.
#include "addons/engineaddon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "addons/addonmanager.h"
#include "addons/passiveaddon.h"
#include "addons/poweraddon.h"
#include "addons/shipaddons.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"
#include "zr/fx/fxevent.h"

namespace {

using Entries = std::map<std::string, std::string>;

// Gives each test a fresh object engine, add-on manager and set of ships. The fixture owns one
// reference to each ship made by Ship and, through the ports, the reference of each add-on still
// mounted at the end; an add-on that was never mounted must be released by its test.
class AddOnKinds : public ::testing::Test {
protected:
    // The object engine goes in first, with a step of 20 ms, so 50 ticks make a second. The
    // settings get a pointer to the fixture's flymode, so a test changes the mode by writing that
    // field.
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetStep(20);
        InstallShipAddOnServices(GetShipServices());
        GetEngineSettings().flymodeflag = &flymode;
    }
    // Takes things down from the outside in: add-ons leave the ports, ships leave the world, the
    // ship references are dropped, and the globals are reset last, while the object engine is
    // still installed for the earlier steps. Resetting the settings also removes the pointer to
    // flymode, which dies with the fixture.
    void TearDown() override
    {
        for (StdShip* s : ships) {
            for (ShipPort& p : s->ports) {
                if (p.addon) {
                    AddOn* a = p.addon;
                    // The port is emptied before the release because an engine that is destroyed
                    // while it drives a ship deals with that ship's port itself; the local pointer
                    // keeps the add-on reachable.
                    p.addon = nullptr;
                    a->Release();
                }
            }
        }
        for (StdShip* s : ships) {
            // A ship that was never added, or that a test has already removed, is not valid and
            // must not be removed again.
            if (s->IsValid()) engine.RemoveObject(s->GetID(), false);
        }
        for (StdShip* s : ships) s->Release();
        m.Clear();
        SetObjectEngine(nullptr);
        GetShipServices() = ShipServices{};
        GetEngineSettings() = EngineSettings{};
    }

    // A clone of the definition's prototype (the caller's one reference).
    template <class Kind>
    Kind* Make(const char* type, Entries keys)
    {
        // A new name for each call keeps definitions apart. A repeated name would count as a
        // reload, keep the first kind and change the clones made earlier.
        const std::string name = "addon" + std::to_string(++defs);
        keys["Type"] = type;
        ParameterTable t;
        for (const auto& [k, v] : keys) t.SetParameter(k.c_str(), v.c_str());
        EXPECT_EQ(m.AddAddOnDef(name.c_str(), t), 1);
        auto* a = dynamic_cast<Kind*>(m.CreateAddOn(name.c_str()));
        EXPECT_NE(a, nullptr);
        return a;
    }
    EngineAddOn* Engine(const Entries& keys = {}) { return Make<EngineAddOn>("3", keys); }
    PowerAddOn* Cell(const Entries& keys = {}) { return Make<PowerAddOn>("2", keys); }

    // A ship of this node in the world, of mass 1, at rest with identity orientation.
    StdShip* Ship(Entries keys = {})
    {
        // emplace leaves a Mass given by the test alone. With the default of 1, force and
        // acceleration have the same number, which the flight tests rely on.
        keys.emplace("Mass", "1");
        ParameterTable table;
        for (const auto& [k, v] : keys) table.SetParameter(k.c_str(), v.c_str());
        // The prototype lives on the stack and ends with this function; the world gets its clone,
        // and the AddRef below takes the reference that TearDown gives back.
        StdShip proto(&table);
        auto* ship = static_cast<StdShip*>(proto.Clone());
        ship->AddRef();
        ships.push_back(ship);
        uint32_t id = 0;
        // The ship gets its id here, before a test passes it to AddObject, and tests later remove
        // it by that id.
        engine.AllocateObjectID(id, 0);
        ship->SetID(id);
        ship->shape.kind = kShapeSphere;
        ship->shape.radius = 10.0f;
        // The squared radius is a separate field and has to be kept in step by hand: 10 * 10 =
        // 100.
        ship->shape.radius2 = 100.0f;
        return ship;
    }
    // Takes over the caller's reference without adding one. A test that goes on using the add-on
    // after the port may have released it needs its own AddRef.
    void Mount(StdShip* ship, size_t port, AddOn* addon) { ship->ports.at(port).addon = addon; }

    static void SetControls(AddOn* e, ShipControls c) { e->SetProperty(kAddOnControls, &c); }

    // The force and torque of one trigger on the ship moving at v.
    gvector Push(EngineAddOn* e, StdShip* ship, const ShipControls& c, const gvector& v)
    {
        // Force and torque are cleared so that the result is that of a single trigger. The angular
        // velocity and the engine's smoothed turn input are left alone and carry over from one
        // call to the next.
        ship->velocity = v;
        ship->force = gvector();
        ship->torque = gvector();
        SetControls(e, c);
        e->Trigger(kAddOnFire, ItemRef(), ship);
        return ship->force;
    }

    // Members are destroyed in reverse order, so the manager goes before the object engine.
    ObjectEngine engine;
    AddOnManager m;
    std::vector<StdShip*> ships;
    int32_t flymode = 0;
    int defs = 0;
};

// The tolerance is absolute and applies to each component separately, so it does not grow with the
// size of the force.
void ExpectNear(const gvector& a, const gvector& b, float tol = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// ---- power cells ------------------------------------------------------------------------------

TEST_F(AddOnKinds, PowerCellStartsFullAndItsChargeStaysWithinZeroAndCapacity)
{
    PowerAddOn* cell = Cell({{"PowerMaximum", "100"}, {"PowerIncrease", "10"}, {"GridPower", "3"}});
    EXPECT_EQ(cell->GetProperty(kAddOnEnergy), 100.0f) << "starts full";
    EXPECT_EQ(cell->GetProperty(kAddOnEnergyMax), 100.0f);
    EXPECT_EQ(cell->GetProperty(kAddOnRecharge), 10.0f);
    EXPECT_EQ(cell->GetProperty(kAddOnAmmo), -1.0f);
    EXPECT_EQ(cell->GetProperty(kAddOnGridPower), 3.0f);

    // The rows run in order on one cell, each starting from the charge the row before left behind:
    // 100 - 150 stops at 0, then 0.5 s at rate 10 gives 5, then 5 + 500 stops at 100. Moving a row
    // changes the expected values after it.
    struct Step {
        const char* what;
        int code;  // 0: Update(value)
        float value;
        float charge;
    } steps[] = {
        {"subtracting 150 leaves 0", kAddOnRemoveEnergy, 150, 0},
        {"rate 10 refills 5 in half a second", 0, 0.5f, 5},
        {"adding past the capacity stops at it", kAddOnAddEnergy, 500, 100},
        {"set below 0 gives 0", kAddOnEnergy, -3, 0},
        {"set within the range", kAddOnEnergy, 40, 40},
        {"refill", kAddOnReset, 0, 100},
        {"a long update stops at the capacity", 0, 60, 100},
        {"set above the capacity", kAddOnEnergy, 250, 100},
    };
    for (const Step& s : steps) {
        if (s.code)
            cell->SetProperty(s.code, &s.value);
        else
            cell->Update(s.value);
        EXPECT_FLOAT_EQ(cell->GetProperty(kAddOnEnergy), s.charge) << s.what;
    }
    EXPECT_FLOAT_EQ(cell->GetProperty(kAddOnEnergyFraction), 1.0f);

    // The update has no lower bound; the next write of any code, unknown ones too, clamps.
    const float drain = -50.0f;
    cell->SetProperty(kAddOnRecharge, &drain);
    // From the full 100, three seconds at -50 a second give 100 - 150 = -50, and the fraction
    // follows as -50 / 100 = -0.5.
    cell->Update(3.0f);
    EXPECT_FLOAT_EQ(cell->GetProperty(kAddOnEnergy), -50.0f);
    EXPECT_FLOAT_EQ(cell->GetProperty(kAddOnEnergyFraction), -0.5f);
    cell->SetProperty(99, nullptr);
    EXPECT_EQ(cell->GetProperty(kAddOnEnergy), 0.0f);

    // A clone copies charge, rate and capacity.
    const float half = 50.0f;
    // Half charge differs from the full charge of a new cell, so a clone that merely refilled
    // itself would be noticed.
    cell->SetProperty(kAddOnEnergy, &half);
    auto* copy = static_cast<PowerAddOn*>(cell->Clone());
    EXPECT_EQ(copy->charge, 50.0f);
    EXPECT_EQ(copy->rate, -50.0f);
    EXPECT_EQ(copy->capacity, 100.0f);
    EXPECT_EQ(copy->m_refCount, 1);
    copy->Release();
    cell->Release();

    PowerAddOn* empty = Cell();
    EXPECT_EQ(empty->GetProperty(kAddOnEnergyFraction), 0.0f) << "no capacity: no division";
    empty->Release();
}

// ---- engine parameters ------------------------------------------------------------------------

TEST_F(AddOnKinds, EngineParametersAndTheirDefaults)
{
    struct Case {
        const char* what;
        Entries keys;
        // Expected values, in the order in which the loop reads them. The damper is SpinConst /
        // MaxTurnSpeed when a nonzero MaxTurnSpeed is given, and this wins over SpinDamperConst:
        // the last row gives 3 / 0.5 = 6.
        float maxSpeed, turn, damper, thrust, turboThrust, turboMax;
    } cases[] = {
        {"defaults", {}, 50, 5, 4000, 50, 75, 75},
        {"values without digits keep the defaults", {{"MaxSpeed", "fast"}, {"ThrustConst", ""}}, 50, 5, 4000, 50, 75, 75},
        {"MaxTurnSpeed 2 with SpinConst 5 makes the damper 2.5", {{"MaxTurnSpeed", "2"}, {"SpinDamperConst", "9"}}, 50, 5, 2.5f, 50, 75, 75},
        {"MaxTurnSpeed 0 keeps the damper", {{"MaxTurnSpeed", "0"}, {"SpinDamperConst", "9"}}, 50, 5, 9, 50, 75, 75},
        {"every key", {{"MaxSpeed", "80"}, {"SpinConst", "3"}, {"ThrustConst", "60"}, {"TurboThrustConst", "120"},
                       {"TurboMaxSpeed", "150"}, {"MaxTurnSpeed", "0.5"}}, 80, 3, 6, 60, 120, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineAddOn* e = Engine(c.keys);
        EXPECT_EQ(e->GetProperty(kAddOnMaxSpeed), c.maxSpeed);
        EXPECT_EQ(e->GetProperty(kAddOnTurnConst), c.turn);
        EXPECT_FLOAT_EQ(e->GetProperty(kAddOnSpinDamper), c.damper);
        EXPECT_EQ(e->GetProperty(kAddOnThrust), c.thrust);
        EXPECT_EQ(e->GetProperty(kAddOnTurboThrust), c.turboThrust);
        EXPECT_EQ(e->GetProperty(kAddOnTurboMaxSpeed), c.turboMax);
        EXPECT_EQ(e->GetProperty(kAddOnAmmo), -1.0f);
        e->Release();
    }
    EngineAddOn* e = Engine();
    // The brake rows of the flight model build on these two defaults: at speed 5 the brake gives 5
    // * 5 / 10 = 2.5, and from speed 10 upwards the whole 5.
    EXPECT_EQ(e->brake, 5.0f);
    EXPECT_EQ(e->brakePoint, 10.0f);
    EXPECT_EQ(e->soundName, "ship.engine");
    EXPECT_EQ(e->soundTurbo, "ship.engine.turbo");
    EXPECT_EQ(e->soundBOV, "ship.engine.bov");
    EXPECT_EQ(e->idleFrequency, 22050.0f);
    EXPECT_EQ(e->fullFrequency, 88200.0f);
    EXPECT_EQ(e->exhaustType, "");
    e->Release();

    // An engine outlives its definition with its names intact.
    EngineAddOn* kept = Engine({{"ExhaustType", "fx_jet"}, {"Sound", "hum"}});
    // The definition's strings go away here, so the engine must hold its own copies; the clone
    // made afterwards takes its names from the engine and not from the manager.
    m.Clear();
    EXPECT_EQ(kept->exhaustType, "fx_jet");
    EXPECT_EQ(kept->soundName, "hum");
    auto* copy = static_cast<EngineAddOn*>(kept->Clone());
    EXPECT_EQ(copy->soundName, "hum");
    copy->Release();
    kept->Release();
}

// ---- the flight model -------------------------------------------------------------------------

TEST_F(AddOnKinds, EngineForcesOfTheFlightModel)
{
    StdShip* ship = Ship();
    engine.AddObject(ship, true);
    // A unit diagonal makes the body turn equally easily about its three axes.
    ship->bodyInvInertia[0] = ship->bodyInvInertia[4] = ship->bodyInvInertia[8] = 1.0f;
    struct Case {
        const char* what;
        ShipControls c;
        gvector v;
        int32_t flymode;
        gvector force;
    };
    ShipControls forward, reverse, brake, none, side, turbo;
    forward.forward = 1;
    reverse.forward = -1;
    brake.brake = 1;
    side.side = 1;
    turbo.turbo = 1;
    // Drag is the thrust times the square of speed over limit. At 25 of 50 it is 50 * 0.25 = 12.5,
    // leaving 37.5; under turbo at 60 of 75 it is 75 * 0.64 = 48, leaving 27. Speed 60 is above
    // the normal limit of 50, yet the turbo row sees no pull back, because its own limit applies.
    const Case cases[] = {
        {"forward 1 at rest: the whole thrust", forward, {0, 0, 0}, 0, {0, 0, 50}},
        {"forward 1 at the maximum speed: drag equals thrust", forward, {0, 0, 50}, 0, {0, 0, 0}},
        {"forward 1 at half speed: the drag grows with the speed", forward, {0, 0, 25}, 0, {0, 0, 37.5f}},
        {"reverse at rest", reverse, {0, 0, 0}, 0, {0, 0, -50}},
        {"side 1 at rest: along body x", side, {0, 0, 0}, 0, {50, 0, 0}},
        {"above the limit with no input: twice the thrust against the motion", none, {0, 0, 60}, 0, {0, 0, -100}},
        {"above the limit with flight assist: nothing", none, {0, 0, 60}, 1, {0, 0, 0}},
        {"brake at half the brake point: half the brake constant", brake, {0, 0, 5}, 0, {0, 0, -2.5f}},
        {"brake above the brake point: the whole brake constant", brake, {0, 0, 20}, 0, {0, 0, -5}},
        {"turbo at rest: the turbo thrust forward", turbo, {0, 0, 0}, 0, {0, 0, 75}},
        {"turbo at its own limit: no net force", turbo, {0, 0, 75}, 0, {0, 0, 0}},
        {"the turbo limit, not the normal one, caps the speed", turbo, {0, 0, 60}, 0, {0, 0, 27}},
    };
    // One engine serves the whole table. That works because no row turns or draws energy, so
    // nothing builds up between rows that would change the next force.
    EngineAddOn* e = Engine();
    Mount(ship, 0, e);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flymode = c.flymode;
        ExpectNear(Push(e, ship, c.c, c.v), c.force);
    }
    flymode = 0;

    // A turned ship pushes along its own forward axis.
    ship->orientation = quaternion(0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f));
    // The orientation was written directly, so cached values have to be dropped before the
    // rotation matrix is read below.
    ship->InvalidateCaches();
    const float* R = ship->GetRotationMatrix();
    ExpectNear(Push(e, ship, forward, {}), gvector(R[6], R[7], R[8]) * 50.0f);
    // Guards against comparing two unturned results: a turn of 1 radian about y gives x a size of
    // about 50 * sin(1) = 42, where an unturned ship would have 0.
    EXPECT_GT(std::fabs(ship->force.x), 1.0f);
}

TEST_F(AddOnKinds, EngineTriggerEdgeCases)
{
    StdShip* ship = Ship();
    engine.AddObject(ship, true);
    const float t = OEStep();

    // Thrust 0 and turn constant 0: triggers are ignored entirely, no holder is taken.
    EngineAddOn* dead = Engine({{"ThrustConst", "0"}, {"SpinConst", "0"}});
    ShipControls fwd;
    fwd.forward = 1;
    fwd.turn[0] = 1;
    // The count before an engine has taken the ship as its holder; the checks below, up to the
    // last one of this test, are measured against it.
    const int32_t refs = ship->GetRefCount();
    Push(dead, ship, fwd, {});
    EXPECT_EQ(dead->Holder(), nullptr);
    EXPECT_EQ(ship->GetRefCount(), refs);
    ExpectNear(ship->force, {});
    ExpectNear(ship->torque, {});
    EXPECT_EQ(dead->smoothed[0], 0.0f);
    dead->Release();

    // Reverse thrust draws a negative amount: the ship's pool grows by it.
    EngineAddOn* e = Engine({{"EnergyUsage", "100"}});
    // A trigger draws input * usage * step, here -1 * 100 * 0.02 = -2, so the pool goes from 10 to
    // 12.
    ship->energy = 10.0f;
    ShipControls rev;
    rev.forward = -1;
    Push(e, ship, rev, {});
    EXPECT_EQ(e->Holder(), ship);
    EXPECT_EQ(ship->GetRefCount(), refs + 1) << "the holder is counted";
    EXPECT_FLOAT_EQ(ship->energy, 10.0f + 100.0f * t);
    // Forward takes it; without enough energy no force, but the turn still applies.
    ship->energy = 100.0f * t;
    // The pool holds exactly the 2 units one trigger costs, so an equal amount counts as enough
    // and leaves 0.
    ExpectNear(Push(e, ship, fwd, {}), {0, 0, 50});
    EXPECT_NEAR(ship->energy, 0.0f, 1e-5f);
    // 0.5 is less than the 2 units needed. The draw is refused as a whole: no partial thrust, and
    // the pool keeps its 0.5.
    ship->energy = 0.5f;
    ExpectNear(Push(e, ship, fwd, {}), {});
    EXPECT_NE(ship->torque.x, 0.0f);
    EXPECT_FLOAT_EQ(ship->energy, 0.5f);

    // The smoothed turn input moves by 4 t a trigger towards the input, never past it.
    e->SetProperty(kAddOnReset, nullptr);
    EXPECT_EQ(e->smoothed[0], 0.0f);
    ship->energy = 1000.0f;
    Push(e, ship, fwd, {});
    EXPECT_FLOAT_EQ(e->smoothed[0], 4.0f * t);
    // At 0.08 a trigger the input reaches 1 on the 13th; 21 unbounded steps would give 1.68, so
    // this checks the stop at the target.
    for (int i = 0; i < 20; ++i) Push(e, ship, fwd, {});
    EXPECT_FLOAT_EQ(e->smoothed[0], 1.0f);

    // Turbo: pitch and yaw are zeroed, roll is kept; it runs out when its energy is refused
    // and comes back once the input is released.
    EngineAddOn* tb = Engine({{"TurboEnergyUsage", "100"}});
    Mount(ship, 0, tb);
    ShipControls turbo;
    turbo.turbo = 1;
    turbo.turn[0] = turbo.turn[1] = turbo.turn[2] = 1;
    ship->energy = 1000.0f;
    ExpectNear(Push(tb, ship, turbo, {}), {0, 0, 75});
    EXPECT_EQ(tb->controls[kEngineTurnX], 0.0f);
    EXPECT_EQ(tb->controls[kEngineTurnY], 0.0f);
    EXPECT_EQ(tb->controls[kEngineTurnZ], 1.0f);
    EXPECT_FLOAT_EQ(tb->smoothed[2], 4.0f * t);
    EXPECT_EQ(tb->GetProperty(kAddOnTurboInput), 1.0f);
    EXPECT_FLOAT_EQ(ship->energy, 1000.0f - 100.0f * t);
    // Less than the 2 units of one turbo trigger, so this draw is refused.
    ship->energy = 0.5f;
    // Refused: no turbo, and no forward input either.
    ExpectNear(Push(tb, ship, turbo, {}), {0, 0, 0});
    EXPECT_TRUE(tb->turboRanOut);
    EXPECT_FALSE(tb->turboAllowed);
    EXPECT_EQ(tb->GetProperty(kAddOnTurboInput), 0.0f);
    ship->energy = 1000.0f;
    // There is energy again but the input is still held, so the turbo stays blocked. Without this
    // the turbo would flicker on and off as the pool refills.
    Push(tb, ship, turbo, {});
    EXPECT_FALSE(tb->turboAllowed) << "not before the input is released";
    EXPECT_FALSE(tb->turboRanOut) << "only in the tick it was refused";
    Push(tb, ship, ShipControls{}, {});
    EXPECT_TRUE(tb->turboAllowed);
    ExpectNear(Push(tb, ship, turbo, {}), {0, 0, 75});
    // The port is emptied by hand because the test releases the engine itself; otherwise TearDown
    // would find the pointer in the port and release it a second time.
    ship->ports[0].addon = nullptr;
    tb->Release();
    e->Release();
    // Both engines had taken the ship as holder, and each has to give its reference back when it
    // is destroyed.
    EXPECT_EQ(ship->GetRefCount(), refs);
}

TEST_F(AddOnKinds, EngineTurnTargetsSpinConstOverDamperPerUnitOfInput)
{
    StdShip* ship = Ship();
    engine.AddObject(ship, true);
    for (float& v : ship->bodyInvInertia) v = 0.0f;
    ship->bodyInvInertia[0] = ship->bodyInvInertia[4] = ship->bodyInvInertia[8] = 1.0f;
    const float t = OEStep();
    // The damper becomes 5 / 2 = 2.5, and torque follows the gap between target and actual rate:
    // full input at rest gives 2.5 * (2 - 0) * 0.02 = 0.1.
    EngineAddOn* e = Engine({{"MaxTurnSpeed", "2"}, {"SpinConst", "5"}});
    ShipControls yaw;
    yaw.turn[1] = 1;
    // Thirty triggers are more than the 13 needed to bring the smoothed input to 1, so the torque
    // below is the one for full input.
    for (int i = 0; i < 30; ++i) Push(e, ship, yaw, {});
    ASSERT_FLOAT_EQ(e->smoothed[1], 1.0f);
    // At rest: stiffness 2.5 towards the target rate 2.
    EXPECT_NEAR(ship->torque.y, 2.5f * 2.0f * t, 1e-5f);
    // Turning at 2 about body y: no torque.
    ship->angvelocity = gvector(0, 2, 0);
    // The target rate of 2 is already reached, so the gap and with it the torque are 0.
    Push(e, ship, yaw, {});
    ExpectNear(ship->torque, {}, 1e-5f);
    // A body that is not dynamic gets nothing, though the inputs still smooth.
    ship->angvelocity = gvector();
    ship->dynamic = false;
    ShipControls fwd;
    fwd.forward = 1;
    ExpectNear(Push(e, ship, fwd, {}), {});
    ExpectNear(ship->torque, {});
    // These controls hold no yaw, so the smoothed value falls by one step from 1 to 0.92 even
    // though neither force nor torque was applied.
    EXPECT_FLOAT_EQ(e->smoothed[1], 1.0f - 4.0f * t);
    ship->dynamic = true;
    e->Release();
}

// ---- lifecycle --------------------------------------------------------------------------------

TEST_F(AddOnKinds, EngineExhaustsFollowTheShipAndGoWithIt)
{
    StdShip* ship = Ship();
    // The points are set before the ship enters the world and the engine is triggered. The
    // position and the 0.5 come back below as the exhaust's position and effect scale.
    ship->exhaustPoints.push_back({nullptr, gvector(1, 2, -3), 0.5f});
    ship->exhaustPoints.push_back({nullptr, gvector(-1, 2, -3), 0.5f});
    engine.AddObject(ship, true);
    const int32_t refs = ship->GetRefCount();
    EngineAddOn* e = Engine({{"ExhaustType", "fx_exhaust"}});
    Mount(ship, 0, e);
    e->AddRef();  // the port's reference, and the test's own
    ShipControls fwd;
    fwd.forward = 1;
    Push(e, ship, fwd, {0, 0, 5});
    // The trigger has bound the ship and stored the forward input; after this update there is one
    // exhaust for each of the ship's two exhaust points.
    e->Update(OEStep());
    ASSERT_EQ(e->exhausts.size(), 2u);
    EXPECT_TRUE(e->exhaustsBuilt);
    const FXEvent* x = e->exhausts[0];
    EXPECT_EQ(x->position.x, 1.0f);
    EXPECT_EQ(x->position.z, -3.0f);
    EXPECT_EQ(x->orientation.y, 1.0f) << "turned half a circle about y";
    EXPECT_EQ(x->orientation.w, 0.0f);
    EXPECT_EQ(x->effectscale, 0.5f);
    EXPECT_FLOAT_EQ(x->intensity, 0.5f) << "half the forward input";
    e->Update(OEStep());
    EXPECT_EQ(e->exhausts.size(), 2u) << "built once";

    // The exhaust direction: null -1, anything else 1, passed to every exhaust.
    e->SetProperty(kAddOnExhaustDirection, nullptr);
    EXPECT_EQ(e->exhaustDirection, -1);
    EXPECT_EQ(e->exhausts[1]->state, -1);
    // The pointer itself carries the value. Address 1 is not readable memory, so the engine may
    // test it for null but must not follow it.
    e->SetProperty(kAddOnExhaustDirection, reinterpret_cast<const void*>(1));
    EXPECT_EQ(e->exhausts[1]->state, 1);

    // A clone has the parameters but no holder, exhausts or inputs.
    auto* copy = static_cast<EngineAddOn*>(e->Clone());
    EXPECT_EQ(copy->Holder(), nullptr);
    EXPECT_TRUE(copy->exhausts.empty());
    EXPECT_EQ(copy->controls[kEngineForward], 0.0f);
    EXPECT_EQ(copy->exhaustType, "fx_exhaust");
    copy->Release();

    // Leaving the world: the ship stops the engine and the next update lets the ship go.
    engine.RemoveObject(ship->GetID(), false);
    ASSERT_FALSE(ship->IsValid());
    // Taken after the removal, so that the drop by one below is the reference the engine gives up
    // in its update and not one the world held.
    const int32_t out = ship->GetRefCount();
    e->Update(OEStep());
    EXPECT_EQ(e->Holder(), nullptr);
    EXPECT_TRUE(e->exhausts.empty());
    EXPECT_EQ(ship->GetRefCount(), out - 1);

    // The engine that goes away while it drives a ship clears the ship's engine port.
    engine.AddObject(ship, true);
    // A new trigger binds the ship again, which is needed to reach the case of an engine destroyed
    // while it has a holder.
    Push(e, ship, fwd, {});
    ASSERT_EQ(e->Holder(), ship);
    e->Release();          // the test's reference
    EXPECT_EQ(ship->ports[0].addon, e);
    // This is the last reference, so the engine is destroyed here. The port must then read null
    // and the ship's count return to its value before the engine was bound.
    GetShipServices().release(ship->ports[0].addon);  // the port's
    EXPECT_EQ(ship->ports[0].addon, nullptr);
    EXPECT_EQ(ship->GetRefCount(), refs);
}

// ---- a ship flying on its engine and power cells -----------------------------------------------

TEST_F(AddOnKinds, ShipFliesOnItsEngineAndDrawsEnergyFromItsCells)
{
    StdShip* ship = Ship({{"NumPowerCellPorts", "2"}});
    // Port 0 takes the engine and the two ports asked for take the cells.
    ASSERT_EQ(ship->ports.size(), 3u);
    EngineAddOn* e = Engine({{"EnergyUsage", "4"}, {"TurboEnergyUsage", "8"}});
    Mount(ship, 0, e);
    Mount(ship, 1, Cell({{"PowerMaximum", "60"}, {"PowerIncrease", "0.5"}}));
    Mount(ship, 2, Cell({{"PowerMaximum", "100"}, {"PowerIncrease", "1"}}));
    // The add-ons have to be mounted before this call, since entering the world fills the pool
    // from the cells and binds the engine. The pool takes the larger charge, 100, and not the sum
    // of 160.
    engine.AddObject(ship, true);
    EXPECT_EQ(ship->energy, 100.0f) << "the pool starts with the charge of the largest cell";
    EXPECT_EQ(e->Holder(), ship) << "entering the world binds the engine";

    // One frame: the controls through the ship's command 3 and the engine triggered with the
    // ship as holder (as the ship item does), then one engine tick.
    auto fly = [&](const ShipControls& c, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            ship->DoCmd(3, &c);
            GetShipServices().trigger(e, ship);
            // Moves the clock by exactly one step before each update, so that one pass of the loop
            // is one tick.
            engine.SetTime(engine.GetTime() + engine.GetStepMs());
            engine.Update();
        }
    };
    ShipControls fwd;
    fwd.forward = 1;
    fly(fwd, 50);  // one second
    // With mass 1, thrust 50 and quadratic drag the speed follows 50 * tanh(t), about 38 after one
    // second, well inside the two bounds.
    const float speed1 = Length(ship->velocity);
    EXPECT_GT(speed1, 20.0f);
    EXPECT_LT(speed1, 50.0f);
    EXPECT_GT(ship->velocity.z, 0.0f);
    // Drawn 4 a second, refilled 1 a second (the largest rate), capped at 100.
    EXPECT_NEAR(ship->energy, 100.0f - 4.0f + 1.0f, 0.2f);
    uint32_t bits = 0;
    ship->DoCmd(19, &bits);
    float reported = 0;
    // The command returns a float as raw bits in an integer; copying the bytes reads them back
    // without converting the number.
    std::memcpy(&reported, &bits, sizeof reported);
    EXPECT_EQ(reported, 50.0f) << "the ship reports its engine's maximum speed";

    fly(fwd, 500);
    EXPECT_NEAR(Length(ship->velocity), 50.0f, 0.5f) << "the drag holds the maximum speed";

    ShipControls turbo;
    turbo.turbo = 1;
    const float before = ship->energy;
    // Five seconds at a net draw of 8 - 1 = 7 a second cost 35. About 67 is left at this point, so
    // the pool lasts and the turbo is still allowed afterwards.
    fly(turbo, 250);
    EXPECT_NEAR(Length(ship->velocity), 75.0f, 0.5f) << "the turbo's own limit";
    EXPECT_NEAR(ship->energy, before - 5.0f * (8.0f - 1.0f), 0.2f) << "the turbo draws its own rate";
    EXPECT_TRUE(e->turboAllowed);

    // The pool runs dry under the turbo; the turbo then stops and the speed cap pulls the
    // ship back to the normal limit.
    fly(turbo, 300);
    // About 32 units were left, enough for some 4.6 of the 6 seconds flown. In the rest, the pull
    // of 100 takes the speed from 75 to 50 in about a quarter of a second.
    EXPECT_FALSE(e->turboAllowed);
    EXPECT_LE(Length(ship->velocity), 50.5f);

    // Brakes bring it to a stop.
    ShipControls brake;
    brake.brake = 1;
    // Thirty seconds leave ample room: from about 50 down to 10 the brake takes 5 a second, some 8
    // seconds, and below 10 it weakens with the speed, so the ship nears rest gradually and takes
    // about 6 more to reach 0.5.
    fly(brake, 1500);
    EXPECT_LT(Length(ship->velocity), 0.5f);
}

TEST_F(AddOnKinds, PassiveAddOnDoesNothing)
{
    auto* p = Make<PassiveAddOn>("7", {{"GridPower", "4"}});
    // The ship is never added to the world; it just serves as a holder argument for the trigger.
    StdShip* ship = Ship();
    const float v = 5.0f;
    p->SetProperty(kAddOnEnergy, &v);
    p->Trigger(kAddOnFire, ItemRef(), ship);
    p->Update(1.0f);
    for (int code = 0; code <= 30; ++code) EXPECT_EQ(p->GetProperty(code), 0.0f) << code;
    auto* copy = p->Clone();
    // The grid value is kept in the field and copied to the clone, although GetProperty answers 0
    // for it.
    EXPECT_EQ(copy->m_gridPower, 4);
    copy->Release();
    p->Release();
}

}  // namespace
