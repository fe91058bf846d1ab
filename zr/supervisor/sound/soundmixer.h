// The engine's sound mixer: sound definitions, the sources that produce their samples
// (static samples in memory and Ogg Vorbis streams), the reference-counted sound handles
// through which the game plays sounds, and the voice operations on those handles. The mixer
// itself (SuperSound) and the supervisor's sound operations are in soundmixer.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "zr/supervisor/core/zrsounddriver.h"

class ZRSoundSource;

// Definition flag bits.
enum SoundDefFlags : uint32_t {
    kSndStereo = 1u << 0,
    kSndLoops = 1u << 1,
    kSnd16Bit = 1u << 2,
    kSndLoopNegative = 1u << 3,
    kSndStream = 1u << 4,
    kSndVocal = 1u << 5,          // ducks the other sounds
    kSndMuteInStation = 1u << 6,
};

// One sound name. The sound system owns the strings and the template source.
struct SoundDef {
    char* name = nullptr;
    char* file = nullptr;            // may be null
    ZRSoundSource* source = nullptr;  // the template voice, created at load (preload) or on first use
    uint32_t length = 0;             // sample frames
    uint32_t loopstart = 0;          // the frame a loop restarts at
    float rate = 0;                  // 0: the file's rate
    uint32_t flags = 0;
    int preload = 0;
    float biasdist = 3000.0f;        // distance scale of 3D attenuation
};

// Voice parameter ids.
enum SoundParam : unsigned {
    kSndParamVolume = 0,
    kSndParamPan = 1,
    kSndParamFrequency = 2,
    kSndParamRelFrequency = 3,
    kSndParamState = 4,
    kSndParamBias = 5,
    kSndParamFadeOut = 6,
    kSndParamFadeIn = 7,
    kSndParamPosition = 8,
    kSndDataName = 9,
    kSndDataFile = 10,
    kSndParamLooping = 11,
    kSndParamVocal = 12,
    kSndParamEndSeconds = 13,
    kSndParamEndFrames = 14,
    kSndParamMuteInStation = 15,
};

// A voice (a clone of a definition's template source) or a template.
class ZRSoundSource {
public:
    virtual ~ZRSoundSource();
    virtual ZRSoundSource* Clone() = 0;
    virtual void SetParam(unsigned id, float value) = 0;
    virtual float GetParam(unsigned id) = 0;
    // 9: the definition's name; 10: its file; else null.
    virtual const void* GetData(unsigned id) = 0;
    // Mixes up to frames stereo frames into buffer (interleaved, channels floats a frame,
    // starting at float offset); overwrite replaces instead of adding. The frames produced,
    // fewer when the sound ended, -1 when it cannot play (any more).
    virtual int Mix(int unused, float* buffer, int channels, zr_snd_fmt format, int overwrite, float volume,
                    int offset, unsigned frames) = 0;
};

// The state every voice shares; parameters are atomic because the game thread writes them
// while the audio thread mixes.
class ZRBaseSoundSource : public ZRSoundSource {
public:
    // Every voice and template is known while it lives, so that a definition's end can be
    // told to the voices still holding it (see ForgetSoundDefinition).
    ZRBaseSoundSource();
    ~ZRBaseSoundSource() override;
    ZRBaseSoundSource(const ZRBaseSoundSource&) = delete;
    ZRBaseSoundSource& operator=(const ZRBaseSoundSource&) = delete;
    const void* GetData(unsigned id) override;

protected:
    // Ids 0, 1, 5, 6, 7, 12, 15 (and the state read of 4); false for the others.
    bool SetCommonParam(unsigned id, float value);
    bool GetCommonParam(unsigned id, float* value);
    void SetGains();
    void Stopped();  // state 0, fade gain 0 (the caller resets its position)

public:
    // The fade of one mix call, taken from the atomics once and handed back at the end.
    struct Fade {
        float gain, rate;    // stepped per frame
        float gain0, rate0;  // as loaded
        bool stopped;        // a fade-out ended: the voice is stopped
    };

protected:
    Fade LoadFade() const;
    // Steps the fade after a frame: 1 when a fade-out has ended (the voice stopped).
    int StepFade(Fade& fade);
    // Stores what the block changed, unless the game thread set a new fade meanwhile.
    void StoreFade(Fade& fade);

public:
    SoundDef* m_def = nullptr;
    std::atomic<float> m_volume{1.0f};
    std::atomic<float> m_pan{0.0f};
    std::atomic<float> m_frequency{0.0f};
    // What the frequency is made of: the frequency its owner asked (parameter 2; the
    // definition's rate until then) times the relative pitch (parameter 3, the 3D sound's
    // Doppler shift). Either parameter keeps the other's share, so that a Doppler shift set
    // every frame does not undo an engine's pitch.
    std::atomic<float> m_baseFrequency{0.0f};
    std::atomic<float> m_pitch{1.0f};
    void ResetFrequency(float rate);
    std::atomic<float> m_left{1.0f};
    std::atomic<float> m_right{1.0f};
    std::atomic<float> m_bias{3000.0f};
    std::atomic<int> m_state{0};
    std::atomic<float> m_fadegain{1.0f};
    std::atomic<float> m_faderate{0.0f};
    std::atomic<uint32_t> m_endpoint{0};
};

// Samples decoded into memory (shared through the sample cache).
class ZRStaticSoundSource : public ZRBaseSoundSource {
public:
    ZRStaticSoundSource() = default;
    // Binds the source to a definition and loads (or shares) its samples.
    void Load(SoundDef* def);
    ZRSoundSource* Clone() override;
    void SetParam(unsigned id, float value) override;
    float GetParam(unsigned id) override;
    int Mix(int unused, float* buffer, int channels, zr_snd_fmt format, int overwrite, float volume, int offset,
            unsigned frames) override;

    const float* m_data = nullptr;  // interleaved floats, owned by the sample cache
    int m_format = 5;                // 5 mono, 6 stereo
    std::atomic<uint64_t> m_position{0};  // 32.32 source frames
    std::atomic<uint64_t> m_step{0};

private:
    void SetStep();
};

// An Ogg Vorbis file decoded while it plays. Every clone opens the file again.
class ZROggVorbisSoundSource : public ZRBaseSoundSource {
public:
    explicit ZROggVorbisSoundSource(SoundDef* def);
    ~ZROggVorbisSoundSource() override;
    void SetDef(SoundDef* def);
    // Opens the definition's file; a failure leaves the voice unopened.
    void Open();
    void Close();
    ZRSoundSource* Clone() override;
    void SetParam(unsigned id, float value) override;
    float GetParam(unsigned id) override;
    int Mix(int unused, float* buffer, int channels, zr_snd_fmt format, int overwrite, float volume, int offset,
            unsigned frames) override;
    bool IsOpened() const { return m_opened; }

private:
    void Rewind();
    bool m_opened = false;
    uint64_t m_decoded = 0;
    int m_channels = 0;
    void* m_vf = nullptr;  // the decoder state
};

// The template source of a definition: a stream for a streamed ".ogg" file, else static.
ZRSoundSource* CreateSoundSource(SoundDef* def);

struct MediaFile;
// Reads a sound table from an open file (path names it in the messages), handing every
// definition read to keep, which owns it from then on (FreeSoundDef frees one). The messages
// are those of ZRSupervisor::LoadSoundTable, which reads its table through this.
void ReadSoundTable(MediaFile* file, const char* path, const std::function<void(SoundDef*)>& keep);
void FreeSoundDef(SoundDef* def);

// Decodes (or shares from the cache) the samples of a definition's file; updates its rate
// (when 0), length and stereo and 16-bit bits. Interleaved floats, or null.
float* load_sample(SoundDef* def);
// Frees every cached sample buffer and the cache.
void FreeSampleCache();
size_t GetSampleCacheSize();

// A reference-counted voice. Whoever holds a handle holds one count; the voice lists hold
// one count each. At 0 the voice is destroyed and the handle returns to its pool.
struct SoundHandle {
    ZRSoundSource* voice;
    int32_t count;
    int32_t listed;  // 1 while the handle is in a voice list
};
static_assert(sizeof(SoundHandle) <= 16);

// The voices still referring to def forget it (they answer as voices without a definition):
// a definition freed with the sound table may outlive none of its readers. Any thread.
void ForgetSoundDefinition(const SoundDef* def);

void AddSoundReference(SoundHandle* handle);
// Drops one count (null is ignored).
void ReleaseSound(SoundHandle* handle);

// Voice operations (a null handle or one without a voice is ignored).
void StartSound(SoundHandle* handle);
void StopSound(SoundHandle* handle);
void PauseVoice(SoundHandle* handle);
void AddVoice(SoundHandle* handle);
void DuckSounds(int on, int immediate);

// The settings the mixer reads: the sounds' gain, the music's gain and the limiter switch.
// They point at the mixer's own defaults (1.0, 1.0, 1) until the game client points them at
// its console variables; a null pointer keeps the current one. Game thread only: the values
// are taken here and at each UpdateSounds, and the audio thread mixes with that copy.
void SetSoundMixerSettings(const float* volume, const float* musicVolume, const uint32_t* limiting);

// The mixer: the engine's callback that every sound driver pulls from.
class SuperSound : public SoundCallback {
public:
    int FillBuffer(void* buffer, zr_snd_fmt format, int frames, int channels) override;
};

// Registers the console commands "sndshow", "sndrecordtoggle", "sndrecordstart" and
// "sndrecordstop" (in this order, null user argument).
void RegisterSoundCommands();
// The capture: start and stop (each does nothing without a supervisor; start does nothing
// while capturing, stop nothing while not); the capture's file name, empty when none runs.
void SoundRecordStart();
void SoundRecordStop();
const char* GetSoundRecordFile();
// The overlay's switch (toggled by "sndshow") and its text lines, one per playing voice.
// The overlay itself comes from the widget layer: "sndshow" makes one and posts it to post
// list 1, and unposts and destroys it again (ShutdownSound too).
class ZRObject;
void SetSoundListOverlay(ZRObject* (*create)(), void (*destroy)(ZRObject*));
ZRObject* GetSoundListOverlay();
int IsSoundListShown();
int GetSoundListLines(char (*lines)[320], int max);
