// The sample game's beams and its freighter (krpeer --scenario sample): the freighter of the
// world's node on its slow circle off the route (or held still where --freighter-at puts it),
// the beam gun's, the lightning's and the locking beam's items in the ship grant, the hit
// reports of the beam on the freighter (each cut takes the beam's damage off its hull; at 0 it
// goes, its wreck where it was), and the beam game events of the lightning and the locking beam
// (on with the struck object, off). One log line for each. The records are laid out in
// data/README.md ("The sample game's records").
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/peer/peerserver.h"
#include "tests/peer/shipstate.h"

namespace krpeer {
namespace sample {

// Type ids of the sample object table (after the sample game's 26-29; the scripts check them).
constexpr uint16_t kFreighterType = 37;    // "sample_freighter"
constexpr uint16_t kFreighterWreckType = 38;  // "sample_freighter_wreck"
constexpr uint16_t kBeamType = 25;         // "beam_basic", the beam gun's beam
constexpr uint16_t kFreighterObject = 20;
constexpr uint16_t kFreighterWreckObject = 21;
constexpr uint32_t kFreighterHull = 200;   // its "HitPoints"
constexpr uint32_t kBeamDamage = 40;       // "beam_basic"'s "Damage": one cut
constexpr int kWreckMs = 5000;
// The items the ship grant adds for the Kestrel's beam ports.
constexpr uint32_t kBeamGunItemId = 1011;
constexpr uint32_t kLightningItemId = 1012;
constexpr uint32_t kLockBeamItemId = 1013;
// The scanner: a lightning add-on without damage on the port on top of the nose; its beam
// events name what it scans, and it never sends a hit report.
constexpr uint32_t kScannerItemId = 1014;
constexpr const char* kBeamGunItemName = "beam_gun_item";
constexpr const char* kLightningItemName = "lightning_item";
constexpr const char* kLockBeamItemName = "lockbeam_item";
constexpr const char* kScannerItemName = "scanner_item";
// The beam game event (the lightning's and the locking beam's): code 9, the time, the add-on's
// item id, on, and when on the struck object's node and object ids.
constexpr uint8_t kBeamEvent = 9;
struct BeamReport {
    uint32_t timeMs = 0, item = 0;
    bool on = false;
    uint16_t node = 0, object = 0;
};
bool ReadBeamReport(const Bits& event, BeamReport* out);

// The freighter goes round this centre once in four minutes, to the left of the route, unless
// krpeer's --freighter-at holds it still (nose along +z) at a place of the test's.
constexpr float kFreighterCentre[3] = {-220.0f, 0.0f, 300.0f};
constexpr float kFreighterRadius = 60.0f;
constexpr float kFreighterPeriodS = 240.0f;
void HoldFreighterAt(const float at[3]);
void ReleaseFreighter();
ShipState FreighterState(uint32_t ms, uint32_t hull);

class Beams {
public:
    explicit Beams(FILE* log) : m_log(log) {}
    // The freighter's add, with the rest of the world.
    void SendWorld(PeerServer& server, uint64_t ms);
    // A record of the client's: its beams' adds are remembered, a beam's hit report on the
    // freighter cuts it, a beam event is logged. True when the record was the freighter's hit.
    bool Received(PeerServer& server, uint64_t ms, const ClientRecord& r);
    // The freighter's updates (with the drones') and the wreck's removal.
    void Update(PeerServer& server, uint64_t ms, bool updates);

private:
    void Log(uint64_t ms, const std::string& line);
    void Send(PeerServer& server, uint64_t ms, const EventBuf& records, const std::string& line);
    FILE* m_log;
    bool m_sent = false;
    std::set<uint16_t> m_beams;  // the client's beam objects
    uint32_t m_hull = kFreighterHull;
    bool m_destroyed = false;
    uint64_t m_wreckGone = 0;
};

}  // namespace sample
}  // namespace krpeer
