/* The C interface of the voice library drivers/zrvc.so, as the game binds it at run time.
 *
 * The game never links against the library: it opens the file with dlopen and looks up the
 * 143 functions of ZRVC_BINDING_LIST by name, in that order. Every function answers an
 * unsigned result code, 0 for success. Strings, string arrays and device records handed out
 * by the library are released with ts3client_freeMemory, one pointer at a time (an array's
 * elements first, then the array).
 *
 * The library reports what happens on the voice server through a callback record of 50
 * pointer-sized entries, given to ts3client_initClientLib and kept by the library until
 * ts3client_destroyClientLib returns; it may call the entries on threads of its own. A null
 * entry is never called. The entries the game sets and their argument lists are below;
 * arguments the game does not use are ours, documented with each entry.
 *
 * Functions the game never calls take the connection handler id and answer
 * ZRVC_ERR_NOT_IMPLEMENTED, unless their declaration below says otherwise. */
#ifndef ZRVC_API_H
#define ZRVC_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t zrvc_uint64;
typedef uint16_t zrvc_anyID; /* a client id on a voice server */

/* ---- result codes of our library ---- */
enum {
    ZRVC_ERR_OK = 0x0000,
    ZRVC_ERR_UNDEFINED = 0x0001,
    ZRVC_ERR_NOT_IMPLEMENTED = 0x0002,  /* a function the library only exports */
    ZRVC_ERR_NOT_INITIALISED = 0x0003,  /* ts3client_initClientLib not called yet */
    ZRVC_ERR_BAD_ARGUMENT = 0x0004,     /* a null pointer, an unknown configuration name */
    ZRVC_ERR_NOT_CONNECTED = 0x0101,    /* the handler has no connection */
    ZRVC_ERR_NO_SUCH_CLIENT = 0x0102,   /* no such client on the server */
    ZRVC_ERR_NO_SUCH_CHANNEL = 0x0103,  /* channel id 0 */
    ZRVC_ERR_NO_SUCH_MODE = 0x0110,     /* no such playback or capture mode */
    ZRVC_ERR_NO_SUCH_DEVICE = 0x0111,   /* no such device in the mode */
    ZRVC_ERR_DEVICE_CLOSED = 0x0112,    /* the handler has no device of that kind open */
    ZRVC_ERR_CONNECTED = 0x0205,        /* startConnection on a handler that has a connection */
    ZRVC_ERR_NO_HANDLER = 0x0704        /* no connection handler of that id */
};

/* ---- connection statuses reported through onConnectStatusChangeEvent ---- */
enum {
    ZRVC_STATUS_DISCONNECTED = 0,
    ZRVC_STATUS_CONNECTING = 1,
    ZRVC_STATUS_CONNECTED = 2
};

/* ---- talk statuses reported through onTalkStatusChangeEvent ---- */
enum {
    ZRVC_TALK_STOPPED = 0,
    ZRVC_TALK_STARTED = 1
};

/* ---- client properties, for the client variable functions (the other numbers below
 * ZRVC_PROP_COUNT are integers that start at 0) ---- */
enum {
    ZRVC_PROP_NICKNAME = 1,            /* a string */
    ZRVC_PROP_TALKING = 4,             /* 1 while the client talks */
    ZRVC_PROP_INPUT_MUTED = 5,         /* the microphone is muted */
    ZRVC_PROP_OUTPUT_MUTED = 6,        /* the speakers are muted */
    ZRVC_PROP_INPUT_OFF = 10,          /* 1: the microphone sends nothing (push to talk released) */
    ZRVC_PROP_MUTED_BY_ME = 16,        /* another client muted by this one */
    ZRVC_PROP_COUNT = 17
};

/* ---- the callback record ---- */
enum {
    ZRVC_CB_onConnectStatusChangeEvent = 0,
    ZRVC_CB_onNewChannelEvent = 2,
    ZRVC_CB_onNewChannelCreatedEvent = 3,
    ZRVC_CB_onDelChannelEvent = 4,
    ZRVC_CB_onClientMoveEvent = 9,
    ZRVC_CB_onClientMoveSubscriptionEvent = 10,
    ZRVC_CB_onClientMoveTimeoutEvent = 11,
    ZRVC_CB_onServerErrorEvent = 19,
    ZRVC_CB_onServerStopEvent = 20,
    ZRVC_CB_onTalkStatusChangeEvent = 22,
    ZRVC_CB_onUserLoggingMessageEvent = 40,
    ZRVC_CB_COUNT = 50
};

typedef void (*zrvc_callback)(void);

/* 50 entries; each non-null entry is called as its typedef below (cast back from
 * zrvc_callback). The entries not listed here are never set by the game. */
struct ZrvcCallbackRecord {
    zrvc_callback entry[ZRVC_CB_COUNT];
};

/* handler id, new status, error number */
typedef void (*zrvc_onConnectStatusChangeEvent)(zrvc_uint64 handlerID, int newStatus, unsigned int errorNumber);
/* handler id, channel id, parent channel id (0: top level) */
typedef void (*zrvc_onNewChannelEvent)(zrvc_uint64 handlerID, zrvc_uint64 channelID, zrvc_uint64 parentChannelID);
/* handler id, channel id, parent channel id, invoker client id, invoker nickname, invoker unique id */
typedef void (*zrvc_onNewChannelCreatedEvent)(zrvc_uint64 handlerID, zrvc_uint64 channelID,
                                              zrvc_uint64 parentChannelID, zrvc_anyID invokerID,
                                              const char* invokerName, const char* invokerIdentity);
/* handler id, channel id, invoker client id, invoker nickname, invoker unique id */
typedef void (*zrvc_onDelChannelEvent)(zrvc_uint64 handlerID, zrvc_uint64 channelID, zrvc_anyID invokerID,
                                       const char* invokerName, const char* invokerIdentity);
/* handler id, client id, old channel id (0: joined), new channel id (0: left), visibility, message */
typedef void (*zrvc_onClientMoveEvent)(zrvc_uint64 handlerID, zrvc_anyID clientID, zrvc_uint64 oldChannelID,
                                       zrvc_uint64 newChannelID, int visibility, const char* message);
/* handler id, client id, old channel id, new channel id, visibility */
typedef void (*zrvc_onClientMoveSubscriptionEvent)(zrvc_uint64 handlerID, zrvc_anyID clientID,
                                                   zrvc_uint64 oldChannelID, zrvc_uint64 newChannelID,
                                                   int visibility);
/* handler id, client id, old channel id, new channel id, visibility, time-out message */
typedef void (*zrvc_onClientMoveTimeoutEvent)(zrvc_uint64 handlerID, zrvc_anyID clientID,
                                              zrvc_uint64 oldChannelID, zrvc_uint64 newChannelID, int visibility,
                                              const char* message);
/* handler id, error text, error code, return code of the request, extra text */
typedef void (*zrvc_onServerErrorEvent)(zrvc_uint64 handlerID, const char* text, unsigned int error,
                                        const char* returnCode, const char* detail);
/* handler id, shut-down message */
typedef void (*zrvc_onServerStopEvent)(zrvc_uint64 handlerID, const char* message);
/* handler id, talk status, whether a whisper is received, client id */
typedef void (*zrvc_onTalkStatusChangeEvent)(zrvc_uint64 handlerID, int status, int whispered,
                                             zrvc_anyID clientID);
/* message, level, channel, handler id, time text, complete line */
typedef void (*zrvc_onUserLoggingMessageEvent)(const char* text, int level, const char* channel,
                                               zrvc_uint64 handlerID, const char* time,
                                               const char* line);

/* A device as the device functions hand it out: element 0 the display name, element 1 the
 * device id (two strings; the pair itself is a separate allocation). */
typedef char** zrvc_device;

/* ---- the functions the game calls ---- */
unsigned int ts3client_freeMemory(void* pointer);
unsigned int ts3client_initClientLib(const struct ZrvcCallbackRecord* callbacks, const void* secondRecord,
                                     int logTypes, const char* logFolder, const char* resourceFolder);
unsigned int ts3client_destroyClientLib(void);
unsigned int ts3client_spawnNewServerConnectionHandler(int port, zrvc_uint64* result);
unsigned int ts3client_destroyServerConnectionHandler(zrvc_uint64 handlerID);
unsigned int ts3client_createIdentity(char** result);
/* result: null-terminated arrays of mode names */
unsigned int ts3client_getPlaybackModeList(char*** result);
unsigned int ts3client_getCaptureModeList(char*** result);
/* result: null-terminated arrays of devices of the mode */
unsigned int ts3client_getPlaybackDeviceList(const char* mode, zrvc_device** result);
unsigned int ts3client_getCaptureDeviceList(const char* mode, zrvc_device** result);
unsigned int ts3client_getDefaultPlayBackMode(char** result);
unsigned int ts3client_getDefaultCaptureMode(char** result);
/* result: the mode's default device, or null (code 0) when the mode has none */
unsigned int ts3client_getDefaultPlaybackDevice(const char* mode, zrvc_device* result);
unsigned int ts3client_getDefaultCaptureDevice(const char* mode, zrvc_device* result);
/* mode or device null: the default */
unsigned int ts3client_openPlaybackDevice(zrvc_uint64 handlerID, const char* mode, const char* deviceID);
unsigned int ts3client_openCaptureDevice(zrvc_uint64 handlerID, const char* mode, const char* deviceID);
unsigned int ts3client_closePlaybackDevice(zrvc_uint64 handlerID);
unsigned int ts3client_closeCaptureDevice(zrvc_uint64 handlerID);
unsigned int ts3client_getCurrentPlayBackMode(zrvc_uint64 handlerID, char** result);
unsigned int ts3client_getCurrentCaptureMode(zrvc_uint64 handlerID, char** result);
unsigned int ts3client_getCurrentPlaybackDeviceName(zrvc_uint64 handlerID, char** result, int* isDefault);
unsigned int ts3client_getCurrentCaptureDeviceName(zrvc_uint64 handlerID, char** result, int* isDefault);
/* channelPath: a path of channel names ending in null; the empty name ends it too */
unsigned int ts3client_startConnection(zrvc_uint64 handlerID, const char* nameity, const char* ip,
                                       unsigned int port, const char* nickname, const char** channelPath,
                                       const char* channelPassword, const char* serverPassword);
unsigned int ts3client_stopConnection(zrvc_uint64 handlerID, const char* quitMessage);
unsigned int ts3client_getClientID(zrvc_uint64 handlerID, zrvc_anyID* result);
unsigned int ts3client_requestClientMove(zrvc_uint64 handlerID, zrvc_anyID clientID, zrvc_uint64 newChannelID,
                                         const char* password, const char* returnCode);
/* clients: ends with client id 0 */
unsigned int ts3client_requestMuteClients(zrvc_uint64 handlerID, const zrvc_anyID* clients,
                                          const char* returnCode);
unsigned int ts3client_requestUnmuteClients(zrvc_uint64 handlerID, const zrvc_anyID* clients,
                                            const char* returnCode);
unsigned int ts3client_getClientSelfVariableAsInt(zrvc_uint64 handlerID, size_t flag, int* result);
unsigned int ts3client_setClientSelfVariableAsInt(zrvc_uint64 handlerID, size_t flag, int value);
unsigned int ts3client_flushClientSelfUpdates(zrvc_uint64 handlerID, const char* returnCode);
unsigned int ts3client_getClientVariableAsInt(zrvc_uint64 handlerID, zrvc_anyID clientID, size_t flag,
                                              int* result);
unsigned int ts3client_getClientVariableAsString(zrvc_uint64 handlerID, zrvc_anyID clientID, size_t flag,
                                                 char** result);
unsigned int ts3client_setPreProcessorConfigValue(zrvc_uint64 handlerID, const char* name, const char* value);
unsigned int ts3client_getPreProcessorConfigValue(zrvc_uint64 handlerID, const char* name, char** result);
unsigned int ts3client_getPreProcessorInfoValueFloat(zrvc_uint64 handlerID, const char* name, float* result);
unsigned int ts3client_getEncodeConfigValue(zrvc_uint64 handlerID, const char* name, char** result);
unsigned int ts3client_setPlaybackConfigValue(zrvc_uint64 handlerID, const char* name, const char* value);
unsigned int ts3client_getPlaybackConfigValueAsFloat(zrvc_uint64 handlerID, const char* name, float* result);
unsigned int ts3client_setLocalTestMode(zrvc_uint64 handlerID, int status);
unsigned int ts3client_getErrorMessage(unsigned int code, char** result);

/* ---- the binding list: every function the game looks up, in binding order ----
 * C(name) marks a function the game calls (declared above), U(name) one it only binds. */
#define ZRVC_BINDING_LIST(C, U) \
    C(freeMemory) C(initClientLib) C(destroyClientLib) U(getClientLibVersion) U(getClientLibVersionNumber) \
    C(spawnNewServerConnectionHandler) C(destroyServerConnectionHandler) C(createIdentity) \
    U(identityStringToUniqueIdentifier) C(getPlaybackDeviceList) C(getCaptureDeviceList) \
    C(getPlaybackModeList) C(getCaptureModeList) C(getDefaultPlaybackDevice) C(getDefaultCaptureDevice) \
    C(getDefaultPlayBackMode) C(getDefaultCaptureMode) C(openPlaybackDevice) C(openCaptureDevice) \
    C(getCurrentPlaybackDeviceName) C(getCurrentPlayBackMode) C(getCurrentCaptureDeviceName) \
    C(getCurrentCaptureMode) U(initiateGracefulPlaybackShutdown) C(closePlaybackDevice) \
    C(closeCaptureDevice) U(activateCaptureDevice) U(playWaveFile) U(playWaveFileHandle) \
    U(pauseWaveFileHandle) U(closeWaveFileHandle) U(registerCustomDevice) U(unregisterCustomDevice) \
    U(processCustomCaptureData) U(acquireCustomPlaybackData) C(setLocalTestMode) U(startVoiceRecording) \
    U(stopVoiceRecording) U(allowWhispersFrom) U(removeFromAllowedWhispersFrom) \
    U(systemset3DListenerAttributes) U(set3DWaveAttributes) U(systemset3DSettings) \
    U(channelset3DAttributes) C(getPreProcessorInfoValueFloat) C(getPreProcessorConfigValue) \
    C(setPreProcessorConfigValue) C(getEncodeConfigValue) C(getPlaybackConfigValueAsFloat) \
    C(setPlaybackConfigValue) U(setClientVolumeModifier) U(logMessage) U(setLogVerbosity) \
    C(getErrorMessage) C(startConnection) C(stopConnection) C(requestClientMove) U(requestClientVariables) \
    U(requestClientKickFromChannel) U(requestClientKickFromServer) U(requestChannelDelete) \
    U(requestChannelMove) U(requestSendPrivateTextMsg) U(requestSendChannelTextMsg) \
    U(requestSendServerTextMsg) U(requestConnectionInfo) U(requestClientSetWhisperList) \
    U(requestChannelSubscribe) U(requestChannelSubscribeAll) U(requestChannelUnsubscribe) \
    U(requestChannelUnsubscribeAll) U(requestChannelDescription) C(requestMuteClients) \
    C(requestUnmuteClients) U(requestClientIDs) U(requestSlotsFromProvisioningServer) \
    U(cancelRequestSlotsFromProvisioningServer) U(startConnectionWithProvisioningKey) C(getClientID) \
    U(getConnectionStatus) U(getConnectionVariableAsUInt64) U(getConnectionVariableAsDouble) \
    U(getConnectionVariableAsString) U(cleanUpConnectionInfo) U(requestServerConnectionInfo) \
    U(getServerConnectionVariableAsUInt64) U(getServerConnectionVariableAsFloat) \
    C(getClientSelfVariableAsInt) U(getClientSelfVariableAsString) C(setClientSelfVariableAsInt) \
    U(setClientSelfVariableAsString) C(flushClientSelfUpdates) C(getClientVariableAsInt) \
    U(getClientVariableAsUInt64) C(getClientVariableAsString) U(getClientList) U(getChannelOfClient) \
    U(getChannelVariableAsInt) U(getChannelVariableAsUInt64) U(getChannelVariableAsString) \
    U(getChannelIDFromChannelNames) U(setChannelVariableAsInt) U(setChannelVariableAsUInt64) \
    U(setChannelVariableAsString) U(flushChannelUpdates) U(flushChannelCreation) U(getChannelList) \
    U(getChannelClientList) U(getParentChannelOfChannel) U(getChannelEmptySecs) \
    U(getServerConnectionHandlerList) U(getServerVariableAsInt) U(getServerVariableAsUInt64) \
    U(getServerVariableAsString) U(requestServerVariables) U(getTransferFileName) U(getTransferFilePath) \
    U(getTransferFileRemotePath) U(getTransferFileSize) U(getTransferFileSizeDone) U(isTransferSender) \
    U(getTransferStatus) U(getCurrentTransferSpeed) U(getAverageTransferSpeed) U(getTransferRunTime) \
    U(sendFile) U(requestFile) U(haltTransfer) U(requestFileList) U(requestFileInfo) U(requestDeleteFile) \
    U(requestCreateDirectory) U(requestRenameFile) U(getInstanceSpeedLimitUp) \
    U(getInstanceSpeedLimitDown) U(getServerConnectionHandlerSpeedLimitUp) \
    U(getServerConnectionHandlerSpeedLimitDown) U(getTransferSpeedLimit) U(setInstanceSpeedLimitUp) \
    U(setInstanceSpeedLimitDown) U(setServerConnectionHandlerSpeedLimitUp) \
    U(setServerConnectionHandlerSpeedLimitDown) U(setTransferSpeedLimit)

#define ZRVC_DECLARE_UNCALLED(name) unsigned int ts3client_##name(zrvc_uint64 handlerID);
#define ZRVC_IGNORE(name)
ZRVC_BINDING_LIST(ZRVC_IGNORE, ZRVC_DECLARE_UNCALLED)
#undef ZRVC_DECLARE_UNCALLED
#undef ZRVC_IGNORE

#ifdef __cplusplus
}
#endif

#endif
