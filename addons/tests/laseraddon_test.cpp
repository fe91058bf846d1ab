// The laser: power levels, single types, re-read lists, alternating barrels, auto-aim with its
// lead, the unknown type's lock-out and a holder that leaves between press and release.
#include "addons/laseraddon.h"

#include <cmath>
#include <list>
#include <string>

#include "addons/addonmanager.h"
#include "oeobjects/tests/gameworld.h"
#include "oeobjects/weapon.h"

namespace {

// Fixture for the laser tests: a game world with three bolt types and a ship that fires them.
// Laser() builds the weapons and keeps them in the list TearDown releases. A press is one Trigger;
// an Update with no Trigger before it counts as letting go, so the tests control charging and
// release by how they pair the two calls.
class LaserTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        // The only bolt with a TimeOut here; ListsAndSingleTypes expects the 0.5 back as the
        // projectile life.
        a = Define("BoltA", "StdMissileClass", "Weapon", {{"TimeOut", "0.5"}});
        b = Define("BoltB", "StdMissileClass", "Weapon");
        c = Define("BoltC", "StdMissileClass", "Weapon");
        fighter = Define("Fighter", "StdShipClass", "Ship", {{"HitPoints", "3000"}});
        ship = Make<StdShip>(fighter, kOwnNode, gvector(0, 0, 0));
        ship->AddToWorld(true);
        // Ample energy, so shots are not refused for lack of it. Tests about energy set their own
        // amount.
        ship->energy = 1e6f;
    }
    void TearDown() override
    {
        // Released before the world goes down, since a charging laser holds a reference to its
        // ship.
        for (LaserAddOn* l : lasers) l->Release();
        GameWorld::TearDown();
    }
    LaserAddOn* Laser(const Keys& keys)
    {
        AddOnDef& def = defs.emplace_back();
        for (const auto& [k, v] : keys) def.parameters.SetParameter(k.c_str(), v.c_str());
        def.name = name;
        auto* l = new LaserAddOn(name, def);
        lasers.push_back(l);
        return l;
    }
    // The one projectile of the type in the world (null when there is none or several).
    static OEObject* Shot(uint32_t type)
    {
        std::vector<OEObject*> all = InWorld(type);
        return all.size() == 1 ? all.front() : nullptr;
    }

    char name[6] = "laser";
    // A list, because adding an element leaves references to earlier ones valid. The last element
    // belongs to the laser made last.
    std::list<AddOnDef> defs;
    uint32_t a = 0, b = 0, c = 0, fighter = 0;
    StdShip* ship = nullptr;
    std::vector<LaserAddOn*> lasers;
};

// The charge must exceed a level to move past it: 100 still fires BoltA, 150 fires BoltB and 250
// BoltC. 350 is above all three levels and stays at BoltC, the last type.
TEST_F(LaserTest, PowerLevelsPickTheTypeTheChargeExceeds)
{
    struct Case {
        float charge;
        const char* fired;
    };
    const Case cases[] = {{50, "BoltA"}, {100, "BoltA"}, {150, "BoltB"}, {250, "BoltC"}, {350, "BoltC"}};
    for (const Case& k : cases) {
        LaserAddOn* l = Laser({{"ObjectType", "BoltA BoltB BoltC"}, {"PowerLevels", "100 200 300"}});
        ASSERT_TRUE(l->m_hasPowerLevels);
        l->Trigger(kAddOnFire, ItemRef(), ship);
        // Written directly between the press and an Update of zero length, which adds nothing, so
        // the shot is picked from exactly this charge.
        l->m_charge = k.charge;
        l->Update(0.0f);  // held: charging
        EXPECT_TRUE(l->m_charging);
        l->Update(0.0f);  // a frame without a press: the release
        const uint32_t want = manager.ObjectNameToType(k.fired);
        for (uint32_t t : {a, b, c}) EXPECT_EQ(InWorld(t).size(), t == want ? 1u : 0u) << k.charge << " type " << t;
        EXPECT_EQ(l->m_charge, 0.0f);
        for (uint32_t t : {a, b, c})
            for (OEObject* o : InWorld(t)) o->RemoveFromWorld();
        // Lets the engine process the removals, so the next case counts only its own shot.
        engine.Update();
    }
}

// At 80 per second the charge runs 80, 160, 240, 320. The level is checked before a draw, so the
// charge may pass 300 by part of a draw, and 1000 - 320 leaves 680 energy. Only two types are
// listed for three levels, so the release fires BoltB.
TEST_F(LaserTest, ChargingDrawsEnergyUntilTheLastLevelAndIndexIsLimitedToTheTypes)
{
    LaserAddOn* l = Laser({{"ObjectType", "BoltA BoltB"}, {"PowerLevels", "100 200 300"}, {"ChargeRate", "80"}});
    ship->energy = 1000.0f;
    for (int i = 0; i < 6; ++i) {
        l->Trigger(kAddOnFire, ItemRef(), ship);
        l->Update(1.0f);
    }
    EXPECT_FLOAT_EQ(l->m_charge, 320.0f) << "four draws of 80: the fifth finds 320 >= 300";
    EXPECT_FLOAT_EQ(ship->energy, 680.0f);
    l->Update(0.0f);
    EXPECT_EQ(InWorld(b).size(), 1u) << "index 2 limited to the last listed type";
}

// With 100 energy the first second takes 80 and leaves 20, too little for the next draw. The laser
// then fires by itself while still held, and a charge of 80 exceeds no level, so BoltA leaves. The
// latch keeps the held trigger from starting a new charge.
TEST_F(LaserTest, FireOnEmptyShootsAtOnceAndLatchesUntilRelease)
{
    LaserAddOn* l = Laser({{"ObjectType", "BoltA BoltB"}, {"PowerLevels", "100 200"}, {"FireOnEmpty", "1"}});
    ship->energy = 100.0f;
    l->Trigger(kAddOnFire, ItemRef(), ship);
    l->Update(1.0f);  // 80 drawn
    l->Trigger(kAddOnFire, ItemRef(), ship);
    l->Update(1.0f);  // 80 more refused: fires at 80
    EXPECT_EQ(InWorld(a).size(), 1u);
    EXPECT_TRUE(l->m_emptyLatch);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    l->Update(1.0f);
    EXPECT_EQ(l->m_charge, 0.0f) << "latched: no charging while held";
    // No Trigger came before this Update, which is what clears the latch.
    l->Update(1.0f);
    EXPECT_FALSE(l->m_emptyLatch) << "released";
}

// Charging needs both several types and levels: one type with levels, or several types without
// them, gives a laser that fires on the press.
TEST_F(LaserTest, ListsAndSingleTypes)
{
    LaserAddOn* single = Laser({{"ObjectType", "BoltB"}, {"PowerLevels", "100 200"}});
    EXPECT_FALSE(single->m_hasPowerLevels);
    single->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(InWorld(b).size(), 1u) << "fires at once";

    LaserAddOn* noLevels = Laser({{"ObjectType", "BoltC BoltA"}});
    EXPECT_FALSE(noLevels->m_hasPowerLevels);
    EXPECT_EQ(noLevels->m_objectType, c) << "the first listed type";

    LaserAddOn* twice = Laser({{"ObjectType", "BoltA BoltB BoltC"}, {"PowerLevels", "1 2 3"}});
    // Reads the definition this laser was built from a second time. The lists must be replaced,
    // not extended: 3 entries, not 6.
    twice->ReadParameters(defs.back());
    EXPECT_EQ(twice->m_types.size(), 3u);
    EXPECT_EQ(twice->m_powerLevels.size(), 3u);
    EXPECT_FLOAT_EQ(twice->m_projectileLife, 0.5f) << "the first type's life";
    // No Velocity key was given, so this is the default speed.
    EXPECT_FLOAT_EQ(twice->GetProperty(kAddOnProjectileSpeed), 150.0f);
}

// The mount's x changes sign after a shot that was fired, not after a refused press: the first
// bolt leaves from 2, the second press hits the reload, and the next bolt leaves from -2. The ship
// stands unrotated at the origin, so world and mount offsets agree.
TEST_F(LaserTest, AlternateMirrorsTheMountAfterEachShot)
{
    LaserAddOn* l = Laser({{"ObjectType", "BoltA"}, {"Alternate", "1"}, {"Velocity", "100"}});
    l->m_mount[0] = 2.0f;
    l->Trigger(kAddOnFire, ItemRef(), ship);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(InWorld(a).size(), 1u) << "reloading";
    EXPECT_FLOAT_EQ(l->GetProperty(kAddOnReloadRemaining), 0.15f);
    ASSERT_NE(Shot(a), nullptr);
    EXPECT_FLOAT_EQ(Shot(a)->position.x, 2.0f);
    EXPECT_EQ(Shot(a)->velocity, gvector(0, 0, 100));
    // Shot() returns null when two bolts exist, so the first must go before the second is fired.
    Shot(a)->RemoveFromWorld();
    engine.Update();
    // Longer than the 0.15 s reload, so the next press is accepted.
    l->Update(0.2f);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_NE(Shot(a), nullptr);
    EXPECT_FLOAT_EQ(Shot(a)->position.x, -2.0f);
}

// Auto-aim turns the shot only if the cosine between the ship's heading and the target exceeds
// 0.995. For (3, 0, 100) it is about 0.9995, so the shot is aimed; the first case has 0.99 and
// goes straight ahead.
TEST_F(LaserTest, AutoAimLeadsATargetInsideTheThreshold)
{
    struct Case {
        gvector target;
        gvector targetVelocity;
        float velocity;
        bool aimed;
    };
    // The sine that goes with a cosine of 0.99, which puts the first target at distance 100 and
    // just outside the cone.
    const float s99 = std::sqrt(1.0f - 0.99f * 0.99f);
    const Case cases[] = {
        {{s99 * 100, 0, 99}, {}, 100, false},              // cosine 0.99 below 0.995
        {{3, 0, 100}, {}, 100, true},                      // inside: straight at it
        {{0, 0, 100}, {5, 0, 0}, 100, true},               // moving: led
    };
    for (const Case& k : cases) {
        StdShip* target = Make<StdShip>(fighter, 2, k.target, k.targetVelocity);
        target->AddToWorld(false);
        // The cast gives the command's untyped argument the pointer type its receiver reads; the
        // null further down needs it too.
        ship->DoCmd(23, static_cast<Object*>(target));
        LaserAddOn* l = Laser({{"ObjectType", "BoltA"}, {"Velocity", "100"}});
        l->Trigger(kAddOnFire, ItemRef(), ship);
        OEObject* shot = Shot(a);
        ASSERT_NE(shot, nullptr);
        gvector d = k.target;
        const gvector r = k.targetVelocity * (1.0f / k.velocity);
        // Refines the distance to the meeting point in three steps, r being the target's movement
        // per unit of shot travel. In the last case r is (0.05, 0, 0), the lengths are 100,
        // 100.125 and about 100.125, and the aim point is near (5.006, 0, 100). Scaled to speed
        // 100, the shot gets x of about 5, the target's own sideways speed.
        const float l0 = Length(d), l1 = Length(d + r * l0), l2 = Length(d + r * l1);
        d = d + r * l2;
        const gvector want = k.aimed ? d * (k.velocity / Length(d)) : gvector(0, 0, k.velocity);
        EXPECT_NEAR(shot->velocity.x, want.x, 1e-3f) << k.target.x;
        EXPECT_NEAR(shot->velocity.z, want.z, 1e-3f) << k.target.x;
        shot->RemoveFromWorld();
        ship->DoCmd(23, static_cast<Object*>(nullptr));
        target->RemoveFromWorld();
        engine.Update();
    }
}

// A turned shot of unchanged length must have a smaller z than the straight one, which is what the
// two checks together establish.
TEST_F(LaserTest, InaccuracyKeepsTheSpeedAndTurnsTheShot)
{
    LaserAddOn* l = Laser({{"ObjectType", "BoltA"}, {"Inaccuracy", "0.5"}, {"Velocity", "100"}});
    // Fixes the std::rand sequence, so the test does not vary from run to run.
    std::srand(7);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    ASSERT_NE(Shot(a), nullptr);
    EXPECT_NEAR(Length(Shot(a)->velocity), 100.0f, 1e-2f);
    EXPECT_LT(Shot(a)->velocity.z, 100.0f);
}

// An unknown type is found out only after paying: 15 - 10 leaves 5, and the lock-out lasts 1 s.
// The later press cannot pay 10 from 5, so it takes nothing and starts no reload.
TEST_F(LaserTest, UnknownTypeLocksOutAndMissingEnergyDoesNotReload)
{
    LaserAddOn* l = Laser({{"ObjectType", "NoSuchBolt"}, {"EnergyUsage", "10"}});
    ship->energy = 15.0f;
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_FLOAT_EQ(l->GetProperty(kAddOnReloadRemaining), 1.0f);
    EXPECT_FLOAT_EQ(ship->energy, 5.0f) << "the energy was taken for the attempt";
    l->Update(1.0f);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_FLOAT_EQ(ship->energy, 5.0f) << "refused";
    EXPECT_FLOAT_EQ(l->GetProperty(kAddOnReloadRemaining), 0.0f);
}

// Without MaxAmmo the count reads -1 and ignores being set. With it, a shot uses a round and sends
// one event.
TEST_F(LaserTest, AmmunitionAndProperties)
{
    LaserAddOn* unlimited = Laser({{"ObjectType", "BoltA"}});
    const int32_t many = 40;
    unlimited->SetProperty(kAddOnAmmo, &many);
    EXPECT_EQ(unlimited->GetProperty(kAddOnAmmo), -1.0f);
    LaserAddOn* l = Laser({{"ObjectType", "BoltA"}, {"MaxAmmo", "2"}});
    const int32_t one = 1;
    l->SetProperty(kAddOnAmmo, &one);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(l->GetProperty(kAddOnAmmo), 0.0f);
    ASSERT_EQ(events.sent.size(), 1u) << "the used-ammunition report";
    l->SetProperty(kAddOnReset, nullptr);
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(InWorld(a).size(), 1u) << "out of ammunition";
}

// The press takes a reference to the ship, so the pointer stays valid until the release even if
// the ship leaves in between. The release then drops the charge without a shot.
TEST_F(LaserTest, AHolderThatLeftTheWorldFiresNothingAndIsHeldMeanwhile)
{
    LaserAddOn* l = Laser({{"ObjectType", "BoltA BoltB"}, {"PowerLevels", "100 200"}});
    const int32_t before = ship->GetRefCount();
    l->Trigger(kAddOnFire, ItemRef(), ship);
    EXPECT_EQ(ship->GetRefCount(), before + 1);
    l->Update(1.0f);
    EXPECT_GT(l->m_charge, 0.0f);
    ship->RemoveFromWorld();
    engine.Update();
    l->Update(0.0f);
    EXPECT_TRUE(InWorld(a).empty());
    EXPECT_EQ(l->m_charge, 0.0f);
}

}  // namespace
