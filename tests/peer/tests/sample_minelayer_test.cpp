// The sample's mine layer at krpeer: its mine and its seeker as the client's classes read them
// (the mine owned by the drone's character, hostile to the player's ship once it has the
// owner's node and sparing that node's ships; the seeker locked on the player's ship), and the
// scenario against the real client over loopback: the drone with the world, the mine laid as
// the ship comes near (once a pass), the seeker that answers its explosion's hit on the ship.
#include "tests/peer/sample_minelayer.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "oeobjects/guidedmissile.h"
#include "oeobjects/mine.h"
#include "oeobjects/ship.h"
#include "oeobjects/tests/gameworld.h"
#include "tests/peer/samplegame.h"
#include "tests/peer/tests/samplerun.h"
#include "tests/peer/tests/scene.h"
#include "tests/peer/weaponstates.h"

namespace {

using namespace krpeer;
namespace sg = krpeer::sample;

const float kAt[3] = {0.0f, 20.0f, 300.0f};

// The option for one test, off again however the test ends.
struct MineLayerOn {
    MineLayerOn() { sg::SetMineLayerAt(kAt); }
    ~MineLayerOn() { sg::ClearMineLayer(); }
};

class SampleMineLayerClasses : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        sg::SetMineLayerAt(kAt);
        Define("Blast", "StdExplosionClass", "Generic", {{"areaeffectradius", "45"}, {"Damage", "60"}});
        mine = Define("Mine", "StdMineClass", "Weapon",
                      {{"proximity", "40"}, {"TimeOut", "0"}, {"setuptime", "1"}, {"Explosion", "Blast"}});
        seeker = Define("Seeker", "UberMissileClass", "Weapon", {{"MaxSpeed", "110"}, {"proximity", "10"}});
        fighter = Define("Fighter", "StdShipClass", "Ship");
    }
    void TearDown() override
    {
        sg::ClearMineLayer();
        GameWorld::TearDown();
    }
    uint32_t mine = 0, seeker = 0, fighter = 0;
};

}  // namespace

TEST_F(SampleMineLayerClasses, TheLaidMineIsTheDronesAndTakesThePlayersShipAsItsHostile)
{
    // The add's state, as the client's mine of its own node reads it.
    EventBuf rec(512);
    rec.BeginWrite();
    WriteMineState(rec, sg::LaidMineState(engine.GetTime()));
    rec.EndWrite();
    rec.BeginRead();
    auto* m = Make<StdMine>(mine, kOwnNode, gvector(1, 2, 3));
    m->ReadState(rec);
    EXPECT_EQ(m->ownerCharId, 0x20032u) << "the drone's id, node 2 object 50";
    EXPECT_NEAR(m->position.y, 20.0f, 1e-4f);
    EXPECT_NEAR(m->position.z, 300.0f, 1e-4f);
    EXPECT_EQ(m->velocity.z, 0.0f);

    auto* own = Make<StdShip>(fighter, kOwnNode, gvector(0, 0, 280));
    auto* drone = Make<StdShip>(fighter, sg::kWorldNode, gvector(-20, 20, 320));
    EXPECT_TRUE(m->IsHostile(own)) << "a mine with an owner spares no ship of this node";
    EXPECT_TRUE(m->IsHostile(drone)) << "without the owner's node every ship is its hostile";
    // What the scripts do with it: the owner's node is the id's high half.
    const int32_t node = int32_t(sg::MineLayerCharId() >> 16);
    m->DoCmd(111, &node);
    EXPECT_TRUE(m->IsHostile(own));
    EXPECT_FALSE(m->IsHostile(drone)) << "the owner's node's ships are spared";

}

TEST_F(SampleMineLayerClasses, TheSeekerIsLockedOnThePlayersShip)
{
    auto* own = Make<StdShip>(fighter, kOwnNode, gvector(0, 0, 300));
    own->AddToWorld(true);
    const float from[3] = {-105, 20, 440};
    const float to[3] = {0, 0, 300};
    // The add's state as the client's missile of the world's node reads it.
    EventBuf state(512);
    state.BeginWrite();
    const sg::GuidedState g = sg::SeekerState(from, to, own->objectid, engine.GetTime());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.velocity[i], 110.0f * g.forward[i], 1e-3f);
    EXPECT_NEAR(g.forward[2], -140.0f / std::sqrt(105.0f * 105 + 20 * 20 + 140 * 140), 1e-4f);
    sg::WriteGuidedState(state, g);
    state.EndWrite();
    state.BeginRead();
    auto* m = Make<UberMissile>(seeker, sg::kWorldNode, gvector());
    m->ReadState(state);
    Object* target = nullptr;
    ASSERT_TRUE(m->DoCmd(25, &target));
    EXPECT_EQ(target, own) << "the radar's incoming missile: its target the player's ship";
    uint32_t owner = 0;
    ASSERT_TRUE(m->DoCmd(27, &owner));
    EXPECT_EQ(owner, uint32_t(sg::kWorldNode));
    EXPECT_NEAR(m->position.x, -105.0f, 5.0f);
}

TEST(SampleMineLayer, TheDroneWaitsAheadOfItsMineAndTurnsAway)
{
    MineLayerOn on;
    struct Case {
        const char* what;
        bool left;
        uint32_t ms;
        float along;  // metres along the heading from the mine's place
    };
    const Case cases[] = {
        {"waiting", false, 9000, sg::kLayerBehind},
        {"just turned away", true, 1000, sg::kLayerBehind},
        {"two seconds on", true, 3000, sg::kLayerBehind + 2 * sg::kLayerLeaveSpeed},
        {"gone its way", true, 60000, sg::kLayerBehind + sg::kLayerLeave},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShipState s = sg::MineLayerState(c.ms, c.left, 1000);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s.position[i], kAt[i] + c.along * sg::kLayerHeading[i], 1e-3f) << i;
            EXPECT_EQ(s.velocity[i], 0.0f) << i << ": no velocity, whatever the client's clock";
        }
        // Its nose along the heading (the forward row of its orientation), so that the mine the
        // player's drops go behind falls where it is laid.
        float behind[3];
        sg::MineDropPoint(s, behind);
        if (!c.left) {
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(behind[i], kAt[i] + (sg::kLayerBehind - 20.0f) * sg::kLayerHeading[i], 1e-3f) << i;
        }
        EXPECT_EQ(s.HullLevel(), 31);
    }
}

namespace {

struct MineLayerRun : krtest::SampleRun {
    size_t Added(uint16_t node, uint16_t type)
    {
        size_t n = 0;
        for (const auto& o : scene.events.objects)
            if (o.what == 1 && o.user == node && o.type == type) ++n;
        return n;
    }
};

}  // namespace

TEST(SampleMineLayer, LaysItsMineAsTheShipComesAndAnswersItsHitWithASeeker)
{
    MineLayerOn on;
    MineLayerRun r;
    ASSERT_TRUE(r.scene.Ready());
    r.scene.Connect();
    auto& ev = r.scene.events;
    ASSERT_TRUE(r.Until([&] { return !ev.users.empty(); }, 15000));
    EventBuf ask;
    ask.BeginWrite();
    ask.PutUInt8(sg::kShipRequest, enctbl::GETYPE);
    ask.EndWrite();
    r.Event(ask);
    auto droneAdded = [&] {
        for (const auto& o : ev.objects)
            if (o.what == 1 && o.user == sg::kWorldNode && o.object == sg::kMineLayerObject) return true;
        return false;
    };
    ASSERT_TRUE(r.Until(droneAdded, 5000));

    // Far from the mine's place nothing is laid; within 250 m one mine, once for the pass.
    r.ShipAt(0, true);
    r.ShipAt(40, false);
    r.Until([] { return false; }, 300);
    EXPECT_EQ(r.Added(sg::kPlayerNode, sg::kMineType), 0u);
    r.ShipAt(60, false);
    ASSERT_TRUE(r.Until([&] { return r.Added(sg::kPlayerNode, sg::kMineType) == 1; }, 5000));
    r.ShipAt(200, false);
    r.Until([] { return false; }, 300);
    EXPECT_EQ(r.Added(sg::kPlayerNode, sg::kMineType), 1u) << "one mine a pass";
    for (const auto& o : ev.objects) {
        if (o.what != 1 || o.type != sg::kMineType) continue;
        EXPECT_EQ(o.object, sg::kFirstLaidMine);
        MineState m;
        std::string problem;
        ASSERT_TRUE(ReadMineState(o.state, false, &m, &problem)) << problem;
        EXPECT_EQ(m.ownerCharId, sg::MineLayerCharId());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(m.motion.position[i], kAt[i]) << i;
    }

    // A hit on the ship by another explosion is no answer; by the mine's, a seeker.
    sg::ExplosionAnnouncement other, mine;
    other.node = mine.node = sg::kPlayerNode;
    other.object = 7;
    mine.object = 8;
    for (int i = 0; i < 3; ++i) mine.position[i] = kAt[i];
    mine.value = sg::MineLayerCharId();
    for (const sg::ExplosionAnnouncement* a : {&other, &mine}) {
        EventBuf e;
        e.BeginWrite();
        sg::WriteExplosionAnnouncement(e, *a);
        e.EndWrite();
        r.scene.client->SendGameEvent(0, &e, 0xc0000000u);
    }
    auto hit = [&](uint16_t weapon) {
        EventBuf e;
        e.BeginWrite();
        e.PutUInt8(sg::kHitEvent, enctbl::GETYPE);
        e.PutUInt32(4321, enctbl::TIMER);
        e.PutUInt16(sg::kPlayerNode, enctbl::UID);
        e.PutUInt16(1, enctbl::OID);
        e.PutUInt16(weapon, enctbl::OID);
        e.EndWrite();
        r.Event(e);
    };
    hit(7);
    r.Until([] { return false; }, 300);
    EXPECT_EQ(r.Added(sg::kWorldNode, sg::kSeekerType), 0u);
    hit(8);
    hit(8);
    ASSERT_TRUE(r.Until([&] { return r.Added(sg::kWorldNode, sg::kSeekerType) == 1; }, 5000));
    r.Until([] { return false; }, 300);
    EXPECT_EQ(r.Added(sg::kWorldNode, sg::kSeekerType), 1u) << "one seeker an explosion";
    for (const auto& o : ev.objects) {
        if (o.what != 1 || o.type != sg::kSeekerType) continue;
        sg::GuidedState g;
        ASSERT_TRUE(sg::ReadGuidedState(o.state, &g));
        EXPECT_EQ(g.targetNode, sg::kPlayerNode);
        EXPECT_EQ(g.targetObject, 1);
        EXPECT_EQ(g.ownerId, sg::kWorldNode);
        EXPECT_EQ(g.timeMs, 4321u) << "the client's time of the hit";
        // From the drone towards the ship's last state (0, 0, 200).
        const float to[3] = {0, 0, 200};
        float d[3], len = 0;
        for (int i = 0; i < 3; ++i) {
            d[i] = to[i] - g.position[i];
            len += d[i] * d[i];
        }
        len = std::sqrt(len);
        float along = 0;
        for (int i = 0; i < 3; ++i) along += g.forward[i] * d[i] / len;
        EXPECT_GT(along, 0.99f);
    }
    const std::string log = r.Log();
    EXPECT_NE(log.find("send add object=2:50 type=27 mine-layer pos="), std::string::npos) << log;
    EXPECT_NE(log.find("send add object=1:41000 type=34 mine owner=131122 laid by 2:50 for 1:1 at "), std::string::npos)
        << log;
    EXPECT_NE(log.find("player 1:1 hit by the mine of mine-layer 2:50 (explosion 1:8 "), std::string::npos) << log;
    EXPECT_EQ(log.find("mine-layer 2:50 (explosion 1:7 "), std::string::npos) << log;
    EXPECT_NE(log.find("send add object=2:500 type=32 seeker of mine-layer 2:50 target=1:1 "), std::string::npos) << log;

    // The seeker flies its 10 s on the client's clock (the hit's time 4321 and the ship's
    // states), whatever krpeer's own clock says meanwhile.
    const auto removed = [&] {
        return r.Log().find("send remove object=2:500 seeker timed out") != std::string::npos;
    };
    r.ShipAt(200, false, 4321 + 9990);
    r.Until([] { return false; }, 300);
    EXPECT_FALSE(removed()) << "gone before its time";
    r.ShipAt(200, false, 4321 + 10000);
    EXPECT_TRUE(r.Until(removed, 5000)) << r.Log();

    // Away beyond 400 m the drone comes back to wait; the next pass lays the next mine.
    r.ShipAt(800, false);
    r.Until([&] { return r.Log().find("mine-layer 2:50 waits again") != std::string::npos; }, 5000);
    r.ShipAt(100, false);
    ASSERT_TRUE(r.Until([&] { return r.Added(sg::kPlayerNode, sg::kMineType) == 2; }, 5000));
}

TEST(SampleMineLayer, WithoutTheOptionThereIsNoMineLayer)
{
    sg::ClearMineLayer();
    MineLayerRun r;
    ASSERT_TRUE(r.scene.Ready());
    r.scene.Connect();
    auto& ev = r.scene.events;
    ASSERT_TRUE(r.Until([&] { return !ev.users.empty(); }, 15000));
    EventBuf ask;
    ask.BeginWrite();
    ask.PutUInt8(sg::kShipRequest, enctbl::GETYPE);
    ask.EndWrite();
    r.Event(ask);
    ASSERT_TRUE(r.Until([&] { return r.Added(sg::kWorldNode, sg::kDroneType) >= 3; }, 5000));
    r.ShipAt(0, true);
    r.ShipAt(100, false);
    r.Until([] { return false; }, 500);
    for (const auto& o : ev.objects) EXPECT_NE(o.object, sg::kMineLayerObject);
    EXPECT_EQ(r.Added(sg::kPlayerNode, sg::kMineType), 0u);
}
