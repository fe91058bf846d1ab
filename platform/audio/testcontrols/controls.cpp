// The one test-control block of a test program, exported under its name so that the audio
// layer inside a loaded plug-in finds it.
#include "platform/audio/testcontrols.h"

extern "C" __attribute__((visibility("default"))) KrAudioTestControls kr_audio_test_controls;
KrAudioTestControls kr_audio_test_controls;
