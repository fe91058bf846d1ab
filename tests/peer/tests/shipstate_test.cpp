// The peer's reading of ship states against the client's ship, both ways.
#include "tests/peer/shipstate.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"

namespace {

using namespace krpeer;

class ShipStateTest : public ::testing::Test {
protected:
    // The engine is installed globally before a test creates ships, and its time of 5000 is the
    // timestamp expected in the states they write.
    void SetUp() override
    {
        SetObjectEngine(&engine);
        engine.SetTime(5000);
    }
    // The order matters: ships leave the engine first, while it is still installed and held keeps
    // each pointer alive. The references are dropped in a second loop, and the global pointer is
    // cleared last.
    void TearDown() override
    {
        for (Object* o : held) {
            if (o->IsValid()) engine.RemoveObject(o->GetID(), false);
        }
        for (Object* o : held) o->Release();
        SetObjectEngine(nullptr);
    }
    // Makes a ship by cloning a prototype with 30 hit points and a shield maximum of 200, the
    // figures behind the hull and shield values expected in the tests. The ship gets an object ID
    // on the given node but is not added to the engine; a test that needs it found there calls
    // AddObject itself.
    StdShip* Ship(uint16_t node, float radius)
    {
        ParameterTable keys;
        keys.SetParameter("HitPoints", "30");
        keys.SetParameter("ShieldMaxStrength", "200");
        auto* prototype = new StdShip(&keys);
        prototype->AddRef();
        auto* ship = static_cast<StdShip*>(prototype->Clone());
        prototype->Release();
        ship->AddRef();
        // The list takes over the reference just added, so tests use the returned pointer without
        // releasing it.
        held.push_back(ship);
        uint32_t id = 0;
        engine.AllocateObjectID(id, node);
        ship->SetID(id);
        ship->shape.radius = radius;
        // The squared radius is stored separately and has to be kept in step with radius by hand.
        ship->shape.radius2 = radius * radius;
        return ship;
    }
    ObjectEngine engine;
    std::vector<Object*> held;
};

struct Shape {
    const char* what;
    float radius;
    bool attached;
};
// The radii lie on either side of 100, the limit from which the tests expect the large layout.
// Each size runs free and attached, since attachment adds the parent, offset and relative
// orientation to the state.
const Shape kShapes[] = {
    {"small ship", 12.0f, false},
    {"small ship, attached", 12.0f, true},
    {"large ship", 150.0f, false},
    {"large ship, attached", 150.0f, true},
};

TEST_F(ShipStateTest, ThePeerReadsWhatTheShipWrites)
{
    for (const Shape& c : kShapes) {
        SCOPED_TRACE(c.what);
        StdShip* ship = Ship(0, c.radius);
        ship->position = gvector(1000.25f, -3.5f, 42.0f);
        ship->velocity = gvector(30.0f, -4.0f, 0.5f);
        // A unit quaternion: 0.28 squared plus 0.96 squared is 1. The 0.6 and 0.8 pairs used
        // elsewhere are unit length too.
        ship->orientation = quaternion(0.0f, 0.28f, 0.0f, 0.96f);
        ship->angvelocity = gvector(0.1f, 0.0f, -0.2f);
        ship->damage.hull = 15;
        ship->shield = 50;
        ship->colorIndex = 3;
        ship->controls.forward = 1.0f;
        Object* carrier = nullptr;
        if (c.attached) {
            carrier = Ship(0, 300.0f);
            carrier->AddChild(ship, gvector(0.0f, 2.0f, -8.0f), quaternion(0.0f, 0.0f, 0.6f, 0.8f));
        }
        // An attached ship's motion is its carrier's: the state holds what the ship has then.
        const gvector at = ship->position, velocity = ship->velocity;
        const quaternion turn = ship->orientation;
        EventBuf out;
        out.BeginWrite();
        ship->WriteState(out);
        out.EndWrite();

        ShipState s;
        std::string problem;
        ASSERT_TRUE(ReadShipState(BitsOf(out), c.radius >= 100.0f, &s, &problem)) << problem;
        EXPECT_EQ(problem, "");
        // This is the engine time from SetUp, so the ship stamps its state with the engine's
        // clock.
        EXPECT_EQ(s.timeMs, 5000u);
        // Position is compared exactly for both sizes; the tolerances below cover just the
        // velocity and rotation fields that a small ship quantises.
        EXPECT_EQ(s.position[0], at.x);
        EXPECT_EQ(s.position[2], at.z);
        // Full floats for a large ship; a small one's to its quantisation.
        const bool large = c.radius >= 100.0f;
        const float speedTol = large ? 0.0f : 0.5f, turnTol = large ? 0.0f : 0.02f, spinTol = large ? 0.0f : 0.02f;
        EXPECT_NEAR(s.velocity[0], velocity.x, speedTol);
        EXPECT_NEAR(s.velocity[1], velocity.y, speedTol);
        EXPECT_NEAR(s.orientation[1], turn.y, turnTol);
        EXPECT_NEAR(s.orientation[3], turn.w, turnTol);
        // Skipped for an attached ship, whose spin need not be the -0.2 assigned above.
        if (!c.attached) EXPECT_NEAR(s.angVelocity[2], -0.2f, spinTol);
        // A hull of 15 out of 30 is level 16. The reading test goes the other way, from level 16
        // back to 15.
        EXPECT_EQ(s.HullLevel(), 16);
        EXPECT_TRUE(s.Forward());
        EXPECT_FALSE(s.Turbo());
        EXPECT_FALSE(s.Scanner());
        EXPECT_EQ(s.color, 3);
        EXPECT_EQ(s.attached, c.attached);
        if (c.attached) {
            EXPECT_EQ(s.parentObject, carrier->objectid);
            EXPECT_EQ(s.offset[2], -8.0f);
            EXPECT_NEAR(s.relOrientation[2], 0.6f, 0.02f);
            // The ship is detached before the fixture removes and releases the two objects.
            carrier->RemoveChild(ship);
        }
        ASSERT_TRUE(s.hasShield);
        // The shield travels as a fraction of 255, rounded down: 50 of 200 gives 63.
        EXPECT_EQ(s.shield, 50 * 255 / 200);
        ASSERT_TRUE(s.hasSkin);
        EXPECT_EQ(s.skin, 0);
    }
}

// The record log cannot know a ship's size: the layout is told from the bits. Each size's
// state as the ship writes it reads back with its own layout, and the velocity is the one the
// ship sent (a small ship's quantised value, which it keeps as its reference), not the bits
// of the quantised fields taken as full floats.
TEST_F(ShipStateTest, EitherSizeIsToldFromTheBits)
{
    for (const Shape& c : kShapes) {
        SCOPED_TRACE(c.what);
        StdShip* ship = Ship(0, c.radius);
        ship->position = gvector(3.0f, -4.0f, 61.5f);
        ship->velocity = gvector(-7.25f, 0.5f, 78.0f);
        ship->orientation = quaternion(0.0f, -0.28f, 0.0f, 0.96f);
        ship->angvelocity = gvector(0.0f, -1.5f, 0.0f);
        ship->shield = 200;
        Object* carrier = nullptr;
        if (c.attached) {
            carrier = Ship(0, 300.0f);
            carrier->AddChild(ship, gvector(1.0f, 0.0f, 0.0f), quaternion(0.0f, 0.0f, 0.0f, 1.0f));
        }
        EventBuf out;
        out.BeginWrite();
        ship->WriteState(out);
        out.EndWrite();
        // Taken after WriteState, because writing is what leaves the quantised velocity in
        // reference. The exact comparisons below rely on it.
        const gvector sent = c.radius >= 100.0f ? ship->velocity : ship->reference.velocity;

        ShipState s;
        // Starts as the wrong answer, so the check below passes only if the reader really sets it.
        bool large = !(c.radius >= 100.0f);
        std::string problem;
        ASSERT_TRUE(ReadShipStateOfEitherSize(BitsOf(out), &s, &large, &problem)) << problem;
        EXPECT_EQ(large, c.radius >= 100.0f);
        EXPECT_EQ(s.position[2], ship->position.z);
        EXPECT_EQ(s.velocity[0], sent.x);
        EXPECT_EQ(s.velocity[1], sent.y);
        EXPECT_EQ(s.velocity[2], sent.z);
        EXPECT_NEAR(s.velocity[2], ship->velocity.z, large ? 0.0f : 0.5f);
        EXPECT_EQ(s.attached, c.attached);
        EXPECT_EQ(s.shield, 255);
        if (carrier) carrier->RemoveChild(ship);
    }
    // Neither layout: the reasons of both.
    EventBuf cut;
    cut.BeginWrite();
    // A lone timestamp is too short for either layout, so both attempts must fail and both reasons
    // must appear in the message.
    cut.PutUInt32(1, enctbl::TIMER);
    cut.EndWrite();
    ShipState s;
    std::string problem;
    EXPECT_FALSE(ReadShipStateOfEitherSize(BitsOf(cut), &s, nullptr, &problem));
    EXPECT_NE(problem.find("as a small ship: "), std::string::npos) << problem;
    EXPECT_NE(problem.find("as a large ship: "), std::string::npos) << problem;
}

TEST_F(ShipStateTest, TheShipReadsWhatThePeerWrites)
{
    for (const Shape& c : kShapes) {
        SCOPED_TRACE(c.what);
        StdShip* carrier = c.attached ? Ship(9, 300.0f) : nullptr;
        // The state names its carrier by object number alone, so the carrier has to be in the
        // engine for the ship to end up with it as parent.
        if (carrier) engine.AddObject(carrier, true);
        StdShip* ship = Ship(9, c.radius);
        ShipState s;
        // Equal to the engine's time, so the state is neither old nor ahead when the ship reads
        // it.
        s.timeMs = 5000;
        s.position[0] = -250.5f;
        s.velocity[2] = 12.0f;
        s.orientation[0] = 0.6f;
        s.orientation[3] = 0.8f;
        s.SetHullLevel(16);
        // Combined with the existing status instead of replacing it. With this bit set, the ship
        // is expected to end with turbo at 1.0 and forward at 0.4.
        s.status |= 2u;
        s.color = 3;
        s.shield = 128;
        if (carrier) {
            s.attached = true;
            s.parentObject = carrier->objectid;
            s.offset[1] = 4.0f;
        }
        EventBuf in;
        in.BeginWrite();
        WriteShipState(in, s, c.radius >= 100.0f);
        in.EndWrite();
        in.BeginRead();
        ship->ReadState(in);
        ASSERT_FALSE(ship->StateRejected());
        // An attached ship moves with its carrier, so the position, velocity and orientation sent
        // are checked on a free ship only.
        if (!carrier) {
            EXPECT_EQ(ship->position.x, -250.5f);
            EXPECT_NEAR(ship->velocity.z, 12.0f, 0.1f);
            EXPECT_NEAR(ship->orientation.x, 0.6f, 0.02f);
        }
        EXPECT_EQ(ship->damage.hull, 15u);  // level 16 of a maximum of 30
        // The reverse scaling also rounds down: 128 of 255 against a maximum of 200 gives 100.
        EXPECT_EQ(ship->shield, 128 * 200 / 255);
        EXPECT_EQ(ship->colorIndex, 3);
        EXPECT_EQ(ship->controls.turbo, 1.0f);
        EXPECT_EQ(ship->controls.forward, 0.4f);
        EXPECT_EQ(ship->parent, carrier);
        if (carrier) {
            EXPECT_EQ(ship->attachOffset.y, 4.0f);
            carrier->RemoveChild(ship);
        }
    }
}

TEST_F(ShipStateTest, ShortAndBrokenStates)
{
    ShipState s;
    // A state written without the shield still reads successfully, and it must then report neither
    // shield nor skin.
    s.hasShield = false;
    EventBuf b;
    b.BeginWrite();
    WriteShipState(b, s, false);
    b.EndWrite();
    ShipState back;
    std::string problem;
    ASSERT_TRUE(ReadShipState(BitsOf(b), false, &back, &problem));
    EXPECT_FALSE(back.hasShield);
    EXPECT_FALSE(back.hasSkin);

    EventBuf cut;
    cut.BeginWrite();
    cut.PutUInt32(1, enctbl::TIMER);
    cut.EndWrite();
    EXPECT_FALSE(ReadShipState(BitsOf(cut), false, &back, &problem));
    EXPECT_NE(problem, "");

    ShipState bad;
    // The buffer is complete and well formed, so length checks cannot reject it; the reader has to
    // test the values themselves.
    bad.position[1] = NAN;
    EventBuf nan;
    nan.BeginWrite();
    WriteShipState(nan, bad, true);
    nan.EndWrite();
    EXPECT_FALSE(ReadShipState(BitsOf(nan), true, &back, &problem));
    EXPECT_EQ(problem, "a value is not finite");
}

TEST_F(ShipStateTest, HullLevelsAgree)
{
    // Compares the peer's formula with the ship's own, without fixing the levels. The pairs cover
    // half and full hull, values just off either end (1 and 2999 of 3000), a maximum of zero,
    // which must not cause a division by zero, and figures so large that even doubling them
    // overflows 32 bits.
    const uint32_t cases[][2] = {{15, 30}, {30, 30}, {0, 30}, {1, 3000}, {2999, 3000}, {0, 0}, {3000000000u, 4000000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(uint32_t(ShipHullLevel(c[0], c[1])), StdShip::HullLevel(c[0], c[1])) << c[0] << "/" << c[1];
}

}  // namespace
