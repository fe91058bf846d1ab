// The peer's reading of the world objects' states against the client's objects, both ways.
#include "tests/peer/worldstates.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ngon.h"
#include "oeobjects/station.h"
#include "oeobjects/zones.h"
#include "zr/encode/encodebuffer.h"

namespace {

using namespace krpeer;

// Installs an engine of its own for each test, with the clock at 5000, which is the time the
// client's objects write. Written and Load carry bits between the two sides, and every test uses
// them in both directions.
class WorldStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetTime(5000);
    }
    // The engine is a member and is destroyed with the fixture, so the global pointer must not
    // outlast it.
    void TearDown() override { SetObjectEngine(nullptr); }
    // Takes any callable that fills a buffer, so the client's WriteState and the peer's writers
    // yield bits that can be compared directly.
    template <typename F>
    Bits Written(F write)
    {
        EventBuf buf(4096);
        buf.BeginWrite();
        write(buf);
        buf.EndWrite();
        return BitsOf(buf);
    }
    // The buffer must be at least as large as the data. The length and the count of bits in the
    // last byte are set before BeginRead.
    static void Load(EventBuf& buf, const Bits& bits)
    {
        std::memcpy(buf.m_data, bits.bytes.data(), bits.bytes.size());
        buf.m_len = int(bits.bytes.size());
        buf.m_lastbits = bits.bits & 7;
        buf.BeginRead();
    }
    ObjectEngine engine;
};

TEST_F(WorldStateTest, Stations)
{
    // Without hit points the state has no hit-point byte, so both layouts are covered.
    for (const char* hitPoints : {"0", "1000"}) {
        SCOPED_TRACE(hitPoints);
        ParameterTable keys;
        keys.SetParameter("HitPoints", hitPoints);
        StationObject station(&keys);
        station.position = gvector(10, 20, 30);
        ShipDamageBlock block;
        block.hull = 500;
        station.DoCmd(58, &block);
        // The layout is taken from the station itself, as the bits do not tell the reader which
        // one they follow.
        const bool has = station.GetDamageBlock().hullMax != 0;
        const Bits bits = Written([&](EventBuf& b) { station.WriteState(b); });
        StationState s;
        std::string problem;
        ASSERT_TRUE(ReadStationState(bits, has, &s, &problem)) << problem;
        EXPECT_EQ(s.motion.position[2], 30.0f);
        EXPECT_EQ(s.motion.timeMs, 5000u);
        // The hull is sent as a share of 255: 500 of 1000 gives 127.5, cut to 127. The other way,
        // the 51 set below stands for 51 / 255 of 1000, which is 200.
        EXPECT_EQ(s.hitPoints, has ? 127 : 0);
        // Nothing is left over.
        EXPECT_EQ(Written([&](EventBuf& b) { WriteStationState(b, s); }), bits);

        s.hitPoints = 51;
        s.motion.position[0] = -7.0f;
        const Bits back = Written([&](EventBuf& b) { WriteStationState(b, s); });
        StationObject reader(&keys);
        EventBuf buf(4096);
        Load(buf, back);
        reader.ReadState(buf);
        EXPECT_FALSE(reader.StateRejected());
        EXPECT_EQ(reader.GetDamageBlock().hull, has ? 200u : 0u);
    }
}

TEST_F(WorldStateTest, NGonsOfTwentyVerticesRoundTripWhole)
{
    NGonState s;
    s.timeMs = 4990;
    s.color[0] = 10;
    s.color[1] = 200;
    s.color[2] = 255;
    s.color[3] = 128;
    // Vertex i is (i, i * i, -i / 2), so the last is (19, 361, -9.5). These values are exact in a
    // float and can be compared for equality.
    for (int i = 0; i < 20; i++) s.vertices.push_back({float(i), float(i * i), -0.5f * i});
    const Bits bits = Written([&](EventBuf& b) { WriteNGonState(b, s); });
    NGon ngon(nullptr);
    EventBuf buf(4096);
    Load(buf, bits);
    ngon.ReadState(buf);
    ASSERT_EQ(ngon.GetVertices().size(), 20u);
    EXPECT_EQ(ngon.GetVertices()[19], gvector(19, 361, -9.5f));
    const Bits again = Written([&](EventBuf& b) { ngon.WriteState(b); });
    NGonState r;
    std::string problem;
    ASSERT_TRUE(ReadNGonState(again, &r, &problem)) << problem;
    EXPECT_EQ(r.vertices, s.vertices);
    EXPECT_EQ(std::vector<uint8_t>(r.color, r.color + 4), std::vector<uint8_t>(s.color, s.color + 4));
    // Not the 4990 that was read: the client stamps its state with the engine's time when it
    // writes.
    EXPECT_EQ(r.timeMs, 5000u);
}

TEST_F(WorldStateTest, Zones)
{
    ParameterTable keys;
    keys.SetParameter("size", "4 6 8");
    StdZoneObject zone(&keys);
    ZoneState s;
    std::string problem;
    ASSERT_TRUE(ReadZoneState(Written([&](EventBuf& b) { zone.WriteState(b); }), false, &s, &problem)) << problem;
    // The size key holds full extents and the state half of them: 4 6 8 becomes 2, 3, 4.
    EXPECT_EQ(s.halfExtents[2], 4.0f);
    s.halfExtents[0] = 9.0f;
    // Built without parameters, so the extents it reports must come from the state.
    StdZoneObject reader(nullptr);
    EventBuf buf(4096);
    Load(buf, Written([&](EventBuf& b) { WriteZoneState(b, s); }));
    reader.ReadState(buf);
    EXPECT_EQ(reader.GetHalfExtents(), gvector(9, 3, 4));

    // The size key is still set, so this zone has the same extents. Reading it overwrites s,
    // including the 9 put there before, which is why the last check expects 2, 3, 4.
    keys.SetParameter("issphere", "1");
    GenericZoneObject script(&keys);
    ASSERT_TRUE(ReadZoneState(Written([&](EventBuf& b) { script.WriteState(b); }), true, &s, &problem)) << problem;
    EXPECT_TRUE(s.sphere);
    EXPECT_EQ(s.halfExtents[1], 3.0f);
    s.sphere = false;
    GenericZoneObject scriptReader(nullptr);
    EventBuf buf2(4096);
    Load(buf2, Written([&](EventBuf& b) { WriteZoneState(b, s); }));
    scriptReader.ReadState(buf2);
    EXPECT_FALSE(scriptReader.IsSphere());
    EXPECT_EQ(scriptReader.GetHalfExtents(), gvector(2, 3, 4));
}

}  // namespace
