// The server side of the sample game (krpeer --scenario sample): the player's user add, the
// ship it asks for, a station with its docking zone and three drones of the world's node on
// slow circles, the answers to the dock and launch requests, the hits on the drones (a drone
// hit three times goes, with an explosion where it was), a nav point framed by four beam
// fences, a power-up of ore that the player's ship collects by flying through it, the
// Kestrel's launchers (tests/peer/sample_weapons.h: the mines it drops, the explosions announced),
// and one log line for every record it sends or receives. The records and the sample's own game events are laid out in
// data/README.md ("The sample game's records").
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/peer/peerserver.h"
#include "tests/peer/sample_weapons.h"
#include "tests/peer/sample_beams.h"
#include "tests/peer/sample_minelayer.h"
#include "tests/peer/shipitemstate.h"
#include "tests/peer/shipstate.h"
#include "tests/peer/worldstates.h"

namespace krpeer {
namespace sample {

// The sample's game events: the first code of each (an 8-bit value with the event-type table),
// then the fields of that event.
enum EventType : uint8_t {
    kShipRequest = 200,   // client: nothing follows
    kShipGrant = 201,     // server: the ship item, the start position, the add-on items, the ship item's state
    kDockRequest = 202,   // client: the station's object id (u32)
    kDockAnswer = 203,    // server: docked (bool), the station's name (string)
    kLaunchRequest = 204, // client: nothing follows
    kLaunchAnswer = 205,  // server: the launch position (vector)
    kItemState = 206,     // server: an item's id (u32), its state (packet)
    kFitRequest = 207,    // client: the ship item's id (u32), its network state (packet)
    kFitAnswer = 208,     // server: confirmed (bool), the number of ports with an add-on (u8)
    kBuyRequest = 209,    // client: the goods' item definition (string), the quantity (u32)
    kItemGrant = 215,     // server: an item collected: its id (u32), definition name (string), quantity (u32)
};
// A chat line (the chat's own event code): the scope, then the text.
constexpr uint8_t kChatEvent = 2;

// The hit report a weapon of the client sends when it strikes a ship of another node: event
// code 23, then the weapon's state time, the victim's node and object ids and the weapon's
// object id.
constexpr uint8_t kHitEvent = 23;
struct HitReport {
    uint32_t timeMs = 0;
    uint16_t victimNode = 0, victimObject = 0, weaponObject = 0;
};
// Reads a hit report after its event code; false when the bits end early.
bool ReadHitReport(const Bits& event, HitReport* out);

// The station menu's requests: a fit answered with the state the server keeps, a purchase
// logged, a chat line echoed by the station. Each appends its log line to *line and writes
// its answer (if any) into o; false when the event is short or damaged.
bool AnswerFit(const Bits& event, EncodeBuffer& o, std::string* line);
bool DescribeBuy(const Bits& event, std::string* line);
bool AnswerChat(const Bits& event, EncodeBuffer& o, std::string* line);

// Nodes, objects and types of the sample world. Type ids are the order of the sample object
// table's definitions (lua/datagen/makeobjtable_direct.lua: the base table's 21, the sample
// weapons' 5, then the sample game's); the scripts check them at start.
constexpr uint16_t kPlayerNode = 1;
constexpr uint16_t kWorldNode = 2;
constexpr uint16_t kStationObject = 1;
constexpr uint16_t kZoneObject = 2;
constexpr uint16_t kFirstDrone = 3;
constexpr int kDrones = 3;
constexpr uint16_t kDroneType = 27;
constexpr uint16_t kStationType = 28;
constexpr uint16_t kLaserBoltType = 21;   // "StdLaser", the bolt the laser add-on fires
constexpr uint16_t kExplosionType = 29;   // "sample_explosion", a drone's end
constexpr uint16_t kZoneType = 10000;  // "lua_zone", a script zone
constexpr uint16_t kShipType = 26;        // "sample_ship", the player's (its add carries bit 15 as well)
constexpr uint32_t kShipItemId = 1001;
constexpr uint32_t kEngineItemId = 1002;
constexpr uint32_t kLaserItemId = 1003;
constexpr uint32_t kCellItemId = 1004;
constexpr const char* kShipItemName = "sample_ship_item";
constexpr const char* kEngineItemName = "engine_basic_item";
constexpr const char* kLaserItemName = "laser_basic_item";
constexpr const char* kCellItemName = "sample_cell_item";
constexpr const char* kStationName = "Tarn Station";
// Drones go around this centre on a circle of this radius once a minute; the first one keeps
// watch ahead of the start point on a small circle of its own, in the guns' reach, to the right
// of and above the straight way from the start point to the station (36 m off it, clear of a
// ship flying that way: two ships' radii are 24 m).
constexpr float kCircleCentre[3] = {0.0f, 60.0f, 350.0f};
constexpr float kCircleRadius = 150.0f;
constexpr float kWatchCentre[3] = {30.0f, 20.0f, 400.0f};
constexpr float kWatchRadius = 3.0f;
constexpr float kCirclePeriodS = 60.0f;
// Where the watching drone keeps its watch: kWatchCentre unless krpeer's --watch-at moves it.
void SetWatchCentre(const float at[3]);
const float* WatchCentre();
// krpeer's --watch-phase: the watching drone stands still at that angle (radians, the angle
// its circle's phase has at the given place) instead of going round on krpeer's wall clock, so
// that a client on a fixed time step meets the same world however fast the machine runs it.
void HoldWatchAt(float radians);
void ReleaseWatch();
// The held watching drone goes round its circle again from where it stood, from ms on (the
// first mine the player drops wakes it); nothing when it is not held.
void WakeWatch(uint32_t ms);
// Hits that destroy a drone; how long its explosion stays before the server removes it.
constexpr int kHitsToDestroy = 3;
constexpr int kExplosionMs = 3000;
constexpr uint16_t kFirstExplosion = 100;
// Drone updates (a remote ship blends toward each state over up to 4 s).
constexpr int kUpdateMs = 500;
constexpr float kStart[3] = {0.0f, 0.0f, 0.0f};
constexpr float kStationAt[3] = {0.0f, -40.0f, 900.0f};
constexpr float kZoneAt[3] = {0.0f, 0.0f, 780.0f};
constexpr float kZoneHalf = 60.0f;
// A navigation point beside the route to the station (radar type 8, the diamond HUD icon, no
// activation radius) and a power-up of ore on the route, which the player's ship collects by
// flying through it: the server watches the ship's positions, and a path that comes within the
// ship's and the power-up's radii of it collects it (the power-up goes, the item is granted).
constexpr uint16_t kNavPointObject = 6;
constexpr uint16_t kPowerUpObject = 7;
constexpr uint16_t kNavPointType = 14;  // "navpoint"
constexpr uint16_t kPowerUpType = 16;   // "powerup_ore"
constexpr const char* kNavPointName = "Beacon Tarn";
constexpr int32_t kNavPointBlip = 8;
constexpr float kNavPointAt[3] = {60.0f, 20.0f, 650.0f};
constexpr float kPowerUpAt[3] = {0.0f, 0.0f, 150.0f};
// The item type the client's item table gives "ore" (the hash of its name), its quantity, and
// the id of the item the collection grants.
constexpr uint32_t kOreItemType = 2855298012u;
constexpr const char* kOreItemName = "ore";
constexpr uint32_t kOreQuantity = 5;
constexpr uint32_t kOreItemId = 1005;
constexpr float kCollectReach = 12.0f + 4.0f;  // the ship's radius and the power-up's
// Four beam fences, unanchored, in a square frame round the nav point (across the view from the
// start point): each from its position to its end point.
constexpr uint16_t kFirstFence = 8;
constexpr int kFences = 4;
constexpr uint16_t kFenceType = 15;  // "fence_beam"
constexpr float kFenceHalf = 30.0f;
// Fence i's two ends.
void FenceEnds(int fence, float* from, float* to);
void PutFenceAdd(EncodeBuffer& o, int fence, uint32_t ms);

// The id the engines use: node << 16 | object.
inline uint32_t ObjectId(uint16_t node, uint16_t object) { return uint32_t(node) << 16 | object; }

// The drone's state on its circle at ms (phase a third of a turn apart).
ShipState DroneState(int drone, uint32_t ms);
StationState Station(uint32_t ms);
ZoneState DockZone(uint32_t ms);
ShipItemState ShipItem();

// The records, each written into o (several may follow one another).
void PutPlayerUserAdd(EncodeBuffer& o, const std::string& name);
void PutShipGrant(EncodeBuffer& o);
void PutStationAdd(EncodeBuffer& o, uint32_t ms);
void PutZoneAdd(EncodeBuffer& o, uint32_t ms);
void PutDroneAdd(EncodeBuffer& o, int drone, uint32_t ms);
void PutDroneUpdate(EncodeBuffer& o, int drone, uint32_t ms);
void PutDockAnswer(EncodeBuffer& o, bool docked);
void PutLaunchAnswer(EncodeBuffer& o);
// The laser item's state with its rounds (the station's refill at the dock: the laser's full 50).
constexpr int kLaserRounds = 50;
void PutLaserState(EncodeBuffer& o, int32_t rounds);
void PutDroneRemove(EncodeBuffer& o, int drone);
// An explosion of the world's node at the position (the plain object motion, at rest).
void PutExplosionAdd(EncodeBuffer& o, uint16_t object, const float* at, uint32_t ms);
void PutNavPointAdd(EncodeBuffer& o, uint32_t ms);
void PutPowerUpAdd(EncodeBuffer& o, uint32_t ms);
void PutItemGrant(EncodeBuffer& o);
// The distance from p to the segment a-b.
float SegmentDistance(const float* a, const float* b, const float* p);

// The log line of a record the client sent (without the time): "recv event GETYPE=<n> <what>",
// "recv add object=<node>:<object> type=<t> pos=<x>,<y>,<z>" (the position read from the
// motion fields every object state begins with; a laser bolt's with its own layout, "weapon"),
// "recv update ...", "recv remove ...". weapons: the client's objects known as bolts (their
// updates are read with the bolt's layout); playerShip: the object id of the player's ship (its
// updates, like the adds of a player's ship type, are read as a ship's, never as a guided
// missile's whose layout a ship's state may happen to fit).
std::string DescribeReceived(const ClientRecord& r, const std::set<uint16_t>* weapons = nullptr, int playerShip = -1);

class Scenario {
public:
    explicit Scenario(FILE* log) : m_log(log), m_beams(log), m_mineLayer(log) {}
    // One pass: logs what arrived, answers the requests, sends the world and its updates.
    void Step(PeerServer& server, uint64_t ms);
    bool WorldSent() const { return m_worldSent; }

private:
    void Log(uint64_t ms, const std::string& line);
    void Send(PeerServer& server, uint64_t ms, const EventBuf& records, const std::string& line);
    void Hit(PeerServer& server, uint64_t ms, const ClientRecord& r);
    void GrantShip(PeerServer& server, uint64_t ms);
    // A state of the player's ship at hull level 0, or its remove: the ship is wrecked, a new
    // one granted.
    void Wrecked(PeerServer& server, uint64_t ms, const ClientRecord& r);
    // A position of the player's ship: collects the power-up when the path to it passes by.
    void ShipAt(PeerServer& server, uint64_t ms, uint16_t object, const float* position);
    FILE* m_log;
    size_t m_seen = 0;
    bool m_userSent = false;
    bool m_worldSent = false;
    bool m_closedLogged = false;
    uint64_t m_nextUpdate = 0;
    std::set<uint16_t> m_weapons;
    int m_playerShip = -1;  // the object id of the player's ship (its add's type is 26 with bit 15)
    bool m_wrecked = false;  // the ship at hull 0 until a new one is added
    int m_hits[kDrones] = {};
    bool m_destroyed[kDrones] = {};
    uint16_t m_nextExplosion = kFirstExplosion;
    // Explosions to remove: object id and the time.
    std::vector<std::pair<uint16_t, uint64_t>> m_explosions;
    bool m_shipSeen = false;
    float m_shipAt[3] = {};
    bool m_collected = false;
    Launchers m_launchers;  // the mines dropped, the explosions announced
    Beams m_beams;  // the freighter and the beams (sample_beams.h)
    MineLayer m_mineLayer;  // the drone laying mines on the route (sample_minelayer.h)
};

}  // namespace sample
}  // namespace krpeer
