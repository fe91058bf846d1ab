// The game client's sender of game events: what chat sending and the game objects call to
// send an event to the server (or deliver it locally), and the client-local events that the
// game objects raise (zone triggers, timers, script triggers). The client engine implements
// it; there is one process-wide sender while the engine lives.
//
// The order of the virtual operations is part of the contract: two destructors, then
// SendGameEvent, then LocalGameEvent. Header only, so any layer may send through it.
#pragma once

#include <cstdint>

class EncodeBuffer;
class Object;

// The data of LocalGameEvent, by kind.
namespace localevent {
// 5 "EnterZone", 6 "LeaveZone": two objects (either may be null).
struct ZoneTrigger {
    Object* first;
    Object* second;
};
// 7: a Lua registry reference of a function to call.
struct RegistryCall {
    int32_t ref;
};
// 8: a named trigger with a number.
struct Trigger {
    const char* text;
    uint32_t value;
};
// 11: a text.
struct Text {
    const char* text;
};
// 2, 3, 9, 10, 12: four values, always passed as a whole zero-padded 16-byte record: 2 (a
// ship of another node touched a power-up: item type, quantity, then the power-up's record
// of the ship's node id and its own id), 3 (a power-up timed out: its id, then zeros), 9 (a
// ship's hull or shield changed: node id, object id, hull percentage, shield), 10 (a ship was hit: attacker node,
// source's object id, 1, and 0 in the fourth).
struct Values {
    uint32_t v[4];
};
}  // namespace localevent

class EventBaseClient {
public:
    virtual ~EventBaseClient() = default;
    // Sends the event to target (an event target of the protocol); the buffer is read from its
    // start and not kept.
    virtual void SendGameEvent(EncodeBuffer* event, uint32_t target) = 0;
    // kind 5..12 with the data record of that kind (see localevent); other kinds are ignored.
    virtual void LocalGameEvent(int kind, const void* data) = 0;
};
