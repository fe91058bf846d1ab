/*
 * Gives both interfaces the destructor bodies that derived destructors call.
 */
#include "zr/supervisor/core/zrsounddriver.h"

SoundCallback::~SoundCallback() = default;
ZRSoundDriver::~ZRSoundDriver() = default;
