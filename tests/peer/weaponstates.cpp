/*
 * Turns weapon states and hit reports into bits and back. Each reader fills a local struct, hands
 * it to the matching writer and accepts the input only if the same bits come out. Reader and
 * writer are thus a pair: a field added, moved or coded differently in one must change in the
 * other too, or good states are refused. The output struct is assigned only on success, so a
 * failed read leaves the caller's values as they were.
 */
#include "tests/peer/weaponstates.h"

#include "tests/peer/statebits.h"

namespace krpeer {

namespace {

// The reads answer zeros at the end of the data without telling: the fields were all there,
// and nothing more, when the values coded again give the very bits that were read.
template <class S>
bool Exact(const Bits& bits, const S& s, void (*write)(EncodeBuffer&, const S&), std::string* problem)
{
    EventBuf again;
    again.BeginWrite();
    write(again, s);
    again.EndWrite();
    const Bits coded = BitsOf(again);
    if (coded == bits) return true;
    if (problem) {
        // The sign of the difference tells the reason: more bits than were given means that some
        // fields were read past the end, fewer means that the input went on after the last field.
        if (coded.bits > bits.bits) *problem = "the state ends early";
        else if (coded.bits < bits.bits) *problem = "bits left after the state: " + std::to_string(bits.bits - coded.bits);
        else *problem = "the fields coded again differ";
    }
    return false;
}

bool NotFinite(std::string* problem)
{
    if (problem) *problem = "a value is not finite";
    return false;
}

}  // namespace

bool ReadMissileState(const Bits& bits, bool torpedo, MissileState* out, std::string* problem)
{
    StateReader r(bits);
    MissileState s;
    s.torpedo = torpedo;
    s.timeMs = r.b.GetUInt32(enctbl::TIMER);
    r.Vec(s.position, enctbl::POSITION_E);
    r.b.GetVectorQ3f(&s.velocity[0], &s.velocity[1], &s.velocity[2], enctbl::VELOCITY_E, enctbl::DIRECTION, 16, 8);
    // Nothing in the bits marks a torpedo, so the caller has to know the class. For a missile the
    // id stays 0.
    if (torpedo) s.ownerId = r.b.GetUInt16(enctbl::UID);
    // Tested before the values are coded again, so a bad number is reported as such and not as a
    // difference in the bits.
    if (!AllFinite(s.position, 3) || !AllFinite(s.velocity, 3)) return NotFinite(problem);
    if (!Exact(bits, s, WriteMissileState, problem)) return false;
    *out = s;
    return true;
}

void WriteMissileState(EncodeBuffer& o, const MissileState& s)
{
    o.PutUInt32(s.timeMs, enctbl::TIMER);
    o.PutVector3f(enctbl::POSITION_E, s.position[0], s.position[1], s.position[2]);
    // The 16 and 8 must be the same as in ReadMissileState. Its check also needs a decoded
    // velocity to code to the same bits again.
    o.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 16, 8, s.velocity[0], s.velocity[1], s.velocity[2]);
    if (s.torpedo) o.PutUInt16(s.ownerId, enctbl::UID);
}

bool ReadHitReport(const Bits& bits, WeaponHit* out, std::string* problem)
{
    StateReader r(bits);
    const int code = r.b.GetUInt8(enctbl::GETYPE);
    // Other events are turned away before their fields are read as a hit report. Empty input reads
    // as code 0 and is refused here as well.
    if (code != kHitReportEvent) {
        if (problem) *problem = "event code " + std::to_string(code) + ", not a hit report";
        return false;
    }
    WeaponHit h;
    h.weaponTimeMs = r.b.GetUInt32(enctbl::TIMER);
    h.victimNode = r.b.GetUInt16(enctbl::UID);
    h.victimObject = r.b.GetUInt16(enctbl::OID);
    h.weaponObject = r.b.GetUInt16(enctbl::OID);
    if (!Exact(bits, h, WriteHitReport, problem)) return false;
    *out = h;
    return true;
}

void WriteHitReport(EncodeBuffer& o, const WeaponHit& h)
{
    o.PutUInt8(kHitReportEvent, enctbl::GETYPE);
    o.PutUInt32(h.weaponTimeMs, enctbl::TIMER);
    o.PutUInt16(h.victimNode, enctbl::UID);
    o.PutUInt16(h.victimObject, enctbl::OID);
    o.PutUInt16(h.weaponObject, enctbl::OID);
}

bool ReadMineState(const Bits& bits, bool weaponMine, MineState* out, std::string* problem)
{
    StateReader r(bits);
    MineState s;
    s.weaponMine = weaponMine;
    ReadMotion(r, s.motion);
    if (weaponMine) {
        s.candidateNode = r.b.GetUInt16(enctbl::UID);
        s.candidateObject = r.b.GetUInt16(enctbl::OID);
    }
    // The owner's character id only when the state goes on.
    if (BitsLeft(r.b) > 0) s.ownerCharId = r.b.GetUInt32(enctbl::NONE);
    if (!MotionFinite(s.motion)) return NotFinite(problem);
    if (!Exact(bits, s, WriteMineState, problem)) return false;
    *out = s;
    return true;
}

void WriteMineState(EncodeBuffer& o, const MineState& s)
{
    WriteMotion(o, s.motion);
    // Both ids are written even without a candidate, as zeros, so the owner after them keeps its
    // place.
    if (s.weaponMine) {
        o.PutUInt16(s.candidateNode, enctbl::UID);
        o.PutUInt16(s.candidateObject, enctbl::OID);
    }
    // An owner of 0 is expressed by leaving it out. A state that spells out a zero owner is
    // therefore refused by ReadMineState, as it codes to fewer bits.
    if (s.ownerCharId != 0) o.PutUInt32(s.ownerCharId, enctbl::NONE);
}

}  // namespace krpeer
