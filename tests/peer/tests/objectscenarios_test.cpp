// krpeer's object scenarios against the real game client over loopback: nothing before the
// client names its types; the ship scenario's ship stays and is updated, its ship item state
// arrives whole; the client's ships, missiles, hit reports and power-ups are decoded in the
// log; the power-up scenario's ship starts before the client's power-up and flies through it;
// the radar scenario's two ships and nav point stay.
#include "tests/peer/objectscenarios.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/peer/fencenavpowerup.h"
#include "tests/peer/statebits.h"
#include "tests/peer/tests/scene.h"
#include "tests/peer/weaponstates.h"

namespace {

using namespace krpeer;
namespace ob = krpeer::objects;

// ScenarioRun joins a scene, a scenario and a temporary log; its Run steps the scenario before
// each check of the test's condition, so the scenario advances only while a test is inside Run. A
// test logs the client in, has it name its object types with an event, and runs on until enough
// updates have arrived. Results are checked in two places: the callbacks recorded in scene.events,
// and the text of the log, which also shows what the client sent. In a recorded callback, what is
// 1 for an add, 2 for a removal and 3 for an update.
constexpr uint16_t kShipType = 7, kMissileType = 8, kBoltType = 9, kPowerUpType = 12, kNavPointType = 13;

struct ScenarioRun {
    explicit ScenarioRun(ob::Kind kind) : scenario(kind, log) {}
    ~ScenarioRun() { std::fclose(log); }
    krtest::Scene scene;
    // Has to stay declared above scenario: members are initialised in declaration order, and
    // scenario's constructor is given this file.
    FILE* log = std::tmpfile();
    ob::Scenario scenario;
    // Scenario time counts from construction, so it already includes the time spent getting ready
    // and logging in.
    uint64_t start = SteadyMs();
    bool Run(const std::function<bool()>& done, int ms)
    {
        // True as soon as done holds, false once ms have passed. A condition that is always false
        // therefore makes this a plain wait during which the scenario keeps working.
        return scene.Run([&] {
            scenario.Step(scene.server, SteadyMs() - start);
            return done();
        }, ms);
    }
    // With navPoint, a fifth value (the radar scenario's navigation point type).
    void NameTypes(int navPoint = -1)
    {
        EventBuf e;
        e.BeginWrite();
        e.PutUInt8(ob::kTypesEvent, enctbl::GETYPE);
        // The values carry no labels, so their order is what gives them meaning: ship, missile,
        // bolt, power-up. The log line checked in the ship test, "types ship=7 missile=8 bolt=9
        // powerup=12", shows them taken in that order.
        for (uint16_t t : {kShipType, kMissileType, kBoltType, kPowerUpType}) e.PutUInt16(t, enctbl::NONE);
        if (navPoint >= 0) e.PutUInt16(uint16_t(navPoint), enctbl::NONE);
        e.EndWrite();
        // The third argument is the event's target; the peer logs it in hexadecimal, as
        // target=80000000.
        scene.client->SendGameEvent(0, &e, 0x80000000u);
    }
    std::string Log() { return krtest::LogText(log); }
    int Count(int what) const
    {
        int n = 0;
        for (const auto& o : scene.events.objects) n += o.what == what;
        return n;
    }
};

std::unique_ptr<EventBuf> Buffer(const std::function<void(EncodeBuffer&)>& write)
{
    // The caller owns the finished buffer. Where .get() is taken from the returned temporary, the
    // buffer lives until the end of that full statement, so it outlasts the call it is passed to.
    auto b = std::make_unique<EventBuf>();
    b->BeginWrite();
    write(*b);
    b->EndWrite();
    return b;
}

}  // namespace

TEST(ObjectScenario, TheShipStaysAndTheClientsRecordsAreDecoded)
{
    ScenarioRun r(ob::Kind::kShip);
    ASSERT_TRUE(r.scene.Ready());
    ASSERT_TRUE(r.scene.LogIn());
    // The result is dropped because the wait is meant to time out; the check after it needs the
    // scenario to have had 300 ms in which it could have sent something.
    r.Run([] { return false; }, 300);
    EXPECT_TRUE(r.scene.events.objects.empty()) << "nothing before the client names its types";
    // The client's own node first.
    ASSERT_EQ(r.scene.events.users.size(), 1u);
    EXPECT_EQ(r.scene.events.users[0].user, ob::kClientNode);
    EXPECT_EQ(r.scene.events.users[0].value, 1u);

    r.NameTypes();
    auto& ev = r.scene.events;
    // Waits for an event as well as three updates, because ev.events[0] is read further down.
    ASSERT_TRUE(r.Run([&] { return r.Count(3) >= 3 && !ev.events.empty(); }, 8000)) << r.Log();
    EXPECT_EQ(r.Count(2), 0) << "the ship is never removed";
    ASSERT_EQ(ev.objects[0].what, 1);
    EXPECT_EQ(ev.objects[0].user, ob::kRemoteNode);
    EXPECT_EQ(ev.objects[0].object, ob::kRemoteShip);
    EXPECT_EQ(ev.objects[0].type, kShipType);
    float lastX = -1e9f;
    // Covers the add and the updates alike. With removals ruled out above, each record here has a
    // state to read.
    for (const auto& o : ev.objects) {
        ShipState s;
        std::string problem;
        ASSERT_TRUE(ReadShipState(o.state, false, &s, &problem)) << problem;
        EXPECT_EQ(s.HullLevel(), 16);
        EXPECT_EQ(s.shield, 128);
        EXPECT_EQ(s.color, 3);
        // Two records may carry the same position, so equality is allowed here; the check after
        // the loop is what proves that the ship really moved.
        EXPECT_GE(s.position[0], lastX) << "moving along +x";
        lastX = s.position[0];
    }
    EXPECT_GT(lastX, 0.5f);

    // The ship item state as a packet after the event code.
    StateReader e(ev.events[0].body);
    // Fields have to be read in the order and with the tables they were written with: first the
    // event code, then the nested packet with its size coded in STATESIZE.
    ASSERT_EQ(e.b.GetUInt8(enctbl::GETYPE), ob::kShipItemStateEvent);
    EventBuf packet;
    ASSERT_TRUE(e.b.GetPacket(packet, enctbl::STATESIZE));
    ShipItemState item;
    std::string problem;
    ASSERT_TRUE(ReadShipItemState(BitsOf(packet), &item, &problem)) << problem;
    EXPECT_EQ(item.connections.size(), 6u);
    EXPECT_EQ(item.groups.size(), 18u);
    // 70000 does not fit in 16 bits; cut to that width it would read as 4464.
    EXPECT_EQ(item.Damage(0), 70000u);

    // The client's own ship, a missile, its hit report and an event of another kind.
    ShipState own;
    own.position[2] = 42;
    own.shield = 200;
    r.scene.client->AddObject(0, 5, kShipType, Buffer(([&](EncodeBuffer& b) { WriteShipState(b, own, false); })).get());
    // The add went out with the untouched hull level, logged as hull=31. Lowering it to 9 lets the
    // log checks tell the update from the add.
    own.SetHullLevel(9);
    r.scene.client->UpdateObject(0, 5, Buffer(([&](EncodeBuffer& b) { WriteShipState(b, own, false); })).get());
    MissileState m;
    m.timeMs = 900;
    m.velocity[2] = 150;
    r.scene.client->AddObject(0, 6, kMissileType, Buffer(([&](EncodeBuffer& b) { WriteMissileState(b, m); })).get());
    EventBuf hit;
    hit.BeginWrite();
    // The four values come back in the log as time=1234 node=2 victim=1 weapon=6; 6 is also the id
    // of the missile added just above.
    WriteHitReport(hit, WeaponHit{1234, 2, 1, 6});
    hit.EndWrite();
    r.scene.client->SendGameEvent(0, &hit, 0x80000000u);
    // The same fields with the weapon's object id in another table: not a hit report as the
    // layout codes it, and logged as unreadable.
    EventBuf odd;
    odd.BeginWrite();
    odd.PutUInt8(kHitReportEvent, enctbl::GETYPE);
    odd.PutUInt32(1234, enctbl::TIMER);
    odd.PutUInt16(2, enctbl::UID);
    odd.PutUInt16(1, enctbl::OID);
    odd.PutUInt16(6, enctbl::NONE);
    odd.EndWrite();
    r.scene.client->SendGameEvent(0, &odd, 0x80000000u);
    // The odd event was sent last, so waiting for its line gives the records sent before it time
    // to reach the log too.
    ASSERT_TRUE(r.Run([&] { return r.Log().find("hit unreadable: ") != std::string::npos; }, 5000)) << r.Log();
    const std::string log = r.Log();
    EXPECT_NE(log.find("types ship=7 missile=8 bolt=9 powerup=12\n"), std::string::npos) << log;
    EXPECT_NE(log.find("send add object=2:1 type=7 hull=16 shield=128 color=3 pos=0.000,0.000,60.000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("send event GETYPE=210 ship-item connections=6 groups=18 damage0=70000 "), std::string::npos) << log;
    EXPECT_NE(log.find("recv add object=5 type=7 bits="), std::string::npos) << log;
    EXPECT_NE(log.find(" ship=small time=0 hull=31 shield=200 color=0 pos=0.000,0.000,42.000 "), std::string::npos) << log;
    EXPECT_NE(log.find("recv update object=5 type=7 "), std::string::npos) << log;
    EXPECT_NE(log.find(" hull=9 shield=200 "), std::string::npos) << log;
    EXPECT_NE(log.find("recv add object=6 type=8 bits="), std::string::npos) << log;
    EXPECT_NE(log.find(" missile time=900 pos=0.000,0.000,0.000 vel=0.000,0.000,150."), std::string::npos) << log;
    EXPECT_NE(log.find("recv event target=80000000 hit time=1234 node=2 victim=1 weapon=6 exact=1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("recv event target=80000000 GETYPE=23 bits="), std::string::npos) << log;
}

TEST(ObjectScenario, TheRadarScenarioAddsTwoShipsOfOtherNodesAndANavPointThatStay)
{
    ScenarioRun r(ob::Kind::kRadar);
    ASSERT_TRUE(r.scene.Ready());
    ASSERT_TRUE(r.scene.LogIn());
    // Four types name no navigation point type: nothing is sent.
    r.NameTypes();
    r.Run([] { return false; }, 400);
    EXPECT_TRUE(r.scene.events.objects.empty()) << r.Log();

    r.NameTypes(kNavPointType);
    auto& ev = r.scene.events;
    // Six updates in total, whichever of the three objects they belong to.
    ASSERT_TRUE(r.Run([&] { return r.Count(3) >= 6; }, 8000)) << r.Log();
    EXPECT_EQ(r.Count(1), 3);
    EXPECT_EQ(r.Count(2), 0) << "nothing is removed";
    const struct {
        uint16_t user, object, type;
        // In the order in which the client must see the adds. The loop below takes the first three
        // records, so an update arriving before the third add fails the test.
        float position[3];
    } adds[] = {{2, 1, kShipType, {0, 0, 45}}, {3, 1, kShipType, {-50, 15, 60}}, {2, 2, kNavPointType, {300, -100, 400}}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& o = ev.objects[i];
        ASSERT_EQ(o.what, 1);
        EXPECT_EQ(o.user, adds[i].user);
        EXPECT_EQ(o.object, adds[i].object);
        EXPECT_EQ(o.type, adds[i].type);
        std::string problem;
        // Points into ship or nav, which are declared outside the branches so that the pointer is
        // still valid in the comparison after them.
        const float* at = nullptr;
        ShipState ship;
        NavPointState nav;
        if (adds[i].type == kShipType) {
            ASSERT_TRUE(ReadShipState(o.state, false, &ship, &problem)) << problem;
            EXPECT_EQ(ship.HullLevel(), 16);
            at = ship.position;
        } else {
            ASSERT_TRUE(ReadNavPointState(o.state, &nav, &problem)) << problem;
            EXPECT_EQ(nav.name, "Beacon Kappa");
            EXPECT_EQ(nav.radarBlip, 8);
            EXPECT_EQ(nav.hudIcon, 0u);
            EXPECT_EQ(nav.radius, 0.0f);
            at = nav.motion.position;
        }
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], adds[i].position[k], 0.01f) << k;
    }
    // The updates keep the nav point whole too.
    for (const auto& o : ev.objects) {
        // The object id alone picks out the navigation point: both ships have id 1, under nodes 2
        // and 3.
        if (o.what != 3 || o.object != 2) continue;
        NavPointState nav;
        std::string problem;
        ASSERT_TRUE(ReadNavPointState(o.state, &nav, &problem)) << problem;
        EXPECT_EQ(nav.name, "Beacon Kappa");
    }
    const std::string log = r.Log();
    EXPECT_NE(log.find("send add object=3:1 type=7 ship pos=-50.000,15.000,60.000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("send add object=2:2 type=13 navpoint pos=300.000,-100.000,400.000\n"), std::string::npos) << log;
}

TEST(ObjectScenario, ThePowerUpScenariosShipFliesThroughTheClientsPowerUp)
{
    ScenarioRun r(ob::Kind::kPowerUp);
    ASSERT_TRUE(r.scene.Ready());
    ASSERT_TRUE(r.scene.LogIn());
    r.NameTypes();
    r.Run([] { return false; }, 300);
    EXPECT_TRUE(r.scene.events.objects.empty()) << "the ship waits for the power-up";
    PowerUpState p;
    p.motion.position[0] = 30;
    p.motion.position[2] = 100;
    auto state = Buffer([&](EncodeBuffer& b) {
        // The power-up's state is its motion, then the item type, then the quantity. The log
        // prints the type in decimal, so 0x1234 is looked for as item=4660.
        WriteMotion(b, p.motion);
        b.PutUInt32(0x1234, enctbl::NONE);
        b.PutUInt32(3, enctbl::NONE);
    });
    r.scene.client->AddObject(0, 9, kPowerUpType, state.get());
    ASSERT_TRUE(r.Run([&] { return r.Count(3) >= 3; }, 8000)) << r.Log();
    float lastZ = -1e9f;
    for (const auto& o : r.scene.events.objects) {
        ShipState s;
        ASSERT_TRUE(ReadShipState(o.state, false, &s, nullptr));
        // The ship takes its x from the power-up and starts 60 short of it in z, at 100 - 60 = 40,
        // flying towards it at 20. The first few records must therefore lie from 40 up to, but not
        // including, 100.
        EXPECT_EQ(s.position[0], 30.0f);
        EXPECT_GE(s.position[2], 40.0f);
        EXPECT_LT(s.position[2], 100.0f) << "not yet through";
        // Stricter than the ship test: each record has to be further on than the one before. The
        // first passes because lastZ starts far below any position used here.
        EXPECT_GT(s.position[2], lastZ);
        EXPECT_EQ(s.velocity[2], 20.0f);
        lastZ = s.position[2];
    }
    const std::string log = r.Log();
    EXPECT_NE(log.find("recv add object=9 type=12 bits="), std::string::npos) << log;
    EXPECT_NE(log.find(" powerup time=0 item=4660 quantity=3 pos=30.000,0.000,100.000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("send add object=2:1 type=7 hull=16 shield=128 color=3 pos=30.000,0.000,40.000\n"), std::string::npos) << log;
}
