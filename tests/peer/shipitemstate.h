// The peer's own reading and writing of a ship item's network state, field by field from the
// state's layout (not from the client's item code): six saturated 16-bit damage values, three
// reserved bytes, the connections (a count, then one item id per port), the weapon groups (a
// count byte, then per group a length byte and port bytes), the colour, then, when bits
// remain, the six full damage values and the skin byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/peer/peerserver.h"

namespace krpeer {

struct ShipItemState {
    uint16_t damage16[6] = {};
    std::vector<uint32_t> connections;
    std::vector<std::vector<uint8_t>> groups;
    uint8_t color = 0;
    bool hasFullDamage = true;
    uint32_t damage[6] = {};
    bool hasOverlay = true;
    uint8_t overlay = 0;

    // The damage of a side as a reader takes it: the full value replaces a saturated one.
    uint32_t Damage(int side) const
    {
        return hasFullDamage && damage16[side] == 0xffff ? damage[side] : damage16[side];
    }
};

// Reads a ship item state; false (with the reason) when it announces more than 128
// connections or ends before the colour.
bool ReadShipItemState(const Bits& bits, ShipItemState* out, std::string* problem);
// Writes a ship item state as a client reads it (the saturated values from the full ones).
void WriteShipItemState(EncodeBuffer& o, const ShipItemState& s);

}  // namespace krpeer
