// The sound state the supervisor owns: the sound driver in use, the record that made it and
// the listener the 3D voices are placed against (the mixer itself lives in soundmixer.cpp).
#pragma once

#include "zr/math/gvector.h"

class ZRSoundDriver;
struct DriverInfo;

// The sound listener, written by the game client's camera step each frame: position,
// velocity and orientation rows right, up, forward.
struct ZRSoundListener {
    gvector position{0, 0, 0};
    gvector velocity{0, 0, 0};
    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct ZRSoundState {
    ZRSoundDriver* driver = nullptr;
    DriverInfo* record = nullptr;  // the driver record that made the driver
    ZRSoundListener listener;
};
