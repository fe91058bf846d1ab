// The client's script functions, by the file that holds their bodies. luatables.cpp lists
// them in their tables' registration order.
#pragma once

#include <lua.hpp>

// clientengine_lua.cpp: Game.SetPlayerCharId, OManager.AddAddonDef, OManager.GetAddonParameter
// (the table OManager's own functions and Game.Storm: oelua.h).
int LuaSetPlayerCharId(lua_State* L);
int LuaAddAddonDef(lua_State* L);
int LuaGetAddonParameter(lua_State* L);

// chatfilter.cpp: zrmisc.chatfilter.
int LuaChatFilter(lua_State* L);

// cockpit.cpp: zrinterface.Cockpit (boolean, or file name and object name): a boolean
// switches the cockpit on or off; a file name loads that model (object "Cockpit01" when the
// name is empty or missing) and answers whether it loaded; anything else does nothing.
int LuaCockpit(lua_State* L);

// configvars.cpp: Game.GetCVar, SetCVar, GetServerCVar, SetServerCVar.
int LuaGetCVar(lua_State* L);
int LuaSetCVar(lua_State* L);
int LuaGetServerCVar(lua_State* L);
int LuaSetServerCVar(lua_State* L);

// gamecommands.cpp: Game.RegisterCommand, SetVerboseLevel, SetJumpDest, SetCurrentSector,
// SetControlledShip.
int LuaRegisterCommand(lua_State* L);
int LuaSetVerboseLevel(lua_State* L);
int LuaSetJumpDest(lua_State* L);
int LuaSetCurrentSector(lua_State* L);
int LuaSetControlledShip(lua_State* L);

// flightcontrol.h: Game.GetCurrentPhysicalInputControls, GetDesiredSpeed, SetDesiredSpeed
// (PlayerHasMoved, ClearPlayerMovedFlag, SetPlayerMovedFlag, EnableInput, DisableInput and
// IsInputEnabled: input/inputlua.h).

// gameloop.cpp: Game.Quit, Game.SetMaxFramerate, GetMaxFramerate, zrinterface.ZRSaveCfg,
// SetVideoDriver, SetAudioDriver.
int LuaGameQuit(lua_State* L);
int LuaGameSetMaxFramerate(lua_State* L);
int LuaGameGetMaxFramerate(lua_State* L);
int LuaZRSaveCfg(lua_State* L);
int LuaSetVideoDriver(lua_State* L);
int LuaSetAudioDriver(lua_State* L);

// gamelua.cpp: Game.GetClientBuildNumber, GetClientVersion, OpenWebBrowser, GetScreenSize,
// GetPrefString, ContainsPrefString (ShowKeyboard, HideKeyboard, SetPrefString and
// RemovePrefString are LuaNothing).
int LuaGetClientBuildNumber(lua_State* L);
int LuaGetClientVersion(lua_State* L);
int LuaOpenWebBrowser(lua_State* L);
int LuaGetScreenSize(lua_State* L);
int LuaGetPrefString(lua_State* L);
int LuaContainsPrefString(lua_State* L);

// tempobjects.cpp: OE.CreateTempEntity, CreateTempObject, DeleteTempObject.
int LuaCreateTempEntity(lua_State* L);
int LuaCreateTempObject(lua_State* L);
int LuaDeleteTempObject(lua_State* L);

// framerender.cpp: Game.ShowFPS, HideFPS, ToggleFPS, ShowFPSgraph, HideFPSgraph, ToggleFPSgraph.
int LuaShowFPS(lua_State* L);
int LuaHideFPS(lua_State* L);
int LuaToggleFPS(lua_State* L);
int LuaShowFPSgraph(lua_State* L);
int LuaHideFPSgraph(lua_State* L);
int LuaToggleFPSgraph(lua_State* L);

// luazrinterface.cpp: the test bed's zrinterface.SetCamera, AddDirectionalLight, ZRPoll,
// ZRUpdateFrame, ZRRenderFrame, ZRProcessCommand.
int LuaSetCamera(lua_State* L);
int LuaAddDirectionalLight(lua_State* L);
int LuaZRPoll(lua_State* L);
int LuaZRUpdateFrame(lua_State* L);
int LuaZRRenderFrame(lua_State* L);
int LuaZRProcessCommand(lua_State* L);

// luazrlevelgfx.cpp: zrinterface's level graphics, display, frame and effect-database
// functions.
int LuaInitializeLevelGfx(lua_State* L);
int LuaUninitializeLevelGfx(lua_State* L);
int LuaUnloadTextures(lua_State* L);
int LuaStartStormFX(lua_State* L);
int LuaStopStormFX(lua_State* L);
int LuaSetFogInfo(lua_State* L);
int LuaEvictTextures(lua_State* L);
int LuaCaptureMouse(lua_State* L);
int LuaDraw3DScene(lua_State* L);
int LuaSet3DViewport(lua_State* L);
int LuaSetFOV(lua_State* L);
int LuaQueryVideo(lua_State* L);
int LuaQueryAudio(lua_State* L);
int LuaGetXResolution(lua_State* L);
int LuaGetYResolution(lua_State* L);
int LuaGetStereoscopicMode(lua_State* L);
int LuaZRBeginFrame(lua_State* L);
int LuaZREndFrame(lua_State* L);
int LuaZRClearFrame(lua_State* L);
int LuaZRFlipFrame(lua_State* L);
int LuaResetOVR(lua_State* L);
int LuaZRLoadCommands(lua_State* L);
int LuaAddFXEffect(lua_State* L);
int LuaGetFXStringList(lua_State* L);
int LuaGetFXEffect(lua_State* L);
// The rectangle (x, y, width, height) that covers a width x height screen with an image of
// that aspect ratio, centred.
void CoverFit(float aspect, float width, float height, float out[4]);
// The shared menu sky box (the one Draw3DScene shows in VR mode): made with that texture list
// and half size on first use, else it takes the list and the size.
class SkyBox;
SkyBox* SetupMenuSkyBox(const char* textureList, float halfSize);
SkyBox* GetMenuSkyBox();

// demo.cpp: Game.StartRecording, StopRecording, StartPlayback, EndPlayback; LuaNothing answers
// IOReadTest, SetBufferSize and ResetBenchmark.
int LuaStartRecording(lua_State* L);
int LuaStopRecording(lua_State* L);
int LuaStartPlayback(lua_State* L);
int LuaEndPlayback(lua_State* L);
int LuaNothing(lua_State* L);

// options.cpp: zrinterface.SetVisualQuality.
int LuaSetVisualQuality(lua_State* L);

// luaoptions.cpp: the option, binding, mouse and accelerometer functions of zrinterface, and
// joystick.ScanForJoysticks.
int LuaGetGraphicsOptions(lua_State* L);
int LuaSetGraphicsOptions(lua_State* L);
int LuaGetGameOptions(lua_State* L);
int LuaSetGameOptions(lua_State* L);
int LuaGetMouseOptions(lua_State* L);
int LuaSetMouseOptions(lua_State* L);
int LuaGetAccelerometerOptions(lua_State* L);
int LuaSetAccelerometerOptions(lua_State* L);
int LuaGetBindsForCommand(lua_State* L);
int LuaBindCommand(lua_State* L);
int LuaUnbindCommand(lua_State* L);
int LuaBindJoystickCommand(lua_State* L);
int LuaGetInputCodeByName(lua_State* L);
int LuaGetNameForInputCode(lua_State* L);
int LuaGetCommandForKeyboardBind(lua_State* L);
int LuaGetMouseLookMode(lua_State* L);
int LuaSetMouseLookMode(lua_State* L);
int LuaGetMouseSensitivity(lua_State* L);
int LuaSetMouseSensitivity(lua_State* L);
int LuaGetAccelerometerSensitivity(lua_State* L);
int LuaSetAccelerometerSensitivity(lua_State* L);
int LuaGetAccelerometerCenteredAngle(lua_State* L);
int LuaSetAccelerometerCenteredAngle(lua_State* L);
int LuaLoadDefaults(lua_State* L);
int LuaScanForJoysticks(lua_State* L);

// luadevices.cpp: zrinterface's mouse cursor, modifier-key, D-pad and system functions
// (the fixed device answers are LuaAnswerTrue, LuaAnswerFalse, LuaAnswerZero and LuaNothing).
int LuaSetMouseCursor(lua_State* L);
int LuaSetMouseCursorIndexImage(lua_State* L);
int LuaSetMouseCursorIndexColor(lua_State* L);
// Only with exactly two arguments.
int LuaSetMouseHotspot(lua_State* L);
int LuaSetMouseSize(lua_State* L);
int LuaShowMouse(lua_State* L);
int LuaHideMouse(lua_State* L);
// The cursor's position over the UI width and height; nothing without the cursor.
int LuaGetMousePosition(lua_State* L);
int LuaIsShiftKeyDown(lua_State* L);
int LuaIsCtrlKeyDown(lua_State* L);
int LuaIsAltKeyDown(lua_State* L);
// Sets the D-pad mode and clears D-pad navigation.
int LuaSetDpadMode(lua_State* L);
int LuaAnswerTrue(lua_State* L);
// The system's name, node, release, version and machine joined by spaces (at most 511
// characters), "Unknown" when the system does not say (also GetOSBuildVERSIONInfo).
int LuaGetOSBuildInfo(lua_State* L);

// luadrivers.cpp: zrinterface's video and audio options, drivers, login fields, clipboard and
// game-service functions (LuaFalse and LuaEmptyString answer false and ""; GSOpenOverlay is
// LuaNothing).
int LuaGetVideoOptions(lua_State* L);
int LuaSetVideoOptions(lua_State* L);
int LuaGetAudioOptions(lua_State* L);
int LuaSetAudioOptions(lua_State* L);
int LuaGetCurrentVideoDriverName(lua_State* L);
int LuaGetCurrentAudioDriverName(lua_State* L);
int LuaGetVideoDrivers(lua_State* L);
int LuaGetAudioDrivers(lua_State* L);
int LuaGetPasswordOption(lua_State* L);
int LuaSetPasswordOption(lua_State* L);
int LuaGetUsernameOption(lua_State* L);
int LuaSetUsernameOption(lua_State* L);
int LuaGetSignupOption(lua_State* L);
int LuaSaveUsernameAndPassword(lua_State* L);
int LuaFalse(lua_State* L);
int LuaEmptyString(lua_State* L);
int LuaGetClipboardText(lua_State* L);
int LuaSetClipboardText(lua_State* L);
int LuaGSType(lua_State* L);
int LuaGSGiveAchievement(lua_State* L);

// luaovr.cpp: the OVR table's head-fly and head-mouse functions.
int LuaOVREnableHeadFlyMode(lua_State* L);
int LuaOVRIsHeadFlyModeEnabled(lua_State* L);
int LuaOVRSetHeadFlySensitivity(lua_State* L);
int LuaOVRGetHeadFlySensitivity(lua_State* L);
int LuaOVRSetHeadFlyDeadzone(lua_State* L);
int LuaOVRGetHeadFlyDeadzone(lua_State* L);
int LuaOVREnableHeadMouseMode(lua_State* L);
int LuaOVRIsHeadMouseModeEnabled(lua_State* L);
int LuaOVRSetHeadMouseLookMode(lua_State* L);
int LuaOVRGetHeadMouseLookMode(lua_State* L);
int LuaOVRIsInStereoMode(lua_State* L);
int LuaOVRSetMSAAMode(lua_State* L);
int LuaOVRGetMSAAMode(lua_State* L);
int LuaOVRGetRenderDepth(lua_State* L);  // 32
int LuaOVRSetDynamicScalingPercentage(lua_State* L);
int LuaOVRGetDynamicScalingPercentage(lua_State* L);
int LuaOVRSetHQCompositorFlag(lua_State* L);
int LuaOVRGetHQCompositorFlag(lua_State* L);
int LuaOVRResetOrientation(lua_State* L);
int LuaOVRSetStopShipInUIMode(lua_State* L);
int LuaOVRGetStopShipInUIMode(lua_State* L);
int LuaOVRGetFloatArray(lua_State* L);  // 0 and an empty table

// luaradar.cpp: the table radar.
int LuaRadarSetHUDIcon(lua_State* L);
int LuaRadarSetAimDirIconSize(lua_State* L);
int LuaRadarSetAimDirIcon(lua_State* L);
int LuaRadarSetAimDirIconColor(lua_State* L);
int LuaRadarSetWormholeIconSize(lua_State* L);
int LuaRadarSetNavpointFontHeight(lua_State* L);
int LuaRadarSetNavDestinationArrowIconSize(lua_State* L);
int LuaRadarSetDestArrows(lua_State* L);
int LuaRadarGetNearestObjectDistance(lua_State* L);
int LuaRadarAddAWACS(lua_State* L);
int LuaRadarRemoveAWACS(lua_State* L);
int LuaRadarClearAWACS(lua_State* L);
int LuaRadarSetRadarSelection(lua_State* L);
int LuaRadarSetRadarSelectionByPoint(lua_State* L);
int LuaRadarGetRadarSelectionID(lua_State* L);
int LuaRadarSetFriendlyStatus(lua_State* L);
int LuaRadarClearFriendlyStatus(lua_State* L);
int LuaRadarShowRadar(lua_State* L);
int LuaRadarHideRadar(lua_State* L);
int LuaRadarShow3000mNavpoint(lua_State* L);
int LuaRadarHide3000mNavpoint(lua_State* L);
int LuaRadarSetSelColor(lua_State* L);
int LuaRadarIsObjectOccluded(lua_State* L);
int LuaRadarSetViewport(lua_State* L);

// captcha.cpp: zrinterface.GetCaptcha and CheckCaptcha.
int LuaGetCaptcha(lua_State* L);
int LuaCheckCaptcha(lua_State* L);

// luanet.cpp: zrnet.Connect, Disconnect, VerifyPassword, IsConnected.
// Touch, trackpad and forcepad regions and the touch mode (luatouchregions.cpp).
int LuaCreateTouchRegion(lua_State* L);
int LuaCreateTrackpadRegion(lua_State* L);
int LuaCreateForcepadRegion(lua_State* L);
int LuaChangeTouchRegionSize(lua_State* L);
int LuaChangeTrackpadRegionSize(lua_State* L);
int LuaChangeForcepadRegionSize(lua_State* L);
int LuaChangeTouchRegionDiscVisibility(lua_State* L);
int LuaDestroyTouchRegion(lua_State* L);
int LuaDestroyTrackpadRegion(lua_State* L);
int LuaDestroyForcepadRegion(lua_State* L);
int LuaEnableTouchMode(lua_State* L);
int LuaIsTouchModeEnabled(lua_State* L);
int LuaHasForcepad(lua_State* L);
int LuaNetConnect(lua_State* L);
int LuaNetDisconnect(lua_State* L);
int LuaNetVerifyPassword(lua_State* L);
int LuaNetIsConnected(lua_State* L);
int LuaNetSendGameEvent(lua_State* L);
int LuaNetSendServerRequest(lua_State* L);
int LuaNetSendChat(lua_State* L);
int LuaNetSendChannelChat(lua_State* L);
int LuaNetSendMissionChat(lua_State* L);
int LuaNetResetChatTimes(lua_State* L);
int LuaNetGetStats(lua_State* L);
int LuaNetSetMSS(lua_State* L);
int LuaNetSetIPv6Support(lua_State* L);
int LuaNetSetgetaddrinfoTimeout(lua_State* L);

// The tables OE and OManager: oelua.h.

// testbed.cpp: Testbed.GameLoop, Testbed.GetCamera and Testbed.GetCommandValue.
int LuaTestbedGameLoop(lua_State* L);
int LuaTestbedGetCamera(lua_State* L);
int LuaTestbedGetCommandValue(lua_State* L);
int LuaTestbedCountLive(lua_State* L);
