// The audio layer's test controls. A test program links platform_audio_testcontrols, which
// defines the block under the name below and exports it from the program; the layer finds it
// at its first call and otherwise behaves as on a real system. The sound plug-in reads none
// of it.
#pragma once

#include <atomic>
#include <cstdint>

#define KR_AUDIO_TEST_CONTROLS "kr_audio_test_controls"

// The layer's calls that a test can make fail.
enum KrAudioCall : int {
    kCallFindNextComponent,  // fails by finding nothing
    kCallOpenAComponent,
    kCallAudioUnitInitialize,
    kCallSetStreamFormat,     // AudioUnitSetProperty of the stream format
    kCallSetRenderCallback,   // AudioUnitSetProperty of the render callback
    kCallAudioOutputUnitStart,
    kCallAudioOutputUnitStop,
    kCallGetDefaultOutputDevice,
    kCallGetStreamFormat,
    kCallGetBufferFrameSize,
    kCallSetBufferFrameSize,
    kCallAudioDeviceAddIOProc,
    kCallAudioDeviceStart,
    kCallAudioDeviceStop,
    kCallAudioConverterNew,
    kKrAudioCallCount
};

// Device formats.
enum KrAudioDeviceFormat : int {
    kDeviceFloat44100 = 0,  // interleaved stereo 32-bit float at 44100 Hz (the driver's own)
    kDeviceFloat48000 = 1,
    kDeviceS16_44100 = 2,   // interleaved stereo signed 16-bit at 44100 Hz
};

struct KrAudioTestControls {
    // ---- set by the test ----
    int deviceFormat = kDeviceFloat44100;
    int refuseFrameSize = 0;     // setting 'fsiz' fails
    int bufferWithoutData = 0;   // the unit's render callback gets a buffer without data
    uint32_t outputBytes = 0;    // non-zero: the IOProc's buffer claims this many bytes
    // A call whose status is non-zero fails with it, after failSkip[call] successful calls.
    int32_t fail[kKrAudioCallCount] = {};
    int32_t failSkip[kKrAudioCallCount] = {};
    // Non-zero: after this many periods the audio thread delivers silence without calling
    // back until the output stops (a test then knows exactly what was played).
    std::atomic<long> holdAfterPeriods{0};

    // ---- kept by the layer ----
    std::atomic<long> periods{0};        // callbacks made since the last start
    std::atomic<int> openUnits{0};       // opened, not closed
    std::atomic<int> ioProcs{0};         // added, not removed
    std::atomic<int> converters{0};      // created, not disposed
    std::atomic<int> outputsOpen{0};     // SDL devices open
    uint32_t deviceFrameSize = 0;        // the device's current 'fsiz'
    int calls[kKrAudioCallCount] = {};   // every call, failed or not
};

// The block, or null outside tests.
KrAudioTestControls* KrAudioGetTestControls();
