// The scripts' VoiceChat table: loading and initialising voice chat, the connection and its
// channels, muting and push to talk, players, devices and the library's configuration values.
// Operations that need the library or the connection handler do nothing and return nothing
// without it; library errors are printed as the operation's name, "got TS error:" and the code.
#include "voicechat/voicechatlua.h"

#include <cmath>
#include <cstdio>

#include "commonlua/luastate.h"
#include "voicechat/voicechatevents.h"
#include "voicechat/voicechatlibrary.h"

namespace {

// Connect and ChangeChannel give this code back themselves, without asking the library, when there
// is no connection handler.
constexpr unsigned kNoHandler = 1796;
// Connect's own answer while the connected flag is set; no second connection is started.
constexpr unsigned kAlreadyConnected = 517;

VoiceChatState& S() { return GetVoiceChatState(); }
// The pointers in this table are null until the library is loaded, so HasLibrary or HasHandler
// must hold before one is called. A handler implies a loaded library, since unloading destroys the
// handler first.
VoiceChatFunctions& Fn() { return GetVoiceChatState().fn; }
bool HasLibrary() { return S().library != nullptr; }
bool HasHandler() { return S().handler != 0; }

// A client id argument: the number truncated to an integer and cut to its low 16 bits.
uint16_t CheckClientId(lua_State* L, int index)
{
    const double value = luaL_checknumber(L, index);
    // Converting a double outside the 64-bit range is undefined in C++, so such values become 0.
    // NaN fails both comparisons and becomes 0 as well.
    const int64_t whole = (value > -9.2e18 && value < 9.2e18) ? int64_t(value) : 0;
    // The cut wraps around: 65537.9 becomes 65537 and then 1, and -1 becomes 65535.
    return uint16_t(whole);
}

// A device or mode argument that counts only when it is a string or a number.
const char* OptionalName(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr; }

// Pushes a string the library handed out and gives it back.
void PushLibraryString(lua_State* L, char* text)
{
    // Lua makes its own copy of the string, so the library's can be freed right after. A null text
    // is pushed as an empty string, which keeps the number of results the same.
    lua_pushstring(L, text ? text : "");
    FreeVoiceChatMemory(text);
}

// Pushes the id of a default device when there is one, else nil, and frees the pair.
void PushDeviceId(lua_State* L, zrvc_device device)
{
    // The pair's second string is the id that the device calls take; the first is the display
    // name.
    if (device && device[1])
        lua_pushstring(L, device[1]);
    else
        lua_pushnil(L);
    FreeVoiceChatDevice(device);
}

// Zero results: the script receives no value at all, which is different from a pushed nil.
int Nothing() { return 0; }

// ---- the library and the connection ----

int Load(lua_State* L)
{
    lua_pushinteger(L, LoadVoiceChatLibrary());
    return 1;
}

int Initialize(lua_State* L)
{
    // Devices are read from arguments 2 and 4, and the modes come from the library's defaults.
    // Reading them first matters: a wrong type raises a Lua error, which leaves the function
    // before any library string is held.
    const char* playbackDevice = luaL_optstring(L, 2, nullptr);
    const char* captureDevice = luaL_optstring(L, 4, nullptr);
    // InitializeVoiceChat would load the library too, but the default modes below already need the
    // bound functions.
    unsigned code = LoadVoiceChatLibrary();
    if (code == 0) {
        char* playbackMode = nullptr;
        char* captureMode = nullptr;
        // A mode that cannot be found out is passed on as null, which leaves the choice to the
        // library.
        if (Fn().getDefaultPlayBackMode(&playbackMode) != 0)
            playbackMode = nullptr;
        if (Fn().getDefaultCaptureMode(&captureMode) != 0)
            captureMode = nullptr;
        code = InitializeVoiceChat(playbackMode, playbackDevice, captureMode, captureDevice);
        // The mode strings belong to the library and must last until InitializeVoiceChat has used
        // them; they are released whether it succeeded or not.
        FreeVoiceChatMemory(playbackMode);
        FreeVoiceChatMemory(captureMode);
    }
    lua_pushinteger(L, code);
    return 1;
}

int Uninitialize(lua_State*)
{
    UnloadVoiceChatLibrary();
    return 0;
}

int IsInitialized(lua_State* L)
{
    // The handler counts here, not the library: after Load alone the answer is still false.
    lua_pushboolean(L, HasHandler());
    return 1;
}

int Connect(lua_State* L)
{
    unsigned code = kNoHandler;
    // The arguments are checked only in the branch that really connects, so a call without a
    // handler or while connected returns its code even when arguments are missing.
    if (HasHandler() && IsVoiceChatConnected()) {
        code = kAlreadyConnected;
    } else if (HasHandler()) {
        const char* nickname = luaL_checkstring(L, 1);
        const char* channel = luaL_checkstring(L, 2);
        const char* channelPassword = luaL_checkstring(L, 3);
        const char* serverPassword = luaL_checkstring(L, 4);
        const char* host = luaL_checkstring(L, 5);
        // Port 3000 is used when the sixth argument is absent or nil.
        const unsigned port = unsigned(luaL_optinteger(L, 6, 3000));
        const char* path[] = {channel, "", nullptr};
        // A code of 0 means that the attempt has begun. Whether the connection stands is told by
        // the connected flag, which IsConnected reads.
        code = Fn().startConnection(S().handler, S().identity, host, port, nickname, path, channelPassword,
                                    serverPassword);
    }
    lua_pushinteger(L, code);
    return 1;
}

int Disconnect(lua_State*)
{
    // The connection ends but the handler stays, so Connect can be called again without another
    // Initialize. The library's code is not looked at.
    if (HasHandler())
        Fn().stopConnection(S().handler, "leaving");
    return 0;
}

int IsConnected(lua_State* L)
{
    lua_pushboolean(L, IsVoiceChatConnected());
    return 1;
}

int ChangeChannel(lua_State* L)
{
    if (!HasHandler()) {
        lua_pushinteger(L, kNoHandler);
        return 1;
    }
    const char* password = luaL_checkstring(L, 1);
    const uint64_t high = uint64_t(luaL_checkinteger(L, 2));
    const uint64_t low = uint64_t(luaL_checkinteger(L, 3));
    // The 64-bit channel id arrives as two 32-bit halves: high 1 and low 5 give 4294967296 + 5 =
    // 4294967301. The mask drops the sign extension of a negative low half, so high 0 and low -1
    // give 4294967295 and the high half is not disturbed.
    const uint64_t channel = (high << 32) + (low & 0xFFFFFFFFu);
    zrvc_anyID self = 0;
    // A move request names the client to be moved, so the own id is asked for first. If that
    // fails, its code is returned and no move is requested.
    unsigned code = Fn().getClientID(S().handler, &self);
    if (code == 0)
        code = Fn().requestClientMove(S().handler, self, channel, password, nullptr);
    // The code goes to the script here and is not printed.
    lua_pushinteger(L, code);
    return 1;
}

int GetClientID(lua_State* L)
{
    // A handler alone is not enough: the client id belongs to a connection.
    if (!IsVoiceChatConnected() || !HasHandler())
        return Nothing();
    zrvc_anyID self = 0;
    if (unsigned code = Fn().getClientID(S().handler, &self)) {
        std::printf("GetClientID got TS error:0x%08x\n", code);
        return Nothing();
    }
    lua_pushinteger(L, self);
    return 1;
}

// ---- configuration values ----

int SetPreProcessorConfigValue(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    // Numbers are accepted for both arguments, as Lua turns them into strings; the library gets
    // the value as text.
    const char* name = luaL_checkstring(L, 1);
    const char* value = luaL_checkstring(L, 2);
    // A refused value is printed with its name, and the script gets no result from which it could
    // tell.
    if (unsigned code = Fn().setPreProcessorConfigValue(S().handler, name, value))
        std::printf("SetPreProcessorConfigValue (%s, %s) got TS error:0x%08x\n", name, value, code);
    return 0;
}

// The string getters of the configuration values share their form.
int GetConfigString(lua_State* L, unsigned (*get)(zrvc_uint64, const char*, char**), const char* operation)
{
    if (!HasHandler())
        return Nothing();
    const char* name = luaL_checkstring(L, 1);
    char* value = nullptr;
    // The getter is called only after the handler check, so callers may pass a pointer that is
    // still null while the library is not loaded.
    if (unsigned code = get(S().handler, name, &value)) {
        std::printf("%s (%s) got TS error:0x%08x\n", operation, name, code);
        return Nothing();
    }
    PushLibraryString(L, value);
    return 1;
}

int GetConfigFloat(lua_State* L, unsigned (*get)(zrvc_uint64, const char*, float*), const char* operation)
{
    if (!HasHandler())
        return Nothing();
    const char* name = luaL_checkstring(L, 1);
    // The value is written into a local variable, so unlike the string form there is nothing to
    // release.
    float value = 0;
    if (unsigned code = get(S().handler, name, &value)) {
        std::printf("%s (%s) got TS error:0x%08x\n", operation, name, code);
        return Nothing();
    }
    lua_pushnumber(L, double(value));
    return 1;
}

int GetPreProcessorConfigValue(lua_State* L)
{
    return GetConfigString(L, Fn().getPreProcessorConfigValue, "GetPreProcessorConfigValue");
}

int GetPreProcessorInfoValueFloat(lua_State* L)
{
    return GetConfigFloat(L, Fn().getPreProcessorInfoValueFloat, "GetPreProcessorInfoValueFloat");
}

int SetEncodeConfigValue(lua_State*) { return 0; }

int GetEncodeConfigValue(lua_State* L)
{
    return GetConfigString(L, Fn().getEncodeConfigValue, "GetEncodeConfigValue");
}

int SetPlaybackConfigValue(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    const char* name = luaL_checkstring(L, 1);
    const char* value = luaL_checkstring(L, 2);
    if (unsigned code = Fn().setPlaybackConfigValue(S().handler, name, value))
        std::printf("SetPlaybackConfigValue (%s, %s) got TS error:0x%08x\n", name, value, code);
    return 0;
}

int GetPlaybackConfigValueAsFloat(lua_State* L)
{
    return GetConfigFloat(L, Fn().getPlaybackConfigValueAsFloat, "GetPlaybackConfigValueAsFloat");
}

// ---- players ----

int GetPlayerNameByID(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    const uint16_t client = CheckClientId(L, 1);
    char* name = nullptr;
    // The name is a string allocated by the library; PushLibraryString copies it for Lua and frees
    // it.
    if (unsigned code = Fn().getClientVariableAsString(S().handler, client, ZRVC_PROP_NICKNAME, &name)) {
        std::printf("GetPlayerNameByID got TS error:0x%08x\n", code);
        return Nothing();
    }
    PushLibraryString(L, name);
    return 1;
}

// A client's integer property compared with a value, or nothing with the error line.
int ClientPropertyIs(lua_State* L, size_t property, int expected, const char* operation)
{
    if (!HasHandler())
        return Nothing();
    const uint16_t client = CheckClientId(L, 1);
    int value = 0;
    // Scripts see three outcomes: true, false, or no value when there is no handler or the query
    // failed.
    if (unsigned code = Fn().getClientVariableAsInt(S().handler, client, property, &value)) {
        std::printf("%s got TS error:0x%08x\n", operation, code);
        return Nothing();
    }
    lua_pushboolean(L, value == expected);
    return 1;
}

int IsPlayerTalking(lua_State* L) { return ClientPropertyIs(L, ZRVC_PROP_TALKING, 1, "IsPlayerTalking"); }

// The expected value is 0, so the answer is true when the client's input is not muted and false
// when the property is 1.
int IsPlayerListening(lua_State* L) { return ClientPropertyIs(L, ZRVC_PROP_INPUT_MUTED, 0, "IsPlayerListening"); }

int SetLocalTestMode(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    // Lua counts everything but nil and false as true, so a script passing the number 0 switches
    // the mode on. The value is stored only when a handler exists.
    S().localTestMode = lua_toboolean(L, 1) ? 1 : 0;
    Fn().setLocalTestMode(S().handler, S().localTestMode);
    return 0;
}

int GetErrorMessageFromErrorCode(lua_State* L)
{
    // The library is enough here, so codes can be turned into text before Initialize or after it
    // failed.
    if (!HasLibrary()) {
        lua_pushstring(L, "LIBRARY NOT LOADED");
        return 1;
    }
    const unsigned code = unsigned(luaL_checkinteger(L, 1));
    char* text = nullptr;
    // Success without a text counts as a failure too. The replacement texts are literals, so they
    // are pushed directly: PushLibraryString would hand them to the library's freeMemory.
    if (Fn().getErrorMessage(code, &text) != 0 || !text) {
        FreeVoiceChatMemory(text);
        lua_pushstring(L, "ERROR GETTING ERROR MESSAGE");
        return 1;
    }
    PushLibraryString(L, text);
    return 1;
}

int PushToTalk(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    // The property says that input is off, so the argument is inverted: true stores 0 and opens
    // the microphone, false or nil stores 1.
    Fn().setClientSelfVariableAsInt(S().handler, ZRVC_PROP_INPUT_OFF, lua_toboolean(L, 1) ? 0 : 1);
    // Changes to the client's own variables take effect once they are flushed; without this call
    // the new value would stay pending.
    Fn().flushClientSelfUpdates(S().handler, nullptr);
    return 0;
}

int IsPushedToTalk(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    int value = 0;
    if (unsigned code = Fn().getClientSelfVariableAsInt(S().handler, ZRVC_PROP_INPUT_OFF, &value))
        std::printf("IsPushedToTalk got TS error:0x%08x\n", code);
    // Inverted in the same way as in PushToTalk: a stored 0 gives true, a stored 1 gives false.
    lua_pushboolean(L, value != 1);
    return 1;
}

int MutePlayer(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    // The library takes a list of ids ended by 0, so client 7 is passed as {7, 0}.
    const zrvc_anyID clients[2] = {CheckClientId(L, 1), 0};
    // A missing second argument counts as false and therefore unmutes.
    const bool mute = lua_toboolean(L, 2);
    const unsigned code = mute ? Fn().requestMuteClients(S().handler, clients, nullptr)
                               : Fn().requestUnmuteClients(S().handler, clients, nullptr);
    if (code)
        std::printf("MutePlayer got TS error:0x%08x\n", code);
    return 0;
}

int IsPlayerMuted(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    const uint16_t client = CheckClientId(L, 1);
    int value = 0;
    Fn().getClientVariableAsInt(S().handler, client, ZRVC_PROP_MUTED_BY_ME, &value);
    // This reads the mute that MutePlayer sets on this side, not the mute a player has chosen for
    // himself.
    lua_pushboolean(L, value != 0);
    return 1;
}

int SetOwnMuteStatus(lua_State* L, size_t property, const char* operation)
{
    if (!HasHandler())
        return Nothing();
    int previous = 0;
    Fn().getClientSelfVariableAsInt(S().handler, property, &previous);
    // The new value is set locally and sent by the flush below, and the flush's code is the one
    // that is reported.
    Fn().setClientSelfVariableAsInt(S().handler, property, lua_toboolean(L, 1) ? 1 : 0);
    if (unsigned code = Fn().flushClientSelfUpdates(S().handler, nullptr))
        std::printf("%s got TS error:0x%08x\n", operation, code);
    return 0;
}

// This uses another property than PushToTalk, which switches input off, so the two settings are
// kept apart and one does not overwrite the other.
int SetInputMuteStatus(lua_State* L) { return SetOwnMuteStatus(L, ZRVC_PROP_INPUT_MUTED, "SetInputMuteStatus"); }

int SetOutputMuteStatus(lua_State* L) { return SetOwnMuteStatus(L, ZRVC_PROP_OUTPUT_MUTED, "SetOutputMuteStatus"); }

// ---- devices ----

// {{mode, mode, {{display name, id}, ...}}, ...} in the library's order.
int PushDeviceTable(lua_State* L, unsigned (*modeList)(char***), unsigned (*deviceList)(const char*, zrvc_device**))
{
    // The table is made before the checks, so a script gets an empty table, not a missing value,
    // when the library is not loaded or has no modes to list.
    lua_newtable(L);
    if (!HasLibrary())
        return 1;
    char** modes = nullptr;
    if (modeList(&modes) != 0 || !modes)
        return 1;
    int m = 0;
    for (char** mode = modes; *mode; ++mode) {
        lua_newtable(L);
        lua_pushstring(L, *mode);
        lua_rawseti(L, -2, 1);
        lua_pushstring(L, *mode);
        lua_rawseti(L, -2, 2);
        // Made before the devices are asked for, so a mode whose query fails still has an empty
        // device table as its third field.
        lua_newtable(L);
        zrvc_device* devices = nullptr;
        if (deviceList(*mode, &devices) == 0 && devices) {
            int d = 0;
            for (zrvc_device* device = devices; *device; ++device) {
                // The stack now holds the result, the mode entry, its device table and this pair.
                // Each string is stored in the pair at -2 and popped, and then the pair itself
                // goes into the device table under the next index, counted from 1.
                lua_newtable(L);
                lua_pushstring(L, (*device)[0] ? (*device)[0] : "");
                lua_rawseti(L, -2, 1);
                lua_pushstring(L, (*device)[1] ? (*device)[1] : "");
                lua_rawseti(L, -2, 2);
                lua_rawseti(L, -2, ++d);
                // Both strings have been copied by Lua, so the pair can go; the list that held it
                // is released after the loop.
                FreeVoiceChatDevice(*device);
            }
            FreeVoiceChatMemory(devices);
        }
        lua_rawseti(L, -2, 3);
        // Each mode adds exactly one entry, so the indices run from 1 without gaps.
        lua_rawseti(L, -2, ++m);
        FreeVoiceChatMemory(*mode);
    }
    // The mode strings were released one by one in the loop, which leaves the list itself.
    FreeVoiceChatMemory(modes);
    return 1;
}

int GetPlaybackDevices(lua_State* L)
{
    // Without the library both pointers are null here, but PushDeviceTable checks for it before
    // calling them.
    return PushDeviceTable(L, Fn().getPlaybackModeList, Fn().getPlaybackDeviceList);
}

int GetCaptureDevices(lua_State* L) { return PushDeviceTable(L, Fn().getCaptureModeList, Fn().getCaptureDeviceList); }

int SetPlaybackDevice(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    const char* mode = OptionalName(L, 1);
    const char* device = OptionalName(L, 2);
    // The old device is closed before the new one is opened. If opening fails, the handler is left
    // without a playback device and the script sees the library's code.
    Fn().closePlaybackDevice(S().handler);
    lua_pushinteger(L, Fn().openPlaybackDevice(S().handler, mode, device));
    return 1;
}

int SetCaptureDevice(lua_State* L)
{
    if (!HasHandler())
        return Nothing();
    // The capture mode is required, unlike the playback mode. A wrong type raises its error here,
    // before the current device is closed.
    const char* mode = luaL_checkstring(L, 1);
    const char* device = OptionalName(L, 2);
    Fn().closeCaptureDevice(S().handler);
    lua_pushinteger(L, Fn().openCaptureDevice(S().handler, mode, device));
    return 1;
}

int GetDefaultPlaybackModeAndDevice(lua_State* L)
{
    if (!HasLibrary())
        return Nothing();
    char* mode = nullptr;
    if (unsigned code = Fn().getDefaultPlayBackMode(&mode)) {
        std::printf("GetDefaultPlaybackModeAndDevice got TS error on getting default mode:0x%08x\n", code);
        return Nothing();
    }
    zrvc_device device = nullptr;
    // A missing default device is not an error for playback: the script still gets the mode, with
    // nil as the second value.
    if (Fn().getDefaultPlaybackDevice(mode, &device) != 0) {
        FreeVoiceChatDevice(device);
        device = nullptr;
    }
    // The mode is released by this push, so it has to come after the device query that uses it.
    // The order of the pushes is also the order of the script's results.
    PushLibraryString(L, mode);
    PushDeviceId(L, device);
    return 2;
}

int GetDefaultCaptureModeAndDevice(lua_State* L)
{
    if (!HasLibrary())
        return Nothing();
    char* mode = nullptr;
    unsigned code = Fn().getDefaultCaptureMode(&mode);
    zrvc_device device = nullptr;
    if (code == 0)
        code = Fn().getDefaultCaptureDevice(mode, &device);
    // For capture, a failure of either query ends without results. Both releases accept null, so
    // one branch covers a failure before and after the mode was obtained.
    if (code) {
        FreeVoiceChatMemory(mode);
        FreeVoiceChatDevice(device);
        std::printf("GetDefaultCaptureModeAndDevice got TS error on getting default mode:0x%08x\n", code);
        return Nothing();
    }
    PushLibraryString(L, mode);
    PushDeviceId(L, device);
    return 2;
}

int DefaultDeviceOfMode(lua_State* L, unsigned (*get)(const char*, zrvc_device*), const char* line)
{
    if (!HasLibrary())
        return Nothing();
    const char* mode = luaL_checkstring(L, 1);
    zrvc_device device = nullptr;
    if (unsigned code = get(mode, &device)) {
        FreeVoiceChatDevice(device);
        // The line serves as the printf format, so a caller must pass a text with exactly one
        // conversion for an unsigned value.
        std::printf(line, code);
        return Nothing();
    }
    // A successful query that yields no device, or one without an id, gives nil.
    PushDeviceId(L, device);
    return 1;
}

int GetDefaultCaptureDeviceOfMode(lua_State* L)
{
    return DefaultDeviceOfMode(L, Fn().getDefaultCaptureDevice,
                               "GetDefaultCaptureDeviceOfMode got TS error on getting default mode:0x%08x\n");
}

int GetDefaultPlaybackDeviceOfMode(lua_State* L)
{
    return DefaultDeviceOfMode(L, Fn().getDefaultPlaybackDevice,
                               "GetDefaultPlaybackDeviceOfMode TS error on getting default mode:0x%08x\n");
}

int CurrentModeAndDevice(lua_State* L, unsigned (*getMode)(zrvc_uint64, char**),
                         unsigned (*getName)(zrvc_uint64, char**, int*), const char* operation)
{
    if (!HasHandler())
        return Nothing();
    char* mode = nullptr;
    if (unsigned code = getMode(S().handler, &mode)) {
        std::printf("%s got TS error when getting mode:0x%08x\n", operation, code);
        return Nothing();
    }
    // The mode is on the stack before the name is asked for, so a failure from here on still
    // returns two values.
    PushLibraryString(L, mode);
    char* name = nullptr;
    int isDefault = 0;
    // An unknown name is replaced by a placeholder and no error line is printed. The default flag
    // is required by the call but is not passed on to the script.
    if (getName(S().handler, &name, &isDefault) != 0 || !name) {
        FreeVoiceChatMemory(name);
        lua_pushstring(L, "???");
    } else {
        PushLibraryString(L, name);
    }
    return 2;
}

int GetCurrentPlaybackModeAndDevice(lua_State* L)
{
    return CurrentModeAndDevice(L, Fn().getCurrentPlayBackMode, Fn().getCurrentPlaybackDeviceName,
                                "GetCurrentPlaybackModeAndDevice");
}

int GetCurrentCaptureModeAndDevice(lua_State* L)
{
    return CurrentModeAndDevice(L, Fn().getCurrentCaptureMode, Fn().getCurrentCaptureDeviceName,
                                "GetCurrentCaptureModeAndDevice");
}

}  // namespace

// A new operation must stand before the null pair, where the registration loop stops. The header's
// extern declaration gives this const array external linkage; without it the array would be
// private to this source.
const luaL_Reg kVoiceChatFunctions[] = {
    {"Load", Load},
    {"Initialize", Initialize},
    {"Uninitialize", Uninitialize},
    {"IsInitialized", IsInitialized},
    {"Connect", Connect},
    {"Disconnect", Disconnect},
    {"IsConnected", IsConnected},
    {"ChangeChannel", ChangeChannel},
    {"GetClientID", GetClientID},
    {"SetPreProcessorConfigValue", SetPreProcessorConfigValue},
    {"GetPreProcessorConfigValue", GetPreProcessorConfigValue},
    {"GetPreProcessorInfoValueFloat", GetPreProcessorInfoValueFloat},
    {"SetEncodeConfigValue", SetEncodeConfigValue},
    {"GetEncodeConfigValue", GetEncodeConfigValue},
    {"SetPlaybackConfigValue", SetPlaybackConfigValue},
    {"GetPlaybackConfigValueAsFloat", GetPlaybackConfigValueAsFloat},
    {"GetPlayerNameByID", GetPlayerNameByID},
    {"IsPlayerTalking", IsPlayerTalking},
    {"IsPlayerListening", IsPlayerListening},
    {"SetLocalTestMode", SetLocalTestMode},
    {"GetErrorMessageFromErrorCode", GetErrorMessageFromErrorCode},
    {"PushToTalk", PushToTalk},
    {"IsPushedToTalk", IsPushedToTalk},
    {"MutePlayer", MutePlayer},
    {"IsPlayerMuted", IsPlayerMuted},
    {"SetInputMuteStatus", SetInputMuteStatus},
    {"SetOutputMuteStatus", SetOutputMuteStatus},
    {"GetPlaybackDevices", GetPlaybackDevices},
    {"GetCaptureDevices", GetCaptureDevices},
    {"SetPlaybackDevice", SetPlaybackDevice},
    {"SetCaptureDevice", SetCaptureDevice},
    {"GetDefaultPlaybackModeAndDevice", GetDefaultPlaybackModeAndDevice},
    {"GetDefaultCaptureModeAndDevice", GetDefaultCaptureModeAndDevice},
    {"GetDefaultCaptureDeviceOfMode", GetDefaultCaptureDeviceOfMode},
    {"GetDefaultPlaybackDeviceOfMode", GetDefaultPlaybackDeviceOfMode},
    {"GetCurrentPlaybackModeAndDevice", GetCurrentPlaybackModeAndDevice},
    {"GetCurrentCaptureModeAndDevice", GetCurrentCaptureModeAndDevice},
    {nullptr, nullptr},
};

void RegisterVoiceChatLuaFunctions(lua_State* L)
{
    for (const luaL_Reg* f = kVoiceChatFunctions; f->name; ++f)
        RegisterLuaFunction(L, "VoiceChat", f->name, f->func);
}
