// The sound driver plug-in: a pull driver on the platform audio output. The output's audio
// thread asks for a number of frames and the driver pulls them from the host's callback.
#pragma once

#include <cstdint>

#include "platform/audio/macaudio.h"
#include "zr/supervisor/core/zrsounddriver.h"

class ZRMacSoundDriver : public ZRSoundDriver {
public:
    ZRMacSoundDriver();
    ~ZRMacSoundDriver() override;
    operator int() const override;
    int InitSound(zr_snd_fmt format, int rate, SoundCallback* callback) override;
    void CloseSound() override;
    void BeginPainting() override;
    void* GetBuffer() override;
    int GetChannelSize() override;
    int GetBufferSize() override;
    int GetNumChannels() override;
    int GetCurrentPosition() override;
    void EndPainting() override;

    // The member forms of the audio callbacks (the plain functions below are what the
    // output calls) and the pull loop: writes frames stereo float frames at buffer from the
    // callback; answers frames, or 0 without a callback.
    OSStatus RenderProc(uint32_t* flags, const AudioTimeStamp* time, uint32_t bus, uint32_t frames,
                        AudioBufferList* buffers);
    OSStatus AppIOProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                       const AudioTimeStamp* inputTime, AudioBufferList* output, const AudioTimeStamp* outputTime);
    OSStatus ConverterProc(AudioConverterRef converter, uint32_t* packets, AudioBufferList* data,
                           AudioStreamPacketDescription** descriptions);
    unsigned fillBuffer(void* buffer, unsigned frames);

    static OSStatus renderProc(void* ref, uint32_t* flags, const AudioTimeStamp* time, uint32_t bus, uint32_t frames,
                               AudioBufferList* buffers);
    static OSStatus appIOProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                              const AudioTimeStamp* inputTime, AudioBufferList* output,
                              const AudioTimeStamp* outputTime, void* ref);
    static OSStatus converterProc(AudioConverterRef converter, uint32_t* packets, AudioBufferList* data,
                                  AudioStreamPacketDescription** descriptions, void* ref);

    // For the tests: the path, the converter and the staging buffer with its size.
    int UsesAudioUnit() const { return useAudioUnit; }
    bool HasConverter() const { return converter != nullptr; }
    const void* StagingBuffer() const { return staging; }
    uint32_t DeviceBufferSize() const { return deviceBufferSize; }
    bool IsStarted() const { return started != 0; }

private:
    void SetUpAudioUnit();
    void SetUpDevice();

    SoundCallback* callback = nullptr;
    int useAudioUnit = 1;
    AudioUnit outputUnit = nullptr;
    AURenderCallbackStruct renderCallback{};
    uint32_t deviceBufferSize = 0;  // frames as set on the device, then bytes
    AudioDeviceID device = kAudioDeviceUnknown;
    AudioStreamBasicDescription outputFormat{};  // the driver's own
    AudioStreamBasicDescription deviceFormat{};
    AudioConverterRef converter = nullptr;
    void* staging = nullptr;
    uint32_t stagingBytes = 0;
    uint8_t usable = 0;
    uint8_t started = 0;
};

// The pull loop shared by every callback: asks callback for frames float stereo frames at
// buffer until they are all written. An answer of 0 or less ends it (the rest stays as it
// was: the output hands zero-filled buffers) and an answer above the rest counts as the rest.
void PullFrames(SoundCallback* callback, void* buffer, unsigned frames);
