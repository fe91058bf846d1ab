/*
 * Converts a ship's state between a record's bits and a ShipState. Reader and writer walk the same
 * fields in the same order with the same tables and bit widths, so a change to one needs the same
 * change in the other. The bits do not say which size class they hold: the caller passes it in, or
 * ReadShipStateOfEitherSize tries both layouts through ReadShipState. The caller's ShipState is
 * assigned only after a layout has been read and its numbers checked.
 */
#include "tests/peer/shipstate.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "tests/peer/statebits.h"

namespace krpeer {

namespace {

// Length bits and direction bits of the quantised motion of small ships.
constexpr int kVelocityLengthBits = 8, kVelocityDirectionBits = 8;
constexpr int kSpinLengthBits = 5, kSpinDirectionBits = 8;
// Serves a small ship's orientation and also the attachment's relOrientation, which is quantised
// for large ships too.
constexpr int kQuaternionBits = 7;

}  // namespace

// Partial hulls fall in 1 to 30, so 0 and 31 keep their meaning of empty and full: of 100, hull 1
// gives 1, 50 gives 16 and 99 gives 30. The first test also keeps a max of 0 away from the
// division, and the 64-bit product cannot overflow.
int ShipHullLevel(uint32_t hull, uint32_t max) {
    if (max == 0 || hull >= max) return 31;
    if (hull == 0) return 0;
    return int(uint64_t(hull) * 30 / max + 1);
}

bool ReadShipState(const Bits& bits, bool large, ShipState* out, std::string* problem) {
    EventBuf b(int(bits.bytes.size()) + 8);
    std::memcpy(b.m_data, bits.bytes.data(), bits.bytes.size());
    b.m_len = int(bits.bytes.size());
    // Bits used in the last byte, 0 when it is full: 13 bits in two bytes give 5.
    b.m_lastbits = bits.bits & 7;
    b.BeginRead();
    ShipState s;
    auto vec = [&](float* v, int tbl) { b.GetVector3f(&v[0], &v[1], &v[2], tbl); };
    s.timeMs = b.GetUInt32(enctbl::TIMER);
    vec(s.position, enctbl::POSITION_E);
    if (large) {
        vec(s.velocity, enctbl::VELOCITY_E);
        b.GetUnitQuat4f(&s.orientation[0], &s.orientation[1], &s.orientation[2], &s.orientation[3], enctbl::ORIENTATION);
        vec(s.angVelocity, enctbl::ANGVELOCITY_E);
    } else {
        b.GetVectorQ3f(&s.velocity[0], &s.velocity[1], &s.velocity[2], enctbl::VELOCITY_E, enctbl::DIRECTION,
                       kVelocityLengthBits, kVelocityDirectionBits);
        b.GetUnitQuatQ4f(&s.orientation[0], &s.orientation[1], &s.orientation[2], &s.orientation[3],
                         enctbl::ORIENTATION, kQuaternionBits);
        b.GetVectorQ3f(&s.angVelocity[0], &s.angVelocity[1], &s.angVelocity[2], enctbl::ANGVELOCITY_E,
                       enctbl::DIRECTION, kSpinLengthBits, kSpinDirectionBits);
    }
    s.status = b.GetUInt8(enctbl::SHIPFLAGS);
    s.color = b.GetUInt8(enctbl::NONE);
    // The flag itself needs a bit, so ending exactly after the colour fails; the later check, for
    // less than zero, accepts an end exactly after the attachment.
    if (BitsLeft(b) <= 0) {
        if (problem) *problem = "the state ends before the attachment flag";
        return false;
    }
    s.attached = b.GetBool();
    if (s.attached) {
        s.parentObject = b.GetUInt16(enctbl::OID);
        vec(s.offset, enctbl::POSITION_E);
        b.GetUnitQuatQ4f(&s.relOrientation[0], &s.relOrientation[1], &s.relOrientation[2], &s.relOrientation[3],
                         enctbl::ORIENTATION, kQuaternionBits);
    }
    if (BitsLeft(b) < 0) {
        if (problem) *problem = "the state ends inside the attachment";
        return false;
    }
    // Overwrites the default of true, so a shorter state is told from one whose shield byte is 0.
    s.hasShield = BitsLeft(b) > 0;
    if (s.hasShield) s.shield = b.GetUInt8(enctbl::NONE);
    s.hasSkin = BitsLeft(b) > 0;
    if (s.hasSkin) s.skin = b.GetUInt8(enctbl::NONE);
    if (!AllFinite(s.position, 3) || !AllFinite(s.velocity, 3) || !AllFinite(s.orientation, 4) ||
        !AllFinite(s.angVelocity, 3) || !AllFinite(s.offset, 3) || !AllFinite(s.relOrientation, 4)) {
        if (problem) *problem = "a value is not finite";
        return false;
    }
    // Left-over bits do not fail the read; they leave a text in problem, by which
    // ReadShipStateOfEitherSize rejects the layout.
    if (BitsLeft(b) > 0 && problem) *problem = std::to_string(BitsLeft(b)) + " bits after the skin byte";
    *out = s;
    return true;
}

bool ReadShipStateOfEitherSize(const Bits& bits, ShipState* out, bool* large, std::string* problem)
{
    std::string why[2];
    for (const bool asLarge : {false, true}) {
        ShipState s;
        // A true return with a text means bits were left over, so an exact fit needs both
        // conditions.
        if (ReadShipState(bits, asLarge, &s, &why[asLarge]) && why[asLarge].empty()) {
            *out = s;
            if (large) *large = asLarge;
            return true;
        }
    }
    if (problem) *problem = "as a small ship: " + why[0] + "; as a large ship: " + why[1];
    return false;
}

void WriteShipState(EncodeBuffer& o, const ShipState& s, bool large) {
    auto vec = [&](const float* v, int tbl) { o.PutVector3f(tbl, v[0], v[1], v[2]); };
    o.PutUInt32(s.timeMs, enctbl::TIMER);
    vec(s.position, enctbl::POSITION_E);
    if (large) {
        vec(s.velocity, enctbl::VELOCITY_E);
        o.PutUnitQuat4f(enctbl::ORIENTATION, s.orientation[0], s.orientation[1], s.orientation[2], s.orientation[3]);
        vec(s.angVelocity, enctbl::ANGVELOCITY_E);
    } else {
        o.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, kVelocityLengthBits, kVelocityDirectionBits,
                       s.velocity[0], s.velocity[1], s.velocity[2]);
        o.PutUnitQuatQ4f(enctbl::ORIENTATION, kQuaternionBits, s.orientation[0], s.orientation[1], s.orientation[2],
                         s.orientation[3]);
        o.PutVectorQ3f(enctbl::ANGVELOCITY_E, enctbl::DIRECTION, kSpinLengthBits, kSpinDirectionBits,
                       s.angVelocity[0], s.angVelocity[1], s.angVelocity[2]);
    }
    o.PutUInt8(s.status, enctbl::SHIPFLAGS);
    o.PutUInt8(s.color, enctbl::NONE);
    o.PutBool(s.attached);
    if (s.attached) {
        o.PutUInt16(s.parentObject, enctbl::OID);
        vec(s.offset, enctbl::POSITION_E);
        o.PutUnitQuatQ4f(enctbl::ORIENTATION, kQuaternionBits, s.relOrientation[0], s.relOrientation[1],
                         s.relOrientation[2], s.relOrientation[3]);
    }
    // The reader takes the first byte after the attachment as the shield, so a skin without a
    // shield cannot be expressed and hasSkin is then ignored.
    if (!s.hasShield) return;
    o.PutUInt8(s.shield, enctbl::NONE);
    if (s.hasSkin) o.PutUInt8(s.skin, enctbl::NONE);
}

}  // namespace krpeer
