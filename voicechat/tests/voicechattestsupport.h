// What the binding's tests share: the stand-in library's test controls, bound with dlsym on
// a handle of the tests' own (which also keeps the library and its ledger alive between
// loads), and a Lua state with the VoiceChat table and a recorder of the voice-chat events.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "platform/voicechat/zrvc_testcontrols.h"
#include "voicechat/voicechatevents.h"
#include "voicechat/voicechatlibrary.h"
#include "voicechat/voicechatlua.h"

struct ZrvcTestControls {
#define ZRVC_CONTROL(name) decltype(&::zrvc_test_##name) name = nullptr;
    ZRVC_CONTROL(reset)
    ZRVC_CONTROL(fail)
    ZRVC_CONTROL(set_emitters)
    ZRVC_CONTROL(set_default_device_absent)
    ZRVC_CONTROL(set_identity_length)
    ZRVC_CONTROL(outstanding)
    ZRVC_CONTROL(calls)
    ZRVC_CONTROL(wait_idle)
    ZRVC_CONTROL(last_connection)
    ZRVC_CONTROL(local_test_mode)
    ZRVC_CONTROL(handlers)
    ZRVC_CONTROL(initialised)
#undef ZRVC_CONTROL

    // The controls of the stand-in in drivers/ of the build (opened once per process).
    static ZrvcTestControls& Get()
    {
        static ZrvcTestControls controls = [] {
            ZrvcTestControls c;
            void* library = dlopen(VOICECHAT_DRIVERS "/zrvc.so", RTLD_NOW);
            if (!library)
                ADD_FAILURE() << dlerror();
            else
                c.Bind(library);
            return c;
        }();
        return controls;
    }

private:
    template <typename T>
    void BindOne(void* library, T& slot, const char* name)
    {
        slot = reinterpret_cast<T>(dlsym(library, name));
        if (!slot)
            ADD_FAILURE() << "the stand-in lacks " << name;
    }
    void Bind(void* library)
    {
#define ZRVC_BIND_CONTROL(name) BindOne(library, name, "zrvc_test_" #name);
        ZRVC_BIND_CONTROL(reset)
        ZRVC_BIND_CONTROL(fail)
        ZRVC_BIND_CONTROL(set_emitters)
        ZRVC_BIND_CONTROL(set_default_device_absent)
        ZRVC_BIND_CONTROL(set_identity_length)
        ZRVC_BIND_CONTROL(outstanding)
        ZRVC_BIND_CONTROL(calls)
        ZRVC_BIND_CONTROL(wait_idle)
        ZRVC_BIND_CONTROL(last_connection)
        ZRVC_BIND_CONTROL(local_test_mode)
        ZRVC_BIND_CONTROL(handlers)
        ZRVC_BIND_CONTROL(initialised)
#undef ZRVC_BIND_CONTROL
    }
};

// A Lua state with the VoiceChat table; every "VoiceChaton…" global appends "Name(args)" to
// the global events; show(...) gives the count of its arguments and each of them as text.
class VoiceChatFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UnloadVoiceChatLibrary();
        ResetVoiceChatEventRing();
        ClearVoiceChatConnected();
        C().reset();
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterVoiceChatLuaFunctions(L);
        ASSERT_EQ(0, luaL_dostring(L, R"(
            _TRACEBACK = debug.traceback
            events = {}
            local function rec(name)
                return function(...)
                    local a = {}
                    for i = 1, select('#', ...) do a[i] = string.format('%.17g', (select(i, ...))) end
                    events[#events + 1] = name .. '(' .. table.concat(a, ',') .. ')'
                end
            end
            for _, n in ipairs{ 'ServerError', 'ServerStop', 'ConnectStatusChange', 'NewChannel',
                                'NewChannelCreated', 'DelChannel', 'ClientMove',
                                'ClientMoveSubscription', 'ClientMoveTimeout', 'TalkStatusChange' } do
                _G['VoiceChaton' .. n .. 'Event'] = rec(n)
            end
            function show(...)
                local t = { tostring(select('#', ...)) }
                for i = 1, select('#', ...) do
                    local v = select(i, ...)
                    t[#t + 1] = type(v) == 'table' and 'table' or tostring(v)
                end
                return table.concat(t, ' ')
            end
        )"));
    }
    void TearDown() override
    {
        UnloadVoiceChatLibrary();
        EXPECT_EQ(0, C().outstanding()) << "the library's allocations not given back";
        C().reset();
        lua_close(L);
    }

    static ZrvcTestControls& C() { return ZrvcTestControls::Get(); }

    unsigned LoadStandIn()
    {
        C();  // the controls' handle first, so that the ledger outlives the module's loads
        testing::internal::CaptureStdout();
        const unsigned code = LoadVoiceChatLibraryFrom(VOICECHAT_DRIVERS);
        testing::internal::GetCapturedStdout();
        return code;
    }

    // Runs a chunk and answers its one string result (a Lua error fails the test).
    std::string Run(const std::string& chunk)
    {
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_settop(L, 0);
            return "<error>";
        }
        std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return s;
    }

    // The same with what it printed on standard output.
    std::string Run(const std::string& chunk, std::string* printed)
    {
        testing::internal::CaptureStdout();
        std::string s = Run(chunk);
        *printed = testing::internal::GetCapturedStdout();
        return s;
    }

    std::string Events()
    {
        const std::string s = Run("local s = table.concat(events, ' '); events = {}; return s");
        return s;
    }

    // Loads the stand-in when needed, initialises voice chat and connects; answers once the stand-in's script of the
    // connection has been reported and pumped.
    void Connect()
    {
        if (!GetVoiceChatState().library) {
            ASSERT_EQ(0u, LoadStandIn());
        }
        ASSERT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
        ASSERT_EQ("1 0", Run("return show(VoiceChat.Connect('Pilot', 'Wing', '', '', 'voice.example'))"));
        C().wait_idle();
        PumpVoiceChatEvents(L);
        ASSERT_TRUE(IsVoiceChatConnected());
    }

    lua_State* L = nullptr;
};
