// The voice-chat events. The voice library reports what happens on the voice server on
// threads of its own; its handlers only copy the few values the game uses into a fixed ring
// of 128 records and return. Once per frame the game thread drains the ring and raises one
// Lua global per record, "VoiceChat" followed by the library's callback name.
//
// The ring takes no lock: the handlers only write the write index and the slots from it up to
// the read index, the pump only the read index. Each side publishes its index with release
// ordering and reads the other's with acquire ordering.
#pragma once

#include <atomic>
#include <cstdint>

struct lua_State;

enum VoiceChatEventType : int32_t {
    kVoiceServerError = 0,
    kVoiceServerStop = 1,
    kVoiceConnectStatusChange = 2,
    kVoiceNewChannel = 3,
    kVoiceNewChannelCreated = 4,
    kVoiceDelChannel = 5,
    kVoiceClientMove = 6,
    kVoiceClientMoveSubscription = 7,
    kVoiceClientMoveTimeout = 8,
    kVoiceTalkStatusChange = 9,
};

// One event: its type, the connection handler it was reported for (kept, never read) and the
// payload fields of its type.
struct VoiceChatEvent {
    int32_t type = 0;
    uint64_t handlerId = 0;
    union {
        struct { uint32_t error; } serverError;
        struct { int32_t newStatus; uint32_t errorNumber; } connectStatus;
        struct { uint64_t channel; uint64_t parent; uint16_t invoker; } channel;  // 3, 4, 5
        struct { uint16_t client; uint64_t oldChannel; uint64_t newChannel; int32_t visibility; } move;
        struct { int32_t status; uint16_t client; } talk;
    } u{};
};

struct VoiceChatEventRing {
    static constexpr uint32_t kSlots = 128;
    VoiceChatEvent records[kSlots];
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    uint32_t mask = kSlots - 1;
};

// The process-wide ring of the voice-chat module and its connected flag (set by the
// connect-status handler: status 0 clears it, 2 sets it).
VoiceChatEventRing& GetVoiceChatEventRing();
bool IsVoiceChatConnected();
// Unloading the library clears the flag.
void ClearVoiceChatConnected();
// Empties the ring (loading and unloading the voice library do).
void ResetVoiceChatEventRing();

// The handlers, as the library's callback record calls them (with the arguments the game
// keeps). A full ring drops the event without a report; the filtered ones drop client id 0.
// They may run on several threads at once: their writes take turns through a spin flag
// that allocates nothing.
void VoiceChatOnServerError(uint64_t handler, uint32_t error);
void VoiceChatOnServerStop(uint64_t handler);
void VoiceChatOnConnectStatusChange(uint64_t handler, int32_t newStatus, uint32_t errorNumber);
void VoiceChatOnNewChannel(uint64_t handler, uint64_t channel, uint64_t parent);
void VoiceChatOnNewChannelCreated(uint64_t handler, uint64_t channel, uint64_t parent, uint16_t invoker);
void VoiceChatOnDelChannel(uint64_t handler, uint64_t channel, uint16_t invoker);
void VoiceChatOnClientMove(uint64_t handler, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                           int32_t visibility);
void VoiceChatOnClientMoveSubscription(uint64_t handler, uint16_t client, uint64_t oldChannel,
                                       uint64_t newChannel, int32_t visibility);
void VoiceChatOnClientMoveTimeout(uint64_t handler, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                                  int32_t visibility);
void VoiceChatOnTalkStatusChange(uint64_t handler, int32_t status, uint16_t client);

// Drains the ring on the game thread and raises the Lua global of each record's type with
// its numbers (through LuaSafeCall; a missing global is skipped). The process-wide Lua
// state is used; nothing is raised without one, but the records are still consumed.
// Returns the number of records consumed.
int PumpVoiceChatEvents();
int PumpVoiceChatEvents(lua_State* L);
