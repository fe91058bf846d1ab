/*
 * Decodes three kinds of object state from a bit buffer. Each reader fills a local struct field by
 * field in wire order, then checks that the bits sufficed and that the floats are finite. The
 * caller's struct is written only after both checks, so a failed read leaves it as it was.
 */
#include "tests/peer/fencenavpowerup.h"

#include <cmath>
#include <memory>

#include "tests/peer/statebits.h"

namespace krpeer {

namespace {

// False with the reason when the bits ended before everything was read.
bool Whole(const StateReader& r, std::string* problem)
{
    if (!r.Ended()) return true;
    if (problem) *problem = "the state ends early";
    return false;
}

bool NotFinite(std::string* problem)
{
    if (problem) *problem = "a value is not finite";
    return false;
}

}  // namespace

bool ReadFenceState(const Bits& bits, FenceState* out, std::string* problem)
{
    StateReader r(bits);
    FenceState s;
    s.timeMs = r.b.GetUInt32(enctbl::TIMER);
    r.Vec(s.position, enctbl::POSITION_E);
    r.Vec(s.endOffset, enctbl::POSITION_E);
    // The ids are present only behind their flags, and the source's flag only behind the anchor's.
    // Reading them regardless would shift everything that follows; an unanchored fence keeps its
    // ids at 0.
    s.anchored = r.b.GetBool();
    if (s.anchored) {
        s.anchorNode = r.b.GetUInt16(enctbl::UID);
        s.anchorObject = r.b.GetUInt16(enctbl::OID);
        s.sourced = r.b.GetBool();
        if (s.sourced) {
            s.sourceNode = r.b.GetUInt16(enctbl::UID);
            s.sourceObject = r.b.GetUInt16(enctbl::OID);
        }
    }
    // One check after the last read covers all the reads above, and it comes first so that cut-off
    // input is reported as such and not as a bad number.
    if (!Whole(r, problem)) return false;
    if (!AllFinite(s.position, 3) || !AllFinite(s.endOffset, 3)) return NotFinite(problem);
    *out = s;
    return true;
}

bool ReadNavPointState(const Bits& bits, NavPointState* out, std::string* problem)
{
    StateReader r(bits);
    NavPointState s;
    ReadMotion(r, s.motion);
    s.radarBlip = r.b.GetInt32(enctbl::NONE);
    s.hudIcon = r.b.GetUInt32(enctbl::NONE);
    s.radius = r.b.GetFloat32(enctbl::FLOAT1_E);
    char name[256];
    r.b.GetString(name, sizeof name, enctbl::ASCII);
    s.name = name;
    if (!Whole(r, problem)) return false;
    if (!MotionFinite(s.motion) || !std::isfinite(s.radius)) return NotFinite(problem);
    *out = s;
    return true;
}

bool ReadPowerUpState(const Bits& bits, PowerUpState* out, std::string* problem)
{
    StateReader r(bits);
    PowerUpState s;
    ReadMotion(r, s.motion);
    // These two reads report failure themselves, and the first that fails skips the rest.
    if (!r.b.GetUInt32(&s.itemType, enctbl::NONE) || !r.b.GetUInt32(&s.quantity, enctbl::NONE) || !Whole(r, problem)) {
        if (problem) *problem = "the state ends early";
        return false;
    }
    if (!MotionFinite(s.motion)) return NotFinite(problem);
    *out = s;
    return true;
}

}  // namespace krpeer
