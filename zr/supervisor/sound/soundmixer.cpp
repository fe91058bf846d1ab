// The sound system: the mixer that the sound driver pulls from (SuperSound), the voice
// lists, ducking and limiter, the sound definitions of the sound table, music with its
// playlist, the supervisor's sound operations, the WAV capture and the console commands.
#include "zr/supervisor/sound/soundmixer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "zr/archive/media.h"
#include "zr/console/command.h"
#include "zr/kernel/fsa_alloc.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/sound/soundstate.h"

namespace {
// The ducking floor: how far the other voices fall while a ducking voice plays.
float s_duckLevel = 0.25f;
}  // namespace

// Clamps the stored level to 0…1 but returns the argument as it came: SetDuckLevel(1.5) stores 1
// and returns 1.5.
float SetDuckLevel(float level)
{
    s_duckLevel = level < 0.0f ? 0.0f : level > 1.0f ? 1.0f : level;
    return level;
}

float GetDuckLevel() { return s_duckLevel; }

namespace {

// The most frames one mix produces; it sizes the mix buffers and the capture block, so MixSound
// must cap its frame count to it.
constexpr int kMixFrames = 4096;
constexpr int kOutputRate = 44100;
constexpr size_t kMusicNameSize = 256;

using HandlePool = FSA_Alloc<16, 256>;

// Compares the text, not the pointers, so a lookup may use any buffer. The keys are the
// definitions' own name strings and must live as long as their entries.
struct DefLess {
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

// The state shared by the game thread and the audio callback. The callback holds the mutex for a
// whole mix, so code that changes the lists or the music voices takes it too.
struct SoundSystem {
    std::mutex mutex;
    std::map<const char*, SoundDef*, DefLess> defs;
    // Each listed handle carries one reference of its own. The active voices are ducked and
    // limited; the vocal ones bypass both and hold the others down.
    std::list<SoundHandle*> active;
    std::list<SoundHandle*> vocal;

    // Ducking.
    std::atomic<int> duckcount{0};
    // The gain moves by duckstep once per output frame and is clamped between the ducking floor
    // and 1.
    std::atomic<float> duckgain{1.0f};
    std::atomic<float> duckstep{0.0f};

    // Limiter.
    float peak = 1.0f;
    // The gain that brings the tracked peak down to full scale; hold counts the frames left before
    // it starts to recover.
    float limitgain = 1.0f;
    int hold = 0;
    float peakdecay = 0;
    float gaindecay = 0;

    // Music.
    char musicname[kMusicNameSize] = "";
    // One definition serves every track: its name and file both point at musicname, so a new path
    // there is what the next clone of musicsource is made with.
    SoundDef musicdef;
    ZROggVorbisSoundSource* musicsource = nullptr;
    // The current track, and the one before it while it fades out. Both are owned here.
    ZRSoundSource* music = nullptr;
    ZRSoundSource* prevmusic = nullptr;
    std::list<char*> playlist;
    std::list<char*>::iterator position;  // playlist.end() is the ring head: no playlist runs

    // Interleaved stereo, two floats per frame: A takes the music and the active voices, B the
    // vocal ones.
    float mixA[kMixFrames * 2];
    float mixB[kMixFrames * 2];
};

// Null until InitSoundSystem and after ShutdownSound; most entry points test it first.
SoundSystem* s_snd = nullptr;
// While this is 0 the audio callback returns before it touches the mutex or the mix.
std::atomic<int> s_soundOn{0};
SuperSound* s_superSound = nullptr;

// The mixer's settings.
float s_defaultVolume = 1.0f;
float s_defaultMusicVolume = 1.0f;
uint32_t s_defaultLimiting = 1;
const float* s_volume = &s_defaultVolume;
const float* s_musicVolume = &s_defaultMusicVolume;
const uint32_t* s_limiting = &s_defaultLimiting;
// What the audio thread mixes with: copied from the settings on the game thread, which owns
// the pointers and writes the values behind them, so the audio thread never reads either.
std::atomic<float> s_mixVolume{1.0f};
std::atomic<float> s_mixMusicVolume{1.0f};
std::atomic<bool> s_mixLimiting{true};

// Relaxed order is enough because the three values are independent of one another; a mix that sees
// one new and one old value is still valid.
void CopyMixerSettings()
{
    s_mixVolume.store(*s_volume, std::memory_order_relaxed);
    s_mixMusicVolume.store(*s_musicVolume, std::memory_order_relaxed);
    s_mixLimiting.store(*s_limiting != 0, std::memory_order_relaxed);
}

// The capture and the overlay switch.
FILE* s_capture = nullptr;
// Counts the sample bytes really written, without the 44 header bytes; SoundRecordStop writes it
// into the header.
uint32_t s_captureBytes = 0;
// The largest data size the header's 32-bit fields can hold (the RIFF size is the data + 36).
constexpr uint32_t kCaptureLimit = 0xFFFFFFFFu - 36;
int16_t s_captureBlock[kMixFrames * 2];
char s_captureName[64] = "";
int s_listShown = 0;

bool SoundDriverOn()
{
    return g_supervisor && g_supervisor->GetSoundDriver() && s_soundOn && s_snd;
}

// The gain change per frame, scaled so that the full way takes 10000 frames at any level. At level
// 0.25 it is 0.75 * 0.0001 = 0.000075, so 0.75 is covered in about 0.23 s at 44100 frames a
// second.
float DuckRate()
{
    return (1.0f - GetDuckLevel()) * 0.0001f;
}

// The counter changed: at 0 or below it rests at 0 and the gain rises; above it falls.
void SetDuckStep(int count)
{
    // An extra release cannot drive the counter negative: 0 - 1 arrives as -1 and is stored as 0,
    // so the next ducking voice counts from 1 again.
    if (count <= 0) {
        s_snd->duckcount = 0;
        s_snd->duckstep = DuckRate();
    } else {
        s_snd->duckcount = std::min(count, 10000);
        s_snd->duckstep = -DuckRate();
    }
}

// The caller holds the sound mutex. The track name and the playlist stay; both voices are cut
// without a fade.
void StopMusicLocked()
{
    delete s_snd->music;
    delete s_snd->prevmusic;
    s_snd->music = nullptr;
    s_snd->prevmusic = nullptr;
}

// Runs under the sound mutex, from the game thread and from inside a mix. At most two tracks sound
// at once: if a third starts during a crossfade, the oldest is deleted at once and the current one
// becomes the fading one.
void StartMusicTrack(const char* path, float volume)
{
    SoundSystem* s = s_snd;
    delete s->prevmusic;
    s->prevmusic = s->music;
    if (s->prevmusic)
        s->prevmusic->SetParam(kSndParamFadeOut, 1.0f);
    // A null path restarts the current name. The pointer test covers a caller that hands back
    // GetMusicName(), where strncpy would copy the buffer onto itself.
    if (path && path != s->musicname) {
        strncpy(s->musicname, path, kMusicNameSize - 1);
        // strncpy leaves no terminator when the path has 255 characters or more.
        s->musicname[kMusicNameSize - 1] = 0;
    }
    // The clone comes after the name is written, since the source's definition points at that
    // buffer.
    s->music = s->musicsource->Clone();
    s->music->SetParam(kSndParamVolume, volume);
    s->music->SetParam(kSndParamState, 1);
    if (s->prevmusic)
        s->music->SetParam(kSndParamFadeIn, 1.0f);
}

// Starts the entry at the playlist position and moves the position on (past the head).
void StartPlaylistEntry(float volume)
{
    // The position must be a real entry here, not end(). Afterwards it names the next entry, so
    // the playing one is the entry before it: with A, B, C, starting C moves the position back to
    // A.
    SoundSystem* s = s_snd;
    const char* entry = *s->position;
    if (++s->position == s->playlist.end())
        s->position = s->playlist.begin();
    StartMusicTrack(entry, volume);
}

// clear() invalidates the iterators, so the position is set to end() again, which also marks that
// no playlist runs.
void FreePlaylist()
{
    for (char* entry : s_snd->playlist)
        ZRfree(entry);
    s_snd->playlist.clear();
    s_snd->position = s_snd->playlist.end();
}

// Takes over the definition with its source and both strings. Null strings or a null source are
// allowed.
void FreeDef(SoundDef* def)
{
    delete def->source;
    // Voices held outside the mixer's lists (a world object's loop, a script's effect) may
    // outlive the table.
    ForgetSoundDefinition(def);
    ZRfree(def->name);
    ZRfree(def->file);
    delete def;
}

// The caller holds the sound mutex. The map's keys are freed with the definitions; clear()
// compares no keys, so it may run after that.
void FreeDefsLocked()
{
    for (auto& entry : s_snd->defs)
        FreeDef(entry.second);
    s_snd->defs.clear();
}

// The caller holds the sound mutex. The listed mark is cleared before the release because the
// release may free the handle; a handle referenced elsewhere lives on and can be listed again.
void ReleaseListLocked(std::list<SoundHandle*>& list)
{
    for (SoundHandle* handle : list) {
        handle->listed = 0;
        ReleaseSound(handle);
    }
    list.clear();
}

// A new definition unless the name exists (the first one wins); false when dropped.
bool InsertDef(SoundDef* def)
{
    // Owns the definition from here on: either the table has it, or it is already freed and the
    // caller must not use it after false.
    if (!s_snd->defs.emplace(def->name, def).second) {
        FreeDef(def);
        return false;
    }
    return true;
}

// Music into mix buffer A (overwriting), the previous voice added.
void MixMusic(int n, float volume)
{
    SoundSystem* s = s_snd;
    float* a = s->mixA;
    int filled = 0;
    // Every playlist entry may be started once per call; a playlist of tracks that
    // give no frames must not keep the audio thread here.
    size_t starts = 0;
    // Taken before the loop, so entries erased during the call do not lower the limit.
    const size_t maxStarts = s->playlist.size() + 1;
    while (s->music && filled < n) {
        // The offset counts floats, not frames: 1000 filled frames start at float 2000.
        const int r = s->music->Mix(0, a, 2, ZR_SND_F32, 1, volume, filled * 2, unsigned(n - filled));
        if (r < 0) {
            // The track failed.
            if (s->playlist.empty() || s->position == s->playlist.end()) {
                StopMusicLocked();
                break;
            }
            // The position already names the next entry, so the failed one lies before it,
            // wrapping from the first entry to the last.
            auto failed = s->position == s->playlist.begin() ? std::prev(s->playlist.end()) : std::prev(s->position);
            // True for a playlist of one entry, where the wrap leads back to the position itself.
            // Erasing it would leave the position dangling, so the branch below resets it to
            // end().
            const bool wasPosition = failed == s->position;
            // The string goes first, as erase() ends the iterator's life. The failed entry is
            // dropped for good and is not tried again on the next round.
            ZRfree(*failed);
            s->playlist.erase(failed);
            if (wasPosition || s->playlist.empty()) {
                s->position = s->playlist.end();
                StopMusicLocked();
                break;
            }
            if (++starts > maxStarts) {
                StopMusicLocked();
                break;
            }
            StartPlaylistEntry(1.0f);
            continue;
        }
        filled += r;
        if (filled >= n)
            break;
        // The track ended.
        if (!s->playlist.empty() && s->position != s->playlist.end() && ++starts <= maxStarts) {
            StartPlaylistEntry(1.0f);
            continue;
        }
        // No track follows: this clears the music pointer, which ends the loop.
        StopMusicLocked();
    }
    // The rest of A still holds the previous block, and the voices are added on top of it, so it
    // has to be silenced.
    for (int i = filled * 2; i < n * 2; ++i)
        a[i] = 0;
    // Mixed from the start of the block over the new track, which gives the crossfade. Fewer
    // frames than asked means the fade or the track is over, and the voice is deleted.
    if (s->prevmusic) {
        const int r = s->prevmusic->Mix(0, a, 2, ZR_SND_F32, 0, volume, 0, unsigned(n));
        if (r < n) {
            delete s->prevmusic;
            s->prevmusic = nullptr;
        }
    }
}

// The 16-bit form of an output sample: truncated, clamped to the 16-bit range.
int16_t ToS16(float v)
{
    // The range tests come before the cast because converting an out-of-range float to int is
    // undefined. The negated comparison also catches NaN, which becomes 0. 0.5 gives 16384, 1.0
    // gives 32768 and is clamped to 32767, and -1.0 gives exactly -32768.
    const float scaled = v * 32768.0f;
    if (!(scaled < 32768.0f))
        return scaled != scaled ? 0 : 32767;
    if (scaled < -32768.0f)
        return -32768;
    return int16_t(int(scaled));
}

// A block of n output frames to the running capture, as 16-bit stereo (called under the
// sound mutex). The counter stops short of what the header's sizes can hold.
void CaptureBlock(const void* buffer, zr_snd_fmt format, int n)
{
    if (!s_capture || n <= 0)
        return;
    // Four bytes per frame: two channels of 16 bits.
    const uint32_t bytes = uint32_t(n) * 4;
    // Written as a subtraction because a sum could wrap past 32 bits. A block that does not fit is
    // dropped whole, and the capture stays open.
    if (bytes > kCaptureLimit - s_captureBytes)
        return;
    const int16_t* samples = static_cast<const int16_t*>(buffer);
    if (format == ZR_SND_F32) {
        const float* f = static_cast<const float*>(buffer);
        for (int i = 0; i < n * 2; ++i)
            s_captureBlock[i] = ToS16(f[i]);
        samples = s_captureBlock;
    }
    // fwrite returns the complete frames it wrote, so after a short write the counter still
    // matches the whole frames in the file.
    s_captureBytes += uint32_t(fwrite(samples, 4, size_t(n), s_capture) * 4);
}

// The caller holds the sound mutex. Returns the frames handled, which may be fewer than asked: a
// request for 8192 gives 4096.
int MixSound(void* buffer, zr_snd_fmt format, int frames, int channels)
{
    SoundSystem* s = s_snd;
    const int n = std::min(frames, kMixFrames);
    if (n <= 0)
        return n < 0 ? 0 : n;
    // The mixer writes interleaved stereo only: other layouts get nothing written.
    if (channels != 2)
        return n;
    const float musicVolume = s_mixMusicVolume.load(std::memory_order_relaxed);
    const float volume = s_mixVolume.load(std::memory_order_relaxed);
    // The music comes first because it overwrites buffer A; the active voices are then added to
    // it.
    MixMusic(n, musicVolume);
    for (SoundHandle* handle : s->active)
        if (handle->voice)
            handle->voice->Mix(0, s->mixA, 2, ZR_SND_F32, 0, volume, 0, unsigned(n));
    // The vocal voices are added too, and no overwriting pass comes before them, so B is cleared
    // first.
    std::fill(s->mixB, s->mixB + n * 2, 0.0f);
    for (SoundHandle* handle : s->vocal)
        if (handle->voice)
            handle->voice->Mix(0, s->mixB, 2, ZR_SND_F32, 0, volume, 0, unsigned(n));
    // Without a buffer the voices have still advanced by n frames, but the ducking gain, the
    // limiter and the capture stand still.
    if (!buffer)
        return n;
    const bool limiting = s_mixLimiting.load(std::memory_order_relaxed);
    const float floor = GetDuckLevel();
    const float step = s->duckstep;
    float g = s->duckgain;
    float* outf = static_cast<float*>(buffer);
    int16_t* outs = static_cast<int16_t*>(buffer);
    for (int i = 0; i < n; ++i) {
        // The gain moves frame by frame, not per block, so ducking is a ramp without audible
        // steps. The clamp lets the step stay set after the end is reached.
        g += step;
        if (g > 1)
            g = 1;
        else if (g < floor)
            g = floor;
        const float a0 = s->mixA[2 * i];
        const float a1 = s->mixA[2 * i + 1];
        if (limiting) {
            // After the hold runs out, the peak falls and the gain rises in a straight line for
            // about one second until the peak passes below 1.
            if (s->hold > 0) {
                --s->hold;
            } else {
                // gaindecay is zero or negative, so subtracting it raises the gain.
                s->limitgain -= s->gaindecay;
                s->peak -= s->peakdecay;
                // Sets both values to exactly 1, so rounding errors from thousands of small steps
                // do not stay in the gain.
                if (s->peak < 1) {
                    s->peak = 1;
                    s->limitgain = 1;
                    s->peakdecay = 0;
                    s->gaindecay = 0;
                }
            }
            // The louder channel decides and both channels get the same gain, which keeps the
            // stereo balance.
            const float x = std::max(std::fabs(a0), std::fabs(a1));
            if (x >= s->peak) {
                // The 0.05 leaves headroom, so a slightly louder next frame needs no new gain. For
                // x = 1.2 the peak is 1.25, the gain 0.8 and this same frame comes out at 0.96;
                // the gain then returns by 0.2 / 44100 per frame after the hold.
                s->peak = x + 0.05f;
                s->hold = kOutputRate;
                s->limitgain = 1 / s->peak;
                s->peakdecay = (s->peak - 1) / kOutputRate;
                s->gaindecay = (1 / s->peak - 1) / kOutputRate;
            }
            // Loud frames below the peak restart the one-second hold, so the gain does not swell
            // up in the middle of a loud passage.
            if (x > 0.9f)
                s->hold = kOutputRate;
        } else {
            s->limitgain = 1;
        }
        // Ducking and limiting scale buffer A; B is added afterwards at its own level, so a vocal
        // voice is not lowered by the ducking it causes.
        const float gain = s->limitgain * g;
        const float v[2] = {a0 * gain + s->mixB[2 * i], a1 * gain + s->mixB[2 * i + 1]};
        for (int c = 0; c < 2; ++c) {
            if (format == ZR_SND_F32)
                outf[2 * i + c] = v[c];
            else
                outs[2 * i + c] = ToS16(v[c]);
        }
    }
    // Saved so that the next block continues the ramp where this one ended.
    s->duckgain = g;
    // The capture comes last, so the file gets the finished output with ducking and limiting
    // applied.
    CaptureBlock(buffer, format, n);
    return n;
}

// Stores the low byte first whatever the host's byte order: 176400 (0x0002B110) becomes 10 B1 02
// 00.
void PutLE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void PutLE16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The overlay is made and destroyed through these two hooks; they stay null until
// SetSoundListOverlay sets them.
ZRObject* (*s_createOverlay)() = nullptr;
void (*s_destroyOverlay)(ZRObject*) = nullptr;
ZRObject* s_overlay = nullptr;

// Takes the overlay off the screen before it is destroyed. The shown switch is cleared even when
// no overlay object exists.
void HideOverlay()
{
    s_listShown = 0;
    if (!s_overlay)
        return;
    s_overlay->Unpost(1);
    if (s_destroyOverlay)
        s_destroyOverlay(s_overlay);
    s_overlay = nullptr;
}

void SndShowCommand(const CommandWords&, void*)
{
    if (s_listShown) {
        HideOverlay();
        return;
    }
    // The switch is set even if no overlay could be made, so the next command still counts as
    // hiding.
    s_listShown = 1;
    if (s_createOverlay && (s_overlay = s_createOverlay()))
        s_overlay->Post(1);
}
void SndRecordToggleCommand(const CommandWords&, void*)
{
    // The capture name is empty while no capture runs, so its first character tells which way to
    // toggle.
    if (GetSoundRecordFile()[0])
        SoundRecordStop();
    else
        SoundRecordStart();
}
void SndRecordStartCommand(const CommandWords&, void*) { SoundRecordStart(); }
void SndRecordStopCommand(const CommandWords&, void*) { SoundRecordStop(); }

}  // namespace

// ---- Handles and voices ----

void AddSoundReference(SoundHandle* handle)
{
    if (handle)
        ++handle->count;
}

// Drops one reference; the last one deletes the voice and gives the handle back to the pool. A
// caller may release right after PlaySound: the count goes from 2 to 1, the mixer's list keeps the
// voice playing, and UpdateSounds drops the last reference when it stops.
void ReleaseSound(SoundHandle* handle)
{
    if (!handle)
        return;
    if (--handle->count > 0)
        return;
    delete handle->voice;
    HandlePool::Free(handle);
}

void AddVoice(SoundHandle* handle)
{
    if (!handle || !handle->voice || !s_snd)
        return;
    // The mutex is not recursive, so AddVoice must not be called with it held.
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    // A voice stopped and started again before the update dropped it is still listed.
    if (handle->listed)
        return;
    // The mark and the extra reference belong together: whoever takes the handle off a list clears
    // the mark and releases one reference.
    handle->listed = 1;
    ++handle->count;
    // The voice's own parameter picks the list. A vocal voice also raises the ducking counter,
    // which UpdateSounds lowers again when it drops the voice.
    if (handle->voice->GetParam(kSndParamVocal) != 0) {
        s_snd->vocal.push_back(handle);
        SetDuckStep(s_snd->duckcount + 1);
    } else {
        s_snd->active.push_back(handle);
    }
}

// The states are 1 playing, 0 stopped and -1 paused. A stopped voice is listed before it is
// switched on; one paused by PauseVoice is already listed and just changes state.
void StartSound(SoundHandle* handle)
{
    if (!handle || !handle->voice || !SoundDriverOn())
        return;
    const float state = handle->voice->GetParam(kSndParamState);
    if (state == 1)
        return;
    if (state == 0)
        AddVoice(handle);
    handle->voice->SetParam(kSndParamState, 1);
}

// Sets the state and nothing else. The handle stays listed, with its reference and its share of
// the ducking, until the next UpdateSounds.
void StopSound(SoundHandle* handle)
{
    if (!handle || !handle->voice)
        return;
    if (handle->voice->GetParam(kSndParamState) == 0)
        return;
    handle->voice->SetParam(kSndParamState, 0);
}

void PauseVoice(SoundHandle* handle)
{
    if (!handle || !handle->voice)
        return;
    // A stopped voice is listed as well, so the mixer's reference holds it while it is paused;
    // UpdateSounds removes state 0 but leaves -1 alone.
    if (handle->voice->GetParam(kSndParamState) == 0)
        AddVoice(handle);
    handle->voice->SetParam(kSndParamState, -1);
}

// Without immediate the calls nest: two "on" calls need two "off" calls before the gain rises.
// With immediate the counter is forced to 1 or 0, whatever was counted before, and the gain jumps
// to its end value.
void DuckSounds(int on, int immediate)
{
    if (!s_snd)
        return;
    const float floor = GetDuckLevel();
    if (immediate) {
        if (on) {
            s_snd->duckcount = 1;
            s_snd->duckgain = floor;
            s_snd->duckstep = -(1 - floor) * 0.01f;
        } else {
            s_snd->duckcount = 0;
            s_snd->duckgain = 1.0f;
            s_snd->duckstep = (1 - floor) * 0.01f;
        }
        return;
    }
    SetDuckStep(s_snd->duckcount + (on ? 1 : -1));
}

// A null argument keeps the current pointer. The pointers are kept, not just their values, and
// UpdateSounds reads through them again, so the variables must outlive that use.
void SetSoundMixerSettings(const float* volume, const float* musicVolume, const uint32_t* limiting)
{
    if (volume)
        s_volume = volume;
    if (musicVolume)
        s_musicVolume = musicVolume;
    if (limiting)
        s_limiting = limiting;
    CopyMixerSettings();
}

int SuperSound::FillBuffer(void* buffer, zr_snd_fmt format, int frames, int channels)
{
    if (!s_soundOn || !s_snd)
        return frames;
    // Held for the whole mix: a game-thread call that needs the mutex waits until the block is
    // done.
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    return MixSound(buffer, format, frames, channels);
}

// ---- The supervisor's sound operations ----

int ZRSupervisor::InitSoundSystem()
{
    // A second call changes nothing and counts as success.
    if (s_snd)
        return 1;
    // Everything the mixer reads exists before the driver starts, so that the callback may
    // mix from its first call; the sound mutex is not held while the output starts (the
    // output takes its own lock around the callback, which takes the sound mutex).
    SoundSystem* s = new SoundSystem;
    s->musicname[0] = 0;
    s->musicdef.name = s->musicname;
    s->musicdef.file = s->musicname;
    s->musicdef.flags = kSndStereo | kSndLoops | kSndStream;
    s->musicdef.preload = 1;
    s->musicdef.rate = float(kOutputRate);
    s->musicdef.biasdist = 0;
    // The source keeps working from the definition inside s, so it is deleted before s wherever
    // both are freed.
    s->musicsource = new ZROggVorbisSoundSource(&s->musicdef);
    s->position = s->playlist.end();
    s_superSound = new SuperSound;
    s_snd = s;
    // Set before InitSound, because the callback tests it and may run before InitSound returns.
    s_soundOn = 1;
    if (m_sound->driver && m_sound->driver->InitSound(ZR_SND_S16, kOutputRate, s_superSound) >= 0)
        return 1;
    // The undo goes backwards: first the switch and the global pointer are cleared, then the
    // objects behind them are freed.
    s_soundOn = 0;
    s_snd = nullptr;
    delete s->musicsource;
    delete s;
    delete s_superSound;
    s_superSound = nullptr;
    if (m_sound->driver && m_sound->record && m_sound->record->destroy)
        m_sound->record->destroy(m_sound->driver);
    m_sound->driver = nullptr;
    return 0;
}

void ZRSupervisor::ShutdownSound()
{
    if (!s_snd)
        return;
    // A driver switch that failed leaves the sound system without a driver and off: it is
    // freed all the same.
    if (m_sound->driver)
        m_sound->driver->CloseSound();
    s_soundOn = 0;
    {
        std::lock_guard<std::mutex> lock(s_snd->mutex);
        // The voices go before the definitions they were cloned from.
        ReleaseListLocked(s_snd->active);
        ReleaseListLocked(s_snd->vocal);
        HideOverlay();
        StopMusicLocked();
        FreeDefsLocked();
    }
    // Called outside the block above because it takes the sound mutex itself, and before s_snd is
    // deleted because that mutex lives there.
    SoundRecordStop();
    FreePlaylist();
    delete s_snd->musicsource;
    delete s_snd;
    s_snd = nullptr;
    s_soundOn = 0;
    delete s_superSound;
    s_superSound = nullptr;
}

int ZRSupervisor::IsSoundOn() const { return s_soundOn && s_snd ? 1 : 0; }

void FreeSoundDef(SoundDef* def)
{
    if (def)
        FreeDef(def);
}

// Reads entries of the form: sound name file { key value ... }, where the file may be left out.
// Each finished definition is handed to keep, which then owns it; a word other than "sound" ends
// the reading, and the definitions handed over before it stay.
void ReadSoundTable(MediaFile* file, const char* path, const std::function<void(SoundDef*)>& keep)
{
    char token[256];
    bool stop = false;
    while (!stop && MediaReadToken(file, token, sizeof token, 1) > 0) {
        if (strcmp(token, "sound") != 0) {
            LogPrintMsg(50, token, path);
            break;
        }
        auto* def = new SoundDef;
        MediaReadToken(file, token, sizeof token, 1);
        def->name = ZRstrdup(token[0] && IsPlainWord(token) ? token : "unknown sound definition");
        MediaReadToken(file, token, sizeof token, 1);
        // A definition without a file: the token read is the one that must open the body.
        if (token[0] && IsPlainWord(token)) {
            def->file = ZRstrdup(token);
            MediaReadToken(file, token, sizeof token, 1);
        }
        if (strcmp(token, "{") != 0) {
            LogPrintf("expected {, got %s\n", token);
            // Not handed to keep yet, so it is freed here.
            FreeDef(def);
            break;
        }
        // Ends at the closing brace or at the end of the file; in both cases the definition is
        // kept with the values read so far. Unknown keys are skipped together with their value.
        for (;;) {
            char key[256];
            if (MediaReadToken(file, key, sizeof key, 1) <= 0 || strcmp(key, "}") == 0)
                break;
            char value[256];
            if (MediaReadToken(file, value, sizeof value, 1) <= 0) {
                LogPrintMsg(48, key);
                // A key without a value ends the whole table, but this definition still goes to
                // keep.
                stop = true;
                break;
            }
            if (strcmp(key, "rate") == 0) {
                def->rate = float(atof(value));
            } else if (strcmp(key, "channels") == 0) {
                // Values other than 1 and 2 leave the flag as it was; width below treats values
                // other than 8 and 16 the same way.
                const int channels = atoi(value);
                if (channels == 1)
                    def->flags &= ~kSndStereo;
                else if (channels == 2)
                    def->flags |= kSndStereo;
            } else if (strcmp(key, "loop") == 0) {
                // The loop start is a frame index of 32 bits: a larger one is no frame.
                char* end = nullptr;
                // strtoll sets errno on overflow but does not clear it on success, so an old
                // ERANGE would be taken for this value's.
                errno = 0;
                const long long loop = strtoll(value, &end, 10);
                if (errno == ERANGE || loop > 4294967295LL || loop < -4294967295LL) {
                    LogPrintf("%s: %s: loop %s refused: the loop start goes from -4294967295 to 4294967295\n", path,
                              def->name, value);
                    continue;
                }
                // The key alone turns looping on, so "loop 0" loops from the first frame. "loop
                // -500" stores 500 and sets the negative flag; the 64-bit type holds the negated
                // value without overflow.
                def->flags |= kSndLoops;
                def->loopstart = uint32_t(loop < 0 ? -loop : loop);
                if (loop < 0)
                    def->flags |= kSndLoopNegative;
            } else if (strcmp(key, "width") == 0) {
                const int width = atoi(value);
                if (width == 8)
                    def->flags &= ~kSnd16Bit;
                else if (width == 16)
                    def->flags |= kSnd16Bit;
            } else if (strcmp(key, "muteinstation") == 0) {
                if (atoi(value))
                    def->flags |= kSndMuteInStation;
            } else if (strcmp(key, "preload") == 0) {
                def->preload = atoi(value);
            } else if (strcmp(key, "biasdist") == 0) {
                def->biasdist = float(atof(value));
            } else if (strcmp(key, "stream") == 0) {
                if (atoi(value))
                    def->flags |= kSndStream;
            }
        }
        keep(def);
    }
}

int ZRSupervisor::LoadSoundTable(const char* path)
{
    if (!s_snd || !path)
        return 0;
    MediaFile* file = MediaOpen(path, "rb", nullptr);
    if (!file)
        return 0;
    // The mutex is taken per definition, not around the file reading, so the mixer is not blocked
    // while the table is parsed.
    ReadSoundTable(file, path, [](SoundDef* def) {
        std::lock_guard<std::mutex> lock(s_snd->mutex);
        InsertDef(def);
    });
    MediaClose(file);
    // The sources are made after the reading and without the mutex, as the mix does not use the
    // definition map. Those that already have a source, from an earlier table, are skipped.
    for (auto& entry : s_snd->defs) {
        SoundDef* def = entry.second;
        if (!def->preload || def->source)
            continue;
        // A zero result ends the preloading. The definitions stay in the table, and NewSound makes
        // a missing source on first use.
        if (!ProgressTick("zr/supervisor/sound", 475))
            return 0;
        def->source = CreateSoundSource(def);
    }
    return 1;
}

int ZRSupervisor::DefineSound(const char* name, const char* file, int preload, uint32_t flags, uint32_t loopstart,
                              float rate, float biasdist)
{
    if (!s_snd || !name)
        return 0;
    // An existing name counts as success; the new values are ignored and the first definition
    // stays.
    if (s_snd->defs.count(name))
        return 1;
    auto* def = new SoundDef;
    def->name = ZRstrdup(name);
    def->file = file ? ZRstrdup(file) : nullptr;
    def->preload = preload;
    def->flags = flags;
    def->loopstart = loopstart;
    def->rate = rate;
    def->biasdist = biasdist;
    // The source is made before the mutex is taken, so the mixer does not wait for it.
    if (preload)
        def->source = CreateSoundSource(def);
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    InsertDef(def);
    return 1;
}

// The result belongs to the table and is valid until FreeSoundTable or ShutdownSound.
const SoundDef* ZRSupervisor::FindSoundDef(const char* name) const
{
    if (!s_snd || !name)
        return nullptr;
    auto it = s_snd->defs.find(name);
    return it == s_snd->defs.end() ? nullptr : it->second;
}

size_t ZRSupervisor::GetSoundDefCount() const { return s_snd ? s_snd->defs.size() : 0; }

void ZRSupervisor::FreeSoundTable()
{
    if (!s_snd)
        return;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    // The listed voices refer to the definitions: they leave the lists first.
    ReleaseListLocked(s_snd->active);
    ReleaseListLocked(s_snd->vocal);
    // The vocal voices left their list without being counted down one by one, so the counter is
    // reset here and the gain rises back to 1.
    SetDuckStep(0);
    FreeDefsLocked();
}

void ZRSupervisor::FreeSoundSamples() { FreeSampleCache(); }

// Returns null while sound is off. An unknown name gives a handle without a voice, which the other
// calls accept and ignore. The caller owns the one reference.
SoundHandle* ZRSupervisor::NewSound(const char* name)
{
    if (!m_sound->driver || !s_soundOn || !s_snd)
        return nullptr;
    auto* handle = static_cast<SoundHandle*>(HandlePool::Alloc());
    handle->voice = nullptr;
    handle->count = 1;
    handle->listed = 0;
    auto it = name ? s_snd->defs.find(name) : s_snd->defs.end();
    if (it != s_snd->defs.end()) {
        SoundDef* def = it->second;
        // A definition that was not preloaded gets its source at its first use and keeps it for
        // later sounds.
        if (!def->source) {
            def->source = CreateSoundSource(def);
            def->preload = 1;
        }
        // Each sound is a clone with its own state, so one definition can play several times at
        // once.
        handle->voice = def->source->Clone();
    }
    return handle;
}

// The handle comes back even without a voice, and the caller has to release it. A started voice
// has a count of 2: the caller's and the list's.
SoundHandle* ZRSupervisor::PlaySound(const char* name)
{
    SoundHandle* handle = NewSound(name);
    if (handle && handle->voice) {
        const float state = handle->voice->GetParam(kSndParamState);
        if (state != 1) {
            if (state == 0)
                AddVoice(handle);
            handle->voice->SetParam(kSndParamState, 1);
        }
    }
    return handle;
}

void ZRSupervisor::UpdateSounds()
{
    CopyMixerSettings();  // a "set" since the last frame is heard from the next mix on
    if (!s_snd)
        return;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    for (auto it = s_snd->active.begin(); it != s_snd->active.end();) {
        SoundHandle* handle = *it;
        if (handle->voice->GetParam(kSndParamState) == 0) {
            // The node is erased and the mark cleared before the release, which may free the
            // handle.
            it = s_snd->active.erase(it);
            handle->listed = 0;
            ReleaseSound(handle);
        } else {
            ++it;
        }
    }
    for (auto it = s_snd->vocal.begin(); it != s_snd->vocal.end();) {
        SoundHandle* handle = *it;
        if (handle->voice->GetParam(kSndParamState) == 0) {
            it = s_snd->vocal.erase(it);
            handle->listed = 0;
            ReleaseSound(handle);
            // One step down per vocal voice: from 2 to 1 the others stay ducked, from 1 to 0 the
            // gain begins to rise.
            SetDuckStep(s_snd->duckcount - 1);
        } else {
            ++it;
        }
    }
}

size_t ZRSupervisor::GetPlayingSoundCount() const
{
    if (!s_snd)
        return 0;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    // Paused voices count, and so do stopped ones until the next UpdateSounds; music does not.
    return s_snd->active.size() + s_snd->vocal.size();
}

void ZRSupervisor::SetAllVoicesParameter(unsigned id, float value)
{
    if (!s_snd)
        return;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    // Reaches the active list; vocal voices and music keep their values, so FadeOutSounds leaves
    // them playing.
    for (SoundHandle* handle : s_snd->active)
        handle->voice->SetParam(id, value);
}

void ZRSupervisor::FadeOutSounds(float seconds) { SetAllVoicesParameter(kSndParamFadeOut, seconds); }

void ZRSupervisor::PlayMusic(const char* path, float volume, int playlist, int loop, uint32_t loopstart)
{
    if (!m_sound->driver || !s_soundOn || !s_snd)
        return;
    SoundSystem* s = s_snd;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (playlist) {
        // The old playlist is gone even if the new file cannot be opened; the track now playing
        // goes on to its end.
        FreePlaylist();
        MediaFile* file = path ? MediaOpen(path, "rb", nullptr) : nullptr;
        if (!file) {
            LogPrintf("Unable to open playlist '%s' file.\n", path ? path : "");
        } else {
            char line[512];
            while (MediaGetLine(line, 511, file)) {
                size_t len = strlen(line);
                // Cuts spaces and line ends from the end of the line; leading blanks are skipped
                // below, so an indented # still marks a comment line.
                while (len > 0 && (line[len - 1] == ' ' || line[len - 1] == '\r' || line[len - 1] == '\n'))
                    line[--len] = 0;
                const char* p = line;
                while (*p == ' ' || *p == '\t')
                    ++p;
                if (*p == '#')
                    continue;
                s->playlist.push_back(ZRstrdup(p));
            }
            MediaClose(file);
            if (s->playlist.empty())
                LogPrintf("Playlist '%s' is empty or corrupt.\n", path);
        }
        s->position = s->playlist.end();
        if (!s->playlist.empty()) {
            // A looping entry would not end, and the playlist moves on when a track ends.
            s->musicdef.flags &= ~kSndLoops;
            s->position = s->playlist.begin();
            StartPlaylistEntry(volume);
        }
        return;
    }
    if (loop) {
        s->musicdef.flags |= kSndLoops;
        s->musicdef.loopstart = loopstart;
    } else {
        s->musicdef.flags &= ~kSndLoops;
        // With the position at end(), MixMusic stops when this track is over and does not go on
        // with an older playlist.
        s->position = s->playlist.end();
    }
    StartMusicTrack(path, volume);
}

void ZRSupervisor::FadeOutMusic(uint8_t seconds)
{
    if (!s_snd)
        return;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    // Fades the current track; one that is already fading out after a track change keeps its own
    // fade.
    if (s_snd->music)
        s_snd->music->SetParam(kSndParamFadeOut, float(seconds));
}

// Cuts the music at once, with no fade.
void ZRSupervisor::StopMusic()
{
    if (!m_sound->driver || !s_soundOn || !s_snd)
        return;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    StopMusicLocked();
}

// Points at the live buffer, so its text changes when the next track starts.
const char* ZRSupervisor::GetMusicName() const { return s_snd ? s_snd->musicname : ""; }

int ZRSupervisor::IsMusicPlaying() const
{
    if (!s_snd)
        return 0;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    return s_snd->music ? 1 : 0;
}

// ---- The driver switch and the listener ----

namespace {

// Creates the record's driver; null when it cannot be made or is not usable (a made one is
// destroyed through its record).
ZRSoundDriver* InstantiateSoundDriver(DriverInfo* record)
{
    if (!record || !record->instantiate)
        return nullptr;
    auto* driver = static_cast<ZRSoundDriver*>(record->instantiate(g_eventHandlerRef));
    // The driver's conversion to int tells whether it can be used; zero means it cannot.
    if (driver && int(*driver) != 0)
        return driver;
    if (driver && record->destroy)
        record->destroy(driver);
    return nullptr;
}

void DestroySoundDriver(DriverInfo* record, ZRSoundDriver* driver)
{
    if (driver && record && record->destroy)
        record->destroy(driver);
}

// Gives an empty string for a missing record or name, so the result can go straight to a %s.
const char* DriverName(const DriverInfo* record) { return record && record->name ? record->name : ""; }

}  // namespace

// Returns 1 when a driver runs at the end, which may be the old one again. The mixer object, the
// voice lists and the music survive the switch and go on with the new output.
int ZRSupervisor::SetSoundDriver(DriverInfo* record)
{
    if (!record)
        return 0;
    if (record == m_sound->record)
        return 1;
    DriverInfo* old = m_sound->record;
    if (!s_snd) {
        // Sound never started: the new driver starts the sound system.
        DestroySoundDriver(old, m_sound->driver);
        m_sound->driver = InstantiateSoundDriver(record);
        // Both fields are set before InitSoundSystem, which reads them to start the driver and to
        // destroy it on failure.
        m_sound->record = m_sound->driver ? record : nullptr;
        return m_sound->driver ? InitSoundSystem() : 0;
    }
    // The mixer stays out while the driver changes (the callback answers at once while the
    // on switch is clear). The sound mutex is not held while an output stops or starts: the
    // audio thread may be waiting for it inside the callback while the stop waits for that
    // callback, and an output takes its own lock around the callback.
    s_soundOn = 0;
    if (m_sound->driver)
        m_sound->driver->CloseSound();
    {
        std::lock_guard<std::mutex> lock(s_snd->mutex);
        DestroySoundDriver(old, m_sound->driver);
        m_sound->driver = nullptr;
        // Cleared so that, after a failed switch, a later call with the same record is not taken
        // for "already in use" and tries again.
        m_sound->record = nullptr;
    }

    DriverInfo* using_ = record;
    ZRSoundDriver* driver = InstantiateSoundDriver(record);
    if (!driver) {
        LogPrintf("Unable to load %s; retrying %s.\n", DriverName(record), DriverName(old));
        using_ = old;
        driver = InstantiateSoundDriver(old);
        if (!driver) {
            LogPrintf("Unable to load %s too!  Arrrgh.\n", DriverName(old));
            return 0;
        }
    }
    if (driver->InitSound(ZR_SND_S16, kOutputRate, s_superSound) < 0) {
        DestroySoundDriver(using_, driver);
        driver = nullptr;
        // The old driver gets a second chance if the new one failed; if the old one was already
        // the fallback, there is nothing left to try.
        if (using_ == record) {
            LogPrintf("%s loaded but failed to initialize... retrying %s\n", DriverName(record), DriverName(old));
            using_ = old;
            driver = InstantiateSoundDriver(old);
            if (driver && driver->InitSound(ZR_SND_S16, kOutputRate, s_superSound) < 0) {
                DestroySoundDriver(old, driver);
                driver = nullptr;
            }
        }
        if (!driver)
            return 0;
    }
    m_sound->driver = driver;
    m_sound->record = using_;
    // Set last, after the driver has been stored, so the mixer comes back once the switch is
    // complete.
    s_soundOn = 1;
    return 1;
}

void ZRSupervisor::SetListener(const gvector& position, const gvector& velocity, const float orientation[9])
{
    m_sound->listener.position = position;
    m_sound->listener.velocity = velocity;
    for (int i = 0; i < 9; ++i)
        m_sound->listener.orientation[i] = orientation[i];
}

// ---- Capture, overlay and commands ----

namespace {

// The sound mutex while the sound system exists (the capture shares it with the mixer).
std::unique_lock<std::mutex> LockSoundIfAny()
{
    return s_snd ? std::unique_lock<std::mutex>(s_snd->mutex) : std::unique_lock<std::mutex>();
}

}  // namespace

void SoundRecordStart()
{
    if (!g_supervisor)
        return;
    auto lock = LockSoundIfAny();
    if (s_capture)
        return;
    char name[sizeof s_captureName];
    snprintf(name, sizeof name, "%s", "soundout");
    // Looks for a free name so that no earlier capture is overwritten: soundout, then
    // soundout.01.wav, soundout.02.wav and so on. It gives up after number 9999.
    for (unsigned i = 1; access(name, F_OK) == 0; ++i) {
        if (i > 9999)
            return;
        snprintf(name, sizeof name, "%s.%02u.wav", "soundout", i);
    }
    FILE* f = fopen(name, "wb");
    if (!f)
        return;
    unsigned char header[44];
    memcpy(header, "RIFF", 4);
    // This size and the one at offset 40 are not known yet; SoundRecordStop fills them in.
    PutLE32(header + 4, 0);
    memcpy(header + 8, "WAVEfmt ", 8);
    PutLE32(header + 16, 16);
    PutLE16(header + 20, 1);
    PutLE16(header + 22, 2);
    PutLE32(header + 24, 44100);
    // Bytes per second: 44100 frames of 4 bytes.
    PutLE32(header + 28, 176400);
    PutLE16(header + 32, 4);
    PutLE16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    PutLE32(header + 40, 0);
    fwrite(header, 1, sizeof header, f);
    // Published after the header is written, so the first block from the mixer lands behind it.
    s_capture = f;
    s_captureBytes = 0;
    snprintf(s_captureName, sizeof s_captureName, "%s", name);
}

void SoundRecordStop()
{
    if (!g_supervisor)
        return;
    char name[sizeof s_captureName];
    uint32_t bytes;
    {
        // Closing under the mutex keeps the mixer from writing to a closed file. The size and name
        // are copied out, so the header can be patched after the lock is dropped and the audio
        // thread does not wait for that.
        auto lock = LockSoundIfAny();
        if (!s_capture)
            return;
        fclose(s_capture);
        s_capture = nullptr;
        bytes = s_captureBytes;
        snprintf(name, sizeof name, "%s", s_captureName);
        s_captureName[0] = 0;
    }
    FILE* f = fopen(name, "rb+");
    if (!f)
        return;
    unsigned char size[4];
    fseek(f, 4, SEEK_SET);
    // The RIFF size leaves out its own first 8 bytes: 44 + bytes - 8. One second of sound gives
    // 176400 + 36 = 176436, and the capture limit keeps the sum within 32 bits.
    PutLE32(size, bytes + 36);
    fwrite(size, 1, 4, f);
    fseek(f, 40, SEEK_SET);
    PutLE32(size, bytes);
    fwrite(size, 1, 4, f);
    fclose(f);
}

const char* GetSoundRecordFile() { return s_captureName; }

void SetSoundListOverlay(ZRObject* (*create)(), void (*destroy)(ZRObject*))
{
    s_createOverlay = create;
    s_destroyOverlay = destroy;
}

ZRObject* GetSoundListOverlay() { return s_overlay; }

int IsSoundListShown() { return s_listShown; }

// Fills up to max lines and returns how many were written; longer text is cut at 319 characters.
// The mutex keeps the voices alive while they are read.
int GetSoundListLines(char (*lines)[320], int max)
{
    if (!s_snd || max <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(s_snd->mutex);
    int count = 0;
    const float musicVolume = s_mixMusicVolume.load(std::memory_order_relaxed);
    // Both music voices show as number 0 and share the names of the one music definition, so
    // during a crossfade both lines carry the new track's path.
    for (ZRSoundSource* voice : {s_snd->music, s_snd->prevmusic}) {
        if (!voice || voice->GetParam(kSndParamState) == 0 || count >= max)
            continue;
        snprintf(lines[count++], 320, "0: %03d%% (%0.2f) %s:%s", int(voice->GetParam(kSndParamPosition) * 100),
                 voice->GetParam(kSndParamVolume) * musicVolume, s_snd->musicdef.name, s_snd->musicdef.file);
    }
    // The numbering runs on across the lists, vocal first: two vocal voices and one active one
    // appear as Vocal 1, Vocal 2 and 3.
    int number = 1;
    for (int list = 0; list < 2; ++list) {
        for (SoundHandle* handle : list == 0 ? s_snd->vocal : s_snd->active) {
            if (count >= max)
                return count;
            ZRSoundSource* voice = handle->voice;
            const char* name = static_cast<const char*>(voice->GetData(kSndDataName));
            const char* file = static_cast<const char*>(voice->GetData(kSndDataFile));
            snprintf(lines[count++], 320, list == 0 ? "Vocal %d: %03d%% (%0.2f) %s:%s" : "%d: %03d%% (%0.2f) %s:%s",
                     number++, int(voice->GetParam(kSndParamPosition) * 100), voice->GetParam(kSndParamVolume),
                     name ? name : "", file ? file : "");
        }
    }
    return count;
}

void RegisterSoundCommands()
{
    new CommandFunc("sndshow", SndShowCommand, nullptr);
    new CommandFunc("sndrecordtoggle", SndRecordToggleCommand, nullptr);
    new CommandFunc("sndrecordstart", SndRecordStartCommand, nullptr);
    new CommandFunc("sndrecordstop", SndRecordStopCommand, nullptr);
}

ZRSoundDriver* ZRSupervisor::GetSoundDriver() const { return m_sound->driver; }

DriverInfo* ZRSupervisor::GetCurrentSoundDriverInfo() const { return m_sound->record; }

// A reference to the live listener, so it shows later SetListener calls.
const ZRSupervisor::Listener& ZRSupervisor::GetListener() const { return m_sound->listener; }
