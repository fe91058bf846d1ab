#include <cstdio>
#include <cstring>
#include <vector>

#include "voicechat/tests/voicechattestsupport.h"

namespace {

enum Stage { kNoLibrary, kLoaded, kInitialised, kConnected, kStages };

// One operation: the call and what show() gives of its results at each stage ("0" is no
// value at all). The stand-in's values: one mode "default", devices "speakers" and
// "headphones", "microphone" and "headset", client 2 "Wingman" on the server once connected.
struct Operation {
    const char* call;
    const char* results[kStages];
};

const Operation kOperations[] = {
    {"VoiceChat.Load()", {"1 1", "1 0", "1 0", "1 0"}},
    {"VoiceChat.Initialize()", {"1 1", "1 0", "1 0", "1 0"}},
    {"VoiceChat.IsInitialized()", {"1 false", "1 false", "1 true", "1 true"}},
    {"VoiceChat.Connect('Pilot', 'Wing', '', '', 'voice.example')", {"1 1796", "1 1796", "1 0", "1 517"}},
    {"VoiceChat.Disconnect()", {"0", "0", "0", "0"}},
    {"VoiceChat.IsConnected()", {"1 false", "1 false", "1 false", "1 true"}},
    // Not connected: the code of the own client id's query (0x101).
    {"VoiceChat.ChangeChannel('', 0, 5)", {"1 1796", "1 1796", "1 257", "1 0"}},
    {"VoiceChat.GetClientID()", {"0", "0", "0", "1 1"}},
    {"VoiceChat.SetPreProcessorConfigValue('vad', 'true')", {"0", "0", "0", "0"}},
    {"VoiceChat.GetPreProcessorConfigValue('agc')", {"0", "0", "1 true", "1 true"}},
    {"VoiceChat.GetPreProcessorInfoValueFloat('decibel_last_period')", {"0", "0", "1 -42.5", "1 -42.5"}},
    {"VoiceChat.SetEncodeConfigValue('quality', '3')", {"0", "0", "0", "0"}},
    {"VoiceChat.GetEncodeConfigValue('name')", {"0", "0", "1 standin-voice", "1 standin-voice"}},
    {"VoiceChat.SetPlaybackConfigValue('volume_modifier', '3')", {"0", "0", "0", "0"}},
    {"VoiceChat.GetPlaybackConfigValueAsFloat('volume_factor_wave')", {"0", "0", "1 1", "1 1"}},
    {"VoiceChat.GetPlayerNameByID(2)", {"0", "0", "0", "1 Wingman"}},
    {"VoiceChat.IsPlayerTalking(2)", {"0", "0", "0", "1 false"}},
    {"VoiceChat.IsPlayerListening(2)", {"0", "0", "0", "1 true"}},
    {"VoiceChat.SetLocalTestMode(true)", {"0", "0", "0", "0"}},
    {"VoiceChat.GetErrorMessageFromErrorCode(257)",
     {"1 LIBRARY NOT LOADED", "1 not connected", "1 not connected", "1 not connected"}},
    {"VoiceChat.PushToTalk(true)", {"0", "0", "0", "0"}},
    {"VoiceChat.IsPushedToTalk()", {"0", "0", "1 true", "1 true"}},
    {"VoiceChat.MutePlayer(2, true)", {"0", "0", "0", "0"}},
    {"VoiceChat.IsPlayerMuted(2)", {"0", "0", "1 false", "1 false"}},
    {"VoiceChat.SetInputMuteStatus(true)", {"0", "0", "0", "0"}},
    {"VoiceChat.SetOutputMuteStatus(true)", {"0", "0", "0", "0"}},
    {"VoiceChat.GetPlaybackDevices()", {"1 table", "1 table", "1 table", "1 table"}},
    {"VoiceChat.GetCaptureDevices()", {"1 table", "1 table", "1 table", "1 table"}},
    {"VoiceChat.SetPlaybackDevice('default', 'headphones')", {"0", "0", "1 0", "1 0"}},
    {"VoiceChat.SetCaptureDevice('default', 'headset')", {"0", "0", "1 0", "1 0"}},
    {"VoiceChat.GetDefaultPlaybackModeAndDevice()", {"0", "2 default speakers", "2 default speakers",
                                                      "2 default speakers"}},
    {"VoiceChat.GetDefaultCaptureModeAndDevice()", {"0", "2 default microphone", "2 default microphone",
                                                     "2 default microphone"}},
    {"VoiceChat.GetDefaultCaptureDeviceOfMode('default')", {"0", "1 microphone", "1 microphone", "1 microphone"}},
    {"VoiceChat.GetDefaultPlaybackDeviceOfMode('default')", {"0", "1 speakers", "1 speakers", "1 speakers"}},
    {"VoiceChat.GetCurrentPlaybackModeAndDevice()", {"0", "0", "2 default Speakers", "2 default Speakers"}},
    {"VoiceChat.GetCurrentCaptureModeAndDevice()", {"0", "0", "2 default Built-in microphone",
                                                    "2 default Built-in microphone"}},
    {"VoiceChat.Uninitialize()", {"0", "0", "0", "0"}},
};

class VoiceChatOperations : public VoiceChatFixture {
protected:
    void Reach(Stage stage)
    {
        if (stage >= kLoaded) {
            ASSERT_EQ(0u, LoadStandIn());
        }
        if (stage == kInitialised) {
            ASSERT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
        }
        if (stage == kConnected)
            Connect();
        Events();
    }
};

TEST_F(VoiceChatOperations, EveryOperationAtEveryStage)
{
    static_assert(std::size(kOperations) == 37);
    for (int stage = kNoLibrary; stage < kStages; ++stage) {
        for (const Operation& op : kOperations) {
            SCOPED_TRACE(std::string(op.call) + " at stage " + std::to_string(stage));
            Reach(Stage(stage));
            std::string printed;
            EXPECT_EQ(op.results[stage], Run(std::string("return show(") + op.call + ")", &printed));
            EXPECT_EQ(0, C().outstanding()) << "not given back";
            EXPECT_EQ(0, lua_gettop(L));
            C().wait_idle();
            UnloadVoiceChatLibrary();
            EXPECT_EQ(0, C().outstanding());
        }
    }
}

TEST_F(VoiceChatOperations, TheTableHoldsExactlyTheOperations)
{
    std::string names;
    for (const luaL_Reg* f = kVoiceChatFunctions; f->name; ++f) {
        names += f->name;
        names += ' ';
        EXPECT_EQ("function", Run(std::string("return type(VoiceChat.") + f->name + ")"));
    }
    EXPECT_EQ("37", Run("local n = 0; for _ in pairs(VoiceChat) do n = n + 1 end; return tostring(n)"));
    for (const Operation& op : kOperations) {
        const std::string name = std::string(op.call).substr(10, std::string(op.call).find('(') - 10);
        EXPECT_NE(std::string::npos, names.find(name + ' ')) << name;
    }
}

// The error lines: each operation with the library function it calls failing with 0x1234.
struct ErrorCase {
    const char* function;  // the library function made to fail
    const char* call;
    const char* results;
    const char* line;      // what is printed
};

const ErrorCase kErrors[] = {
    {"getClientID", "VoiceChat.GetClientID()", "0", "GetClientID got TS error:0x00001234\n"},
    {"getClientID", "VoiceChat.ChangeChannel('', 0, 5)", "1 4660", ""},
    {"requestClientMove", "VoiceChat.ChangeChannel('', 0, 5)", "1 4660", ""},
    {"startConnection", "VoiceChat.Connect('a', 'b', 'c', 'd', 'e')", "1 517", ""},  // connected: not called
    {"setPreProcessorConfigValue", "VoiceChat.SetPreProcessorConfigValue('vad', 'true')", "0",
     "SetPreProcessorConfigValue (vad, true) got TS error:0x00001234\n"},
    {"getPreProcessorConfigValue", "VoiceChat.GetPreProcessorConfigValue('vad')", "0",
     "GetPreProcessorConfigValue (vad) got TS error:0x00001234\n"},
    {"getPreProcessorInfoValueFloat", "VoiceChat.GetPreProcessorInfoValueFloat('decibel_last_period')", "0",
     "GetPreProcessorInfoValueFloat (decibel_last_period) got TS error:0x00001234\n"},
    {"getEncodeConfigValue", "VoiceChat.GetEncodeConfigValue('name')", "0",
     "GetEncodeConfigValue (name) got TS error:0x00001234\n"},
    {"setPlaybackConfigValue", "VoiceChat.SetPlaybackConfigValue('volume_modifier', '2')", "0",
     "SetPlaybackConfigValue (volume_modifier, 2) got TS error:0x00001234\n"},
    {"getPlaybackConfigValueAsFloat", "VoiceChat.GetPlaybackConfigValueAsFloat('volume_modifier')", "0",
     "GetPlaybackConfigValueAsFloat (volume_modifier) got TS error:0x00001234\n"},
    {"getClientVariableAsString", "VoiceChat.GetPlayerNameByID(2)", "0", "GetPlayerNameByID got TS error:0x00001234\n"},
    {"getClientVariableAsInt", "VoiceChat.IsPlayerTalking(2)", "0", "IsPlayerTalking got TS error:0x00001234\n"},
    {"getClientVariableAsInt", "VoiceChat.IsPlayerListening(2)", "0", "IsPlayerListening got TS error:0x00001234\n"},
    {"getClientVariableAsInt", "VoiceChat.IsPlayerMuted(2)", "1 false", ""},
    {"getErrorMessage", "VoiceChat.GetErrorMessageFromErrorCode(257)", "1 ERROR GETTING ERROR MESSAGE", ""},
    {"flushClientSelfUpdates", "VoiceChat.PushToTalk(true)", "0", ""},
    {"getClientSelfVariableAsInt", "VoiceChat.IsPushedToTalk()", "1 true", "IsPushedToTalk got TS error:0x00001234\n"},
    {"requestMuteClients", "VoiceChat.MutePlayer(2, true)", "0", "MutePlayer got TS error:0x00001234\n"},
    {"requestUnmuteClients", "VoiceChat.MutePlayer(2, false)", "0", "MutePlayer got TS error:0x00001234\n"},
    {"flushClientSelfUpdates", "VoiceChat.SetInputMuteStatus(true)", "0", "SetInputMuteStatus got TS error:0x00001234\n"},
    {"flushClientSelfUpdates", "VoiceChat.SetOutputMuteStatus(false)", "0",
     "SetOutputMuteStatus got TS error:0x00001234\n"},
    {"getPlaybackModeList", "#VoiceChat.GetPlaybackDevices()", "1 0", ""},
    {"getCaptureModeList", "#VoiceChat.GetCaptureDevices()", "1 0", ""},
    {"getPlaybackDeviceList", "#VoiceChat.GetPlaybackDevices()[1][3]", "1 0", ""},
    {"closePlaybackDevice", "VoiceChat.SetPlaybackDevice('default', 'headphones')", "1 0", ""},
    {"openPlaybackDevice", "VoiceChat.SetPlaybackDevice('default', 'headphones')", "1 4660", ""},
    {"openCaptureDevice", "VoiceChat.SetCaptureDevice('default')", "1 4660", ""},
    {"getDefaultPlayBackMode", "VoiceChat.GetDefaultPlaybackModeAndDevice()", "0",
     "GetDefaultPlaybackModeAndDevice got TS error on getting default mode:0x00001234\n"},
    {"getDefaultPlaybackDevice", "VoiceChat.GetDefaultPlaybackModeAndDevice()", "2 default nil", ""},
    {"getDefaultCaptureMode", "VoiceChat.GetDefaultCaptureModeAndDevice()", "0",
     "GetDefaultCaptureModeAndDevice got TS error on getting default mode:0x00001234\n"},
    {"getDefaultCaptureDevice", "VoiceChat.GetDefaultCaptureModeAndDevice()", "0",
     "GetDefaultCaptureModeAndDevice got TS error on getting default mode:0x00001234\n"},
    {"getDefaultCaptureDevice", "VoiceChat.GetDefaultCaptureDeviceOfMode('default')", "0",
     "GetDefaultCaptureDeviceOfMode got TS error on getting default mode:0x00001234\n"},
    {"getDefaultPlaybackDevice", "VoiceChat.GetDefaultPlaybackDeviceOfMode('default')", "0",
     "GetDefaultPlaybackDeviceOfMode TS error on getting default mode:0x00001234\n"},
    {"getCurrentPlayBackMode", "VoiceChat.GetCurrentPlaybackModeAndDevice()", "0",
     "GetCurrentPlaybackModeAndDevice got TS error when getting mode:0x00001234\n"},
    {"getCurrentPlaybackDeviceName", "VoiceChat.GetCurrentPlaybackModeAndDevice()", "2 default ???", ""},
    {"getCurrentCaptureMode", "VoiceChat.GetCurrentCaptureModeAndDevice()", "0",
     "GetCurrentCaptureModeAndDevice got TS error when getting mode:0x00001234\n"},
    {"getCurrentCaptureDeviceName", "VoiceChat.GetCurrentCaptureModeAndDevice()", "2 default ???", ""},
};

TEST_F(VoiceChatOperations, LibraryErrorsGiveTheirLinesWhileConnected)
{
    for (const ErrorCase& e : kErrors) {
        SCOPED_TRACE(std::string(e.function) + ": " + e.call);
        Reach(kConnected);
        C().fail(e.function, 0x1234);
        std::string printed;
        EXPECT_EQ(e.results, Run(std::string("return show(") + e.call + ")", &printed));
        EXPECT_EQ(e.line, printed);
        C().reset();
        EXPECT_EQ(0, C().outstanding());
        UnloadVoiceChatLibrary();
    }
}

TEST_F(VoiceChatOperations, ConnectWithoutAPortUses3000AndTheChannelPath)
{
    ASSERT_EQ(0u, LoadStandIn());
    const long calls = C().calls();
    EXPECT_EQ("1 1796", Run("return show(VoiceChat.Connect('Pilot', 'Wing', 'cpw', 'spw', 'voice.example'))"));
    EXPECT_EQ(calls, C().calls()) << "no library call without a handler";
    ASSERT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
    EXPECT_EQ("1 0", Run("return show(VoiceChat.Connect('Pilot', 'Wing', 'cpw', 'spw', 'voice.example'))"));
    const std::string identity = std::to_string(std::strlen(GetVoiceChatState().identity));
    EXPECT_EQ("voice.example:3000 nick=Pilot path=Wing chpw=cpw srvpw=spw identity=" + identity,
              std::string(C().last_connection()));
    C().wait_idle();
    PumpVoiceChatEvents(L);
    // The stand-in's script of a new connection.
    EXPECT_EQ("ConnectStatusChange(1,0) ConnectStatusChange(2,0) NewChannel(1,0) NewChannelCreated(2,0,1) "
              "ClientMove(1,0,2,0) ClientMove(2,0,2,0) TalkStatusChange(1,2) TalkStatusChange(0,2)",
              Events());
    // Disconnecting reports status 0; a new connection may then use another port.
    EXPECT_EQ("0", Run("return show(VoiceChat.Disconnect())"));
    C().wait_idle();
    PumpVoiceChatEvents(L);
    EXPECT_EQ("ConnectStatusChange(0,0)", Events());
    EXPECT_FALSE(IsVoiceChatConnected());
    EXPECT_EQ("0", Run("return show(VoiceChat.GetClientID())"));
    EXPECT_EQ("1 0", Run("return show(VoiceChat.Connect('Pilot', 'Lobby', '', '', 'other.example', 9987))"));
    EXPECT_EQ("other.example:9987 nick=Pilot path=Lobby chpw= srvpw= identity=" + identity,
              std::string(C().last_connection()));
    // Missing strings are argument errors (once the connected flag is down again).
    C().wait_idle();
    EXPECT_EQ("0", Run("return show(VoiceChat.Disconnect())"));
    C().wait_idle();
    PumpVoiceChatEvents(L);
    ASSERT_FALSE(IsVoiceChatConnected());
    EXPECT_NE(0, luaL_dostring(L, "VoiceChat.Connect('Pilot')"));
    EXPECT_NE(std::string::npos, std::string(lua_tostring(L, -1)).find("bad argument #2 to 'Connect'"));
    lua_settop(L, 0);
}

TEST_F(VoiceChatOperations, ChangeChannelJoinsTheTwoWords)
{
    Connect();
    Events();
    EXPECT_EQ("1 0", Run("return show(VoiceChat.ChangeChannel('', 0, 5))"));
    C().wait_idle();
    PumpVoiceChatEvents(L);
    EXPECT_EQ("ClientMove(1,2,5,0)", Events());
    EXPECT_EQ("1 0", Run("return show(VoiceChat.ChangeChannel('pw', 1, -1))"));
    C().wait_idle();
    PumpVoiceChatEvents(L);
    EXPECT_EQ("ClientMove(1,5,8589934591,0)", Events());
}

TEST_F(VoiceChatOperations, ClientIdsAreTruncatedToSixteenBits)
{
    Connect();
    // 65538.7 becomes 65538, then 2: the wingman.
    EXPECT_EQ("1 Wingman", Run("return show(VoiceChat.GetPlayerNameByID(65538.7))"));
    EXPECT_EQ("0", Run("return show(VoiceChat.MutePlayer(65538, true))"));
    EXPECT_EQ("1 true", Run("return show(VoiceChat.IsPlayerMuted(2))"));
    EXPECT_EQ("0", Run("return show(VoiceChat.MutePlayer(2, false))"));
    EXPECT_EQ("1 false", Run("return show(VoiceChat.IsPlayerMuted(2))"));
    std::string printed;
    EXPECT_EQ("0", Run("return show(VoiceChat.GetPlayerNameByID(7))", &printed));
    EXPECT_EQ("GetPlayerNameByID got TS error:0x00000102\n", printed);
}

TEST_F(VoiceChatOperations, PushToTalkAndMuteSetTheOwnProperties)
{
    ASSERT_EQ(0u, LoadStandIn());
    ASSERT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
    EXPECT_EQ("1 true", Run("return show(VoiceChat.IsPushedToTalk())"));  // starts at 0
    EXPECT_EQ("0", Run("return show(VoiceChat.PushToTalk(false))"));
    EXPECT_EQ("1 false", Run("return show(VoiceChat.IsPushedToTalk())"));
    EXPECT_EQ("0", Run("return show(VoiceChat.PushToTalk(true))"));
    EXPECT_EQ("1 true", Run("return show(VoiceChat.IsPushedToTalk())"));
    // Not connected: the flush fails and says so, the property is set all the same.
    std::string printed;
    EXPECT_EQ("0", Run("return show(VoiceChat.SetInputMuteStatus(true))", &printed));
    EXPECT_EQ("SetInputMuteStatus got TS error:0x00000101\n", printed);
    Connect();
    EXPECT_EQ("1 false", Run("return show(VoiceChat.IsPlayerListening(1))"));
    EXPECT_EQ("0", Run("return show(VoiceChat.SetInputMuteStatus(false))", &printed));
    EXPECT_EQ("", printed);
    EXPECT_EQ("1 true", Run("return show(VoiceChat.IsPlayerListening(1))"));
    EXPECT_EQ("0", Run("return show(VoiceChat.SetLocalTestMode(nil))"));
    EXPECT_EQ(0, C().local_test_mode(GetVoiceChatState().handler));
    EXPECT_EQ("0", Run("return show(VoiceChat.SetLocalTestMode(1))"));
    EXPECT_EQ(1, C().local_test_mode(GetVoiceChatState().handler));
    EXPECT_EQ(1, GetVoiceChatState().localTestMode);
}

TEST_F(VoiceChatOperations, DeviceTablesFollowTheLibrarysLists)
{
    EXPECT_EQ("1 0", Run("return show(#VoiceChat.GetPlaybackDevices())"));
    ASSERT_EQ(0u, LoadStandIn());
    const char* dump = R"(
        local function dump(t)
            local out = {}
            for _, mode in ipairs(t) do
                local d = {}
                for _, dev in ipairs(mode[3]) do d[#d + 1] = dev[1] .. '=' .. dev[2] end
                out[#out + 1] = mode[1] .. '/' .. mode[2] .. ':' .. table.concat(d, ',')
            end
            return table.concat(out, ';')
        end
        return dump(VoiceChat.%s())
    )";
    char chunk[1024];
    std::snprintf(chunk, sizeof(chunk), dump, "GetPlaybackDevices");
    EXPECT_EQ("default/default:Speakers=speakers,Headphones=headphones", Run(chunk));
    std::snprintf(chunk, sizeof(chunk), dump, "GetCaptureDevices");
    EXPECT_EQ("default/default:Built-in microphone=microphone,Headset microphone=headset", Run(chunk));
    C().fail("getCaptureDeviceList", 1);
    EXPECT_EQ("default/default:", Run(chunk));
    EXPECT_EQ(0, C().outstanding());

    // A mode without a default device.
    C().set_default_device_absent(1);
    EXPECT_EQ("2 default nil", Run("return show(VoiceChat.GetDefaultPlaybackModeAndDevice())"));
    EXPECT_EQ("2 default nil", Run("return show(VoiceChat.GetDefaultCaptureModeAndDevice())"));
    EXPECT_EQ("1 nil", Run("return show(VoiceChat.GetDefaultCaptureDeviceOfMode('default'))"));
    std::string printed;
    EXPECT_EQ("0", Run("return show(VoiceChat.GetDefaultPlaybackDeviceOfMode('nomode'))", &printed));
    EXPECT_EQ("GetDefaultPlaybackDeviceOfMode TS error on getting default mode:0x00000110\n", printed);
}

TEST_F(VoiceChatOperations, DevicesAreChosenAgainWhileInitialised)
{
    ASSERT_EQ(0u, LoadStandIn());
    ASSERT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
    EXPECT_EQ("1 0", Run("return show(VoiceChat.SetPlaybackDevice(nil, 'headphones'))"));
    EXPECT_EQ("2 default Headphones", Run("return show(VoiceChat.GetCurrentPlaybackModeAndDevice())"));
    // A table is no device id: the mode's default.
    EXPECT_EQ("1 0", Run("return show(VoiceChat.SetPlaybackDevice('default', {}))"));
    EXPECT_EQ("2 default Speakers", Run("return show(VoiceChat.GetCurrentPlaybackModeAndDevice())"));
    // A device the library does not have: closed, and the open's code answered.
    EXPECT_EQ("1 273", Run("return show(VoiceChat.SetPlaybackDevice('default', 'none'))"));
    std::string printed;
    EXPECT_EQ("0", Run("return show(VoiceChat.GetCurrentPlaybackModeAndDevice())", &printed));
    EXPECT_EQ("GetCurrentPlaybackModeAndDevice got TS error when getting mode:0x00000112\n", printed);
    // A number counts as a device id.
    EXPECT_EQ("1 273", Run("return show(VoiceChat.SetCaptureDevice('default', 12))"));
    EXPECT_NE(0, luaL_dostring(L, "VoiceChat.SetCaptureDevice()"));
    EXPECT_NE(std::string::npos, std::string(lua_tostring(L, -1)).find("bad argument #1 to 'SetCaptureDevice'"));
    lua_settop(L, 0);
}

}  // namespace
