// The peer's own reading of the network states of beam fences, navigation points and power-ups,
// field by field from the states' layouts (not from the client's classes). Navigation points
// and power-ups start with the common motion fields: time, position, velocity, orientation
// (a unit quaternion) and angular velocity.
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/peerserver.h"

namespace krpeer {

struct MotionState {
    uint32_t timeMs = 0;
    float position[3] = {};
    float velocity[3] = {};
    float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
    float angVelocity[3] = {};
};

// Time, position and end offset, then the anchor's and (with an anchor) the source's node and
// object ids when held. No motion fields.
struct FenceState {
    uint32_t timeMs = 0;
    float position[3] = {};
    float endOffset[3] = {};
    bool anchored = false;
    uint16_t anchorNode = 0, anchorObject = 0;
    bool sourced = false;
    uint16_t sourceNode = 0, sourceObject = 0;
};

struct NavPointState {
    MotionState motion;
    int32_t radarBlip = -1;
    uint32_t hudIcon = 0;
    float radius = 0;
    std::string name;  // at most 255 characters
};

struct PowerUpState {
    MotionState motion;
    uint32_t itemType = 0;
    uint32_t quantity = 0;
};

// Each false (with the reason) when the bits end early or a number is not finite.
bool ReadFenceState(const Bits& bits, FenceState* out, std::string* problem);
bool ReadNavPointState(const Bits& bits, NavPointState* out, std::string* problem);
bool ReadPowerUpState(const Bits& bits, PowerUpState* out, std::string* problem);

}  // namespace krpeer
