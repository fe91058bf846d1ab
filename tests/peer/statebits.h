// What the peer's state decoders share: a read buffer over a record's bits, the object motion
// fields (time, position, velocity, orientation, spin) read, written and checked, and the
// finiteness check of received numbers.
#pragma once

#include <cmath>
#include <cstring>

#include "tests/peer/peerserver.h"

namespace krpeer {

inline bool AllFinite(const float* v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// A read buffer over a copy of the bits.
struct StateReader {
    explicit StateReader(const Bits& bits) : b(int(bits.bytes.size()) + 8)
    {
        std::memcpy(b.m_data, bits.bytes.data(), bits.bytes.size());
        b.m_len = int(bits.bytes.size());
        b.m_lastbits = bits.bits & 7;
        b.BeginRead();
    }
    void Vec(float* v, int tbl) { b.GetVector3f(&v[0], &v[1], &v[2], tbl); }
    // Whether the bits ended before everything was read.
    bool Ended() const { return BitsLeft(b) < 0; }
    EventBuf b;
};

// The motion fields of an object state, into any record with timeMs, position, velocity,
// orientation and angVelocity.
template <class M>
void ReadMotion(StateReader& r, M& m)
{
    m.timeMs = r.b.GetUInt32(enctbl::TIMER);
    r.Vec(m.position, enctbl::POSITION_E);
    r.Vec(m.velocity, enctbl::VELOCITY_E);
    r.b.GetUnitQuat4f(&m.orientation[0], &m.orientation[1], &m.orientation[2], &m.orientation[3],
                      enctbl::ORIENTATION);
    r.Vec(m.angVelocity, enctbl::ANGVELOCITY_E);
}

template <class M>
void WriteMotion(EncodeBuffer& o, const M& m)
{
    o.PutUInt32(m.timeMs, enctbl::TIMER);
    o.PutVector3f(enctbl::POSITION_E, m.position[0], m.position[1], m.position[2]);
    o.PutVector3f(enctbl::VELOCITY_E, m.velocity[0], m.velocity[1], m.velocity[2]);
    o.PutUnitQuat4f(enctbl::ORIENTATION, m.orientation[0], m.orientation[1], m.orientation[2], m.orientation[3]);
    o.PutVector3f(enctbl::ANGVELOCITY_E, m.angVelocity[0], m.angVelocity[1], m.angVelocity[2]);
}

template <class M>
bool MotionFinite(const M& m)
{
    return AllFinite(m.position, 3) && AllFinite(m.velocity, 3) && AllFinite(m.orientation, 4) &&
           AllFinite(m.angVelocity, 3);
}

}  // namespace krpeer
