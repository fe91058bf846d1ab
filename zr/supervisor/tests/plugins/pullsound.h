// The control block of the pull test sound driver ("Pull test sound driver"). Its
// GetBuffer answers this block; the test fills in a request and calls BeginPainting, and
// the driver pulls that many frames from the mixer's callback the way an audio thread
// does (repeating while an answer is short), recording each answer. EndPainting starts a
// background thread that pulls continuously until CloseSound.
#pragma once

#include <atomic>
#include <cstdint>

class SoundCallback;

struct PullSoundControl {
    // What InitSound was given.
    int initFormat = 0;
    int initRate = 0;
    int initCalls = 0;
    int closeCalls = 0;
    SoundCallback* callback = nullptr;
    // InitSound's answer.
    int initResult = 0;
    // A pull: frames into pcm (16-bit stereo, the test's buffer), with this format and
    // channel count given to the callback.
    int16_t* pcm = nullptr;
    int request = 0;
    int format = 3;
    int channels = 2;
    int answers[64] = {};
    int answerCount = 0;
    // Frames pulled by the background thread.
    std::atomic<long> threadFrames{0};
};
