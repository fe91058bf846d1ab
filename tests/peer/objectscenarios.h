// The server sides of three object scenarios of krpeer (--scenario ship|weapon|powerup), each
// after the login and the client's user add (node 1), with one log line for every record sent or received (--scenario-log):
// - ship: a ship of another node (hull level 16, shield byte 128, colour 3) that stays in the
//   world and is updated every 500 ms, then a game event (kShipItemStateEvent) holding a ship
//   item state with 6 connections, 18 weapon groups and 70000 damage on side 0; the client's
//   own ships are decoded (position, velocity, hull level, shield and colour bytes);
// - weapon: a ship of another node that stays in front of the client (updated every 500 ms);
//   the client's missiles and laser bolts are decoded (time, position, velocity) and so are
//   its hit reports (time, victim node and object, weapon object);
// - powerup: when the client adds a power-up of its own (decoded: item type and quantity), a
//   ship of another node flies through it, updated every 250 ms, and stays;
// - radar: two ships of two other nodes (2 and 3) and a navigation point of node 2 (radar
//   type 8, no activation radius, named "Beacon Kappa"), all at rest ahead of the client's
//   start and updated every 500 ms; the types event then names the navigation point's type
//   id as a fifth value.
// Type ids depend on the client's object table: the scenarios start when the client names
// them in a game event (kTypesEvent: the ship's, the missile's, the laser bolt's and the
// power-up's type ids, four 16-bit values with table 0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "tests/peer/peerserver.h"
#include "tests/peer/shipitemstate.h"
#include "tests/peer/shipstate.h"

namespace krpeer {
namespace objects {

enum class Kind { kShip, kWeapon, kPowerUp, kRadar };
// "ship", "weapon", "powerup" or "radar"; false for any other name.
bool ParseKind(const char* name, Kind* out);

struct Types {
    int ship = -1, missile = -1, bolt = -1, powerUp = -1, navPoint = -1;
};
constexpr uint8_t kTypesEvent = 211;

// The client's node (a user add with value 1 after the login) and the node of the others.
constexpr uint16_t kClientNode = 1;
constexpr uint16_t kRemoteNode = 2;
constexpr uint16_t kRemoteShip = 1;
// The game event with the ship item state: the code (table 2), then the state as a packet.
constexpr uint8_t kShipItemStateEvent = 210;
constexpr int kUpdateMs = 500;
// The radar scenario's objects: (node, object, position); the first two are ships, the last
// the navigation point.
struct RadarObject {
    uint16_t node, object;
    float position[3];
};
constexpr RadarObject kRadarObjects[] = {
    {2, 1, {0.0f, 0.0f, 45.0f}}, {3, 1, {-50.0f, 15.0f, 60.0f}}, {2, 2, {300.0f, -100.0f, 400.0f}}};
constexpr const char* kRadarNavPointName = "Beacon Kappa";
constexpr int32_t kRadarNavPointType = 8;

// The scenario's remote ship at ms, startMs the time of its add (the power-up scenario's ship
// starts 60 before the power-up at powerUpAt).
ShipState RemoteShip(Kind kind, uint32_t ms, uint32_t startMs, const float* powerUpAt);
ShipItemState SentShipItem();

// One line for a record the client sent (without the time); type is the object's type (an
// update carries none: the type of the object's add). A ship made from a ship item has its
// type with bit 15 set, and is read as a ship.
std::string DescribeReceived(const ClientRecord& r, int type, const Types& types);

class Scenario {
public:
    Scenario(Kind kind, FILE* log) : m_kind(kind), m_log(log) {}
    void Step(PeerServer& server, uint64_t ms);

private:
    void Log(uint64_t ms, const std::string& line);
    void SendShip(PeerServer& server, uint64_t ms, bool add);
    void SendRadarObjects(PeerServer& server, uint64_t ms, bool add);
    Kind m_kind;
    Types m_typeIds;
    bool m_named = false;  // the types event came
    FILE* m_log;
    size_t m_seen = 0;
    std::map<uint16_t, int> m_types;  // the client's objects by object id
    bool m_userSent = false;
    bool m_shipSent = false;
    bool m_closedLogged = false;
    uint64_t m_nextUpdate = 0;
    uint64_t m_start = 0;  // the remote ship's time origin
    float m_powerUpAt[3] = {};
};

}  // namespace objects
}  // namespace krpeer
