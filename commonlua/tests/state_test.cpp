#include "luatest.h"

#include <vector>

TEST_F(LuaTest, GlobalsOfTheEngine) {
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Eval("return type(Platform) .. ':' .. Platform"), "string:MacOS");
    EXPECT_EQ(Eval("return type(Subplatform) .. ':' .. Subplatform .. '|'"), "string:|");
    EXPECT_EQ(Eval("return type(Subsubplatform) .. ':' .. Subsubplatform .. '|'"), "string:|");
    EXPECT_EQ(Eval("return type(KR_VERSION) .. KR_VERSION"), "number3");
    EXPECT_EQ(Eval("return type(KR_API_VERSION) .. KR_API_VERSION"), "number11");
    EXPECT_TRUE(g_luaArchiveMode);
}

TEST(LuaStateCreation, SubplatformFollowsTheVRSwitches) {
    struct Case {
        int vr, fake;
        const char* expected;
    };
    for (Case c : {Case{0, 0, ""}, Case{0, 1, ""}, Case{1, 1, "SimulatedVR"}, Case{1, 0, "Rift"}}) {
        g_luaVRMode = c.vr;
        g_luaFakeVRMode = c.fake;
        lua_State* L = CreateLuaState();
        lua_getglobal(L, "Subplatform");
        EXPECT_STREQ(lua_tostring(L, -1), c.expected);
        CloseLuaState(L);
    }
    g_luaVRMode = g_luaFakeVRMode = 0;
}

TEST_F(LuaTest, TablesClassesAndFunctionsOpened) {
    for (const char* name : {"gvector", "quaternion", "math3d", "bit", "Timer", "EventBuffer"})
        EXPECT_EQ(Eval(std::string("return type(") + name + ")"), "table") << name;
    for (const char* name : {"KillAllTimers", "ResetIup", "_TRACEBACK"})
        EXPECT_EQ(Eval(std::string("return type(") + name + ")"), "function") << name;
    EXPECT_EQ(Eval("return _TRACEBACK == debug.traceback"), "true");
    EXPECT_EQ(Eval("return os.clock_gettime() .. os.clock_gettime(5)"), "00");
}

namespace {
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
    lua_pushnumber(L, 1);  // something on the stack that must stay
    RegisterLuaFunction(L, "NewTable", "A", Answer);
    Run("saved = NewTable");
    RegisterLuaFunction(L, "NewTable", "B", Other);
    RegisterLuaFunction(L, nullptr, "GlobalAnswer", Answer);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(Eval("return saved == NewTable"), "true");
    EXPECT_EQ(Eval("return NewTable.A() + NewTable.B() + GlobalAnswer()"), "91");
    // An existing table is used as it is.
    RegisterLuaFunction(L, "gvector", "Extra", Answer);
    EXPECT_EQ(Eval("return gvector.Extra()"), "42");
}

TEST(LuaStateCreation, RegistrarRecordsAreRegisteredAndFreed) {
    LuaRegistrar::Add("RegTable", "F", Answer);
    LuaRegistrar::Add(nullptr, "RegGlobal", Other);
    ASSERT_NE(LuaRegistrar::s_head, nullptr);
    EXPECT_STREQ(LuaRegistrar::s_head->funcName, "RegGlobal");  // newest first
    lua_State* L = CreateLuaState();
    ASSERT_EQ(luaL_dostring(L, "return RegTable.F() + RegGlobal()"), 0);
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
void FakeOpen(lua_State* L) {
    g_uiCalls.push_back("open");
    lua_newtable(L);
    lua_setglobal(L, "iup");
}
void FakeClose() { g_uiCalls.push_back("close"); }
}  // namespace

TEST(LuaStateCreation, ResetIupReplacesOnlyIup) {
    g_uiCalls.clear();
    SetLuaUIToolkit({FakeOpen, FakeClose});
    lua_State* L = CreateLuaState();
    g_luaState = L;
    EXPECT_EQ(g_uiCalls, std::vector<std::string>{"open"});
    ASSERT_EQ(luaL_dostring(L,
                            "old = iup; oldG = gvector; OnIdle = function() end; oldIdle = OnIdle\n"
                            "ResetIup()\n"
                            "return tostring(iup ~= old and type(iup) == 'table' and gvector == oldG and "
                            "OnIdle == oldIdle)"),
              0);
    EXPECT_STREQ(lua_tostring(L, -1), "true");
    EXPECT_EQ(g_uiCalls, (std::vector<std::string>{"open", "close", "open"}));
    CloseLuaState(L);
    g_luaState = nullptr;
    EXPECT_EQ(g_uiCalls.back(), "close");
    SetLuaUIToolkit({nullptr, nullptr});
}

TEST(LuaStateCreation, CloseRunsOnTerminateThroughTheProtectedCall) {
    lua_State* L = CreateLuaState();
    std::string out = CaptureStdout([&] { CloseLuaState(L); });
    EXPECT_EQ(out, "");  // nothing defined, nothing printed

    L = CreateLuaState();
    ASSERT_EQ(luaL_dostring(L, "function OnTerminate() print('bye'); error('late') end"), 0);
    out = CaptureStdout([&] { CloseLuaState(L); });
    EXPECT_EQ(out.rfind("bye\n", 0), 0u) << out;
    EXPECT_NE(out.find("late"), std::string::npos);
    EXPECT_NE(out.find("stack traceback:"), std::string::npos);
}
