// Recording stand-ins for the engine's peer and observer (test code only).
#pragma once

#include <string>
#include <vector>

#include "oe/objectengine.h"
#include "whxmnet/networkif.h"

// Turns calls on the peer and tracker into short strings in call order, such as "add 1:5" or "+5",
// so a test can compare plain text. The peer also keeps the payload of the latest call that
// carried one, and nothing is sent anywhere. The records are not cleared between calls, so a test
// that wants a fresh view empties them itself.
struct RecordingPeer : NetworkIF {
    bool connected = true;
    std::vector<std::string> calls;
    std::vector<uint8_t> lastBytes;
    int lastType = 0;
    int lastBits = 0;
    int Connect(const char*, const char*, const char*, uint8_t) override { return 1; }
    void Close() override {}
    bool IsConnected() override { return connected; }
    int SetTransportOption(int, intptr_t) override { return 0; }
    void AddObject(int node, int obj, int type, EncodeBuffer* state) override
    {
        calls.push_back("add " + std::to_string(node) + ":" + std::to_string(obj));
        lastType = type;
        // The bytes are copied out, so they can be read after the encode buffer is gone.
        lastBytes.assign(state->GetData(), state->GetData() + state->GetLength());
        lastBits = state->GetBitLength();
    }
    void RemoveObject(int node, int obj) override
    {
        calls.push_back("remove " + std::to_string(node) + ":" + std::to_string(obj));
    }
    void UpdateObject(int node, int obj, EncodeBuffer* state) override
    {
        calls.push_back("update " + std::to_string(node) + ":" + std::to_string(obj));
        lastBytes.assign(state->GetData(), state->GetData() + state->GetLength());
        lastBits = state->GetBitLength();
    }
    void UnsupportedCall() override {}
    void SendGameEvent(int, EncodeBuffer*, uint32_t) override {}
    void SendServerRequest(uint8_t kind, EncodeBuffer* buf) override
    {
        // Requests replace lastBytes alone; lastType and lastBits still describe an earlier object
        // call.
        calls.push_back("request " + std::to_string(kind));
        lastBytes.assign(buf->GetData(), buf->GetData() + buf->GetLength());
    }
    int GetStats(int) override { return 0; }
    void Notify(int, intptr_t, intptr_t) override {}
};

// Events name the objectid without the node, so objects 1:7 and 2:7 both show as "+7".
struct RecordingTracker : OETracker {
    std::vector<std::string> events;
    void ObjectAdded(Object* o) override { events.push_back("+" + std::to_string(o->objectid)); }
    void ObjectRemoved(Object* o) override { events.push_back("-" + std::to_string(o->objectid)); }
    void StateSent(Object* o) override { events.push_back("s" + std::to_string(o->objectid)); }
};
