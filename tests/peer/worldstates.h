// The peer's reading and writing of the states of world objects, field by field from the
// states' layouts (not from the client's object code): stations (the motion, the colour and,
// for a station with hit points, the hit-point byte), n-gons (time, vertex 0, four colour
// bytes, the count and the other vertices), server zones (the motion and the half extents)
// and script zones (the same, then the sphere flag).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/peer/peerserver.h"

namespace krpeer {

struct Motion {
    uint32_t timeMs = 0;
    float position[3] = {};
    float velocity[3] = {};
    float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
    float angVelocity[3] = {};
};

struct StationState {
    Motion motion;
    float color[3] = {};  // sRGB
    bool hasHitPoints = false;
    uint8_t hitPoints = 0;  // of 255
};

struct NGonState {
    uint32_t timeMs = 0;
    uint8_t color[4] = {};
    std::vector<std::array<float, 3>> vertices;  // vertex 0 first
};

struct ZoneState {
    Motion motion;
    float halfExtents[3] = {};
    bool script = false;  // a script zone: the sphere flag follows
    bool sphere = false;
};

// Each reader answers false (with the reason) when the bits end early or a number is not
// finite.
bool ReadStationState(const Bits& bits, bool hasHitPoints, StationState* out, std::string* problem);
void WriteStationState(EncodeBuffer& o, const StationState& s);
bool ReadNGonState(const Bits& bits, NGonState* out, std::string* problem);
void WriteNGonState(EncodeBuffer& o, const NGonState& s);
bool ReadZoneState(const Bits& bits, bool script, ZoneState* out, std::string* problem);
void WriteZoneState(EncodeBuffer& o, const ZoneState& s);

}  // namespace krpeer
