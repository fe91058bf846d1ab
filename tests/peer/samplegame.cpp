/*
 * Plays the server's side of the sample sector: it builds the ship grant, the world's objects and
 * the answers, decodes what the client sends, and logs both directions. Scenario::Step drives it
 * and is called repeatedly with the current time; a call works through the records that came since
 * the last one, then sends due updates and removes expired explosions. The Put functions write
 * into a buffer that the caller opens and closes, and Scenario::Send queues and logs it. Drone
 * positions are computed from the time and the watch state, which belongs to the process and not
 * to a Scenario.
 */
#include "tests/peer/samplegame.h"

#include <cmath>
#include <cstdarg>

#include "tests/peer/sample_storm.h"
#include "tests/peer/sample_models.h"
#include "tests/peer/sample_ngon.h"
#include "tests/peer/sample_ships.h"
#include "tests/peer/statebits.h"

namespace krpeer {
namespace sample {

namespace {

constexpr float kTwoPi = 6.28318530718f;

std::string Pos(const float* p) { return Format("pos=%.3f,%.3f,%.3f", p[0], p[1], p[2]); }

// Opens the buffer and writes the code, which the readers expect first. The caller adds the fields
// and calls EndWrite before handing the buffer to PutGameEvent.
void Event(EventBuf& e, EventType type)
{
    e.BeginWrite();
    e.PutUInt8(type, enctbl::GETYPE);
}

void Motion0(Motion& m, const float* at, uint32_t ms)
{
    m.timeMs = ms;
    for (int i = 0; i < 3; ++i) m.position[i] = at[i];
}

// Drone 0 is in one of three modes: free (both flags false), held, or woken. HoldWatchAt leaves
// the woken flag as it is, so both can be set; DroneState asks for held first, and held wins.
float g_watchCentre[3] = {kWatchCentre[0], kWatchCentre[1], kWatchCentre[2]};
bool g_watchHeld = false;
float g_watchPhase = 0.0f;
bool g_watchWoken = false;
uint32_t g_wokenMs = 0;

}  // namespace

void SetWatchCentre(const float at[3])
{
    for (int i = 0; i < 3; ++i) g_watchCentre[i] = at[i];
}

// The pointer is to the shared array itself, so a later SetWatchCentre changes what an earlier
// caller sees through it.
const float* WatchCentre() { return g_watchCentre; }

void HoldWatchAt(float radians)
{
    g_watchHeld = true;
    g_watchPhase = radians;
}

// Back to the free mode, where the angle comes from the time alone: the drone jumps to where it
// would be had it not been held. WakeWatch is the way to go on from the held place without a jump.
void ReleaseWatch()
{
    g_watchHeld = false;
    g_watchWoken = false;
}

void WakeWatch(uint32_t ms)
{
    // Step calls this for each mine it sends. Only the first call after a hold may set the start
    // time; a later one would move g_wokenMs forward and throw the drone back to the place where
    // it was held.
    if (!g_watchHeld) return;
    g_watchHeld = false;
    g_watchWoken = true;
    g_wokenMs = ms;
}

// Keeps nothing between calls: the same drone, time and watch state give the same result. The add,
// the update, its log line and the explosion each call this afresh and agree because of that.
ShipState DroneState(int drone, uint32_t ms)
{
    // A watching drone held at one place of its circle stands still there, turned as it would
    // pass that place.
    const bool held = drone == 0 && g_watchHeld;
    // A zero rate makes both the velocity and the spin below zero, while phi still gives the drone
    // its place and heading.
    const float w = held ? 0.0f : kTwoPi / kCirclePeriodS;
    // A woken watch goes round from the place where it was held.
    const bool woken = drone == 0 && g_watchWoken;
    // The elapsed time is subtracted unsigned and read as signed, so it stays right when the
    // 32-bit clock wraps, and a time just before the waking gives a small negative step: 900 -
    // 1000 is -100 ms and not some 4.29 billion. The free drones are spread evenly, each 1/kDrones
    // of a turn after the one before.
    const float phi = held    ? g_watchPhase
                      : woken ? g_watchPhase + w * float(int32_t(ms - g_wokenMs)) / 1000.0f
                              : kTwoPi * float(drone) / float(kDrones) + w * float(ms) / 1000.0f;
    // The first drone on its watch ahead of the start point, the others on the wide circle.
    const float* centre = drone == 0 ? WatchCentre() : kCircleCentre;
    const float radius = drone == 0 ? kWatchRadius : kCircleRadius;
    ShipState s;
    s.timeMs = ms;
    // The angle runs from +z towards +x: at phi 0 the drone is at centre z + radius and moves
    // towards +x. The velocity below is the exact derivative of this position, so the two must be
    // changed together.
    s.position[0] = centre[0] + radius * std::sin(phi);
    s.position[1] = centre[1];
    s.position[2] = centre[2] + radius * std::cos(phi);
    s.velocity[0] = radius * w * std::cos(phi);
    s.velocity[2] = -radius * w * std::sin(phi);
    // Nose along the velocity: the forward row (0, 0, 1) turned about +y by phi + 90 degrees,
    // which the engine's row convention writes as the quaternion of the opposite angle.
    const float heading = phi + kTwoPi / 4.0f;
    // At phi 0 the heading is 90 degrees, which gives y = -0.707 and w = 0.707. The forward row's
    // x, 2 * (x * z - w * y), is then 1: the nose points to +x, the way the drone moves. The spin
    // below has its sign reversed for the same reason.
    s.orientation[1] = -std::sin(heading / 2.0f);
    s.orientation[3] = std::cos(heading / 2.0f);
    s.angVelocity[1] = -w;
    // Bit 0 is the thrust flag and the hull level starts at bit 2, so this is 1 + 124 = 125.
    s.status = uint8_t(1u | (31u << 2));  // thrusting, full hull
    // The colours repeat as 3, 4, 5 in the order of the drones.
    s.color = uint8_t(3 + drone % 3);
    s.shield = 255;
    return s;
}

StationState Station(uint32_t ms)
{
    StationState s;
    Motion0(s.motion, kStationAt, ms);
    s.color[0] = 0.7f;
    s.color[1] = 0.72f;
    s.color[2] = 0.8f;
    return s;
}

ZoneState DockZone(uint32_t ms)
{
    ZoneState z;
    Motion0(z.motion, kZoneAt, ms);
    for (float& h : z.halfExtents) h = kZoneHalf;
    z.script = true;
    return z;
}

ShipItemState ShipItem()
{
    ShipItemState s;
    // Port 0 is the engine's, port 1 the power cell's (the ship's ports in their order: the
    // engine, the cells, then the weapon ports); the laser is not placed: the scripts connect it
    // to its default location, the gun port.
    s.connections = {kEngineItemId, kCellItemId};
    s.color = 2;
    return s;
}

void PutPlayerUserAdd(EncodeBuffer& o, const std::string& name)
{
    EventBuf user;
    user.BeginWrite();
    user.PutString(name.c_str(), enctbl::ASCII);
    user.EndWrite();
    // Value 1: this user is the client itself.
    PutUserAdd(o, kPlayerNode, 1, user);
}

void PutShipGrant(EncodeBuffer& o)
{
    EventBuf e;
    Event(e, kShipGrant);
    e.PutUInt32(kShipItemId, enctbl::NONE);
    e.PutString(kShipItemName, enctbl::ASCII);
    e.PutVector3f(enctbl::POSITION_E, kStart[0], kStart[1], kStart[2]);
    const struct {
        uint32_t id;
        const char* name;
    } addons[] = {{kEngineItemId, kEngineItemName}, {kCellItemId, kCellItemName}, {kLaserItemId, kLaserItemName},
                  {kBeamGunItemId, kBeamGunItemName}, {kLightningItemId, kLightningItemName},
                  {kLockBeamItemId, kLockBeamItemName}, {kScannerItemId, kScannerItemName}};
    const size_t launchers = sizeof kLauncherItems / sizeof kLauncherItems[0];
    // The count must match the entries the two loops below write, or the fields after them are
    // read from the wrong place. Taking it from both tables keeps it right when an entry is added
    // to either; now it is 7 + 3 = 10. It is sent as one byte, so the sum may not pass 255.
    e.PutUInt8(uint8_t(sizeof addons / sizeof addons[0] + launchers), enctbl::NONE);
    for (const auto& a : addons) {
        e.PutUInt32(a.id, enctbl::NONE);
        e.PutString(a.name, enctbl::ASCII);
    }
    for (const LauncherItem& a : kLauncherItems) {
        e.PutUInt32(a.id, enctbl::NONE);
        e.PutString(a.name, enctbl::ASCII);
    }
    // The state is finished in a buffer of its own and then put into the event as a packet. Its
    // ports name the engine and the cell by item id, so both have to be among the add-ons listed
    // above.
    EventBuf state;
    state.BeginWrite();
    WriteShipItemState(state, ShipItem());
    state.EndWrite();
    e.PutPacket(state, enctbl::STATESIZE);
    e.EndWrite();
    PutGameEvent(o, 0, e);
}

void PutStationAdd(EncodeBuffer& o, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteStationState(state, Station(ms));
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, kStationObject, kStationType, state);
}

void PutZoneAdd(EncodeBuffer& o, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteZoneState(state, DockZone(ms));
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, kZoneObject, kZoneType, state);
}

// The object id is kFirstDrone plus the index. The update and the remove use the same sum and
// Scenario::Hit undoes it, so the four have to change together.
void PutDroneAdd(EncodeBuffer& o, int drone, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteShipState(state, DroneState(drone, ms), false);
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, uint16_t(kFirstDrone + drone), kDroneType, state);
}

void PutDroneUpdate(EncodeBuffer& o, int drone, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteShipState(state, DroneState(drone, ms), false);
    state.EndWrite();
    PutObjectUpdate(o, kWorldNode, uint16_t(kFirstDrone + drone), state);
}

void PutDockAnswer(EncodeBuffer& o, bool docked)
{
    EventBuf e;
    Event(e, kDockAnswer);
    e.PutBool(docked);
    e.PutString(kStationName, enctbl::ASCII);
    e.EndWrite();
    PutGameEvent(o, 0, e);
}

void PutLaunchAnswer(EncodeBuffer& o)
{
    EventBuf e;
    Event(e, kLaunchAnswer);
    // Twice the half extent puts the point one half extent beyond the zone's top and beyond its -z
    // face, so the ship starts outside the docking zone. With a half extent of 10 it would be 20
    // from the centre on each of these two axes, 10 past the face.
    const float at[3] = {kZoneAt[0], kZoneAt[1] + 2.0f * kZoneHalf, kZoneAt[2] - 2.0f * kZoneHalf};
    e.PutVector3f(enctbl::POSITION_E, at[0], at[1], at[2]);
    e.EndWrite();
    PutGameEvent(o, 0, e);
}

// Rounds is the new total, not an amount to add. The item is named by its id alone, and the
// Lancer's laser has the same id as the start ship's, so the message fits either ship.
void PutLaserState(EncodeBuffer& o, int32_t rounds)
{
    EventBuf e;
    Event(e, kItemState);
    e.PutUInt32(kLaserItemId, enctbl::NONE);
    // An add-on item's state: its ammunition.
    EventBuf state;
    state.BeginWrite();
    state.PutInt32(rounds, enctbl::NONE);
    state.EndWrite();
    e.PutPacket(state, enctbl::STATESIZE);
    e.EndWrite();
    PutGameEvent(o, 0, e);
}

// Fills *out as it reads, so after a false return the record may be partly set and must not be
// used. The weapon comes as an object id without a node; DescribeReceived shows it as one of the
// player's node.
bool ReadHitReport(const Bits& event, HitReport* out)
{
    StateReader b(event);
    if (b.b.GetUInt8(enctbl::GETYPE) != kHitEvent) return false;
    out->timeMs = b.b.GetUInt32(enctbl::TIMER);
    out->victimNode = b.b.GetUInt16(enctbl::UID);
    out->victimObject = b.b.GetUInt16(enctbl::OID);
    out->weaponObject = b.b.GetUInt16(enctbl::OID);
    return !b.Ended();
}

void PutDroneRemove(EncodeBuffer& o, int drone) { PutObjectRemove(o, kWorldNode, uint16_t(kFirstDrone + drone)); }

void PutExplosionAdd(EncodeBuffer& o, uint16_t object, const float* at, uint32_t ms)
{
    Motion m;
    Motion0(m, at, ms);
    EventBuf state;
    state.BeginWrite();
    WriteMotion(state, m);
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, object, kExplosionType, state);
}

void PutNavPointAdd(EncodeBuffer& o, uint32_t ms)
{
    Motion m;
    Motion0(m, kNavPointAt, ms);
    EventBuf state;
    state.BeginWrite();
    WriteMotion(state, m);
    state.PutInt32(kNavPointBlip, enctbl::NONE);
    state.PutUInt32(0, enctbl::NONE);  // the first HUD icon
    state.PutFloat32(enctbl::FLOAT1_E, 0.0f);
    state.PutString(kNavPointName, enctbl::ASCII);
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, kNavPointObject, kNavPointType, state);
}

void PutPowerUpAdd(EncodeBuffer& o, uint32_t ms)
{
    Motion m;
    Motion0(m, kPowerUpAt, ms);
    EventBuf state;
    state.BeginWrite();
    WriteMotion(state, m);
    state.PutUInt32(kOreItemType, enctbl::NONE);
    state.PutUInt32(kOreQuantity, enctbl::NONE);
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, kPowerUpObject, kPowerUpType, state);
}

void PutItemGrant(EncodeBuffer& o)
{
    EventBuf e;
    Event(e, kItemGrant);
    e.PutUInt32(kOreItemId, enctbl::NONE);
    e.PutString(kOreItemName, enctbl::ASCII);
    e.PutUInt32(kOreQuantity, enctbl::NONE);
    e.EndWrite();
    PutGameEvent(o, 0, e);
}

void FenceEnds(int fence, float* from, float* to)
{
    // The square's corners in the plane across the course, round the nav point, in turn.
    const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Each fence ends at the corner where the next one begins, and the remainder closes the ring:
    // fence 0 runs from (-1, -1) to (1, -1), fence 3 from (-1, 1) back to (-1, -1). Only x and y
    // are moved, so the whole square keeps the nav point's z.
    const float* a = corner[fence % 4];
    const float* b = corner[(fence + 1) % 4];
    for (int i = 0; i < 3; ++i) from[i] = to[i] = kNavPointAt[i];
    from[0] += a[0] * kFenceHalf;
    from[1] += a[1] * kFenceHalf;
    to[0] += b[0] * kFenceHalf;
    to[1] += b[1] * kFenceHalf;
}

void PutFenceAdd(EncodeBuffer& o, int fence, uint32_t ms)
{
    float from[3], to[3];
    FenceEnds(fence, from, to);
    EventBuf state;
    state.BeginWrite();
    state.PutUInt32(ms, enctbl::TIMER);
    state.PutVector3f(enctbl::POSITION_E, from[0], from[1], from[2]);
    state.PutVector3f(enctbl::POSITION_E, to[0], to[1], to[2]);
    state.PutBool(false);  // no anchor: the end point is the world's
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, uint16_t(kFirstFence + fence), kFenceType, state);
}

float SegmentDistance(const float* a, const float* b, const float* p)
{
    float ab[3], ap[3];
    float len2 = 0, dot = 0;
    for (int i = 0; i < 3; ++i) {
        ab[i] = b[i] - a[i];
        ap[i] = p[i] - a[i];
        len2 += ab[i] * ab[i];
        dot += ab[i] * ap[i];
    }
    // The nearest point of the segment, as a fraction of the way from a to b, clamped so that it
    // does not leave the ends. From (0, 0, 0) to (10, 0, 0) with p at (13, 4, 0), 130 / 100 is cut
    // to 1 and the distance is 5. When a and b are the same point t is 0, which avoids a division
    // by zero and gives the distance to that point.
    const float t = len2 > 0 ? std::fmin(1.0f, std::fmax(0.0f, dot / len2)) : 0.0f;
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        const float d = ap[i] - t * ab[i];
        d2 += d * d;
    }
    return std::sqrt(d2);
}

// Accepts a fit whose packet can be read, without comparing it with the items granted. Nothing is
// put into o before a false return, so the caller can drop its open buffer; *line gets a reason
// only when the ship item state is at fault.
bool AnswerFit(const Bits& event, EncodeBuffer& o, std::string* line)
{
    StateReader b(event);
    if (b.b.GetUInt8(enctbl::GETYPE) != kFitRequest) return false;
    const uint32_t ship = b.b.GetUInt32(enctbl::NONE);
    EventBuf packet;
    if (!b.b.GetPacket(packet, enctbl::STATESIZE) || b.Ended()) return false;
    ShipItemState state;
    std::string problem;
    if (!ReadShipItemState(BitsOf(packet), &state, &problem)) {
        *line += " fit damaged: " + problem;
        return false;
    }
    // A zero connection is an empty port: it is left out of the count but kept in the log, so that
    // a place in the list still tells the port. Connections 1002, 0, 1003 are logged as
    // ports=1002,0,1003 and answered with 2.
    int filled = 0;
    std::string ports;
    for (size_t i = 0; i < state.connections.size(); ++i) {
        if (state.connections[i]) ++filled;
        ports += Format("%s%u", i ? "," : "", unsigned(state.connections[i]));
    }
    *line += Format(" fit ship=%u ports=%s groups=%zu", unsigned(ship), ports.c_str(), state.groups.size());
    EventBuf e;
    Event(e, kFitAnswer);
    e.PutBool(true);
    e.PutUInt8(uint8_t(filled), enctbl::NONE);
    e.EndWrite();
    PutGameEvent(o, 0, e);
    return true;
}

// Only words the request for the log; no answer is made. The line is left as it was when the event
// is another or too short.
bool DescribeBuy(const Bits& event, std::string* line)
{
    StateReader b(event);
    if (b.b.GetUInt8(enctbl::GETYPE) != kBuyRequest) return false;
    char name[64] = {};
    b.b.GetString(name, sizeof name, enctbl::ASCII);
    const uint32_t quantity = b.b.GetUInt32(enctbl::NONE);
    if (b.Ended()) return false;
    *line += Format(" buy item=%s quantity=%u", name, unsigned(quantity));
    return true;
}

bool AnswerChat(const Bits& event, EncodeBuffer& o, std::string* line)
{
    StateReader b(event);
    if (b.b.GetUInt8(enctbl::GETYPE) != kChatEvent) return false;
    // The scope is sent back unchanged, so the echo has the same scope as the message it answers.
    const uint8_t scope = b.b.GetUInt8(enctbl::CHATSCOPE);
    char text[256] = {};
    b.b.GetString(text, sizeof text, enctbl::ASCII);
    if (b.Ended()) return false;
    const std::string echo = std::string("Tarn Control: ") + text;
    *line += Format(" text=%s", text);
    EventBuf e;
    e.BeginWrite();
    e.PutUInt8(kChatEvent, enctbl::GETYPE);
    e.PutUInt8(scope, enctbl::CHATSCOPE);
    e.PutString(echo.c_str(), enctbl::ASCII);
    e.EndWrite();
    PutGameEvent(o, 0, e);
    return true;
}

namespace {

// A laser bolt's state: the time, the position, and the velocity as a quantised length and
// direction.
bool ReadBolt(const Bits& bits, float* position, float* velocity)
{
    // The time is read only to get past it to the position. The length of a bolt's velocity has 16
    // bits, where a guided missile's has 8, so the two readers cannot stand in for each other.
    // Both outputs may be partly set after a false return.
    StateReader b(bits);
    b.b.GetUInt32(enctbl::TIMER);
    b.Vec(position, enctbl::POSITION_E);
    b.b.GetVectorQ3f(&velocity[0], &velocity[1], &velocity[2], enctbl::VELOCITY_E, enctbl::DIRECTION, 16, 8);
    return !b.Ended() && AllFinite(position, 3) && AllFinite(velocity, 3);
}

}  // namespace

// Weapons holds the ids of the laser bolts now flying and may be null, in which case a bolt's
// update is described like that of an ordinary object. PlayerShip is -1 when there is none, which
// no 16-bit object id can equal.
std::string DescribeReceived(const ClientRecord& r, const std::set<uint16_t>* weapons, int playerShip)
{
    if (r.type == 0) {
        // This reader stands just after the event code, so the dock request and the ammunition use
        // read on from it. The other branches that need fields hand over the whole body, because
        // their readers begin at the code.
        StateReader b(r.body);
        const int type = b.b.GetUInt8(enctbl::GETYPE);
        std::string line = Format("recv event target=%08x GETYPE=%d", unsigned(r.target), type);
        if (type == kShipRequest) line += " ship-request";
        else if (type == kDockRequest) line += Format(" dock-request station=%08x", unsigned(b.b.GetUInt32(enctbl::NONE)));
        else if (type == kLaunchRequest) line += " launch-request";
        else if (type == 2) line += " chat";
        else if (type == 4) {
            const uint32_t item = b.b.GetUInt32(enctbl::NONE);
            const uint32_t used = b.b.GetUInt32(enctbl::NONE);
            line += Format(" ammo item=%u used=%u", unsigned(item), unsigned(used));
        }
        else if (type == kHitEvent) {
            HitReport hit;
            if (ReadHitReport(r.body, &hit))
                line += Format(" hit time=%u victim=%d:%d weapon=%d:%d", unsigned(hit.timeMs), hit.victimNode,
                               hit.victimObject, kPlayerNode, hit.weaponObject);
            else
                line += " hit short";
        }
        else if (type == kExplosionEvent || type == kMineDropEvent) line += DescribeLauncherEvent(r.body);
        else if (type == kShipChoiceEvent) line += DescribeShipChoice(r.body);
        return line;
    }
    if (r.type == 8) return Format("recv message kind=%d", r.kind);
    const char* kind = r.type == 1 ? "add" : r.type == 2 ? "remove" : r.type == 3 ? "update" : "record";
    std::string line = Format("recv %s object=%d:%d", kind, kPlayerNode, r.object);
    if (r.type == 1) line += Format(" type=%u", unsigned(r.objectType));
    // An add tells its type, but an update is known as a bolt's only by the id that Step noted at
    // the add.
    const bool bolt = (r.type == 1 && r.objectType == kLaserBoltType) ||
                      (r.type == 3 && weapons && weapons->count(r.object));
    if (bolt) {
        float p[3], v[3];
        if (ReadBolt(r.body, p, v)) line += " weapon " + Pos(p) + Format(" vel=%.1f,%.1f,%.1f", v[0], v[1], v[2]);
        else line += " weapon short";
    } else if (r.type == 1 || r.type == 3) {
        // A ship's state (the player's own) is read with its layout (a small ship's motion is
        // quantised); any other object's with the full-float motion every state begins with.
        // A guided missile's state first: its layout is its own.
        const bool playersShip = (r.type == 1 && (r.objectType & 0x7fff) == kShipType) || int(r.object) == playerShip;
        // The player's ship is kept from the missile test, so its state is not taken for a
        // missile's by chance.
        const std::string guided = playersShip ? std::string() : DescribeGuided(r.body);
        if (!guided.empty()) return line + guided;
        ShipState ship;
        bool large = false;
        StateReader b(r.body);
        Motion m;
        ReadMotion(b, m);
        const float* p = nullptr;
        const float* v = nullptr;
        // The ship layout is tried on every object that gets here, and the plain motion read above
        // serves when it does not fit. The pointers p and v lead into ship or m, so those have to
        // live until the line is built; both stay null when neither layout fits.
        if (ReadShipStateOfEitherSize(r.body, &ship, &large, nullptr)) {
            p = ship.position;
            v = ship.velocity;
        } else if (!b.Ended() && MotionFinite(m)) {
            p = m.position;
            v = m.velocity;
        }
        if (!p) line += " short";
        else line += " " + Pos(p) + Format(" vel=%.3f,%.3f,%.3f", v[0], v[1], v[2]);
        // This compares addresses, not coordinates: it is true just when the ship layout was the
        // one that fitted, and only then do large and the hull level mean anything.
        if (p == ship.position) line += Format(" ship=%s hull=%d", large ? "large" : "small", ship.HullLevel());
    }
    return line;
}

void Scenario::Log(uint64_t ms, const std::string& line)
{
    if (!m_log) return;
    std::fprintf(m_log, "%llu %s\n", static_cast<unsigned long long>(ms), line.c_str());
    // Flushed after each line, so that the log can be followed while the program runs and the last
    // lines are not left in the buffer if it is stopped.
    std::fflush(m_log);
}

// The records must be closed with EndWrite before they come here. One line goes with one buffer,
// so the log shows the sends in the order they were queued.
void Scenario::Send(PeerServer& server, uint64_t ms, const EventBuf& records, const std::string& line)
{
    server.QueueRecords(records);
    Log(ms, line);
}

void Scenario::Hit(PeerServer& server, uint64_t ms, const ClientRecord& r)
{
    HitReport hit;
    if (!ReadHitReport(r.body, &hit)) return;
    // The player's ship inside one of its own explosions: the explosion reports it too.
    if (hit.victimNode == kPlayerNode && !m_launchers.AreaDamage(hit.weaponObject).empty())
        Log(ms, Format("player %d:%d hit%s", kPlayerNode, hit.victimObject, m_launchers.AreaDamage(hit.weaponObject).c_str()));
    if (hit.victimNode == kPlayerNode) m_mineLayer.PlayerHit(server, ms, hit.timeMs, hit.victimObject, hit.weaponObject);
    if (hit.victimNode != kWorldNode) return;
    // An index out of range means some other object of the world's node. A hit on a drone already
    // destroyed is dropped too: its count is already at the limit, so it would be removed and
    // exploded a second time.
    const int drone = int(hit.victimObject) - kFirstDrone;
    if (drone < 0 || drone >= kDrones || m_destroyed[drone]) return;
    const int hits = ++m_hits[drone];
    Log(ms, Format("drone %d:%d hit %d of %d%s", kWorldNode, hit.victimObject, hits, kHitsToDestroy,
                   m_launchers.AreaDamage(hit.weaponObject).c_str()));
    if (hits < kHitsToDestroy) return;
    // Its end: the drone goes, an explosion takes its place, and goes itself a little later.
    m_destroyed[drone] = true;
    // Worked out for the present time rather than taken from the last update sent, so the
    // explosion appears where the drone is now.
    const ShipState where = DroneState(drone, uint32_t(ms));
    EventBuf gone;
    gone.BeginWrite();
    PutDroneRemove(gone, drone);
    gone.EndWrite();
    Send(server, ms, gone, Format("send remove object=%d:%d drone destroyed", kWorldNode, hit.victimObject));
    const uint16_t id = m_nextExplosion++;
    EventBuf boom;
    boom.BeginWrite();
    PutExplosionAdd(boom, id, where.position, uint32_t(ms));
    boom.EndWrite();
    Send(server, ms, boom,
         Format("send add object=%d:%d type=%d explosion %s", kWorldNode, id, kExplosionType, Pos(where.position).c_str()));
    // Keeps the time at which the explosion is due to go; Step sends its remove in the first call
    // at or after that time.
    m_explosions.emplace_back(id, ms + kExplosionMs);
}

// Serves both the client's ship request and the replacement of a lost ship. It does not set
// m_playerShip: the id becomes known when the client adds the new ship.
void Scenario::GrantShip(PeerServer& server, uint64_t ms)
{
    EventBuf rec;
    rec.BeginWrite();
    PutShipGrant(rec);
    rec.EndWrite();
    Send(server, ms, rec,
         Format("send event GETYPE=%d ship-grant item=%u engine=%u cell=%u laser=%u %s", kShipGrant, kShipItemId,
                kEngineItemId, kCellItemId, kLaserItemId, Pos(kStart).c_str()));
}

void Scenario::Wrecked(PeerServer& server, uint64_t ms, const ClientRecord& r)
{
    // A dying ship can report hull 0 and then its remove as well. The flag lets the first of them
    // through and stops the second from granting another ship; Step clears it when the next ship
    // is added.
    if (m_wrecked || int(r.object) != m_playerShip) return;
    // Its state at hull 0, or its remove (a ship that dies leaves the world).
    if (r.type == 1 || r.type == 3) {
        ShipState ship;
        if (!ReadShipStateOfEitherSize(r.body, &ship, nullptr, nullptr) || ship.HullLevel() != 0) return;
    } else if (r.type != 2) {
        return;
    }
    // The ship is lost: the scripts destroy it and fly the new one from the start point.
    m_wrecked = true;
    Log(ms, Format("player %d:%d destroyed", kPlayerNode, r.object));
    GrantShip(server, ms);
}

void Scenario::ShipAt(PeerServer& server, uint64_t ms, uint16_t object, const float* position)
{
    // The first report has no earlier position, so it stands for both ends and the segment shrinks
    // to a point.
    const float* from = m_shipSeen ? m_shipAt : position;
    // The whole way since the last report is tested, not just its end, so a fast ship cannot jump
    // over the power-up: with reports 50 before and 50 beyond it, both ends are 50 away but the
    // segment's distance is 0. This has to be worked out before m_shipAt is overwritten below,
    // because from may point into it.
    const bool reached = !m_collected && m_worldSent && SegmentDistance(from, position, kPowerUpAt) <= kCollectReach;
    m_shipSeen = true;
    for (int i = 0; i < 3; ++i) m_shipAt[i] = position[i];
    if (!reached) return;
    // Set before anything is sent and not cleared here, so the power-up is removed and its ore
    // granted once only.
    m_collected = true;
    Log(ms, Format("powerup %d:%d collected by %d:%d item=%s quantity=%u", kWorldNode, kPowerUpObject, kPlayerNode,
                   object, kOreItemName, unsigned(kOreQuantity)));
    EventBuf gone;
    gone.BeginWrite();
    PutObjectRemove(gone, kWorldNode, kPowerUpObject);
    gone.EndWrite();
    Send(server, ms, gone, Format("send remove object=%d:%d powerup collected", kWorldNode, kPowerUpObject));
    EventBuf grant;
    grant.BeginWrite();
    PutItemGrant(grant);
    grant.EndWrite();
    Send(server, ms, grant,
         Format("send event GETYPE=%d item-grant item=%u name=%s quantity=%u", kItemGrant, unsigned(kOreItemId),
                kOreItemName, unsigned(kOreQuantity)));
}

void Scenario::Step(PeerServer& server, uint64_t ms)
{
    if (!server.LoggedIn()) return;
    const uint32_t t = uint32_t(ms);
    // The user add is queued before any client record is handled, so it goes ahead of the grant
    // and the world's objects.
    if (!m_userSent) {
        m_userSent = true;
        Log(ms, "recv login name=" + server.Login().loginName);
        EventBuf rec;
        rec.BeginWrite();
        PutPlayerUserAdd(rec, server.Login().loginName);
        rec.EndWrite();
        Send(server, ms, rec, Format("send useradd user=%d value=1 name=%s", kPlayerNode, server.Login().loginName.c_str()));
    }
    const auto& records = server.Received().records;
    // m_seen outlasts the call, so a record is handled once although the list keeps the old ones.
    // It is advanced in the loop's header, which lets the many continue statements below move on
    // to the next record.
    for (; m_seen < records.size(); ++m_seen) {
        const ClientRecord& r = records[m_seen];
        if (r.type != 0 && r.type != 1 && r.type != 2 && r.type != 3) continue;
        if (r.type == 1 && r.objectType == kLaserBoltType) m_weapons.insert(r.object);
        // The new ship has to be known before the calls below: DescribeReceived and Wrecked both
        // compare ids with m_playerShip, and a flag left over from the last wreck would hide the
        // loss of this ship. Bit 15 of the type is masked off for the comparison.
        if (r.type == 1 && (r.objectType & 0x7fff) == kShipType) {
            m_playerShip = r.object;
            m_wrecked = false;
        }
        Log(ms, DescribeReceived(r, &m_weapons, m_playerShip));
        // The beams see each record first, and one they claim goes no further, though it has
        // already been logged.
        if (m_beams.Received(server, ms, r)) continue;
        Wrecked(server, ms, r);
        // Forgotten once removed, so that a later object with the same id is not read as a bolt.
        if (r.type == 2) m_weapons.erase(r.object);
        // The player's ship's positions (not those of its missiles or of the mines the server dropped).
        if ((r.type == 1 || r.type == 3) && !m_weapons.count(r.object) && int(r.object) == m_playerShip) {
            ShipState ship;
            bool large = false;
            if (ReadShipStateOfEitherSize(r.body, &ship, &large, nullptr)) {
                ShipAt(server, ms, r.object, ship.position);
                m_launchers.ShipAt(ship);
                m_mineLayer.ShipAt(server, ms, r.object, ship);
            }
        }
        if (r.type != 0) continue;
        StateReader b(r.body);
        const int type = b.b.GetUInt8(enctbl::GETYPE);
        if (type == kHitEvent) {
            Hit(server, ms, r);
            continue;
        }
        if (type == kExplosionEvent) {
            // Both keep their own note of the explosion. Hit reports that come later look it up,
            // so the announcement has to be handled before them, as the order of the records
            // provides.
            m_launchers.Announced(r.body);
            m_mineLayer.Announced(r.body);
            continue;
        }
        if (type == kMineDropEvent) {
            EventBuf mine;
            mine.BeginWrite();
            std::string line;
            if (m_launchers.Drop(r.body, t, mine, &line)) {
                mine.EndWrite();
                Send(server, ms, mine, line);
                // A watching drone held still takes notice of the first mine and goes round again.
                WakeWatch(t);
            } else {
                Log(ms, line);
            }
            continue;
        }
        // Opened once for the answers below. A branch that fills it closes and sends it; when a
        // request is refused, the open buffer is dropped unsent.
        EventBuf rec;
        rec.BeginWrite();
        if (type == kShipRequest) {
            GrantShip(server, ms);
            // A client may ask for a ship again, and gets a grant each time, but the world's
            // objects are added just once: their ids are fixed and already in use.
            if (!m_worldSent) {
                m_worldSent = true;
                EventBuf world;
                world.BeginWrite();
                PutStationAdd(world, t);
                world.EndWrite();
                Send(server, ms, world,
                     Format("send add object=%d:%d type=%d station %s", kWorldNode, kStationObject, kStationType,
                            Pos(kStationAt).c_str()));
                EventBuf zone;
                zone.BeginWrite();
                PutZoneAdd(zone, t);
                zone.EndWrite();
                Send(server, ms, zone,
                     Format("send add object=%d:%d type=%d zone %s half=%.1f", kWorldNode, kZoneObject, kZoneType,
                            Pos(kZoneAt).c_str(), kZoneHalf));
                for (int i = 0; i < kDrones; ++i) {
                    EventBuf drone;
                    drone.BeginWrite();
                    PutDroneAdd(drone, i, t);
                    drone.EndWrite();
                    Send(server, ms, drone,
                         Format("send add object=%d:%d type=%d drone %s", kWorldNode, kFirstDrone + i, kDroneType,
                                Pos(DroneState(i, t).position).c_str()));
                }
                EventBuf nav;
                nav.BeginWrite();
                PutNavPointAdd(nav, t);
                nav.EndWrite();
                Send(server, ms, nav,
                     Format("send add object=%d:%d type=%d navpoint name=%s %s", kWorldNode, kNavPointObject,
                            kNavPointType, kNavPointName, Pos(kNavPointAt).c_str()));
                EventBuf powerUp;
                powerUp.BeginWrite();
                PutPowerUpAdd(powerUp, t);
                powerUp.EndWrite();
                Send(server, ms, powerUp,
                     Format("send add object=%d:%d type=%d powerup item=%s quantity=%u %s", kWorldNode, kPowerUpObject,
                            kPowerUpType, kOreItemName, unsigned(kOreQuantity), Pos(kPowerUpAt).c_str()));
                for (int i = 0; i < kFences; ++i) {
                    EventBuf fence;
                    fence.BeginWrite();
                    PutFenceAdd(fence, i, t);
                    fence.EndWrite();
                    float from[3], to[3];
                    FenceEnds(i, from, to);
                    Send(server, ms, fence,
                         Format("send add object=%d:%d type=%d fence %s to=%.3f,%.3f,%.3f", kWorldNode, kFirstFence + i,
                                kFenceType, Pos(from).c_str(), to[0], to[1], to[2]));
                }
                EventBuf storm;
                storm.BeginWrite();
                PutStormDroneAdd(storm, t);
                storm.EndWrite();
                Send(server, ms, storm, StormDroneLine(true));
                for (const ModelObject& model : kModelObject) {
                    EventBuf add;
                    add.BeginWrite();
                    PutModelObjectAdd(add, model, t);
                    add.EndWrite();
                    Send(server, ms, add, DescribeModelObjectAdd(model));
                }
                EventBuf ngon;
                ngon.BeginWrite();
                PutSampleNGonAdd(ngon, t);
                ngon.EndWrite();
                Send(server, ms, ngon, SampleNGonLine());
                m_beams.SendWorld(server, ms);
                m_mineLayer.SendWorld(server, ms);
                m_nextUpdate = ms + kUpdateMs;
            }
        } else if (type == kDockRequest) {
            // The answer is always yes, and the station id in the request is not compared with
            // anything. The laser's refill follows as an event of its own, after the docking.
            PutDockAnswer(rec, true);
            rec.EndWrite();
            Send(server, ms, rec, Format("send event GETYPE=%d dock-answer docked=1 name=%s", kDockAnswer, kStationName));
            EventBuf refill;
            refill.BeginWrite();
            PutLaserState(refill, kLaserRounds);
            refill.EndWrite();
            Send(server, ms, refill,
                 Format("send event GETYPE=%d item-state item=%u ammo=%d", kItemState, kLaserItemId, kLaserRounds));
        } else if (type == kLaunchRequest) {
            PutLaunchAnswer(rec);
            rec.EndWrite();
            Send(server, ms, rec, Format("send event GETYPE=%d launch-answer", kLaunchAnswer));
        } else if (type == kFitRequest) {
            std::string line = Format("send event GETYPE=%d fit-answer", kFitAnswer);
            if (AnswerFit(r.body, rec, &line)) {
                rec.EndWrite();
                Send(server, ms, rec, line);
            } else {
                Log(ms, "fit request refused:" + line);
            }
        } else if (type == kShipChoiceEvent) {
            // The station's ship choice: the chosen ship in place of the docked one. Its remove
            // and the new ship's add follow; the remove is no wreck.
            std::string name;
            if (ReadShipChoice(r.body, &name)) {
                // Following the pointer without a test relies on ReadShipChoice, which returns
                // false for a name the station does not offer; FindShipFit would give null for
                // such a name.
                const ShipFit& fit = *FindShipFit(name);
                PutShipChange(rec, fit);
                rec.EndWrite();
                // With no current ship, the docked ship's remove does not match in Wrecked, which
                // would otherwise take it for a loss and grant a start ship on top of the chosen
                // one. The new ship's add sets the id again.
                m_playerShip = -1;
                Send(server, ms, rec, ShipChangeLine(fit));
            } else {
                Log(ms, "ship choice refused");
            }
        } else if (type == kBuyRequest) {
            std::string line = "buy";
            if (DescribeBuy(r.body, &line)) Log(ms, line);
        } else if (type == kChatEvent) {
            std::string line = "send event GETYPE=2 chat-echo";
            // A chat event that ends early gets no echo and no second log line.
            if (AnswerChat(r.body, rec, &line)) {
                rec.EndWrite();
                Send(server, ms, rec, line);
            }
        }
    }
    // Decided once, so that the beams, the mine layer and the drones keep the same beat. An update
    // that is due waits while the server is not idle, which keeps updates from piling up behind
    // records still on their way.
    const bool updates = m_worldSent && ms >= m_nextUpdate && server.Idle();
    m_beams.Update(server, ms, updates);
    m_mineLayer.Update(server, ms, updates);
    if (updates) {
        // Counted from now and not from the time it was due, so a long wait is followed by one
        // update and not by a burst to catch up.
        m_nextUpdate = ms + kUpdateMs;
        for (int i = 0; i < kDrones; ++i) {
            // A destroyed drone has been removed at the client, so no update may name it again.
            if (m_destroyed[i]) continue;
            EventBuf rec;
            rec.BeginWrite();
            PutDroneUpdate(rec, i, t);
            rec.EndWrite();
            Send(server, ms, rec,
                 Format("send update object=%d:%d drone %s", kWorldNode, kFirstDrone + i,
                        Pos(DroneState(i, t).position).c_str()));
        }
        EventBuf storm;
        storm.BeginWrite();
        PutStormDroneUpdate(storm, t);
        storm.EndWrite();
        Send(server, ms, storm, StormDroneLine(false));
    }
    // The index moves on only past an entry that stays. Erasing shifts the next entry into the
    // same place: with two due, the first goes, the second becomes entry 0 and is looked at next;
    // advancing here as well would skip it.
    for (size_t i = 0; i < m_explosions.size();) {
        if (ms < m_explosions[i].second) {
            ++i;
            continue;
        }
        EventBuf rec;
        rec.BeginWrite();
        PutObjectRemove(rec, kWorldNode, m_explosions[i].first);
        rec.EndWrite();
        Send(server, ms, rec, Format("send remove object=%d:%d explosion", kWorldNode, m_explosions[i].first));
        m_explosions.erase(m_explosions.begin() + long(i));
    }
    // The closed state lasts while Step goes on being called, so the flag limits it to one log
    // line.
    if (server.clientClosed && !m_closedLogged) {
        m_closedLogged = true;
        Log(ms, Format("recv disconnect reason=%u", unsigned(server.closeReason)));
    }
}

}  // namespace sample
}  // namespace krpeer
