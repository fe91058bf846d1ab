// The sample game's mine layer at the server (krpeer --scenario sample --mine-layer X,Y,Z): an
// enemy drone of the world's node waiting beside the route to the station that lays a mine at
// X,Y,Z when the player's ship comes near, turns away, and fires a seeker at the ship once its
// mine's explosion has reached it. Without --mine-layer there is no such drone.
//
// The mine is an object add of the player's own node (so the client's mine code arms it,
// tracks the nearest hostile and goes off at its closest approach) with a plain mine's state
// that carries an owner's character id: the drone's id (node << 16 | object). The sample
// scripts give such a mine the owner's node (the id's high half), so that it spares the
// world's drones and takes the player's ship as its hostile. The seeker is an object add of
// the world's node: a guided missile's state whose target is the player's ship and whose
// owner is the world's node; the client's radar sees it closing in (its lock warning). The
// records are laid out in data/README.md ("The mine layer").
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "tests/peer/peerserver.h"
#include "tests/peer/sample_weapons.h"
#include "tests/peer/shipstate.h"
#include "tests/peer/weaponstates.h"

namespace krpeer {
namespace sample {

// Type ids of the sample object table ("sample_missile" and "sample_mine", the launchers'
// definitions after the sample models'; the scripts check them).
constexpr uint16_t kSeekerType = 32;
constexpr uint16_t kMineType = 34;
constexpr uint16_t kMineLayerObject = 50;
// The mine layer's mines are objects of the player's node from this id on (after the ones the
// server drops for the player); its seekers objects of the world's node from this one.
constexpr uint16_t kFirstLaidMine = 41000;
constexpr uint16_t kFirstSeeker = 500;
// The drone waits with its nose along kLayerHeading (away from the start, ahead and to the -x
// side) this far ahead of the mine's place (the mine goes that far behind it), and turns away
// along its nose this far at this speed: when its mine goes off it is ahead of a ship that
// came the start's way, in the front radar's view.
constexpr float kLayerHeading[3] = {-0.6f, 0.0f, 0.8f};
constexpr float kLayerBehind = 25.0f;
constexpr float kLayerLeave = 150.0f;
constexpr float kLayerLeaveSpeed = 25.0f;
// It lays its mine when a state of the player's ship is within this distance of the mine's
// place, having been beyond kLayRearm since the last mine (or at the start); once the ship is
// beyond kLayRearm again it comes back to wait for the next pass.
constexpr float kLayReach = 250.0f;
constexpr float kLayRearm = 400.0f;
// The seeker's launch speed (its definition's "MaxSpeed") and how long it flies before the
// server removes it (its definition's "TimeOut"), on the client's clock: from the hit report's
// time to the player's ship's state that time later (a loaded client's clock lags krpeer's).
constexpr float kSeekerSpeed = 110.0f;
constexpr int kSeekerMs = 10000;

// --mine-layer X,Y,Z: the mine's place (the drone exists only when it is set).
void SetMineLayerAt(const float at[3]);
void ClearMineLayer();
bool MineLayerOn();
const float* MineLayerAt();

// The mine layer drone's character id: its object id.
uint32_t MineLayerCharId();
// The drone's state at ms, waiting (left false) or turned away since leftMs: its place
// without a velocity (the client moves a ship on from its state's time by its velocity, on a
// clock that may lag krpeer's), so the client blends from one update's place to the next.
ShipState MineLayerState(uint32_t ms, bool left, uint32_t leftMs);
// A laid mine's state (at rest at the mine's place, owned by the drone) and its add, of the
// player's node.
MineState LaidMineState(uint32_t ms);
void PutLaidMineAdd(EncodeBuffer& o, uint16_t object, uint32_t ms);
// A seeker's state (at `from`, its nose and velocity along the unit direction to `to`, aimed
// at the player's ship object) and its add, of the world's node.
GuidedState SeekerState(const float* from, const float* to, uint16_t targetObject, uint32_t ms);
void PutSeekerAdd(EncodeBuffer& o, uint16_t object, const float* from, const float* to, uint16_t targetObject,
                  uint32_t ms);

class MineLayer {
public:
    explicit MineLayer(FILE* log) : m_log(log) {}
    // The drone's add, with the rest of the world (nothing without --mine-layer).
    void SendWorld(PeerServer& server, uint64_t ms);
    // Its update with the drones', and the seekers' removal when they have flown their time.
    void Update(PeerServer& server, uint64_t ms, bool updates);
    // A state of the player's ship: the mine is laid as it comes near.
    void ShipAt(PeerServer& server, uint64_t ms, uint16_t object, const ShipState& ship);
    // An explosion announcement of the client's (remembered: a mine of the drone's carries its
    // character id).
    void Announced(const Bits& event);
    // A hit report of the client's on its own ship (its time the client's engine time): one of
    // the drone's mines' explosions answers with a seeker, its state stamped with that time
    // (the client's clock, which a slow machine's fixed step keeps behind the wall clock: a
    // state stamped with the server's would be moved on by the difference at the seeker's
    // speed).
    void PlayerHit(PeerServer& server, uint64_t ms, uint32_t hitTimeMs, uint16_t victimObject, uint16_t weaponObject);

private:
    void Log(uint64_t ms, const std::string& line);
    void Send(PeerServer& server, uint64_t ms, const EventBuf& records, const std::string& line);
    FILE* m_log;
    bool m_sent = false;
    bool m_armed = true;   // the next pass lays a mine
    bool m_left = false;   // turned away since m_leftMs
    uint32_t m_leftMs = 0;
    uint16_t m_nextMine = kFirstLaidMine;
    uint16_t m_nextSeeker = kFirstSeeker;
    std::map<uint16_t, ExplosionAnnouncement> m_explosions;  // by the explosion's object id
    std::map<uint16_t, bool> m_answered;                     // the explosions a seeker answered
    std::map<uint16_t, uint64_t> m_seekers;                  // the seekers flying, until when (client's clock)
    bool m_shipSeen = false;
    uint64_t m_shipMs = 0;  // the time of the player's ship's last state (the client's clock)
    float m_shipAt[3] = {};
};

}  // namespace sample
}  // namespace krpeer
