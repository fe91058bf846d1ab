/*
 * Defines both destructors out of line, with the default behaviour.
 */
#include "zr/supervisor/zrsounddriver.h"

SoundCallback::~SoundCallback() = default;
ZRSoundDriver::~ZRSoundDriver() = default;
