#include "voicechat/voicechatevents.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <thread>

namespace {

class VoiceChatEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetVoiceChatEventRing();
        L = luaL_newstate();
        luaL_openlibs(L);
        // Every handler appends "name(args)" to the global log.
        ASSERT_EQ(0, luaL_dostring(L, R"(
            _TRACEBACK = debug.traceback
            log = {}
            local function rec(name)
                return function(...)
                    local a = {}
                    for i = 1, select('#', ...) do a[i] = string.format('%.17g', (select(i, ...))) end
                    log[#log + 1] = name .. '(' .. table.concat(a, ',') .. ')'
                end
            end
            for _, n in ipairs{ 'ServerError', 'ServerStop', 'ConnectStatusChange', 'NewChannel',
                                'NewChannelCreated', 'DelChannel', 'ClientMove',
                                'ClientMoveSubscription', 'ClientMoveTimeout', 'TalkStatusChange' } do
                _G['VoiceChaton' .. n .. 'Event'] = rec(n)
            end
        )"));
    }
    void TearDown() override
    {
        lua_close(L);
        ResetVoiceChatEventRing();
    }
    std::string Log()
    {
        luaL_dostring(L, "return table.concat(log, ' ')");
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    lua_State* L = nullptr;
};

TEST_F(VoiceChatEvents, EveryTypeReachesItsGlobalWithItsNumbersInOrder)
{
    VoiceChatOnServerError(7, 1281);
    VoiceChatOnServerStop(7);
    VoiceChatOnConnectStatusChange(7, -1, 4294967295u);
    VoiceChatOnNewChannel(7, 18446744073709551615ull, 3);
    VoiceChatOnNewChannelCreated(7, 5, 1, 65535);
    VoiceChatOnDelChannel(7, 5, 12);
    VoiceChatOnClientMove(7, 0, 1, 2, -3);  // client 0 is kept for plain moves
    VoiceChatOnClientMoveSubscription(7, 9, 1, 2, 0);
    VoiceChatOnClientMoveTimeout(7, 10, 2, 0, 1);
    VoiceChatOnTalkStatusChange(7, 1, 44);
    EXPECT_EQ(10, PumpVoiceChatEvents(L));
    EXPECT_EQ("ServerError(1281) ServerStop() ConnectStatusChange(-1,4294967295) "
              "NewChannel(1.8446744073709552e+19,3) NewChannelCreated(5,1,65535) DelChannel(5,12) "
              "ClientMove(0,1,2,-3) ClientMoveSubscription(9,1,2,0) ClientMoveTimeout(10,2,0,1) "
              "TalkStatusChange(1,44)",
              Log());
    EXPECT_EQ(0, PumpVoiceChatEvents(L));
}

TEST_F(VoiceChatEvents, FilteredHandlersDropClientZero)
{
    VoiceChatOnClientMoveSubscription(1, 0, 1, 2, 0);
    VoiceChatOnClientMoveTimeout(1, 0, 1, 2, 0);
    VoiceChatOnTalkStatusChange(1, 1, 0);
    EXPECT_EQ(0, PumpVoiceChatEvents(L));
    EXPECT_EQ("", Log());
}

TEST_F(VoiceChatEvents, RingHoldsAtMost127AndDropsTheRest)
{
    for (uint32_t i = 0; i < 200; ++i)
        VoiceChatOnServerError(1, i);
    EXPECT_EQ(127, PumpVoiceChatEvents(L));
    luaL_dostring(L, "return log[1], log[127]");
    EXPECT_STREQ("ServerError(0)", lua_tostring(L, -2));
    EXPECT_STREQ("ServerError(126)", lua_tostring(L, -1));
    lua_pop(L, 2);
    // Room again after the drain, across the wrap of the indices.
    VoiceChatOnServerStop(1);
    EXPECT_EQ(1, PumpVoiceChatEvents(L));
}

TEST_F(VoiceChatEvents, ConnectStatusSetsTheConnectedFlag)
{
    VoiceChatOnConnectStatusChange(1, 2, 0);
    EXPECT_TRUE(IsVoiceChatConnected());
    VoiceChatOnConnectStatusChange(1, 1, 0);
    EXPECT_TRUE(IsVoiceChatConnected());
    VoiceChatOnConnectStatusChange(1, 0, 0);
    EXPECT_FALSE(IsVoiceChatConnected());
}

TEST_F(VoiceChatEvents, MissingGlobalsAndErrorsDoNotStopTheDrain)
{
    luaL_dostring(L, "VoiceChatonServerStopEvent = nil; VoiceChatonServerErrorEvent = function() error('boom') end");
    VoiceChatOnServerError(1, 1);
    VoiceChatOnServerStop(1);
    VoiceChatOnTalkStatusChange(1, 0, 3);
    EXPECT_EQ(3, PumpVoiceChatEvents(L));
    EXPECT_EQ("TalkStatusChange(0,3)", Log());
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(VoiceChatEvents, AHandlerThatReloadsTheLibraryEndsTheDrain)
{
    lua_pushcfunction(L, [](lua_State*) -> int {
        ResetVoiceChatEventRing();
        return 0;
    });
    lua_setglobal(L, "VoiceChatonServerStopEvent");
    VoiceChatOnServerStop(1);
    VoiceChatOnServerError(1, 5);
    EXPECT_EQ(1, PumpVoiceChatEvents(L));
    EXPECT_EQ("", Log());
}

TEST_F(VoiceChatEvents, WithoutAStateTheRecordsAreStillConsumed)
{
    VoiceChatOnServerStop(1);
    EXPECT_EQ(1, PumpVoiceChatEvents(nullptr));
}

// A producer thread fills the ring while the game thread drains it: every event arrives
// complete and in order, none twice (the lost ones only while the ring was full).
TEST_F(VoiceChatEvents, ProducerThreadAndPumpAgree)
{
    luaL_dostring(L, R"(
        last = -1; bad = 0; got = 0
        VoiceChatonClientMoveEvent = function(client, old, new, vis)
            if old ~= client * 3 or new ~= client * 5 or vis ~= -client then bad = bad + 1 end
            if client <= last then bad = bad + 1 end
            last = client; got = got + 1
        end)");
    std::thread producer([] {
        for (uint16_t i = 1; i <= 20000; ++i)
            VoiceChatOnClientMove(1, i, uint64_t(i) * 3, uint64_t(i) * 5, -int32_t(i));
    });
    int consumed = 0;
    for (int spins = 0; spins < 2000000 && consumed < 20000; ++spins) {
        consumed += PumpVoiceChatEvents(L);
        luaL_dostring(L, "return last");
        const bool done = lua_tonumber(L, -1) == 20000;
        lua_pop(L, 1);
        if (done)
            break;
    }
    producer.join();
    consumed += PumpVoiceChatEvents(L);
    luaL_dostring(L, "return bad, got");
    EXPECT_EQ(0, lua_tonumber(L, -2));
    EXPECT_EQ(consumed, lua_tonumber(L, -1));
    lua_pop(L, 2);
}

}  // namespace
