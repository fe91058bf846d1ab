#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <sstream>
#include <thread>
#include <vector>

#include "voicechat/tests/voicechattestsupport.h"

// Counts the allocations made on a thread while it is flagged; not in the sanitizer builds,
// whose run-times replace the operators themselves. (GCC takes the replaced operators' malloc
// and free for a mismatch.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KR_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KR_SANITIZED_ALLOCATOR 1
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
// Thread-local, so allocations made meanwhile by other threads are not counted. This flag and the
// counter are constant-initialised, which matters because operator new can run before main.
thread_local bool t_counting = false;
std::atomic<long> g_allocations{0};
}  // namespace
#ifndef KR_SANITIZED_ALLOCATOR

// Replacement operators must stand in the global namespace, hence the gap between the two unnamed
// ones. A request for 0 bytes becomes 1, since malloc(0) may answer null while operator new must
// not.
void* operator new(std::size_t size)
{
    if (t_counting)
        ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
// The sized form has to be replaced too, so that memory from malloc above goes back through free
// whichever form the compiler picks.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

// The callback record's entries, called as the library calls them.
struct Record {
    const ZrvcCallbackRecord& r = GetVoiceChatCallbackRecord();
    template <typename F>
    F At(int entry) const
    {
        // The cast is unchecked: F must be the exact callback type of that entry, because a wrong
        // pairing still compiles and then calls through the wrong signature.
        return reinterpret_cast<F>(r.entry[entry]);
    }
    void Status(int status) const
    {
        At<zrvc_onConnectStatusChangeEvent>(ZRVC_CB_onConnectStatusChangeEvent)(1, status, 0);
    }
    void Move(zrvc_anyID client, zrvc_uint64 from, zrvc_uint64 to, int visibility) const
    {
        At<zrvc_onClientMoveEvent>(ZRVC_CB_onClientMoveEvent)(1, client, from, to, visibility, "moved");
    }
};

using VoiceChatRecord = VoiceChatFixture;

// Thirteen calls yield ten records: the subscription, timeout and talk entries are each called
// once with client 0, which is filtered, and once with a real id. The plain client move keeps
// client 0. Handler 7 and the texts must not show up in Lua.
TEST_F(VoiceChatRecord, EveryEntryReachesItsGlobalWithTheArgumentsItKeeps)
{
    ASSERT_EQ(0u, LoadStandIn());
    Record rec;
    rec.At<zrvc_onServerErrorEvent>(ZRVC_CB_onServerErrorEvent)(7, "text", 1281, "rc", "extra");
    rec.At<zrvc_onServerStopEvent>(ZRVC_CB_onServerStopEvent)(7, "bye");
    rec.At<zrvc_onConnectStatusChangeEvent>(ZRVC_CB_onConnectStatusChangeEvent)(7, 4, 9);
    rec.At<zrvc_onNewChannelEvent>(ZRVC_CB_onNewChannelEvent)(7, (1ull << 53) + 1, 3);
    // 65535 is the largest invoker id that fits 16 bits; it must arrive unsigned and not as -1.
    rec.At<zrvc_onNewChannelCreatedEvent>(ZRVC_CB_onNewChannelCreatedEvent)(7, 5, 1, 65535, "who", "uid");
    rec.At<zrvc_onDelChannelEvent>(ZRVC_CB_onDelChannelEvent)(7, 5, 12, "who", "uid");
    rec.At<zrvc_onClientMoveEvent>(ZRVC_CB_onClientMoveEvent)(7, 0, 1, 2, -3, "msg");
    rec.At<zrvc_onClientMoveSubscriptionEvent>(ZRVC_CB_onClientMoveSubscriptionEvent)(7, 0, 1, 2, 0);
    rec.At<zrvc_onClientMoveSubscriptionEvent>(ZRVC_CB_onClientMoveSubscriptionEvent)(7, 9, 1, 2, 0);
    rec.At<zrvc_onClientMoveTimeoutEvent>(ZRVC_CB_onClientMoveTimeoutEvent)(7, 0, 2, 0, 1, "gone");
    rec.At<zrvc_onClientMoveTimeoutEvent>(ZRVC_CB_onClientMoveTimeoutEvent)(7, 10, 2, 0, 1, "gone");
    rec.At<zrvc_onTalkStatusChangeEvent>(ZRVC_CB_onTalkStatusChangeEvent)(7, 1, 1, 0);
    rec.At<zrvc_onTalkStatusChangeEvent>(ZRVC_CB_onTalkStatusChangeEvent)(7, 1, 1, 44);
    EXPECT_EQ(10, PumpVoiceChatEvents(L));
    // 2^53 + 1 arrives as the nearest double, 2^53.
    EXPECT_EQ("ServerError(1281) ServerStop() ConnectStatusChange(4,9) NewChannel(9007199254740992,3) "
              "NewChannelCreated(5,1,65535) DelChannel(5,12) ClientMove(0,1,2,-3) ClientMoveSubscription(9,1,2,0) "
              "ClientMoveTimeout(10,2,0,1) TalkStatusChange(1,44)",
              Events());
}

TEST_F(VoiceChatRecord, TheRingHolds127AndAFullRingStillSetsTheConnectedFlag)
{
    ASSERT_EQ(0u, LoadStandIn());
    Record rec;
    for (int i = 1; i <= 127; ++i)
        rec.Move(zrvc_anyID(i), 0, 1, 0);
    rec.Status(2);  // the 128th: dropped, the flag set
    EXPECT_TRUE(IsVoiceChatConnected());
    EXPECT_EQ(127, PumpVoiceChatEvents(L));
    // With the count, the first and last entries show that a full ring keeps the oldest records
    // and loses the newcomer. The list is emptied for the next step.
    EXPECT_EQ("127 ClientMove(1,0,1,0) ClientMove(127,0,1,0)",
              Run("local n = #events; local s = n .. ' ' .. events[1] .. ' ' .. events[n]; events = {}; return s"));
    // Both indices now stand at 127, so this filling begins in the last slot and wraps round. Of
    // 130 moves 127 fit; the other three and the status event are lost, yet status 0 must still
    // clear the flag.
    for (int i = 0; i < 130; ++i)
        rec.Move(1, 0, 1, 0);
    rec.Status(0);
    EXPECT_FALSE(IsVoiceChatConnected());
    EXPECT_EQ(127, PumpVoiceChatEvents(L));
}

TEST_F(VoiceChatRecord, TheHandlersAllocateNothing)
{
#ifdef KR_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator is not counted";
#endif
    ASSERT_EQ(0u, LoadStandIn());
    Record rec;
    g_allocations = 0;
    t_counting = true;
    // Each round offers ten records and nothing pumps, so the ring fills during the 13th round (12
    // * 10 = 120, then 7 more). The later rounds take the path that drops.
    for (int round = 0; round < 200; ++round) {  // past a full ring as well
        // Runs through 0, 1 and 2, so the flag is cleared, left alone and set in turn.
        rec.Status(round % 3);
        rec.At<zrvc_onServerErrorEvent>(ZRVC_CB_onServerErrorEvent)(1, "e", 5, "", "");
        rec.At<zrvc_onServerStopEvent>(ZRVC_CB_onServerStopEvent)(1, "");
        rec.At<zrvc_onNewChannelEvent>(ZRVC_CB_onNewChannelEvent)(1, 2, 3);
        rec.At<zrvc_onNewChannelCreatedEvent>(ZRVC_CB_onNewChannelCreatedEvent)(1, 2, 3, 4, "", "");
        rec.At<zrvc_onDelChannelEvent>(ZRVC_CB_onDelChannelEvent)(1, 2, 4, "", "");
        rec.Move(3, 1, 2, 0);
        rec.At<zrvc_onClientMoveSubscriptionEvent>(ZRVC_CB_onClientMoveSubscriptionEvent)(1, 3, 1, 2, 0);
        rec.At<zrvc_onClientMoveTimeoutEvent>(ZRVC_CB_onClientMoveTimeoutEvent)(1, 3, 1, 2, 0, "");
        rec.At<zrvc_onTalkStatusChangeEvent>(ZRVC_CB_onTalkStatusChangeEvent)(1, 1, 0, 3);
        rec.At<zrvc_onUserLoggingMessageEvent>(ZRVC_CB_onUserLoggingMessageEvent)("m", 1, "c", 1, "t", "l");
    }
    // Counting stops before the check, as the test framework may allocate while it evaluates and
    // reports.
    t_counting = false;
    EXPECT_EQ(0, g_allocations.load());
}

TEST_F(VoiceChatRecord, AnErroringScriptHandlerDoesNotStopThePump)
{
    ASSERT_EQ(0u, LoadStandIn());
    // Replaces the fixture's recorder for this one event: client 1 raises an error, other clients
    // are recorded.
    ASSERT_EQ(0, luaL_dostring(L, "VoiceChatonClientMoveEvent = function(c) if c == 1 then error('boom') end "
                                  "events[#events + 1] = 'move' .. c end"));
    Record rec;
    rec.Move(1, 0, 1, 0);
    rec.Move(2, 0, 1, 0);
    std::string printed;
    testing::internal::CaptureStdout();
    // Both records count as consumed, although the first one's global failed.
    EXPECT_EQ(2, PumpVoiceChatEvents(L));
    printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, printed.find("boom"));
    EXPECT_EQ("move2", Events());
}

// ---- the library's threads against the game thread ----

// Four emitter threads of the stand-in report client moves while the game thread pumps,
// connects, changes channels and unloads. Every delivered event arrives whole and in its
// thread's order, none twice; the rest were dropped on a full ring.
TEST_F(VoiceChatRecord, ThreadsRaiseEventsWhileTheGameThreadPumpsAndUnloads)
{
    constexpr int kThreads = 4;
    constexpr int kEvents = 20000;
    // Emitter t reports as client 100 + t with new = old * 3 and visibility t, so a record mixed
    // from two events breaks one of the equations. The old channel must rise strictly within a
    // thread: a repeat or a swap counts as bad, while a gap left by a dropped event passes. Client
    // 1's moves are kept apart in mine, and other ids below 100 are ignored.
    ASSERT_EQ(0, luaL_dostring(L, R"(
        moves = {}; bad = 0; got = 0; mine = {}
        VoiceChatonClientMoveEvent = function(client, old, new, vis)
            if client == 1 then mine[#mine + 1] = new; return end
            if client < 100 then return end
            local t = client - 100
            if new ~= old * 3 or vis ~= t then bad = bad + 1 end
            if old <= (moves[t] or 0) then bad = bad + 1 end
            moves[t] = old; got = got + 1
        end)"));
    // Repeated so that loading after an unload is covered as well.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0u, LoadStandIn());
        C().set_emitters(kThreads, kEvents);
        ASSERT_EQ("1 0", Run("return show(VoiceChat.Initialize())"));
        ASSERT_EQ("1 0", Run("return show(VoiceChat.Connect('Pilot', 'Wing', '', '', 'voice.example'))"));
        // One limit of 30 seconds for both loops below, so a stuck round ends in a failed check
        // instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!IsVoiceChatConnected() && std::chrono::steady_clock::now() < deadline)
            PumpVoiceChatEvents(L);
        ASSERT_TRUE(IsVoiceChatConnected());
        // Frames for a while, until the emitters' events have been seen (a deadline aside).
        const auto start = std::chrono::steady_clock::now();
        int moves = 0;
        // Asks for channels 10 to 13 at frames 0, 50, 100 and 150, unless the loop ends sooner. It
        // ends once 100 ms have passed and at least one emitter event has arrived.
        for (int frame = 0;; ++frame) {
            PumpVoiceChatEvents(L);
            if (frame % 50 == 0 && moves < 4) {
                EXPECT_EQ("1 0", Run("return show(VoiceChat.ChangeChannel('', 0, " + std::to_string(10 + moves) + "))"));
                ++moves;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now > deadline || (now - start > std::chrono::milliseconds(100) && Run("return tostring(got)") != "0"))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Unloading joins the library's threads while they may still be reporting.
        EXPECT_EQ("0", Run("return show(VoiceChat.Uninitialize())"));
        // Nothing may be left over: the ring is empty, and no thread remains to fill it.
        EXPECT_EQ(0, PumpVoiceChatEvents(L));
        EXPECT_EQ("0", Run("return tostring(bad)"));
        // Forgets the last channel seen per thread too; otherwise the next round's lower numbers
        // would count as out of order.
        const int got = std::stoi(Run("local g = got; got = 0; moves = {}; return tostring(g)"));
        // Only an upper bound of 4 * 20000 = 80000 can be held, since a full ring drops events.
        EXPECT_LE(got, kThreads * kEvents);
        EXPECT_GT(got, 0);
        // The own moves that arrived came in the order asked for.
        EXPECT_EQ("ok", Run("local last = 0; for _, c in ipairs(mine) do if c ~= 2 and c <= last then "
                            "return 'out of order' end; if c ~= 2 then last = c end end; mine = {}; return 'ok'"));
        C().reset();
    }
}

}  // namespace
