// The client's tables in the scripts' state: the order of the single functions against the
// game's registration order, and every table's functions once the state is made.
#include "client/lua/luatables.h"
#include "client/lua/luautilities.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The registration order of the single functions, group by group, with every function the
// game registers there (built or not).
struct Group {
    // The global table the group's functions go into, or nullptr for plain globals. The test below
    // writes a null as "-" on both sides, since a std::string can't be built from a null pointer.
    const char* table;
    // The complete list in order. The built group may leave names out, but a name it has and this
    // list lacks makes InOrder fail, so a new function has to be entered here at its place.
    Names names;
};
// Groups are matched by position, not by table name. "Game" stands here four times because its
// functions are registered in four separate runs with other tables between them; merging two of
// those runs would change the group count and shift the groups behind them.
const std::vector<Group> kOrder = {
    {nullptr, {"KillAllTimers", "ResetIup"}},
    {"Game", {"SetPlayerCharId", "GetClientBuildNumber", "GetClientVersion", "SetupStationCamera", "SetCameraMode",
              "GetCameraMode", "SetListener"}},
    {"zrmisc", {"chatfilter"}},
    {"Game", {"StartCinematic", "StopCinematic", "IsCinematicRunning", "GetCVar", "SetCVar", "GetServerCVar",
              "SetServerCVar", "SetVerboseLevel", "SetJumpDest", "SetCurrentSector", "RegisterCommand",
              "SetControlledShip", "GetCurrentPhysicalInputControls", "PlayerHasMoved", "ClearPlayerMovedFlag",
              "SetPlayerMovedFlag", "EnableInput", "DisableInput", "IsInputEnabled", "SetMaxFramerate",
              "GetMaxFramerate", "OpenWebBrowser", "ShowKeyboard", "HideKeyboard", "SetPrefString", "GetPrefString",
              "RemovePrefString", "ContainsPrefString", "GetScreenSize", "Quit", "ShowFPS", "HideFPS", "ToggleFPS",
              "ShowFPSgraph", "HideFPSgraph", "ToggleFPSgraph", "StartRecording", "StopRecording", "StartPlayback",
              "IOReadTest", "SetBufferSize", "ResetBenchmark", "EndPlayback", "GetFlightMode", "GetDesiredSpeed",
              "SetDesiredSpeed", "SetFlightMode", "GetBindForCommand", "GetCommandForBind", "SetInputMode",
              "GetObjectAtScreenPos", "SetDoFirstPersonCinematics", "GetDoFirstPersonCinematics",
              "SetSustainedPerformanceMode"}},
    {"OManager", {"AddAddonDef", "GetAddonParameter"}},
    {"OE", {"CreateTempEntity", "CreateTempObject", "DeleteTempObject"}},
    {"zrinterface", {"GetGraphicsOptions", "SetGraphicsOptions", "SetVisualQuality", "GetGameOptions",
                     "SetGameOptions", "GetMouseOptions", "SetMouseOptions", "GetAccelerometerOptions",
                     "SetAccelerometerOptions", "GetBindsForCommand", "BindCommand", "UnbindCommand",
                     "BindJoystickCommand", "GetInputCodeByName", "GetNameForInputCode", "GetCommandForKeyboardBind",
                     "GetMouseLookMode", "SetMouseLookMode", "GetMouseSensitivity", "SetMouseSensitivity",
                     "GetAccelerometerSensitivity", "SetAccelerometerSensitivity", "GetAccelerometerCenteredAngle",
                     "SetAccelerometerCenteredAngle", "LoadDefaults"}},
    {"joystick", {"ScanForJoysticks"}},
    {"Game", {"Storm"}},
    {"radar", {"SetHUDIcon", "SetAimDirIconSize", "SetAimDirIcon", "SetAimDirIconColor", "SetWormholeIconSize",
               "SetNavpointFontHeight", "SetNavDestinationArrowIconSize", "SetDestArrows", "GetNearestObjectDistance",
               "AddAWACS", "RemoveAWACS", "ClearAWACS", "SetRadarSelection", "SetRadarSelectionByPoint",
               "GetRadarSelectionID", "SetFriendlyStatus", "ClearFriendlyStatus", "ShowRadar", "HideRadar",
               "Show3000mNavpoint", "Hide3000mNavpoint", "SetSelColor", "IsObjectOccluded", "SetViewport"}},
    {"VoiceChat", {"Load", "Initialize", "Uninitialize", "IsInitialized", "Connect", "Disconnect", "IsConnected",
                   "ChangeChannel", "GetClientID", "SetPreProcessorConfigValue", "GetPreProcessorConfigValue",
                   "GetPreProcessorInfoValueFloat", "SetEncodeConfigValue", "GetEncodeConfigValue",
                   "SetPlaybackConfigValue", "GetPlaybackConfigValueAsFloat", "GetPlayerNameByID", "IsPlayerTalking",
                   "IsPlayerListening", "SetLocalTestMode", "GetErrorMessageFromErrorCode", "PushToTalk",
                   "IsPushedToTalk", "MutePlayer", "IsPlayerMuted", "SetInputMuteStatus", "SetOutputMuteStatus",
                   "GetPlaybackDevices", "GetCaptureDevices", "SetPlaybackDevice", "SetCaptureDevice",
                   "GetDefaultPlaybackModeAndDevice", "GetDefaultCaptureModeAndDevice", "GetDefaultCaptureDeviceOfMode",
                   "GetDefaultPlaybackDeviceOfMode", "GetCurrentPlaybackModeAndDevice",
                   "GetCurrentCaptureModeAndDevice"}},
    {"Game", {"EnterTurret", "LeaveTurret", "GetTurretObjectID", "GetTurretHealth"}},
};

// The interface table's functions in their order (scene and frames, mouse and devices,
// options and drivers; the options group of the single functions not among them).
const Names kZRInterfaceOrder = {
    "InitializeLevelGfx", "UninitializeLevelGfx", "UnloadTextures", "StartStormFX", "StopStormFX", "SetFogInfo",
    "EvictTextures", "SetCamera", "AddDirectionalLight", "CaptureMouse", "Draw3DScene", "Set3DViewport", "SetFOV",
    "QueryVideo", "QueryAudio", "GetXResolution", "GetYResolution", "GetStereoscopicMode", "ZRPoll", "ZRUpdateFrame",
    "ZRRenderFrame", "ZRBeginFrame", "ZREndFrame", "ZRClearFrame", "ZRFlipFrame", "Cockpit", "resetovr",
    "ZRProcessCommand", "ZRLoadCommands", "ZRSaveCfg", "AddFXEffect", "GetFXStringList", "GetFXEffect",
    "SetMouseCursor", "SetMouseCursorIndexImage", "SetMouseCursorIndexColor", "SetMouseHotspot", "SetMouseSize",
    "ShowMouse", "HideMouse", "GetMousePosition", "CreateTouchRegion", "CreateTrackpadRegion",
    "CreateForcepadRegion", "ChangeTouchRegionSize", "ChangeTrackpadRegionSize", "ChangeForcepadRegionSize",
    "ChangeTouchRegionDiscVisibility", "DestroyTouchRegion", "DestroyTrackpadRegion", "DestroyForcepadRegion",
    "EnableTouchMode", "IsTouchModeEnabled", "HasForcepad", "IsShiftKeyDown", "IsCtrlKeyDown",
    "IsAltKeyDown", "SetDpadMode", "HasMouse", "HasKeyboard", "HasTouchScreen", "HasAccelerometer", "HasDigitalPen",
    "HasLibrary", "IsOnscreenPenEnabled", "IsOffscreenPenEnabled", "HasSystemFeature", "GetScreenOrientation",
    "GetPenAxisInvert", "SetScreenOrientation", "SetPenAxisInvert", "EnableOnscreenPen", "EnableOffscreenPen",
    "GetDigitalPenValues", "GetOSBuildInfo", "GetOSBuildVERSIONInfo", "GetVideoOptions", "SetVideoOptions", "GetAudioOptions",
    "SetAudioOptions", "GetCurrentVideoDriverName", "GetCurrentAudioDriverName", "GetVideoDrivers", "GetAudioDrivers",
    "SetVideoDriver", "SetAudioDriver", "GetPasswordOption", "SetPasswordOption", "GetUsernameOption",
    "SetUsernameOption", "GetSignupOption", "SaveUsernameAndPassword", "GetUsernameAndPassword",
    "GetUsernameAndPasswordExistence", "GetClipboardText", "SetClipboardText", "GetCaptcha", "CheckCaptcha", "GSType",
    "GSIdentity", "GSName", "GSIsEnabled", "GSIsLoggedIn", "GSOpenOverlay", "GSGiveAchievement"};

// Walks a luaL_Reg array up to its closing entry, whose name is null. A null list gives an empty
// result instead of a crash, and InOrder accepts an empty list, so a test that needs the table to
// be there has to check the pointer itself.
Names NamesOf(const luaL_Reg* list)
{
    Names names;
    for (; list && list->name; list++) names.push_back(list->name);
    return names;
}

// Whether every name of built appears in order, once each, among all.
bool InOrder(const Names& built, const Names& all, std::string* wrong)
{
    // The cursor into all moves forward only, which is what makes this an order check. With built
    // {A, C} and all {A, B, C} it matches A at 0, skips B, matches C at 2 and ends at 3. With
    // built {C, A} the search for A starts behind C and runs off the end.
    size_t at = 0;
    for (const std::string& n : built) {
        while (at < all.size() && all[at] != n) at++;
        // The name reported is the first one not found behind the previous match. It may still
        // stand earlier in all, so a failure means either an unknown name or one in the wrong
        // place.
        if (at == all.size()) {
            *wrong = n;
            return false;
        }
        // Stepping past the match keeps a name that is built twice from matching the same entry
        // again; the second search begins behind it and fails unless all lists the name twice as
        // well.
        at++;
    }
    return true;
}

TEST(ClientLuaTables, SingleFunctionsFollowTheRegistrationOrder)
{
    const LuaStateContents& c = ClientLuaStateContents();
    // This has to stop the test, not just record a failure: the loop runs to the count in the
    // contents and indexes kOrder with it, so a larger count would read past the end of the
    // vector.
    ASSERT_EQ(c.singleFunctionGroups, int(kOrder.size()));
    for (int g = 0; g < c.singleFunctionGroups; g++) {
        const LuaFunctionGroup& group = c.singleFunctions[g];
        // Failures in this loop come from the same few statements, so the trace tells which group
        // was at fault. It counts from 1, while g indexes from 0.
        SCOPED_TRACE("group " + std::to_string(g + 1));
        EXPECT_EQ(std::string(group.table ? group.table : "-"), std::string(kOrder[g].table ? kOrder[g].table : "-"));
        std::string wrong;
        // The message is put together after the call has run, so wrong already holds the offending
        // name when it is printed.
        EXPECT_TRUE(InOrder(NamesOf(group.functions), kOrder[g].names, &wrong)) << wrong << " out of order or place";
    }
    // The first group is the state's own.
    EXPECT_EQ(c.singleFunctions[0].functions, kLuaStateGlobalFunctions);
}

TEST(ClientLuaTables, InterfaceTablesAndOpeners)
{
    const LuaStateContents& c = ClientLuaStateContents();
    std::string wrong;
    // Entry 0 of the interface tables is the one checked against kZRInterfaceOrder. As with the
    // single functions, names may be missing from it but may not be out of order or unknown.
    EXPECT_TRUE(InOrder(NamesOf(c.interfaceTables[0]), kZRInterfaceOrder, &wrong)) << wrong;
    // NamesOf would hide a missing table as an empty list, so the pointers are tested here, entry
    // 0 among them. The name from kLuaInterfaceTables tells which one was null.
    for (int i = 0; i < kLuaInterfaceTableCount; i++) EXPECT_NE(c.interfaceTables[i], nullptr) << kLuaInterfaceTables[i];
    // The openers are tested for presence and not run here; what a finished state holds is counted
    // in the last test.
    EXPECT_NE(c.openJoystick, nullptr);
    EXPECT_NE(c.openObjectEngine, nullptr);
    EXPECT_NE(c.openObjectManager, nullptr);
    EXPECT_NE(c.openNetwork, nullptr);
}

TEST(ClientLuaTables, UtilityTablesInTheirOrder)
{
    // Unlike the InOrder checks, these comparisons are exact: adding, removing or moving a
    // function in one of these tables needs the same change in its list here.
    EXPECT_EQ(NamesOf(ClientZRMiscFunctions()),
              (Names{"GetGameTime", "DiffTime", "date", "ZRGetHostName", "strnatcmp", "strnatcasecmp"}));
    EXPECT_EQ(NamesOf(ClientZRSysFunctions()),
              (Names{"ZRDir", "IsExist", "IsExistInMedia", "MakeDir", "RenameFile", "RemoveFile", "RemoveFileInMedia",
                     "InsertAsFileInMedia", "SaveAsFile", "EscapeString", "ReadFile"}));
    EXPECT_EQ(NamesOf(ClientCypherFunctions()),
              (Names{"Encode", "Decode", "bcryptstuff", "make_bcrypt_salt", "bcrypt_passwd"}));
    EXPECT_EQ(NamesOf(ClientBase64Functions()), (Names{"Encode", "Decode"}));
    EXPECT_EQ(NamesOf(ClientZlibFunctions()), (Names{"compress", "uncompress", "adler32", "crc32"}));
    EXPECT_EQ(NamesOf(ClientZRIniFunctions()), (Names{"ReadInt", "ReadString", "WriteInt", "WriteString"}));
    const LuaStateContents& c = ClientLuaStateContents();
    // These two are pinned by address because luautilities_test.cpp calls the same two openers
    // directly, so what it tests is what the client's state is given.
    EXPECT_EQ(c.openUtilities, &OpenLuaUtilities);
    EXPECT_EQ(c.openIniAndHashes, &OpenLuaIniAndHashes);
}

// Every table's functions, counted in the made state (the count of each table as built so far).
TEST(ClientLuaTables, TheStateHoldsEveryTablesFunctions)
{
    lua_State* L = CreateClientLuaState();
    // The outer loop goes through a fixed list with ipairs, so the output has a fixed order; the
    // inner pairs has none, but it only counts. Values that aren't functions are left out of the
    // count, and a global that isn't a table shows its type instead of a number, as in
    // "Testbed=nil".
    const char* count =
        "local out = {}\n"
        "for _, t in ipairs({'Game', 'zrmisc', 'OManager', 'OE', 'zrinterface', 'zrrender', 'zrsound',\n"
        "    'SharedPreferences', 'Analytics', 'OVR', 'TextToSpeech', 'SpeechToText', 'zrnet', 'joystick',\n"
        "    'radar', 'VoiceChat', 'Testbed', 'OEObject', 'zrsys', 'cypher', 'base64', 'zlib', 'zrini',\n"
        "    'SoundEffect'}) do\n"
        "  local v, n = _G[t], 0\n"
        "  if type(v) == 'table' then for _, f in pairs(v) do if type(f) == 'function' then n = n + 1 end end\n"
        "  else n = type(v) end\n"
        "  out[#out + 1] = t .. '=' .. n\n"
        "end\n"
        "return table.concat(out, ' ')";
    ASSERT_EQ(luaL_dostring(L, count), 0) << lua_tostring(L, -1);
    // The numbers add up over the places a table is filled from: zrmisc=7 is the six utility
    // functions plus chatfilter from the single functions. A function added to one of these tables
    // changes its number here as well as the order lists above.
    EXPECT_STREQ(lua_tostring(L, -1),
                 "Game=66 zrmisc=7 OManager=11 OE=42 zrinterface=130 zrrender=5 zrsound=12 SharedPreferences=2 "
                 "Analytics=4 OVR=35 TextToSpeech=8 SpeechToText=6 zrnet=14 joystick=31 radar=24 VoiceChat=37 "
                 "Testbed=nil OEObject=85 zrsys=11 cypher=5 base64=2 zlib=4 zrini=4 SoundEffect=7");
    lua_settop(L, 0);
    // OManager.DefineEntity comes with its table's opener; outside the order: Testbed, in a
    // test-bed run only.
    RegisterUnlistedLuaFunctions(L, true);
    // Testbed was nil in the count above, and indexing nil raises an error, so the chunk runs
    // through only if the call before it has created the table.
    ASSERT_EQ(luaL_dostring(L, "return type(OManager.DefineEntity) .. type(Testbed.GameLoop) .. type(BBHash) .. "
                               "type(SHA1)"),
              0);
    // Four type names joined without a separator. A missing function would put "nil" in its place.
    EXPECT_STREQ(lua_tostring(L, -1), "functionfunctionfunctionfunction");
    CloseLuaState(L);
    // Leaves empty contents behind, so that a later test in the same process doesn't start from
    // the ones used here.
    SetLuaStateContents({});
}

}  // namespace
