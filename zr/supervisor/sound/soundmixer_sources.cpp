// Sound sources: static samples (the sample loader with its shared cache and WAV reader)
// and Ogg Vorbis streams, and the numbered voice parameters both kinds take.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "zr/archive/media.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/supervisor/sound/soundmixer.h"

namespace {

// Static voices step through their samples relative to this rate: a sample at 44100 advances
// exactly one frame for each frame mixed.
constexpr unsigned kOutputRate = 44100;

// The cache owns data, and the sources only borrow the pointer. The length counts frames, not
// floats, so a stereo entry holds twice as many floats. The rate is the one the loader found in
// the file, not the one a definition asked for.
struct CachedSample {
    float* data;
    float rate;
    int channels;
    uint32_t length;
};

std::map<std::string, CachedSample>& SampleCache()
{
    // Allocated once and never deleted, so the map is still usable by code that runs while static
    // objects are being destroyed.
    static std::map<std::string, CachedSample>* cache = new std::map<std::string, CachedSample>;
    return *cache;
}

// vorbisfile over the media layer.
size_t MediaReadCb(void* ptr, size_t size, size_t count, void* source)
{
    // Guards the division below, which turns the result into the count of whole items that
    // vorbisfile expects from a read callback.
    if (size == 0)
        return 0;
    return size_t(MediaReadItems(ptr, size, count, static_cast<MediaFile*>(source)) / size);
}
int MediaSeekCb(void* source, ogg_int64_t offset, int whence)
{
    return MediaSeek(static_cast<MediaFile*>(source), offset, whence);
}
// ov_clear calls this, so a decoder that opened owns its media file and nothing else may close it.
int MediaCloseCb(void* source) { return MediaClose(static_cast<MediaFile*>(source)); }
long MediaTellCb(void* source) { return long(MediaTell(static_cast<MediaFile*>(source))); }
const ov_callbacks kMediaCallbacks = {MediaReadCb, MediaSeekCb, MediaCloseCb, MediaTellCb};

// Opens a decoder over a media file; on failure the file is closed and false returned.
bool OpenDecoder(MediaFile* file, OggVorbis_File* vf)
{
    // vorbisfile leaves the source to the caller when opening fails, hence the explicit close
    // here. After a success the file is closed by ov_clear instead.
    if (ov_open_callbacks(file, vf, nullptr, 0, kMediaCallbacks) < 0) {
        MediaClose(file);
        return false;
    }
    return true;
}

void SetBit(SoundDef* def, uint32_t bit, bool on)
{
    if (on)
        def->flags |= bit;
    else
        def->flags &= ~bit;
}

// Decodes a whole Ogg Vorbis file; null when it does not open, is not a seekable stream or
// has no frames.
float* LoadOgg(SoundDef* def)
{
    MediaFile* file = MediaOpen(def->file, "rb", nullptr);
    if (!file) {
        LogPrintMsg(46, "load_sample_ogg", def->file, def->name);
        return nullptr;
    }
    OggVorbis_File vf;
    if (!OpenDecoder(file, &vf)) {
        fprintf(stderr, "Input does not appear to be an Ogg bitstream.\n");
        return nullptr;
    }
    vorbis_info* info = ov_info(&vf, -1);
    const bool stereo = info->channels >= 2;
    // Both branches end with kSnd16Bit set, so only kSndStereo depends on the file. Files with
    // more than two channels count as stereo.
    def->flags = (stereo ? def->flags | kSndStereo : def->flags & ~(kSndStereo | kSnd16Bit)) | kSnd16Bit;
    if (def->rate == 0)
        def->rate = float(info->rate);
    // The total is known only for seekable streams. Zero stands for the others and takes the
    // failure path below, where ov_clear also closes the file.
    ogg_int64_t total = ov_seekable(&vf) ? ov_pcm_total(&vf, -1) : 0;
    if (total <= 0 || total > ogg_int64_t(UINT32_MAX)) {
        ov_clear(&vf);
        return nullptr;
    }
    const int channels = stereo ? 2 : 1;
    // The total comes from the stream's last page: the buffer grows with what really
    // decodes, and a stream that ends early is as long as its decoded frames.
    ogg_int64_t capacity = std::min<ogg_int64_t>(total, 1 << 16);
    float* data = static_cast<float*>(ZRmalloc(size_t(capacity) * channels * sizeof(float)));
    ogg_int64_t got = 0;
    int section = 0;
    // Each read asks for at most 4096 frames and never more than the total still lacks. With a
    // total of 100000 the buffer starts at 65536 frames. The read that would pass that doubles the
    // capacity, capped at 100000, so the loop can't write past the buffer.
    while (got < total) {
        float** pcm = nullptr;
        long k = ov_read_float(&vf, &pcm, int(std::min<ogg_int64_t>(total - got, 4096)), &section);
        // A hole is a gap in the data that decoding can continue after, so it is skipped. Zero or
        // another error ends the loop, and the frames decoded so far are kept.
        if (k == OV_HOLE)
            continue;
        if (k <= 0)
            break;
        if (got + k > capacity) {
            capacity = std::min<ogg_int64_t>(total, std::max<ogg_int64_t>(capacity * 2, got + k));
            data = static_cast<float*>(ZRrealloc(data, size_t(capacity) * channels * sizeof(float)));
        }
        for (long i = 0; i < k; ++i) {
            // vorbisfile hands out one array per channel, while the mixer reads interleaved
            // frames. Channels after the second are dropped.
            data[(got + i) * channels] = pcm[0][i];
            if (stereo)
                data[(got + i) * 2 + 1] = pcm[1][i];
        }
        got += k;
    }
    ov_clear(&vf);
    if (got == 0) {
        ZRfree(data);
        return nullptr;
    }
    def->length = uint32_t(got);
    return data;
}

// What ReadWAV hands to LoadWavOrRaw: the format fields and the undecoded bytes of the data chunk.
// The fields stay zero unless a PCM format chunk was read.
struct WavInfo {
    int channels = 0;
    int bits = 0;
    unsigned rate = 0;
    bool hasData = false;
    std::vector<unsigned char> bytes;
};

// 0: the file does not open; -1: not RIFF/WAVE; 1: read (the data chunk when there is one).
int ReadWAV(const char* path, WavInfo* wav)
{
    MediaFile* file = MediaOpen(path, "rb", nullptr);
    if (!file)
        return 0;
    char id[4];
    if (MediaRead(id, 4, file) != 4 || memcmp(id, "RIFF", 4) != 0) {
        MediaClose(file);
        return -1;
    }
    MediaReadUInt32(file);
    if (MediaRead(id, 4, file) != 4 || memcmp(id, "WAVE", 4) != 0) {
        MediaClose(file);
        return -1;
    }
    // The file's size bounds every stored chunk size.
    const int64_t here = MediaTell(file);
    MediaSeek(file, 0, 2);
    const int64_t fileSize = MediaTell(file);
    MediaSeek(file, here, 0);
    bool pcm = false;
    while (MediaRead(id, 4, file) == 4) {
        uint32_t size = MediaReadUInt32(file);
        // Kept because the format branch reads only 16 bytes of its chunk. The seek after the
        // branches counts from here, not from wherever reading stopped.
        const int64_t start = MediaTell(file);
        if (memcmp(id, "fmt ", 4) == 0 && size >= 16) {
            const unsigned tag = MediaReadUInt16(file);
            const int channels = MediaReadUInt16(file);
            const unsigned rate = MediaReadUInt32(file);
            MediaReadUInt32(file);
            MediaReadUInt16(file);
            const int bits = MediaReadUInt16(file);
            // Tag 1 is plain PCM. A data chunk is accepted only after such a format chunk, so
            // other encodings, or data stored ahead of the format, leave hasData false.
            if (tag == 1) {
                pcm = true;
                wav->channels = channels;
                wav->bits = bits;
                wav->rate = rate;
            }
        } else if (memcmp(id, "data", 4) == 0 && pcm) {
            // The stored size, but never more than the file holds.
            const int64_t left = fileSize > start ? fileSize - start : 0;
            // Limits the allocation as well as the read: a chunk claiming 4000000000 bytes with
            // 1000 left in the file takes 1000.
            const size_t take = size_t(std::min<int64_t>(int64_t(size), left));
            wav->bytes.resize(take);
            // The second resize trims the vector to the bytes that were really read, so a short
            // read leaves no zero padding to be taken for samples.
            wav->bytes.resize(size_t(MediaRead(wav->bytes.data(), take, file)));
            wav->hasData = true;
            break;
        }
        if (MediaSeek(file, start + int64_t(size), 0) != 0)
            break;
    }
    MediaClose(file);
    return 1;
}

// Chooses by ReadWAV's answer, which is also passed back through format. Only -1, a file that is
// not RIFF/WAVE, is read as raw samples. A WAVE file of an unsupported kind gives null, so its
// header is never played as sound.
float* LoadWavOrRaw(SoundDef* def, int* format)
{
    WavInfo wav;
    const int r = ReadWAV(def->file, &wav);
    *format = r;
    if (r == 0) {
        LogPrintMsg(46, "load_sample", def->file, def->name);
        return nullptr;
    }
    if (r == 1) {
        // Besides rejecting unsupported layouts, this keeps the divisor of the frame count from
        // being zero.
        if (!wav.hasData || (wav.bits != 8 && wav.bits != 16) || (wav.channels != 1 && wav.channels != 2))
            return nullptr;
        SetBit(def, kSnd16Bit, wav.bits == 16);
        SetBit(def, kSndStereo, wav.channels == 2);
        // Rounds down to whole frames. Ten bytes of 16-bit stereo are 80 bits over 32 bits a
        // frame, which gives 2 frames and ignores the last two bytes.
        const size_t frames = wav.bytes.size() * 8 / size_t(wav.channels * wav.bits);
        if (frames == 0 || frames > UINT32_MAX)
            return nullptr;
        def->length = uint32_t(frames);
        if (def->rate == 0)
            def->rate = float(wav.rate);
        const size_t samples = frames * wav.channels;
        float* data = static_cast<float*>(ZRmalloc(samples * sizeof(float)));
        for (size_t i = 0; i < samples; ++i) {
            if (wav.bits == 16) {
                const int16_t s = int16_t(wav.bytes[2 * i] | (wav.bytes[2 * i + 1] << 8));
                data[i] = float(s) / 32767.0f;
            } else {
                // 8-bit WAV samples are unsigned with silence at 128, so 255 becomes 1.0 and 128
                // becomes 0. The raw path below reads its 8-bit samples as signed instead.
                data[i] = float(int(wav.bytes[i]) - 128) / 127.0f;
            }
        }
        return data;
    }
    // Headerless samples described by the definition.
    MediaFile* file = MediaOpen(def->file, "rb", nullptr);
    if (!file) {
        LogPrintMsg(46, "load_sample_raw", def->file, def->name);
        return nullptr;
    }
    MediaSeek(file, 0, 2);
    const int64_t bytes = MediaTell(file);
    MediaSeek(file, 0, 0);
    // With no header, the width and channel count come from the definition's flags, which must be
    // set before loading. The rate is not touched on this path.
    const bool wide = (def->flags & kSnd16Bit) != 0;
    const int channels = (def->flags & kSndStereo) ? 2 : 1;
    uint64_t length = uint64_t(bytes > 0 ? bytes : 0);
    // Bytes become frames in two halvings, each rounding down: 7 bytes of 16-bit stereo give 3
    // samples and then 1 frame.
    if (wide)
        length /= 2;
    if (channels == 2)
        length /= 2;
    if (length == 0 || length > UINT32_MAX) {
        MediaClose(file);
        def->length = 0;
        return nullptr;
    }
    def->length = uint32_t(length);
    const size_t samples = size_t(length) * channels;
    float* data = static_cast<float*>(ZRmalloc(samples * sizeof(float)));
    const size_t width = wide ? 2 : 1;
    size_t out = 0;
    unsigned char block[1024];
    while (out < samples) {
        // The block size is even, so a full block never splits a 16-bit sample. The limit on the
        // last read keeps out from passing samples.
        const size_t want = std::min(sizeof block, (samples - out) * width);
        const size_t got = size_t(MediaRead(block, want, file));
        if (got < width)
            break;
        for (size_t i = 0; i + width <= got; i += width)
            data[out++] = wide ? float(int16_t(block[i] | (block[i + 1] << 8))) / 32767.0f
                               : float(int8_t(block[i])) / 127.0f;
    }
    // A read that ended early leaves the tail unwritten. Filling it with silence keeps the length
    // set above true for the whole buffer.
    while (out < samples)
        data[out++] = 0;
    MediaClose(file);
    return data;
}

}  // namespace

// Returns interleaved float samples that the cache owns, so callers must not free them. Along the
// way it fills in the definition's length, stereo flag and, where it was zero, its rate. The key
// is the path alone, so definitions naming the same file share one buffer. A failed load is not
// cached, and the next call tries the file again.
float* load_sample(SoundDef* def)
{
    if (!def || !def->file)
        return nullptr;
    auto& cache = SampleCache();
    auto it = cache.find(def->file);
    if (it != cache.end()) {
        def->length = it->second.length;
        if (def->rate == 0)
            def->rate = it->second.rate;
        SetBit(def, kSndStereo, it->second.channels == 2);
        return it->second.data;
    }
    // The rate is zeroed so that the loaders fill in the file's own, which is what gets cached.
    // For a 44100 Hz WAV defined at 22050, the entry keeps 44100 while this definition gets its
    // 22050 back. A later definition with rate 0 then receives 44100. Raw files have no rate to
    // report, so their entries hold 0.
    const float ownRate = def->rate;
    def->rate = 0;
    def->length = 0;
    float* data = nullptr;
    if (strstr(def->file, ".ogg"))
        data = LoadOgg(def);
    if (!data) {
        int format = 0;
        data = LoadWavOrRaw(def, &format);
    }
    const float fileRate = def->rate;
    if (ownRate != 0)
        def->rate = ownRate;
    if (data)
        cache.emplace(def->file, CachedSample{data, fileRate, (def->flags & kSndStereo) ? 2 : 1, def->length});
    return data;
}

// Static sources and their clones hold these pointers without a count, so none of them may be
// mixed after this call until it has loaded again.
void FreeSampleCache()
{
    auto& cache = SampleCache();
    for (auto& entry : cache)
        ZRfree(entry.second.data);
    cache.clear();
}

size_t GetSampleCacheSize() { return SampleCache().size(); }

// The definition must not be null. Streaming needs both the flag and a path containing .ogg; a
// streamed definition of another file type is loaded whole. A source is returned even when loading
// fails, and its Mix then answers -1.
ZRSoundSource* CreateSoundSource(SoundDef* def)
{
    if ((def->flags & kSndStream) && def->file && strstr(def->file, ".ogg"))
        return new ZROggVorbisSoundSource(def);
    auto* source = new ZRStaticSoundSource;
    source->Load(def);
    return source;
}

// ---- Parameters common to both kinds ----

ZRSoundSource::~ZRSoundSource() = default;

namespace {
// The live sources, under their own lock (taken after the mixer's, never before it).
std::mutex& SourceRegistryMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<ZRBaseSoundSource*>& SourceRegistry()
{
    static auto* sources = new std::unordered_set<ZRBaseSoundSource*>;
    return *sources;
}
}  // namespace

// Registration lets ForgetSoundDefinition reach every live source, clones included, since those
// are built through this constructor too.
ZRBaseSoundSource::ZRBaseSoundSource()
{
    std::lock_guard<std::mutex> lock(SourceRegistryMutex());
    SourceRegistry().insert(this);
}

// Taking the lock makes destruction wait while ForgetSoundDefinition walks the set, so the walk
// never meets a source whose memory is gone.
ZRBaseSoundSource::~ZRBaseSoundSource()
{
    std::lock_guard<std::mutex> lock(SourceRegistryMutex());
    SourceRegistry().erase(this);
}

// Has to run before a definition is destroyed, because sources keep a plain pointer to it. This is
// why the methods test m_def before use. A static voice without an end point then has length 0 and
// ends at its next mix; one with an end point plays up to it, no longer looping.
void ForgetSoundDefinition(const SoundDef* def)
{
    if (!def)
        return;
    std::lock_guard<std::mutex> lock(SourceRegistryMutex());
    for (ZRBaseSoundSource* source : SourceRegistry())
        if (source->m_def == def)
            source->m_def = nullptr;
}

const void* ZRBaseSoundSource::GetData(unsigned id)
{
    if (!m_def)
        return nullptr;
    if (id == kSndDataName)
        return m_def->name;
    if (id == kSndDataFile)
        return m_def->file;
    return nullptr;
}

// Pan lowers the far side and leaves the near side at full volume, so the centre plays both at the
// full volume. With volume 0.8 and pan -0.5, left is 0.8 and right is 0.4.
void ZRBaseSoundSource::SetGains()
{
    const float volume = m_volume;
    const float pan = m_pan;
    if (pan < 0) {
        m_left = volume;
        m_right = (pan + 1) * volume;
    } else {
        m_left = (1 - pan) * volume;
        m_right = volume;
    }
}

// Leaves m_faderate as it was. Setting state 1 resets both the gain and the rate, so a voice
// stopped by a fade starts again at full level.
void ZRBaseSoundSource::Stopped()
{
    m_state = 0;
    m_fadegain = 0;
}

// Answers true when the id was dealt with here, even if the request was ignored. The SetParam of
// each kind calls this first and handles only the ids that get false.
bool ZRBaseSoundSource::SetCommonParam(unsigned id, float value)
{
    switch (id) {
    case kSndParamVolume:
        m_volume = value;
        SetGains();
        return true;
    case kSndParamPan:
        m_pan = value;
        SetGains();
        return true;
    case kSndParamBias:
        m_bias = value;
        return true;
    // A positive rate is the gain lost per mixed frame. A value of 0 means 0.05 seconds: at 44100
    // that is 2205 frames and a rate of 1/2205. A second request during a fade-out is ignored, so
    // it can't jump the gain back to 1. A held voice makes no sound to fade and is stopped
    // directly.
    case kSndParamFadeOut: {
        if (m_faderate > 0)
            return true;
        const float seconds = value == 0 ? 0.05f : value;
        const float frames = seconds * m_frequency;
        m_faderate = frames > 0 ? 1.0f / frames : 1.0f;
        m_fadegain = 1.0f;
        if (m_state == -1)
            m_state = 0;
        return true;
    }
    // The rate is negative because mixing subtracts it, which raises the gain.
    case kSndParamFadeIn: {
        if (m_faderate < 0)
            return true;
        const float seconds = value == 0 ? 0.05f : value;
        const float frames = seconds * m_frequency;
        m_faderate = frames > 0 ? -1.0f / frames : -1.0f;
        // Slightly above zero on purpose: the stream's Mix steps a fade only while the gain is
        // greater than 0, so starting at exactly 0 would leave it silent for good.
        m_fadegain = 0.00001f;
        return true;
    }
    default:
        return false;
    }
}

// Answers false and leaves value alone for an id it does not know. The fade ids read back
// differently from how they are set: fade-out tells whether the voice has stopped, fade-in gives
// the current gain.
bool ZRBaseSoundSource::GetCommonParam(unsigned id, float* value)
{
    switch (id) {
    case kSndParamVolume: *value = m_volume; return true;
    case kSndParamPan: *value = m_pan; return true;
    case kSndParamFrequency: *value = m_frequency; return true;
    case kSndParamState: *value = float(m_state.load()); return true;
    case kSndParamBias: *value = m_bias; return true;
    case kSndParamFadeOut: *value = m_state == 0 ? 1.0f : 0.0f; return true;
    case kSndParamFadeIn: *value = m_fadegain; return true;
    case kSndParamVocal: *value = (m_def && (m_def->flags & kSndVocal)) ? 1.0f : 0.0f; return true;
    case kSndParamMuteInStation: *value = (m_def && (m_def->flags & kSndMuteInStation)) ? 1.0f : 0.0f; return true;
    default: return false;
    }
}

// Keeps the rule that m_frequency is m_baseFrequency times m_pitch, which the frequency cases of
// both SetParam methods rely on.
void ZRBaseSoundSource::ResetFrequency(float rate)
{
    m_baseFrequency = rate;
    m_pitch = 1.0f;
    m_frequency = rate;
}

// Takes the gain and rate twice: one pair for the mix loop to step, the other as the starting
// values StoreFade compares against.
ZRBaseSoundSource::Fade ZRBaseSoundSource::LoadFade() const
{
    const float rate = m_faderate.load(std::memory_order_acquire);
    const float gain = m_fadegain.load(std::memory_order_acquire);
    return {gain, rate, gain, rate, false};
}

// Advances a fade by one frame and answers 1 only when a fade-out finishes. From gain 1 with rate
// 0.25 the gain goes 0.75, 0.5, 0.25, and the fourth step stops the voice. A fade-in that reaches
// 1 is pinned there and its rate cleared.
int ZRBaseSoundSource::StepFade(Fade& f)
{
    if (f.rate == 0)
        return 0;
    const float gain = f.gain - f.rate;
    if (f.rate > 0 && gain <= 0) {
        Stopped();
        f.stopped = true;
        return 1;
    }
    if (f.rate < 0 && gain >= 1) {
        f.gain = 1.0f;
        f.rate = 0;
        return 0;
    }
    f.gain = gain;
    return 0;
}

void ZRBaseSoundSource::StoreFade(Fade& f)
{
    // Stopped has already written the final state, so there is nothing left to store.
    if (f.stopped)
        return;
    // A fade the game thread set during the block wins: its values are not overwritten.
    if (f.gain != f.gain0 && !m_fadegain.compare_exchange_strong(f.gain0, f.gain))
        return;
    // The rate changes during a block only when a fade-in completes and clears it. The exchange
    // succeeds only if the shared rate is still the one the block began with.
    if (f.rate != f.rate0)
        m_faderate.compare_exchange_strong(f.rate0, f.rate);
}

// ---- Static samples ----

void ZRStaticSoundSource::Load(SoundDef* def)
{
    // load_sample has to come before the lines that follow it, since it fills in the stereo flag
    // and the rate they read. SetStep comes last because it depends on the frequency.
    m_def = def;
    m_data = load_sample(def);
    // Gives 5 for mono and 6 for stereo; Mix picks its frame loop by testing for 6.
    m_format = 5 + ((def->flags & kSndStereo) ? 1 : 0);
    ResetFrequency(def->rate);
    m_bias = def->biasdist;
    SetStep();
}

// The step is 32.32 fixed point: whole source frames in the upper half, the fraction in the lower.
// At 22050 it is 2^31, half a frame per output frame. The frequency is cut to whole hertz first,
// and zero or a negative one gives step 0, so the position stands still.
void ZRStaticSoundSource::SetStep()
{
    const float f = m_frequency;
    const uint64_t hz = f > 0 ? uint64_t(f) : 0;
    m_step = (hz << 32) / kOutputRate;
}

// The clone shares the cached samples and copies the settings. State, position and fade are not
// copied, so it does not take over where this source is playing.
ZRSoundSource* ZRStaticSoundSource::Clone()
{
    auto* voice = new ZRStaticSoundSource;
    voice->m_def = m_def;
    voice->m_data = m_data;
    voice->m_format = m_format;
    voice->m_frequency = m_frequency.load();
    voice->m_baseFrequency = m_baseFrequency.load();
    voice->m_pitch = m_pitch.load();
    voice->m_bias = m_bias.load();
    voice->m_volume = m_volume.load();
    voice->m_pan = m_pan.load();
    voice->m_left = m_left.load();
    voice->m_right = m_right.load();
    voice->m_endpoint = m_endpoint.load();
    voice->m_step = m_step.load();
    return voice;
}

void ZRStaticSoundSource::SetParam(unsigned id, float value)
{
    if (SetCommonParam(id, value))
        return;
    const uint32_t length = m_def ? m_def->length : 0;
    switch (id) {
    // Frequency and relative frequency each keep the other's factor, so they can be set in either
    // order. With a pitch of 1.1, asking for 22050 plays at 24255.
    case kSndParamFrequency:
        m_baseFrequency = value;
        m_frequency = value * m_pitch;
        SetStep();
        break;
    case kSndParamRelFrequency:
        m_pitch = value;
        m_frequency = value * m_baseFrequency;
        SetStep();
        break;
    // 1 plays and cancels any fade, 0 stops and rewinds, and -1 holds the position for a later 1.
    // Holding a voice that is fading out stops it instead.
    case kSndParamState:
        if (value == 1) {
            m_state = 1;
            m_fadegain = 1.0f;
            m_faderate = 0;
        } else if (value == 0) {
            Stopped();
            m_position = 0;
        } else if (value == -1) {
            m_state = m_faderate > 0 ? 0 : -1;
        }
        break;
    case kSndParamEndSeconds: {
        if (value <= 0 || value > float(length)) {
            m_endpoint = 0;
            break;
        }
        const uint64_t frames = uint64_t(double(value) * (m_def ? m_def->rate : 0));
        m_endpoint = frames > length ? 0 : uint32_t(frames);
        break;
    }
    // Zero in m_endpoint means no end point, so the whole sound plays. With 44100 frames, a
    // request for 22050 is kept while 50000 falls back to 0.
    case kSndParamEndFrames: {
        const uint64_t frames = value > 0 ? uint64_t(value) : 0;
        m_endpoint = frames > length ? 0 : uint32_t(frames);
        break;
    }
    default:
        break;
    }
}

float ZRStaticSoundSource::GetParam(unsigned id)
{
    float value = 0;
    if (GetCommonParam(id, &value))
        return value;
    const uint32_t length = m_def ? m_def->length : 0;
    // The stored 0 is reported as the full length, so callers see where the sound really ends.
    const uint32_t end = m_endpoint ? m_endpoint.load() : length;
    switch (id) {
    case kSndParamPosition:
        // The upper half of the position is the frame number. The fraction is of the whole sound,
        // not of the end point: frame 11025 of 44100 gives 0.25.
        return length ? float(double(m_position >> 32) / length) : 0.0f;
    case kSndParamLooping:
        return (m_def && (m_def->flags & kSndLoops)) ? 1.0f : 0.0f;
    case kSndParamEndSeconds:
        return (m_def && m_def->rate > 0) ? float(end) / m_def->rate : 0.0f;
    case kSndParamEndFrames:
        return float(end);
    default:
        return 0;
    }
}

namespace {

// The frame loop of a static mix, with everything it reads in locals: adds up to frames
// frames at out (channels floats apart) and steps the position and the fade. Answers the
// frames mixed; a non-looping end stops there, and a finished fade-out sets ended.
template <bool Stereo>
inline void AddFrame(const float* data, float* o, uint64_t i, float l, float r, float g)
{
    // Stereo is a template constant, so the choice costs nothing per frame. A mono sample feeds
    // both sides, each with its own gain, and only the first two output channels are touched.
    if (Stereo) {
        o[0] += data[2 * i] * l * g;
        o[1] += data[2 * i + 1] * r * g;
    } else {
        o[0] += l * g * data[i];
        o[1] += r * g * data[i];
    }
}

// The caller must pass an end above zero and a loopstart below it, or the wrap would divide by
// zero. Position and fade are written back on leaving normally, but not when ended is set, where
// the caller resets them.
template <bool Stereo>
unsigned MixStaticFrames(const float* data, float* out, int channels, unsigned frames, uint64_t& position,
                         uint64_t step, uint64_t end, bool loops, uint64_t loopstart, float l, float r,
                         ZRBaseSoundSource::Fade& fade, bool& ended)
{
    constexpr unsigned kRun = 64;
    uint64_t pos = position;
    float g = fade.gain;
    float rate = fade.rate;
    const uint64_t endFixed = end << 32;
    const uint64_t loopFixed = loopstart << 32;
    unsigned k = 0;
    bool done = false;
    while (k < frames && !done) {
        const unsigned run = std::min(kRun, frames - k);
        // A run that stays clear of the fade's end (with room for rounding) skips its checks;
        // the gain steps the same way either way.
        const float reach = float(run + 2) * rate * 1.01f;
        // With rate 1/2205 and a run of 64, reach is about 0.030. A gain of 0.5 can't hit zero
        // within the run and skips the checks, while a gain of 0.02 takes the checked path.
        const bool clear = rate == 0 || (rate > 0 ? g - reach > 0 : g - reach < 1);
        const unsigned stop = k + run;
        for (; k < stop; ++k) {
            AddFrame<Stereo>(data, out + size_t(k) * size_t(channels), pos >> 32, l, r, g);
            pos += step;
            if (pos >= endFixed) {
                if (!loops) {
                    // The frame was already added before the end was noticed, so it has to be
                    // counted before leaving.
                    ++k;
                    done = true;
                    break;
                }
                // Carries the overshoot into the loop so that its timing doesn't drift. With a
                // loop from 200 to 1000, position 1000.5 becomes 200.5. The remainder also copes
                // with a step longer than the loop.
                pos = loopFixed + (pos - loopFixed) % (endFixed - loopFixed);
            }
            if (clear) {
                g -= rate;
                continue;
            }
            const float next = g - rate;
            if (rate > 0 && next <= 0) {
                ended = true;
                return k + 1;
            }
            if (rate < 0 && next >= 1) {
                g = 1.0f;
                rate = 0;
            } else {
                g = next;
            }
        }
    }
    position = pos;
    fade.gain = g;
    fade.rate = rate;
    return k;
}

}  // namespace

// Answers -1 when the voice is at its end or has no samples, 0 when it is not playing, and
// otherwise the number of frames covered. It adds to the buffer and never clears it; offset counts
// floats, not frames.
int ZRStaticSoundSource::Mix(int, float* buffer, int channels, zr_snd_fmt, int, float volume, int offset,
                             unsigned frames)
{
    const uint64_t length = m_def ? m_def->length : 0;
    const uint64_t end = m_endpoint ? m_endpoint.load() : length;
    uint64_t pos = m_position;
    // Tested before the state, so a voice that reached its end in the last block is rewound and
    // reported as finished here.
    if ((pos >> 32) >= end || !m_data) {
        Stopped();
        m_position = 0;
        return -1;
    }
    if (m_state != 1)
        return 0;
    const bool loops = m_def && (m_def->flags & kSndLoops);
    // A loop start at or past the end would leave no loop to repeat: loop the whole sound.
    const uint64_t loopstart = (m_def && m_def->loopstart < end) ? m_def->loopstart : 0;
    const uint64_t step = m_step;
    const float l = m_left * volume;
    const float r = m_right * volume;
    // A silent voice skips the sample loop but still moves its position, so it is not paused by
    // being muted. A fade-out that nobody can hear ends at once.
    if (l == 0 && r == 0) {
        if (m_faderate > 0) {
            Stopped();
            m_position = 0;
            return -1;
        }
        const uint64_t old = pos >> 32;
        pos += uint64_t(frames) * step;
        if ((pos >> 32) >= end) {
            if (!loops) {
                m_position = pos;
                const int64_t left = int64_t(frames) - int64_t(end - old);
                return left > 0 ? int(left) : 0;
            }
            pos = pos % (end << 32) + (loopstart << 32);
        }
        m_position = pos;
        return int(frames);
    }
    Fade fade = LoadFade();
    bool ended = false;
    const unsigned mixed = m_format == 6
        ? MixStaticFrames<true>(m_data, buffer + offset, channels, frames, pos, step, end, loops, loopstart, l, r, fade, ended)
        : MixStaticFrames<false>(m_data, buffer + offset, channels, frames, pos, step, end, loops, loopstart, l, r, fade, ended);
    if (ended) {
        Stopped();
        m_position = 0;
        return int(mixed);
    }
    StoreFade(fade);
    m_position = pos;
    return int(mixed);
}

// ---- Ogg Vorbis streams ----

ZROggVorbisSoundSource::ZROggVorbisSoundSource(SoundDef* def)
{
    // SetDef comes first because Open takes the path from m_def and then replaces the definition's
    // rate with the stream's own.
    SetDef(def);
    Open();
}

ZROggVorbisSoundSource::~ZROggVorbisSoundSource() { Close(); }

void ZROggVorbisSoundSource::SetDef(SoundDef* def)
{
    m_def = def;
    m_bias = def ? def->biasdist : 3000.0f;
    ResetFrequency(def ? def->rate : 0.0f);
}

// Writes what it finds in the stream back into the definition: stereo flag, rate and length. On
// failure m_opened stays false, which makes SetParam refuse to start the source and Mix answer -1.
void ZROggVorbisSoundSource::Open()
{
    Close();
    if (!m_def || !m_def->file || !m_def->file[0])
        return;
    MediaFile* file = MediaOpen(m_def->file, "rb", nullptr);
    if (!file)
        return;
    auto* vf = new OggVorbis_File;
    if (!OpenDecoder(file, vf)) {
        // OpenDecoder has already closed the media file, so only the decoder's own memory is left
        // to free.
        delete vf;
        return;
    }
    m_vf = vf;
    m_opened = true;
    vorbis_info* info = ov_info(vf, -1);
    m_channels = info->channels;
    SetBit(m_def, kSndStereo, info->channels == 2);
    m_def->flags |= kSnd16Bit;
    m_def->rate = float(info->rate);
    ResetFrequency(float(info->rate));
    m_decoded = 0;
    const ogg_int64_t total = ov_seekable(vf) ? ov_pcm_total(vf, -1) : 0;
    // An unknown or too large total becomes 0. As the end point, 0 puts no limit on Mix, which
    // then plays until the decoder runs out.
    const uint32_t frames = total > 0 && total <= ogg_int64_t(UINT32_MAX) ? uint32_t(total) : 0;
    m_endpoint = frames;
    m_def->length = frames;
}

// ov_clear also closes the media file. Clearing m_vf lets Open and the destructor call this
// whether or not a decoder exists.
void ZROggVorbisSoundSource::Close()
{
    if (m_vf) {
        auto* vf = static_cast<OggVorbis_File*>(m_vf);
        ov_clear(vf);
        delete vf;
        m_vf = nullptr;
    }
    m_opened = false;
}

void ZROggVorbisSoundSource::Rewind()
{
    m_decoded = 0;
    auto* vf = static_cast<OggVorbis_File*>(m_vf);
    if (vf && ov_seekable(vf))
        ov_pcm_seek(vf, 0);
}

// Each clone opens the file again, because a decoder has a single read position and can't serve
// two voices. Rate, pitch and end point come from that opening; only bias, volume, pan and gains
// are copied.
ZRSoundSource* ZROggVorbisSoundSource::Clone()
{
    auto* voice = new ZROggVorbisSoundSource(m_def);
    voice->m_bias = m_bias.load();
    voice->m_volume = m_volume.load();
    voice->m_pan = m_pan.load();
    voice->m_left = m_left.load();
    voice->m_right = m_right.load();
    return voice;
}

void ZROggVorbisSoundSource::SetParam(unsigned id, float value)
{
    if (SetCommonParam(id, value))
        return;
    const uint32_t length = m_def ? m_def->length : 0;
    // Mix writes decoded frames one for one, so for a stream the frequency affects what is
    // reported and how long new fades last, not the playing speed.
    switch (id) {
    case kSndParamFrequency:
        m_baseFrequency = value;
        m_frequency = value * m_pitch;
        break;
    case kSndParamRelFrequency:
        m_pitch = value;
        m_frequency = value * m_baseFrequency;
        break;
    case kSndParamState:
        if (value == 1) {
            if (!m_opened)
                break;
            m_state = 1;
            m_fadegain = 1.0f;
            m_faderate = 0;
        } else if (value == 0) {
            Stopped();
            Rewind();
        } else if (value == -1) {
            m_state = m_faderate > 0 ? 0 : -1;
        }
        break;
    case kSndParamEndSeconds: {
        if (value <= 0 || value > float(length)) {
            m_endpoint = length;
            break;
        }
        const int64_t e = int64_t(double(value) * (m_def ? m_def->rate : 0));
        m_endpoint = (e >= 1 && e <= int64_t(length)) ? uint32_t(e) : length;
        break;
    }
    case kSndParamEndFrames: {
        const uint64_t frames = value > 0 ? uint64_t(value) : 0;
        // A request past the end is cut to the length, and zero or less gives 0, which Mix treats
        // as no end point.
        m_endpoint = uint32_t(std::min<uint64_t>(frames, length));
        break;
    }
    default:
        break;
    }
}

float ZROggVorbisSoundSource::GetParam(unsigned id)
{
    float value = 0;
    if (GetCommonParam(id, &value))
        return value;
    const uint32_t end = m_endpoint;
    switch (id) {
    case kSndParamPosition:
        return end ? float(double(m_decoded) / end) : 0.0f;
    case kSndParamEndSeconds:
        return (m_def && m_def->rate > 0) ? float(end) / m_def->rate : 0.0f;
    case kSndParamEndFrames:
        return float(end);
    default:
        return 0;
    }
}

// Unlike the static mix, this one honours overwrite, replacing the first two channels instead of
// adding to them. It answers -1 when the stream isn't open, 0 when stopped, and otherwise the
// frames produced.
int ZROggVorbisSoundSource::Mix(int, float* buffer, int channels, zr_snd_fmt, int overwrite, float volume,
                                int offset, unsigned frames)
{
    if (!m_opened) {
        Stopped();
        m_decoded = 0;
        return -1;
    }
    const int state = m_state;
    if (state == 0)
        return 0;
    // A held stream reports the full block without decoding, so it keeps its place. When
    // overwriting, it must write silence, or the buffer's old contents would be heard.
    if (state == -1) {
        if (overwrite)
            for (unsigned k = 0; k < frames; ++k)
                for (int c = 0; c < 2; ++c)
                    buffer[offset + size_t(k) * channels + c] = 0;
        return int(frames);
    }
    auto* vf = static_cast<OggVorbis_File*>(m_vf);
    const float l = m_left * volume;
    const float r = m_right * volume;
    const bool audible = l > 0 || r > 0;
    const bool loops = m_def && (m_def->flags & kSndLoops);
    unsigned produced = 0;
    bool justLooped = false;
    int section = 0;
    while (produced < frames) {
        const unsigned remaining = frames - produced;
        const uint64_t end = m_endpoint;
        unsigned m = remaining;
        // Keeps the decoder from running past the end point. With the end at 1000, 900 decoded and
        // 512 frames wanted, this pass asks for 100. The next asks for 0, skips the read and
        // reaches the end handling with k still 0.
        if (end) {
            const uint64_t left = end > m_decoded ? end - m_decoded : 0;
            if (left < remaining)
                m = unsigned(left);
        }
        float** pcm = nullptr;
        long k = 0;
        if (m > 0) {
            k = ov_read_float(vf, &pcm, int(m), &section);
            if (k < 0)
                return -1;
        }
        if (k == 0) {
            // The end of the stream (or of the end point).
            if (loops && !justLooped && ov_seekable(vf) && ov_pcm_seek(vf, m_def->loopstart) == 0) {
                // Keeps the count in line with the decoder after the seek. justLooped allows one
                // jump without frames in between: if the loop start yields nothing, for example
                // because it lies at the end point, the stream stops instead of seeking forever.
                m_decoded = m_def->loopstart;
                justLooped = true;
                continue;
            }
            Stopped();
            Rewind();
            return int(produced);
        }
        justLooped = false;
        m_decoded += uint64_t(k);
        const float* left = pcm[0];
        // A mono stream plays its one channel on both sides; with more than two channels, only the
        // first two are heard.
        const float* right = m_channels >= 2 ? pcm[1] : pcm[0];
        float* out = buffer + offset + size_t(produced) * channels;
        // Loaded for each decoded chunk rather than once per block, so a fade requested meanwhile
        // takes effect at the next chunk.
        Fade f = LoadFade();
        if (audible && f.gain > 0) {
            for (long j = 0; j < k; ++j) {
                const float fade = f.gain;
                float* o = out + size_t(j) * channels;
                if (overwrite) {
                    o[0] = left[j] * l * fade;
                    o[1] = right[j] * r * fade;
                } else {
                    o[0] += left[j] * l * fade;
                    o[1] += right[j] * r * fade;
                }
                // The frame that ends a fade-out has been written already, hence the + 1 in the
                // count. When overwriting, the rest of the chunk is cleared so that no old samples
                // stay behind it.
                if (StepFade(f)) {
                    Rewind();
                    if (overwrite)
                        for (long z = j + 1; z < k; ++z)
                            out[size_t(z) * channels] = out[size_t(z) * channels + 1] = 0;
                    return int(produced + unsigned(j) + 1);
                }
            }
            StoreFade(f);
        } else if (overwrite) {
            for (long j = 0; j < k; ++j)
                out[size_t(j) * channels] = out[size_t(j) * channels + 1] = 0;
        }
        produced += unsigned(k);
    }
    return int(produced);
}
