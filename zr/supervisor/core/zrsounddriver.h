// The sound driver interface that the sound plug-in implements and the callback through
// which it pulls the mixed audio. Slot orders are a contract with the plug-in.
#pragma once

// Sample format across the plug-in boundary (interleaved samples).
enum zr_snd_fmt : int {
    ZR_SND_S16 = 3,  // signed 16-bit integers
    ZR_SND_F32 = 6,  // 32-bit floats
};

// Implemented by the mixer; a driver calls FillBuffer from its audio thread and repeats the
// call on the rest of its request while the answer is smaller than the request.
class SoundCallback {
public:
    virtual int FillBuffer(void* buffer, zr_snd_fmt format, int frames, int channels) = 0;
    virtual ~SoundCallback();
};

// 12 virtual slots (the destructor takes two).
class ZRSoundDriver {
public:
    virtual ~ZRSoundDriver();
    virtual operator int() const = 0;
    // Starts output; below 0 is failure.
    virtual int InitSound(zr_snd_fmt format, int rate, SoundCallback* callback) = 0;
    // After it returns the driver no longer calls the callback.
    virtual void CloseSound() = 0;
    virtual void BeginPainting() = 0;
    virtual void* GetBuffer() = 0;
    virtual int GetChannelSize() = 0;
    virtual int GetBufferSize() = 0;
    virtual int GetNumChannels() = 0;
    virtual int GetCurrentPosition() = 0;
    virtual void EndPainting() = 0;
};

inline constexpr int kZRSoundDriverSlots = 12;
