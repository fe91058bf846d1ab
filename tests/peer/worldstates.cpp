/*
 * Turns station, n-gon and zone states into bits and back, in the field order the two sides share.
 * A reader takes all its fields first, then checks once that the data did not run out and that the
 * numbers are finite, and only then assigns the result. Optional fields are not marked in the
 * bits: the caller says whether they are there, and the struct keeps that answer so the writer
 * repeats the same layout.
 */
#include "tests/peer/worldstates.h"

#include <cmath>

#include "tests/peer/statebits.h"

namespace krpeer {

namespace {

bool Fail(std::string* problem, const char* why)
{
    if (problem) *problem = why;
    return false;
}

}  // namespace

bool ReadStationState(const Bits& bits, bool hasHitPoints, StationState* out, std::string* problem)
{
    StateReader r(bits);
    StationState s;
    ReadMotion(r, s.motion);
    r.Vec(s.color, enctbl::FLOAT1_E);
    s.hasHitPoints = hasHitPoints;
    if (hasHitPoints) s.hitPoints = r.b.GetUInt8(enctbl::NONE);
    // One check after the last read is enough, since running out earlier still shows here. It
    // comes before the test for finite numbers, so a short state is reported as short.
    if (r.Ended()) return Fail(problem, "the station state ends early");
    if (!MotionFinite(s.motion) || !AllFinite(s.color, 3)) return Fail(problem, "a number is not finite");
    *out = s;
    return true;
}

void WriteStationState(EncodeBuffer& o, const StationState& s)
{
    WriteMotion(o, s.motion);
    o.PutVector3f(enctbl::FLOAT1_E, s.color[0], s.color[1], s.color[2]);
    if (s.hasHitPoints) o.PutUInt8(s.hitPoints, enctbl::NONE);
}

bool ReadNGonState(const Bits& bits, NGonState* out, std::string* problem)
{
    StateReader r(bits);
    NGonState s;
    s.timeMs = r.b.GetUInt32(enctbl::TIMER);
    std::array<float, 3> v{};
    r.Vec(v.data(), enctbl::POSITION_E);
    s.vertices.push_back(v);
    for (uint8_t& c : s.color) c = r.b.GetUInt8(enctbl::NONE);
    // The count includes vertex 0, which was already read ahead of the colour. A count of 20 means
    // 19 more vertices; 0 and 1 both mean none.
    const uint16_t count = r.b.GetUInt16(enctbl::NONE);
    for (int i = 1; i < count; i++) {
        r.Vec(v.data(), enctbl::POSITION_E);
        s.vertices.push_back(v);
    }
    if (r.Ended()) return Fail(problem, "the n-gon state ends early");
    for (const auto& p : s.vertices)
        if (!AllFinite(p.data(), 3)) return Fail(problem, "a number is not finite");
    *out = s;
    return true;
}

void WriteNGonState(EncodeBuffer& o, const NGonState& s)
{
    o.PutUInt32(s.timeMs, enctbl::TIMER);
    // An n-gon without vertices still needs the first position in its layout: it sends the origin
    // and a count of 0, and reads back as one vertex at the origin.
    const std::array<float, 3> first = s.vertices.empty() ? std::array<float, 3>{} : s.vertices[0];
    o.PutVector3f(enctbl::POSITION_E, first[0], first[1], first[2]);
    for (uint8_t c : s.color) o.PutUInt8(c, enctbl::NONE);
    o.PutUInt16(uint16_t(s.vertices.size()), enctbl::NONE);
    for (size_t i = 1; i < s.vertices.size(); i++)
        o.PutVector3f(enctbl::POSITION_E, s.vertices[i][0], s.vertices[i][1], s.vertices[i][2]);
}

bool ReadZoneState(const Bits& bits, bool script, ZoneState* out, std::string* problem)
{
    StateReader r(bits);
    ZoneState s;
    ReadMotion(r, s.motion);
    r.Vec(s.halfExtents, enctbl::FLOAT1_E);
    s.script = script;
    // For a server zone no flag is read and sphere stays false.
    if (script) s.sphere = r.b.GetBool();
    if (r.Ended()) return Fail(problem, "the zone state ends early");
    if (!MotionFinite(s.motion) || !AllFinite(s.halfExtents, 3)) return Fail(problem, "a number is not finite");
    *out = s;
    return true;
}

void WriteZoneState(EncodeBuffer& o, const ZoneState& s)
{
    WriteMotion(o, s.motion);
    o.PutVector3f(enctbl::FLOAT1_E, s.halfExtents[0], s.halfExtents[1], s.halfExtents[2]);
    if (s.script) o.PutBool(s.sphere);
}

}  // namespace krpeer
