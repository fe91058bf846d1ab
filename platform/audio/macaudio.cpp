// The audio layer over SDL2. One process-wide default output: the output unit component and
// the hardware device both play through an SDL audio device opened when they start and
// closed when they stop; SDL's callback thread is the audio thread.
#include "platform/audio/macaudio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/audio/testcontrols.h"

// Plays sound that clients supply by callback, along two paths that end in the same Output: an
// output unit is opened, initialized, given a format and started, while the device is given a proc
// and started with it. OpenOutput lets SDL's thread into OutputCallback, which calls RenderUnit or
// RenderDevice through the render hook, and these call the client. The format, callback or proc
// they use is read without a lock, so it changes only while the output is closed. The converter
// stands apart and pulls its input on the caller's thread.
KrAudioTestControls* KrAudioGetTestControls()
{
    // The lookup runs once and its result is kept, null included, so a block that becomes visible
    // after the first call is not picked up.
    static KrAudioTestControls* controls =
        static_cast<KrAudioTestControls*>(dlsym(RTLD_DEFAULT, KR_AUDIO_TEST_CONTROLS));
    return controls;
}

namespace {

// Counts the call; its injected failure status, or 0.
OSStatus Injected(KrAudioCall call)
{
    KrAudioTestControls* c = KrAudioGetTestControls();
    if (!c)
        return kAudioNoErr;
    // Failed calls are counted too. With failSkip 2, the calls that see n = 0 and n = 1 pass and
    // those from n = 2 on return the status.
    const int n = c->calls[call]++;
    if (c->fail[call] != 0 && n >= c->failSkip[call])
        return c->fail[call];
    return kAudioNoErr;
}

void Count(std::atomic<int> KrAudioTestControls::*counter, int delta)
{
    if (KrAudioTestControls* c = KrAudioGetTestControls())
        (c->*counter) += delta;
}

// SDL's audio subsystem, started once and kept for the process.
bool HaveAudio()
{
    static std::mutex mutex;
    static bool started = false;
    std::lock_guard<std::mutex> lock(mutex);
    // started is set only on success, so a failed start is tried again at the next call.
    if (!started) {
        // The program handles SIGINT and SIGTERM itself (a quit request); SDL's own handlers
        // would turn them into a quit event that nothing reads.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return started;
}

// Accepts the formats that OpenOutput can describe to SDL. The sizes must agree with each other:
// 32-bit float gives bytes = 4 and a frame of 8, signed 16-bit gives 2 and 4. Later code divides
// by mBytesPerFrame and relies on this check for it being non-zero.
bool IsPlayable(const AudioStreamBasicDescription& f)
{
    if (f.mFormatID != kAudioFormatLinearPCM || f.mSampleRate < 1000 || f.mSampleRate > 384000)
        return false;
    if (f.mChannelsPerFrame != 2 || f.mFramesPerPacket != 1 || (f.mFormatFlags & kAudioFormatFlagIsBigEndian))
        return false;
    const bool isFloat = (f.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    const uint32_t bytes = f.mBitsPerChannel / 8;
    if (isFloat ? f.mBitsPerChannel != 32 : (f.mBitsPerChannel != 16 || !(f.mFormatFlags & kAudioFormatFlagIsSignedInteger)))
        return false;
    return f.mBytesPerFrame == bytes * 2 && f.mBytesPerPacket == f.mBytesPerFrame;
}

// An SDL output playing one stream; its render hook fills each zero-filled period.
struct Output {
    // 0 means closed; SDL answers a failed open with 0.
    SDL_AudioDeviceID id = 0;
    void (*render)(void* owner, uint8_t* stream, uint32_t bytes) = nullptr;
    void* owner = nullptr;
    std::mutex holdMutex;
    std::condition_variable holdCv;
    bool stopping = false;
};

// Runs on the audio thread once per period. Zeroing first makes whatever the hook leaves unwritten
// play as silence, which is zero in both formats that OpenOutput requests.
void SDLCALL OutputCallback(void* user, Uint8* stream, int len)
{
    auto* o = static_cast<Output*>(user);
    memset(stream, 0, size_t(len));
    if (KrAudioTestControls* c = KrAudioGetTestControls()) {
        // With holdAfterPeriods 3, three periods reach the hook and the fourth callback waits
        // here. The predicate also covers a stop signalled before the wait began.
        if (c->holdAfterPeriods > 0 && c->periods >= c->holdAfterPeriods) {
            std::unique_lock<std::mutex> lock(o->holdMutex);
            o->holdCv.wait(lock, [o] { return o->stopping; });
            return;
        }
        ++c->periods;
    }
    o->render(o->owner, stream, uint32_t(len));
}

OSStatus OpenOutput(Output* o, const AudioStreamBasicDescription& f, uint32_t frames)
{
    if (!HaveAudio())
        return kAudioErrNoDevice;
    SDL_AudioSpec want{};
    want.freq = int(std::lround(f.mSampleRate));
    want.format = (f.mFormatFlags & kAudioFormatFlagIsFloat) ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = uint8_t(f.mChannelsPerFrame);
    // The clamp keeps the count inside the 16-bit samples field, where 70000 would wrap to 4464.
    want.samples = uint16_t(std::clamp<uint32_t>(frames, 64, 32768));
    want.callback = OutputCallback;
    want.userdata = o;
    // A flag left true by the last CloseOutput would let a held callback return at once.
    o->stopping = false;
    if (KrAudioTestControls* c = KrAudioGetTestControls())
        c->periods = 0;
    SDL_AudioSpec have{};
    // The final 0 allows SDL no changes, so it converts for the hardware itself and the callback
    // keeps the format asked for.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0)
        return kAudioErrDeviceOpen;
    o->id = id;
    Count(&KrAudioTestControls::outputsOpen, 1);
    // SDL opens devices paused, so no callback runs until here, after id is set.
    SDL_PauseAudioDevice(id, 0);
    return kAudioNoErr;
}

// Returns after the callback has finished; it is not called again.
void CloseOutput(Output* o)
{
    if (!o->id)
        return;
    {
        // A held callback waits for this flag, and SDL_CloseAudioDevice waits for the callback, so
        // the flag must be set and signalled first or the close would not return. The lock is
        // released before that, because the waking callback needs it.
        std::lock_guard<std::mutex> lock(o->holdMutex);
        o->stopping = true;
    }
    o->holdCv.notify_all();
    SDL_CloseAudioDevice(o->id);
    o->id = 0;
    Count(&KrAudioTestControls::outputsOpen, -1);
}

}  // namespace

// ---- component lookup and the output unit ----

struct ComponentRecord {
    ComponentDescription description;
};

// One opened unit. It can start once it is initialized and has a format, in either order; without
// a callback it plays silence. sampleTime is not reset by a stop, so time stamps carry on across
// restarts.
struct AudioUnitInstance {
    bool initialized = false;
    bool hasFormat = false;
    AudioStreamBasicDescription format{};
    AURenderCallbackStruct callback{};
    Output output;
    double sampleTime = 0;
    bool Running() const { return output.id != 0; }
};

namespace {

ComponentRecord s_defaultOutput = {
    {kAudioUnitType_Output, kAudioUnitSubType_DefaultOutput, kAudioUnitManufacturer_Apple, 0, 0}};

bool Matches(OSType wanted, OSType have) { return wanted == 0 || wanted == have; }

// Turns one period into one render callback: at 8 bytes a frame, 4096 bytes make 512 frames. The
// callback's status is not looked at; what the buffer holds afterwards is what plays.
void RenderUnit(void* owner, uint8_t* stream, uint32_t bytes)
{
    auto* u = static_cast<AudioUnitInstance*>(owner);
    const uint32_t frameBytes = u->format.mBytesPerFrame;
    const uint32_t frames = bytes / frameBytes;
    AudioBufferList list{1, {{u->format.mChannelsPerFrame, bytes, stream}}};
    KrAudioTestControls* c = KrAudioGetTestControls();
    if (c && c->bufferWithoutData)
        list.mBuffers[0] = {u->format.mChannelsPerFrame, 0, nullptr};
    uint32_t flags = 0;
    const AudioTimeStamp time{u->sampleTime, 0};
    u->sampleTime += frames;
    if (!u->callback.inputProc)
        return;
    u->callback.inputProc(u->callback.inputProcRefCon, &flags, &time, 0, frames, &list);
    // A callback that rendered into a buffer of its own: play that.
    const AudioBuffer& b = list.mBuffers[0];
    // The smaller size bounds the copy on both sides: a client buffer of 1024 bytes fills the
    // first quarter of a 4096-byte period and the rest stays silent.
    if (b.mData && b.mData != stream)
        memcpy(stream, b.mData, std::min(bytes, b.mDataByteSize));
}

}  // namespace

Component FindNextComponent(Component after, const ComponentDescription* d)
{
    // There is a single component, so a non-null after ends the search.
    if (after || !d || Injected(kCallFindNextComponent) != kAudioNoErr)
        return nullptr;
    const ComponentDescription& have = s_defaultOutput.description;
    if (!Matches(d->componentType, have.componentType) || !Matches(d->componentSubType, have.componentSubType) ||
        !Matches(d->componentManufacturer, have.componentManufacturer))
        return nullptr;
    // Starting SDL here makes a system without audio look like one without the component, so a
    // client learns of it before opening anything.
    return HaveAudio() ? &s_defaultOutput : nullptr;
}

OSStatus OpenAComponent(Component component, ComponentInstance* instance)
{
    if (!component || !instance)
        return kAudioErrParam;
    if (OSStatus st = Injected(kCallOpenAComponent))
        return st;
    *instance = new (std::nothrow) AudioUnitInstance;
    if (!*instance)
        return kAudioErrParam;
    Count(&KrAudioTestControls::openUnits, 1);
    return kAudioNoErr;
}

OSStatus CloseComponent(ComponentInstance unit)
{
    if (!unit)
        return kAudioErrParam;
    // The audio thread holds the unit as owner, so its last callback must be done before the
    // memory goes.
    CloseOutput(&unit->output);
    delete unit;
    Count(&KrAudioTestControls::openUnits, -1);
    return kAudioNoErr;
}

OSStatus AudioUnitInitialize(AudioUnit unit)
{
    if (!unit)
        return kAudioErrParam;
    if (OSStatus st = Injected(kCallAudioUnitInitialize))
        return st;
    unit->initialized = true;
    return kAudioNoErr;
}

OSStatus AudioUnitUninitialize(AudioUnit unit)
{
    if (!unit)
        return kAudioErrParam;
    // Ends playback but keeps the format and callback, so initializing and starting are enough to
    // play again.
    CloseOutput(&unit->output);
    unit->initialized = false;
    return kAudioNoErr;
}

// Takes the two settings that RenderUnit reads. Both are copied with memcpy, so data needs no
// particular alignment, and both are refused on a running unit. The injected failure comes before
// the size check, so a call with a wrong size is counted too.
OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, const void* data,
                              uint32_t size)
{
    if (!unit || !data)
        return kAudioErrParam;
    if (scope != kAudioUnitScope_Input || element != 0)
        return kAudioErrProperty;
    if (property == kAudioUnitProperty_StreamFormat) {
        if (OSStatus st = Injected(kCallSetStreamFormat))
            return st;
        if (size != sizeof(AudioStreamBasicDescription))
            return kAudioErrProperty;
        AudioStreamBasicDescription f;
        memcpy(&f, data, sizeof f);
        if (!IsPlayable(f))
            return kAudioErrFormat;
        if (unit->Running())
            return kAudioErrState;
        unit->format = f;
        unit->hasFormat = true;
        return kAudioNoErr;
    }
    if (property == kAudioUnitProperty_SetRenderCallback) {
        if (OSStatus st = Injected(kCallSetRenderCallback))
            return st;
        if (size != sizeof(AURenderCallbackStruct))
            return kAudioErrProperty;
        if (unit->Running())
            return kAudioErrState;
        memcpy(&unit->callback, data, sizeof unit->callback);
        return kAudioNoErr;
    }
    return kAudioErrProperty;
}

OSStatus AudioOutputUnitStart(AudioUnit unit)
{
    if (!unit)
        return kAudioErrParam;
    if (OSStatus st = Injected(kCallAudioOutputUnitStart))
        return st;
    if (!unit->initialized || !unit->hasFormat)
        return kAudioErrState;
    // A second start succeeds without a second open, which would overwrite the id and lose the
    // first device.
    if (unit->Running())
        return kAudioNoErr;
    unit->output.render = RenderUnit;
    unit->output.owner = unit;
    return OpenOutput(&unit->output, unit->format, kAudioUnitPeriodFrames);
}

OSStatus AudioOutputUnitStop(AudioUnit unit)
{
    if (!unit)
        return kAudioErrParam;
    // An injected failure returns with the output still playing; CloseComponent or
    // AudioUnitUninitialize still ends it.
    if (OSStatus st = Injected(kCallAudioOutputUnitStop))
        return st;
    CloseOutput(&unit->output);
    return kAudioNoErr;
}

// ---- the hardware device ----

namespace {

constexpr AudioDeviceID kDefaultDevice = 1;
constexpr uint32_t kDefaultFrameSize = 512;
constexpr int kMaxIOProcs = 4;

// The single device. The mutex guards the proc table, running and the frame size between client
// threads; the audio thread does not take it. A slot is free when its proc is null.
struct Device {
    std::mutex mutex;
    uint32_t frameSize = kDefaultFrameSize;  // without test controls
    struct Proc {
        AudioDeviceIOProc proc;
        void* data;
    } procs[kMaxIOProcs] = {};
    AudioDeviceIOProc running = nullptr;
    void* runningData = nullptr;
    Output output;
    double sampleTime = 0;
};
Device s_device;

// Returns a reference so that one function serves reading and setting; callers hold
// s_device.mutex. In the test block, 0 means not chosen yet and becomes 512.
uint32_t& FrameSize()
{
    KrAudioTestControls* c = KrAudioGetTestControls();
    if (!c)
        return s_device.frameSize;
    if (c->deviceFrameSize == 0)
        c->deviceFrameSize = kDefaultFrameSize;
    return c->deviceFrameSize;
}

// Two channels of 32 bits make 8-byte frames; the 16-bit variant sets both sizes to 4 so that
// IsPlayable's rule still holds. RenderDevice asks again each period, so deviceFormat has to stay
// unchanged while the device plays.
AudioStreamBasicDescription DeviceFormat()
{
    AudioStreamBasicDescription f{44100.0, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                                  8, 1, 8, 2, 32, 0};
    KrAudioTestControls* c = KrAudioGetTestControls();
    const int which = c ? c->deviceFormat : kDeviceFloat44100;
    if (which == kDeviceFloat48000) {
        f.mSampleRate = 48000.0;
    } else if (which == kDeviceS16_44100) {
        f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
        f.mBytesPerPacket = f.mBytesPerFrame = 4;
        f.mBitsPerChannel = 16;
    }
    return f;
}

// Hands the period to the running proc, which must write into the buffer given: unlike in
// RenderUnit, a replaced data pointer is not followed.
void RenderDevice(void* owner, uint8_t* stream, uint32_t bytes)
{
    auto* d = static_cast<Device*>(owner);
    KrAudioTestControls* c = KrAudioGetTestControls();
    // With outputBytes 1000 and a 4096-byte period the proc is offered 1000 bytes; a value above
    // 4096 changes nothing.
    const uint32_t claimed = c && c->outputBytes ? std::min(bytes, c->outputBytes) : bytes;
    AudioBufferList list{1, {{2, claimed, stream}}};
    const AudioTimeStamp time{d->sampleTime, 0};
    d->sampleTime += bytes / DeviceFormat().mBytesPerFrame;
    d->running(kDefaultDevice, &time, nullptr, &time, &list, &time, d->runningData);
}

}  // namespace

OSStatus AudioHardwareGetProperty(uint32_t property, uint32_t* size, void* data)
{
    if (!size || !data)
        return kAudioErrParam;
    if (property != kAudioHardwarePropertyDefaultOutputDevice)
        return kAudioErrProperty;
    if (OSStatus st = Injected(kCallGetDefaultOutputDevice))
        return st;
    // The size is an input that must match exactly; it is not written back.
    if (*size != sizeof(AudioDeviceID))
        return kAudioErrProperty;
    if (!HaveAudio())
        return kAudioErrNoDevice;
    const AudioDeviceID id = kDefaultDevice;
    memcpy(data, &id, sizeof id);
    return kAudioNoErr;
}

OSStatus AudioDeviceGetProperty(AudioDeviceID device, uint32_t channel, bool isInput, uint32_t property,
                                uint32_t* size, void* data)
{
    if (device != kDefaultDevice || !size || !data)
        return kAudioErrParam;
    if (isInput)
        return kAudioErrProperty;
    if (property == kAudioDevicePropertyStreamFormat) {
        if (OSStatus st = Injected(kCallGetStreamFormat))
            return st;
        if (*size != sizeof(AudioStreamBasicDescription))
            return kAudioErrProperty;
        const AudioStreamBasicDescription f = DeviceFormat();
        memcpy(data, &f, sizeof f);
        return kAudioNoErr;
    }
    if (property == kAudioDevicePropertyBufferFrameSize) {
        if (OSStatus st = Injected(kCallGetBufferFrameSize))
            return st;
        if (*size != sizeof(uint32_t))
            return kAudioErrProperty;
        std::lock_guard<std::mutex> lock(s_device.mutex);
        const uint32_t frames = FrameSize();
        memcpy(data, &frames, sizeof frames);
        return kAudioNoErr;
    }
    return kAudioErrProperty;
}

// Sets the period for the next start; when and channel have no effect. A size outside 64 to 32768
// gives kAudioErrProperty even while a proc runs, and a valid one then gives kAudioErrState,
// because SDL took the period when the output was opened.
OSStatus AudioDeviceSetProperty(AudioDeviceID device, const AudioTimeStamp* when, uint32_t channel, bool isInput,
                                uint32_t property, uint32_t size, const void* data)
{
    if (device != kDefaultDevice || !data)
        return kAudioErrParam;
    if (isInput || property != kAudioDevicePropertyBufferFrameSize)
        return kAudioErrProperty;
    if (OSStatus st = Injected(kCallSetBufferFrameSize))
        return st;
    if (size != sizeof(uint32_t))
        return kAudioErrProperty;
    uint32_t frames;
    memcpy(&frames, data, sizeof frames);
    KrAudioTestControls* c = KrAudioGetTestControls();
    if ((c && c->refuseFrameSize) || frames < 64 || frames > 32768)
        return kAudioErrProperty;
    std::lock_guard<std::mutex> lock(s_device.mutex);
    if (s_device.running)
        return kAudioErrState;
    FrameSize() = frames;
    return kAudioNoErr;
}

OSStatus AudioDeviceAddIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData)
{
    if (device != kDefaultDevice || !proc)
        return kAudioErrParam;
    if (OSStatus st = Injected(kCallAudioDeviceAddIOProc))
        return st;
    std::lock_guard<std::mutex> lock(s_device.mutex);
    // Looking for the proc before a free slot means that adding it twice only replaces its client
    // data. A proc already running keeps the data copied at its start.
    for (auto& p : s_device.procs)
        if (p.proc == proc) {
            p.data = clientData;
            return kAudioNoErr;
        }
    for (auto& p : s_device.procs)
        if (!p.proc) {
            p = {proc, clientData};
            Count(&KrAudioTestControls::ioProcs, 1);
            return kAudioNoErr;
        }
    return kAudioErrState;
}

OSStatus AudioDeviceRemoveIOProc(AudioDeviceID device, AudioDeviceIOProc proc)
{
    if (device != kDefaultDevice || !proc)
        return kAudioErrParam;
    std::lock_guard<std::mutex> lock(s_device.mutex);
    // The null check above matters here: a stopped device has running null, which a null proc
    // would match.
    if (s_device.running == proc)
        return kAudioErrState;
    for (auto& p : s_device.procs)
        if (p.proc == proc) {
            p = {};
            Count(&KrAudioTestControls::ioProcs, -1);
            return kAudioNoErr;
        }
    return kAudioErrParam;
}

OSStatus AudioDeviceStart(AudioDeviceID device, AudioDeviceIOProc proc)
{
    if (device != kDefaultDevice || !proc)
        return kAudioErrParam;
    if (OSStatus st = Injected(kCallAudioDeviceStart))
        return st;
    std::lock_guard<std::mutex> lock(s_device.mutex);
    if (s_device.running)
        return s_device.running == proc ? kAudioNoErr : kAudioErrState;
    void* data = nullptr;
    // Kept apart from data because null is a valid client pointer.
    bool found = false;
    for (auto& p : s_device.procs)
        if (p.proc == proc) {
            data = p.data;
            found = true;
        }
    if (!found)
        return kAudioErrState;
    // Set before the open, because RenderDevice calls running without a null check and the first
    // callback may come before OpenOutput returns.
    s_device.running = proc;
    s_device.runningData = data;
    s_device.output.render = RenderDevice;
    s_device.output.owner = &s_device;
    const OSStatus st = OpenOutput(&s_device.output, DeviceFormat(), FrameSize());
    // Left set, running would make a later start of this proc report success with nothing playing.
    if (st != kAudioNoErr)
        s_device.running = nullptr;
    return st;
}

OSStatus AudioDeviceStop(AudioDeviceID device, AudioDeviceIOProc proc)
{
    if (device != kDefaultDevice || !proc)
        return kAudioErrParam;
    if (OSStatus st = Injected(kCallAudioDeviceStop))
        return st;
    std::lock_guard<std::mutex> lock(s_device.mutex);
    if (s_device.running != proc)
        return kAudioNoErr;
    // A callback may use running until CloseOutput returns, so it is cleared afterwards. The mutex
    // stays held through that wait, so a proc must not make device calls that take it.
    CloseOutput(&s_device.output);
    s_device.running = nullptr;
    return kAudioNoErr;
}

// ---- the converter ----

struct AudioConverterRecord {
    AudioStreamBasicDescription source;
    AudioStreamBasicDescription destination;
    double ratio = 1;         // source frames per output frame
    float* fifo = nullptr;    // interleaved stereo source frames not yet used up
    uint32_t capacity = 0;    // frames
    uint32_t have = 0;
    // Kept between calls with its fraction, so consecutive requests join without a jump.
    double position = 0;      // of the next output frame, in fifo frames
};

namespace {

constexpr uint32_t kConverterFifoFrames = 16384;

bool IsFloatStereo(const AudioStreamBasicDescription& f)
{
    return IsPlayable(f) && (f.mFormatFlags & kAudioFormatFlagIsFloat);
}

}  // namespace

OSStatus AudioConverterNew(const AudioStreamBasicDescription* source, const AudioStreamBasicDescription* destination,
                           AudioConverterRef* converter)
{
    if (!source || !destination || !converter)
        return kAudioErrParam;
    if (OSStatus st = Injected(kCallAudioConverterNew))
        return st;
    if (!IsFloatStereo(*source) || !IsPlayable(*destination))
        return kAudioErrFormat;
    auto* c = new (std::nothrow) AudioConverterRecord;
    float* fifo = new (std::nothrow) float[size_t(kConverterFifoFrames) * 2];
    // Either allocation may have failed alone; deleting a null pointer does nothing, so both can
    // be released.
    if (!c || !fifo) {
        delete c;
        delete[] fifo;
        return kAudioErrParam;
    }
    c->source = *source;
    c->destination = *destination;
    // From 44100 to 48000 Hz this is 0.91875, less than one source frame per output frame.
    c->ratio = source->mSampleRate / destination->mSampleRate;
    c->fifo = fifo;
    c->capacity = kConverterFifoFrames;
    *converter = c;
    Count(&KrAudioTestControls::converters, 1);
    return kAudioNoErr;
}

OSStatus AudioConverterDispose(AudioConverterRef converter)
{
    if (!converter)
        return kAudioErrParam;
    delete[] converter->fifo;
    delete converter;
    Count(&KrAudioTestControls::converters, -1);
    return kAudioNoErr;
}

// Steps position through the source by ratio and blends the two source frames around it. Each turn
// of the loop either produces a frame or pulls input and tries again. Frames pulled but not used
// stay in the fifo for the next call. The output's byte size is not updated, so callers go by
// *packets.
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef c, AudioConverterComplexInputDataProc proc, void* userData,
                                         uint32_t* packets, AudioBufferList* output,
                                         AudioStreamPacketDescription* descriptions)
{
    if (!c || !proc || !packets || !output || output->mNumberBuffers < 1 || !output->mBuffers[0].mData)
        return kAudioErrParam;
    const bool toFloat = (c->destination.mFormatFlags & kAudioFormatFlagIsFloat) != 0;
    const uint32_t room = output->mBuffers[0].mDataByteSize / c->destination.mBytesPerFrame;
    const uint32_t n = std::min(*packets, room);
    auto* outf = static_cast<float*>(output->mBuffers[0].mData);
    auto* outs = static_cast<int16_t*>(output->mBuffers[0].mData);
    uint32_t produced = 0;
    OSStatus status = kAudioNoErr;
    while (produced < n) {
        // At position 2.25, i is 2 and f is 0.25, so frames 2 and 3 must be there and need is 4;
        // at exactly 2, need is 3.
        uint32_t i = uint32_t(c->position);
        const double f = c->position - i;
        const uint32_t need = i + (f > 0 ? 2 : 1);
        if (c->have < need) {
            // Drop the frames used up, then ask for about what the rest of the request needs.
            if (i > 0) {
                // position can lie past the end of the fifo: at 4 with 3 frames held, drop is 3
                // and position becomes 1, so one incoming frame is skipped as well. Rebasing also
                // keeps position small in a long stream.
                const uint32_t drop = std::min(i, c->have);
                memmove(c->fifo, c->fifo + size_t(drop) * 2, size_t(c->have - drop) * 2 * sizeof(float));
                c->have -= drop;
                c->position -= drop;
                i -= drop;
            }
            // The 2 extra frames leave room for the fraction and the neighbour that blending
            // reads. For 512 frames at ratio 0.91875 this asks for 471 + 2 = 473; a short answer
            // only means another turn of the loop.
            const double ahead = std::ceil(double(n - produced) * c->ratio) + 2;
            uint32_t want = uint32_t(std::min<double>(ahead, c->capacity - c->have));
            if (want == 0)
                break;
            uint32_t count = want;
            AudioBufferList in{1, {{2, 0, nullptr}}};
            status = proc(c, &count, &in, nullptr, userData);
            // An error or the end of input ends this call, not the converter: the frames made so
            // far are reported with the proc's status, and a later call asks again.
            if (status != kAudioNoErr || count == 0 || !in.mBuffers[0].mData)
                break;
            // The smallest count keeps the copy inside both the proc's buffer and the room in the
            // fifo, even if the proc answers with more than was asked.
            count = std::min({count, want, in.mBuffers[0].mDataByteSize / c->source.mBytesPerFrame});
            if (count == 0)
                break;
            memcpy(c->fifo + size_t(c->have) * 2, in.mBuffers[0].mData, size_t(count) * 2 * sizeof(float));
            c->have += count;
            continue;
        }
        for (int ch = 0; ch < 2; ++ch) {
            float v = c->fifo[size_t(i) * 2 + ch];
            // At f = 0.25 this is three quarters of frame i and one quarter of the next. With f at
            // 0, frame i + 1 may not have arrived, so it is not read.
            if (f > 0)
                v = float(v * (1 - f) + c->fifo[size_t(i + 1) * 2 + ch] * f);
            if (toFloat) {
                outf[size_t(produced) * 2 + ch] = v;
            } else {
                // Clamping comes before scaling so that the result fits 16 bits: 1.5 becomes 32767
                // and -1 becomes -32767. Float output is passed on without this limit.
                const float s = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
                outs[size_t(produced) * 2 + ch] = int16_t(std::lrint(s));
            }
        }
        ++produced;
        c->position += c->ratio;
    }
    *packets = produced;
    return status;
}
