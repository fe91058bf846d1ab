/*
 * Holds back chat messages that come too soon after the last one of their kind, and encodes and
 * sends the rest as game events. SendChatMessage reads the game clock and passes the time to
 * SendChatMessageAt, which checks the channel, picks a time slot, compares it with the delay and
 * has WriteChatEvent fill the buffer. The slots are shared by all senders and targets, so a
 * message to one target also delays the next to another.
 */
#include "client/engine/chatsend.h"

#include "client/engine/clientengine.h"
#include "oe/eventbaseclient.h"
#include "zr/encode/encodebuffer.h"
#include "zr/events/gameclock.h"
#include "zr/kernel/zrlog.h"

const int32_t kChatChannelDelay[kChatChannelCount] = {0, 333, 333, 333, 333, 333, 333, 30000, 60000, 333, 333, 0};

namespace {

constexpr int32_t kHourMs = 3600000;
constexpr uint8_t kChatEventType = 2;

int32_t s_channelTimes[kChatChannelCount];
int32_t s_indexTimes[kChatIndexCount];  // index 1 .. 10 at 0 .. 9
uint8_t s_initialised = 0;

// Subtracts with wraparound, because signed overflow is undefined in C++. Intervals stay right
// when the millisecond clock runs past 2147483647 into negative values.
int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

}  // namespace

void WriteChatEvent(EncodeBuffer& event, uint32_t target, int channel, const char* text, const char* second,
                    int32_t index)
{
    event.BeginWrite();
    event.PutUInt8(kChatEventType, enctbl::GETYPE);
    event.PutUInt8(static_cast<uint8_t>(channel), enctbl::CHATSCOPE);
    event.PutString(text ? text : "", enctbl::ASCII);
    if (channel == 1 && second) {
        event.PutString(second, enctbl::ASCII);
    } else if ((target == 0xC0000000u && channel == 9) || (target == 0 && channel == kChatIndexedChannel) ||
               channel == 10) {
        event.PutInt32(index, enctbl::NONE);
    }
    event.EndWrite();
}

void SendChatMessageAt(int32_t now, EventBaseClient* sender, uint32_t target, int channel, const char* text,
                       const char* second, int32_t index)
{
    if (channel < 0 || channel >= kChatChannelCount) {
        LogPrintf("Chat message on channel %d refused: there is no such channel.\n", channel);
        return;
    }
    if (!s_initialised) {
        // An hour is more than the longest delay in the table, 60000 ms, so every slot starts out
        // expired.
        const int32_t past = Sub32(now, kHourMs);
        for (int32_t& t : s_channelTimes) t = past;
        for (int32_t& t : s_indexTimes) t = past;
        s_initialised = 1;
    } else {
        int32_t* slot;
        int32_t delay;
        // Index 1, or an index out of range, falls to the shared slot of channel 4 and its 333 ms;
        // index 2 uses s_indexTimes[1] and 30000 ms.
        if (channel == kChatIndexedChannel && index >= 2 && index <= kChatIndexCount) {
            slot = &s_indexTimes[index - 1];
            delay = kChatIndexedDelay;
        } else {
            slot = &s_channelTimes[channel];
            delay = kChatChannelDelay[channel];
        }
        // With a delay of 333, now at 10100 and the last send at 10000, wait is 233 and the
        // message is refused with "0.23 seconds". The slot keeps 10000, so refused tries do not
        // lengthen the wait.
        const int32_t wait = Sub32(delay, Sub32(now, *slot));
        if (wait > 0) {
            const float seconds = static_cast<float>(wait) / 1000.0f;
            LogPrintf("\x7f" "ffffffYou must wait %1.2g seconds before sending this type of message.",
                      static_cast<double>(seconds));
            return;
        }
        *slot = now;
    }
    EventBuf event(32);
    WriteChatEvent(event, target, channel, text, second, index);
    if (sender) sender->SendGameEvent(&event, target);
}

void SendChatMessage(EventBaseClient* sender, uint32_t target, int channel, const char* text, const char* second,
                     int32_t index)
{
    const GameClock* clock = GetClientGameClock();
    SendChatMessageAt(clock ? clock->GetUpdateTime() : 0, sender, target, channel, text, second, index);
}

void ResetChatSendTimers() { s_initialised = 0; }
