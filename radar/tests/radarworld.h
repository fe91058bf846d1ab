// A small world for the target tests: a real object engine (own node 1) with objects that
// answer the targeting commands, a radar model looking down +z from the origin, and a Lua
// state whose GetFriendlyStatus and ProcessEvent the tests control.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "commonlua/luastate.h"
#include "oe/objectengine.h"
#include "radar/radarcommands.h"
#include "radar/radarmodel.h"
#include "zr/console/command.h"

// An object answering command 86 (targetable flag) and 105 (sighter) when set (-1: does
// not answer).
class TargetObject : public Object {
public:
    int32_t Do(uint32_t code, va_list args) override
    {
        if (code == 86 && targetable >= 0) {
            *va_arg(args, int32_t*) = targetable;
            return 1;
        }
        if (code == 105 && sighter >= 0) {
            *va_arg(args, uint32_t*) = uint32_t(sighter);
            return 1;
        }
        return 0;
    }
    int32_t targetable = 1;
    int64_t sighter = -1;
};

constexpr uint16_t kOwnNode = 1;

struct RadarWorld : ::testing::Test {
    ObjectEngine engine;
    RadarModel radar;
    lua_State* L = nullptr;

    RadarWorld()
    {
        engine.SetNodeID(kOwnNode);
        SetObjectEngine(&engine);
        L = luaL_newstate();
        luaL_openlibs(L);
        g_luaState = L;
        Lua("friendly = {}\nevents = {}\n"
            "function GetFriendlyStatus(node) return friendly[node] or 0, 0, 0 end\n"
            "function ProcessEvent(name) events[#events + 1] = name end\n");
        static bool registered = false;
        if (!registered) {
            RegisterRadarCommands();
            registered = true;
        }
    }
    ~RadarWorld() override
    {
        engine.Clear();
        SetObjectEngine(nullptr);
        g_luaState = nullptr;
        lua_close(L);
    }

    void Lua(const std::string& code)
    {
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }
    int EventCount()
    {
        lua_getglobal(L, "events");
        const int n = int(lua_objlen(L, -1));
        lua_pop(L, 1);
        return n;
    }

    // A world object: class id, definition family, position; remote objects live on node 2
    // unless another node is given.
    TargetObject* Add(uint16_t objectId, int classId, int family, gvector position,
                      uint16_t node = 2, float radius = 5.0f)
    {
        auto* o = new TargetObject;
        o->SetID(MakeID(node, objectId));
        o->classType = classId;
        o->genericType = family;
        o->position = position;
        o->shape.radius = radius;
        EXPECT_TRUE(engine.AddObject(o, false));
        return o;
    }
    // An enemy player ship, sighted.
    TargetObject* Ship(uint16_t objectId, gvector position, uint16_t node = 2)
    {
        TargetObject* o = Add(objectId, 1, 1, position, node);
        o->sighter = MakeID(kOwnNode, 0);
        return o;
    }

    static void Run(const char* command)
    {
        BaseEvent* e = CommandProcessor::FindEvent(command);
        ASSERT_NE(e, nullptr) << command;
        e->Execute(kCommandPressState, {});
    }
    Object* Selected() { return radar.PeekTargetObject(); }
    uint32_t SelectedId() const { return radar.GetTarget(); }
};
