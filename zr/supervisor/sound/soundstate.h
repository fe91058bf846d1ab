// The sound state the supervisor owns: the sound driver in use, the record that made it and
// the listener the 3D voices are placed against (the mixer itself lives in soundmixer.cpp).
#pragma once

#include "zr/supervisor/core/supervisor.h"

class ZRSoundDriver;
struct DriverInfo;

struct ZRSoundState {
    ZRSoundDriver* driver = nullptr;
    DriverInfo* record = nullptr;  // the driver record that made the driver
    ZRSupervisor::Listener listener;
};
