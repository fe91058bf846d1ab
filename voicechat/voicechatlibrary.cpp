/*
 * Opens the voice library at run time, binds its functions by name and holds the handle, function
 * table, connection handler and identity in one static state. A load fills the callback record and
 * empties the event ring before it starts the library, which then calls the handlers below; they
 * drop the strings and forward numbers to the event functions. Initialising loads when needed,
 * spawns the handler, opens its devices and copies a new identity. Unloading destroys the handler
 * before the library. Memory the library hands out goes back through its own freeMemory, so it
 * must be released before unloading.
 */
#include "voicechat/voicechatlibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sysinfo.h"
#include "voicechat/voicechatevents.h"

namespace {

VoiceChatState s_state;
ZrvcCallbackRecord s_record;

// ---- the callback record's entries: the library's argument lists onto the ring ----

void OnConnectStatusChange(zrvc_uint64 h, int status, unsigned int error)
{
    VoiceChatOnConnectStatusChange(h, status, error);
}

void OnNewChannel(zrvc_uint64 h, zrvc_uint64 channel, zrvc_uint64 parent) { VoiceChatOnNewChannel(h, channel, parent); }

void OnNewChannelCreated(zrvc_uint64 h, zrvc_uint64 channel, zrvc_uint64 parent, zrvc_anyID invoker, const char*,
                         const char*)
{
    VoiceChatOnNewChannelCreated(h, channel, parent, invoker);
}

void OnDelChannel(zrvc_uint64 h, zrvc_uint64 channel, zrvc_anyID invoker, const char*, const char*)
{
    VoiceChatOnDelChannel(h, channel, invoker);
}

void OnClientMove(zrvc_uint64 h, zrvc_anyID client, zrvc_uint64 from, zrvc_uint64 to, int visibility, const char*)
{
    VoiceChatOnClientMove(h, client, from, to, visibility);
}

void OnClientMoveSubscription(zrvc_uint64 h, zrvc_anyID client, zrvc_uint64 from, zrvc_uint64 to, int visibility)
{
    VoiceChatOnClientMoveSubscription(h, client, from, to, visibility);
}

void OnClientMoveTimeout(zrvc_uint64 h, zrvc_anyID client, zrvc_uint64 from, zrvc_uint64 to, int visibility,
                         const char*)
{
    VoiceChatOnClientMoveTimeout(h, client, from, to, visibility);
}

void OnServerError(zrvc_uint64 h, const char*, unsigned int error, const char*, const char*)
{
    VoiceChatOnServerError(h, error);
}

void OnServerStop(zrvc_uint64 h, const char*) { VoiceChatOnServerStop(h); }

void OnTalkStatusChange(zrvc_uint64 h, int status, int, zrvc_anyID client)
{
    VoiceChatOnTalkStatusChange(h, status, client);
}

// Log messages end here: nothing is forwarded or printed.
void OnUserLoggingMessage(const char*, int, const char*, zrvc_uint64, const char*, const char*) {}

template <typename F>
void SetEntry(int index, F function)
{
    // The cast erases the signature, so the compiler cannot check that a handler's parameters fit
    // its index. A handler stored at another event's index would be called with that event's
    // arguments.
    s_record.entry[index] = reinterpret_cast<zrvc_callback>(function);
}

void FillCallbackRecord()
{
    // An entry that gets no handler below stays null.
    std::memset(&s_record, 0, sizeof(s_record));
    SetEntry(ZRVC_CB_onConnectStatusChangeEvent, &OnConnectStatusChange);
    SetEntry(ZRVC_CB_onNewChannelEvent, &OnNewChannel);
    SetEntry(ZRVC_CB_onNewChannelCreatedEvent, &OnNewChannelCreated);
    SetEntry(ZRVC_CB_onDelChannelEvent, &OnDelChannel);
    SetEntry(ZRVC_CB_onClientMoveEvent, &OnClientMove);
    SetEntry(ZRVC_CB_onClientMoveSubscriptionEvent, &OnClientMoveSubscription);
    SetEntry(ZRVC_CB_onClientMoveTimeoutEvent, &OnClientMoveTimeout);
    SetEntry(ZRVC_CB_onServerErrorEvent, &OnServerError);
    SetEntry(ZRVC_CB_onServerStopEvent, &OnServerStop);
    SetEntry(ZRVC_CB_onTalkStatusChangeEvent, &OnTalkStatusChange);
    SetEntry(ZRVC_CB_onUserLoggingMessageEvent, &OnUserLoggingMessage);
}

// ---- binding by name ----

struct BindResult {
    int missing = 0;
    const char* first = nullptr;
};

template <typename T>
void Bind(void* library, T& slot, const char* name, BindResult& result)
{
    void* symbol = dlsym(library, name);
    slot = reinterpret_cast<T>(symbol);
    // The count goes up only for a null symbol, and the name is kept at the first one. If the
    // third and seventh names are absent, missing ends as 2 and first is the third name.
    if (!symbol && result.missing++ == 0)
        result.first = name;
}

BindResult BindAll(void* library, VoiceChatFunctions& fn)
{
    BindResult result;
// The entry freeMemory, for example, fills fn.freeMemory from the symbol ts3client_freeMemory.
#define VOICECHAT_BIND(name) Bind(library, fn.name, "ts3client_" #name, result);
    ZRVC_BINDING_LIST(VOICECHAT_BIND, VOICECHAT_BIND)
#undef VOICECHAT_BIND
    return result;
}

// Walks a null-terminated list of strings and frees it.
void FreeStringList(char** list)
{
    if (!list)
        return;
    // The strings go before the list, since the list holds the pointers to them.
    for (char** p = list; *p; ++p)
        FreeVoiceChatMemory(*p);
    FreeVoiceChatMemory(list);
}

// Every mode of a kind and every device of each mode, asked for and released again.
void WalkDevices(unsigned (*modeList)(char***), unsigned (*deviceList)(const char*, zrvc_device**))
{
    char** modes = nullptr;
    if (modeList(&modes) != 0 || !modes)
        return;
    for (char** mode = modes; *mode; ++mode) {
        zrvc_device* devices = nullptr;
        // A failing mode skips just its own devices; the walk goes on with the next mode.
        if (deviceList(*mode, &devices) != 0 || !devices)
            continue;
        for (zrvc_device* d = devices; *d; ++d)
            FreeVoiceChatDevice(*d);
        FreeVoiceChatMemory(devices);
    }
    FreeStringList(modes);
}

void DestroyHandler()
{
    // Needs the library loaded and a handler present, as the call goes through the bound table.
    // Zeroing the handler lets InitializeVoiceChat make a new one.
    s_state.fn.destroyServerConnectionHandler(s_state.handler);
    s_state.handler = 0;
}

}  // namespace

VoiceChatState& GetVoiceChatState() { return s_state; }
const ZrvcCallbackRecord& GetVoiceChatCallbackRecord() { return s_record; }

void FreeVoiceChatMemory(void* pointer)
{
    // Without the library the bound pointer is null, so a late release does nothing instead of
    // calling through it.
    if (pointer && s_state.library)
        s_state.fn.freeMemory(pointer);
}

void FreeVoiceChatDevice(zrvc_device device)
{
    if (!device)
        return;
    FreeVoiceChatMemory(device[0]);
    FreeVoiceChatMemory(device[1]);
    FreeVoiceChatMemory(device);
}

std::string VoiceChatDriversFolder()
{
    const std::string program = PlatformGetExecutableFolder();
    // A program folder of /opt/game gives /opt/game/drivers; an empty one gives ./drivers.
    return (program.empty() ? std::string(".") : program) + "/drivers";
}

unsigned LoadVoiceChatLibrary() { return LoadVoiceChatLibraryFrom(VoiceChatDriversFolder()); }

unsigned LoadVoiceChatLibraryFrom(const std::string& driversFolder)
{
    // A second load is a success without effect: the folder given to it is ignored.
    if (s_state.handler != 0 || s_state.library)
        return 0;

    // By the full path: the working directory is the whole process's, and other threads open
    // relative paths while this runs.
    const std::string path = driversFolder + "/" + kVoiceChatLibraryFile;
    // RTLD_NOW resolves the library's undefined functions here, so an unresolvable one fails the
    // load instead of a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (!library) {
        const char* error = dlerror();
        std::printf("Error loading %s\n", "./zrvc.so");
        std::printf("dlerror = '%s'\n", error ? error : "");
        return 1;
    }

    // Bound into a local table first: when a name is missing, the library is closed again and the
    // shared state has not been touched.
    VoiceChatFunctions fn;
    const BindResult bound = BindAll(library, fn);
    if (bound.missing) {
        std::printf("Error looking up function pointers: failed %d times, first fail is %s (and lib is current (3)!)\n",
                    bound.missing, bound.first);
        dlclose(library);
        return 1;
    }
    s_state.library = library;
    s_state.fn = fn;

    // The record and the ring must be ready before initClientLib, because the library may call the
    // handlers from its own threads from then on.
    FillCallbackRecord();
    ResetVoiceChatEventRing();
    const unsigned code = s_state.fn.initClientLib(&s_record, nullptr, 0, nullptr, "drivers/");
    std::printf("initClientLib returned %d\n", int(code));
    return 0;
}

void UnloadVoiceChatLibrary()
{
    if (!s_state.library)
        return;
    // The handler goes first, while the library that owns it is still running.
    if (s_state.handler != 0)
        DestroyHandler();
    // This copy came from malloc, so it is released with free and not with the library's
    // freeMemory.
    std::free(s_state.identity);
    s_state.identity = nullptr;
    s_state.fn.destroyClientLib();
    // Emptied after the library has shut down, so that events raised during the shutdown do not
    // wait in the ring for the next load.
    ResetVoiceChatEventRing();
    ClearVoiceChatConnected();
    dlclose(s_state.library);
    s_state.library = nullptr;
    // The old pointers lead into code that dlclose may have unmapped.
    s_state.fn = VoiceChatFunctions();
}

unsigned InitializeVoiceChat(const char* playbackMode, const char* playbackDevice, const char* captureMode,
                             const char* captureDevice)
{
    if (s_state.handler != 0)
        return 0;
    if (!s_state.library)
        if (unsigned code = LoadVoiceChatLibrary())
            return code;
    VoiceChatFunctions& fn = s_state.fn;

    uint64_t handler = 0;
    if (unsigned code = fn.spawnNewServerConnectionHandler(0, &handler)) {
        s_state.handler = 0;
        return code;
    }
    s_state.handler = handler;

    WalkDevices(fn.getPlaybackModeList, fn.getPlaybackDeviceList);
    WalkDevices(fn.getCaptureModeList, fn.getCaptureDeviceList);

    // Voice chat works without a microphone: the capture device's code is not looked at.
    fn.openCaptureDevice(handler, captureMode, captureDevice);
    if (unsigned code = fn.openPlaybackDevice(handler, playbackMode, playbackDevice)) {
        DestroyHandler();
        return code;
    }

    // A fresh identity for every initialisation; it is never written anywhere.
    char* identity = nullptr;
    if (unsigned code = fn.createIdentity(&identity)) {
        DestroyHandler();
        return code;
    }
    // At most 1023 characters are kept, so the copy takes 1024 bytes at most with its terminator.
    // A null identity becomes an empty string.
    const size_t length = identity ? strnlen(identity, 1023) : 0;
    std::free(s_state.identity);
    s_state.identity = static_cast<char*>(std::malloc(length + 1));
    if (s_state.identity) {
        if (length)
            std::memcpy(s_state.identity, identity, length);
        s_state.identity[length] = 0;
    }
    FreeVoiceChatMemory(identity);
    return 0;
}
