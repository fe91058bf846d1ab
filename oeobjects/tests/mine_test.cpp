// Mines: the radii, braking, the candidate rules and detonation on the tick after the closest
// approach, the unarmed contact, damage from other nodes, the owner fields and the network
// state; and a hostile ship flown past a mine through the engine's collision pass.
#include "oeobjects/mine.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "oeobjects/tests/gameworld.h"
#include "tests/support/capturelog.h"

namespace {

constexpr uint16_t kOtherNode = 3;

// The owner character id an explosion announcement (kind 17) carries.
uint32_t AnnouncedValue(const SentEvent& e)
{
    EncodeBuffer buf;
    buf.SetBuffer(const_cast<uint8_t*>(e.bytes.data()), static_cast<int>(e.bytes.size()));
    buf.BeginRead();
    EXPECT_EQ(buf.GetUInt8(2), 17u);
    buf.GetUInt16(7);
    buf.GetUInt16(8);
    buf.GetUInt16(10);
    gvector p;
    buf.GetVector3f(p, 22);
    float x, y, z, w;
    buf.GetUnitQuatQ4f(&x, &y, &z, &w, 19, 7);
    return buf.GetUInt32(0);
}

// Add-ons as the mine sees them through the ship services: a property table and counters.
struct FakeAddOn {
    std::map<int32_t, float> properties;
    float lastSet10 = -1.0f;
    int updates = 0, triggers = 0, releases = 0, clones = 0;
    std::string name;
};
FakeAddOn* Fake(AddOn* a) { return reinterpret_cast<FakeAddOn*>(a); }
AddOn* AsAddOn(FakeAddOn* f) { return reinterpret_cast<AddOn*>(f); }
std::vector<std::unique_ptr<FakeAddOn>>& FakeAddOns()
{
    static std::vector<std::unique_ptr<FakeAddOn>> made;
    return made;
}

void InstallFakeAddOns()
{
    ShipServices& s = GetShipServices();
    s.getProperty = [](AddOn* a, int32_t code, void* out) -> int32_t {
        *static_cast<float*>(out) = Fake(a)->properties[code];
        return 1;
    };
    s.setProperty = [](AddOn* a, int32_t code, const void* value) {
        if (code == 10) Fake(a)->lastSet10 = *static_cast<const float*>(value);
    };
    s.update = [](AddOn* a, float) { ++Fake(a)->updates; };
    s.trigger = [](AddOn* a, Object*) { ++Fake(a)->triggers; };
    s.create = [](const char* name) -> AddOn* {
        if (std::string(name) != "Gun" && std::string(name) != "Cell") return nullptr;
        FakeAddOns().push_back(std::make_unique<FakeAddOn>());
        FakeAddOns().back()->name = name;
        return AsAddOn(FakeAddOns().back().get());
    };
    s.clone = [](AddOn* a) -> AddOn* {
        ++Fake(a)->clones;
        FakeAddOns().push_back(std::make_unique<FakeAddOn>(*Fake(a)));
        return AsAddOn(FakeAddOns().back().get());
    };
    s.release = [](AddOn* a) { ++Fake(a)->releases; };
}

class MineTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        GetMineTuning() = MineTuning();
        sparks = Define("Sparks", "StdExplosionClass", "Generic");
        ship = Define("Fighter", "StdShipClass", "Ship", {{"HitPoints", "3000"}, {"Mass", "100"}});
    }
    void TearDown() override
    {
        // Owned mines still in the world are cleaned up by leaving it.
        GameWorld::TearDown();
        GetMineTuning() = MineTuning();
        FakeAddOns().clear();
    }
    StdMine* Mine(const Keys& keys = {}, const char* className = "StdMineClass", uint16_t node = kOwnNode,
                  const gvector& velocity = {})
    {
        const std::string name = "Mine" + std::to_string(++definitions);
        const uint32_t type = Define(name.c_str(), className, "Weapon", With({{"Explosion", "Sparks"}, {"TimeOut", "0"}}, keys));
        return Make<StdMine>(type, node, gvector(0, 0, 0), velocity);
    }
    // An armed mine in the world, stopped, with proximity 10.
    StdMine* ArmedMine(const Keys& keys = {})
    {
        StdMine* m = Mine(With({{"proximity", "10"}, {"setuptime", "0"}, {"TimeToStop", "0"}}, keys));
        m->AddToWorld(true);
        return m;
    }
    StdShip* Ship(uint16_t node, const gvector& at, const gvector& velocity = {})
    {
        StdShip* s = Make<StdShip>(ship, node, at, velocity);
        GiveCube(s);
        return s;
    }

    uint32_t sparks = 0;
    uint32_t ship = 0;
    int definitions = 0;
};

}  // namespace

TEST_F(MineTest, ProximityRadii)
{
    struct Case {
        const char* className;
        const char* proximity;  // null: not given
        float proximity2;
        float radius;
    };
    const Case cases[] = {
        {"StdMineClass", "10", 100.0f, 50.0f},   // 1.5 x 10 raised to the minimum
        {"StdMineClass", "40", 1600.0f, 60.0f},  // 1.5 x 40
        {"StdMineClass", "", 0.0f, 50.0f},       // empty: missing
        {"StdMineClass", nullptr, 0.0f, 50.0f},
        {"WeaponMineClass", "10", 100.0f, 10.0f},  // exactly the proximity
        {"WeaponMineClass", "40", 1600.0f, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.className << " " << (c.proximity ? c.proximity : "(none)"));
        StdMine* m = c.proximity ? Mine({{"proximity", c.proximity}}, c.className) : Mine({}, c.className);
        EXPECT_FLOAT_EQ(m->proximity2, c.proximity2);
        EXPECT_FLOAT_EQ(m->shape.radius, c.radius);
        EXPECT_FLOAT_EQ(m->shape.radius2, c.radius * c.radius);
        EXPECT_TRUE(m->proximity);
    }
}

TEST_F(MineTest, TheTuningAppliesToNewPrototypesOnlyAndReadParametersUsesTheFixedValues)
{
    GetMineTuning() = MineTuning{2.0f, 75.0f};
    StdMine* small = Mine({{"proximity", "10"}});
    EXPECT_FLOAT_EQ(small->shape.radius, 75.0f);
    StdMine* large = Mine({{"proximity", "40"}});
    EXPECT_FLOAT_EQ(large->shape.radius, 80.0f);
    ParameterTable t;
    t.SetParameter("proximity", "40");
    large->ReadParameters(&t);
    EXPECT_FLOAT_EQ(large->shape.radius, 60.0f);
}

TEST_F(MineTest, Braking)
{
    struct Case {
        const char* timeToStop;
        float speedAfterOneTick;  // of a drop at 10
    };
    const Case cases[] = {{"0", 0.0f}, {"1", -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeToStop);
        StdMine* m = Mine({{"TimeToStop", c.timeToStop}}, "StdMineClass", kOwnNode, gvector(0, 0, 10));
        m->AddToWorld(true);
        EXPECT_FLOAT_EQ(m->stopTimer, std::atof(c.timeToStop));
        Tick();  // an object's first step comes with the engine's next time
        Tick();
        const float expected = c.speedAfterOneTick >= 0.0f ? c.speedAfterOneTick : 10.0f * (1.0f - OEStep());
        EXPECT_NEAR(m->velocity.z, expected, 1e-4f);
        EXPECT_TRUE(std::isfinite(m->velocity.z));
    }
}

// The candidate rules, driven directly: the proximity calls of a tick, then the local step.
TEST_F(MineTest, DetonationOnTheTickAfterTheClosestApproach)
{
    struct Case {
        const char* what;
        std::vector<float> distances2;  // reported per tick; < 0: not reported
        int detonatesAfterTick;          // -1: never
    };
    const Case cases[] = {
        {"approaching", {81, 64, 49}, -1},
        {"constant", {64, 64, 64, 64}, -1},
        {"receding", {64, 49, 64}, 2},
        {"no longer reported", {64, 49, -1}, 2},
        {"outside the proximity radius", {400, 300, 500}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StdMine* m = ArmedMine();
        StdShip* hostile = Ship(kOtherNode, gvector(0, 0, 8));
        hostile->AddToWorld(true);
        int detonated = -1;
        for (size_t i = 0; i < c.distances2.size() && detonated < 0; ++i) {
            if (c.distances2[i] >= 0) m->OnProximity(hostile, c.distances2[i]);
            m->UpdateLocal();
            if (m->exploded) detonated = static_cast<int>(i);
        }
        EXPECT_EQ(detonated, c.detonatesAfterTick);
        if (m->IsValid()) m->RemoveFromWorld();
        hostile->RemoveFromWorld();
        engine.Update();
    }
}

TEST_F(MineTest, WhoBecomesTheCandidate)
{
    StdMine* m = ArmedMine();
    StdShip* local = Ship(kOwnNode, gvector(0, 0, 5));
    StdShip* teammate = Ship(kOtherNode, gvector(0, 0, 5));
    m->OnProximity(local, 25);  // a ship of this node is never a target of an owner-less mine
    EXPECT_EQ(m->GetCandidate(), nullptr);
    Teammates(true);
    m->OnProximity(teammate, 25);
    EXPECT_EQ(m->GetCandidate(), nullptr);
    friendlyFire = 1;  // friendly fire makes teammates targets
    m->OnProximity(teammate, 25);
    EXPECT_EQ(m->GetCandidate(), teammate);
    EXPECT_FLOAT_EQ(m->GetBest(), 25.0f);
    friendlyFire = 0;  // no longer hostile: released
    m->OnProximity(teammate, 25);
    EXPECT_EQ(m->GetCandidate(), nullptr);

    // With an owner: the owner's node and group are spared.
    Teammates(false);
    uint32_t owner = 42, ownerNode = kOtherNode;
    m->DoCmd(107, &owner);
    m->DoCmd(111, &ownerNode);
    m->OnProximity(teammate, 25);
    EXPECT_EQ(m->GetCandidate(), nullptr);
    ownerNode = 0;
    m->DoCmd(111, &ownerNode);
    m->OnProximity(teammate, 25);  // best is still 25 within this tick: not nearer
    EXPECT_EQ(m->GetCandidate(), nullptr);
    m->OnProximity(teammate, 16);
    EXPECT_EQ(m->GetCandidate(), teammate);
    owner = 0;
    m->DoCmd(107, &owner);
}

TEST_F(MineTest, AnUnarmedMineTakesNoCandidateButAHostileContactDetonatesIt)
{
    StdMine* m = Mine({{"proximity", "10"}, {"setuptime", "5"}});
    m->AddToWorld(true);
    StdShip* hostile = Ship(kOtherNode, gvector(0, 0, 3));
    hostile->AddToWorld(true);
    m->OnProximity(hostile, 9);
    EXPECT_EQ(m->GetCandidate(), nullptr);
    m->velocity = gvector(1, 2, 3);
    gvector a, b, normal(0, 0, 1), point(0, 0, 1);
    m->OnCollision(hostile, a, b, normal, point);
    EXPECT_EQ(m->velocity.z, 0.0f);
    EXPECT_TRUE(m->exploded);
    EXPECT_EQ(Sent(17).size(), 1u);
}

TEST_F(MineTest, AFriendlyContactOnAnOwnerlessMineIsIgnored)
{
    StdMine* m = ArmedMine();
    StdShip* teammate = Ship(kOtherNode, gvector(0, 0, 3));
    Teammates(true);
    gvector a, b, normal(0, 0, 1), point(0, 0, 1);
    m->OnCollision(teammate, a, b, normal, point);
    EXPECT_FALSE(m->exploded);
}

TEST_F(MineTest, DamageFromOtherNodes)
{
    struct Case {
        uint16_t node;
        int32_t classType;
        bool detonates;
    };
    const Case cases[] = {
        {kOwnNode, 7, true},     // a local source of any kind
        {kOtherNode, 9, true},   // a remote explosion
        {kOtherNode, 2, true},   // a remote missile
        {kOtherNode, 7, false},  // a remote beam
        {kOtherNode, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.node << " class " << c.classType);
        StdMine* m = ArmedMine();
        Object source;
        source.nodeid = c.node;
        source.classType = c.classType;
        DamageRecord record;
        record.source = &source;
        testing::internal::CaptureStdout();
        EXPECT_EQ(m->DoCmd(10, &record), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(static_cast<bool>(m->exploded), c.detonates);
        EXPECT_EQ(out.find("StdMine::Do damager is non-local") != std::string::npos,
                  c.detonates && c.node != kOwnNode);
        if (m->IsValid()) m->RemoveFromWorld();
        engine.Update();
    }
}

TEST_F(MineTest, OwnerFieldsAndTheRadarFlag)
{
    StdMine* m = Mine();
    uint32_t v = 0x12345678;
    m->DoCmd(107, &v);
    v = 77;
    m->DoCmd(109, &v);
    v = 0x10009;
    m->DoCmd(111, &v);  // 16 bits kept
    int32_t hidden = 1;
    m->DoCmd(120, &hidden);
    uint32_t out[3] = {};
    m->DoCmd(108, &out[0]);
    m->DoCmd(110, &out[1]);
    m->DoCmd(112, &out[2]);
    int32_t hiddenOut = 0;
    m->DoCmd(119, &hiddenOut);
    EXPECT_EQ(out[0], 0x12345678u);
    EXPECT_EQ(out[1], 77u);
    EXPECT_EQ(out[2], 9u);
    EXPECT_EQ(hiddenOut, 1);
    // A neighbour inside the bounding radius reveals the mine.
    Object near;
    m->OnProximity(&near, 100);
    EXPECT_EQ(m->hiddenFromRadar, 0);
    // A clone has no owner.
    auto* copy = static_cast<StdMine*>(m->Clone());
    copy->AddRef();
    held.push_back(copy);
    EXPECT_EQ(copy->ownerCharId, 0u);
    EXPECT_EQ(copy->ownerGroupId, 0u);
    EXPECT_EQ(copy->ownerNodeId, 0u);
    m->ownerCharId = 0;  // not in the world: nothing to clean up
}

TEST_F(MineTest, TheExplosionCarriesTheOwnersCharacterId)
{
    StdMine* m = ArmedMine();
    uint32_t owner = 4242;
    m->DoCmd(107, &owner);
    m->Detonate();
    const auto announced = Sent(17);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(AnnouncedValue(*announced[0]), 4242u);
    engine.Update();  // leaving the world clears the owner
    EXPECT_EQ(m->ownerCharId, 0u);
}

TEST_F(MineTest, NetworkState)
{
    struct Case {
        uint32_t owner;
        uint32_t read;
    };
    int bits[2] = {};
    const Case cases[] = {{0, 0}, {0xabcdef01u, 0xabcdef01u}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        StdMine* from = Mine();
        from->ownerCharId = cases[i].owner;
        from->position = gvector(1, 2, 3);
        EventBuf buf(64);
        buf.BeginWrite();
        from->WriteState(buf);
        buf.EndWrite();
        bits[i] = buf.GetBitLength();
        StdMine* to = Mine({}, "StdMineClass", kOtherNode);
        to->ownerCharId = 99;
        to->ownerGroupId = 5;
        to->ownerNodeId = 6;
        buf.BeginRead();
        to->ReadState(buf);
        EXPECT_FALSE(to->StateRejected());
        EXPECT_EQ(to->ownerCharId, cases[i].read);
        EXPECT_EQ(to->ownerGroupId, 0u);
        EXPECT_EQ(to->ownerNodeId, 0u);
        EXPECT_NEAR(to->target.position.y, 2.0f, 1e-3f);
        from->ownerCharId = 0;
        to->ownerCharId = 0;
    }
    EXPECT_GT(bits[1], bits[0]);  // the owner field only with an owner
}

TEST_F(MineTest, WeaponMineStateCarriesTheCandidate)
{
    auto* from = static_cast<WeaponMine*>(Mine({{"proximity", "10"}, {"setuptime", "0"}}, "WeaponMineClass"));
    from->AddToWorld(true);
    StdShip* hostile = Ship(kOtherNode, gvector(0, 0, 5));
    hostile->AddToWorld(true);
    from->OnProximity(hostile, 25);
    ASSERT_EQ(from->GetCandidate(), hostile);
    // Without a candidate the weapon aims at a point 1.5 from the mine; with one, at it.
    Object* aim = nullptr;
    from->DoCmd(25, &aim);
    EXPECT_EQ(aim, hostile);
    EventBuf buf(64);
    buf.BeginWrite();
    from->WriteState(buf);
    buf.EndWrite();
    auto* to = static_cast<WeaponMine*>(Mine({}, "WeaponMineClass", 4));
    buf.BeginRead();
    to->ReadState(buf);
    EXPECT_EQ(to->GetCandidate(), hostile);
    EXPECT_EQ(to->ownerCharId, 0u);
    // No power cell: a power request with a candidate detonates the mine.
    float amount = 1.0f;
    EXPECT_EQ(from->DoCmd(18, &amount), 0);
    EXPECT_TRUE(from->exploded);
}

TEST_F(MineTest, AStateThatIsNotFiniteIsRefused)
{
    StdMine* from = Mine();
    from->position = gvector(NAN, 0, 0);
    EventBuf buf(64);
    buf.BeginWrite();
    from->WriteState(buf);
    buf.EndWrite();
    StdMine* to = Mine({}, "StdMineClass", kOtherNode);
    buf.BeginRead();
    const std::string log = LogOf([&] { to->ReadState(buf); });
    EXPECT_NE(log.find("weird: "), std::string::npos) << log;
    EXPECT_TRUE(to->StateRejected());
}

// A ship passing an owned mine through the engine's collision pass: the mine explodes on the
// tick after the ship's closest approach, and the explosion carries the owner's character id.
// With 4 physics workers the outcome is the one with none.
TEST_F(MineTest, AShipPassingAMineDetonatesItAtTheClosestApproach)
{
    struct Outcome {
        int tick = -1;
        std::vector<float> distances;
        uint32_t announcedOwner = 0;
    };
    auto run = [&](int workers) {
        engine.SetNumWorkerThreads(workers);
        events.sent.clear();
        StdMine* m = ArmedMine({{"Mass", "1"}});
        uint32_t owner = 42;
        m->DoCmd(107, &owner);
        StdShip* passer = Ship(kOwnNode, gvector(0, 6, -30), gvector(0, 0, 40));
        passer->AddToWorld(true);
        Outcome out;
        for (int i = 0; i < 200 && out.tick < 0; ++i) {
            Tick();
            out.distances.push_back(Length(passer->position - m->position));
            if (m->exploded) out.tick = i;
        }
        const auto announced = Sent(17);
        if (!announced.empty()) out.announcedOwner = AnnouncedValue(*announced[0]);
        engine.Update();
        if (passer->IsValid()) passer->RemoveFromWorld();
        if (m->IsValid()) m->RemoveFromWorld();
        engine.Update();
        engine.SetNumWorkerThreads(0);
        return out;
    };
    const Outcome serial = run(0);
    ASSERT_GE(serial.tick, 3) << "no detonation";
    const auto& d = serial.distances;
    const size_t t = static_cast<size_t>(serial.tick);
    // A tick's collision pass reports the distance the previous tick left: the least distance
    // (d[t - 2]) was reported in tick t - 1, the first greater one in tick t, which detonates.
    EXPECT_GT(d[t - 1], d[t - 2]);
    EXPECT_LT(d[t - 2], d[t - 3]);
    EXPECT_LT(d[t - 2], 10.0f);
    for (size_t i = 0; i + 2 < t; ++i) EXPECT_GT(d[i], d[i + 1]) << i;  // no earlier detonation
    EXPECT_EQ(serial.announcedOwner, 42u);

    const Outcome parallel = run(4);
    EXPECT_EQ(parallel.tick, serial.tick);
    EXPECT_EQ(parallel.distances, serial.distances);
    EXPECT_EQ(parallel.announcedOwner, 42u);
}

TEST_F(MineTest, WeaponMineAddOnsAndPower)
{
    InstallFakeAddOns();
    auto* unknown = static_cast<WeaponMine*>(Mine({{"weapon", "NoSuch"}, {"powercell", ""}}, "WeaponMineClass"));
    EXPECT_EQ(unknown->GetWeapon(), nullptr);
    EXPECT_EQ(unknown->GetPowerCell(), nullptr);

    auto* m = static_cast<WeaponMine*>(
        Mine({{"proximity", "10"}, {"setuptime", "0"}, {"weapon", "Gun"}, {"powercell", "Cell"}}, "WeaponMineClass"));
    ASSERT_NE(m->GetWeapon(), nullptr);
    ASSERT_NE(m->GetPowerCell(), nullptr);
    EXPECT_EQ(Fake(m->GetWeapon())->name, "Gun");
    Fake(m->GetPowerCell())->properties[5] = 3.0f;

    // A clone holds clones of both add-ons (the instance itself is a clone of the prototype).
    const int weaponClones = Fake(m->GetWeapon())->clones;
    const int cellClones = Fake(m->GetPowerCell())->clones;
    auto* copy = static_cast<WeaponMine*>(m->Clone());
    copy->AddRef();
    held.push_back(copy);
    EXPECT_EQ(Fake(m->GetWeapon())->clones, weaponClones + 1);
    EXPECT_EQ(Fake(m->GetPowerCell())->clones, cellClones + 1);
    EXPECT_NE(copy->GetWeapon(), m->GetWeapon());

    m->AddToWorld(true);
    // Each tick triggers the weapon and updates the power cell.
    Tick();
    Tick();
    EXPECT_GE(Fake(m->GetWeapon())->triggers, 1);
    EXPECT_EQ(Fake(m->GetWeapon())->triggers, Fake(m->GetPowerCell())->updates);

    // The weapon aims at a point 1.5 from the mine without a candidate; power costs nothing then.
    Object* aim = nullptr;
    EXPECT_EQ(m->DoCmd(25, &aim), 1);
    ASSERT_NE(aim, nullptr);
    EXPECT_NEAR(Length(aim->position - m->position), 1.5f, 1e-4f);
    float amount = 2.0f;
    EXPECT_EQ(m->DoCmd(18, &amount), 1);
    EXPECT_EQ(Fake(m->GetPowerCell())->lastSet10, -1.0f);

    // With a candidate the cell pays while it can; then the mine detonates.
    StdShip* hostile = Ship(kOtherNode, gvector(0, 0, 5));
    hostile->AddToWorld(true);
    m->OnProximity(hostile, 25);
    ASSERT_EQ(m->GetCandidate(), hostile);
    EXPECT_EQ(m->DoCmd(18, &amount), 1);
    EXPECT_EQ(Fake(m->GetPowerCell())->lastSet10, 2.0f);
    EXPECT_FALSE(m->exploded);
    amount = 4.0f;
    EXPECT_EQ(m->DoCmd(18, &amount), 0);
    EXPECT_TRUE(m->exploded);

    // New parameters release both add-ons and make them again.
    FakeAddOn* oldWeapon = Fake(m->GetWeapon());
    ParameterTable t;
    t.SetParameter("weapon", "Gun");
    m->ReadParameters(&t);
    EXPECT_EQ(oldWeapon->releases, 1);
    EXPECT_NE(m->GetWeapon(), nullptr);
    EXPECT_EQ(m->GetPowerCell(), nullptr);
}
