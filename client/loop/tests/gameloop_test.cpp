// The frame tick's object engine work: every due tick, then the update queue once, so an
// object that drifts in several ticks of one frame goes to the server once, with its state of
// the frame's last tick.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/engine/clientengine.h"
#include "client/loop/gameloop.h"
#include "client/lua/luatables.h"
#include "commonlua/luastate.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "whxmnet/networkif.h"
#include "zr/events/gameclock.h"

namespace {

struct SentLog : NetworkIF {
    std::vector<std::string> calls;
    int Connect(const char*, const char*, const char*, uint8_t) override { return 1; }
    void Close() override {}
    bool IsConnected() override { return true; }
    int SetTransportOption(int, intptr_t) override { return 0; }
    void AddObject(int, int, int, EncodeBuffer*) override {}
    void RemoveObject(int, int) override {}
    void UpdateObject(int node, int obj, EncodeBuffer* state) override
    {
        state->BeginRead();
        const uint32_t time = state->GetUInt32(enctbl::TIMER);
        calls.push_back(std::to_string(node) + ":" + std::to_string(obj) + " at " + std::to_string(time));
    }
    void UnsupportedCall() override {}
    void SendGameEvent(int, EncodeBuffer*, uint32_t) override {}
    void SendServerRequest(uint8_t, EncodeBuffer*) override {}
    int GetStats(int) override { return 0; }
    void Notify(int, intptr_t, intptr_t) override {}
};

// Drifts every tick: queues itself each time it is stepped.
struct Drifter : WHXMObject {
    int ticks = 0;
    void UpdateLocal() override
    {
        ++ticks;
        GetObjectEngine()->QueueUpdate(this);
    }
};

}  // namespace

TEST(GameFrameTest, TheUpdateQueueIsDrainedOnceAfterTheFramesTicks)
{
    const int64_t savedStep = g_fixedtimestep;
    const int64_t savedTime = g_simulatedtime;
    g_fixedtimestep = 200;  // three 64 ms ticks fall due in most frames, two in some
    g_simulatedtime = 0;
    {
        auto client = std::make_unique<ClientEngine>();
        ObjectEngine& oe = client->GetEngine();
        SentLog peer;
        oe.SetPeer(&peer);
        oe.SetNodeID(3);
        client->GetClock() = GameClock(1000);
        oe.SetStep(64);
        oe.SetTime(1024);
        auto* d = new Drifter;
        d->AddRef();
        d->SetID(MakeID(3, 8));
        d->AddToWorld(false);

        // Every due tick runs, then one send stamped with the engine time after the last.
        for (int frame = 1; frame <= 3; ++frame) {
            const int ticksBefore = d->ticks;
            const int32_t timeBefore = oe.GetTime();
            GameFrame(0);
            const int ran = d->ticks - ticksBefore;
            EXPECT_GE(ran, 2) << "a 200 ms frame runs several 64 ms ticks";
            // (The tick at the time of the addition does not step the object.)
            EXPECT_EQ(oe.GetTime() - timeBefore, 64 * (ran + (frame == 1 ? 1 : 0)));
            ASSERT_EQ(peer.calls.size(), size_t(frame));
            EXPECT_EQ(peer.calls.back(), "3:8 at " + std::to_string(oe.GetTime()));
            EXPECT_TRUE(oe.UpdateQueue().empty());
        }
        d->RemoveFromWorld();
        d->Release();
        oe.SetPeer(nullptr);
    }
    g_fixedtimestep = savedStep;
    g_simulatedtime = savedTime;
}

// A script's TCP socket whose peer has closed, with a read handler that ignores Recv's nil:
// every frame still ends and calls the script's OnIdle; the handler is told of the end once.
TEST(GameFrameTest, ASocketWhosePeerClosedLeavesTheFramesAndOnIdleRunning)
{
    const int64_t savedStep = g_fixedtimestep;
    const int64_t savedTime = g_simulatedtime;
    g_fixedtimestep = 16;
    g_simulatedtime = 0;
    {
        auto client = std::make_unique<ClientEngine>();
        lua_State* L = CreateClientLuaState();
        client->SetLuaState(L);
        auto eval = [&](const std::string& code) {
            std::string out = "error";
            if (luaL_dostring(L, code.c_str()) == 0 && lua_isstring(L, -1)) out = lua_tostring(L, -1);
            lua_settop(L, 0);
            return out;
        };
        // A port that was free a moment ago.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof a;
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
        close(probe);
        ASSERT_EQ(eval("server = TCPSocket() idles, reads = 0, 0\n"
                       "function OnIdle() idles = idles + 1 end\n"
                       "server:SetConnectHandler(function() peer = server:Accept()\n"
                       "  peer:SetReadHandler(function() reads = reads + 1 peer:Recv() end) end)\n"
                       "return tostring(server:Listen(" + std::to_string(ntohs(a.sin_port)) + "))"),
                  "1");
        const int raw = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(raw, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        for (int i = 0; i < 2000 && eval("return tostring(peer ~= nil)") != "true"; ++i) {
            GameFrame(0);
            pollfd p{raw, POLLIN, 0};
            poll(&p, 1, 1);
        }
        ASSERT_EQ(eval("return tostring(peer ~= nil)"), "true");
        EXPECT_EQ(eval("return tostring(reads)"), "0");
        close(raw);  // on the loopback the end is at the accepted side at once
        const int before = std::stoi(eval("return tostring(idles)"));
        for (int frame = 0; frame < 30; ++frame) GameFrame(0);
        EXPECT_EQ(std::stoi(eval("return tostring(idles)")) - before, 30);
        EXPECT_EQ(eval("return tostring(reads)"), "1");
        client.reset();
    }
    g_fixedtimestep = savedStep;
    g_simulatedtime = savedTime;
}
