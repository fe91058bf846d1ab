// Every table the client puts into the scripts' state, each as one fixed list of names and
// functions, in the order the state opens and registers them. Tables and groups not built yet
// have empty lists in their places.
#include "client/lua/luatables.h"

#include "client/view/cinematics.h"
#include "client/view/camera.h"
#include "client/view/flightcontrol.h"
#include "client/lua/luafixedtables.h"
#include "client/luafunctions.h"
#include "client/engine/inventorylua.h"
#include "client/lua/luanet.h"
#include "client/lua/luautilities.h"
#include "client/lua/luazrsound.h"
#include "client/engine/oelua.h"
#include "client/view/picking.h"
#include "client/lua/testbed.h"
#include "client/view/turret.h"
#include "input/inputlua.h"
#include "input/joysticklua.h"
#include "voicechat/voicechatlua.h"

namespace {

// Closes each list in this part of the program. luaL_register and RegisterList get a bare pointer
// with no length and stop at the first entry whose name is null, so a list without this last entry
// would be read past its end. New entries go above it: one placed after it would compile but not
// be registered.
constexpr luaL_Reg kEnd = {nullptr, nullptr};

// ---- tables opened whole ----

const luaL_Reg kOE[] = {
    {"CreateObject", LuaCreateObject},
    {"AddToWorld", LuaAddToWorld},
    {"SetObjectPosition", LuaSetObjectPosition},
    {"SetObjectSelectability", LuaSetObjectSelectability},
    {"SetObjectOrientation", LuaSetObjectOrientation},
    {"SetObjectHideFromRadar", LuaSetObjectHideFromRadar},
    {"SetMineInfo", LuaSetMineInfo},
    {"ObjectExplode", LuaObjectExplode},
    {"SetObjectShieldInfo", LuaSetObjectShieldInfo},
    {"GetObjectByID", LuaGetObjectByID},
    {"SplitNodeObjectID", LuaSplitNodeObjectID},
    {"GetObjectTypeByID", LuaGetObjectTypeByID},
    {"GetObjectParameterByID", LuaGetObjectParameterByID},
    {"GetRemoteObjects", LuaGetRemoteObjects},
    {"GetLocalObjects", LuaGetLocalObjects},
    {"GetRemoteObjectCount", LuaGetRemoteObjectCount},
    {"GetLocalObjectCount", LuaGetLocalObjectCount},
    {"OctreeQuerySphereEmpty", LuaOctreeQuerySphereEmpty},
    {"OctreeQuerySphere", LuaOctreeQuerySphere},
    {"OctreeQueryCylinderEmpty", LuaOctreeQueryCylinderEmpty},
    {"OctreeQueryCylinderEmptyExact", LuaOctreeQueryCylinderEmptyExact},
    {"OctreeQueryCylinder", LuaOctreeQueryCylinder},
    {"IsPointInsideObject", LuaIsPointInsideObject},
    {"GetDistanceCenterByID", LuaGetDistanceCenterByID},
    {"DumpScene", LuaDumpScene},
    {"Interact", LuaInteract},
    {"Update", LuaUpdate},
    {"UpdateTime", LuaUpdateTime},
    {"ProcessUpdateQueue", LuaProcessUpdateQueue},
    {"FindMajorWorldAxis", LuaFindMajorWorldAxis},
    {"DoFrame", LuaDoFrame},
    {"Pause", LuaPause},
    {"Clear", LuaClear},
    {"SetID", LuaSetID},
    {"GetID", LuaGetID},
    {"IsPrimaryType", LuaIsPrimaryType},
    {"FrameAdvance", LuaFrameAdvance},
    {"SetNumWorkerThreads", LuaSetNumWorkerThreads},
    {"MakeBeamObject", LuaMakeBeamObject},
    kEnd,
};

// Opened as a whole by OpenLuaOManager and handed out by ClientOManagerFunctions. The two addon
// functions that scripts find in the same OManager table are not in this list; they come from
// kOManagerAddons, as one of the single-function groups.
const luaL_Reg kOManager[] = {
    {"AddObjectDef", LuaAddObjectDef},
    {"GetObjectPrototype", LuaGetObjectPrototype},
    {"TypeToClassType", LuaTypeToClassType},
    {"TypeToGenericClassType", LuaTypeToGenericClassType},
    {"TypeToObjectName", LuaTypeToObjectName},
    {"ObjectNameToType", LuaObjectNameToType},
    {"DefineEntity", LuaDefineEntity},
    {"GetParameter", LuaGetParameter},
    {"FindObjectsByGenericType", LuaFindObjectsByGenericType},
    kEnd,
};

// Several names share one handler here, such as LuaNothing, LuaFalse, LuaAnswerFalse,
// LuaAnswerZero and LuaEmptyString. Changing such a handler changes every name bound to it, in
// other tables too; to give one name its own behaviour, bind it to a new function. LuaFalse and
// LuaAnswerFalse are two separate functions. GetOSBuildInfo and GetOSBuildVERSIONInfo are two
// names for the same handler.
const luaL_Reg kZRInterface[] = {
    {"InitializeLevelGfx", LuaInitializeLevelGfx},
    {"UninitializeLevelGfx", LuaUninitializeLevelGfx},
    {"UnloadTextures", LuaUnloadTextures},
    {"StartStormFX", LuaStartStormFX},
    {"StopStormFX", LuaStopStormFX},
    {"SetFogInfo", LuaSetFogInfo},
    {"EvictTextures", LuaEvictTextures},
    {"SetCamera", LuaSetCamera},
    {"AddDirectionalLight", LuaAddDirectionalLight},
    {"CaptureMouse", LuaCaptureMouse},
    {"Draw3DScene", LuaDraw3DScene},
    {"Set3DViewport", LuaSet3DViewport},
    {"SetFOV", LuaSetFOV},
    {"QueryVideo", LuaQueryVideo},
    {"QueryAudio", LuaQueryAudio},
    {"GetXResolution", LuaGetXResolution},
    {"GetYResolution", LuaGetYResolution},
    {"GetStereoscopicMode", LuaGetStereoscopicMode},
    {"ZRPoll", LuaZRPoll},
    {"ZRUpdateFrame", LuaZRUpdateFrame},
    {"ZRRenderFrame", LuaZRRenderFrame},
    {"ZRBeginFrame", LuaZRBeginFrame},
    {"ZREndFrame", LuaZREndFrame},
    {"ZRClearFrame", LuaZRClearFrame},
    {"ZRFlipFrame", LuaZRFlipFrame},
    {"Cockpit", LuaCockpit},
    {"resetovr", LuaResetOVR},
    {"ZRProcessCommand", LuaZRProcessCommand},
    {"ZRLoadCommands", LuaZRLoadCommands},
    {"ZRSaveCfg", LuaZRSaveCfg},
    {"AddFXEffect", LuaAddFXEffect},
    {"GetFXStringList", LuaGetFXStringList},
    {"GetFXEffect", LuaGetFXEffect},
    {"SetMouseCursor", LuaSetMouseCursor},
    {"SetMouseCursorIndexImage", LuaSetMouseCursorIndexImage},
    {"SetMouseCursorIndexColor", LuaSetMouseCursorIndexColor},
    {"SetMouseHotspot", LuaSetMouseHotspot},
    {"SetMouseSize", LuaSetMouseSize},
    {"ShowMouse", LuaShowMouse},
    {"HideMouse", LuaHideMouse},
    {"GetMousePosition", LuaGetMousePosition},
    {"CreateTouchRegion", LuaCreateTouchRegion},
    {"CreateTrackpadRegion", LuaCreateTrackpadRegion},
    {"CreateForcepadRegion", LuaCreateForcepadRegion},
    {"ChangeTouchRegionSize", LuaChangeTouchRegionSize},
    {"ChangeTrackpadRegionSize", LuaChangeTrackpadRegionSize},
    {"ChangeForcepadRegionSize", LuaChangeForcepadRegionSize},
    {"ChangeTouchRegionDiscVisibility", LuaChangeTouchRegionDiscVisibility},
    {"DestroyTouchRegion", LuaDestroyTouchRegion},
    {"DestroyTrackpadRegion", LuaDestroyTrackpadRegion},
    {"DestroyForcepadRegion", LuaDestroyForcepadRegion},
    {"EnableTouchMode", LuaEnableTouchMode},
    {"IsTouchModeEnabled", LuaIsTouchModeEnabled},
    {"HasForcepad", LuaHasForcepad},
    {"IsShiftKeyDown", LuaIsShiftKeyDown},
    {"IsCtrlKeyDown", LuaIsCtrlKeyDown},
    {"IsAltKeyDown", LuaIsAltKeyDown},
    {"SetDpadMode", LuaSetDpadMode},
    {"HasMouse", LuaAnswerTrue},
    {"HasKeyboard", LuaAnswerTrue},
    {"HasTouchScreen", LuaAnswerFalse},
    {"HasAccelerometer", LuaAnswerFalse},
    {"HasDigitalPen", LuaAnswerFalse},
    {"HasLibrary", LuaAnswerFalse},
    {"IsOnscreenPenEnabled", LuaAnswerFalse},
    {"IsOffscreenPenEnabled", LuaAnswerFalse},
    {"HasSystemFeature", LuaAnswerFalse},
    {"GetScreenOrientation", LuaAnswerZero},
    {"GetPenAxisInvert", LuaAnswerZero},
    {"SetScreenOrientation", LuaNothing},
    {"SetPenAxisInvert", LuaNothing},
    {"EnableOnscreenPen", LuaNothing},
    {"EnableOffscreenPen", LuaNothing},
    {"GetDigitalPenValues", LuaNothing},
    {"GetOSBuildInfo", LuaGetOSBuildInfo},
    {"GetOSBuildVERSIONInfo", LuaGetOSBuildInfo},
    {"GetVideoOptions", LuaGetVideoOptions},
    {"SetVideoOptions", LuaSetVideoOptions},
    {"GetAudioOptions", LuaGetAudioOptions},
    {"SetAudioOptions", LuaSetAudioOptions},
    {"GetCurrentVideoDriverName", LuaGetCurrentVideoDriverName},
    {"GetCurrentAudioDriverName", LuaGetCurrentAudioDriverName},
    {"GetVideoDrivers", LuaGetVideoDrivers},
    {"GetAudioDrivers", LuaGetAudioDrivers},
    {"SetVideoDriver", LuaSetVideoDriver},
    {"SetAudioDriver", LuaSetAudioDriver},
    {"GetPasswordOption", LuaGetPasswordOption},
    {"SetPasswordOption", LuaSetPasswordOption},
    {"GetUsernameOption", LuaGetUsernameOption},
    {"SetUsernameOption", LuaSetUsernameOption},
    {"GetSignupOption", LuaGetSignupOption},
    {"SaveUsernameAndPassword", LuaSaveUsernameAndPassword},
    {"GetUsernameAndPassword", LuaFalse},
    {"GetUsernameAndPasswordExistence", LuaFalse},
    {"GetClipboardText", LuaGetClipboardText},
    {"SetClipboardText", LuaSetClipboardText},
    {"GetCaptcha", LuaGetCaptcha},
    {"CheckCaptcha", LuaCheckCaptcha},
    {"GSType", LuaGSType},
    {"GSIdentity", LuaEmptyString},
    {"GSName", LuaEmptyString},
    {"GSIsEnabled", LuaFalse},
    {"GSIsLoggedIn", LuaFalse},
    {"GSOpenOverlay", LuaNothing},
    {"GSGiveAchievement", LuaGSGiveAchievement},
    kEnd,
};
// All five names are bound to LuaNothing. They still have to be listed, because a script that
// calls a field missing from a table raises a Lua error (an attempt to call a nil value).
const luaL_Reg kZRRender[] = {
    {"DrawTriangle", LuaNothing}, {"DrawBox", LuaNothing}, {"DrawLine", LuaNothing},
    {"Draw3DLine", LuaNothing},   {"SetColor", LuaNothing}, kEnd,
};
// The three haptic names share LuaNothing, while each of the other names has a handler of its own.
const luaL_Reg kZRSound[] = {
    {"ZRPlayMusic", LuaZRPlayMusic},
    {"ZRStopMusic", LuaZRStopMusic},
    {"ZRPlayList", LuaZRPlayList},
    {"ZRPlaySound", LuaZRPlaySound},
    {"ZRCreateSound", LuaZRCreateSound},
    {"ZRLoadSound", LuaZRLoadSound},
    {"SetSoundDuckingLevel", LuaSetSoundDuckingLevel},
    {"GetSoundDuckingLevel", LuaGetSoundDuckingLevel},
    {"MuteSound", LuaMuteSound},
    {"ZRPlayHaptic", LuaNothing},
    {"ZREnableHaptic", LuaNothing},
    {"ZRIsHapticEnabled", LuaNothing},
    kEnd,
};
// The two directions are not symmetrical: putBoolean is bound to the shared LuaNothing, and
// getBoolean has its own handler.
const luaL_Reg kSharedPreferences[] = {{"putBoolean", LuaNothing}, {"getBoolean", LuaPrefGetBoolean}, kEnd};
// The three event names run the same function, which is not passed the name it was called by. If a
// timed event must differ from a plain one, it needs its own handler.
const luaL_Reg kAnalytics[] = {
    {"setUserID", LuaAnalyticsSetUserID}, {"logEvent", LuaAnalyticsEvent},
    {"logTimedEvent", LuaAnalyticsEvent}, {"endTimedEvent", LuaAnalyticsEvent}, kEnd,
};
// Setters and getters are bound one by one, so a pair need not match: SetRenderDepth is LuaNothing
// but GetRenderDepth has its own handler, and GetMirrorMode is LuaAnswerFalse. The typed settings
// at the end, SetBool to GetString, use shared handlers except GetFloatArray, which has its own.
const luaL_Reg kOVR[] = {
    {"IsInStereoMode", LuaOVRIsInStereoMode},
    {"SetMSAAMode", LuaOVRSetMSAAMode},
    {"GetMSAAMode", LuaOVRGetMSAAMode},
    {"SetRenderDepth", LuaNothing},
    {"GetRenderDepth", LuaOVRGetRenderDepth},
    {"SetMirrorMode", LuaNothing},
    {"GetMirrorMode", LuaAnswerFalse},
    {"SetDynamicScalingPercentage", LuaOVRSetDynamicScalingPercentage},
    {"GetDynamicScalingPercentage", LuaOVRGetDynamicScalingPercentage},
    {"SetHQCompositorFlag", LuaOVRSetHQCompositorFlag},
    {"GetHQCompositorFlag", LuaOVRGetHQCompositorFlag},
    {"ResetOrientation", LuaOVRResetOrientation},
    {"EnableHeadFlyMode", LuaOVREnableHeadFlyMode},
    {"IsHeadFlyModeEnabled", LuaOVRIsHeadFlyModeEnabled},
    {"SetHeadFlySensitivity", LuaOVRSetHeadFlySensitivity},
    {"GetHeadFlySensitivity", LuaOVRGetHeadFlySensitivity},
    {"SetHeadFlyDeadzone", LuaOVRSetHeadFlyDeadzone},
    {"GetHeadFlyDeadzone", LuaOVRGetHeadFlyDeadzone},
    {"SetStopShipInUIMode", LuaOVRSetStopShipInUIMode},
    {"GetStopShipInUIMode", LuaOVRGetStopShipInUIMode},
    {"EnableHeadMouseMode", LuaOVREnableHeadMouseMode},
    {"IsHeadMouseModeEnabled", LuaOVRIsHeadMouseModeEnabled},
    {"SetHeadMouseLookMode", LuaOVRSetHeadMouseLookMode},
    {"GetHeadMouseLookMode", LuaOVRGetHeadMouseLookMode},
    {"HasController", LuaAnswerFalse},
    {"SetBool", LuaAnswerFalse},
    {"GetBool", LuaAnswerFalse},
    {"SetInt", LuaAnswerFalse},
    {"GetInt", LuaAnswerZero},
    {"SetFloat", LuaAnswerFalse},
    {"GetFloat", LuaAnswerZero},
    {"SetFloatArray", LuaAnswerFalse},
    {"GetFloatArray", LuaOVRGetFloatArray},
    {"SetString", LuaAnswerFalse},
    {"GetString", LuaEmptyString},
    kEnd,
};
// No name here has a handler of its own: the eight share LuaNothing, LuaAnswerMinusOne and
// LuaAnswerFalse. The table keeps script calls to these names from failing on a nil field.
const luaL_Reg kTextToSpeech[] = {
    {"Init", LuaNothing},
    {"Shutdown", LuaNothing},
    {"StopSpeaking", LuaAnswerMinusOne},
    {"IsSpeaking", LuaAnswerFalse},
    {"Speak", LuaAnswerMinusOne},
    {"SpeakAppend", LuaAnswerMinusOne},
    {"PlaySilence", LuaAnswerMinusOne},
    {"PlaySilenceAppend", LuaAnswerMinusOne},
    kEnd,
};
// Like kTextToSpeech, this table is made only of shared handlers. It must stay last in the
// interfaceTables initialiser of MakeContents, where position identifies a table.
const luaL_Reg kSpeechToText[] = {
    {"Start", LuaAnswerFalse},       {"Cancel", LuaNothing},     {"Stop", LuaNothing},
    {"IsSupported", LuaAnswerFalse}, {"GetResults", LuaNothing}, {"GetState", LuaAnswerZero}, kEnd,
};

// Opened by OpenLuaNet rather than through interfaceTables. Lua field names are case sensitive, so
// an unusual spelling such as SetgetaddrinfoTimeout is part of what scripts depend on.
const luaL_Reg kZRNet[] = {
    {"Connect", LuaNetConnect},
    {"Disconnect", LuaNetDisconnect},
    {"VerifyPassword", LuaNetVerifyPassword},
    {"IsConnected", LuaNetIsConnected},
    {"SendGameEvent", LuaNetSendGameEvent},
    {"SendServerRequest", LuaNetSendServerRequest},
    {"SendChat", LuaNetSendChat},
    {"SendChannelChat", LuaNetSendChannelChat},
    {"SendMissionChat", LuaNetSendMissionChat},
    {"ResetChatTimes", LuaNetResetChatTimes},
    {"GetStats", LuaNetGetStats},
    {"SetMSS", LuaNetSetMSS},
    {"SetIPv6Support", LuaNetSetIPv6Support},
    {"SetgetaddrinfoTimeout", LuaNetSetgetaddrinfoTimeout},
    kEnd,
};

// ---- the functions registered one by one, group by group ----

const luaL_Reg kGameStart[] = {
    {"SetPlayerCharId", LuaSetPlayerCharId},
    {"GetClientBuildNumber", LuaGetClientBuildNumber},
    {"GetClientVersion", LuaGetClientVersion},
    {"SetupStationCamera", LuaSetupStationCamera},
    {"SetCameraMode", LuaSetCameraMode},
    {"GetCameraMode", LuaGetCameraMode},
    {"SetListener", LuaSetListener},
    kEnd,
};
// A group of one. A group names a single target table, so a function for zrmisc cannot sit in the
// Game lists around it.
const luaL_Reg kZRMiscChatFilter[] = {{"chatfilter", LuaChatFilter}, kEnd};
// One of four groups that go to the table Game, with kGameStart, kGameStorm and kGameTurret. No
// name occurs in two of them, so their order does not decide which handler a name gets; check the
// other three before adding a name here. SetPrefString and RemovePrefString are bound to
// LuaNothing, while GetPrefString and ContainsPrefString have their own handlers.
const luaL_Reg kGame[] = {
    {"StartCinematic", LuaStartCinematic},
    {"StopCinematic", LuaStopCinematic},
    {"IsCinematicRunning", LuaIsCinematicRunning},
    {"GetCVar", LuaGetCVar},
    {"SetCVar", LuaSetCVar},
    {"GetServerCVar", LuaGetServerCVar},
    {"SetServerCVar", LuaSetServerCVar},
    {"SetVerboseLevel", LuaSetVerboseLevel},
    {"SetJumpDest", LuaSetJumpDest},
    {"SetCurrentSector", LuaSetCurrentSector},
    {"RegisterCommand", LuaRegisterCommand},
    {"SetControlledShip", LuaSetControlledShip},
    {"GetCurrentPhysicalInputControls", LuaGetCurrentPhysicalInputControls},
    {"PlayerHasMoved", LuaPlayerHasMoved},
    {"ClearPlayerMovedFlag", LuaClearPlayerMovedFlag},
    {"SetPlayerMovedFlag", LuaSetPlayerMovedFlag},
    {"EnableInput", LuaEnableInput},
    {"DisableInput", LuaDisableInput},
    {"IsInputEnabled", LuaIsInputEnabled},
    {"SetMaxFramerate", LuaGameSetMaxFramerate},
    {"GetMaxFramerate", LuaGameGetMaxFramerate},
    {"OpenWebBrowser", LuaOpenWebBrowser},
    {"ShowKeyboard", LuaNothing},
    {"HideKeyboard", LuaNothing},
    {"SetPrefString", LuaNothing},
    {"GetPrefString", LuaGetPrefString},
    {"RemovePrefString", LuaNothing},
    {"ContainsPrefString", LuaContainsPrefString},
    {"GetScreenSize", LuaGetScreenSize},
    {"Quit", LuaGameQuit},
    {"ShowFPS", LuaShowFPS},
    {"HideFPS", LuaHideFPS},
    {"ToggleFPS", LuaToggleFPS},
    {"ShowFPSgraph", LuaShowFPSgraph},
    {"HideFPSgraph", LuaHideFPSgraph},
    {"ToggleFPSgraph", LuaToggleFPSgraph},
    {"StartRecording", LuaStartRecording},
    {"StopRecording", LuaStopRecording},
    {"StartPlayback", LuaStartPlayback},
    {"IOReadTest", LuaNothing},
    {"SetBufferSize", LuaNothing},
    {"ResetBenchmark", LuaNothing},
    {"EndPlayback", LuaEndPlayback},
    {"GetFlightMode", LuaGetFlightMode},
    {"GetDesiredSpeed", LuaGetDesiredSpeed},
    {"SetDesiredSpeed", LuaSetDesiredSpeed},
    {"SetFlightMode", LuaSetFlightMode},
    {"GetBindForCommand", LuaGetBindForCommand},
    {"GetCommandForBind", LuaGetCommandForBind},
    {"SetInputMode", LuaSetInputMode},
    {"GetObjectAtScreenPos", LuaGetObjectAtScreenPos},
    {"SetDoFirstPersonCinematics", LuaSetDoFirstPersonCinematics},
    {"GetDoFirstPersonCinematics", LuaGetDoFirstPersonCinematics},
    {"SetSustainedPerformanceMode", LuaSetSustainedPerformanceMode},
    kEnd,
};
// Goes to the same OManager table as kOManager but as a separate group, so ClientOManagerFunctions
// does not include these two names.
const luaL_Reg kOManagerAddons[] = {{"AddAddonDef", LuaAddAddonDef}, {"GetAddonParameter", LuaGetAddonParameter}, kEnd};
// Extends the OE table in the same way: a reader of ClientOEFunctions sees CreateObject but not
// CreateTempObject.
const luaL_Reg kOETemporaries[] = {
    {"CreateTempEntity", LuaCreateTempEntity},
    {"CreateTempObject", LuaCreateTempObject},
    {"DeleteTempObject", LuaDeleteTempObject},
    kEnd,
};
// Names here are easily confused with those in kGame: GetBindsForCommand and
// GetCommandForKeyboardBind are bound to other handlers than GetBindForCommand and
// GetCommandForBind.
const luaL_Reg kZRInterfaceOptions[] = {
    {"GetGraphicsOptions", LuaGetGraphicsOptions},
    {"SetGraphicsOptions", LuaSetGraphicsOptions},
    {"SetVisualQuality", LuaSetVisualQuality},
    {"GetGameOptions", LuaGetGameOptions},
    {"SetGameOptions", LuaSetGameOptions},
    {"GetMouseOptions", LuaGetMouseOptions},
    {"SetMouseOptions", LuaSetMouseOptions},
    {"GetAccelerometerOptions", LuaGetAccelerometerOptions},
    {"SetAccelerometerOptions", LuaSetAccelerometerOptions},
    {"GetBindsForCommand", LuaGetBindsForCommand},
    {"BindCommand", LuaBindCommand},
    {"UnbindCommand", LuaUnbindCommand},
    {"BindJoystickCommand", LuaBindJoystickCommand},
    {"GetInputCodeByName", LuaGetInputCodeByName},
    {"GetNameForInputCode", LuaGetNameForInputCode},
    {"GetCommandForKeyboardBind", LuaGetCommandForKeyboardBind},
    {"GetMouseLookMode", LuaGetMouseLookMode},
    {"SetMouseLookMode", LuaSetMouseLookMode},
    {"GetMouseSensitivity", LuaGetMouseSensitivity},
    {"SetMouseSensitivity", LuaSetMouseSensitivity},
    {"GetAccelerometerSensitivity", LuaGetAccelerometerSensitivity},
    {"SetAccelerometerSensitivity", LuaSetAccelerometerSensitivity},
    {"GetAccelerometerCenteredAngle", LuaGetAccelerometerCenteredAngle},
    {"SetAccelerometerCenteredAngle", LuaSetAccelerometerCenteredAngle},
    {"LoadDefaults", LuaLoadDefaults},
    kEnd,
};
// Kept apart from the table opener stored in openJoystick; this list holds just the scan function.
const luaL_Reg kJoystickScan[] = {{"ScanForJoysticks", LuaScanForJoysticks}, kEnd};
// A separate group, so that Storm keeps its own place between the joystick and radar groups.
const luaL_Reg kGameStorm[] = {{"Storm", LuaStorm}, kEnd};
// The string is what scripts call and the function is what runs, so a C++ function can be renamed
// freely but a string cannot. Each handler returns how many values it pushed: GetRadarSelectionID
// returns 2 with a valid target, so a script gets node and object, and 0 without one, so both
// variables become nil. GetNearestObjectDistance likewise gives nil when there is no radar model,
// which differs from its -1.
const luaL_Reg kRadar[] = {
    {"SetHUDIcon", LuaRadarSetHUDIcon},
    {"SetAimDirIconSize", LuaRadarSetAimDirIconSize},
    {"SetAimDirIcon", LuaRadarSetAimDirIcon},
    {"SetAimDirIconColor", LuaRadarSetAimDirIconColor},
    {"SetWormholeIconSize", LuaRadarSetWormholeIconSize},
    {"SetNavpointFontHeight", LuaRadarSetNavpointFontHeight},
    {"SetNavDestinationArrowIconSize", LuaRadarSetNavDestinationArrowIconSize},
    {"SetDestArrows", LuaRadarSetDestArrows},
    {"GetNearestObjectDistance", LuaRadarGetNearestObjectDistance},
    {"AddAWACS", LuaRadarAddAWACS},
    {"RemoveAWACS", LuaRadarRemoveAWACS},
    {"ClearAWACS", LuaRadarClearAWACS},
    {"SetRadarSelection", LuaRadarSetRadarSelection},
    {"SetRadarSelectionByPoint", LuaRadarSetRadarSelectionByPoint},
    {"GetRadarSelectionID", LuaRadarGetRadarSelectionID},
    {"SetFriendlyStatus", LuaRadarSetFriendlyStatus},
    {"ClearFriendlyStatus", LuaRadarClearFriendlyStatus},
    {"ShowRadar", LuaRadarShowRadar},
    {"HideRadar", LuaRadarHideRadar},
    {"Show3000mNavpoint", LuaRadarShow3000mNavpoint},
    {"Hide3000mNavpoint", LuaRadarHide3000mNavpoint},
    {"SetSelColor", LuaRadarSetSelColor},
    {"IsObjectOccluded", LuaRadarIsObjectOccluded},
    {"SetViewport", LuaRadarSetViewport},
    kEnd,
};
// The last group of kSingleFunctions. It is a fourth list for Game and not part of kGame, which
// keeps its place at the end of the sequence.
const luaL_Reg kGameTurret[] = {
    {"EnterTurret", LuaEnterTurret},
    {"LeaveTurret", LuaLeaveTurret},
    {"GetTurretObjectID", LuaGetTurretObjectID},
    {"GetTurretHealth", LuaGetTurretHealth},
    kEnd,
};

// Pairs a table name with a list. The order of rows is the order of registration, and a table may
// appear in several rows: Game has four. The first row has a null table name, as its functions are
// globals and belong to no table. Unlike the lists, this array has no end marker; its length
// travels in singleFunctionGroups.
const LuaFunctionGroup kSingleFunctions[] = {
    {nullptr, kLuaStateGlobalFunctions},
    {"Game", kGameStart},
    {"zrmisc", kZRMiscChatFilter},
    {"Game", kGame},
    {"OManager", kOManagerAddons},
    {"OE", kOETemporaries},
    {"zrinterface", kZRInterfaceOptions},
    {"joystick", kJoystickScan},
    {"Game", kGameStorm},
    {"radar", kRadar},
    {"VoiceChat", kVoiceChatFunctions},
    {"Game", kGameTurret},
};

// ---- outside the fixed order ----

const luaL_Reg kTestbed[] = {
    {"GameLoop", LuaTestbedGameLoop}, {"GetCamera", LuaTestbedGetCamera}, {"GetCommandValue", LuaTestbedGetCommandValue},
    {"CountLive", LuaTestbedCountLive}, kEnd};

// Adds a list entry by entry through RegisterLuaFunction, so the functions join the named table
// one at a time instead of being opened with luaL_register. The list must end with kEnd.
void RegisterList(lua_State* L, const char* table, const luaL_Reg* list)
{
    // Tests the name alone, so a list that holds nothing but kEnd registers nothing. Advancing the
    // pointer moves a local copy and leaves the constant array untouched.
    for (; list->name; list++)
        RegisterLuaFunction(L, table, list->name, list->func);
}

// Gathers the openers and lists into one value that can be returned by copy: the lists have static
// storage, so the pointers inside stay valid after the return. It is called once, from
// ClientLuaStateContents.
LuaStateContents MakeContents()
{
    // A plain member without an initialiser of its own holds an indeterminate value until it is
    // assigned, so a member added to the struct needs a line here as well.
    LuaStateContents c;
    // The openers are stored here and not called; they run later, when there is a Lua state to
    // pass to them.
    c.openJoystick = OpenLuaJoystick;
    c.openUtilities = OpenLuaUtilities;
    // A function and not just the list kOE, because opening OE also registers the OEObject
    // userdata type.
    c.openObjectEngine = OpenLuaOE;
    c.openObjectManager = OpenLuaOManager;
    // No table name is given, so position alone tells the tables apart: index 0 is kZRInterface, 5
    // is kOVR and 7 is kSpeechToText. Swapping two entries would compile and put functions under
    // the wrong name. Too many entries fail to compile, but too few leave null pointers at the
    // end.
    const luaL_Reg* interfaceTables[kLuaInterfaceTableCount] = {
        kZRInterface, kZRRender, kZRSound, kSharedPreferences, kAnalytics, kOVR, kTextToSpeech, kSpeechToText};
    // The array of pointers is local and ends with this function, so its elements are copied into
    // the struct; the lists they point to live on.
    for (int i = 0; i < kLuaInterfaceTableCount; i++)
        c.interfaceTables[i] = interfaceTables[i];
    c.openInventory = OpenLuaInventory;
    c.openNetwork = OpenLuaNet;
    c.openIniAndHashes = OpenLuaIniAndHashes;
    c.singleFunctions = kSingleFunctions;
    // Counts rows by dividing the size of the array by that of one row: the 12 rows above give 12,
    // and an added row is counted by itself. This works only while kSingleFunctions is a true
    // array; for a pointer the division would give a wrong count.
    c.singleFunctionGroups = int(sizeof kSingleFunctions / sizeof kSingleFunctions[0]);
    // The joystick table (openJoystick) takes its place here as it is written. (TCPSocket and
    // the curl binding are the script layer's own.)
    return c;
}

}  // namespace

// Leaves the OE table on the Lua stack, since luaL_register pushes the table it fills and nothing
// here pops it.
void OpenLuaOE(lua_State* L)
{
    // Registers the userdata type behind OEObject, which handlers such as the radar's AddAWACS and
    // SetRadarSelection check their object arguments against.
    Luna<LuaOEObject>::Register(L);
    // If a table OE already exists, luaL_register adds to it instead of replacing it.
    luaL_register(L, "OE", kOE);
}

// Leaves the OManager table on the stack, as OpenLuaOE does with its own.
void OpenLuaOManager(lua_State* L) { luaL_register(L, "OManager", kOManager); }

// Gives access to the list without a Lua state. The caller gets a pointer to a constant array,
// which it must not free, and has to walk it to the null name because no length comes with it.
const luaL_Reg* ClientOEFunctions() { return kOE; }
const luaL_Reg* ClientOManagerFunctions() { return kOManager; }

// Leaves the stack at the height it found, unlike OpenLuaOE and OpenLuaOManager.
void OpenLuaNet(lua_State* L)
{
    luaL_register(L, "zrnet", kZRNet);
    // Drops the one table that luaL_register pushed. The table itself survives, because the global
    // zrnet still refers to it.
    lua_pop(L, 1);
}

// Returns the same object on every call, valid until the program's statics are destroyed, so
// callers may keep the reference.
const LuaStateContents& ClientLuaStateContents()
{
    // Built on the first call and not at program start. The language guarantees a single
    // initialisation even if two threads arrive together.
    static const LuaStateContents contents = MakeContents();
    return contents;
}

// Adds what is left out of ClientLuaStateContents. With testbedRun false it changes nothing, and
// the state has no Testbed functions from here, so ordinary scripts must not rely on them.
void RegisterUnlistedLuaFunctions(lua_State* L, bool testbedRun)
{
    if (testbedRun)
        RegisterList(L, "Testbed", kTestbed);
}

// The order of the steps matters: contents first, then the state, then the additions that need a
// finished state. The new state goes to the caller, and nothing here closes it.
lua_State* CreateClientLuaState()
{
    // CreateLuaState takes no arguments, so the contents have to be handed over beforehand; set
    // afterwards, they would come too late for this state.
    SetLuaStateContents(ClientLuaStateContents());
    lua_State* L = CreateLuaState();
    // Runs last because it needs L, and because the Testbed functions stand outside the fixed
    // order of the groups.
    RegisterUnlistedLuaFunctions(L, IsTestbedRun());
    return L;
}
