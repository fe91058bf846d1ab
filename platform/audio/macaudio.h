// Our layer in place of the original platform's audio output interfaces (output unit,
// component lookup, hardware device, sample-format converter), as the sound plug-in calls
// them. Output goes through SDL2: a started unit or device is one SDL audio device opened
// at its stream format, whose callback thread is the audio thread.
#pragma once

#include <cstdint>

using OSStatus = int32_t;
using OSType = uint32_t;

// A four-character code, first character in the high byte ('lpcm').
constexpr OSType FourCC(const char (&s)[5])
{
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8) |
           OSType(uint8_t(s[3]));
}

// Status values of this layer (0 is no error).
enum : OSStatus {
    kAudioNoErr = 0,
    kAudioErrParam = -1,        // a null or malformed argument
    kAudioErrNoDevice = -2,     // no output device
    kAudioErrFormat = -3,       // a stream format this layer cannot play or convert
    kAudioErrState = -4,        // the call does not fit the object's state
    kAudioErrProperty = -5,     // an unknown property, or a wrong size
    kAudioErrDeviceOpen = -6,   // the output could not be opened
};

// The description of a linear PCM stream (40 bytes).
struct AudioStreamBasicDescription {
    double mSampleRate;
    uint32_t mFormatID;
    uint32_t mFormatFlags;
    uint32_t mBytesPerPacket;
    uint32_t mFramesPerPacket;
    uint32_t mBytesPerFrame;
    uint32_t mChannelsPerFrame;
    uint32_t mBitsPerChannel;
    uint32_t mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

inline constexpr OSType kAudioFormatLinearPCM = FourCC("lpcm");
// Format flags.
enum : uint32_t {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
};

struct AudioBuffer {
    uint32_t mNumberChannels;
    uint32_t mDataByteSize;
    void* mData;
};

// A list of buffers; this layer always hands one interleaved buffer.
struct AudioBufferList {
    uint32_t mNumberBuffers;
    AudioBuffer mBuffers[1];
};

struct AudioTimeStamp {
    double mSampleTime;
    uint64_t mHostTime;
};

// ---- component lookup and the output unit ----

struct ComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

inline constexpr OSType kAudioUnitType_Output = FourCC("auou");
inline constexpr OSType kAudioUnitSubType_DefaultOutput = FourCC("def ");
inline constexpr OSType kAudioUnitManufacturer_Apple = FourCC("appl");

struct ComponentRecord;
using Component = ComponentRecord*;
struct AudioUnitInstance;
using AudioUnit = AudioUnitInstance*;
using ComponentInstance = AudioUnit;

using AURenderCallback = OSStatus (*)(void* refCon, uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                      uint32_t busNumber, uint32_t numberFrames, AudioBufferList* data);
struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    void* inputProcRefCon;
};

// Unit properties and scopes.
enum : uint32_t {
    kAudioUnitProperty_StreamFormat = FourCC("usfm"),
    kAudioUnitProperty_SetRenderCallback = FourCC("urcb"),
};
enum : uint32_t {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
};

// The period of a started unit, in frames.
inline constexpr uint32_t kAudioUnitPeriodFrames = 512;

// The first component after `after` (null: from the start) that matches the description
// (zero fields match anything); null when there is none. The default output unit exists
// when the system has audio output.
Component FindNextComponent(Component after, const ComponentDescription* description);
OSStatus OpenAComponent(Component component, ComponentInstance* instance);
OSStatus CloseComponent(ComponentInstance instance);
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
// The stream format (an AudioStreamBasicDescription) and the render callback (an
// AURenderCallbackStruct), both on the input scope of element 0.
OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, const void* data,
                              uint32_t size);
// Starts output: the render callback is called every period on the audio thread.
OSStatus AudioOutputUnitStart(AudioUnit unit);
// Stops output; returns after the render callback has finished.
OSStatus AudioOutputUnitStop(AudioUnit unit);

// ---- the hardware device ----

using AudioDeviceID = uint32_t;
inline constexpr AudioDeviceID kAudioDeviceUnknown = 0;

using AudioDeviceIOProc = OSStatus (*)(AudioDeviceID device, const AudioTimeStamp* now,
                                       const AudioBufferList* inputData, const AudioTimeStamp* inputTime,
                                       AudioBufferList* outputData, const AudioTimeStamp* outputTime, void* clientData);

enum : uint32_t {
    kAudioHardwarePropertyDefaultOutputDevice = FourCC("dOut"),  // an AudioDeviceID
    kAudioDevicePropertyStreamFormat = FourCC("sfmt"),           // an AudioStreamBasicDescription
    kAudioDevicePropertyBufferFrameSize = FourCC("fsiz"),        // frames, uint32_t
};

OSStatus AudioHardwareGetProperty(uint32_t property, uint32_t* size, void* data);
OSStatus AudioDeviceGetProperty(AudioDeviceID device, uint32_t channel, bool isInput, uint32_t property,
                                uint32_t* size, void* data);
OSStatus AudioDeviceSetProperty(AudioDeviceID device, const AudioTimeStamp* when, uint32_t channel, bool isInput,
                                uint32_t property, uint32_t size, const void* data);
OSStatus AudioDeviceAddIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData);
OSStatus AudioDeviceRemoveIOProc(AudioDeviceID device, AudioDeviceIOProc proc);
// Starts the device with the added proc: it is called every period ('fsiz' frames) on the
// audio thread with a zero-filled output buffer.
OSStatus AudioDeviceStart(AudioDeviceID device, AudioDeviceIOProc proc);
// Stops it; returns after the proc has finished.
OSStatus AudioDeviceStop(AudioDeviceID device, AudioDeviceIOProc proc);

// ---- the converter ----

struct AudioConverterRecord;
using AudioConverterRef = AudioConverterRecord*;
struct AudioStreamPacketDescription;

// Asked for *packets input packets: points the list's buffer at them and answers the count
// given in *packets (0: no more input).
using AudioConverterComplexInputDataProc = OSStatus (*)(AudioConverterRef converter, uint32_t* packets,
                                                        AudioBufferList* data,
                                                        AudioStreamPacketDescription** descriptions, void* userData);

// Interleaved stereo 32-bit float input to interleaved stereo 32-bit float or signed 16-bit
// output at any rate (linear resampling).
OSStatus AudioConverterNew(const AudioStreamBasicDescription* source, const AudioStreamBasicDescription* destination,
                           AudioConverterRef* converter);
OSStatus AudioConverterDispose(AudioConverterRef converter);
// Fills *packets output packets into output's first buffer, pulling input from proc; on
// return *packets is the count produced (fewer when the input ran out).
OSStatus AudioConverterFillComplexBuffer(AudioConverterRef converter, AudioConverterComplexInputDataProc proc,
                                         void* userData, uint32_t* packets, AudioBufferList* output,
                                         AudioStreamPacketDescription* descriptions);
