/*
 * Creates and closes the game's Lua state under different settings and checks what scripts and C++
 * can see afterwards. The settings are process-wide: the VR switches, the UI toolkit, the state's
 * contents and the registrar list. CreateLuaState reads them, so a test sets them first, creates
 * the state, and puts them back for the tests that follow. Small native functions with distinct
 * answers, and openers that log their calls, make the order and the result of the setup visible.
 */
#include "luatest.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

TEST_F(LuaTest, GlobalsOfTheEngine) {
    // Creation must hand over an empty stack; callers count positions from there.
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Eval("return type(Platform) .. ':' .. Platform"), "string:MacOS");
    EXPECT_EQ(Eval("return type(Subplatform) .. ':' .. Subplatform .. '|'"), "string:|");
    EXPECT_EQ(Eval("return type(Subsubplatform) .. ':' .. Subsubplatform .. '|'"), "string:|");
    // The type is joined to the value, so the number 3 passes and the string "3" would not.
    EXPECT_EQ(Eval("return type(KR_VERSION) .. KR_VERSION"), "number3");
    EXPECT_EQ(Eval("return type(KR_API_VERSION) .. KR_API_VERSION"), "number11");
    EXPECT_TRUE(g_luaArchiveMode);
}

// Not based on the fixture, whose SetUp would create a state before the switches are set.
TEST(LuaStateCreation, SubplatformFollowsTheVRSwitches) {
    struct Case {
        int vr, fake;
        const char* expected;
    };
    // The fake switch counts only while VR is on: 0, 1 gives the same as 0, 0, while 1, 1 gives
    // "SimulatedVR" and 1, 0 gives "Rift".
    for (Case c : {Case{0, 0, ""}, Case{0, 1, ""}, Case{1, 1, "SimulatedVR"}, Case{1, 0, "Rift"}}) {
        g_luaVRMode = c.vr;
        g_luaFakeVRMode = c.fake;
        lua_State* L = CreateLuaState();
        lua_getglobal(L, "Subplatform");
        // Compared before the close, because the text belongs to the state.
        EXPECT_STREQ(lua_tostring(L, -1), c.expected);
        CloseLuaState(L);
    }
    // Later tests create states too and would otherwise inherit the last row.
    g_luaVRMode = g_luaFakeVRMode = 0;
}

TEST_F(LuaTest, TablesClassesAndFunctionsOpened) {
    for (const char* name : {"gvector", "quaternion", "math3d", "bit", "Timer", "EventBuffer"})
        EXPECT_EQ(Eval(std::string("return type(") + name + ")"), "table") << name;
    for (const char* name : {"KillAllTimers", "ResetIup", "_TRACEBACK"})
        EXPECT_EQ(Eval(std::string("return type(") + name + ")"), "function") << name;
    EXPECT_EQ(Eval("return _TRACEBACK == debug.traceback"), "true");
    // The answer is 0 with or without an argument; joined, the two calls read "00".
    EXPECT_EQ(Eval("return os.clock_gettime() .. os.clock_gettime(5)"), "00");
}

namespace {
// Answer and Other return different numbers, 42 and 7, so a sum tells which of them were reached.
int Answer(lua_State* L) {
    lua_pushnumber(L, 42);
    return 1;
}
int Other(lua_State* L) {
    lua_pushnumber(L, 7);
    return 1;
}
}  // namespace

TEST_F(LuaTest, RegisterLuaFunctionCreatesAMissingTableOnce) {
    // Registration has to be stack neutral; this value shows whether it pops or leaves too much.
    lua_pushnumber(L, 1);  // something on the stack that must stay
    RegisterLuaFunction(L, "NewTable", "A", Answer);
    // Keeps a second reference to the first table, so that a replacement by the next registration
    // would be noticed.
    Run("saved = NewTable");
    RegisterLuaFunction(L, "NewTable", "B", Other);
    // A null table name makes the function a global.
    RegisterLuaFunction(L, nullptr, "GlobalAnswer", Answer);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(Eval("return saved == NewTable"), "true");
    // 42 + 7 + 42 = 91.
    EXPECT_EQ(Eval("return NewTable.A() + NewTable.B() + GlobalAnswer()"), "91");
    // An existing table is used as it is.
    RegisterLuaFunction(L, "gvector", "Extra", Answer);
    EXPECT_EQ(Eval("return gvector.Extra()"), "42");
}

// Records are added before any state exists. Creating one registers them, and after the close the
// list is empty, so a later state does not register them again.
TEST(LuaStateCreation, RegistrarRecordsAreRegisteredAndFreed) {
    LuaRegistrar::Add("RegTable", "F", Answer);
    LuaRegistrar::Add(nullptr, "RegGlobal", Other);
    ASSERT_NE(LuaRegistrar::s_head, nullptr);
    EXPECT_STREQ(LuaRegistrar::s_head->funcName, "RegGlobal");  // newest first
    lua_State* L = CreateLuaState();
    ASSERT_EQ(luaL_dostring(L, "return RegTable.F() + RegGlobal()"), 0);
    // RegTable.F gives 42 and RegGlobal gives 7.
    EXPECT_EQ(lua_tonumber(L, -1), 49);
    CloseLuaState(L);
    EXPECT_EQ(LuaRegistrar::s_head, nullptr);
    // A null state only frees the list.
    LuaRegistrar::Add(nullptr, "X", Answer);
    CloseLuaState(nullptr);
    EXPECT_EQ(LuaRegistrar::s_head, nullptr);
}

namespace {
std::vector<std::string> g_uiCalls;
// Each call makes a new table, so a reset can be recognized by iup no longer being the same
// object. Setting the global also pops the table, which keeps the stack level.
void FakeOpen(lua_State* L) {
    g_uiCalls.push_back("open");
    lua_newtable(L);
    lua_setglobal(L, "iup");
}
void FakeClose() { g_uiCalls.push_back("close"); }
}  // namespace

TEST(LuaStateCreation, ResetIupReplacesOnlyIup) {
    g_uiCalls.clear();
    // The toolkit has to be in place first, because creating the state already calls its open
    // function.
    SetLuaUIToolkit({FakeOpen, FakeClose});
    lua_State* L = CreateLuaState();
    g_luaState = L;
    EXPECT_EQ(g_uiCalls, std::vector<std::string>{"open"});
    // The old values are kept in globals and compared by identity: iup must be a different table,
    // while gvector and the script's OnIdle must be the very same objects.
    ASSERT_EQ(luaL_dostring(L,
                            "old = iup; oldG = gvector; OnIdle = function() end; oldIdle = OnIdle\n"
                            "ResetIup()\n"
                            "return tostring(iup ~= old and type(iup) == 'table' and gvector == oldG and "
                            "OnIdle == oldIdle)"),
              0);
    EXPECT_STREQ(lua_tostring(L, -1), "true");
    // The old toolkit is closed before the new one is opened.
    EXPECT_EQ(g_uiCalls, (std::vector<std::string>{"open", "close", "open"}));
    CloseLuaState(L);
    g_luaState = nullptr;
    EXPECT_EQ(g_uiCalls.back(), "close");
    // With null functions the states of later tests no longer call the fakes.
    SetLuaUIToolkit({nullptr, nullptr});
}

TEST(LuaStateCreation, CloseRunsOnTerminateThroughTheProtectedCall) {
    lua_State* L = CreateLuaState();
    std::string out = CaptureStdout([&] { CloseLuaState(L); });
    EXPECT_EQ(out, "");  // nothing defined, nothing printed

    L = CreateLuaState();
    // The function prints first and then fails, so the output shows both that it ran and that its
    // error was caught and reported with a traceback. An unprotected error would end the program.
    ASSERT_EQ(luaL_dostring(L, "function OnTerminate() print('bye'); error('late') end"), 0);
    out = CaptureStdout([&] { CloseLuaState(L); });
    EXPECT_EQ(out.rfind("bye\n", 0), 0u) << out;
    EXPECT_NE(out.find("late"), std::string::npos);
    EXPECT_NE(out.find("stack traceback:"), std::string::npos);
}

namespace {
// One entry per opener call, such as "manager[OE]": its name and the probed globals that existed
// at that moment.
std::vector<std::string> g_openOrder;
// What an opener sees of the state when it runs: which of the probed globals exist.
std::string Seen(lua_State* L) {
    std::string seen;
    for (const char* name : {"OE", "zrinterface", "SpeechToText", "zrnet", "Timer"}) {
        lua_getglobal(L, name);
        if (!lua_isnil(L, -1)) seen += std::string(seen.empty() ? "" : ",") + name;
        // Each probe pops its value again, so looking does not alter the stack the opener gets.
        lua_pop(L, 1);
    }
    return seen;
}
// The hooks are plain function pointers that receive only the state, so the number that tells the
// openers apart is a template argument. Opener 2 also creates OE and opener 5 creates zrnet, which
// later entries then list.
template <int N>
void Opener(lua_State* L) {
    static const char* const kNames[] = {"joystick", "utilities", "objects", "manager", "inventory", "network", "ini"};
    g_openOrder.push_back(std::string(kNames[N]) + "[" + Seen(L) + "]");
    if (N == 2) {
        static const luaL_Reg kOE[] = {{"F", Answer}, {nullptr, nullptr}};
        luaL_register(L, "OE", kOE);  // left on the stack, as openers may
    }
    if (N == 5) {
        static const luaL_Reg kNet[] = {{"F", Answer}, {nullptr, nullptr}};
        luaL_register(L, "zrnet", kNet);
    }
}
}  // namespace

TEST(LuaStateCreation, HandedOverTablesOpenInTheirOrder) {
    static const luaL_Reg kInterface[] = {{"A", Answer}, {"B", Other}, {nullptr, nullptr}};
    static const luaL_Reg kSound[] = {{"Play", Answer}, {nullptr, nullptr}};
    static const luaL_Reg kGame[] = {{"G1", Answer}, {"G2", Other}, {nullptr, nullptr}};
    static const luaL_Reg kOE[] = {{"Temp", Other}, {nullptr, nullptr}};
    static const luaL_Reg kEmpty[] = {{nullptr, nullptr}};
    static const luaL_Reg kGameLate[] = {{"G3", Answer}, {nullptr, nullptr}};
    // Game appears twice to show that a second group adds to the table instead of replacing it,
    // and OE names a table that an opener has already made.
    static const LuaFunctionGroup kGroups[] = {
        {nullptr, kLuaStateGlobalFunctions}, {"Game", kGame}, {"OE", kOE}, {"VoiceChat", kEmpty}, {"Game", kGameLate}};
    LuaStateContents contents;
    contents.openJoystick = Opener<0>;
    contents.openUtilities = Opener<1>;
    contents.openObjectEngine = Opener<2>;
    contents.openObjectManager = Opener<3>;
    // Only slots 0 and 2 are filled; they turn up as zrinterface and zrsound in the counts below.
    contents.interfaceTables[0] = kInterface;
    contents.interfaceTables[2] = kSound;
    contents.openInventory = Opener<4>;
    contents.openNetwork = Opener<5>;
    contents.openIniAndHashes = Opener<6>;
    contents.singleFunctions = kGroups;
    // Must equal the number of entries in kGroups, as the array has no end marker.
    contents.singleFunctionGroups = 5;
    g_openOrder.clear();
    SetLuaStateContents(contents);
    lua_State* L = CreateLuaState();
    // The contents are emptied at once; the state just made keeps its functions, which the calls
    // below use.
    SetLuaStateContents({});

    // The openers in their order, the eight interface tables between the object manager and
    // the inventory, the classes after the network.
    EXPECT_EQ(g_openOrder, (std::vector<std::string>{"joystick[]", "utilities[]", "objects[]", "manager[OE]",
                                                     "inventory[OE,zrinterface,SpeechToText]",
                                                     "network[OE,zrinterface,SpeechToText]",
                                                     "ini[OE,zrinterface,SpeechToText,zrnet]"}));
    // The objects opener left its table on the stack, yet nothing remains after creation.
    EXPECT_EQ(lua_gettop(L), 0);
    // Counts the entries of each table, or gives the type when there is none. OE=2 is F from the
    // opener plus Temp from the group. The sum at the end is 42 + 7 + 42 + 7 + 42 = 140.
    const char* check =
        "local n = {}\n"
        "for _, t in ipairs({'zrinterface', 'zrrender', 'zrsound', 'SharedPreferences', 'Analytics', 'OVR',\n"
        "                    'TextToSpeech', 'SpeechToText', 'OE', 'Game', 'zrnet'}) do\n"
        "  local c = 0\n"
        "  if type(_G[t]) == 'table' then for _ in pairs(_G[t]) do c = c + 1 end else c = type(_G[t]) end\n"
        "  n[#n + 1] = t .. '=' .. c\n"
        "end\n"
        "return table.concat(n, ' ') .. ' VoiceChat=' .. type(VoiceChat) .. ' ' .. type(KillAllTimers) ..\n"
        "       ' ' .. zrinterface.A() + zrinterface.B() + zrsound.Play() + OE.Temp() + Game.G3()";
    ASSERT_EQ(luaL_dostring(L, check), 0) << lua_tostring(L, -1);
    // An empty list opens an empty table in its place; single functions join the tables
    // the openers made; an empty group creates no table.
    EXPECT_STREQ(lua_tostring(L, -1),
                 "zrinterface=2 zrrender=0 zrsound=1 SharedPreferences=0 Analytics=0 OVR=0 TextToSpeech=0 "
                 "SpeechToText=0 OE=2 Game=3 zrnet=1 VoiceChat=nil function 140");
    CloseLuaState(L);

    // Without contents the state still has its own two global functions and the empty tables.
    L = CreateLuaState();
    ASSERT_EQ(luaL_dostring(L, "return type(ResetIup) .. type(KillAllTimers) .. type(OVR) .. type(Game)"), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "functionfunctiontablenil");
    CloseLuaState(L);
}

// The state's edge cases, one row each: what a script or the test sees afterwards.
TEST(LuaStateCreation, EdgeCases) {
    // run is a plain function pointer, so the lambdas in the rows cannot capture anything.
    struct Case {
        const char* name;
        std::string (*run)();
        const char* expected;
    };
    auto subplatform = [](int vr, int fake) {
        g_luaVRMode = vr;
        g_luaFakeVRMode = fake;
        lua_State* L = CreateLuaState();
        // The switches matter only during creation and are reset before anything can fail.
        g_luaVRMode = g_luaFakeVRMode = 0;
        luaL_dostring(L, "return type(Subplatform) .. ':' .. tostring(Subplatform)");
        std::string out = lua_tostring(L, -1);
        CloseLuaState(L);
        return out;
    };
    // A static variable can be used inside the rows' lambdas without being captured, which keeps
    // them convertible to function pointers.
    static auto s_subplatform = subplatform;
    const Case cases[] = {
        {"VR off", [] { return s_subplatform(0, 0); }, "string:"},
        {"VR off, fake VR on", [] { return s_subplatform(0, 1); }, "string:"},
        {"VR and fake VR on", [] { return s_subplatform(1, 1); }, "string:SimulatedVR"},
        {"VR on, fake VR off", [] { return s_subplatform(1, 0); }, "string:Rift"},
        {"registering makes a new table and reuses it",
         [] {
             lua_State* L = CreateLuaState();
             RegisterLuaFunction(L, "Fresh", "A", [](lua_State* S) { lua_pushnumber(S, 1); return 1; });
             luaL_dostring(L, "first = Fresh");
             RegisterLuaFunction(L, "Fresh", "B", [](lua_State* S) { lua_pushnumber(S, 2); return 1; });
             luaL_dostring(L, "return tostring(first == Fresh) .. ' ' .. Fresh.A() + Fresh.B()");
             // The leading 1 is the stack height: just the returned string, with nothing left
             // behind by the two registrations.
             std::string out = std::to_string(lua_gettop(L)) + " " + lua_tostring(L, -1);
             CloseLuaState(L);
             return out;
         },
         "1 true 3"},
        {"closing without OnTerminate prints nothing",
         [] {
             lua_State* L = CreateLuaState();
             return "[" + CaptureStdout([&] { CloseLuaState(L); }) + "]";
         },
         "[]"},
        {"closing a null state frees the registrar list",
         [] {
             LuaRegistrar::Add("T", "F", [](lua_State*) { return 0; });
             LuaRegistrar::Add(nullptr, "G", [](lua_State*) { return 0; });
             CloseLuaState(nullptr);
             return std::string(LuaRegistrar::s_head ? "kept" : "freed");
         },
         "freed"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

namespace {
lua_State* NoState() { return nullptr; }
}  // namespace

// Without a state nothing can run: the program stops with its line in the log and status 1.
TEST(LuaStateCreationDeathTest, AStateThatCannotBeMadeStopsTheProgram) {
    // mkstemp replaces the X characters in place, so path points into name's buffer and name must
    // stay unchanged while path is used.
    std::string name = ::testing::TempDir() + "luastate-stdout-XXXXXX";
    char* path = name.data();
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the file is needed; the child opens it again by path.
    close(fd);
    // The statement runs in a child process, so the redirected output and the replaced
    // g_luaNewState do not reach this one. The pattern is matched against the child's standard
    // error, while standard output goes to the file read below.
    EXPECT_EXIT(
        {
            if (!std::freopen(path, "w", stdout)) std::abort();
            g_luaNewState = NoState;
            CreateLuaState();
        },
        ::testing::ExitedWithCode(1), "Lua state could not be created");
    std::FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char line[128] = {};
    EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    std::remove(path);
    EXPECT_STREQ(line, "Lua state could not be created\n");
    // Confirms that the parent still creates real states.
    EXPECT_EQ(g_luaNewState, &luaL_newstate);
}
