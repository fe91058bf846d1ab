// Sending chat lines: flood control per kind of message, then the chat game event through the
// engine's sending side (to the network client, or delivered locally for the own node).
//
// Flood control keeps a last-send time (game-clock milliseconds) for each channel 0 .. 11 and
// for the indexes 1 .. 10 of the indexed channel 4 (2 .. 10 are used). The first message after
// start or after ResetChatSendTimers only sets every time to one hour before now and is sent
// unchecked. Game thread only; no lock.
#pragma once

#include <cstdint>

class EventBaseClient;

constexpr int kChatChannelCount = 12;
constexpr int kChatIndexedChannel = 4;
constexpr int kChatIndexCount = 10;  // indexes 1 .. 10 of channel 4
// The minimum delay between two messages of one channel, in milliseconds.
extern const int32_t kChatChannelDelay[kChatChannelCount];
// The delay of channel 4 with its own index slot (indexes 2 .. 10).
constexpr int32_t kChatIndexedDelay = 30000;

// The bytes of the chat event: type 2 ("GETYPE"), the channel ("CHATSCOPE"), the text ("ASCII"),
// then at most one tail: on channel 1 the second text when given; for target 0xC0000000 and
// channel 9, target 0 and channel 4, or channel 10, the index (32 bits, "NONE").
class EncodeBuffer;
void WriteChatEvent(EncodeBuffer& event, uint32_t target, int channel, const char* text, const char* second,
                    int32_t index);

// Flood control, then the event to sender (nothing when sender is null). now is the game
// clock's time of its last update. A channel outside 0 .. 11 is refused with one log line.
void SendChatMessageAt(int32_t now, EventBaseClient* sender, uint32_t target, int channel, const char* text,
                       const char* second, int32_t index);
// The same with now from the engine's game clock (0 when there is none).
void SendChatMessage(EventBaseClient* sender, uint32_t target, int channel, const char* text, const char* second,
                     int32_t index);
// The next message is sent unchecked and starts the timers afresh.
void ResetChatSendTimers();
