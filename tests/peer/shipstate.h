// The peer's own reading and writing of a ship's network state, field by field from the
// state's layout (not from the client's ship code): time, position, the motion in full floats
// (large ships, bounding radius 100 or more) or quantised (small ships), the status byte, the
// colour, the attachment, then the shield and skin bytes, each only when bits remain.
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/peerserver.h"

namespace krpeer {

struct ShipState {
    uint32_t timeMs = 0;
    float position[3] = {};
    float velocity[3] = {};
    float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
    float angVelocity[3] = {};
    uint8_t status = 31u << 2;  // full hull
    uint8_t color = 0;
    bool attached = false;
    uint16_t parentObject = 0;
    float offset[3] = {};
    float relOrientation[4] = {0, 0, 0, 1};
    bool hasShield = true;
    uint8_t shield = 0;  // of 255
    bool hasSkin = true;
    uint8_t skin = 0;

    // The status byte's fields.
    bool Forward() const { return status & 1u; }
    bool Turbo() const { return status & 2u; }
    int HullLevel() const { return (status >> 2) & 31; }
    bool Scanner() const { return status & 0x80u; }
    void SetHullLevel(int level) { status = uint8_t((status & 0x83u) | ((level & 31) << 2)); }
};

// The hull level a ship writes for hull of max (31 full, 0 empty, else hull × 30 / max + 1).
int ShipHullLevel(uint32_t hull, uint32_t max);

// Reads a ship state; false (with the reason) when the bits end before the attachment is
// read or a value is not finite.
bool ReadShipState(const Bits& bits, bool large, ShipState* out, std::string* problem);
// Reads a ship state whose size class the receiver does not know (the bounding radius is not
// in the state): the small ship's layout when it reads to the last bit, else the large one's
// when that does; *large tells which. False (with the reason) when neither fits.
bool ReadShipStateOfEitherSize(const Bits& bits, ShipState* out, bool* large, std::string* problem);
// Writes a ship state as a client reads it.
void WriteShipState(EncodeBuffer& o, const ShipState& s, bool large);

}  // namespace krpeer
