// The test fixture: the game's real Lua state, with helpers to run snippets and read stdout.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = CreateLuaState();
        g_luaState = L;
    }
    void TearDown() override {
        CloseLuaState(L);
        g_luaState = nullptr;
    }

    // Runs a chunk that returns one value and answers tostring of it, or "ERR: <message>".
    std::string Eval(const std::string& code) {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            out = std::string("ERR: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        } else {
            lua_getglobal(L, "tostring");
            lua_insert(L, -2);
            lua_call(L, 1, 1);
            out = lua_tostring(L, -1);
        }
        lua_settop(L, top);
        return out;
    }

    // Runs a chunk; fails the test on an error.
    void Run(const std::string& code) {
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }

    lua_State* L = nullptr;
};

// Standard output while f runs.
template <typename F>
std::string CaptureStdout(F&& f) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Output of a shell command (empty when it cannot run).
inline std::string RunCommand(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    if (status) *status = st;
    return out;
}
