/*
 * Carries events from the voice library's threads to Lua on the game thread. Each handler packs
 * its values into a VoiceChatEvent and hands it to Queue, which appends it to the ring or drops
 * it. PumpVoiceChatEvents later takes the records out oldest first, uses the type to pick the Lua
 * global and lets PushArguments choose the values to pass. The connected flag travels outside the
 * ring, so it changes at once and survives a dropped record.
 */
#include "voicechat/voicechatevents.h"

#include <thread>

#include <lua.hpp>

#include "commonlua/luacall.h"
#include "commonlua/luastate.h"

namespace {

VoiceChatEventRing s_ring;
// Atomic because the handlers write it on library threads while the game thread reads it.
std::atomic<bool> s_connected{false};
// The ring has one writer at a time, while the library may call its handlers on several
// threads at once: the handlers take turns through this flag (the pump never takes it).
std::atomic_flag s_writer = ATOMIC_FLAG_INIT;

// Indexed by VoiceChatEventType, so the order must match the enum: type 6 picks the client move. A
// new type needs a name here, a case in PushArguments and a higher bound in the pump.
const char* const kGlobals[] = {
    "VoiceChatonServerErrorEvent",
    "VoiceChatonServerStopEvent",
    "VoiceChatonConnectStatusChangeEvent",
    "VoiceChatonNewChannelEvent",
    "VoiceChatonNewChannelCreatedEvent",
    "VoiceChatonDelChannelEvent",
    "VoiceChatonClientMoveEvent",
    "VoiceChatonClientMoveSubscriptionEvent",
    "VoiceChatonClientMoveTimeoutEvent",
    "VoiceChatonTalkStatusChangeEvent",
};

// Queues one record; a full ring loses it.
void Queue(const VoiceChatEvent& event)
{
    // The acquire pairs with the release in clear below: the next writer sees the index its
    // predecessor stored, which is why a relaxed load of writeIndex is enough.
    while (s_writer.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    const uint32_t write = s_ring.writeIndex.load(std::memory_order_relaxed);
    // One slot stays unused so that equal indices can only mean empty. With read at 0 and write at
    // 127, next is 128 & 127 = 0, which equals read: the ring is full at 127 records.
    const uint32_t next = (write + 1) & s_ring.mask;
    if (next != s_ring.readIndex.load(std::memory_order_acquire)) {
        s_ring.records[write] = event;
        // Published only after the slot is filled; the other way round, the pump could copy a
        // half-written record.
        s_ring.writeIndex.store(next, std::memory_order_release);
    }
    s_writer.clear(std::memory_order_release);
}

VoiceChatEvent Make(int32_t type, uint64_t handler)
{
    VoiceChatEvent e;
    e.type = type;
    e.handlerId = handler;
    return e;
}

// Shared by the three kinds of client move. With filter set, client 0 is turned away before it can
// take a slot in the ring.
void QueueMove(int32_t type, uint64_t handler, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
               int32_t visibility, bool filter)
{
    if (filter && client == 0)
        return;
    VoiceChatEvent e = Make(type, handler);
    e.u.move.client = client;
    e.u.move.oldChannel = oldChannel;
    e.u.move.newChannel = newChannel;
    e.u.move.visibility = visibility;
    Queue(e);
}

// Pushes the record's numbers; answers how many.
int PushArguments(lua_State* L, const VoiceChatEvent& e)
{
    // Reads only the union member that the handler of this type filled, and the count returned
    // must equal the numbers pushed, as the call relies on it. Channel ids are 64 bits wide but
    // Lua takes doubles, so they are exact only up to 2^53.
    switch (e.type) {
    case kVoiceServerError:
        lua_pushnumber(L, e.u.serverError.error);
        return 1;
    case kVoiceServerStop:
        return 0;
    case kVoiceConnectStatusChange:
        lua_pushnumber(L, e.u.connectStatus.newStatus);
        lua_pushnumber(L, e.u.connectStatus.errorNumber);
        return 2;
    case kVoiceNewChannel:
        lua_pushnumber(L, double(e.u.channel.channel));
        lua_pushnumber(L, double(e.u.channel.parent));
        return 2;
    case kVoiceNewChannelCreated:
        lua_pushnumber(L, double(e.u.channel.channel));
        lua_pushnumber(L, double(e.u.channel.parent));
        lua_pushnumber(L, e.u.channel.invoker);
        return 3;
    case kVoiceDelChannel:
        lua_pushnumber(L, double(e.u.channel.channel));
        lua_pushnumber(L, e.u.channel.invoker);
        return 2;
    case kVoiceClientMove:
    case kVoiceClientMoveSubscription:
    case kVoiceClientMoveTimeout:
        lua_pushnumber(L, e.u.move.client);
        lua_pushnumber(L, double(e.u.move.oldChannel));
        lua_pushnumber(L, double(e.u.move.newChannel));
        lua_pushnumber(L, e.u.move.visibility);
        return 4;
    case kVoiceTalkStatusChange:
        lua_pushnumber(L, e.u.talk.status);
        lua_pushnumber(L, e.u.talk.client);
        return 2;
    // The pump lets only types 0 to 9 through, so this is a fallback for a type added without a
    // case.
    default:
        return 0;
    }
}

}  // namespace

VoiceChatEventRing& GetVoiceChatEventRing() { return s_ring; }
bool IsVoiceChatConnected() { return s_connected.load(); }
void ClearVoiceChatConnected() { s_connected = false; }

// The records themselves stay in place; with equal indices the pump no longer reaches them.
void ResetVoiceChatEventRing()
{
    s_ring.readIndex.store(0, std::memory_order_release);
    s_ring.writeIndex.store(0, std::memory_order_release);
}

void VoiceChatOnServerError(uint64_t handler, uint32_t error)
{
    VoiceChatEvent e = Make(kVoiceServerError, handler);
    e.u.serverError.error = error;
    Queue(e);
}

void VoiceChatOnServerStop(uint64_t handler) { Queue(Make(kVoiceServerStop, handler)); }

void VoiceChatOnConnectStatusChange(uint64_t handler, int32_t newStatus, uint32_t errorNumber)
{
    // Statuses other than 0 and 2 leave the flag as it was. It is changed before queueing, so Lua
    // may still be waiting for the event when IsVoiceChatConnected already answers anew.
    if (newStatus == 0)
        s_connected = false;
    else if (newStatus == 2)
        s_connected = true;
    VoiceChatEvent e = Make(kVoiceConnectStatusChange, handler);
    e.u.connectStatus.newStatus = newStatus;
    e.u.connectStatus.errorNumber = errorNumber;
    Queue(e);
}

void VoiceChatOnNewChannel(uint64_t handler, uint64_t channel, uint64_t parent)
{
    VoiceChatEvent e = Make(kVoiceNewChannel, handler);
    e.u.channel.channel = channel;
    e.u.channel.parent = parent;
    Queue(e);
}

void VoiceChatOnNewChannelCreated(uint64_t handler, uint64_t channel, uint64_t parent, uint16_t invoker)
{
    VoiceChatEvent e = Make(kVoiceNewChannelCreated, handler);
    e.u.channel.channel = channel;
    e.u.channel.parent = parent;
    e.u.channel.invoker = invoker;
    Queue(e);
}

void VoiceChatOnDelChannel(uint64_t handler, uint64_t channel, uint16_t invoker)
{
    // The parent is left unset, since PushArguments passes only the channel and the invoker for
    // this type.
    VoiceChatEvent e = Make(kVoiceDelChannel, handler);
    e.u.channel.channel = channel;
    e.u.channel.invoker = invoker;
    Queue(e);
}

void VoiceChatOnClientMove(uint64_t handler, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                           int32_t visibility)
{
    QueueMove(kVoiceClientMove, handler, client, oldChannel, newChannel, visibility, false);
}

void VoiceChatOnClientMoveSubscription(uint64_t handler, uint16_t client, uint64_t oldChannel,
                                       uint64_t newChannel, int32_t visibility)
{
    QueueMove(kVoiceClientMoveSubscription, handler, client, oldChannel, newChannel, visibility, true);
}

void VoiceChatOnClientMoveTimeout(uint64_t handler, uint16_t client, uint64_t oldChannel, uint64_t newChannel,
                                  int32_t visibility)
{
    QueueMove(kVoiceClientMoveTimeout, handler, client, oldChannel, newChannel, visibility, true);
}

void VoiceChatOnTalkStatusChange(uint64_t handler, int32_t status, uint16_t client)
{
    // Client 0 is dropped here as in QueueMove's filter, before a slot is used.
    if (client == 0)
        return;
    VoiceChatEvent e = Make(kVoiceTalkStatusChange, handler);
    e.u.talk.status = status;
    e.u.talk.client = client;
    Queue(e);
}

int PumpVoiceChatEvents() { return PumpVoiceChatEvents(g_luaState); }

int PumpVoiceChatEvents(lua_State* L)
{
    int count = 0;
    // Both indices are read afresh each time: a handler that reloads the library empties
    // the ring and so ends the loop.
    while (s_ring.readIndex.load(std::memory_order_relaxed) != s_ring.writeIndex.load(std::memory_order_acquire)) {
        const uint32_t read = s_ring.readIndex.load(std::memory_order_relaxed);
        // A copy, because a writer may reuse the slot as soon as readIndex has moved past it.
        const VoiceChatEvent event = s_ring.records[read];
        // Moves on before the Lua call, since the global may reset the ring. Storing the index
        // afterwards would undo that: 41 written over a reset 0 would replay the stale slots 41 to
        // 127.
        s_ring.readIndex.store((read + 1) & s_ring.mask, std::memory_order_release);
        ++count;
        // The range check guards the index into kGlobals. A record skipped here has already been
        // counted and consumed.
        if (event.type < 0 || event.type > 9 || !L)
            continue;
        lua_getfield(L, LUA_GLOBALSINDEX, kGlobals[event.type]);
        if (lua_isfunction(L, -1)) {
            const int n = PushArguments(L, event);
            LuaSafeCall(L, n, 0);
        } else {
            // Whatever was found under the name is popped, so the stack does not grow by one value
            // per skipped record.
            lua_pop(L, 1);
        }
    }
    return count;
}
