// The peer's reading of missile, torpedo, hit-report and mine states against what the client's
// weapon classes write, and the client reading what the peer writes.
#include "tests/peer/weaponstates.h"

#include <cmath>
#include <limits>
#include <string>

#include "oeobjects/mine.h"
#include "oeobjects/tests/gameworld.h"
#include "oeobjects/weapon.h"

namespace {

using krpeer::Bits;

// Encodes an object through its own WriteState and hands back the exact bits, so the peer's
// readers are given what the client really writes and not a state built by hand.
Bits Written(Object& o)
{
    EventBuf buf(256);
    buf.BeginWrite();
    o.WriteState(buf);
    buf.EndWrite();
    return krpeer::BitsOf(buf);
}

// A read buffer over the peer's bits.
std::unique_ptr<EventBuf> Readable(const EventBuf& written)
{
    // The buffer is made eight larger than the data, so the copy of GetLength() bytes below fits.
    auto b = std::make_unique<EventBuf>(written.GetLength() + 8);
    std::memcpy(b->m_data, written.GetData(), size_t(written.GetLength()));
    b->m_len = written.GetLength();
    // The number of bits used in the last byte, 0 when the data ends on a byte boundary: 77 bits
    // give 77 & 7 = 5. The byte length alone would lose where the state ends inside its last byte.
    b->m_lastbits = written.GetBitLength() & 7;
    b->BeginRead();
    return b;
}

// Gives the tests one object class for each layout they read: a ship to be hit or detected, a
// missile, a torpedo, a plain mine and a weapon mine. The ids Define returns are what Make needs
// later.
class PeerWeaponStateTest : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        ship = Define("Fighter", "StdShipClass", "Ship", {{"HitPoints", "3000"}, {"Mass", "100"}});
        missile = Define("Dart", "StdMissileClass", "Weapon", {{"Explosion", "none"}});
        torpedo = Define("Torpedo", "StdTorpedoClass", "Weapon", {{"Explosion", "none"}});
        mine = Define("Mine", "StdMineClass", "Weapon", {{"proximity", "10"}, {"TimeOut", "0"}});
        weaponMine = Define("Sentry", "WeaponMineClass", "Weapon", {{"proximity", "10"}, {"TimeOut", "0"}});
        // A fixed clock: the states the client writes carry this time, and the tests expect
        // exactly 81234 back.
        engine.SetTime(81234);
    }
    uint32_t ship = 0, missile = 0, torpedo = 0, mine = 0, weaponMine = 0;
};

}  // namespace

// Each case goes through both directions. A client object writes and the peer reads, then the peer
// writes a different state and a second client object, made for node 3, reads it.
TEST_F(PeerWeaponStateTest, MissileAndTorpedoStatesBothWays)
{
    struct Case {
        const char* what;
        bool torpedo;
        float velocity[3];
    };
    const Case cases[] = {
        {"missile along z", false, {0, 0, 150}},
        {"missile slanted", false, {-30, 40, 120}},
        {"missile at rest", false, {0, 0, 0}},
        {"torpedo", true, {10, -20, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const gvector v(c.velocity[0], c.velocity[1], c.velocity[2]);
        // The position values 12.5, -3 and 10000 are exact in a float and travel as full floats,
        // so they are compared for equality below.
        auto* from = Make<StdMissile>(c.torpedo ? torpedo : missile, kOwnNode, gvector(12.5f, -3, 1e4f), v);
        // Set for missiles too, although only the torpedo layout carries it: the missile cases
        // then expect 0 from the peer, which shows that the id did not travel.
        from->ownerId = 0x0203;
        krpeer::MissileState s;
        std::string problem;
        ASSERT_TRUE(krpeer::ReadMissileState(Written(*from), c.torpedo, &s, &problem)) << problem;
        EXPECT_EQ(s.timeMs, 81234u);
        EXPECT_EQ(s.position[0], 12.5f);
        EXPECT_EQ(s.position[1], -3.0f);
        EXPECT_EQ(s.position[2], 1e4f);
        // The client keeps the velocity as sent: the peer's decoding equals it.
        EXPECT_EQ(s.velocity[0], from->velocity.x);
        EXPECT_EQ(s.velocity[1], from->velocity.y);
        EXPECT_EQ(s.velocity[2], from->velocity.z);
        // The wanted speed is compared with a tolerance because the velocity is quantised. For
        // (-30, 40, 120) the speed is 130 and the tolerance about 0.13; the added 1e-6 keeps the
        // tolerance above zero for the missile at rest.
        const float speed = std::sqrt(LengthSquared(v));
        EXPECT_NEAR(std::sqrt(s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1] +
                              s.velocity[2] * s.velocity[2]),
                    speed, speed * 1e-3f + 1e-6f);
        EXPECT_EQ(s.ownerId, c.torpedo ? 0x0203 : 0);
        // Read with the other class's layout the bits do not fit.
        EXPECT_FALSE(krpeer::ReadMissileState(Written(*from), !c.torpedo, &s, &problem));

        // The peer's state read by a remote copy.
        krpeer::MissileState back;
        back.timeMs = uint32_t(engine.GetTime());
        back.position[0] = -7;
        back.position[1] = 250;
        back.velocity[1] = 80;
        back.torpedo = c.torpedo;
        // WriteMissileState sends this only when the torpedo flag is set, so a missile's remote
        // copy ends with owner 0 and a torpedo's with 0x0405.
        back.ownerId = 0x0405;
        EventBuf out(64);
        out.BeginWrite();
        krpeer::WriteMissileState(out, back);
        out.EndWrite();
        auto* to = Make<StdMissile>(c.torpedo ? torpedo : missile, 3, gvector());
        auto in = Readable(out);
        to->ReadState(*in);
        EXPECT_FALSE(to->StateRejected());
        EXPECT_NEAR(to->target.position.x, -7.0f, 1e-3f);
        EXPECT_NEAR(to->target.position.y, 250.0f, 1e-3f);
        // A wider tolerance than for the position, since the velocity is quantised on its way and
        // the position is not.
        EXPECT_NEAR(to->target.velocity.y, 80.0f, 0.1f);
        EXPECT_EQ(to->ownerId, c.torpedo ? 0x0405u : 0u);
    }
}

// The states are put field by field here, in the order ReadMissileState reads them, so that each
// one breaks a single rule and the reason reported can be checked word for word.
TEST_F(PeerWeaponStateTest, NonFiniteAndShortMissileStatesAreRefused)
{
    krpeer::MissileState s;
    std::string problem;
    EventBuf bad(64);
    bad.BeginWrite();
    bad.PutUInt32(5, enctbl::TIMER);
    // The layout is complete and only this value is wrong. The reader tests for finite numbers
    // before it codes the values again, hence the message about the value and not about the bits.
    bad.PutVector3f(enctbl::POSITION_E, std::numeric_limits<float>::infinity(), 0, 0);
    bad.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 16, 8, 0, 0, 10);
    bad.EndWrite();
    EXPECT_FALSE(krpeer::ReadMissileState(krpeer::BitsOf(bad), false, &s, &problem));
    EXPECT_EQ(problem, "a value is not finite");
    // Only the time is present. The missing position and velocity read as zeros, which are finite,
    // so the refusal comes from coding the values again: that gives more bits than were handed in.
    EventBuf shortState(64);
    shortState.BeginWrite();
    shortState.PutUInt32(5, enctbl::TIMER);
    shortState.EndWrite();
    EXPECT_FALSE(krpeer::ReadMissileState(krpeer::BitsOf(shortState), false, &s, &problem));
    EXPECT_EQ(problem, "the state ends early");
}

// A weapon of the own node strikes a ship of node 3, and exactly one report must go out. It is
// checked twice: bit for bit against the peer's writer, then field by field through the peer's
// reader.
TEST_F(PeerWeaponStateTest, TheHitReportOfAMissileOnARemoteShip)
{
    auto* m = Make<StdMissile>(missile, kOwnNode, gvector(0, 0, 0), gvector(0, 0, 50));
    m->AddToWorld(true);
    GiveCube(m);
    auto* victim = Make<StdShip>(ship, 3, gvector(0, 0, 5));
    GiveCube(victim);
    // A value unlike the engine's 81234, so the report is seen to carry the weapon's own time and
    // not the current one.
    m->time = 0x00345678;
    gvector a, b, normal(0, 0, 1), point(0, 0, 4);
    m->OnCollision(victim, a, b, normal, point);
    const auto hits = Sent(krpeer::kHitReportEvent);
    ASSERT_EQ(hits.size(), 1u);
    Bits bits;
    bits.bytes = hits[0]->bytes;
    // Only whole bytes are known for a sent event, so this length may include padding. It stands
    // until the exact bit length is taken from the peer's own coding of the same fields.
    bits.bits = int(bits.bytes.size()) * 8;
    // The bytes' padding after the last field: read with the bit length of the fields.
    EventBuf fields(64);
    fields.BeginWrite();
    krpeer::WeaponHit expected{0x00345678, 3, victim->objectid, m->objectid};
    krpeer::WriteHitReport(fields, expected);
    fields.EndWrite();
    // The byte counts must agree before the bit length is borrowed, or it would describe data of
    // another size. With padding counted in, ReadHitReport would refuse the report for having bits
    // left.
    ASSERT_EQ(int(bits.bytes.size()), fields.GetLength());
    bits.bits = fields.GetBitLength();
    EXPECT_EQ(bits, krpeer::BitsOf(fields)) << "the client's bytes are the hand-coded fields";
    krpeer::WeaponHit h;
    std::string problem;
    ASSERT_TRUE(krpeer::ReadHitReport(bits, &h, &problem)) << problem;
    EXPECT_EQ(h.weaponTimeMs, 0x00345678u);
    EXPECT_EQ(h.victimNode, 3);
    EXPECT_EQ(h.victimObject, victim->objectid);
    EXPECT_EQ(h.weaponObject, m->objectid);
    m->RemoveFromWorld();
}

TEST_F(PeerWeaponStateTest, MineStatesBothWays)
{
    // One ship serves all the cases. It belongs to node 3, which is the candidate node expected
    // from the peer.
    auto* hostile = Make<StdShip>(ship, 3, gvector(0, 0, 5));
    hostile->AddToWorld(true);
    struct Case {
        const char* what;
        bool weaponMine;
        uint32_t owner;
        bool candidate;
    };
    const Case cases[] = {
        {"plain mine without owner", false, 0, false},
        {"plain mine with owner", false, 0xfedcba98u, false},
        {"weapon mine without candidate or owner", true, 0, false},
        {"weapon mine with candidate", true, 0, true},
        {"weapon mine with candidate and owner", true, 77, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* from = Make<StdMine>(c.weaponMine ? weaponMine : mine, kOwnNode, gvector(4, 5, -6), gvector(0, 1, 0));
        from->ownerCharId = c.owner;
        if (c.candidate) {
            from->AddToWorld(true);
            // OnProximity is called directly, with both timers at zero. The assertion after it
            // stops the case if the ship was not taken as candidate, since the ids expected
            // further down would then mean nothing.
            from->armTimer = 0;
            from->stopTimer = 0;
            from->OnProximity(hostile, 25);
            ASSERT_EQ(from->GetCandidate(), hostile);
        }
        krpeer::MineState s;
        std::string problem;
        const Bits bits = Written(*from);
        ASSERT_TRUE(krpeer::ReadMineState(bits, c.weaponMine, &s, &problem)) << problem;
        EXPECT_EQ(s.motion.timeMs, 81234u);
        EXPECT_EQ(s.motion.position[0], 4.0f);
        EXPECT_EQ(s.motion.position[2], -6.0f);
        EXPECT_NEAR(s.motion.velocity[1], 1.0f, 1e-6f);
        EXPECT_EQ(s.ownerCharId, c.owner);
        EXPECT_EQ(s.candidateNode, c.candidate ? 3 : 0);
        EXPECT_EQ(s.candidateObject, c.candidate ? hostile->objectid : 0);
        if (c.weaponMine) {
            // Read as a plain mine, the candidate's ids look like an owner: the peer must be
            // told the class. (With no candidate and no owner both layouts fit.)
            krpeer::MineState plain;
            const bool fits = krpeer::ReadMineState(bits, false, &plain, &problem);
            EXPECT_TRUE(!fits || plain.ownerCharId != c.owner || (!c.candidate && c.owner == 0));
        }
        // The peer's state read by a remote copy.
        krpeer::MineState back = s;
        back.motion.position[1] = 99;
        // Flipping these bits gives every case a new owner that is not zero: 0 becomes 0x55, 77
        // becomes 24 and 0xfedcba98 becomes 0xfedcbacd. The peer's state therefore always ends
        // with an owner.
        back.ownerCharId = c.owner ^ 0x55u;
        EventBuf out(64);
        out.BeginWrite();
        krpeer::WriteMineState(out, back);
        out.EndWrite();
        // The state may grow only where an owner was added. From owner 0 it gains the id and gets
        // longer; where an owner was already there, one id replaces another and the length must
        // not rise.
        EXPECT_EQ(out.GetBitLength() > bits.bits, back.ownerCharId != 0 && c.owner == 0);
        auto* to = Make<StdMine>(c.weaponMine ? weaponMine : mine, 4, gvector());
        // A value none of the cases sends, so the comparison below passes only if ReadState really
        // replaced it.
        to->ownerCharId = 1;
        auto in = Readable(out);
        to->ReadState(*in);
        EXPECT_FALSE(to->StateRejected());
        EXPECT_NEAR(to->target.position.y, 99.0f, 1e-3f);
        EXPECT_EQ(to->ownerCharId, back.ownerCharId);
        if (c.weaponMine) {
            // The remote mine has to find the ship again from the node and object ids alone; zeros
            // must leave it without a candidate.
            EXPECT_EQ(to->GetCandidate(), c.candidate ? static_cast<Object*>(hostile) : nullptr);
        }
        // The mine is taken out and the engine updated before the next case places its own at the
        // same spot.
        if (from->IsValid()) from->RemoveFromWorld();
        engine.Update();
    }
}

TEST_F(PeerWeaponStateTest, MineStatesThatAreNotFiniteOrTooLongAreRefused)
{
    krpeer::MineState s;
    // The other fields keep their defaults, so this single component is what the reader has to
    // catch.
    s.motion.angVelocity[2] = std::numeric_limits<float>::quiet_NaN();
    EventBuf out(64);
    out.BeginWrite();
    krpeer::WriteMineState(out, s);
    out.EndWrite();
    std::string problem;
    krpeer::MineState r;
    EXPECT_FALSE(krpeer::ReadMineState(krpeer::BitsOf(out), false, &r, &problem));
    EXPECT_EQ(problem, "a value is not finite");
    krpeer::MineState ok;
    ok.ownerCharId = 5;
    EventBuf longer(64);
    longer.BeginWrite();
    krpeer::WriteMineState(longer, ok);
    // The state is already complete with owner 5, and this value comes after it. The reader takes
    // the owner, codes a shorter state and refuses the rest; only part of the message is compared
    // because it ends with the number of bits.
    longer.PutUInt8(1, enctbl::NONE);
    longer.EndWrite();
    EXPECT_FALSE(krpeer::ReadMineState(krpeer::BitsOf(longer), false, &r, &problem));
    EXPECT_NE(problem.find("bits left"), std::string::npos) << problem;
}
