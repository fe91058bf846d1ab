// Chat sending: flood control against a fake clock (a table of sends with the expected
// outcome and printed wait), the chat event's bytes decoded back for every tail form, the
// refused channels, and the zrnet functions reaching the engine's sender.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "client/engine/chatsend.h"
#include "client/engine/clientengine.h"
#include "client/lua/luanet.h"
#include "oe/eventbaseclient.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"

namespace {

struct SentEvent {
    std::vector<uint8_t> bytes;
    int bits;
    uint32_t target;
};

class RecordingSender : public EventBaseClient {
public:
    void SendGameEvent(EncodeBuffer* event, uint32_t target) override
    {
        sent.push_back({std::vector<uint8_t>(event->GetData(), event->GetData() + event->GetLength()),
                        event->GetBitLength(), target});
    }
    void LocalGameEvent(int, const void*) override {}
    std::vector<SentEvent> sent;
};

class CapturingLog : public GameLog {
public:
    void Write(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// A decoded chat event.
struct Decoded {
    int type = -1;
    int channel = -1;
    std::string text;
    std::string second;  // set when the tail is a text
    bool hasIndex = false;
    int32_t index = 0;
    int bitsLeft = 0;
};

Decoded Decode(const SentEvent& e, bool textTail, bool indexTail)
{
    EncodeBuffer buf;
    std::vector<uint8_t> copy = e.bytes;
    buf.SetBuffer(copy.data(), static_cast<int>(copy.size()));
    buf.BeginRead();
    Decoded d;
    d.type = buf.GetUInt8(enctbl::GETYPE);
    d.channel = buf.GetUInt8(enctbl::CHATSCOPE);
    char text[1024];
    buf.GetString(text, sizeof text, enctbl::ASCII);
    d.text = text;
    if (textTail) {
        buf.GetString(text, sizeof text, enctbl::ASCII);
        d.second = text;
    }
    if (indexTail) {
        d.hasIndex = true;
        d.index = buf.GetInt32(enctbl::NONE);
    }
    return d;
}

class ChatSendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetChatSendTimers();
        previous = SetGameLog(&log);
    }
    void TearDown() override
    {
        SetGameLog(previous);
        ResetChatSendTimers();
    }
    RecordingSender sender;
    CapturingLog log;
    GameLog* previous = nullptr;
};

struct FloodCase {
    int32_t time;
    int channel;
    int32_t index;
    bool sent;
    const char* wait;  // the printed wait of a refusal
};

const char* const kWaitPrefix = "\x7f" "ffffffYou must wait ";

// Each row is sent in order; the first row initialises the timers.
void RunTable(ChatSendTest& t, RecordingSender& sender, CapturingLog& log, const std::vector<FloodCase>& rows)
{
    for (size_t i = 0; i < rows.size(); i++) {
        const FloodCase& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + " t=" + std::to_string(row.time) + " ch=" +
                     std::to_string(row.channel) + " idx=" + std::to_string(row.index));
        const size_t sentBefore = sender.sent.size(), linesBefore = log.lines.size();
        SendChatMessageAt(row.time, &sender, 0x12340000u, row.channel, "hello", nullptr, row.index);
        if (row.sent) {
            EXPECT_EQ(sender.sent.size(), sentBefore + 1);
            EXPECT_EQ(log.lines.size(), linesBefore);
        } else {
            EXPECT_EQ(sender.sent.size(), sentBefore);
            ASSERT_EQ(log.lines.size(), linesBefore + 1);
            EXPECT_EQ(log.lines.back(), std::string(kWaitPrefix) + row.wait +
                                            " seconds before sending this type of message.");
        }
    }
    (void)t;
}

TEST_F(ChatSendTest, FloodControlFollowsTheDelayTable)
{
    RunTable(*this, sender, log,
             {
                 {100000, 1, 0, true, ""},        // initialises, unrecorded
                 {100000, 1, 0, true, ""},        // compared with one hour ago
                 {100200, 1, 0, false, "0.13"},   // 133 ms left
                 {100133, 2, 0, true, ""},        // its own channel
                 {100333, 1, 0, true, ""},        // exactly 333 ms later
                 {100533, 1, 0, false, "0.13"},
                 {100466, 1, 0, false, "0.2"},    // 200 ms left: two significant digits
                 {100666, 1, 0, true, ""},        // the refusals left the slot alone
                 // channel 4 and its indexes
                 {200000, 4, 0, true, ""},
                 {200000, 4, 2, true, ""},
                 {200000, 4, 3, true, ""},
                 {200100, 4, 2, false, "30"},     // 29.9 s: two significant digits
                 {200100, 4, 3, false, "30"},
                 {200100, 4, 1, false, "0.23"},   // index 1: channel 4's slot
                 {200100, 4, 11, false, "0.23"},  // index 11 too
                 {200333, 4, 11, true, ""},
                 {225000, 4, 2, false, "5"},      // channel 4's send did not touch index 2
                 {230000, 4, 2, true, ""},
                 {230000, 4, 3, true, ""},
                 // never delayed
                 {300000, 0, 0, true, ""},
                 {300000, 0, 0, true, ""},
                 {300000, 11, 0, true, ""},
                 {300000, 11, 0, true, ""},
                 // the long delays
                 {400000, 7, 0, true, ""},
                 {429999, 7, 0, false, "0.001"},
                 {430000, 7, 0, true, ""},
                 {400000, 8, 0, true, ""},
                 {420000, 8, 0, false, "40"},
                 {460000, 8, 0, true, ""},
             });
}

TEST_F(ChatSendTest, ResetMakesTheNextMessageUncheckedAndUnrecorded)
{
    SendChatMessageAt(5000, &sender, 0, 7, "a", nullptr, 0);   // initialises
    SendChatMessageAt(5000, &sender, 0, 7, "b", nullptr, 0);   // records 5000
    SendChatMessageAt(6000, &sender, 0, 7, "c", nullptr, 0);   // refused
    ASSERT_EQ(sender.sent.size(), 2u);
    ASSERT_EQ(log.lines.size(), 1u);
    ResetChatSendTimers();
    SendChatMessageAt(6000, &sender, 0, 7, "d", nullptr, 0);   // unchecked
    SendChatMessageAt(6000, &sender, 0, 7, "e", nullptr, 0);   // one hour ago again
    SendChatMessageAt(6001, &sender, 0, 7, "f", nullptr, 0);   // now delayed
    EXPECT_EQ(sender.sent.size(), 4u);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(ChatSendTest, ChannelsOutsideTheTableAreRefusedWithOneLine)
{
    for (int channel : {12, -1, 255, 1000}) {
        SCOPED_TRACE(channel);
        const size_t before = log.lines.size();
        SendChatMessageAt(1000, &sender, 0, channel, "x", nullptr, 0);
        EXPECT_TRUE(sender.sent.empty());
        ASSERT_EQ(log.lines.size(), before + 1);
        EXPECT_NE(log.lines.back().find(std::to_string(channel)), std::string::npos) << log.lines.back();
    }
    // A refused channel does not initialise the timers: the next message is still the first.
    SendChatMessageAt(1000, &sender, 0, 7, "a", nullptr, 0);
    SendChatMessageAt(1000, &sender, 0, 7, "b", nullptr, 0);
    EXPECT_EQ(sender.sent.size(), 2u);
}

struct TailCase {
    uint32_t target;
    int channel;
    const char* second;
    int32_t index;
    bool textTail;
    bool indexTail;
};

TEST_F(ChatSendTest, TheEventDecodesBackForEveryTail)
{
    const TailCase cases[] = {
        {0x12340000u, 1, "other", 5, true, false},    // channel 1 with a second text
        {0x12340000u, 1, nullptr, 5, false, false},   // channel 1 without
        {0xC0000000u, 9, nullptr, -7, false, true},   // the sector target with channel 9
        {0x12340000u, 9, nullptr, 7, false, false},   // channel 9 elsewhere: no tail
        {0, 4, nullptr, 3, false, true},              // target 0, channel 4
        {0x80000000u, 4, nullptr, 3, false, false},
        {0x12340000u, 10, nullptr, 123456789, false, true},
        {0xC0000000u, 1, "x", 9, true, false},        // the first form that applies wins
        {0x12340000u, 3, "ignored", 9, false, false},
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE("target " + std::to_string(c.target) + " channel " + std::to_string(c.channel));
        RecordingSender s;
        ResetChatSendTimers();
        SendChatMessage(&s, c.target, c.channel, "Hello, pilots!", c.second, c.index);
        ASSERT_EQ(s.sent.size(), 1u);
        EXPECT_EQ(s.sent[0].target, c.target);
        const Decoded d = Decode(s.sent[0], c.textTail, c.indexTail);
        EXPECT_EQ(d.type, 2);
        EXPECT_EQ(d.channel, c.channel);
        EXPECT_EQ(d.text, "Hello, pilots!");
        if (c.textTail) EXPECT_EQ(d.second, c.second);
        if (c.indexTail) EXPECT_EQ(d.index, c.index);
        // Nothing follows: the event is exactly these fields long.
        EventBuf expect(32);
        expect.BeginWrite();
        expect.PutUInt8(2, enctbl::GETYPE);
        expect.PutUInt8(static_cast<uint8_t>(c.channel), enctbl::CHATSCOPE);
        expect.PutString("Hello, pilots!", enctbl::ASCII);
        if (c.textTail) expect.PutString(c.second, enctbl::ASCII);
        if (c.indexTail) expect.PutInt32(c.index, enctbl::NONE);
        expect.EndWrite();
        EXPECT_EQ(s.sent[0].bits, expect.GetBitLength());
    }
}

TEST_F(ChatSendTest, TheEventGrowsPastItsFirst32Bytes)
{
    const std::string longText(300, 'w');
    SendChatMessageAt(0, &sender, 0, 0, longText.c_str(), nullptr, 0);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(Decode(sender.sent[0], false, false).text, longText);
}

TEST_F(ChatSendTest, ZrnetFunctionsReachTheSender)
{
    // Without an engine the functions run and send nothing.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    OpenLuaNet(L);
    ASSERT_EQ(luaL_dostring(L, "zrnet.SendChat('a', 0, 1) zrnet.SendChannelChat('b', 0, 4, 2)"
                               " zrnet.SendMissionChat('c', 0, 3) zrnet.ResetChatTimes()"
                               " return select('#', zrnet.SendChat('d', 0, 1))"),
              0)
        << lua_tostring(L, -1);
    EXPECT_EQ(lua_tointeger(L, -1), 0);
    EXPECT_NE(luaL_dostring(L, "zrnet.SendChat(nil, 0, 1)"), 0);
    lua_close(L);
}

}  // namespace
