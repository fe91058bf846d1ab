/*
 * Runs the mine layer from client input: ship states reaching ShipAt trigger the mine, Announced
 * stores explosions by object id, and PlayerHit looks a hit's weapon up among them to decide on a
 * seeker. Update moves the drone and removes seekers. The place set by SetMineLayerAt is shared by
 * the state builders and the class, so it has to be set before SendWorld, whose m_sent opens the
 * way for the rest. The drone's times are the server's ms; the seekers' are the client's.
 */
#include "tests/peer/sample_minelayer.h"

#include <cmath>

#include "tests/peer/samplegame.h"
#include "tests/peer/statebits.h"

namespace krpeer {
namespace sample {

namespace {

bool g_on = false;
float g_at[3] = {};

std::string Pos(const float* p) { return Format("pos=%.3f,%.3f,%.3f", p[0], p[1], p[2]); }

float Distance(const float* a, const float* b)
{
    float d2 = 0;
    for (int i = 0; i < 3; ++i) d2 += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(d2);
}

}  // namespace

void SetMineLayerAt(const float at[3])
{
    g_on = true;
    for (int i = 0; i < 3; ++i) g_at[i] = at[i];
}

// Leaves g_at as it was. Only SendWorld tests g_on, so a drone already added goes on being
// updated.
void ClearMineLayer() { g_on = false; }
bool MineLayerOn() { return g_on; }
const float* MineLayerAt() { return g_at; }

uint32_t MineLayerCharId() { return ObjectId(kWorldNode, kMineLayerObject); }

ShipState MineLayerState(uint32_t ms, bool left, uint32_t leftMs)
{
    ShipState s;
    s.timeMs = ms;
    float gone = 0;
    if (left) {
        // The signed difference turns an ms just before leftMs into a small negative number, which
        // fmax holds at 0. At 25 a second the drone is 50 further on after 2 s and stops at 150
        // after 6 s.
        const float t = float(int32_t(ms - leftMs)) / 1000.0f;
        gone = std::fmin(kLayerLeave, kLayerLeaveSpeed * std::fmax(0.0f, t));
    }
    for (int i = 0; i < 3; ++i) {
        // The heading has length 1, so the factor is a true distance: waiting, the drone is at the
        // mine's place plus (-15, 0, 20), and fully turned away at plus (-105, 0, 140).
        s.position[i] = g_at[i] + (kLayerBehind + gone) * kLayerHeading[i];
    }
    // Nose along the heading: the forward row (0, 0, 1) turned about +y by a, with
    // (-sin a, 0, cos a) the heading; the engine's row convention writes the quaternion
    // (0, sin a/2, 0, cos a/2).
    const float a = std::atan2(-kLayerHeading[0], kLayerHeading[2]);
    // For (-0.6, 0, 0.8) a is about 0.6435, which gives (0, 0.316, 0, 0.949).
    s.orientation[1] = std::sin(a / 2.0f);
    s.orientation[3] = std::cos(a / 2.0f);
    s.status = uint8_t(1u | (31u << 2));  // thrusting, full hull
    s.color = 4;
    s.shield = 255;
    return s;
}

MineState LaidMineState(uint32_t ms)
{
    MineState mine;
    mine.motion.timeMs = ms;
    for (int i = 0; i < 3; ++i) mine.motion.position[i] = g_at[i];
    mine.ownerCharId = MineLayerCharId();
    return mine;
}

void PutLaidMineAdd(EncodeBuffer& o, uint16_t object, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteMineState(state, LaidMineState(ms));
    state.EndWrite();
    PutObjectAdd(o, kPlayerNode, object, kMineType, state);
}

GuidedState SeekerState(const float* from, const float* to, uint16_t targetObject, uint32_t ms)
{
    GuidedState g;
    g.timeMs = ms;
    float d[3], len = 0;
    for (int i = 0; i < 3; ++i) {
        g.position[i] = from[i];
        d[i] = to[i] - from[i];
        len += d[i] * d[i];
    }
    len = std::sqrt(len);
    for (int i = 0; i < 3; ++i) {
        // Points closer than 1e-3 give no usable direction, so the nose falls back to +z; forward
        // keeps length 1 and the speed stays kSeekerSpeed.
        g.forward[i] = len > 1e-3f ? d[i] / len : (i == 2 ? 1.0f : 0.0f);
        g.velocity[i] = kSeekerSpeed * g.forward[i];
    }
    g.targetNode = kPlayerNode;
    g.targetObject = targetObject;
    g.ownerId = kWorldNode;
    return g;
}

void PutSeekerAdd(EncodeBuffer& o, uint16_t object, const float* from, const float* to, uint16_t targetObject,
                  uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteGuidedState(state, SeekerState(from, to, targetObject, ms));
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, object, kSeekerType, state);
}

void MineLayer::Log(uint64_t ms, const std::string& line)
{
    // Without a log only the line is dropped; Send has already queued the records.
    if (!m_log) return;
    std::fprintf(m_log, "%llu %s\n", static_cast<unsigned long long>(ms), line.c_str());
    std::fflush(m_log);
}

void MineLayer::Send(PeerServer& server, uint64_t ms, const EventBuf& records, const std::string& line)
{
    server.QueueRecords(records);
    Log(ms, line);
}

void MineLayer::SendWorld(PeerServer& server, uint64_t ms)
{
    // The drone's object id is fixed, so it is added once however often this is called.
    if (!g_on || m_sent) return;
    m_sent = true;
    const ShipState s = MineLayerState(uint32_t(ms), false, 0);
    EventBuf state;
    state.BeginWrite();
    WriteShipState(state, s, false);
    state.EndWrite();
    EventBuf rec;
    rec.BeginWrite();
    PutObjectAdd(rec, kWorldNode, kMineLayerObject, kDroneType, state);
    rec.EndWrite();
    Send(server, ms, rec,
         Format("send add object=%d:%d type=%d mine-layer %s mine-at=%.3f,%.3f,%.3f", kWorldNode, kMineLayerObject,
                kDroneType, Pos(s.position).c_str(), g_at[0], g_at[1], g_at[2]));
}

void MineLayer::Update(PeerServer& server, uint64_t ms, bool updates)
{
    if (!m_sent) return;
    if (updates) {
        const ShipState s = MineLayerState(uint32_t(ms), m_left, m_leftMs);
        EventBuf state;
        state.BeginWrite();
        WriteShipState(state, s, false);
        state.EndWrite();
        EventBuf rec;
        rec.BeginWrite();
        PutObjectUpdate(rec, kWorldNode, kMineLayerObject, state);
        rec.EndWrite();
        Send(server, ms, rec,
             Format("send update object=%d:%d mine-layer %s", kWorldNode, kMineLayerObject, Pos(s.position).c_str()));
    }
    // Runs on calls without updates too. The deadline is compared with the last ship state's time,
    // not with ms: after a hit at 70000 the seeker goes at the first Update once a state of 80000
    // or later has come. While no ship states arrive, it stays.
    for (auto it = m_seekers.begin(); it != m_seekers.end();) {
        if (m_shipMs < it->second) {
            ++it;
            continue;
        }
        EventBuf rec;
        rec.BeginWrite();
        PutObjectRemove(rec, kWorldNode, it->first);
        rec.EndWrite();
        Send(server, ms, rec, Format("send remove object=%d:%d seeker timed out", kWorldNode, it->first));
        // erase gives the next entry, so the loop must not advance again here.
        it = m_seekers.erase(it);
    }
}

void MineLayer::ShipAt(PeerServer& server, uint64_t ms, uint16_t object, const ShipState& ship)
{
    // Kept even before the drone is added, since PlayerHit aims at this position and Update times
    // the seekers by it.
    m_shipSeen = true;
    m_shipMs = ship.timeMs;
    for (int i = 0; i < 3; ++i) m_shipAt[i] = ship.position[i];
    if (!m_sent) return;
    const float d = Distance(ship.position, g_at);
    // The gap between the two distances keeps a ship hovering near the edge from drawing mine
    // after mine: 450, 240, 300, 240 lays one, and only a state beyond 400 arms the next.
    if (d > kLayRearm) {
        if (!m_armed) {
            // Back to its wait for the next pass.
            m_armed = true;
            m_left = false;
            Log(ms, Format("mine-layer %d:%d waits again", kWorldNode, kMineLayerObject));
        }
        return;
    }
    if (!m_armed || d > kLayReach) return;
    m_armed = false;
    m_left = true;
    // Server time, the clock Update later passes to MineLayerState.
    m_leftMs = uint32_t(ms);
    const uint16_t id = m_nextMine++;
    EventBuf rec;
    rec.BeginWrite();
    PutLaidMineAdd(rec, id, uint32_t(ms));
    rec.EndWrite();
    Send(server, ms, rec,
         Format("send add object=%d:%d type=%d mine owner=%u laid by %d:%d for %d:%d at %.1f m %s", kPlayerNode, id,
                kMineType, unsigned(MineLayerCharId()), kWorldNode, kMineLayerObject, kPlayerNode, object, d,
                Pos(g_at).c_str()));
}

void MineLayer::Announced(const Bits& event)
{
    ExplosionAnnouncement a;
    // A later announcement for the same object id replaces the earlier one; an event that can't be
    // read changes nothing.
    if (ReadExplosionAnnouncement(event, &a)) m_explosions[a.object] = a;
}

void MineLayer::PlayerHit(PeerServer& server, uint64_t ms, uint32_t hitTimeMs, uint16_t victimObject,
                          uint16_t weaponObject)
{
    auto found = m_explosions.find(weaponObject);
    // Hits by other weapons end here: the explosion has to be known already, so its announcement
    // must come before the hit report, and its value must be the drone's character id.
    if (!m_sent || found == m_explosions.end() || found->second.value != MineLayerCharId()) return;
    Log(ms, Format("player %d:%d hit by the mine of mine-layer %d:%d (explosion %d:%d %s)", kPlayerNode, victimObject,
                   kWorldNode, kMineLayerObject, found->second.node, found->second.object,
                   Pos(found->second.position).c_str()));
    // One explosion gets one seeker, though each matching hit is logged. Looking up a new id
    // inserts false, and a hit before any ship state leaves it false, so a later hit can still be
    // answered.
    if (m_answered[weaponObject] || !m_shipSeen) return;
    m_answered[weaponObject] = true;
    // The drone's answer: a seeker from where it is at the ship.
    const ShipState s = MineLayerState(uint32_t(ms), m_left, m_leftMs);
    const uint16_t id = m_nextSeeker++;
    EventBuf rec;
    rec.BeginWrite();
    PutSeekerAdd(rec, id, s.position, m_shipAt, victimObject, hitTimeMs);
    rec.EndWrite();
    Send(server, ms, rec,
         Format("send add object=%d:%d type=%d seeker of mine-layer %d:%d target=%d:%d %s", kWorldNode, id, kSeekerType,
                kWorldNode, kMineLayerObject, kPlayerNode, victimObject, Pos(s.position).c_str()));
    m_seekers[id] = uint64_t(hitTimeMs) + kSeekerMs;
}

}  // namespace sample
}  // namespace krpeer
