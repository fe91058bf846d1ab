#include "tests/peer/fencenavpowerup.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace krpeer {

namespace {

bool AllFinite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// A reader over a copy of the bits.
struct Reader {
    explicit Reader(const Bits& bits) : b(int(bits.bytes.size()) + 8)
    {
        std::memcpy(b.m_data, bits.bytes.data(), bits.bytes.size());
        b.m_len = int(bits.bytes.size());
        b.m_lastbits = bits.bits & 7;
        b.BeginRead();
    }
    void Vec(float* v, int tbl) { b.GetVector3f(&v[0], &v[1], &v[2], tbl); }
    void Motion(MotionState& m)
    {
        m.timeMs = b.GetUInt32(enctbl::TIMER);
        Vec(m.position, enctbl::POSITION_E);
        Vec(m.velocity, enctbl::VELOCITY_E);
        b.GetUnitQuat4f(&m.orientation[0], &m.orientation[1], &m.orientation[2], &m.orientation[3],
                        enctbl::ORIENTATION);
        Vec(m.angVelocity, enctbl::ANGVELOCITY_E);
    }
    // False with the reason when the bits ended before everything was read.
    bool Whole(std::string* problem)
    {
        if (BitsLeft(b) >= 0) return true;
        if (problem) *problem = "the state ends early";
        return false;
    }
    EventBuf b;
};

bool MotionFinite(const MotionState& m)
{
    return AllFinite(m.position, 3) && AllFinite(m.velocity, 3) && AllFinite(m.orientation, 4) &&
           AllFinite(m.angVelocity, 3);
}

bool NotFinite(std::string* problem)
{
    if (problem) *problem = "a value is not finite";
    return false;
}

}  // namespace

bool ReadFenceState(const Bits& bits, FenceState* out, std::string* problem)
{
    Reader r(bits);
    FenceState s;
    s.timeMs = r.b.GetUInt32(enctbl::TIMER);
    r.Vec(s.position, enctbl::POSITION_E);
    r.Vec(s.endOffset, enctbl::POSITION_E);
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
    if (!r.Whole(problem)) return false;
    if (!AllFinite(s.position, 3) || !AllFinite(s.endOffset, 3)) return NotFinite(problem);
    *out = s;
    return true;
}

bool ReadNavPointState(const Bits& bits, NavPointState* out, std::string* problem)
{
    Reader r(bits);
    NavPointState s;
    r.Motion(s.motion);
    s.radarBlip = r.b.GetInt32(enctbl::NONE);
    s.hudIcon = r.b.GetUInt32(enctbl::NONE);
    s.radius = r.b.GetFloat32(enctbl::FLOAT1_E);
    char name[256];
    r.b.GetString(name, sizeof name, enctbl::ASCII);
    s.name = name;
    if (!r.Whole(problem)) return false;
    if (!MotionFinite(s.motion) || !std::isfinite(s.radius)) return NotFinite(problem);
    *out = s;
    return true;
}

bool ReadPowerUpState(const Bits& bits, PowerUpState* out, std::string* problem)
{
    Reader r(bits);
    PowerUpState s;
    r.Motion(s.motion);
    if (!r.b.GetUInt32(&s.itemType, enctbl::NONE) || !r.b.GetUInt32(&s.quantity, enctbl::NONE) || !r.Whole(problem)) {
        if (problem) *problem = "the state ends early";
        return false;
    }
    if (!MotionFinite(s.motion)) return NotFinite(problem);
    *out = s;
    return true;
}

}  // namespace krpeer
