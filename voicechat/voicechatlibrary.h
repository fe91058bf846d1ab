// The voice library binding: drivers/zrvc.so opened at run time, its functions bound by name,
// the callback record handed to it, voice chat initialised with one connection handler, and
// the library unloaded again. All of it runs on the game thread; only the callback record's
// handlers run on the library's threads, and they touch nothing but the event ring and the
// connected flag (voicechatevents.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/voicechat/zrvc_api.h"

// One pointer per name of the binding list, in binding order; valid while the library is
// loaded.
struct VoiceChatFunctions {
#define VOICECHAT_MEMBER(name) decltype(&ts3client_##name) name = nullptr;
    ZRVC_BINDING_LIST(VOICECHAT_MEMBER, VOICECHAT_MEMBER)
#undef VOICECHAT_MEMBER
};

// The module's state (the event ring and the connected flag live beside the handlers).
struct VoiceChatState {
    void* library = nullptr;         // dlopen's handle; non-null exactly while loaded
    VoiceChatFunctions fn;
    uint64_t handler = 0;            // the one connection handler, 0: none
    char* identity = nullptr;        // heap copy of the handler's identity
    int localTestMode = 0;           // last value given to VoiceChat.SetLocalTestMode
};
VoiceChatState& GetVoiceChatState();

// The callback record handed to the library (static storage: it outlives the library's use).
const ZrvcCallbackRecord& GetVoiceChatCallbackRecord();

// The library's file name and where it is looked for: drivers/ in the program's folder.
constexpr const char kVoiceChatLibraryFile[] = "zrvc.so";
std::string VoiceChatDriversFolder();

// Loads, binds and initialises the library from drivers/ beside the program: 0 when it is now
// (or already) loaded, 1 when it could not be opened or bound (the reason on standard output).
unsigned LoadVoiceChatLibrary();
// The same from another drivers folder (the program passes its own).
unsigned LoadVoiceChatLibraryFrom(const std::string& driversFolder);

// Destroys the connection handler, frees the identity, destroys and closes the library and
// empties the ring; the local test mode stays. Nothing when the library is not loaded.
void UnloadVoiceChatLibrary();

// Loads the library when needed and makes the connection handler with its devices (modes and
// device ids may be null: the library's defaults) and a fresh identity. 0 on success (also when
// a handler exists already), else the load code or the library's code (no handler is left).
unsigned InitializeVoiceChat(const char* playbackMode, const char* playbackDevice, const char* captureMode,
                             const char* captureDevice);

// Releases something the library handed out (null allowed).
void FreeVoiceChatMemory(void* pointer);
// Releases a device pair: both strings, then the pair (null allowed).
void FreeVoiceChatDevice(zrvc_device device);
