// The sample's freighter and beams at krpeer: the beam events as the client's add-ons write
// them, and the scenario against the real client over loopback: the freighter's add, a beam's
// cuts down to the wreck, and the log.
#include "tests/peer/sample_beams.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/addon.h"
#include "oe/eventbaseclient.h"
#include "oe/object.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "tests/peer/samplegame.h"
#include "tests/peer/tests/samplerun.h"
#include "tests/peer/tests/scene.h"

namespace {

using namespace krpeer;
namespace sg = krpeer::sample;

// Checks the beam events at three levels: the bytes SendAddOnBeamEvent emits, the freighter's
// state as a function of time and hull, and a whole fight over loopback. SentEvents stands between
// sender and reader, keeping each event as Bits for ReadBeamReport to decode. The place given to
// HoldFreighterAt is shared state that outlasts a test, so the tests that hold the freighter call
// ReleaseFreighter at their end. In the fight, BeamsRun sends hits as the client would, and the
// test judges the answers from the recorded object events first and then from the log.
struct SentEvents : EventBaseClient {
    void SendGameEvent(EncodeBuffer* event, uint32_t) override
    {
        Bits b;
        b.bits = event->GetBitLength();
        b.bytes.assign(event->GetData(), event->GetData() + event->GetLength());
        sent.push_back(b);
    }
    void LocalGameEvent(int, const void*) override {}
    std::vector<Bits> sent;
};

TEST(SampleBeams, TheBeamEventsAreReadAsTheAddOnsWriteThem)
{
    ObjectEngine engine;
    SetObjectEngine(&engine);
    // SendAddOnBeamEvent takes no time, so the 4321 expected in each report below has to come from
    // this engine clock.
    engine.SetTime(4321);
    SentEvents sent;
    WHXMObject::SetEventClient(&sent);
    Object freighter;
    freighter.nodeid = sg::kWorldNode;
    freighter.objectid = sg::kFreighterObject;
    // The "off" case passes no struck object, and its report must then give node 0 and object 0.
    const struct {
        uint32_t item;
        bool on;
        const Object* struck;
        uint16_t node, object;
    } cases[] = {
        {sg::kLightningItemId, true, &freighter, sg::kWorldNode, sg::kFreighterObject},
        {sg::kLockBeamItemId, true, &freighter, sg::kWorldNode, sg::kFreighterObject},
        {sg::kLightningItemId, false, nullptr, 0, 0},
    };
    for (const auto& c : cases) SendAddOnBeamEvent(c.item, c.on, c.struck);
    // Both globals point at locals of this test. They are cleared before the first ASSERT, which
    // returns at once on failure and would otherwise leave them dangling for later tests.
    WHXMObject::SetEventClient(nullptr);
    SetObjectEngine(nullptr);
    ASSERT_EQ(sent.sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        sg::BeamReport r;
        ASSERT_TRUE(sg::ReadBeamReport(sent.sent[i], &r)) << i;
        EXPECT_EQ(r.timeMs, 4321u) << i;
        EXPECT_EQ(r.item, cases[i].item) << i;
        EXPECT_EQ(r.on, cases[i].on) << i;
        EXPECT_EQ(r.node, cases[i].node) << i;
        EXPECT_EQ(r.object, cases[i].object) << i;
    }
    // An "on" event cut where its ids begin (the length of the "off" event, whose fields end
    // there) is short; another event is not a beam's.
    Bits cut = sent.sent[0];
    // Bits and bytes shrink together so that the event agrees with itself; only its "on" flag
    // still calls for ids that are no longer there.
    cut.bits = sent.sent[2].bits;
    cut.bytes.resize(sent.sent[2].bytes.size());
    sg::BeamReport r;
    EXPECT_FALSE(sg::ReadBeamReport(cut, &r));
    EventBuf other;
    other.BeginWrite();
    other.PutUInt8(sg::kHitEvent, enctbl::GETYPE);
    other.PutUInt32(1, enctbl::TIMER);
    other.EndWrite();
    EXPECT_FALSE(sg::ReadBeamReport(BitsOf(other), &r));
}

TEST(SampleBeams, AHeldFreighterStandsStillWithItsHullLevel)
{
    const float at[3] = {0.0f, 0.0f, 120.0f};
    sg::HoldFreighterAt(at);
    for (uint32_t ms : {0u, 5000u, 60000u}) {
        const ShipState s = sg::FreighterState(ms, sg::kFreighterHull);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.position[k], at[k]);
            EXPECT_EQ(s.velocity[k], 0.0f);
        }
        EXPECT_EQ(s.HullLevel(), 31);
    }
    // Half the hull must read as 100 of 200, which ties kFreighterHull to the 200 that the log
    // lines of the next test show.
    EXPECT_EQ(sg::FreighterState(0, sg::kFreighterHull / 2).HullLevel(), ShipHullLevel(100, 200));
    EXPECT_EQ(sg::FreighterState(0, 0).HullLevel(), 0);
    // Released, it goes round its circle again.
    sg::ReleaseFreighter();
    const ShipState a = sg::FreighterState(0, sg::kFreighterHull), b = sg::FreighterState(30000, sg::kFreighterHull);
    EXPECT_NEAR(a.position[0], sg::kFreighterCentre[0], 1e-3f);
    EXPECT_NEAR(a.position[2], sg::kFreighterCentre[2] + sg::kFreighterRadius, 1e-3f);
    // Only x is compared, and x is the same again after half a turn and after a whole one, so a
    // circle timed to either in 30 s would fail here although the ship moves.
    EXPECT_GT(std::fabs(b.position[0] - a.position[0]), 10.0f);
}

struct BeamsRun : krtest::SampleRun {
    // The weapon goes out as an object id without a node; the log names it 1:50 or 1:60, with the
    // player's node. The fields are read back by position, so their order and widths must stay.
    void Hit(uint16_t weapon)
    {
        EventBuf e;
        e.BeginWrite();
        e.PutUInt8(sg::kHitEvent, enctbl::GETYPE);
        e.PutUInt32(1, enctbl::TIMER);
        e.PutUInt16(sg::kWorldNode, enctbl::UID);
        e.PutUInt16(sg::kFreighterObject, enctbl::OID);
        e.PutUInt16(weapon, enctbl::OID);
        e.EndWrite();
        Event(e);
    }
};

TEST(SampleBeams, TheBeamCutsTheFreighterToItsWreck)
{
    const float at[3] = {0.0f, 0.0f, 120.0f};
    // Held before the run starts, so that the add already carries this place and the position
    // checks don't depend on how long connecting takes.
    sg::HoldFreighterAt(at);
    BeamsRun r;
    ASSERT_TRUE(r.scene.Ready());
    r.scene.Connect();
    auto& ev = r.scene.events;
    ASSERT_TRUE(r.Until([&] { return !ev.users.empty(); }, 15000));
    EventBuf ask;
    ask.BeginWrite();
    ask.PutUInt8(sg::kShipRequest, enctbl::GETYPE);
    ask.EndWrite();
    r.Event(ask);
    // In the recorded events what is 1 for an add, 2 for a removal and 3 for an update.
    auto added = [&](uint16_t object, uint16_t type) {
        for (const auto& o : ev.objects)
            if (o.what == 1 && o.user == sg::kWorldNode && o.object == object && o.type == type) return true;
        return false;
    };
    ASSERT_TRUE(r.Until([&] { return added(sg::kFreighterObject, sg::kFreighterType); }, 5000));
    // The freighter's state: a small ship's, where it is held, at full hull.
    for (const auto& o : ev.objects)
        if (o.what == 1 && o.object == sg::kFreighterObject) {
            ShipState s;
            // Starts as true so that the false expected below can only come from the reader having
            // set it.
            bool large = true;
            ASSERT_TRUE(ReadShipStateOfEitherSize(o.state, &s, &large, nullptr));
            EXPECT_FALSE(large);
            EXPECT_NEAR(s.position[2], 120.0f, 0.01f);
            EXPECT_EQ(s.HullLevel(), 31);
        }

    // The client's beam (its add), then a bolt's hit and the beam's five cuts: 10 and 4 x 40
    // leave 30, the fifth cut wrecks it; a cut after that counts for nothing.
    EventBuf beamState;
    beamState.BeginWrite();
    PutObjectState(beamState, 1, 0, 0, 6.6f);
    beamState.EndWrite();
    // Object 60 is the weapon id the cuts name below. No beam is added for 50, so that hit counts
    // as a bolt's.
    r.scene.client->AddObject(sg::kPlayerNode, 60, sg::kBeamType, &beamState);
    // Later loops start here and so skip the freighter's add and whatever came before the fight.
    const size_t before = ev.objects.size();
    r.Hit(50);
    // From 190 the cuts leave 150, 110, 70 and 30; the fifth would give -10 but is logged as 0.
    // The sixth finds the freighter already wrecked.
    for (int i = 0; i < 6; ++i) r.Hit(60);
    ASSERT_TRUE(r.Until([&] { return added(sg::kFreighterWreckObject, sg::kFreighterWreckType); }, 5000));
    std::vector<int> levels;
    bool removed = false;
    for (size_t i = before; i < ev.objects.size(); ++i) {
        const auto& o = ev.objects[i];
        if (o.object != sg::kFreighterObject) continue;
        if (o.what == 2) removed = true;
        if (o.what != 3) continue;
        ShipState s;
        // Full-hull updates, level 31, are left out because they may come before the first hit.
        // From then on each level must show up exactly once, so a repeated update fails the
        // comparison as surely as a lost one.
        if (ReadShipStateOfEitherSize(o.state, &s, nullptr, nullptr) && s.HullLevel() < 31) levels.push_back(s.HullLevel());
        EXPECT_FALSE(removed) << "no update after its removal";
    }
    EXPECT_TRUE(removed);
    const std::vector<int> want = {ShipHullLevel(190, 200), ShipHullLevel(150, 200), ShipHullLevel(110, 200),
                                   ShipHullLevel(70, 200), ShipHullLevel(30, 200)};
    EXPECT_EQ(levels, want);
    // The wreck goes five seconds later.
    ASSERT_TRUE(r.Until([&] {
        for (size_t i = before; i < ev.objects.size(); ++i)
            if (ev.objects[i].what == 2 && ev.objects[i].object == sg::kFreighterWreckObject) return true;
        return false;
    }, 10000));

    const std::string log = r.Log();
    const char* inOrder[] = {
        "send add object=2:20 type=37 freighter pos=0.000,0.000,120.000 hull=200\n",
        "beam 1:60 fired\n",
        "freighter 2:20 cut by weapon 1:50 damage=10 hull=190 of 200\n",
        "freighter 2:20 cut by beam 1:60 damage=40 hull=150 of 200\n",
        "freighter 2:20 cut by beam 1:60 damage=40 hull=0 of 200\n",
        "send remove object=2:20 freighter destroyed\n",
        "send add object=2:21 type=38 freighter wreck pos=0.000,0.000,120.000\n",
        "send remove object=2:21 freighter wreck\n",
    };
    size_t pos = 0;
    for (const char* line : inOrder) {
        const size_t found = log.find(line, pos);
        ASSERT_NE(found, std::string::npos) << "not in order: " << line << "\n" << log;
        // Searching on from just past the last match enforces the order while letting other lines
        // stand between.
        pos = found + 1;
    }
    // The inner find gives the first match and the outer looks for a second. The loop above has
    // proved that the first exists; without it npos + 1 would wrap to 0 and the check would pass
    // on no match at all.
    EXPECT_EQ(log.find("hull=0 of 200", log.find("hull=0 of 200") + 1), std::string::npos) << "wrecked once";
    sg::ReleaseFreighter();
}

}  // namespace
