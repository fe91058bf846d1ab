// The sound driver plug-in "Mac sound driver". Settings: config.ini section macsound, keys
// useAudioUnit (1: the default output unit with a render callback; 0: the output device
// with an IOProc and, when its format differs, a converter) and bufsize (the device's
// buffer in frames, 4096). Messages go to standard output.
#include "zr/sound/macsound/macsound.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zr/kernel/zrsysfuncs.h"
#include "zr/supervisor/core/driverinfo.h"

namespace {

constexpr const char* kSourceName = "macsound.cpp";
constexpr uint32_t kFrameBytes = 8;  // stereo 32-bit float

// Null until the host calls SetSysFuncs. The pointer is kept, not a copy of the struct, so what it
// points to has to outlive the settings lookups.
ZRSysFuncs* sysfuncs = nullptr;

// Shows the status both as hex and as a signed number. Callers pass __LINE__, so the message names
// the call that failed, and the flush gets it out even when standard output is buffered.
void PrintErr(OSStatus err, int line)
{
    printf("Sound: err = %08x %d %s(%d)\n", unsigned(err), int(err), kSourceName, line);
    fflush(stdout);
}

// The attribute lets the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it in this position on a definition.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

int IniInt(const char* key, int def)
{
    // Without host functions or an ini reader the lookup falls back to def, so the driver can be
    // built before any configuration exists.
    if (sysfuncs && sysfuncs->ini)
        return sysfuncs->ini->GetInt("macsound", key, def, "config.ini");
    return def;
}

// Decides whether d can take samples laid out as o without conversion. The flags are compared one
// way only: d must have each flag set in o, while extra flags in d do not spoil the match. The
// other fields must be equal.
bool FormatsMatch(const AudioStreamBasicDescription& d, const AudioStreamBasicDescription& o)
{
    return d.mSampleRate == o.mSampleRate && d.mFormatID == o.mFormatID &&
           (d.mFormatFlags & o.mFormatFlags) == o.mFormatFlags && d.mBytesPerPacket == o.mBytesPerPacket &&
           d.mFramesPerPacket == o.mFramesPerPacket && d.mBytesPerFrame == o.mBytesPerFrame &&
           d.mChannelsPerFrame == o.mChannelsPerFrame && d.mBitsPerChannel == o.mBitsPerChannel;
}

}  // namespace

// The callback may answer with fewer frames than asked, so the loop goes on from where it stopped.
// For 512 frames and answers of 200, 200 and 200, the writes start at bytes 0, 1600 and 3200; the
// last request is for 112 frames and its answer counts as 112.
void PullFrames(SoundCallback* callback, void* buffer, unsigned frames)
{
    if (!callback || !buffer)
        return;
    auto* p = static_cast<unsigned char*>(buffer);
    unsigned done = 0;
    while (done < frames) {
        const unsigned rest = frames - done;
        const int got = callback->FillBuffer(p, ZR_SND_F32, int(rest), 2);
        // Tested while still signed: a negative answer turned into unsigned would look like a huge
        // frame count.
        if (got <= 0)
            break;
        const unsigned n = unsigned(got) > rest ? rest : unsigned(got);
        done += n;
        p += size_t(n) * kFrameBytes;
    }
}

ZRMacSoundDriver::ZRMacSoundDriver()
{
    useAudioUnit = IniInt("useAudioUnit", 1);
    // Interleaved packed float stereo at 44100 Hz: 8 bytes a frame and one frame a packet, so
    // packet counts and frame counts are the same number in this format.
    outputFormat = {44100.0, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                    kFrameBytes, 1, kFrameBytes, 2, 32, 0};
    if (useAudioUnit)
        SetUpAudioUnit();
    else
        SetUpDevice();
}

// Each failure undoes just the steps already taken and sets outputUnit back to null. The
// destructor releases the unit only when usable is set, so a half-built unit has to be released
// here.
void ZRMacSoundDriver::SetUpAudioUnit()
{
    ComponentDescription desc{kAudioUnitType_Output, kAudioUnitSubType_DefaultOutput, kAudioUnitManufacturer_Apple, 0,
                              0};
    Component comp = FindNextComponent(nullptr, &desc);
    if (!comp) {
        Say("Sound: no component found.\n");
        return;
    }
    OSStatus err = OpenAComponent(comp, &outputUnit);
    if (err) {
        PrintErr(err, __LINE__);
        outputUnit = nullptr;
        return;
    }
    err = AudioUnitInitialize(outputUnit);
    if (err) {
        PrintErr(err, __LINE__);
        CloseComponent(outputUnit);
        outputUnit = nullptr;
        return;
    }
    err = AudioUnitSetProperty(outputUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &outputFormat,
                               sizeof outputFormat);
    if (!err) {
        // The unit gets this as the reference value and hands it back to renderProc on the audio
        // thread, so the object must stay at its address until the unit is closed.
        renderCallback = {renderProc, this};
        err = AudioUnitSetProperty(outputUnit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                   &renderCallback, sizeof renderCallback);
    }
    if (err) {
        PrintErr(err, __LINE__);
        AudioUnitUninitialize(outputUnit);
        CloseComponent(outputUnit);
        outputUnit = nullptr;
        return;
    }
    usable = 1;
}

void ZRMacSoundDriver::SetUpDevice()
{
    // size goes in as the room available and may come back changed, which is why it is set again
    // before each query.
    uint32_t size = sizeof device;
    OSStatus err = AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &device);
    if (err) {
        Say("get kAudioHardwarePropertyDefaultOutputDevice error %d\n", int(err));
        return;
    }
    size = sizeof deviceFormat;
    err = AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyStreamFormat, &size, &deviceFormat);
    if (err) {
        Say("get kAudioDevicePropertyStreamFormat error %d\n", int(err));
        return;
    }
    size = sizeof deviceBufferSize;
    err = AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyBufferFrameSize, &size, &deviceBufferSize);
    if (err) {
        Say("get kAudioDevicePropertyBufferFrameSize error %d\n", int(err));
        return;
    }
    deviceBufferSize = uint32_t(IniInt("bufsize", 4096));
    err = AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize,
                                 sizeof deviceBufferSize, &deviceBufferSize);
    // A refused size does not end the set-up. The read that follows fetches the size the device
    // really uses, and the later steps rely on that one.
    if (err)
        Say("set kAudioDevicePropertyBufferFrameSize error %d bufsize=%u\n", int(err), deviceBufferSize);
    size = sizeof deviceBufferSize;
    err = AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyBufferFrameSize, &size, &deviceBufferSize);
    if (err) {
        Say("get kAudioDevicePropertyBufferFrameSize error %d\n", int(err));
        return;
    }
    // From here on the field holds bytes in the driver's own format, not the device's: 4096 frames
    // become 32768.
    deviceBufferSize *= kFrameBytes;
    Say("deviceBufferSize = %d\n", int(deviceBufferSize));
    Say("mSampleRate = %g\n", deviceFormat.mSampleRate);
    Say("mFormatFlags = %08X\n", deviceFormat.mFormatFlags);
    Say("mBytesPerPacket = %d\n", int(deviceFormat.mBytesPerPacket));
    Say("mFramesPerPacket = %d\n", int(deviceFormat.mFramesPerPacket));
    Say("mChannelsPerFrame = %d\n", int(deviceFormat.mChannelsPerFrame));
    Say("mBytesPerFrame = %d\n", int(deviceFormat.mBytesPerFrame));
    Say("mBitsPerChannel = %d\n", int(deviceFormat.mBitsPerChannel));
    // With matching formats converter stays null, and AppIOProc takes that as the sign to write
    // straight into the device's buffer.
    if (FormatsMatch(deviceFormat, outputFormat)) {
        usable = 1;
        return;
    }
    // Converts from the driver's format to the device's. The staging buffer therefore holds input
    // for the converter, not its output.
    err = AudioConverterNew(&outputFormat, &deviceFormat, &converter);
    if (err) {
        Say("AudioConverterNew error %d\n", int(err));
        converter = nullptr;
        return;
    }
    staging = malloc(deviceBufferSize);
    if (!staging) {
        AudioConverterDispose(converter);
        converter = nullptr;
        return;
    }
    stagingBytes = deviceBufferSize;
    usable = 1;
}

ZRMacSoundDriver::~ZRMacSoundDriver()
{
    // Comes first because the audio callbacks use the unit, the converter and the staging buffer,
    // which are released below.
    CloseSound();
    if (usable) {
        usable = 0;
        if (useAudioUnit) {
            AudioUnitUninitialize(outputUnit);
            CloseComponent(outputUnit);
            outputUnit = nullptr;
        } else if (staging && converter) {
            AudioConverterDispose(converter);
            converter = nullptr;
        }
    }
    // Outside the usable branch because either path can own this buffer: SetUpDevice allocates it
    // for the converter, RenderProc when the unit supplies no data pointer. Freeing null does
    // nothing.
    free(staging);
    staging = nullptr;
}

ZRMacSoundDriver::operator int() const { return usable; }

// The requested format and rate are ignored, as PullFrames asks the callback for stereo float in
// any case. A call while started answers 0 and keeps the earlier callback.
int ZRMacSoundDriver::InitSound(zr_snd_fmt, int, SoundCallback* cb)
{
    if (started)
        return 0;
    if (!usable)
        return -1;
    // Set before the output starts, since the audio thread may ask for frames before the start
    // call returns.
    callback = cb;
    if (useAudioUnit) {
        OSStatus err = AudioOutputUnitStart(outputUnit);
        if (err) {
            PrintErr(err, __LINE__);
            return -1;
        }
    } else {
        if (AudioDeviceAddIOProc(device, appIOProc, this) != kAudioNoErr)
            return -1;
        if (AudioDeviceStart(device, appIOProc) != kAudioNoErr) {
            // The proc added for this start goes again.
            AudioDeviceRemoveIOProc(device, appIOProc);
            return -1;
        }
    }
    started = 1;
    Say("sound driver initialized.\n");
    return 0;
}

void ZRMacSoundDriver::CloseSound()
{
    // Makes a repeated call harmless, so the destructor can call this whether or not the host
    // already has.
    if (!started)
        return;
    if (useAudioUnit) {
        AudioOutputUnitStop(outputUnit);
    } else if (AudioDeviceStop(device, appIOProc) == kAudioNoErr) {
        AudioDeviceRemoveIOProc(device, appIOProc);
    }
    started = 0;
}

// In a pull driver the host has no buffer to lock or position to follow, so the painting calls do
// nothing. The channel size of 4 bytes times 2 channels agrees with kFrameBytes.
void ZRMacSoundDriver::BeginPainting() {}
void* ZRMacSoundDriver::GetBuffer() { return nullptr; }
int ZRMacSoundDriver::GetChannelSize() { return 4; }
int ZRMacSoundDriver::GetBufferSize() { return 0; }
int ZRMacSoundDriver::GetNumChannels() { return 2; }
int ZRMacSoundDriver::GetCurrentPosition() { return 0; }
void ZRMacSoundDriver::EndPainting() {}

// Answers the full request even if the callback ran dry early, so the result does not tell how
// many frames were written.
unsigned ZRMacSoundDriver::fillBuffer(void* buffer, unsigned frames)
{
    if (!callback)
        return 0;
    PullFrames(callback, buffer, frames);
    return frames;
}

OSStatus ZRMacSoundDriver::RenderProc(uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t frames,
                                      AudioBufferList* buffers)
{
    if (!buffers || buffers->mNumberBuffers < 1)
        return kAudioNoErr;
    AudioBuffer& b = buffers->mBuffers[0];
    if (!b.mData) {
        // The only allocation on the audio thread: the output handed no buffer.
        const uint32_t bytes = frames * kFrameBytes;
        // Grows and never shrinks, so repeated requests of the same size allocate once. 512 frames
        // need 4096 bytes.
        if (bytes > stagingBytes || !staging) {
            void* grown = realloc(staging, bytes);
            // A failed realloc leaves the old block valid, and staging still owns it.
            if (!grown)
                return kAudioNoErr;
            staging = grown;
            stagingBytes = bytes;
        }
        b.mData = staging;
        b.mDataByteSize = bytes;
        b.mNumberChannels = 2;
    }
    // Never past the buffer's end.
    const uint32_t fit = b.mDataByteSize / kFrameBytes;
    // A buffer of 4096 bytes fits 512 frames, so a request for 600 is cut to 512.
    PullFrames(callback, b.mData, frames < fit ? frames : fit);
    return kAudioNoErr;
}

OSStatus ZRMacSoundDriver::AppIOProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                                     const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*)
{
    if (!output || output->mNumberBuffers < 1)
        return kAudioNoErr;
    if (converter) {
        // The room is counted in the device's frames: 16384 bytes of 16-bit stereo, at 4 bytes a
        // frame, make 4096. The converter calls converterProc for the input it needs and writes
        // its result into output.
        uint32_t packets = output->mBuffers[0].mDataByteSize / deviceFormat.mBytesPerFrame;
        AudioConverterFillComplexBuffer(converter, converterProc, this, &packets, output, nullptr);
        return kAudioNoErr;
    }
    const uint32_t frames = output->mBuffers[0].mDataByteSize / kFrameBytes;
    if (frames < 1)
        return kAudioNoErr;
    PullFrames(callback, output->mBuffers[0].mData, frames);
    return kAudioNoErr;
}

// Supplies the converter's input. The data stays in staging and is overwritten by the next call; a
// packet here is one frame of outputFormat, so 32768 bytes cap a request at 4096 packets.
OSStatus ZRMacSoundDriver::ConverterProc(AudioConverterRef, uint32_t* packets, AudioBufferList* data,
                                         AudioStreamPacketDescription**)
{
    data->mBuffers[0].mData = staging;
    data->mBuffers[0].mDataByteSize = stagingBytes;
    data->mBuffers[0].mNumberChannels = 2;
    if (*packets != 0) {
        // The converter may ask for more than the staging buffer holds.
        if (*packets > stagingBytes / kFrameBytes)
            *packets = stagingBytes / kFrameBytes;
        if (!callback)
            *packets = 0;
        PullFrames(callback, staging, *packets);
    }
    return kAudioNoErr;
}

// The output takes a plain function pointer, so this static form recovers the object from ref and
// forwards to the member. The two below do the same for the device and the converter.
OSStatus ZRMacSoundDriver::renderProc(void* ref, uint32_t* flags, const AudioTimeStamp* time, uint32_t bus,
                                      uint32_t frames, AudioBufferList* buffers)
{
    return static_cast<ZRMacSoundDriver*>(ref)->RenderProc(flags, time, bus, frames, buffers);
}

OSStatus ZRMacSoundDriver::appIOProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                                     const AudioTimeStamp* inputTime, AudioBufferList* output,
                                     const AudioTimeStamp* outputTime, void* ref)
{
    return static_cast<ZRMacSoundDriver*>(ref)->AppIOProc(device, now, input, inputTime, output, outputTime);
}

OSStatus ZRMacSoundDriver::converterProc(AudioConverterRef converter, uint32_t* packets, AudioBufferList* data,
                                         AudioStreamPacketDescription** descriptions, void* ref)
{
    return static_cast<ZRMacSoundDriver*>(ref)->ConverterProc(converter, packets, data, descriptions);
}

// ---- the plug-in's entry points ----

namespace {

// The cast to the base comes before the pointer turns into void*, because Destroy casts back to
// that same base type. Both must name the same class.
void* Instantiate(void*) { return static_cast<ZRSoundDriver*>(new ZRMacSoundDriver); }

void Destroy(void* driver)
{
    if (driver)
        delete static_cast<ZRSoundDriver*>(driver);
}

void SetSysFuncs(ZRSysFuncs* funcs) { sysfuncs = funcs; }

DriverInfo _dllinfo1 = {"Mac sound driver", 10, 1, ZRDRIVER_SOUND, 2, Instantiate, Destroy, SetSysFuncs};
// The null entry marks the end of the list. Both objects have static storage, so the pointer
// handed out by the export stays valid while the plug-in is loaded.
DriverInfo* _dllinfo[] = {&_dllinfo1, nullptr};

}  // namespace

ZR_EXPORT_GETDRIVERS { return _dllinfo; }
