// The sample game's launchers at the server (krpeer --scenario sample): the launcher and mine
// layer items of the player's ship grant, the mine drop that the mine layer asks for (the
// server drops the mine behind the ship: an object add of the player's own node, so the
// client's mine arms, tracks and goes off itself), and the explosion announcements of the
// client's missiles and mines (code 17 to everyone), whose area damage comes back as hit
// reports naming the explosion. The records are laid out in data/README.md ("The Kestrel's
// launchers").
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tests/peer/peerserver.h"
#include "tests/peer/shipstate.h"

namespace krpeer {
namespace sample {

// The explosion a detonating object announces: its event code (table 2), then the node (table
// 7) and the new object id (table 8) of the explosion, its type (table 10), the position
// (three floats, table 22), the orientation (a unit quaternion with 7 bits, table 19) and the
// value the detonation passes (u32, table 0: a mine's owner's character id).
constexpr uint8_t kExplosionEvent = 17;
struct ExplosionAnnouncement {
    uint16_t node = 0, object = 0, type = 0;
    float position[3] = {};
    float orientation[4] = {0, 0, 0, 1};
    uint32_t value = 0;
};
// The words a log line gives an explosion announcement or a mine drop after the event code
// (" explosion object=<node>:<object> type=<t> pos=<x>,<y>,<z> value=<v>", " mine-drop
// item=<id> count=<n> type=<t>", " explosion short" ...); "" for another event.
std::string DescribeLauncherEvent(const Bits& event);
// Reads one from its event code on; false when the event is another or ends early.
bool ReadExplosionAnnouncement(const Bits& event, ExplosionAnnouncement* out);
void WriteExplosionAnnouncement(EncodeBuffer& o, const ExplosionAnnouncement& a);

// A guided missile's state: the time (u32, table 16), the position (table 22), the velocity
// (an 8-bit length, table 24, and an 8-bit direction, table 18), the forward axis (8 bits,
// table 18), the target's node (u16, table 7) and object (u16, table 8), 0 without one, and the
// owner's id (u16, table 7).
struct GuidedState {
    uint32_t timeMs = 0;
    float position[3] = {}, velocity[3] = {}, forward[3] = {0, 0, 1};
    uint16_t targetNode = 0, targetObject = 0, ownerId = 0;
};
// False unless the bits hold exactly that layout with finite values.
bool ReadGuidedState(const Bits& bits, GuidedState* out);
void WriteGuidedState(EncodeBuffer& o, const GuidedState& s);
// " guided pos=<x>,<y>,<z> vel=<x>,<y>,<z> target=<node>:<object>", or "" when the bits are not
// a guided missile's state.
std::string DescribeGuided(const Bits& bits);

// The mine layer's request: its code (table 2), the layer's item id, the number of mines (1)
// and the mine's type id (u32 each, table 0).
constexpr uint8_t kMineDropEvent = 133;
struct MineDrop {
    uint32_t item = 0, count = 0, type = 0;
};
bool ReadMineDrop(const Bits& event, MineDrop* out);
void WriteMineDrop(EncodeBuffer& o, const MineDrop& d);

// The launchers' items, granted with the ship after its laser, each to its port by its default
// location; their rounds are their definitions' maximum.
struct LauncherItem {
    uint32_t id;
    const char* name;
};
constexpr LauncherItem kLauncherItems[] = {
    {1006, "sample_missile_item"}, {1007, "sample_torpedo_item"}, {1008, "sample_mine_item"}};

// The mines the server drops are objects of the player's node from this id on (clear of the
// ids the client gives its own objects, which count from 1), at this distance behind the ship's
// last reported position along its heading (clear of its hull: the ship's radius is 12, the
// mine's 3), at rest.
constexpr uint16_t kFirstMine = 40000;
constexpr float kMineBehind = 20.0f;
void MineDropPoint(const ShipState& ship, float* at);
void PutMineAdd(EncodeBuffer& o, uint16_t object, uint16_t type, const float* at, uint32_t ms);

// The server's side of the launchers for one session.
class Launchers {
public:
    // A state of the player's ship (where the next mine goes).
    void ShipAt(const ShipState& ship);
    // A mine drop: the mine's add into o and its log line; false when the event is damaged or
    // no state of the ship has come yet (then *line says why).
    bool Drop(const Bits& event, uint32_t ms, EncodeBuffer& o, std::string* line);
    // An explosion announcement: remembered, so that the hit reports naming it read as its
    // area damage; false when it is damaged.
    bool Announced(const Bits& event);
    // The words a hit report by a remembered explosion adds ("" for any other weapon).
    std::string AreaDamage(uint16_t weaponObject) const;

private:
    bool m_shipSeen = false;
    ShipState m_ship;
    uint16_t m_nextMine = kFirstMine;
    std::map<uint16_t, ExplosionAnnouncement> m_explosions;
};

}  // namespace sample
}  // namespace krpeer
