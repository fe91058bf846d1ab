/*
 * Plays the server's side of a test scene and logs what the client sends back. Scenario::Step is
 * called repeatedly with the current time: it announces the client's user, goes through newly
 * received records, learns the numeric type ids from one of the client's events, and then adds its
 * remote objects and keeps updating them. The type ids must be known first, because an add carries
 * one and the received states are decoded by them. Positions are computed from the time since the
 * add, not accumulated from update to update.
 */
#include "tests/peer/objectscenarios.h"

#include <cmath>

#include <cstdarg>
#include <cstring>

#include "tests/peer/fencenavpowerup.h"
#include "tests/peer/statebits.h"
#include "tests/peer/weaponstates.h"

namespace krpeer {
namespace objects {

namespace {

// The leading space lets calls be chained straight onto a log line.
std::string Vec(const char* name, const float* v) { return Format(" %s=%.3f,%.3f,%.3f", name, v[0], v[1], v[2]); }

// Tries the strict hit report first. If that fails, only the event's type and bit count are
// logged, and the reason is added just for events that claim to be hit reports.
std::string DescribeEvent(const ClientRecord& r)
{
    std::string line = Format("recv event target=%08x", unsigned(r.target));
    WeaponHit h;
    std::string problem;
    // Read only when its bits are the fields coded in the layout's order and tables.
    if (ReadHitReport(r.body, &h, &problem))
        return line + Format(" hit time=%u node=%u victim=%u weapon=%u exact=1", h.weaponTimeMs, h.victimNode,
                             h.victimObject, h.weaponObject);
    // The record is const, so the buffer works on a copy of its bytes.
    Bytes bytes = r.body.bytes;
    EncodeBuffer b;
    b.SetBuffer(bytes.data(), int(bytes.size()));
    b.BeginRead();
    const int type = b.GetUInt8(enctbl::GETYPE);
    line += Format(" GETYPE=%d bits=%d", type, r.body.bits);
    if (type == kHitReportEvent) line += " hit unreadable: " + problem;
    return line;
}

}  // namespace

// Matches the whole name, case included; an unknown name returns false and leaves out unchanged.
bool ParseKind(const char* name, Kind* out)
{
    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {{"ship", Kind::kShip}, {"weapon", Kind::kWeapon}, {"powerup", Kind::kPowerUp}, {"radar", Kind::kRadar}};
    for (const auto& k : kinds) {
        if (std::strcmp(name, k.name) == 0) {
            *out = k.kind;
            return true;
        }
    }
    return false;
}

// The state depends only on the arguments, so a skipped or late update causes no drift. powerUpAt
// is read only in the last branch; the other kinds ignore it.
ShipState RemoteShip(Kind kind, uint32_t ms, uint32_t startMs, const float* powerUpAt)
{
    ShipState s;
    s.timeMs = ms;
    s.SetHullLevel(16);
    s.shield = 128;
    s.color = 3;
    // The subtraction is unsigned, so the elapsed time stays right even if the 32-bit millisecond
    // count wraps between startMs and ms.
    const float t = float(ms - startMs) / 1000.0f;
    if (kind == Kind::kShip) {
        // Sideways at 2 units a second, 60 ahead of the client's start.
        s.velocity[0] = 2.0f;
        s.position[0] = 2.0f * t;
        s.position[2] = 60.0f;
    } else if (kind == Kind::kWeapon) {
        // At rest 120 ahead, where the client's shots along +z meet it.
        s.position[2] = 120.0f;
    } else {
        // Along z at 20 a second through the power-up, from 60 before it to 60 past it and
        // back again (t from the add): a pass that a slow client frame misses is followed by
        // another.
        const float phase = std::fmod(t, 12.0f);
        const bool out = phase < 6.0f;
        s.velocity[2] = out ? 20.0f : -20.0f;
        for (int i = 0; i < 3; ++i) s.position[i] = powerUpAt[i];
        s.position[2] += out ? -60.0f + 20.0f * phase : 60.0f - 20.0f * (phase - 6.0f);
    }
    return s;
}

ShipItemState SentShipItem()
{
    ShipItemState s;
    s.connections = {501, 502, 503, 504, 505, 506};
    // The pairs repeat every six groups: g=0 gives {0,3}, g=5 gives {2,4}, g=6 gives {0,3} again.
    for (int g = 0; g < 18; ++g) s.groups.push_back({uint8_t(g % 3), uint8_t(3 + g % 2)});
    // 70000 does not fit in 16 bits (the largest is 65535), while the 16-bit field beside it is
    // set to its maximum.
    s.damage[0] = 70000;
    s.damage16[0] = 0xffff;
    s.color = 4;
    return s;
}

// type is the object's type as known from its add, or -1 when there is none. Only adds and updates
// carry a state to decode; a state of another type gets just its bit count, and one that can't be
// read gets the reason.
std::string DescribeReceived(const ClientRecord& r, int type, const Types& types)
{
    if (r.type == 0) return DescribeEvent(r);
    if (r.type == 8) return Format("recv message kind=%d", r.kind);
    const char* kind = r.type == 1 ? "add" : r.type == 2 ? "remove" : r.type == 3 ? "update" : "record";
    std::string line = Format("recv %s object=%u type=%d", kind, unsigned(r.object), type);
    if (r.type != 1 && r.type != 3) return line;
    line += Format(" bits=%d", r.body.bits);
    std::string problem;
    // A ship an item makes carries its type with bit 15 set.
    if (type >= 0 && (type & 0x7fff) == types.ship) {
        ShipState s;
        bool large = false;
        if (!ReadShipStateOfEitherSize(r.body, &s, &large, &problem)) return line + " unreadable: " + problem;
        return line + Format(" ship=%s time=%u hull=%d shield=%s color=%d", large ? "large" : "small", s.timeMs,
                             s.HullLevel(), s.hasShield ? std::to_string(s.shield).c_str() : "full", s.color) +
               Vec("pos", s.position) + Vec("vel", s.velocity);
    }
    if (type == types.missile || type == types.bolt) {
        MissileState s;
        if (!ReadMissileState(r.body, false, &s, &problem)) return line + " unreadable: " + problem;
        return line + Format(" %s time=%u", type == types.missile ? "missile" : "bolt", s.timeMs) + Vec("pos", s.position) +
               Vec("vel", s.velocity);
    }
    if (type == types.powerUp) {
        PowerUpState s;
        if (!ReadPowerUpState(r.body, &s, &problem)) return line + " unreadable: " + problem;
        return line + Format(" powerup time=%u item=%u quantity=%u", s.motion.timeMs, s.itemType, s.quantity) +
               Vec("pos", s.motion.position);
    }
    return line;
}

// Does nothing without a log file. Flushing after every line keeps the lines already written if
// the process dies.
void Scenario::Log(uint64_t ms, const std::string& line)
{
    if (!m_log) return;
    std::fprintf(m_log, "%llu %s\n", static_cast<unsigned long long>(ms), line.c_str());
    std::fflush(m_log);
}

// Sends the single remote ship as it is at ms. m_start, and for the power-up scene m_powerUpAt,
// must be set before the call since the position is derived from them.
void Scenario::SendShip(PeerServer& server, uint64_t ms, bool add)
{
    const ShipState s = RemoteShip(m_kind, uint32_t(ms), uint32_t(m_start), m_powerUpAt);
    EventBuf state;
    state.BeginWrite();
    WriteShipState(state, s, false);
    state.EndWrite();
    EventBuf rec;
    rec.BeginWrite();
    // Only the add carries the type; an update names the object alone, so the add has to go out
    // first.
    if (add) PutObjectAdd(rec, kRemoteNode, kRemoteShip, uint16_t(m_typeIds.ship), state);
    else PutObjectUpdate(rec, kRemoteNode, kRemoteShip, state);
    rec.EndWrite();
    server.QueueRecords(rec);
    Log(ms, Format("send %s object=%d:%d type=%d hull=%d shield=%d color=%d", add ? "add" : "update", kRemoteNode,
                   kRemoteShip, m_typeIds.ship, s.HullLevel(), s.shield, s.color) +
                Vec("pos", s.position));
}

// Puts all the radar objects into one record buffer, queued once. They stand still: an update
// repeats the same positions with a new time, and only adds are logged.
void Scenario::SendRadarObjects(PeerServer& server, uint64_t ms, bool add)
{
    EventBuf rec;
    rec.BeginWrite();
    for (const RadarObject& o : kRadarObjects) {
        // The third entry is the navigation point. It is told by its address, so the loop variable
        // must stay a reference; a copy would never compare equal and all entries would become
        // ships.
        const bool ship = &o != &kRadarObjects[2];
        EventBuf state;
        state.BeginWrite();
        if (ship) {
            ShipState s;
            s.timeMs = uint32_t(ms);
            s.SetHullLevel(16);
            s.shield = 128;
            s.color = 3;
            std::memcpy(s.position, o.position, sizeof s.position);
            WriteShipState(state, s, false);
        } else {
            MotionState m;
            m.timeMs = uint32_t(ms);
            std::memcpy(m.position, o.position, sizeof m.position);
            WriteMotion(state, m);
            // After the motion fields come blip, icon, radius and name, the order in which
            // ReadNavPointState takes them.
            state.PutInt32(kRadarNavPointType, enctbl::NONE);
            state.PutUInt32(0, enctbl::NONE);
            state.PutFloat32(enctbl::FLOAT1_E, 0.0f);
            state.PutString(kRadarNavPointName, enctbl::ASCII);
        }
        state.EndWrite();
        const uint16_t type = uint16_t(ship ? m_typeIds.ship : m_typeIds.navPoint);
        if (add) PutObjectAdd(rec, o.node, o.object, type, state);
        else PutObjectUpdate(rec, o.node, o.object, state);
        if (add)
            Log(ms, Format("send add object=%d:%d type=%d %s", o.node, o.object, type, ship ? "ship" : "navpoint") +
                        Vec("pos", o.position));
    }
    rec.EndWrite();
    server.QueueRecords(rec);
}

void Scenario::Step(PeerServer& server, uint64_t ms)
{
    if (!server.LoggedIn()) return;
    if (!m_userSent) {
        // The client's own node: without it the client takes no game events.
        m_userSent = true;
        EventBuf user;
        user.BeginWrite();
        user.PutString(server.Login().loginName.c_str(), enctbl::ASCII);
        user.EndWrite();
        EventBuf rec;
        rec.BeginWrite();
        PutUserAdd(rec, kClientNode, 1, user);
        rec.EndWrite();
        server.QueueRecords(rec);
        Log(ms, Format("send useradd user=%d value=1 name=%s", kClientNode, server.Login().loginName.c_str()));
    }
    // m_seen persists between steps, so each record is handled once. This relies on the list only
    // growing.
    const auto& records = server.Received().records;
    for (; m_seen < records.size(); ++m_seen) {
        const ClientRecord& r = records[m_seen];
        if (r.type != 0 && r.type != 1 && r.type != 2 && r.type != 3) continue;
        // Updates and removes are described with the type remembered here from the add.
        if (r.type == 1) m_types[r.object] = r.objectType;
        const auto known = m_types.find(r.object);
        Log(ms, DescribeReceived(r, r.type == 0 ? -1 : known == m_types.end() ? -1 : known->second, m_typeIds));
        // The ids are taken from the first types event that is long enough, in this fixed order,
        // with the navigation point's id read only in the radar scene. If the bits run out,
        // m_named stays false and a later event is tried.
        if (r.type == 0 && !m_named) {
            StateReader b(r.body);
            if (b.b.GetUInt8(enctbl::GETYPE) == kTypesEvent) {
                m_typeIds.ship = b.b.GetUInt16(enctbl::NONE);
                m_typeIds.missile = b.b.GetUInt16(enctbl::NONE);
                m_typeIds.bolt = b.b.GetUInt16(enctbl::NONE);
                m_typeIds.powerUp = b.b.GetUInt16(enctbl::NONE);
                if (m_kind == Kind::kRadar) m_typeIds.navPoint = b.b.GetUInt16(enctbl::NONE);
                m_named = !b.Ended();
                if (m_named)
                    Log(ms, Format("types ship=%d missile=%d bolt=%d powerup=%d", m_typeIds.ship, m_typeIds.missile,
                                   m_typeIds.bolt, m_typeIds.powerUp));
            }
        }
        // The client's own power-up starts this scene: its position becomes the middle of the
        // ship's path, and the ship starts 60 before it. If the state can't be read, m_shipSent
        // stays false and the next power-up add gets a try.
        if (m_kind == Kind::kPowerUp && r.type == 1 && r.objectType == m_typeIds.powerUp && !m_shipSent) {
            PowerUpState p;
            if (ReadPowerUpState(r.body, &p, nullptr)) {
                std::memcpy(m_powerUpAt, p.motion.position, sizeof m_powerUpAt);
                m_start = ms;
                m_shipSent = true;
                SendShip(server, ms, true);
                m_nextUpdate = ms + kUpdateMs / 2;
            }
        }
        // Erased only after the logging above, so that the remove's own line still shows the type.
        if (r.type == 2) m_types.erase(r.object);
    }
    // The other scenes start as soon as the type ids are known. m_shipSent makes this happen once
    // and also opens the way for the updates below.
    if (m_kind != Kind::kPowerUp && m_named && !m_shipSent) {
        m_shipSent = true;
        m_start = ms;
        if (m_kind == Kind::kRadar) SendRadarObjects(server, ms, true);
        else SendShip(server, ms, true);
        m_nextUpdate = ms + kUpdateMs;
        if (m_kind == Kind::kShip) {
            const ShipItemState item = SentShipItem();
            EventBuf state;
            state.BeginWrite();
            WriteShipItemState(state, item);
            state.EndWrite();
            EventBuf e;
            // The event is its type followed by the item state as a nested packet, which is why
            // the state is finished in its own buffer first.
            e.BeginWrite();
            e.PutUInt8(kShipItemStateEvent, enctbl::GETYPE);
            e.PutPacket(state, enctbl::STATESIZE);
            e.EndWrite();
            EventBuf rec;
            rec.BeginWrite();
            PutGameEvent(rec, 0, e);
            rec.EndWrite();
            server.QueueRecords(rec);
            Log(ms, Format("send event GETYPE=%d ship-item connections=%zu groups=%zu damage0=%u bits=%d",
                           kShipItemStateEvent, item.connections.size(), item.groups.size(), item.Damage(0),
                           state.GetBitLength()));
        }
    }
    // An update that is due waits until the server is idle. The next one is timed from now and not
    // from the missed moment, so a delay is not followed by a burst. The power-up scene updates
    // twice as often.
    if (m_shipSent && ms >= m_nextUpdate && server.Idle()) {
        const uint64_t step = m_kind == Kind::kPowerUp ? kUpdateMs / 2 : kUpdateMs;
        m_nextUpdate = ms + step;
        if (m_kind == Kind::kRadar) SendRadarObjects(server, ms, false);
        else SendShip(server, ms, false);
    }
    // The flag keeps the disconnect to one log line, however many steps follow.
    if (server.clientClosed && !m_closedLogged) {
        m_closedLogged = true;
        Log(ms, Format("recv disconnect reason=%u", unsigned(server.closeReason)));
    }
}

}  // namespace objects
}  // namespace krpeer
