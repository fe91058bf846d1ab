// The sample's derelict and hulk and its shipped demo, read as the client reads them: the
// objects' adds through the client's record decoder into its object class, the demo's scene
// and traffic by the demo file's layout with the ship states read by the client's ship.
#include "tests/peer/sample_demo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"
#include "oeobjects/stdobject.h"
#include "tests/peer/sample_models.h"
#include "tests/peer/samplegame.h"
#include "whxmnet/networkif.h"
#include "whxmnet/records.h"

namespace {

using namespace krpeer;
namespace sg = krpeer::sample;

// Follows the sample's objects from the bytes krpeer writes to the position the client's own
// classes read from them. For the derelict and the hulk, a RecordDecoder hands each add to Adds,
// and Load turns the kept bytes back into a buffer for StdObject. For the demo, WriteSampleDemo
// fills a temporary file that Reader walks field by field, with ShipAt decoding the ship states.
// Nothing in the file marks where a field begins, so each must be read in order and at its exact
// width, even when its value isn't checked.
class Adds : public EventIF {
public:
    void TimeSync(uint32_t, uint32_t) override {}
    void Notify(int, intptr_t, intptr_t) override {}
    void ReportError(const char*) override {}
    void ObjectAdd(uint16_t u, uint16_t o, uint16_t t, EncodeBuffer* s) override
    {
        got.push_back({u, o, t, std::vector<uint8_t>(s->m_data, s->m_data + s->GetLength()), s->GetBitLength()});
    }
    void ObjectRemove(uint16_t, uint16_t) override {}
    void ObjectUpdate(uint16_t, uint16_t, EncodeBuffer*) override {}
    void UserAdd(uint16_t, uint32_t, EncodeBuffer*) override {}
    void UserRemove(uint16_t) override {}
    void UserUpdate(uint16_t, EncodeBuffer*) override {}
    void GameEvent(EncodeBuffer*, uint32_t, uint32_t) override {}
    void ServerNotify(uint8_t, EncodeBuffer*) override {}
    // ObjectAdd fills this by position, and the first three members share a type: reordering them
    // would still compile but swap the ids.
    struct Add {
        uint16_t user, object, type;
        std::vector<uint8_t> bytes;
        int bits;
    };
    std::vector<Add> got;
};

// A state's bytes as a buffer to read from its first bit.
void Load(EventBuf& buf, const std::vector<uint8_t>& bytes, int bits)
{
    // The buffer must have room for all the bytes; callers here make it 4096.
    std::memcpy(buf.m_data, bytes.data(), bytes.size());
    buf.m_len = int(bytes.size());
    // Counts the bits used in the last byte, 0 when the state ends on a byte boundary: 45 bits are
    // 6 bytes with 5 bits in the last.
    buf.m_lastbits = bits & 7;
    buf.BeginRead();
}

class SampleDemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetTime(60000);
    }
    // The engine is a member and dies with the fixture after this call, so the global must let go
    // of it here.
    void TearDown() override { SetObjectEngine(nullptr); }
    // The position a small ship's state gives the client's ship.
    gvector ShipAt(const std::vector<uint8_t>& bytes, int bits)
    {
        ParameterTable keys;
        keys.SetParameter("HitPoints", "100");
        // A new ship for each state, so that nothing read earlier can carry over into the position
        // returned.
        StdShip ship(&keys);
        ship.shape.radius = 12.0f;
        // The square of the radius above, 12 x 12; the two are set separately here and have to be
        // changed together.
        ship.shape.radius2 = 144.0f;
        EventBuf s(4096);
        Load(s, bytes, bits);
        ship.ReadState(s);
        return ship.position;
    }
    ObjectEngine engine;
};

TEST_F(SampleDemoTest, TheDerelictAndTheHulkReachTheClientAtRestWhereTheyLie)
{
    EventBuf rec(1 << 14);
    rec.BeginWrite();
    for (const sg::ModelObject& m : sg::kModelObject) sg::PutModelObjectAdd(rec, m, 5000);
    PutRecordType(rec, 4);
    rec.EndWrite();
    Adds adds;
    whxm::RecordDecoder decoder;
    decoder.SetReceiver(&adds);
    EncodeBuffer view;
    view.SetBuffer(rec.m_data, rec.GetLength());
    decoder.ProcessPacket(view);
    // The view only borrows rec's memory, so it is detached before either buffer is destroyed.
    view.SetBuffer(nullptr, 0);
    // An ASSERT, because the loop below indexes got by the table's own positions; the adds must
    // also arrive in the table's order.
    ASSERT_EQ(adds.got.size(), size_t(sg::kModelObjects));
    for (int i = 0; i < sg::kModelObjects; ++i) {
        const sg::ModelObject& m = sg::kModelObject[i];
        SCOPED_TRACE(m.what);
        EXPECT_EQ(adds.got[i].user, sg::kWorldNode);
        EXPECT_EQ(adds.got[i].object, m.object);
        EXPECT_EQ(adds.got[i].type, m.type);
        StdObject o(nullptr);
        EventBuf s(4096);
        Load(s, adds.got[i].bytes, adds.got[i].bits);
        o.ReadState(s);
        EXPECT_EQ(o.position, gvector(m.at[0], m.at[1], m.at[2]));
        EXPECT_EQ(Length(o.velocity), 0.0f);
        // A turn about the y axis alone is the quaternion (0, sin(yaw/2), 0, cos(yaw/2)); a
        // quarter turn gives about 0.707 for both y and w.
        EXPECT_NEAR(o.orientation.y, std::sin(m.yaw / 2), 1e-3f);
        EXPECT_NEAR(o.orientation.w, std::cos(m.yaw / 2), 1e-3f);
    }
    // Apart, and off the course to the station (x = 0).
    EXPECT_NE(sg::kModelObject[0].object, sg::kModelObject[1].object);
    for (const sg::ModelObject& m : sg::kModelObject) EXPECT_GT(std::fabs(m.at[0]), 30.0f);
}

// A little-endian reader of the demo file that fails the test when the file ends early.
struct Reader {
    std::vector<uint8_t> d;
    size_t at = 0;
    uint32_t U(int bytes)
    {
        // An EXPECT, since gtest's ASSERT can't be used in a function that returns a value.
        // Reading goes on after a failure, and the loop's own bound makes missing bytes count as
        // zero.
        EXPECT_LE(at + size_t(bytes), d.size());
        uint32_t v = 0;
        // The lowest byte comes first: 34 12 in hex reads as 0x1234. The result has 32 bits, so
        // bytes may be at most 4.
        for (int i = 0; i < bytes && at < d.size(); ++i) v |= uint32_t(d[at++]) << (8 * i);
        return v;
    }
    std::vector<uint8_t> State(uint32_t bits)
    {
        // States are padded to whole bytes: one of 45 bits takes 6, and the next field starts on
        // the byte after.
        const size_t n = (bits + 7) / 8;
        EXPECT_LE(at + n, d.size());
        std::vector<uint8_t> out(d.begin() + long(at), d.begin() + long(std::min(d.size(), at + n)));
        at += n;
        return out;
    }
};

TEST_F(SampleDemoTest, TheDemoHoldsTheSceneAndTheFlightToItsLastPosition)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    float last[3] = {-1, -1, -1};
    ASSERT_TRUE(sg::WriteSampleDemo(f, last));
    Reader r;
    // The size is the file position the writer leaves at the end, so it has to be taken before the
    // rewind.
    r.d.resize(size_t(std::ftell(f)));
    std::rewind(f);
    ASSERT_EQ(std::fread(r.d.data(), 1, r.d.size(), f), r.d.size());
    std::fclose(f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(last[i], sg::kDemoEnd[i]);

    EXPECT_EQ(r.U(4), sg::kDemoStartMs);
    EXPECT_EQ(r.U(4), 0u);  // sector 0
    EXPECT_EQ(r.U(2), sg::kPlayerNode);
    // Scene block 1: the station, the drones, the derelict and the hulk, all of the world's node.
    const uint32_t others = r.U(4);
    // This count drives the loop below, so a wrong one stops the test before misplaced fields are
    // read as states.
    ASSERT_EQ(others, uint32_t(1 + sg::kDrones + sg::kModelObjects));
    std::vector<uint32_t> types;
    for (uint32_t i = 0; i < others; ++i) {
        EXPECT_EQ(r.U(2), sg::kWorldNode);
        r.U(2);
        types.push_back(r.U(4));
        const uint32_t bits = r.U(4);
        EXPECT_GT(bits, 0u);
        // At most 2048 bytes, well within the 4096-byte buffer that ShipAt loads the state into.
        EXPECT_LE(bits, 2048u * 8);
        const std::vector<uint8_t> state = r.State(bits);
        if (types.back() == sg::kDroneType)
        {
            // Entry 0 is the station, so the drone with index 0 is entry 1.
            const ShipState want = sg::DroneState(int(i) - 1, sg::kDemoStartMs);
            const float* p = want.position;
            EXPECT_NEAR(Length(ShipAt(state, int(bits)) - gvector(p[0], p[1], p[2])), 0.0f, 0.01f) << "drone " << i - 1;
        }
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{sg::kStationType, sg::kDroneType, sg::kDroneType, sg::kDroneType,
                                            sg::kDerelictType, sg::kHulkType}));
    // Scene block 2: the recorded player's ship, at the origin.
    ASSERT_EQ(r.U(4), 1u);
    EXPECT_EQ(r.U(2), sg::kPlayerNode);
    EXPECT_EQ(r.U(2), 1u);
    // Unlike the types in the first block, the player's ship carries the extra bit 0x8000.
    EXPECT_EQ(r.U(4), sg::kShipType | 0x8000u);
    const uint32_t shipBits = r.U(4);
    EXPECT_EQ(ShipAt(r.State(shipBits), int(shipBits)), gvector(0, 0, 0));

    // The traffic: updates only, in time order within the flight, the ship's as sent (marker 2)
    // every 100 ms, the drones' as received (marker 1) every 500 ms.
    uint32_t previous = sg::kDemoStartMs, shipUpdates = 0, droneUpdates = 0;
    gvector shipAt(-1, -1, -1);
    float lastZ = -1;
    while (r.at < r.d.size()) {
        // Declarators are initialised from left to right, so these three reads happen in file
        // order; as arguments of one call they might not. Node and object take 4 bytes each in the
        // traffic but 2 in the scene blocks.
        const uint32_t marker = r.U(4), time = r.U(4), kind = r.U(4);
        EXPECT_EQ(kind, 3u);
        // Equal times are allowed, since the ship's and the drones' updates can fall on the same
        // 500 ms step.
        EXPECT_GE(time, previous);
        EXPECT_LE(time, sg::kDemoStartMs + sg::kDemoLengthMs);
        previous = time;
        const uint32_t node = r.U(4), object = r.U(4), bits = r.U(4);
        const std::vector<uint8_t> state = r.State(bits);
        if (node == sg::kPlayerNode) {
            EXPECT_EQ(marker, 2u);
            EXPECT_EQ(object, 1u);
            // The absolute time is tested, not the time since the start, so the start itself has
            // to fit the step.
            EXPECT_EQ(time % 100, 0u);
            shipAt = ShipAt(state, int(bits));
            EXPECT_GE(shipAt.z, lastZ) << "the ship flies on along +z";
            lastZ = shipAt.z;
            ++shipUpdates;
        } else {
            EXPECT_EQ(marker, 1u);
            EXPECT_EQ(node, sg::kWorldNode);
            EXPECT_GE(object, sg::kFirstDrone);
            EXPECT_LT(object, sg::kFirstDrone + sg::kDrones);
            EXPECT_EQ(time % 500, 0u);
            ++droneUpdates;
        }
    }
    EXPECT_EQ(r.at, r.d.size());
    EXPECT_EQ(previous, sg::kDemoStartMs + sg::kDemoLengthMs);
    // Steps are counted without the start: a flight of 1000 ms would have 10 ship updates, at 100
    // to 1000, and 2 for each drone.
    EXPECT_EQ(shipUpdates, sg::kDemoLengthMs / 100);
    EXPECT_EQ(droneUpdates, sg::kDemoLengthMs / 500 * sg::kDrones);
    // By now shipAt holds the ship's last update, which must agree with the end position the
    // writer returned.
    EXPECT_NEAR(Length(shipAt - gvector(sg::kDemoEnd[0], sg::kDemoEnd[1], sg::kDemoEnd[2])), 0.0f, 0.01f);
}

}  // namespace
