// A sound driver without output for the client's tests: the mixer starts on it and nothing
// pulls, so voices keep the state the test gives them. s_silentFails makes the next start fail.
#pragma once

#include "zr/supervisor/core/supervisor.h"

class SilentDriver : public ZRSoundDriver {
public:
    operator int() const override { return 1; }
    int InitSound(zr_snd_fmt, int, SoundCallback*) override { return 0; }
    void CloseSound() override {}
    void BeginPainting() override {}
    void* GetBuffer() override { return nullptr; }
    int GetChannelSize() override { return 2; }
    int GetBufferSize() override { return 0; }
    int GetNumChannels() override { return 2; }
    int GetCurrentPosition() override { return 0; }
    void EndPainting() override {}
};
inline int s_silentFails = 0;
inline void* MakeSilent(void*) { return s_silentFails ? nullptr : static_cast<ZRSoundDriver*>(new SilentDriver); }
inline void* MakeNothing(void*) { return nullptr; }
inline void DestroySilent(void* p) { delete static_cast<ZRSoundDriver*>(p); }
inline DriverInfo s_silent = {"Silent sound driver", 10, 1, ZRDRIVER_SOUND, 1, MakeSilent, DestroySilent, nullptr};
inline DriverInfo s_failing = {"Failing sound driver", 10, 1, ZRDRIVER_SOUND, 0, MakeNothing, DestroySilent, nullptr};
inline DriverInfo* s_silentList[] = {&s_silent, &s_failing, nullptr};
