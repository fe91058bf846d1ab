// The sample login script's reading of the network client's notices: the text of kinds 35,
// 1 and 60 starts the body, that of kind 4 (connection closed or timed out) follows a bool.
#include <gtest/gtest.h>

#include <string>

#include <lua.hpp>

#include "commonlua/luastate.h"

namespace {

std::string Eval(lua_State* L, const std::string& chunk)
{
    if (luaL_dostring(L, chunk.c_str()) != 0) {
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "error: " + error;
    }
    std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    return out;
}

TEST(SampleLoginScript, EveryNoticeShowsItsTextAndKindFourSkipsItsBool)
{
    lua_State* L = CreateLuaState();
    ASSERT_NE(L, nullptr);
    const std::string script = std::string(KR_SOURCE_DIR) + "/data/kr/login.lua";
    ASSERT_EQ(luaL_dofile(L, script.c_str()), 0) << lua_tostring(L, -1);
    // The dialog's pieces the notice touches, as plain tables.
    ASSERT_EQ(Eval(L, "login.result = {} login.cancel = {} return 'ok'"), "ok");
    struct Case {
        int kind;
        bool withBool;
        const char* text;
        const char* shown;
    } cases[] = {
        {4, true, "Connection closed by server\n", "Connection closed by server"},
        {4, true, "Connection to server timed out\n", "Connection to server timed out"},
        {35, false, "Welcome, pilot.", "Welcome, pilot."},
        {1, false, "Wrong password.", "Wrong password."},
        {60, false, "The server is full; you are number 3.", "The server is full; you are number 3."},
    };
    for (const Case& c : cases) {
        const std::string chunk = std::string("local b = EventBuffer() b:BeginWrite() ") +
                                  (c.withBool ? "b:PutBool(true) " : "") + "b:PutString(" +
                                  "[[" + c.text + "]], 5) b:EndWrite() ServerNotify(" + std::to_string(c.kind) +
                                  ", b) return login.result.TITLE";
        EXPECT_EQ(Eval(L, chunk), c.shown) << c.kind;
    }
    // A deferred login keeps its Cancel button; an answer or a lost connection drops it.
    EXPECT_EQ(Eval(L, "return login.cancel.VISIBLE"), "NO");
    CloseLuaState(L);
}

}  // namespace
