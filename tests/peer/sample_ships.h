// The ships the station offers (krpeer --scenario sample): the start Kestrel and the Kestrel
// Lancer, a second fit of the same hull with the laser, the lightning and the locking beam and
// no launchers. Docked, the station menu asks for one by its ship item definition (the ship
// choice, event 216); the server answers with the ship change (217): the ship item, its add-on
// items and its state, which the scripts make in place of the docked ship. The records are laid
// out in data/README.md ("The station's ships").
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/peerserver.h"

namespace krpeer {
namespace sample {

// The ship choice: its event code (table 2), then the chosen ship item definition's name
// (string, table 5). The ship change: its code, the ship item's id (u32, table 0), its
// definition's name (string, table 5), the number of add-on items (u8, table 0), each one's id
// (u32) and definition name (string), and the ship item's state as a packet (table 12).
constexpr uint8_t kShipChoiceEvent = 216;
constexpr uint8_t kShipChangeEvent = 217;

// The second ship item: the Lancer's id and definition. Its add-ons are items of the same ids
// as the start ship's (the engine 1002, the power cell 1004, the laser 1003, the lightning
// 1012, the locking beam 1013), so that the station's refill and the beam events name them
// alike; only one ship is the player's at a time.
constexpr uint32_t kLancerItemId = 1021;
constexpr const char* kLancerItemName = "sample_lancer_item";
// The colour index of its ship item state (the Kestrel's is 2).
constexpr uint8_t kLancerColor = 4;

// One of the station's ships: the ship item, its add-on items (the first two, the engine and
// the power cell, named by the state's ports 0 and 1) and the state's colour.
struct ShipFit {
    uint32_t id;
    const char* name;
    const char* title;
    uint8_t color;
    struct Item {
        uint32_t id;
        const char* name;
    };
    const Item* items;
    int count;
};
// The fit of that ship item definition, or null for one the station does not offer.
const ShipFit* FindShipFit(const std::string& name);
const ShipFit& StartFit();

// Reads a ship choice from its event code on: the definition's name; false when the event is
// another, short, or names no ship the station offers.
bool ReadShipChoice(const Bits& event, std::string* name);
// The ship change of the fit into o (a game event from the server).
void PutShipChange(EncodeBuffer& o, const ShipFit& fit);
// The log words of a ship choice after the event code: " ship-choice item=<definition>".
std::string DescribeShipChoice(const Bits& event);
// The log line of the ship change sent for the fit.
std::string ShipChangeLine(const ShipFit& fit);

}  // namespace sample
}  // namespace krpeer
