#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "voicechat/tests/voicechattestsupport.h"

namespace {

std::string WorkingDirectory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

using VoiceChatLoader = VoiceChatFixture;

TEST_F(VoiceChatLoader, WithoutTheLibraryBothLinesAndCodeOneAndTheDirectoryStays)
{
    // The test program's folder has no drivers/zrvc.so.
    const std::string before = WorkingDirectory();
    std::string printed;
    EXPECT_EQ("1 1", Run("return show(VoiceChat.Load())", &printed));
    EXPECT_EQ(before, WorkingDirectory());
    EXPECT_EQ(nullptr, GetVoiceChatState().library);
    const std::string expected = "Error loading ./zrvc.so\ndlerror = '" + VoiceChatDriversFolder() +
                                 "/zrvc.so: cannot open shared object file: No such file or directory'\n";
    EXPECT_EQ(expected, printed);
    // A failed load is tried again by the next call.
    EXPECT_EQ("1 1", Run("return show(VoiceChat.Initialize())", &printed));
    EXPECT_NE(std::string::npos, printed.find("Error loading ./zrvc.so\n"));
}

struct Variant {
    const char* folder;
    int missing;
    const char* first;
};

TEST_F(VoiceChatLoader, ALibraryLackingNamesIsRejectedAndClosedAgain)
{
    for (const Variant& v : {Variant{VOICECHAT_LACKS_ONE, 1, "ts3client_requestFileInfo"},
                             Variant{VOICECHAT_LACKS_TWO, 2, "ts3client_logMessage"}}) {
        SCOPED_TRACE(v.folder);
        testing::internal::CaptureStdout();
        EXPECT_EQ(1u, LoadVoiceChatLibraryFrom(v.folder));
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ("Error looking up function pointers: failed " + std::to_string(v.missing) + " times, first fail is " +
                      v.first + " (and lib is current (3)!)\n",
                  printed);
        EXPECT_EQ(nullptr, GetVoiceChatState().library);
        const std::string path = std::string(v.folder) + "/zrvc.so";
        EXPECT_EQ(nullptr, dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) << "left open";
    }
}

// The names a library in the folder exports (nm -D), or nullopt when nm cannot run.
std::optional<std::set<std::string>> ExportedNames(const std::string& folder)
{
    const std::string command = "nm -D --defined-only '" + folder + "/zrvc.so' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::set<std::string> names;
    char line[1024];
    while (fgets(line, sizeof line, pipe)) {
        // value type name
        std::istringstream fields(line);
        std::string value, type, name;
        if (fields >> value >> type >> name)
            names.insert(name);
    }
    if (pclose(pipe) != 0)
        return std::nullopt;
    return names;
}

// The stand-in and its variants export the binding list's names and the test controls, and no
// C++ name of their own code or of the library templates it instantiates.
TEST(VoiceChatStandIn, ExportsOnlyTheInterface)
{
    std::set<std::string> interface;
#define ZRVC_NAME(name) interface.insert("ts3client_" #name);
    ZRVC_BINDING_LIST(ZRVC_NAME, ZRVC_NAME)
#undef ZRVC_NAME
    ASSERT_EQ(143u, interface.size());
    for (const Variant& v : {Variant{VOICECHAT_DRIVERS, 0, ""}, Variant{VOICECHAT_LACKS_ONE, 1, "ts3client_requestFileInfo"},
                             Variant{VOICECHAT_LACKS_TWO, 2, "ts3client_logMessage"}}) {
        SCOPED_TRACE(v.folder);
        const std::optional<std::set<std::string>> exported = ExportedNames(v.folder);
        if (!exported)
            GTEST_SKIP() << "nm could not list the library's names";
        std::set<std::string> missing, others;
        for (const std::string& name : interface)
            if (!exported->count(name))
                missing.insert(name);
        for (const std::string& name : *exported)
            if (!interface.count(name) && name.rfind("zrvc_test_", 0) != 0)
                others.insert(name);
        EXPECT_EQ(std::set<std::string>{}, others);
        EXPECT_EQ(size_t(v.missing), missing.size());
        if (v.missing)
            EXPECT_TRUE(missing.count(v.first));
        EXPECT_TRUE(exported->count("zrvc_test_reset"));
    }
}

TEST_F(VoiceChatLoader, LoadingBindsEverythingAndHandsOverTheElevenEntries)
{
    C();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, LoadVoiceChatLibraryFrom(VOICECHAT_DRIVERS));
    EXPECT_EQ("initClientLib returned 0\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, C().initialised());

    const VoiceChatFunctions& fn = GetVoiceChatState().fn;
    const auto* slots = reinterpret_cast<void* const*>(&fn);
    static_assert(sizeof(VoiceChatFunctions) == 143 * sizeof(void*));
    for (int i = 0; i < 143; ++i)
        EXPECT_NE(nullptr, slots[i]) << i;
    EXPECT_EQ(dlsym(GetVoiceChatState().library, "ts3client_setTransferSpeedLimit"), slots[142]);

    const ZrvcCallbackRecord& record = GetVoiceChatCallbackRecord();
    const int set[] = {0, 2, 3, 4, 9, 10, 11, 19, 20, 22, 40};
    for (int i = 0; i < ZRVC_CB_COUNT; ++i) {
        const bool expected = std::find(std::begin(set), std::end(set), i) != std::end(set);
        EXPECT_EQ(expected, record.entry[i] != nullptr) << "entry " << i;
    }
    // Entry 40 takes its arguments and does nothing.
    reinterpret_cast<zrvc_onUserLoggingMessageEvent>(record.entry[40])("text", 1, "channel", 1, "time", "line");
    EXPECT_EQ(0, PumpVoiceChatEvents(L));

    // A second load does nothing.
    const long calls = C().calls();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, LoadVoiceChatLibrary());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(calls, C().calls());
}

TEST_F(VoiceChatLoader, AFailedInitialisationIsPrintedAndStillAnswersZero)
{
    C().fail("initClientLib", 0x1234);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, LoadVoiceChatLibraryFrom(VOICECHAT_DRIVERS));
    EXPECT_EQ("initClientLib returned 4660\n", testing::internal::GetCapturedStdout());
    EXPECT_NE(nullptr, GetVoiceChatState().library);
    // Later calls answer the library's own codes.
    std::string printed;
    EXPECT_EQ("1 3", Run("return show(VoiceChat.Initialize())", &printed));
    EXPECT_EQ("1 false", Run("return show(VoiceChat.IsInitialized())"));
}

TEST_F(VoiceChatLoader, WithAHandlerLoadingAnswersZeroAtOnce)
{
    ASSERT_EQ(0u, LoadStandIn());
    ASSERT_EQ(0u, InitializeVoiceChat(nullptr, nullptr, nullptr, nullptr));
    const long calls = C().calls();
    EXPECT_EQ(0u, LoadVoiceChatLibraryFrom("/nonexistent"));
    EXPECT_EQ(0u, InitializeVoiceChat(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(calls, C().calls());
}

TEST_F(VoiceChatLoader, UnloadingForgetsPendingEventsAndEverythingButTheTestMode)
{
    Connect();
    ASSERT_EQ("0", Run("return show(VoiceChat.SetLocalTestMode(true))"));
    EXPECT_EQ(1, C().local_test_mode(GetVoiceChatState().handler));
    const ZrvcCallbackRecord& record = GetVoiceChatCallbackRecord();
    for (int i = 0; i < 5; ++i)
        reinterpret_cast<zrvc_onServerStopEvent>(record.entry[ZRVC_CB_onServerStopEvent])(1, "bye");
    Events();

    EXPECT_EQ("0", Run("return show(VoiceChat.Uninitialize())"));
    const VoiceChatState& state = GetVoiceChatState();
    EXPECT_EQ(nullptr, state.library);
    EXPECT_EQ(0u, state.handler);
    EXPECT_EQ(nullptr, state.identity);
    EXPECT_EQ(1, state.localTestMode);
    EXPECT_EQ(nullptr, state.fn.freeMemory);
    EXPECT_FALSE(IsVoiceChatConnected());
    EXPECT_EQ(0, C().initialised());
    EXPECT_EQ(0, C().handlers());
    EXPECT_EQ(0, C().outstanding());
    EXPECT_EQ(0, PumpVoiceChatEvents(L));
    EXPECT_EQ("", Events());

    // Unloading twice does nothing; loading again starts with an empty ring.
    EXPECT_EQ("0", Run("return show(VoiceChat.Uninitialize())"));
    ASSERT_EQ(0u, LoadStandIn());
    EXPECT_EQ(0, PumpVoiceChatEvents(L));
    EXPECT_EQ("1 false", Run("return show(VoiceChat.IsInitialized())"));
}

// ---- initialisation ----

using VoiceChatInitialize = VoiceChatFixture;

TEST_F(VoiceChatInitialize, WithoutArgumentsTheDefaultDevicesOfTheDefaultModesOpen)
{
    ASSERT_EQ(0u, LoadStandIn());
    EXPECT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
    EXPECT_EQ(1, C().handlers());
    EXPECT_EQ("2 default Speakers", Run("return show(VoiceChat.GetCurrentPlaybackModeAndDevice())"));
    EXPECT_EQ("2 default Built-in microphone", Run("return show(VoiceChat.GetCurrentCaptureModeAndDevice())"));
    ASSERT_NE(nullptr, GetVoiceChatState().identity);
    EXPECT_EQ(0, std::strncmp(GetVoiceChatState().identity, "identity-", 9));
    EXPECT_EQ(0, C().outstanding());
}

TEST_F(VoiceChatInitialize, TheDeviceIdsArgumentsTwoAndFourChooseTheDevices)
{
    ASSERT_EQ(0u, LoadStandIn());
    EXPECT_EQ("1 0", Run("return show(VoiceChat.Initialize('x', 'headphones', 'y', 'headset'))"));
    EXPECT_EQ("2 default Headphones", Run("return show(VoiceChat.GetCurrentPlaybackModeAndDevice())"));
    EXPECT_EQ("2 default Headset microphone", Run("return show(VoiceChat.GetCurrentCaptureModeAndDevice())"));
}

TEST_F(VoiceChatInitialize, TheIdentityIsKeptToAtMost1023Characters)
{
    for (const auto& [given, kept] : {std::pair{5, 5}, std::pair{1023, 1023}, std::pair{1024, 1023}, std::pair{4000, 1023}}) {
        SCOPED_TRACE(given);
        ASSERT_EQ(0u, LoadStandIn());
        C().set_identity_length(given);
        ASSERT_EQ(0u, InitializeVoiceChat(nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(nullptr, GetVoiceChatState().identity);
        EXPECT_EQ(size_t(kept), std::strlen(GetVoiceChatState().identity));
        EXPECT_EQ(0, C().outstanding());
        UnloadVoiceChatLibrary();
    }
}

// The program may end while the library still reports: its threads are stopped and joined
// before its state goes.
TEST_F(VoiceChatInitialize, TheProgramMayEndWhileConnected)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ZrvcTestControls::Get().set_emitters(4, 1000000);
            LoadVoiceChatLibraryFrom(VOICECHAT_DRIVERS);
            InitializeVoiceChat(nullptr, nullptr, nullptr, nullptr);
            lua_State* state = luaL_newstate();
            RegisterVoiceChatLuaFunctions(state);
            luaL_dostring(state, "VoiceChat.Connect('Pilot', 'Wing', '', '', 'voice.example')");
            while (!IsVoiceChatConnected())
                PumpVoiceChatEvents(nullptr);
            lua_close(state);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

struct InitFailure {
    const char* function;
    const char* lua;         // the VoiceChat.Initialize call
    const char* result;      // what it answers
    int handlersLeft;        // connection handlers alive in the library afterwards
    bool initialised;        // VoiceChat.IsInitialized afterwards
};

TEST_F(VoiceChatInitialize, FailuresLeaveNoHandlerExceptAMissingMicrophone)
{
    const InitFailure cases[] = {
        {"spawnNewServerConnectionHandler", "VoiceChat.Initialize()", "1 4660", 0, false},
        {"openPlaybackDevice", "VoiceChat.Initialize()", "1 4660", 0, false},
        {"createIdentity", "VoiceChat.Initialize()", "1 4660", 0, false},
        {"openCaptureDevice", "VoiceChat.Initialize()", "1 0", 1, true},
        // A list that cannot be had is skipped.
        {"getPlaybackModeList", "VoiceChat.Initialize()", "1 0", 1, true},
        {"getCaptureDeviceList", "VoiceChat.Initialize()", "1 0", 1, true},
        // No default mode: the library's own default is used.
        {"getDefaultPlayBackMode", "VoiceChat.Initialize()", "1 0", 1, true},
        // The library's own code for a device it does not have.
        {nullptr, "VoiceChat.Initialize(nil, 'nothing')", "1 273", 0, false},
    };
    for (const InitFailure& c : cases) {
        SCOPED_TRACE(c.function ? c.function : c.lua);
        ASSERT_EQ(0u, LoadStandIn());
        if (c.function)
            C().fail(c.function, 0x1234);
        EXPECT_EQ(c.result, Run(std::string("return show(") + c.lua + ")"));
        EXPECT_EQ(c.handlersLeft, C().handlers());
        EXPECT_EQ(c.initialised ? "1 true" : "1 false", Run("return show(VoiceChat.IsInitialized())"));
        C().reset();
        // Voice chat can be initialised again after a failure.
        EXPECT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
        UnloadVoiceChatLibrary();
        EXPECT_EQ(0, C().outstanding());
    }
}

}  // namespace
