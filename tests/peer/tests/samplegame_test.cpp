// The sample game's records read by the client's own decoders: the record decoder hands each
// one on, and the client's objects and ship item take their states.
#include "tests/peer/samplegame.h"
#include "tests/peer/sample_storm.h"
#include "tests/peer/sample_ships.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/shipitem.h"
#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "zr/math/quaternion.h"
#include "oeobjects/ship.h"
#include "oeobjects/explosion.h"
#include "oeobjects/fence.h"
#include "oeobjects/navpoint.h"
#include "oeobjects/powerup.h"
#include "oeobjects/station.h"
#include "oeobjects/weapon.h"
#include "oeobjects/zones.h"
#include "whxmnet/networkif.h"
#include "whxmnet/records.h"
#include "tests/peer/fencenavpowerup.h"
#include "tests/peer/tests/samplerun.h"
#include "tests/peer/tests/scene.h"

namespace {

using namespace krpeer;
namespace sg = krpeer::sample;

// What the record decoder hands on, with copies of the buffers.
struct Captured {
    std::string call;
    uint16_t user = 0, object = 0, type = 0;
    uint32_t value = 0;
    Bits bits;
};

Bits Copy(const EncodeBuffer* b)
{
    Bits out;
    if (!b) return out;
    out.bits = b->GetBitLength();
    out.bytes.assign(b->m_data, b->m_data + b->GetLength());
    return out;
}

class Capture : public EventIF {
public:
    void TimeSync(uint32_t, uint32_t) override {}
    void Notify(int, intptr_t, intptr_t) override {}
    void ReportError(const char*) override {}
    void ObjectAdd(uint16_t u, uint16_t o, uint16_t t, EncodeBuffer* s) override { got.push_back({"add", u, o, t, 0, Copy(s)}); }
    void ObjectRemove(uint16_t u, uint16_t o) override { got.push_back({"remove", u, o, 0, 0, {}}); }
    void ObjectUpdate(uint16_t u, uint16_t o, EncodeBuffer* s) override { got.push_back({"update", u, o, 0, 0, Copy(s)}); }
    void UserAdd(uint16_t u, uint32_t v, EncodeBuffer* b) override { got.push_back({"useradd", u, 0, 0, v, Copy(b)}); }
    void UserRemove(uint16_t) override {}
    void UserUpdate(uint16_t, EncodeBuffer*) override {}
    void GameEvent(EncodeBuffer* e, uint32_t source, uint32_t) override { got.push_back({"event", 0, 0, 0, source, Copy(e)}); }
    void ServerNotify(uint8_t, EncodeBuffer*) override {}
    std::vector<Captured> got;
};

// The records as a datagram's payload read by the client's decoder.
std::vector<Captured> Decode(EventBuf& records)
{
    PutRecordType(records, 4);
    records.EndWrite();
    Capture capture;
    whxm::RecordDecoder decoder;
    decoder.SetReceiver(&capture);
    EncodeBuffer view;
    view.SetBuffer(records.m_data, records.GetLength());
    decoder.ProcessPacket(view);
    view.SetBuffer(nullptr, 0);
    return capture.got;
}

void Load(EventBuf& buf, const Bits& bits)
{
    std::memcpy(buf.m_data, bits.bytes.data(), bits.bytes.size());
    buf.m_len = int(bits.bytes.size());
    buf.m_lastbits = bits.bits & 7;
    buf.BeginRead();
}

class SampleGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetTime(5000);
    }
    void TearDown() override { SetObjectEngine(nullptr); }
    ObjectEngine engine;
};

TEST_F(SampleGameTest, TheWorldsRecordsReachTheClientsObjects)
{
    EventBuf rec(1 << 16);
    rec.BeginWrite();
    sg::PutPlayerUserAdd(rec, "pilot");
    sg::PutStationAdd(rec, 5000);
    sg::PutZoneAdd(rec, 5000);
    for (int i = 0; i < sg::kDrones; ++i) sg::PutDroneAdd(rec, i, 5000);
    sg::PutDroneUpdate(rec, 1, 5500);
    const std::vector<Captured> got = Decode(rec);
    ASSERT_EQ(got.size(), 7u);

    // The user add first: the client's own node, value 1, its name.
    EXPECT_EQ(got[0].call, "useradd");
    EXPECT_EQ(got[0].user, sg::kPlayerNode);
    EXPECT_EQ(got[0].value, 1u);
    EventBuf name(256);
    Load(name, got[0].bits);
    char text[64] = {};
    name.GetString(text, sizeof text, enctbl::ASCII);
    EXPECT_STREQ(text, "pilot");

    // The station, without hit points.
    EXPECT_EQ(got[1].call, "add");
    EXPECT_EQ(sg::ObjectId(got[1].user, got[1].object), 0x00020001u);
    EXPECT_EQ(got[1].type, sg::kStationType);
    StationObject station(nullptr);
    EventBuf s1(4096);
    Load(s1, got[1].bits);
    station.ReadState(s1);
    EXPECT_FALSE(station.StateRejected());
    EXPECT_EQ(station.position, gvector(sg::kStationAt[0], sg::kStationAt[1], sg::kStationAt[2]));

    // The docking zone: a script zone, a box of 120 units.
    EXPECT_EQ(got[2].type, sg::kZoneType);
    GenericZoneObject zone(nullptr);
    EventBuf s2(4096);
    Load(s2, got[2].bits);
    zone.ReadState(s2);
    EXPECT_EQ(zone.GetHalfExtents(), gvector(60, 60, 60));
    EXPECT_FALSE(zone.IsSphere());
    EXPECT_EQ(zone.position, gvector(sg::kZoneAt[0], sg::kZoneAt[1], sg::kZoneAt[2]));

    // The drones: small ships on their circle, nose along the velocity, well inside the
    // positions the client takes.
    for (int i = 0; i < sg::kDrones + 1; ++i) {
        const Captured& c = got[3 + i];
        SCOPED_TRACE(i);
        const int drone = i < sg::kDrones ? i : 1;
        EXPECT_EQ(c.call, i < sg::kDrones ? "add" : "update");
        EXPECT_EQ(c.user, sg::kWorldNode);
        EXPECT_EQ(c.object, sg::kFirstDrone + drone);
        ParameterTable keys;
        keys.SetParameter("HitPoints", "30");
        StdShip ship(&keys);
        ship.shape.radius = 12.0f;
        ship.shape.radius2 = 144.0f;
        EventBuf s(4096);
        Load(s, c.bits);
        ship.ReadState(s);
        const ShipState want = sg::DroneState(drone, i < sg::kDrones ? 5000 : 5500);
        const float at[3] = {ship.position.x, ship.position.y, ship.position.z};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(at[k], want.position[k], 0.01f);
            EXPECT_LT(std::fabs(at[k]), 1500000.0f);
        }
        const gvector v = ship.velocity;
        // The first drone keeps watch ahead of the start point, beside its course (+z) and clear
        // of a ship flying it (two ships' radii, 24 m), in the laser's reach of the way there;
        // the others go round the wide circle.
        const float radius = drone == 0 ? sg::kWatchRadius : sg::kCircleRadius;
        EXPECT_NEAR(Length(v), radius * 6.2831853f / sg::kCirclePeriodS, 0.2f * radius / sg::kCircleRadius);
        if (drone == 0) {
            EXPECT_GT(std::hypot(at[0], at[1]), 30.0f) << "off the course by more than two ships' radii";
            EXPECT_LT(std::hypot(at[0], at[1]), 45.0f) << "a small turn away from the course";
            EXPECT_GT(at[2], sg::kZoneAt[2] - sg::kZoneHalf - 400.0f);
            EXPECT_LT(at[2], sg::kZoneAt[2] - sg::kZoneHalf - 200.0f) << "short of the docking zone";
        }
        // The ship's forward row points along its velocity.
        float m[9];
        QuaternionToMatrix3x3(m, ship.orientation);
        EXPECT_GT(DotProduct(gvector(m[6], m[7], m[8]), v) / Length(v), 0.99f);
    }
}

TEST_F(SampleGameTest, TheShipGrantCarriesTheItemsAndTheStateTheShipItemTakes)
{
    EventBuf rec(1 << 16);
    rec.BeginWrite();
    sg::PutShipGrant(rec);
    sg::PutDockAnswer(rec, true);
    sg::PutLaunchAnswer(rec);
    const std::vector<Captured> got = Decode(rec);
    ASSERT_EQ(got.size(), 3u);
    for (const Captured& c : got) EXPECT_EQ(c.call, "event");

    EventBuf e(4096);
    Load(e, got[0].bits);
    EXPECT_EQ(e.GetUInt8(enctbl::GETYPE), sg::kShipGrant);
    char text[64];
    EXPECT_EQ(e.GetUInt32(enctbl::NONE), sg::kShipItemId);
    e.GetString(text, sizeof text, enctbl::ASCII);
    EXPECT_STREQ(text, "sample_ship_item");
    gvector start;
    e.GetVector3f(start, enctbl::POSITION_E);
    EXPECT_EQ(start, gvector(0, 0, 0));
    // The engine, the cell and the laser, the beams and the scanner, then the launchers and the
    // mine layer.
    ASSERT_EQ(e.GetUInt8(enctbl::NONE), 10);
    const std::pair<uint32_t, std::string> addons[] = {
        {sg::kEngineItemId, "engine_basic_item"}, {sg::kCellItemId, "sample_cell_item"}, {sg::kLaserItemId, "laser_basic_item"},
        {sg::kBeamGunItemId, "beam_gun_item"}, {sg::kLightningItemId, "lightning_item"},
        {sg::kLockBeamItemId, "lockbeam_item"}, {sg::kScannerItemId, "scanner_item"},
        {1006, "sample_missile_item"}, {1007, "sample_torpedo_item"}, {1008, "sample_mine_item"}};
    for (const auto& a : addons) {
        EXPECT_EQ(e.GetUInt32(enctbl::NONE), a.first);
        e.GetString(text, sizeof text, enctbl::ASCII);
        EXPECT_EQ(std::string(text), a.second);
    }
    EventBuf state(4096);
    ASSERT_TRUE(e.GetPacket(state, enctbl::STATESIZE));
    ParameterTable keys;
    ItemRef ref = ItemRef::New(new ShipItem(1, keys));
    auto* item = static_cast<ShipItem*>(ref.Get());
    item->m_connections.assign(3, 0);
    state.BeginRead();
    item->SetState(state);
    // As data/README.md gives it: the engine at port 0, the power cell at port 1; the laser is
    // the scripts' to place (at its default location, the gun port).
    ASSERT_GE(item->m_connections.size(), 2u);
    EXPECT_EQ(item->m_connections[0], sg::kEngineItemId);
    EXPECT_EQ(item->m_connections[1], sg::kCellItemId);
    for (size_t i = 2; i < item->m_connections.size(); ++i) EXPECT_EQ(item->m_connections[i], 0u) << i;
    EXPECT_EQ(item->m_color, 2u);

    EventBuf dock(4096);
    Load(dock, got[1].bits);
    EXPECT_EQ(dock.GetUInt8(enctbl::GETYPE), sg::kDockAnswer);
    EXPECT_TRUE(dock.GetBool());
    dock.GetString(text, sizeof text, enctbl::ASCII);
    EXPECT_STREQ(text, "Tarn Station");

    EventBuf launch(4096);
    Load(launch, got[2].bits);
    EXPECT_EQ(launch.GetUInt8(enctbl::GETYPE), sg::kLaunchAnswer);
    gvector at;
    launch.GetVector3f(at, enctbl::POSITION_E);
    EXPECT_GT(std::fabs(at.z - sg::kZoneAt[2]), sg::kZoneHalf) << "the launch point lies outside the zone";
}

TEST_F(SampleGameTest, ADronesEndIsItsRemovalAndAnExplosionTheClientReads)
{
    EventBuf rec(1 << 16);
    rec.BeginWrite();
    sg::PutDroneRemove(rec, 0);
    const float at[3] = {3.0f, 0.0f, 400.0f};
    sg::PutExplosionAdd(rec, sg::kFirstExplosion, at, 6000);
    PutObjectRemove(rec, sg::kWorldNode, sg::kFirstExplosion);
    const std::vector<Captured> got = Decode(rec);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].call, "remove");
    EXPECT_EQ(sg::ObjectId(got[0].user, got[0].object), 0x00020003u);
    EXPECT_EQ(got[1].call, "add");
    EXPECT_EQ(sg::ObjectId(got[1].user, got[1].object), sg::ObjectId(sg::kWorldNode, sg::kFirstExplosion));
    EXPECT_EQ(got[1].type, sg::kExplosionType);
    // The explosion takes the plain object state: where the drone was, at rest.
    ParameterTable keys;
    keys.SetParameter("areaeffectradius", "30");
    StdExplosion boom(&keys);
    EventBuf s(4096);
    Load(s, got[1].bits);
    boom.ReadState(s);
    EXPECT_NEAR(boom.position.x, 3.0f, 0.01f);
    EXPECT_NEAR(boom.position.y, 0.0f, 0.01f);
    EXPECT_NEAR(boom.position.z, 400.0f, 0.01f);
    EXPECT_NEAR(Length(boom.velocity), 0.0f, 1e-3f);
    EXPECT_EQ(got[2].call, "remove");
    EXPECT_EQ(got[2].object, sg::kFirstExplosion);
}

// What the client's weapons send: the hit report, through the game-event sender.
struct SentEvents : EventBaseClient {
    void SendGameEvent(EncodeBuffer* event, uint32_t target) override
    {
        Bits b;
        b.bits = event->GetBitLength();
        b.bytes.assign(event->GetData(), event->GetData() + event->GetLength());
        sent.push_back({target, b});
    }
    void LocalGameEvent(int, const void*) override {}
    std::vector<std::pair<uint32_t, Bits>> sent;
};

TEST_F(SampleGameTest, TheLasersBoltsAndHitReportsAreReadAsTheClientWritesThem)
{
    // A bolt's add as the client's missile writes its state.
    ParameterTable keys;
    StdMissile bolt(&keys);
    bolt.position = gvector(0.0f, -0.2f, 106.5f);
    bolt.velocity = gvector(0.0f, 0.0f, 150.0f);
    EventBuf st(4096);
    st.BeginWrite();
    bolt.WriteState(st);
    st.EndWrite();
    ClientRecord add;
    add.type = 1;
    add.object = 7;
    add.objectType = sg::kLaserBoltType;
    add.body = BitsOf(st);
    const std::string line = sg::DescribeReceived(add);
    EXPECT_EQ(line.rfind("recv add object=1:7 type=" + std::to_string(sg::kLaserBoltType) +
                             " weapon pos=0.000,-0.200,106.500 vel=0.0,0.0,15", 0), 0u) << line;
    // Its updates are read as a bolt's once the scenario knows it as one.
    ClientRecord update = add;
    update.type = 3;
    const std::set<uint16_t> weapons = {7};
    EXPECT_NE(sg::DescribeReceived(update, &weapons).find(" weapon pos=0.000,-0.200,106.500"), std::string::npos);

    // The hit report the client sends for a strike on drone 2:4.
    SentEvents events;
    WHXMObject::SetEventClient(&events);
    StdShip drone(nullptr);
    drone.nodeid = sg::kWorldNode;
    drone.objectid = sg::kFirstDrone + 1;
    const bool sent = SendHitReport(5123, &drone, 9);
    WHXMObject::SetEventClient(nullptr);
    ASSERT_TRUE(sent);
    ASSERT_EQ(events.sent.size(), 1u);
    EXPECT_EQ(events.sent[0].first, 0x80000000u);
    sg::HitReport hit;
    ASSERT_TRUE(sg::ReadHitReport(events.sent[0].second, &hit));
    EXPECT_EQ(hit.timeMs, 5123u);
    EXPECT_EQ(hit.victimNode, sg::kWorldNode);
    EXPECT_EQ(hit.victimObject, sg::kFirstDrone + 1);
    EXPECT_EQ(hit.weaponObject, 9);
    ClientRecord report;
    report.type = 0;
    report.target = 0x80000000u;
    report.body = events.sent[0].second;
    EXPECT_EQ(sg::DescribeReceived(report), "recv event target=80000000 GETYPE=23 hit time=5123 victim=2:4 weapon=1:9");
    // Cut short, and another event: no hit.
    Bits shortBits = report.body;
    shortBits.bits = 20;
    shortBits.bytes.resize(3);
    EXPECT_FALSE(sg::ReadHitReport(shortBits, &hit));
    EventBuf other;
    other.BeginWrite();
    other.PutUInt8(sg::kShipRequest, enctbl::GETYPE);
    other.EndWrite();
    EXPECT_FALSE(sg::ReadHitReport(BitsOf(other), &hit));
}

TEST_F(SampleGameTest, TheNavPointThePowerUpAndTheItemGrantReachTheClient)
{
    EventBuf rec(1 << 16);
    rec.BeginWrite();
    sg::PutNavPointAdd(rec, 5000);
    sg::PutPowerUpAdd(rec, 5000);
    sg::PutItemGrant(rec);
    const std::vector<Captured> got = Decode(rec);
    ASSERT_EQ(got.size(), 3u);

    // The nav point: the client's class takes its name, radar type and place.
    EXPECT_EQ(got[0].call, "add");
    EXPECT_EQ(sg::ObjectId(got[0].user, got[0].object), sg::ObjectId(sg::kWorldNode, sg::kNavPointObject));
    EXPECT_EQ(got[0].type, sg::kNavPointType);
    NavPointObject nav(nullptr);
    EventBuf s0(4096);
    Load(s0, got[0].bits);
    nav.ReadState(s0);
    ASSERT_NE(nav.GetName(), nullptr);
    EXPECT_STREQ(nav.GetName(), "Beacon Tarn");
    EXPECT_EQ(nav.radarBlip, sg::kNavPointBlip);
    EXPECT_EQ(nav.hudIcon, 0);
    EXPECT_EQ(nav.radius, 0.0f);
    EXPECT_EQ(nav.position, gvector(sg::kNavPointAt[0], sg::kNavPointAt[1], sg::kNavPointAt[2]));
    // krpeer's own reading of the layout agrees, to the last bit.
    NavPointState navState;
    std::string problem;
    ASSERT_TRUE(ReadNavPointState(got[0].bits, &navState, &problem)) << problem;
    EXPECT_EQ(navState.name, "Beacon Tarn");

    // The power-up: ore, five of it, on the start point's course short of the watching drone.
    EXPECT_EQ(got[1].type, sg::kPowerUpType);
    EXPECT_EQ(got[1].object, sg::kPowerUpObject);
    PowerUpObject powerUp(nullptr);
    EventBuf s1(4096);
    Load(s1, got[1].bits);
    powerUp.ReadState(s1);
    EXPECT_EQ(powerUp.itemType, sg::kOreItemType);
    EXPECT_EQ(powerUp.quantity, int32_t(sg::kOreQuantity));
    EXPECT_EQ(powerUp.position, gvector(sg::kPowerUpAt[0], sg::kPowerUpAt[1], sg::kPowerUpAt[2]));
    EXPECT_LT(std::hypot(sg::kPowerUpAt[0], sg::kPowerUpAt[1]), sg::kCollectReach) << "on the course";
    EXPECT_LT(sg::kPowerUpAt[2], sg::DroneState(0, 0).position[2] - 100.0f);
    PowerUpState powerUpState;
    ASSERT_TRUE(ReadPowerUpState(got[1].bits, &powerUpState, &problem)) << problem;
    EXPECT_EQ(powerUpState.quantity, sg::kOreQuantity);

    // The grant: the item's id, its definition's name and the quantity.
    EXPECT_EQ(got[2].call, "event");
    EXPECT_EQ(got[2].value, 0u) << "from the server";
    EventBuf e(4096);
    Load(e, got[2].bits);
    EXPECT_EQ(e.GetUInt8(enctbl::GETYPE), sg::kItemGrant);
    EXPECT_EQ(e.GetUInt32(enctbl::NONE), sg::kOreItemId);
    char name[64] = {};
    e.GetString(name, sizeof name, enctbl::ASCII);
    EXPECT_STREQ(name, "ore");
    EXPECT_EQ(e.GetUInt32(enctbl::NONE), sg::kOreQuantity);
}

TEST_F(SampleGameTest, TheFencesFrameTheNavPointEndToEnd)
{
    EventBuf rec(1 << 16);
    rec.BeginWrite();
    for (int i = 0; i < sg::kFences; ++i) sg::PutFenceAdd(rec, i, 5000);
    const std::vector<Captured> got = Decode(rec);
    ASSERT_EQ(got.size(), size_t(sg::kFences));
    gvector lastEnd;
    for (int i = 0; i < sg::kFences; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, sg::kFenceType);
        EXPECT_EQ(got[i].object, sg::kFirstFence + i);
        BeamFence fence(nullptr);
        EventBuf s(4096);
        Load(s, got[i].bits);
        fence.ReadState(s);
        EXPECT_EQ(fence.anchored, 0);
        FenceState read;
        std::string problem;
        ASSERT_TRUE(ReadFenceState(got[i].bits, &read, &problem)) << problem;
        EXPECT_FALSE(read.anchored);
        // Each beam starts where the one before ended, at the nav point's distance, and the
        // last one closes the square.
        if (i > 0) {
            EXPECT_EQ(fence.position, lastEnd);
        }
        EXPECT_EQ(fence.position.z, sg::kNavPointAt[2]);
        EXPECT_NEAR(Length(fence.endOffset - fence.position), 2 * sg::kFenceHalf, 1e-3f);
        lastEnd = fence.endOffset;
    }
    float first[3], unused[3];
    sg::FenceEnds(0, first, unused);
    EXPECT_EQ(lastEnd, gvector(first[0], first[1], first[2]));
}

TEST(SampleGameGeometry, TheDistanceToAPathIsToItsClosestPoint)
{
    const struct {
        float a[3], b[3], p[3];
        float want;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 100}, {0, 0, 50}, 0.0f},    // on the path
        {{0, 0, 0}, {0, 0, 100}, {3, 4, 50}, 5.0f},    // beside its middle
        {{0, 0, 0}, {0, 0, 100}, {0, 0, 130}, 30.0f},  // beyond its end
        {{0, 0, 0}, {0, 0, 100}, {0, 3, -4}, 5.0f},    // behind its start
        {{7, 0, 0}, {7, 0, 0}, {7, 3, 4}, 5.0f},       // a path of one point
    };
    for (const auto& c : cases) EXPECT_NEAR(sg::SegmentDistance(c.a, c.b, c.p), c.want, 1e-4f);
}

TEST(SampleGameLog, TheClientsRecordsAreNamedWithTheirIdsAndPositions)
{
    // A ship request and the player's ship update as the client writes them.
    EventBuf ev;
    ev.BeginWrite();
    ev.PutUInt8(sg::kShipRequest, enctbl::GETYPE);
    ev.EndWrite();
    ClientRecord request;
    request.type = 0;
    request.target = 0x80000000u;
    request.body = BitsOf(ev);
    EXPECT_EQ(sg::DescribeReceived(request), "recv event target=80000000 GETYPE=200 ship-request");

    EventBuf dockEv;
    dockEv.BeginWrite();
    dockEv.PutUInt8(sg::kDockRequest, enctbl::GETYPE);
    dockEv.PutUInt32(0x00020002u, enctbl::NONE);
    dockEv.EndWrite();
    ClientRecord dock = request;
    dock.body = BitsOf(dockEv);
    EXPECT_EQ(sg::DescribeReceived(dock), "recv event target=80000000 GETYPE=202 dock-request station=00020002");

    ShipState s;
    s.timeMs = 7000;
    s.position[2] = 12.5f;
    s.velocity[2] = 40.0f;
    EventBuf st;
    st.BeginWrite();
    WriteShipState(st, s, false);
    st.EndWrite();
    ClientRecord update;
    update.type = 3;
    update.object = 1;
    update.body = BitsOf(st);
    const std::string line = sg::DescribeReceived(update);
    EXPECT_EQ(line.rfind("recv update object=1:1 pos=0.000,0.000,12.", 0), 0u) << line;
    EXPECT_NE(line.find(" ship=small"), std::string::npos) << line;

    ClientRecord remove;
    remove.type = 2;
    remove.object = 9;
    EXPECT_EQ(sg::DescribeReceived(remove), "recv remove object=1:9");
}

}  // namespace

// The scenario against the real game client over loopback: the user add first, the ship
// request's answer and the world, the drones' updates, the dock answer, and the log.
namespace {

struct ScenarioRun : krtest::SampleRun {
    // A hit report on the drone as the client's weapons write it.
    void Hit(uint16_t drone)
    {
        EventBuf e;
        e.BeginWrite();
        e.PutUInt8(sg::kHitEvent, enctbl::GETYPE);
        e.PutUInt32(1, enctbl::TIMER);
        e.PutUInt16(sg::kWorldNode, enctbl::UID);
        e.PutUInt16(drone, enctbl::OID);
        e.PutUInt16(50, enctbl::OID);
        e.EndWrite();
        scene.client->SendGameEvent(0, &e, 0x80000000u);
    }
    void Send(sg::EventType type, uint32_t value = 0)
    {
        EventBuf e;
        e.BeginWrite();
        e.PutUInt8(type, enctbl::GETYPE);
        if (type == sg::kDockRequest) e.PutUInt32(value, enctbl::NONE);
        e.EndWrite();
        scene.client->SendGameEvent(0, &e, 0x80000000u);
    }
    int EventType(size_t i)
    {
        EventBuf b(4096);
        Load(b, scene.events.events[i].body);
        return b.GetUInt8(enctbl::GETYPE);
    }
};

}  // namespace

#define EXPLOSION_TYPE "29"
static_assert(sg::kExplosionType == 29, "the log line below names the explosion's type");

TEST(SampleGameScenario, PlaysTheServerToTheClient)
{
    ScenarioRun r;
    ASSERT_TRUE(r.scene.Ready());
    r.scene.Connect();
    auto& ev = r.scene.events;
    // After the login the user add comes first: no game event before it.
    ASSERT_TRUE(r.Until([&] { return !ev.users.empty(); }, 15000));
    EXPECT_TRUE(ev.events.empty());
    EXPECT_EQ(ev.users[0].user, sg::kPlayerNode);
    EXPECT_EQ(ev.users[0].value, 1u);
    EXPECT_TRUE(ev.objects.empty()) << "the world waits for the ship request";

    r.Send(sg::kShipRequest);
    ASSERT_TRUE(r.Until([&] { return ev.objects.size() >= 7 && !ev.events.empty(); }, 5000));
    EXPECT_EQ(ev.events[0].source, 0u);
    EXPECT_EQ(r.EventType(0), sg::kShipGrant);
    const uint16_t types[] = {sg::kStationType, sg::kZoneType, sg::kDroneType, sg::kDroneType, sg::kDroneType};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ev.objects[i].what, 1) << i;
        EXPECT_EQ(ev.objects[i].user, sg::kWorldNode) << i;
        EXPECT_EQ(ev.objects[i].object, i + 1) << i;
        EXPECT_EQ(ev.objects[i].type, types[i]) << i;
    }
    // Then the nav point and the power-up.
    EXPECT_EQ(ev.objects[5].object, sg::kNavPointObject);
    EXPECT_EQ(ev.objects[5].type, sg::kNavPointType);
    EXPECT_EQ(ev.objects[6].object, sg::kPowerUpObject);
    EXPECT_EQ(ev.objects[6].type, sg::kPowerUpType);
    // Every drone's update within a second and a half.
    ASSERT_TRUE(r.Until([&] {
        int updates = 0;
        for (const auto& o : ev.objects) updates += o.what == 3;
        return updates >= sg::kDrones;
    }, 5000));
    for (const auto& o : ev.objects)
        if (o.what == 3) {
            EXPECT_GE(o.object, sg::kFirstDrone);
        }

    // Three hits on the watching drone: it goes, an explosion takes its place and goes three
    // seconds later; hits on another drone count for that one only, and a gone drone's hits
    // are not counted.
    const size_t before = ev.objects.size();
    r.Hit(sg::kFirstDrone + 1);
    for (int i = 0; i < sg::kHitsToDestroy + 1; ++i) r.Hit(sg::kFirstDrone);
    auto explosionGone = [&] {
        for (size_t i = before; i < ev.objects.size(); ++i)
            if (ev.objects[i].what == 2 && ev.objects[i].object == sg::kFirstExplosion) return true;
        return false;
    };
    ASSERT_TRUE(r.Until(explosionGone, 10000));
    std::vector<std::pair<int, int>> ends;  // what, object of the records other than updates
    bool updatedAfterEnd = false;
    for (size_t i = before; i < ev.objects.size(); ++i) {
        const auto& o = ev.objects[i];
        if (o.what == 3) {
            if (!ends.empty() && o.object == sg::kFirstDrone) updatedAfterEnd = true;
            continue;
        }
        ends.emplace_back(o.what, o.object);
        if (o.what == 1) {
            EXPECT_EQ(o.type, sg::kExplosionType);
        }
    }
    EXPECT_EQ(ends, (std::vector<std::pair<int, int>>{{2, sg::kFirstDrone}, {1, sg::kFirstExplosion}, {2, sg::kFirstExplosion}}));
    EXPECT_FALSE(updatedAfterEnd) << "the destroyed drone is not updated";

    r.Send(sg::kDockRequest, sg::ObjectId(sg::kWorldNode, sg::kZoneObject));
    ASSERT_TRUE(r.Until([&] { return ev.events.size() >= 3; }, 5000));
    EXPECT_EQ(r.EventType(1), sg::kDockAnswer);
    // The station fills the laser up again: the laser item's state with its 50 rounds.
    EXPECT_EQ(r.EventType(2), sg::kItemState);
    r.Send(sg::kLaunchRequest);
    ASSERT_TRUE(r.Until([&] { return ev.events.size() >= 4; }, 5000));
    EXPECT_EQ(r.EventType(3), sg::kLaunchAnswer);
    // A second ship request answers the ship again and not the world.
    const size_t objects = ev.objects.size();
    r.Send(sg::kShipRequest);
    ASSERT_TRUE(r.Until([&] { return ev.events.size() >= 5; }, 5000));
    for (size_t i = objects; i < ev.objects.size(); ++i) EXPECT_EQ(ev.objects[i].what, 3);

    // The player's ship along the course: positions short of the power-up collect nothing; the
    // path from the last of them past it collects it once (its removal, then the grant).
    r.ShipAt(60.0f, true);
    r.ShipAt(130.0f, false);
    ASSERT_TRUE(r.Until([&] { return r.Log().find("pos=0.000,0.000,130.000") != std::string::npos; }, 5000));
    EXPECT_EQ(r.Log().find("collected"), std::string::npos);
    const size_t collectedAt = ev.objects.size();
    r.ShipAt(175.0f, false);
    r.ShipAt(180.0f, false);
    ASSERT_TRUE(r.Until([&] { return ev.events.size() >= 6; }, 5000));
    EXPECT_EQ(r.EventType(4), sg::kShipGrant);
    EXPECT_EQ(r.EventType(5), sg::kItemGrant);
    bool removed = false;
    for (size_t i = collectedAt; i < ev.objects.size(); ++i)
        if (ev.objects[i].what == 2) {
            EXPECT_EQ(ev.objects[i].object, sg::kPowerUpObject);
            removed = true;
        }
    EXPECT_TRUE(removed);
    ASSERT_TRUE(r.Until([&] { return r.Log().find("pos=0.000,0.000,180.000") != std::string::npos; }, 5000));
    EXPECT_EQ(ev.events.size(), 6u) << "collected once";

    const std::string log = r.Log();
    const char* inOrder[] = {
        "recv login name=pilot\n",
        "send useradd user=1 value=1 name=pilot\n",
        "recv event target=80000000 GETYPE=200 ship-request\n",
        "send event GETYPE=201 ship-grant item=1001 engine=1002 cell=1004 laser=1003 pos=0.000,0.000,0.000\n",
        "send add object=2:1 type=28 station pos=0.000,-40.000,900.000\n",
        "send add object=2:2 type=10000 zone pos=0.000,0.000,780.000 half=60.0\n",
        "send add object=2:3 type=27 drone pos=",
        "send add object=2:6 type=14 navpoint name=Beacon Tarn pos=60.000,20.000,650.000\n",
        "send add object=2:7 type=16 powerup item=ore quantity=5 pos=0.000,0.000,150.000\n",
        "send add object=2:8 type=15 fence pos=30.000,-10.000,650.000 to=90.000,-10.000,650.000\n",
        "send add object=2:11 type=15 fence pos=30.000,50.000,650.000 to=30.000,-10.000,650.000\n",
        "send add object=2:40 type=27 storm-drone scanning pos=-1000.000,10.000,300.000\n",
        "send update object=2:5 drone pos=",
        "recv event target=80000000 GETYPE=23 hit time=1 victim=2:4 weapon=1:50\n",
        "drone 2:4 hit 1 of 3\n",
        "drone 2:3 hit 1 of 3\n",
        "drone 2:3 hit 3 of 3\n",
        "send remove object=2:3 drone destroyed\n",
        "send add object=2:100 type=" EXPLOSION_TYPE " explosion pos=",
        "send remove object=2:100 explosion\n",
        "recv event target=80000000 GETYPE=202 dock-request station=00020002\n",
        "send event GETYPE=203 dock-answer docked=1 name=Tarn Station\n",
        "send event GETYPE=206 item-state item=1003 ammo=50\n",
        "recv event target=80000000 GETYPE=204 launch-request\n",
        "send event GETYPE=205 launch-answer\n",
        "recv update object=1:1 pos=0.000,0.000,130.000 ",
        "powerup 2:7 collected by 1:1 item=ore quantity=5\n",
        "send remove object=2:7 powerup collected\n",
        "send event GETYPE=215 item-grant item=1005 name=ore quantity=5\n",
    };
    size_t at = 0;
    for (const char* line : inOrder) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "not in order: " << line << "\n" << log;
        at = found + 1;
    }
}

// The storm's drone holds still outside the storm's cloud, within the storm, nose to -z, and
// every state it sends (add and updates) carries the scanner bit, read back as the peer reads
// a ship's state.
TEST(SampleGameScenario, TheStormDroneScansInPlace)
{
    for (uint32_t ms : {0u, 500u, 61000u}) {
        EventBuf b;
        b.BeginWrite();
        WriteShipState(b, sg::StormDroneState(ms), false);
        b.EndWrite();
        ShipState s;
        ASSERT_TRUE(ReadShipState(BitsOf(b), false, &s, nullptr)) << ms;
        EXPECT_TRUE(s.Scanner()) << ms;
        EXPECT_EQ(s.HullLevel(), 31);
        float d2 = 0, c2 = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(s.position[i], sg::kStormDroneAt[i]) << ms;
            d2 += (s.position[i] - sg::kStormCentre[i]) * (s.position[i] - sg::kStormCentre[i]);
            c2 += s.velocity[i] * s.velocity[i];
        }
        EXPECT_GT(d2, 210.0f * 210.0f) << "outside the cloud";
        EXPECT_LT(d2, 700.0f * 700.0f) << "inside the storm";
        EXPECT_EQ(c2, 0.0f);
        EXPECT_NEAR(std::fabs(s.orientation[1]), 1.0f, 1e-3f);
    }
    EXPECT_NE(sg::StormDroneLine(true).find("send add object=2:40 type=27 storm-drone"), std::string::npos);
    EXPECT_NE(sg::StormDroneLine(false).find("send update object=2:40 "), std::string::npos);
}

// krpeer's --watch-at moves the watching drone's circle and nothing else.
TEST(SampleGameScenario, TheWatchCanBePlaced)
{
    const float saved[3] = {sg::WatchCentre()[0], sg::WatchCentre()[1], sg::WatchCentre()[2]};
    const ShipState before = sg::DroneState(1, 5000);
    const float at[3] = {10.0f, -4.0f, 160.0f};
    sg::SetWatchCentre(at);
    for (uint32_t ms : {0u, 5000u, 20000u}) {
        const ShipState s = sg::DroneState(0, ms);
        EXPECT_NEAR(std::hypot(s.position[0] - at[0], s.position[2] - at[2]), sg::kWatchRadius, 1e-3f);
        EXPECT_EQ(s.position[1], at[1]);
    }
    const ShipState other = sg::DroneState(1, 5000);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(other.position[k], before.position[k]);
    sg::SetWatchCentre(saved);
    EXPECT_NEAR(sg::DroneState(0, 0).position[2], sg::kWatchCentre[2] + sg::kWatchRadius, 1e-3f);
}

// --watch-phase holds the watching drone still at one place of its circle, turned as it passes
// there: the same state at every time, so a client on a fixed time step meets one world.
TEST(SampleGameScenario, AHeldWatchStandsStill)
{
    const float saved[3] = {sg::WatchCentre()[0], sg::WatchCentre()[1], sg::WatchCentre()[2]};
    const ShipState other = sg::DroneState(1, 5000);
    const float at[3] = {0.0f, 0.0f, 160.0f};
    sg::SetWatchCentre(at);
    sg::HoldWatchAt(-1.5707963f);
    for (uint32_t ms : {0u, 5000u, 200000u}) {
        const ShipState s = sg::DroneState(0, ms);
        EXPECT_NEAR(s.position[0], -sg::kWatchRadius, 1e-4f) << ms;
        EXPECT_EQ(s.position[1], 0.0f);
        EXPECT_NEAR(s.position[2], 160.0f, 1e-4f) << ms;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.velocity[k], 0.0f);
            EXPECT_EQ(s.angVelocity[k], 0.0f);
        }
        // Nose along +z: the identity turn.
        EXPECT_NEAR(s.orientation[1], 0.0f, 1e-6f);
        EXPECT_NEAR(s.orientation[3], 1.0f, 1e-6f);
    }
    // The other drones go round as before.
    const ShipState still = sg::DroneState(1, 5000);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(still.position[k], other.position[k]);
    sg::ReleaseWatch();
    sg::SetWatchCentre(saved);
    EXPECT_NE(sg::DroneState(0, 0).position[2], sg::DroneState(0, 15000).position[2]);
}

// The player's first mine wakes a held watch: the drone goes round again from the place where
// it stood (no jump), at the circle's pace; a watch that is not held is left alone.
TEST(SampleGameScenario, AWokenWatchGoesRoundFromWhereItStood)
{
    const float saved[3] = {sg::WatchCentre()[0], sg::WatchCentre()[1], sg::WatchCentre()[2]};
    const float at[3] = {0.0f, 0.0f, -50.0f};
    sg::SetWatchCentre(at);
    sg::HoldWatchAt(0.0f);
    const ShipState held = sg::DroneState(0, 90000);
    sg::WakeWatch(90000);
    const ShipState woken = sg::DroneState(0, 90000);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(woken.position[k], held.position[k], 1e-4f) << k;
    EXPECT_GT(std::fabs(woken.velocity[0]), 0.1f) << "moving along its circle";
    // A quarter of a turn later (15 s of a minute's turn) it stands a quarter round.
    const ShipState later = sg::DroneState(0, 105000);
    EXPECT_NEAR(later.position[0], sg::kWatchRadius, 1e-3f);
    EXPECT_NEAR(later.position[2], -50.0f, 1e-3f);
    sg::WakeWatch(200000);  // not held: nothing changes
    const ShipState same = sg::DroneState(0, 105000);
    EXPECT_NEAR(same.position[0], later.position[0], 1e-6f);
    sg::ReleaseWatch();
    sg::SetWatchCentre(saved);
}

// The player's ship lost: a state of it at hull level 0, or its remove, is answered once with a
// new ship grant at the start point; the states and the remove of the same lost ship after it
// are not, a ship at hull left above 0 is not, and the new ship's own loss is answered again.
TEST(SampleGameScenario, ALostShipIsAnsweredWithOneNewGrant)
{
    ScenarioRun r;
    ASSERT_TRUE(r.scene.Ready());
    r.scene.Connect();
    auto& ev = r.scene.events;
    ASSERT_TRUE(r.Until([&] { return !ev.users.empty(); }, 15000));
    r.Send(sg::kShipRequest);
    ASSERT_TRUE(r.Until([&] { return !ev.events.empty(); }, 5000));
    auto grants = [&] {
        int n = 0;
        for (size_t i = 0; i < ev.events.size(); ++i) n += r.EventType(i) == sg::kShipGrant;
        return n;
    };
    auto state = [](EventBuf& b, int hullLevel) {
        ShipState ship;
        ship.timeMs = 1;
        ship.SetHullLevel(hullLevel);
        b.BeginWrite();
        WriteShipState(b, ship, false);
        b.EndWrite();
    };
    auto logged = [&](const std::string& what) { return r.Log().find(what) != std::string::npos; };
    EventBuf full, low, wrecked;
    state(full, 31);
    state(low, 1);
    state(wrecked, 0);
    r.scene.client->AddObject(sg::kPlayerNode, 1, sg::kShipType | 0x8000, &full);
    r.scene.client->UpdateObject(sg::kPlayerNode, 1, &low);
    ASSERT_TRUE(r.Until([&] { return logged("recv update object=1:1 ") && logged(" hull=1\n"); }, 5000));
    EXPECT_EQ(grants(), 1) << "a ship at hull level 1 flies on";

    r.scene.client->UpdateObject(sg::kPlayerNode, 1, &wrecked);
    ASSERT_TRUE(r.Until([&] { return grants() == 2; }, 5000));
    EXPECT_TRUE(logged("\nplayer 1:1 destroyed\n")) << r.Log();
    // The same ship's remove (a ship that dies leaves the world): no second grant.
    r.scene.client->RemoveObject(sg::kPlayerNode, 1);
    ASSERT_TRUE(r.Until([&] { return logged("recv remove object=1:1"); }, 5000));
    r.Until([] { return false; }, 300);
    EXPECT_EQ(grants(), 2);

    // The new ship, lost by its remove alone.
    r.scene.client->AddObject(sg::kPlayerNode, 3, sg::kShipType | 0x8000, &full);
    ASSERT_TRUE(r.Until([&] { return logged("recv add object=1:3 "); }, 5000));
    r.scene.client->RemoveObject(sg::kPlayerNode, 3);
    ASSERT_TRUE(r.Until([&] { return grants() == 3; }, 5000));
    EXPECT_TRUE(logged("\nplayer 1:3 destroyed\n")) << r.Log();
}

TEST(SampleGameScenario, AShipChoiceIsAnsweredWithTheChangeAndTheOldShipsRemoveIsNoWreck)
{
    ScenarioRun r;
    ASSERT_TRUE(r.scene.Ready());
    r.scene.Connect();
    auto& ev = r.scene.events;
    ASSERT_TRUE(r.Until([&] { return !ev.users.empty(); }, 15000));
    r.Send(sg::kShipRequest);
    ASSERT_TRUE(r.Until([&] { return !ev.events.empty(); }, 5000));
    r.ShipAt(0.0f, true);
    auto logged = [&](const std::string& what) { return r.Log().find(what) != std::string::npos; };
    ASSERT_TRUE(r.Until([&] { return logged("recv add object=1:1 "); }, 5000));
    auto choose = [&](const char* name) {
        EventBuf e;
        e.BeginWrite();
        e.PutUInt8(sg::kShipChoiceEvent, enctbl::GETYPE);
        e.PutString(name, enctbl::ASCII);
        e.EndWrite();
        r.scene.client->SendGameEvent(0, &e, 0x80000000u);
    };
    auto count = [&](int type) {
        int n = 0;
        for (size_t i = 0; i < ev.events.size(); ++i) n += r.EventType(i) == type;
        return n;
    };
    // The change as the scripts read it: the ship item, its add-on items, its state.
    auto lastChange = [&](uint32_t* id, std::string* name, std::vector<uint32_t>* items, ShipItemState* state) {
        for (size_t i = ev.events.size(); i-- > 0;) {
            if (r.EventType(i) != sg::kShipChangeEvent) continue;
            EventBuf b(4096);
            Load(b, ev.events[i].body);
            b.GetUInt8(enctbl::GETYPE);
            *id = b.GetUInt32(enctbl::NONE);
            char text[64] = {};
            b.GetString(text, sizeof text, enctbl::ASCII);
            *name = text;
            const int n = b.GetUInt8(enctbl::NONE);
            items->clear();
            for (int k = 0; k < n; ++k) {
                items->push_back(b.GetUInt32(enctbl::NONE));
                b.GetString(text, sizeof text, enctbl::ASCII);
            }
            EventBuf packet;
            if (!b.GetPacket(packet, enctbl::STATESIZE)) return false;
            return ReadShipItemState(BitsOf(packet), state, nullptr);
        }
        return false;
    };

    choose(sg::kLancerItemName);
    ASSERT_TRUE(r.Until([&] { return count(sg::kShipChangeEvent) == 1; }, 5000));
    uint32_t id = 0;
    std::string name;
    std::vector<uint32_t> items;
    ShipItemState state;
    ASSERT_TRUE(lastChange(&id, &name, &items, &state));
    EXPECT_EQ(id, sg::kLancerItemId);
    EXPECT_EQ(name, sg::kLancerItemName);
    EXPECT_EQ(items, (std::vector<uint32_t>{sg::kEngineItemId, sg::kCellItemId, sg::kLaserItemId,
                                            sg::kLightningItemId, sg::kLockBeamItemId}));
    EXPECT_EQ(state.connections, (std::vector<uint32_t>{sg::kEngineItemId, sg::kCellItemId}));
    EXPECT_EQ(state.color, sg::kLancerColor);
    EXPECT_TRUE(logged("recv event target=80000000 GETYPE=216 ship-choice item=sample_lancer_item\n")) << r.Log();
    EXPECT_TRUE(logged("send event GETYPE=217 ship-change item=1021 name=sample_lancer_item "
                       "addons=1002,1004,1003,1012,1013\n")) << r.Log();

    // The old ship goes and the chosen one comes in its place: no wreck, no grant.
    r.scene.client->RemoveObject(sg::kPlayerNode, 1);
    ShipState ship;
    ship.timeMs = 1;
    EventBuf full;
    full.BeginWrite();
    WriteShipState(full, ship, false);
    full.EndWrite();
    r.scene.client->AddObject(sg::kPlayerNode, 5, sg::kShipType | 0x8000, &full);
    ASSERT_TRUE(r.Until([&] { return logged("recv add object=1:5 "); }, 5000));
    r.Until([] { return false; }, 300);
    // Read as the ship it is (a ship's state may fit a guided missile's layout).
    EXPECT_TRUE(logged("recv add object=1:5 type=32794 pos=0.000,0.000,0.000 ")) << r.Log();
    EXPECT_FALSE(logged("destroyed")) << r.Log();
    EXPECT_EQ(count(sg::kShipGrant), 1);

    // A ship the station does not offer: refused, nothing sent; the start ship again: its fit.
    choose("sample_drone");
    ASSERT_TRUE(r.Until([&] { return logged("ship-choice item=sample_drone unknown\n"); }, 5000));
    choose(sg::kShipItemName);
    ASSERT_TRUE(r.Until([&] { return count(sg::kShipChangeEvent) == 2; }, 5000));
    EXPECT_TRUE(logged("\nship choice refused\n")) << r.Log();
    ASSERT_TRUE(lastChange(&id, &name, &items, &state));
    EXPECT_EQ(id, sg::kShipItemId);
    EXPECT_EQ(items.size(), 10u);
    EXPECT_EQ(state.color, 2);

    // Its ship in place of the Lancer (again no wreck); that one lost is answered like any: one
    // grant of the start ship.
    r.scene.client->RemoveObject(sg::kPlayerNode, 5);
    r.scene.client->AddObject(sg::kPlayerNode, 6, sg::kShipType | 0x8000, &full);
    ASSERT_TRUE(r.Until([&] { return logged("recv add object=1:6 "); }, 5000));
    EXPECT_FALSE(logged("destroyed")) << r.Log();
    r.scene.client->RemoveObject(sg::kPlayerNode, 6);
    ASSERT_TRUE(r.Until([&] { return count(sg::kShipGrant) == 2; }, 5000));
    EXPECT_TRUE(logged("\nplayer 1:6 destroyed\n")) << r.Log();
}
