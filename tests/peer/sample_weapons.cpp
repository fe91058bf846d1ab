/*
 * Reads and writes the explosion announcements, guided missile states and mine drops of a client,
 * words them for the log, and answers a mine drop with a mine behind the ship. A reader fills a
 * local record, codes it again with the matching writer to learn whether the input held every
 * field, and copies it out once that has passed. Launchers joins these for one session: ShipAt
 * must have stored a ship state before Drop can place a mine, and Announced must have stored an
 * explosion before AreaDamage can name it.
 */
#include "tests/peer/sample_weapons.h"

#include "tests/peer/samplegame.h"

#include "tests/peer/statebits.h"
#include "tests/peer/weaponstates.h"

namespace krpeer {
namespace sample {

namespace {

std::string Pos(const float* p) { return Format("pos=%.3f,%.3f,%.3f", p[0], p[1], p[2]); }

// The reads answer zeros past the end of the data without telling: the event held every field
// when the values coded again take no more bits than it has.
template <class S>
bool Whole(const Bits& bits, const S& s, void (*write)(EncodeBuffer&, const S&))
{
    EventBuf again;
    again.BeginWrite();
    write(again, s);
    again.EndWrite();
    // The test is "no more bits", not "the same bits", so an event with further bits after its
    // last field still counts as whole.
    return BitsOf(again).bits <= bits.bits;
}

}  // namespace

std::string DescribeLauncherEvent(const Bits& event)
{
    ExplosionAnnouncement a;
    MineDrop d;
    // Both readers check the event code themselves, so their order does not matter. The code is
    // read again below to tell an event of another kind from one of these two that failed to read;
    // a position that is not finite is therefore logged as short too.
    if (ReadExplosionAnnouncement(event, &a))
        return Format(" explosion object=%d:%d type=%d %s value=%u", a.node, a.object, a.type, Pos(a.position).c_str(),
                      unsigned(a.value));
    if (ReadMineDrop(event, &d))
        return Format(" mine-drop item=%u count=%u type=%u", unsigned(d.item), unsigned(d.count), unsigned(d.type));
    StateReader b(event);
    const int type = b.b.GetUInt8(enctbl::GETYPE);
    if (type == kExplosionEvent) return " explosion short";
    if (type == kMineDropEvent) return " mine-drop short";
    return "";
}

bool ReadExplosionAnnouncement(const Bits& event, ExplosionAnnouncement* out)
{
    StateReader b(event);
    if (b.b.GetUInt8(enctbl::GETYPE) != kExplosionEvent) return false;
    ExplosionAnnouncement a;
    a.node = b.b.GetUInt16(enctbl::UID);
    a.object = b.b.GetUInt16(enctbl::OID);
    a.type = b.b.GetUInt16(enctbl::OTYPE);
    b.Vec(a.position, enctbl::POSITION_E);
    b.b.GetUnitQuatQ4f(&a.orientation[0], &a.orientation[1], &a.orientation[2], &a.orientation[3], enctbl::ORIENTATION,
                       7);
    a.value = b.b.GetUInt32(enctbl::NONE);
    // The caller's record is written after this test, so it keeps its old values when the read
    // fails.
    if (b.Ended() || !AllFinite(a.position, 3) || !Whole(event, a, WriteExplosionAnnouncement)) return false;
    *out = a;
    return true;
}

void WriteExplosionAnnouncement(EncodeBuffer& o, const ExplosionAnnouncement& a)
{
    o.PutUInt8(kExplosionEvent, enctbl::GETYPE);
    o.PutUInt16(a.node, enctbl::UID);
    o.PutUInt16(a.object, enctbl::OID);
    o.PutUInt16(a.type, enctbl::OTYPE);
    o.PutVector3f(enctbl::POSITION_E, a.position[0], a.position[1], a.position[2]);
    o.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, a.orientation[0], a.orientation[1], a.orientation[2], a.orientation[3]);
    o.PutUInt32(a.value, enctbl::NONE);
}

bool ReadGuidedState(const Bits& bits, GuidedState* out)
{
    StateReader b(bits);
    GuidedState g;
    g.timeMs = b.b.GetUInt32(enctbl::TIMER);
    b.Vec(g.position, enctbl::POSITION_E);
    b.b.GetVectorQ3f(&g.velocity[0], &g.velocity[1], &g.velocity[2], enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8);
    b.b.GetUnitVectorQ3f(&g.forward[0], &g.forward[1], &g.forward[2], enctbl::DIRECTION, 8);
    g.targetNode = b.b.GetUInt16(enctbl::UID);
    g.targetObject = b.b.GetUInt16(enctbl::OID);
    g.ownerId = b.b.GetUInt16(enctbl::UID);
    if (b.Ended() || !AllFinite(g.position, 3) || !AllFinite(g.velocity, 3) || !AllFinite(g.forward, 3)) return false;
    // Here the recoded bits must equal the input. A state has no code of its own to know it by,
    // and DescribeGuided is tried on states of other kinds, so a looser test would take some of
    // them for missiles.
    EventBuf again;
    again.BeginWrite();
    WriteGuidedState(again, g);
    again.EndWrite();
    if (!(BitsOf(again) == bits)) return false;
    *out = g;
    return true;
}

void WriteGuidedState(EncodeBuffer& o, const GuidedState& g)
{
    o.PutUInt32(g.timeMs, enctbl::TIMER);
    o.PutVector3f(enctbl::POSITION_E, g.position[0], g.position[1], g.position[2]);
    o.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, g.velocity[0], g.velocity[1], g.velocity[2]);
    o.PutUnitVectorQ3f(enctbl::DIRECTION, 8, g.forward[0], g.forward[1], g.forward[2]);
    o.PutUInt16(g.targetNode, enctbl::UID);
    o.PutUInt16(g.targetObject, enctbl::OID);
    o.PutUInt16(g.ownerId, enctbl::UID);
}

std::string DescribeGuided(const Bits& bits)
{
    GuidedState g;
    if (!ReadGuidedState(bits, &g)) return "";
    return Format(" guided %s vel=%.1f,%.1f,%.1f target=%d:%d", Pos(g.position).c_str(), g.velocity[0], g.velocity[1],
                  g.velocity[2], g.targetNode, g.targetObject);
}

bool ReadMineDrop(const Bits& event, MineDrop* out)
{
    StateReader b(event);
    if (b.b.GetUInt8(enctbl::GETYPE) != kMineDropEvent) return false;
    MineDrop d;
    d.item = b.b.GetUInt32(enctbl::NONE);
    d.count = b.b.GetUInt32(enctbl::NONE);
    d.type = b.b.GetUInt32(enctbl::NONE);
    if (b.Ended() || !Whole(event, d, WriteMineDrop)) return false;
    *out = d;
    return true;
}

void WriteMineDrop(EncodeBuffer& o, const MineDrop& d)
{
    o.PutUInt8(kMineDropEvent, enctbl::GETYPE);
    o.PutUInt32(d.item, enctbl::NONE);
    o.PutUInt32(d.count, enctbl::NONE);
    o.PutUInt32(d.type, enctbl::NONE);
}

void MineDropPoint(const ShipState& ship, float* at)
{
    // The ship's forward axis: the third row of its rotation matrix.
    const float x = ship.orientation[0], y = ship.orientation[1], z = ship.orientation[2], w = ship.orientation[3];
    // Holds for a unit quaternion; nothing normalises it here. The identity (0, 0, 0, 1) gives (0,
    // 0, 1), so the mine lies at z - 20; a half turn about y, (0, 1, 0, 0), gives (0, 0, -1) and
    // the mine lies at z + 20.
    const float forward[3] = {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)};
    for (int i = 0; i < 3; ++i) at[i] = ship.position[i] - kMineBehind * forward[i];
}

void PutMineAdd(EncodeBuffer& o, uint16_t object, uint16_t type, const float* at, uint32_t ms)
{
    // A plain mine's state: the motion fields; no owner's character id (none is sent for 0).
    MineState mine;
    mine.motion.timeMs = ms;
    for (int i = 0; i < 3; ++i) mine.motion.position[i] = at[i];
    EventBuf state;
    state.BeginWrite();
    WriteMineState(state, mine);
    state.EndWrite();
    PutObjectAdd(o, kPlayerNode, object, type, state);
}

void Launchers::ShipAt(const ShipState& ship)
{
    m_ship = ship;
    m_shipSeen = true;
}

bool Launchers::Drop(const Bits& event, uint32_t ms, EncodeBuffer& o, std::string* line)
{
    MineDrop drop;
    // The request's type is 32 bits wide and the object add takes 16: without the limit the cast
    // below would turn 0x10001 into type 1. The limit also keeps bit 15 clear, which
    // Scenario::Step masks off when it compares types.
    if (!ReadMineDrop(event, &drop) || drop.type > 0x7fff) {
        *line = "mine drop damaged";
        return false;
    }
    if (!m_shipSeen) {
        *line = "mine drop before any state of the ship";
        return false;
    }
    float at[3];
    MineDropPoint(m_ship, at);
    // Taken after both refusals, so a refused request uses up no id: the first mine sent is 40000,
    // the next 40001.
    const uint16_t id = m_nextMine++;
    PutMineAdd(o, id, uint16_t(drop.type), at, ms);
    *line = Format("send add object=%d:%d type=%u mine item=%u %s", kPlayerNode, id, unsigned(drop.type),
                   unsigned(drop.item), Pos(at).c_str());
    return true;
}

bool Launchers::Announced(const Bits& event)
{
    ExplosionAnnouncement a;
    if (!ReadExplosionAnnouncement(event, &a)) return false;
    // The key is the object id alone because a hit report names its weapon without a node. A
    // second announcement of the same id replaces the first, and entries stay for the life of the
    // object, so late hits are still matched.
    m_explosions[a.object] = a;
    return true;
}

std::string Launchers::AreaDamage(uint16_t weaponObject) const
{
    auto found = m_explosions.find(weaponObject);
    if (found == m_explosions.end()) return "";
    return Format(" area damage of explosion %d:%d type=%d", found->second.node, found->second.object,
                  found->second.type);
}

}  // namespace sample
}  // namespace krpeer
