// Shared fixtures of the configuration-variable, game-command and option tests: a log that
// keeps each line, the game's variable tables registered from their start values, the game
// commands in a command processor of their own, and a Lua state whose ProcessEvent records
// the events raised.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "client/data/configvars.h"
#include "client/loop/gamecommands.h"
#include "commonlua/luastate.h"
#include "oe/whxmobject.h"
#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/passes/shadows.h"

// Keeps every log write as one line (the log adds no line ends of its own).
class LineLog : public GameLog {
public:
    LineLog() : m_old(SetGameLog(this)) {}
    ~LineLog() override { SetGameLog(m_old == this ? nullptr : m_old); }
    void Write(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;

private:
    GameLog* m_old;
};

// The settings at their start values, both tables registered, the game commands registered,
// and a Lua state whose global ProcessEvent appends every event name to the array `events`.
struct ConfigFixture : testing::Test {
    LineLog log;
    lua_State* L = nullptr;

    void SetUp() override
    {
        ResetSettings();
        CreateConfigVariableTables();
        RegisterConfigVariables();
        ASSERT_EQ(g_commandProcessor, nullptr);
        g_commandProcessor = new CommandProcessor;
        RegisterGameCommands();
        L = luaL_newstate();
        luaL_openlibs(L);
        g_luaState = L;
        Lua("events = {} function ProcessEvent(name, ...) events[#events + 1] = name end");
    }
    void TearDown() override
    {
        delete g_commandProcessor;  // deletes every command
        g_commandProcessor = nullptr;
        FreeConfigVariableTables();
        g_luaState = nullptr;
        lua_close(L);
        ResetSettings();
    }
    static void ResetSettings()
    {
        g_gameSettings = GameSettings();
        g_zrShadowSettings = ZRShadowSettings();
        g_glowOption = 1;
        g_update_k = -3.5f;
        g_sFriendlyFire = 0;
        g_sceneLODLevel = 19;
        g_sceneLODOffset = 0.0f;
        g_distanceLODLevel = 19;
        g_sndMixAheadSamples = 8820;
    }
    void Lua(const char* code)
    {
        ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1);
    }
    // The value of a Lua expression as text (tostring), "error: ..." when it fails.
    std::string Eval(const std::string& expr)
    {
        std::string code = "return tostring(" + expr + ")";
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string e = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return e;
        }
        std::string r = lua_tostring(L, -1);
        lua_settop(L, 0);
        return r;
    }
    // The events raised since the last call.
    std::vector<std::string> Events()
    {
        std::vector<std::string> out;
        lua_getglobal(L, "events");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        Lua("events = {}");
        return out;
    }
    void Run(const char* line) { g_commandProcessor->ProcessCommand(line); }
    std::string Text(const char* name)
    {
        char text[kCVarTextSize];
        return GetClientVariableTable()->GetText(name, text, sizeof text) ? text : "(unknown)";
    }
};
