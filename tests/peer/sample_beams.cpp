/*
 * Runs a freighter that the client can shoot at, and logs what the client's beams do. SendWorld
 * adds the freighter once, Update then sends its state and later clears its wreck, and Received
 * takes the client's records and applies hits to the hull. The position is computed from the time
 * alone, unless HoldFreighterAt has pinned it through the globals that FreighterState reads. When
 * the hull reaches zero the freighter is removed and a wreck takes its place for kWreckMs.
 */
#include "tests/peer/sample_beams.h"

#include <cmath>

#include "tests/peer/samplegame.h"
#include "tests/peer/statebits.h"
#include "tests/peer/worldstates.h"

namespace krpeer {
namespace sample {

namespace {

constexpr float kTwoPi = 6.28318530718f;
// Shared by the whole process, so a hold affects each caller of FreighterState until
// ReleaseFreighter is called.
bool g_held = false;
float g_heldAt[3] = {};

std::string Pos(const float* p) { return Format("pos=%.3f,%.3f,%.3f", p[0], p[1], p[2]); }

// Appends one record to o, with the state taken at the given time. An add also names the object
// type; an update leaves it out, so the client must have received the add first.
void PutFreighter(EncodeBuffer& o, uint32_t ms, uint32_t hull, bool add)
{
    EventBuf state;
    state.BeginWrite();
    WriteShipState(state, FreighterState(ms, hull), false);
    state.EndWrite();
    if (add) PutObjectAdd(o, kWorldNode, kFreighterObject, kFreighterType, state);
    else PutObjectUpdate(o, kWorldNode, kFreighterObject, state);
}

}  // namespace

void HoldFreighterAt(const float at[3])
{
    g_held = true;
    for (int i = 0; i < 3; ++i) g_heldAt[i] = at[i];
}

// The circle follows the clock and not the held position, so the freighter jumps to wherever it
// would have been by now.
void ReleaseFreighter() { g_held = false; }

// Keeps no memory between calls: the same time, hull and hold give the same state, so a log line
// can call it again and show the position that was sent.
ShipState FreighterState(uint32_t ms, uint32_t hull)
{
    ShipState s;
    s.timeMs = ms;
    if (g_held) {
        // While held, velocity, orientation and spin keep the defaults of ShipState.
        for (int i = 0; i < 3; ++i) s.position[i] = g_heldAt[i];
    } else {
        // Round the centre, nose along the velocity (as the drones turn).
        const float w = kTwoPi / kFreighterPeriodS;
        const float phi = w * float(ms) / 1000.0f;
        s.position[0] = kFreighterCentre[0] + kFreighterRadius * std::sin(phi);
        s.position[1] = kFreighterCentre[1];
        s.position[2] = kFreighterCentre[2] + kFreighterRadius * std::cos(phi);
        // The velocity is the derivative of the position above, so the client's own prediction
        // between updates follows the circle. At time 0 the freighter is at +z from the centre and
        // moves towards +x.
        s.velocity[0] = kFreighterRadius * w * std::cos(phi);
        s.velocity[2] = -kFreighterRadius * w * std::sin(phi);
        const float heading = phi + kTwoPi / 4.0f;
        // A rotation about y by minus the heading, in half angles as quaternions need. At phi 0
        // that is a quarter turn taking -z to +x, which is the direction of the velocity.
        s.orientation[1] = -std::sin(heading / 2.0f);
        s.orientation[3] = std::cos(heading / 2.0f);
        // Negative to agree with the orientation, whose angle falls as phi grows.
        s.angVelocity[1] = -w;
        s.status = 1u;  // thrusting
    }
    s.SetHullLevel(ShipHullLevel(hull, kFreighterHull));
    s.color = 1;
    return s;
}

bool ReadBeamReport(const Bits& event, BeamReport* out)
{
    StateReader b(event);
    // Reading the type first leaves out untouched for other events. A report that is cut short
    // also returns false, but may have filled some of the fields.
    if (b.b.GetUInt8(enctbl::GETYPE) != kBeamEvent) return false;
    out->timeMs = b.b.GetUInt32(enctbl::TIMER);
    out->item = b.b.GetUInt32(enctbl::NONE);
    out->on = b.b.GetBool();
    // The struck object is present only when the beam is on, so both ids are zeroed for the other
    // case.
    out->node = out->object = 0;
    if (out->on) {
        out->node = b.b.GetUInt16(enctbl::UID);
        out->object = b.b.GetUInt16(enctbl::OID);
    }
    return !b.Ended();
}

void Beams::Log(uint64_t ms, const std::string& line)
{
    if (!m_log) return;
    std::fprintf(m_log, "%llu %s\n", static_cast<unsigned long long>(ms), line.c_str());
    // Flushed after each line, so the log is complete up to the last event even if the process
    // dies.
    std::fflush(m_log);
}

void Beams::Send(PeerServer& server, uint64_t ms, const EventBuf& records, const std::string& line)
{
    server.QueueRecords(records);
    Log(ms, line);
}

void Beams::SendWorld(PeerServer& server, uint64_t ms)
{
    // Later calls do nothing, which keeps the freighter from being added twice.
    if (m_sent) return;
    m_sent = true;
    EventBuf rec;
    rec.BeginWrite();
    PutFreighter(rec, uint32_t(ms), m_hull, true);
    rec.EndWrite();
    Send(server, ms, rec,
         Format("send add object=%d:%d type=%d freighter %s hull=%u", kWorldNode, kFreighterObject, kFreighterType,
                Pos(FreighterState(uint32_t(ms), m_hull).position).c_str(), unsigned(m_hull)));
}

// Returns true only for a hit on the freighter, including one that comes after its destruction.
// Beam records are noted and logged but return false, so the caller can still handle them.
bool Beams::Received(PeerServer& server, uint64_t ms, const ClientRecord& r)
{
    if (r.type == 1 && r.objectType == kBeamType) {
        // Remembered so that a later hit, which names only the weapon's object, can be recognised
        // as coming from a beam.
        m_beams.insert(r.object);
        Log(ms, Format("beam %d:%d fired", kPlayerNode, r.object));
        return false;
    }
    if (r.type == 2) {
        m_beams.erase(r.object);
        return false;
    }
    if (r.type != 0) return false;
    StateReader b(r.body);
    const int type = b.b.GetUInt8(enctbl::GETYPE);
    if (type == kBeamEvent) {
        BeamReport beam;
        // Reads the event again from its start, since the reader above has already consumed the
        // type.
        if (!ReadBeamReport(r.body, &beam)) {
            Log(ms, "beam event short");
        } else if (beam.on) {
            const bool freighter = beam.node == kWorldNode && beam.object == kFreighterObject;
            const char* what = beam.item == kLightningItemId  ? "lightning"
                               : beam.item == kLockBeamItemId ? "lock"
                               : beam.item == kScannerItemId  ? "scanner"
                                                              : "beam";
            Log(ms, Format("%s on item=%u struck=%d:%d%s", what, unsigned(beam.item), beam.node, beam.object,
                           freighter ? " freighter" : ""));
        } else {
            Log(ms, Format("beam off item=%u", unsigned(beam.item)));
        }
        return false;
    }
    if (type != kHitEvent) return false;
    HitReport hit;
    if (!ReadHitReport(r.body, &hit) || hit.victimNode != kWorldNode || hit.victimObject != kFreighterObject)
        return false;
    if (m_destroyed) return true;
    // A beam counts as one only until its remove record arrives; a hit after that does a quarter
    // of the damage, like any other weapon.
    const bool beam = m_beams.count(hit.weaponObject) != 0;
    const uint32_t damage = beam ? kBeamDamage : kBeamDamage / 4;
    // Stops at zero, as an unsigned subtraction would wrap: a hull of 30 hit for 50 becomes 0.
    m_hull = m_hull > damage ? m_hull - damage : 0;
    Log(ms, Format("freighter %d:%d cut by %s %d:%d damage=%u hull=%u of %u", kWorldNode, kFreighterObject,
                   beam ? "beam" : "weapon", kPlayerNode, hit.weaponObject, unsigned(damage), unsigned(m_hull),
                   unsigned(kFreighterHull)));
    // Taken after the damage, so it has the new hull level for the log and the place where a wreck
    // would appear.
    const ShipState where = FreighterState(uint32_t(ms), m_hull);
    if (m_hull > 0) {
        EventBuf rec;
        rec.BeginWrite();
        PutFreighter(rec, uint32_t(ms), m_hull, false);
        rec.EndWrite();
        Send(server, ms, rec,
             Format("send update object=%d:%d freighter hull level=%d", kWorldNode, kFreighterObject, where.HullLevel()));
        return true;
    }
    // Its end: the freighter goes, its wreck (the hull's pieces) takes its place for a while.
    m_destroyed = true;
    EventBuf gone;
    gone.BeginWrite();
    PutObjectRemove(gone, kWorldNode, kFreighterObject);
    gone.EndWrite();
    Send(server, ms, gone, Format("send remove object=%d:%d freighter destroyed", kWorldNode, kFreighterObject));
    Motion m;
    m.timeMs = uint32_t(ms);
    // Only the time and position are carried over; the rest of the motion keeps its defaults.
    for (int i = 0; i < 3; ++i) m.position[i] = where.position[i];
    EventBuf state;
    state.BeginWrite();
    WriteMotion(state, m);
    state.EndWrite();
    EventBuf wreck;
    wreck.BeginWrite();
    PutObjectAdd(wreck, kWorldNode, kFreighterWreckObject, kFreighterWreckType, state);
    wreck.EndWrite();
    Send(server, ms, wreck,
         Format("send add object=%d:%d type=%d freighter wreck %s", kWorldNode, kFreighterWreckObject,
                kFreighterWreckType, Pos(where.position).c_str()));
    m_wreckGone = ms + kWreckMs;
    return true;
}

void Beams::Update(PeerServer& server, uint64_t ms, bool updates)
{
    // No update may go out before the add from SendWorld.
    if (!m_sent) return;
    if (updates && !m_destroyed) {
        EventBuf rec;
        rec.BeginWrite();
        PutFreighter(rec, uint32_t(ms), m_hull, false);
        rec.EndWrite();
        Send(server, ms, rec,
             Format("send update object=%d:%d freighter %s", kWorldNode, kFreighterObject,
                    Pos(FreighterState(uint32_t(ms), m_hull).position).c_str()));
    }
    // Doesn't depend on updates, so the wreck goes on time even when the caller wants no state
    // sent. Zero means there is no wreck to remove.
    if (m_wreckGone && ms >= m_wreckGone) {
        m_wreckGone = 0;
        EventBuf rec;
        rec.BeginWrite();
        PutObjectRemove(rec, kWorldNode, kFreighterWreckObject);
        rec.EndWrite();
        Send(server, ms, rec, Format("send remove object=%d:%d freighter wreck", kWorldNode, kFreighterWreckObject));
    }
}

}  // namespace sample
}  // namespace krpeer
