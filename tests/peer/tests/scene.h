// One end-to-end scene: the real game client (WHXMClientInst over its UDP transport) talking
// through the impairment relay to the independent peer, all on loopback, driven from one loop.
#pragma once

#include <poll.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/peer/peerserver.h"
#include "whxmnet/whxmclient.h"
#include "zr/events/eventloop.h"

namespace krtest {

using namespace krpeer;

// n raw bytes: the id in the first four, then a seeded pattern.
inline std::unique_ptr<EventBuf> Payload(int n, uint32_t id) {
    auto b = std::make_unique<EventBuf>(n + 8);
    b->BeginWrite();
    uint32_t x = id * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b->m_data[i] = i < 4 ? uint8_t(id >> (8 * i)) : uint8_t(x >> 16);
    }
    b->m_len = n;
    b->m_lastbits = 0;
    return b;
}

// What a scenario has written to its log so far, each line without the time it starts with.
// The file stays positioned at its end for the scenario's next lines.
inline std::string LogText(FILE* log) {
    std::fflush(log);
    std::rewind(log);
    std::string out;
    char line[2048];
    while (std::fgets(line, sizeof line, log)) {
        const char* rest = std::strchr(line, ' ');
        out += rest ? rest + 1 : line;
    }
    std::fseek(log, 0, SEEK_END);
    return out;
}

inline uint32_t IdOf(const Bits& b) {
    if (b.bytes.size() < 4) return 0xFFFFFFFFu;
    return uint32_t(b.bytes[0]) | uint32_t(b.bytes[1]) << 8 | uint32_t(b.bytes[2]) << 16 | uint32_t(b.bytes[3]) << 24;
}

// Everything the client hands its receiver.
struct ClientEvents : EventIF {
    struct Note {
        int kind;
        Bits body;
        bool null;
    };
    struct Obj {
        int what;  // 1 add, 2 remove, 3 update
        uint16_t user, object, type;
        Bits state;
    };
    void TimeSync(uint32_t, uint32_t) override {}
    void Notify(int, intptr_t, intptr_t) override {}
    void ReportError(const char*) override {}
    void ObjectAdd(uint16_t u, uint16_t o, uint16_t t, EncodeBuffer* s) override { objects.push_back({1, u, o, t, BitsOf(*s)}); }
    void ObjectRemove(uint16_t u, uint16_t o) override { objects.push_back({2, u, o, 0, {}}); }
    void ObjectUpdate(uint16_t u, uint16_t o, EncodeBuffer* s) override { objects.push_back({3, u, o, 0, BitsOf(*s)}); }
    void UserAdd(uint16_t u, uint32_t v, EncodeBuffer* b) override { users.push_back({int(u), v, BitsOf(*b)}); }
    void UserRemove(uint16_t u) override { users.push_back({-int(u), 0, {}}); }
    void UserUpdate(uint16_t u, EncodeBuffer* b) override { users.push_back({int(u), 1, BitsOf(*b)}); }
    void GameEvent(EncodeBuffer* e, uint32_t source, uint32_t) override { events.push_back({source, BitsOf(*e)}); }
    void ServerNotify(uint8_t kind, EncodeBuffer* b) override {
        notes.push_back({kind, b ? BitsOf(*b) : Bits{}, b == nullptr});
    }
    std::vector<int> Kinds() const {
        std::vector<int> k;
        for (const Note& n : notes) k.push_back(n.kind);
        return k;
    }
    // The text of a note whose body starts with a bool and a string (kind 4), or a string.
    static std::string Text(const Note& n, bool skipBool) {
        EventBuf b(int(n.body.bytes.size()) + 8);
        std::memcpy(b.m_data, n.body.bytes.data(), n.body.bytes.size());
        b.m_len = int(n.body.bytes.size());
        b.m_lastbits = n.body.bits & 7;
        b.BeginRead();
        if (skipBool) b.GetBool();
        char text[512];
        b.GetString(text, sizeof(text), enctbl::ASCII);
        return text;
    }
    struct User {
        int user;
        uint32_t value;
        Bits body;
    };
    struct Event {
        uint32_t source;
        Bits body;
    };
    std::vector<Note> notes;
    std::vector<Obj> objects;
    std::vector<User> users;
    std::vector<Event> events;
};

struct SceneOptions {
    int family = AF_INET;
    Impairment path;
    uint32_t seed = 7;
    ServerConfig server = [] {
        ServerConfig c;
        c.password = "hunter2";
        return c;
    }();
    bool worker = true;
};

class Scene {
public:
    explicit Scene(SceneOptions o = {})
        : options(o),
          loop([this] { return ClientNow(); }),
          transport(o.family, 0, [this] { return SteadyMs() + peerShift; }),
          server(transport, o.server),
          relay(transport.Address(), o.seed, o.path) {
        client = std::make_unique<WHXMClientInst>(&loop, &events, o.worker ? 1 : 0);
        client->SetServerPort(relay.Port());
        client->SetClock([this] { return ClientNow(); });
    }
    ~Scene() {
        client.reset();
        loop.ProcessIO();
    }

    // The client's clock: real time plus a shift the test may move forward.
    uint64_t ClientNow() const { return GetMilliseconds() + shift; }

    bool Ready() const { return transport.Ok() && relay.Ok(); }

    void Connect(const char* password = "hunter2") {
        client->Connect(options.family == AF_INET6 ? "::1" : "127.0.0.1", "pilot", password, 0);
    }

    // Drives client, relay and peer until done() holds or ms of real time pass.
    bool Run(const std::function<bool()>& done, int ms) {
        const uint64_t end = SteadyMs() + uint64_t(ms);
        for (;;) {
            loop.ProcessIO();
            relay.Pump(SteadyMs());
            server.Poll();
            relay.Pump(SteadyMs());
            loop.ProcessIO();
            if (done && done()) return true;
            if (SteadyMs() >= end) return false;
            pollfd fds[3] = {{transport.Fd(), POLLIN, 0}, {relay.front, POLLIN, 0}, {relay.back, POLLIN, 0}};
            poll(fds, 3, 1);
        }
    }
    void Settle(int ms) { Run(nullptr, ms); }

    bool LogIn(int ms = 15000) {
        Connect();
        return Run([this] { return client->GetLoginState() == WHXMClientInst::kLoggedIn && server.LoggedIn(); }, ms);
    }

    SceneOptions options;
    int64_t shift = 0;
    uint64_t peerShift = 0;  // the peer's clock: real time plus this
    EventLoop loop;
    ClientEvents events;
    PeerTransport transport;
    PeerServer server;
    Relay relay;
    std::unique_ptr<WHXMClientInst> client;
};

}  // namespace krtest
