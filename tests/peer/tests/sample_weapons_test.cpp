// The sample server's side of the Kestrel's launchers against the client's classes: the
// explosion a detonating mine announces and the mine layer's drop request, read by the peer;
// the mine the peer drops, read by the client's mine; where it goes behind the ship; the log
// words of the hit reports that an announced explosion's area damage sends.
#include "tests/peer/sample_weapons.h"

#include <cmath>
#include <string>

#include "addons/mineaddon.h"
#include "oeobjects/guidedmissile.h"
#include "oeobjects/mine.h"
#include "oeobjects/ship.h"
#include "oeobjects/tests/gameworld.h"
#include "tests/peer/samplegame.h"
#include "tests/peer/weaponstates.h"

namespace {

using krpeer::Bits;
namespace sample = krpeer::sample;

// The bit count is the captured bytes times eight, so any padding after the last field counts as
// content: 7 bytes give 56 bits. The readers under test have to accept that tail.
Bits BitsOfSent(const SentEvent& e) { return Bits{krpeer::Bytes(e.bytes.begin(), e.bytes.end()), int(e.bytes.size() * 8)}; }

// Takes its argument by value, so the caller's bits stay whole for later checks. Size and bit
// count change together, or a reader would trust bits that have no bytes behind them. Keep the new
// size at or below the old one: resize would otherwise append zero bytes.
Bits Cut(Bits b, size_t bytes)
{
    b.bytes.resize(bytes);
    b.bits = int(bytes * 8);
    return b;
}

class SampleLaunchersTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        blast = Define("Blast", "StdExplosionClass", "Generic", {{"areaeffectradius", "45"}, {"Damage", "60"}});
        // The mine refers to its explosion by the name given to Define above, so the two strings
        // must stay equal; the first test expects the announced type to be the id of that
        // definition.
        mine = Define("Mine", "StdMineClass", "Weapon",
                      {{"proximity", "40"}, {"TimeOut", "0"}, {"setuptime", "1"}, {"Explosion", "Blast"}});
    }
    // The ids Define returned, which the type fields in the decoded events are compared with.
    uint32_t blast = 0, mine = 0;
};

}  // namespace

// Follows one announcement round: the client's Explode sends it, the peer reads it, writes it
// again from the fields it read, and reads its own writing.
TEST_F(SampleLaunchersTest, TheMinesExplosionAnnouncementAsThePeerReadsIt)
{
    auto* m = Make<StdMine>(mine, kOwnNode, gvector(12.5f, -4, 300));
    m->AddToWorld(true);
    // Drops whatever entering the world may have sent, so that the count of one and the index 0
    // below mean the detonation's event.
    events.sent.clear();
    const uint32_t id = m->Explode(77);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].target, 0xc0000000u) << "to everyone";
    const Bits bits = BitsOfSent(events.sent[0]);
    sample::ExplosionAnnouncement a;
    ASSERT_TRUE(sample::ReadExplosionAnnouncement(bits, &a));
    EXPECT_EQ(a.node, kOwnNode);
    EXPECT_EQ(a.object, id);
    EXPECT_EQ(a.type, blast);
    // 12.5, -4 and 300 have exact float values, so the position is compared without a tolerance;
    // the rotation gets one.
    EXPECT_EQ(a.position[0], 12.5f);
    EXPECT_EQ(a.position[1], -4.0f);
    EXPECT_EQ(a.position[2], 300.0f);
    EXPECT_NEAR(a.orientation[3], 1.0f, 1e-3f);
    EXPECT_EQ(a.value, 77u) << "the value passed to the detonation";
    // The text starts with a space because it continues a log line. The 1 in front of the object
    // id is kOwnNode written out.
    EXPECT_EQ(sample::DescribeLauncherEvent(bits),
              krpeer::Format(" explosion object=1:%u type=%u pos=12.500,-4.000,300.000 value=77", unsigned(id),
                             unsigned(blast)));

    // The peer's own writing gives the client's bits again; a cut event is refused.
    EventBuf again;
    again.BeginWrite();
    sample::WriteExplosionAnnouncement(again, a);
    again.EndWrite();
    sample::ExplosionAnnouncement b;
    ASSERT_TRUE(sample::ReadExplosionAnnouncement(krpeer::BitsOf(again), &b));
    EXPECT_EQ(b.object, a.object);
    EXPECT_EQ(b.value, a.value);
    EXPECT_FALSE(sample::ReadExplosionAnnouncement(Cut(bits, 6), &b));
    // Six bytes are too few for the fields but enough to tell the kind of event, so the log still
    // names it instead of staying silent.
    EXPECT_EQ(sample::DescribeLauncherEvent(Cut(bits, 6)), " explosion short");
}

TEST_F(SampleLaunchersTest, TheMineLayersRequestAndTheMineThePeerDrops)
{
    auto* ship = Make<StdShip>(Define("Fighter", "StdShipClass", "Ship"), kOwnNode, gvector());
    ship->AddToWorld(true);
    ship->energy = 50.0f;
    AddOnDef def;
    char name[] = "layer";
    def.name = name;
    def.parameters.SetParameter("ObjectType", "Mine");
    MineAddOn* layer = new MineAddOn(name, def);
    // The same id under which the sample ship's grant lists its mine layer; the request has to
    // name it so that the peer knows which item fired.
    layer->m_itemId = 1008;
    const int32_t two = 2;
    layer->SetProperty(kAddOnAmmo, &two);
    events.sent.clear();
    layer->Trigger(kAddOnFire, ItemRef(), ship);
    // Gives up the test's hold on the layer, which is not touched again: the checks below work on
    // the captured event.
    layer->Release();
    ASSERT_EQ(events.sent.size(), 1u);
    // The target that the client's other requests to the server carry, unlike the mine's
    // announcement, which goes to everyone.
    EXPECT_EQ(events.sent[0].target, 0x80000000u);
    const Bits bits = BitsOfSent(events.sent[0]);
    sample::MineDrop drop;
    ASSERT_TRUE(sample::ReadMineDrop(bits, &drop));
    EXPECT_EQ(drop.item, 1008u);
    EXPECT_EQ(drop.count, 1u);
    // The layer was given the type by name, "Mine"; the request carries the numeric id of that
    // definition.
    EXPECT_EQ(drop.type, mine);
    EXPECT_EQ(sample::DescribeLauncherEvent(bits),
              krpeer::Format(" mine-drop item=1008 count=1 type=%u", unsigned(mine)));
    EXPECT_FALSE(sample::ReadMineDrop(Cut(bits, 3), &drop));

    // Before any state of the ship the peer has nowhere to put it.
    sample::Launchers launchers;
    // One buffer takes the output of all three Drop calls. The test judges them by their return
    // value and by the line, which holds the reason after a refusal and the log text after a
    // success.
    EventBuf out;
    out.BeginWrite();
    std::string line;
    EXPECT_FALSE(launchers.Drop(bits, 5000, out, &line));
    EXPECT_EQ(line, "mine drop before any state of the ship");

    // Behind a ship at (10, 0, 100) turned a quarter about y (its nose along +x): at x = -10.
    krpeer::ShipState s;
    s.position[0] = 10.0f;
    s.position[2] = 100.0f;
    const float h = 3.14159265f / 2.0f;
    // A turn about y by h has the half angle in its quaternion: y = -sin(45°) = -0.707 and w =
    // 0.707. The minus sign is what makes a positive heading point the nose to +x. The drop point
    // lies 20 units behind, so x = 10 - 20 = -10.
    s.orientation[1] = -std::sin(h / 2.0f);
    s.orientation[3] = std::cos(h / 2.0f);
    launchers.ShipAt(s);
    ASSERT_TRUE(launchers.Drop(bits, 5000, out, &line));
    EXPECT_EQ(line, krpeer::Format("send add object=1:40000 type=%u mine item=1008 pos=-10.000,0.000,100.000",
                                   unsigned(mine)));
    // The same request again makes a second mine with the next number. The first was 40000, so the
    // refused request used none up. The space after 40001 in the search keeps a longer number from
    // matching.
    ASSERT_TRUE(launchers.Drop(bits, 5000, out, &line));
    EXPECT_NE(line.find("object=1:40001 "), std::string::npos) << line;

    // The mine's state as the client's mine reads it: there, at rest, without an owner.
    auto* got = Make<StdMine>(mine, kOwnNode, gvector(1, 2, 3));
    EventBuf state;
    state.BeginWrite();
    float at[3];
    sample::MineDropPoint(s, at);
    krpeer::MineState ms;
    for (int i = 0; i < 3; ++i) ms.motion.position[i] = at[i];
    // Stamped with the engine's present time, so that the reading mine gets a state that is
    // neither old nor ahead of its clock.
    ms.motion.timeMs = engine.GetTime();
    krpeer::WriteMineState(state, ms);
    state.EndWrite();
    state.BeginRead();
    got->ReadState(state);
    // The mine was made at (1, 2, 3), so a ReadState that changed nothing would fail here. The
    // tolerance covers the rounding of the sine and cosine.
    EXPECT_NEAR(got->position.x, -10.0f, 1e-4f);
    EXPECT_NEAR(got->position.z, 100.0f, 1e-4f);
    EXPECT_EQ(got->velocity.x, 0.0f);
    EXPECT_EQ(got->ownerCharId, 0u);
}

TEST_F(SampleLaunchersTest, WhereTheMineGoesBehindTheShip)
{
    struct Case {
        const char* what;
        float heading;  // radians about +y, the nose at (sin h, 0, cos h)
        float at[3];
    };
    // The ship stays at the origin, so each expected point is simply the nose direction times -20.
    // For the heading -90° the nose is (-1, 0, 0) and the mine goes to (20, 0, 0).
    const Case cases[] = {
        {"nose along +z", 0.0f, {0, 0, -20}},
        {"nose along -z", 3.14159265f, {0, 0, 20}},
        {"nose along -x", -3.14159265f / 2.0f, {20, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        krpeer::ShipState s;
        // A wrong sign here would still pass the first two cases, as turns of 0° and 180° are the
        // same either way; the -x case is the one that catches it.
        s.orientation[1] = -std::sin(c.heading / 2.0f);
        s.orientation[3] = std::cos(c.heading / 2.0f);
        float at[3];
        sample::MineDropPoint(s, at);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], c.at[i], 1e-4f) << i;
    }
}

// Launchers remembers what Announced read, and AreaDamage looks a hit report's weapon number up in
// it. An empty string means there is nothing to add to the log line.
TEST_F(SampleLaunchersTest, HitReportsOfAnAnnouncedExplosionAreItsAreaDamage)
{
    sample::Launchers launchers;
    EXPECT_EQ(launchers.AreaDamage(17), "") << "nothing announced yet";
    sample::ExplosionAnnouncement a;
    a.node = 1;
    a.object = 17;
    a.type = 33;
    EventBuf e;
    e.BeginWrite();
    sample::WriteExplosionAnnouncement(e, a);
    e.EndWrite();
    ASSERT_TRUE(launchers.Announced(krpeer::BitsOf(e)));
    EXPECT_EQ(launchers.AreaDamage(17), " area damage of explosion 1:17 type=33");
    EXPECT_EQ(launchers.AreaDamage(18), "") << "another weapon: a bolt";
    EXPECT_FALSE(launchers.Announced(Cut(krpeer::BitsOf(e), 2)));
}

TEST_F(SampleLaunchersTest, AGuidedMissilesStateWithItsTarget)
{
    const uint32_t seeker = Define("Seeker", "UberMissileClass", "Weapon", {{"MaxSpeed", "110"}, {"proximity", "10"}});
    auto* drone = Make<StdShip>(Define("Drone", "StdShipClass", "Ship"), 2, gvector(0, 0, 50));
    drone->AddToWorld(false);
    struct Case {
        const char* what;
        bool target;
        float velocity[3];
    };
    // Both speeds stay within the MaxSpeed of 110: the second is the root of 900 + 100 + 10000,
    // about 104.9.
    const Case cases[] = {{"locked on the drone", true, {0, 0, 110}}, {"flying straight", false, {30, -10, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* m = Make<UberMissile>(seeker, kOwnNode, gvector(-2.5f, -1, 2),
                                    gvector(c.velocity[0], c.velocity[1], c.velocity[2]));
        // Command 23 hands the missile its target. Without it the state must read as target 0:0,
        // which the second case checks; a new missile per case keeps the first lock from carrying
        // over.
        if (c.target) m->DoCmd(23, static_cast<Object*>(drone));
        m->ownerId = 1;
        EventBuf buf(256);
        buf.BeginWrite();
        m->WriteState(buf);
        buf.EndWrite();
        const Bits bits = krpeer::BitsOf(buf);
        sample::GuidedState g;
        ASSERT_TRUE(sample::ReadGuidedState(bits, &g));
        EXPECT_EQ(g.position[0], -2.5f);
        EXPECT_EQ(g.position[2], 2.0f);
        // The missile keeps the velocity as sent: the peer's reading is the same.
        EXPECT_EQ(g.velocity[0], m->velocity.x);
        EXPECT_EQ(g.velocity[2], m->velocity.z);
        EXPECT_EQ(g.targetNode, c.target ? 2 : 0);
        EXPECT_EQ(g.targetObject, c.target ? drone->objectid : 0);
        EXPECT_EQ(g.ownerId, 1);
        const std::string line = sample::DescribeGuided(bits);
        // rfind from position 0 tests for a prefix. The text stops at "vel=" because the
        // velocity's digits depend on how the state encodes it.
        EXPECT_EQ(line.rfind(" guided pos=-2.500,-1.000,2.000 vel=", 0), 0u) << line;
        EXPECT_NE(line.find(c.target ? krpeer::Format(" target=2:%d", drone->objectid) : std::string(" target=0:0")),
                  std::string::npos)
            << line;
        // Another layout (a bolt's) is not taken for one.
        EXPECT_EQ(sample::DescribeGuided(Cut(bits, bits.bytes.size() - 2)), "");
    }
}
