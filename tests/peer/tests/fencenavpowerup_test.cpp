// The peer's reading of beam fence, navigation point and power-up states against what the
// client's classes write.
#include "tests/peer/fencenavpowerup.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oeobjects/fence.h"
#include "oeobjects/navpoint.h"
#include "oeobjects/powerup.h"

namespace {

using namespace krpeer;

// Fills in a client object, serialises it with its own WriteState and hands the bits to the peer's
// reader, so a difference in field order or coding between the two sides shows up as a failed read
// or a wrong value. The fixture installs one object engine with its clock at 7000, the time that
// the fence and navigation point tests expect to read back. Broken input is made from good input,
// by cutting the bits short or by spoiling one value before writing.
class WorldMarkerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetTime(7000);
    }
    // Runs before the fixture's members are destroyed, so the installed pointer is cleared while
    // engine still exists.
    void TearDown() override { SetObjectEngine(nullptr); }
    template <typename T>
    static Bits Written(T& object)
    {
        EventBuf buf(1024);
        buf.BeginWrite();
        object.WriteState(buf);
        buf.EndWrite();
        return BitsOf(buf);
    }
    ObjectEngine engine;
};

TEST_F(WorldMarkerStateTest, FenceStatesWithAndWithoutHeldObjects)
{
    // Held by the test throughout (the fences add and drop their own references).
    FixedObject anchor(nullptr), source(nullptr);
    anchor.AddRef();
    source.AddRef();
    anchor.SetID(MakeID(4, 21));
    source.SetID(MakeID(5, 22));
    // The passes build on each other: 0 holds nothing, 1 the anchor only, 2 the anchor and the
    // source.
    for (int held = 0; held < 3; ++held) {
        SCOPED_TRACE(held);
        BeamFence fence(nullptr);
        fence.position = gvector(1.5f, -2, 3);
        fence.endOffset = gvector(0, 40, -7);
        if (held >= 1) fence.SetAnchor(&anchor);
        if (held >= 2) fence.SetSource(&source);
        FenceState s;
        std::string problem;
        ASSERT_TRUE(ReadFenceState(Written(fence), &s, &problem)) << problem;
        EXPECT_EQ(s.timeMs, 7000u);
        EXPECT_EQ(s.position[0], 1.5f);
        EXPECT_EQ(s.position[1], -2.0f);
        EXPECT_EQ(s.endOffset[1], 40.0f);
        EXPECT_EQ(s.endOffset[2], -7.0f);
        EXPECT_EQ(s.anchored, held >= 1);
        EXPECT_EQ(s.sourced, held >= 2);
        if (held >= 1) {
            EXPECT_EQ(s.anchorNode, 4);
            EXPECT_EQ(s.anchorObject, 21);
        }
        if (held >= 2) {
            EXPECT_EQ(s.sourceNode, 5);
            EXPECT_EQ(s.sourceObject, 22);
        }
        // Lets go of both before the fence is destroyed at the end of the pass, so the next pass
        // starts with the test's own references only.
        fence.SetAnchor(nullptr);
        fence.SetSource(nullptr);
    }
}

TEST_F(WorldMarkerStateTest, NavigationPointNamesOfAllLengthsRoundTrip)
{
    // Both ends of the range: no name, the shortest one, and the two longest tried.
    for (size_t length : {size_t(0), size_t(1), size_t(254), size_t(255)}) {
        SCOPED_TRACE(length);
        NavPointObject point(nullptr);
        point.position = gvector(10, 20, 30);
        point.radarBlip = -1;
        point.hudIcon = 3;
        point.radius = 125.0f;
        // The letter depends on the length, so a name left over from another pass would not match:
        // 254 % 26 is 20, which gives 'u', and 255 gives 'v'.
        const std::string name(length, 'a' + char(length % 26));
        // Length 0 passes null instead of an empty string, and must still read back as an empty
        // name.
        point.SetName(length ? name.c_str() : nullptr);
        NavPointState s;
        std::string problem;
        ASSERT_TRUE(ReadNavPointState(Written(point), &s, &problem)) << problem;
        EXPECT_EQ(s.motion.timeMs, 7000u);
        EXPECT_EQ(s.motion.position[2], 30.0f);
        EXPECT_EQ(s.motion.orientation[3], 1.0f);
        EXPECT_EQ(s.radarBlip, -1);
        EXPECT_EQ(s.hudIcon, 3u);
        EXPECT_EQ(s.radius, 125.0f);
        EXPECT_EQ(s.name, name);
    }
}

TEST_F(WorldMarkerStateTest, PowerUpStatesAndBrokenOnes)
{
    PowerUpObject powerUp(nullptr);
    powerUp.position = gvector(-4, 5, 6);
    powerUp.velocity = gvector(0, 1, 0);
    powerUp.itemType = 0xdeadbeefu;
    powerUp.quantity = 250;
    PowerUpState s;
    std::string problem;
    Bits bits = Written(powerUp);
    ASSERT_TRUE(ReadPowerUpState(bits, &s, &problem)) << problem;
    EXPECT_EQ(s.motion.position[0], -4.0f);
    EXPECT_EQ(s.motion.velocity[1], 1.0f);
    EXPECT_EQ(s.itemType, 0xdeadbeefu);
    EXPECT_EQ(s.quantity, 250u);

    // Cut short: the peer notices.
    bits.bytes.resize(bits.bytes.size() / 2);
    // The bit count has to follow the halved vector, or the reader would be told of bits that are
    // no longer there.
    bits.bits = int(bits.bytes.size()) * 8;
    EXPECT_FALSE(ReadPowerUpState(bits, &s, &problem));

    // The state is written again at full length, so this failure comes from the value and not from
    // missing bits, as the problem text confirms.
    powerUp.position.y = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(ReadPowerUpState(Written(powerUp), &s, &problem));
    EXPECT_EQ(problem, "a value is not finite");
}

}  // namespace
