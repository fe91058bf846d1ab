// Reliable delivery over loopback through the impairment relay (10% loss each way, seeded):
// 10,000 payloads of 512 bytes from a client to a listening peer. Reports the time to
// complete and the datagrams per payload each way (and both ways together). ENet does the
// same work through the same relay when it is installed. BM_ReliableUdp hands the transport one
// payload per packet; BM_ReliableUdpRecords sends the payloads as the game does, as records
// that share datagrams; the BothWays cases send as many payloads back from the listening end
// (each end's acknowledgements ride on its data where the transport lets them).
//
// Both sides follow the same sending policy, given as the benchmark's argument: at most that
// many payloads sent but not yet received (0: no bound of the test's own, each side sends
// whenever its transport takes a payload), so the figures side by side compare the
// transports, not the senders; several windows are reported.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "whxmnet/sendqueue.h"
#include "whxmnet/tests/protopeer.h"
#include "zr/net/tests/netharness.h"
#include "zr/net/udplisten.h"
#include "zr/net/udpxcvr.h"

#ifdef KR_HAVE_ENET
#include <enet/enet.h>
#endif

using namespace nettest;

namespace {

constexpr int kPayloads = 10000;
constexpr int kPayloadSize = 512;
constexpr double kLoss = 0.10;
// Every case is bounded: it ends after kTimeLimitMs, or once kStallMs pass without a payload
// arriving either way; a case that did not deliver everything reports an error, not a time.
constexpr uint64_t kTimeLimitMs = 60000;
constexpr uint64_t kStallMs = 10000;

class CaseBound {
public:
    // Whether the case may go on, given the payloads delivered so far.
    bool Open(int delivered) {
        const uint64_t now = GetMilliseconds();
        if (delivered != delivered_) {
            delivered_ = delivered;
            lastProgress_ = now;
        }
        return now < start_ + kTimeLimitMs && now - lastProgress_ < kStallMs;
    }
    void Report(benchmark::State& state, bool completed, int delivered, int expected, double secs) const {
        if (completed) return;
        char why[160];
        std::snprintf(why, sizeof why, "did not complete: %d of %d payloads in %.1f s (%s)", delivered, expected, secs,
                      secs * 1000 >= double(kTimeLimitMs) ? "the time limit" : "no progress for 10 s");
        state.SkipWithError(why);
    }

private:
    uint64_t start_ = GetMilliseconds();
    uint64_t lastProgress_ = start_;
    int delivered_ = 0;
};

int FreePort() {
    sockaddr_storage ss;
    const int fd = BindUdp(AF_INET, &ss);
    const int port = PortOf(ss);
    close(fd);
    return port;
}

sockaddr_storage Loopback(int port) {
    sockaddr_storage ss{};
    auto& sin = reinterpret_cast<sockaddr_in&>(ss);
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(uint16_t(port));
    return ss;
}

class CountingReceiver : public UDPReceiver {
public:
    int OnPacket(UDPXcvr*, int type, const uint8_t*, int length) override {
        if (type == 5 && length == kPayloadSize) ++received;
        return 1;
    }
    int received = 0;
};

class SendingReceiver : public UDPReceiver {
public:
    int OnPacket(UDPXcvr*, int, const uint8_t*, int) override { return 1; }
    void OnConnect(UDPXcvr*) override { connected = true; }
    int OnCanSend(UDPXcvr* x, int room) override {
        if (left == 0 || room < kPayloadSize) return 0;
        // The window: payloads sent but not yet received.
        if (window > 0 && (kPayloads - left) - *received >= window) return 0;
        if (x->Send(5, payload, kPayloadSize) < 0) return 0;
        --left;
        return 1;
    }
    bool connected = false;
    int left = kPayloads;
    int window = 0;
    const int* received = nullptr;
    uint8_t payload[kPayloadSize] = {};
};

// Both ways each end sends kPayloads: each direction's datagrams per payload of its own, and
// all datagrams over all payloads.
void ReportDatagrams(benchmark::State& state, const Relay& relay, bool bothWays = false) {
    state.counters["sender_datagrams_per_payload"] = double(relay.fromClient) / double(kPayloads);
    state.counters["receiver_datagrams_per_payload"] = double(relay.fromPeer) / double(kPayloads);
    state.counters["all_datagrams_per_payload"] =
        double(relay.fromClient + relay.fromPeer) / double(bothWays ? 2 * kPayloads : kPayloads);
}

class Acceptor : public ConnectionUDPReceiver {
public:
    UDPReceiver* OnNewConnection(const char*) override { return &receiver; }
    CountingReceiver receiver;
};

void BM_ReliableUdp(benchmark::State& state) {
    for (auto _ : state) {
        EventLoop loop;
        Acceptor acceptor;
        const int port = FreePort();
        UDPListen listener(&loop, &acceptor, port);
        Relay relay(Loopback(port), 2024, Impairment{kLoss, 0, 0, 0, 4, 0});
        SendingReceiver sender;
        sender.window = int(state.range(0));
        sender.received = &acceptor.receiver.received;
        UDPXcvr* client = new UDPXcvr(&loop, &sender);
        client->Connect("127.0.0.1", relay.Port());
        const auto t0 = std::chrono::steady_clock::now();
        CaseBound bound;
        while (acceptor.receiver.received < kPayloads && bound.Open(acceptor.receiver.received)) {
            loop.ProcessIO();
            relay.Pump();
            loop.ProcessIO();
            if (sender.connected && sender.left > 0) client->RequestWrite();
            pollfd fds[4] = {{client->fd, POLLIN, 0}, {listener.fd, POLLIN, 0},
                             {relay.front, POLLIN, 0}, {relay.back, POLLIN, 0}};
            poll(fds, 4, 1);
        }
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["completed"] = acceptor.receiver.received == kPayloads ? 1 : 0;
        state.counters["seconds"] = secs;
        ReportDatagrams(state, relay);
        bound.Report(state, acceptor.receiver.received == kPayloads, acceptor.receiver.received, kPayloads, secs);
        client->Release();
    }
}
// The game's own path: each payload is a game-event record of 512 bytes queued in the protocol
// client's send queue; each offer of room fills one datagram body the way the client does
// (whole records, then fragments of the one that does not fit, and the end record), so
// records share datagrams as far as the transport's room allows. The receiving end decodes
// the bodies (reassembling fragments) and counts the records. Either end may send: both ways,
// each end's acknowledgements can ride on its own data.
class RecordEnd : public UDPReceiver {
public:
    RecordEnd() : event(peer::Pattern(kPayloadSize, 1)) {}
    int OnPacket(UDPXcvr*, int type, const uint8_t* data, int length) override {
        if (type != 5 || length == 0) return 1;
        decoder.Datagram(data, length);
        for (const peer::ClientRecord& r : decoder.records)
            if (r.type == 0 && r.packet.bits == kPayloadSize * 8) ++received;
        decoder.records.clear();
        return 1;
    }
    void OnConnect(UDPXcvr* x) override {
        connected = true;
        xcvr = x;
    }
    // Tops the queue up to the window (records queued or sent but not yet received).
    void Queue() {
        while (left > 0 && (window == 0 || (payloads - left) - *peerReceived < window)) {
            queue.GameEvent(0, event.get());
            --left;
        }
    }
    // The protocol client's datagram filling (capacity: the room less 8 bytes).
    int OnCanSend(UDPXcvr* x, int room) override {
        Queue();
        const int capacity = std::min(room, 2047) - 8;
        if (capacity <= 0) return 0;
        uint8_t storage[2047 + 64];
        EncodeBuffer body;
        body.SetBuffer(storage, sizeof(storage));
        const int items = queue.FillDatagram(body, capacity, fragments);
        if (items > 0) x->Send(5, body.GetData(), body.GetLength());
        body.SetBuffer(nullptr, 0);
        return items > 0 ? 1 : 0;
    }
    void Sends(int n, int w, const int* theirs) {
        payloads = left = n;
        window = w;
        peerReceived = theirs;
    }
    bool Pending() const { return left > 0 || !queue.Empty() || fragments.Active(); }
    bool connected = false;
    UDPXcvr* xcvr = nullptr;  // not counted: the test holds the transports
    int payloads = 0;
    int left = 0;
    int window = 0;
    int received = 0;
    const int* peerReceived = nullptr;
    std::unique_ptr<EventBuf> event;  // 512 bytes of a seeded pattern
    whxm::SendQueue queue;
    whxm::FragmentWriter fragments;
    peer::ClientDecoder decoder;
};

class RecordAcceptor : public ConnectionUDPReceiver {
public:
    UDPReceiver* OnNewConnection(const char*) override { return &end; }
    RecordEnd end;
};

// bothWays: the listening end sends as many payloads back under the same window.
void RecordsBench(benchmark::State& state, bool bothWays) {
    for (auto _ : state) {
        EventLoop loop;
        RecordAcceptor acceptor;
        const int port = FreePort();
        UDPListen listener(&loop, &acceptor, port);
        Relay relay(Loopback(port), 2024, Impairment{kLoss, 0, 0, 0, 4, 0});
        RecordEnd sender;
        const int window = int(state.range(0));
        sender.Sends(kPayloads, window, &acceptor.end.received);
        acceptor.end.Sends(bothWays ? kPayloads : 0, window, &sender.received);
        UDPXcvr* client = new UDPXcvr(&loop, &sender);
        client->Connect("127.0.0.1", relay.Port());
        const int expected = bothWays ? kPayloads : 0;
        auto done = [&] { return acceptor.end.received >= kPayloads && sender.received >= expected; };
        const auto t0 = std::chrono::steady_clock::now();
        CaseBound bound;
        while (!done() && bound.Open(acceptor.end.received + sender.received)) {
            loop.ProcessIO();
            relay.Pump();
            loop.ProcessIO();
            if (sender.connected && sender.Pending()) client->RequestWrite();
            if (acceptor.end.xcvr && acceptor.end.Pending()) acceptor.end.xcvr->RequestWrite();
            pollfd fds[4] = {{client->fd, POLLIN, 0}, {listener.fd, POLLIN, 0},
                             {relay.front, POLLIN, 0}, {relay.back, POLLIN, 0}};
            poll(fds, 4, 1);
        }
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["completed"] = done() ? 1 : 0;
        state.counters["seconds"] = secs;
        ReportDatagrams(state, relay, bothWays);
        bound.Report(state, done(), acceptor.end.received + sender.received, kPayloads + expected, secs);
        client->Release();
    }
}

void BM_ReliableUdpRecords(benchmark::State& state) { RecordsBench(state, false); }
void BM_ReliableUdpRecordsBothWays(benchmark::State& state) { RecordsBench(state, true); }

// The windows: payloads sent but not yet received (0: no bound).
void Windows(benchmark::internal::Benchmark* b) {
    for (int w : {64, 256, 1024, 0}) b->Arg(w);
    b->ArgName("window")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ReliableUdp)->Apply(Windows);
BENCHMARK(BM_ReliableUdpRecords)->Apply(Windows);
BENCHMARK(BM_ReliableUdpRecordsBothWays)->Apply(Windows);

#ifdef KR_HAVE_ENET
// bothWays: the server sends as many payloads back to its peer under the same window.
void ENetBench(benchmark::State& state, bool bothWays) {
    enet_initialize();
    for (auto _ : state) {
        const int port = FreePort();
        ENetAddress serverAddress;
        enet_address_set_host(&serverAddress, "127.0.0.1");
        serverAddress.port = uint16_t(port);
        ENetHost* server = enet_host_create(&serverAddress, 4, 1, 0, 0);
        ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
        Relay relay(Loopback(port), 2024, Impairment{kLoss, 0, 0, 0, 4, 0});
        ENetAddress relayAddress;
        enet_address_set_host(&relayAddress, "127.0.0.1");
        relayAddress.port = uint16_t(relay.Port());
        ENetPeer* peer = enet_host_connect(client, &relayAddress, 1, 0);
        ENetPeer* back = nullptr;  // the server's peer, once connected
        std::vector<uint8_t> payload(kPayloadSize, 0);
        int received = 0, receivedBack = 0;
        int queued = 0, queuedBack = 0;
        bool connected = false;
        const int expectedBack = bothWays ? kPayloads : 0;
        // The same window as our side's (0: everything at once).
        const int window = int(state.range(0));
        auto fill = [&](ENetPeer* to, int& sent, int theirs, int limit) {
            while (to && sent < limit && (window == 0 || sent - theirs < window)) {
                enet_peer_send(to, 0, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
                ++sent;
            }
        };
        const auto t0 = std::chrono::steady_clock::now();
        CaseBound bound;
        while ((received < kPayloads || receivedBack < expectedBack) && bound.Open(received + receivedBack)) {
            ENetEvent ev;
            while (enet_host_service(client, &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    if (ev.packet->dataLength == size_t(kPayloadSize)) ++receivedBack;
                    enet_packet_destroy(ev.packet);
                }
            }
            fill(connected ? peer : nullptr, queued, received, kPayloads);
            enet_host_flush(client);
            relay.Pump();
            while (enet_host_service(server, &ev, 0) > 0) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) back = ev.peer;
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    if (ev.packet->dataLength == size_t(kPayloadSize)) ++received;
                    enet_packet_destroy(ev.packet);
                }
            }
            fill(back, queuedBack, receivedBack, expectedBack);
            enet_host_flush(server);
            relay.Pump();
            pollfd fds[4] = {{int(client->socket), POLLIN, 0}, {int(server->socket), POLLIN, 0},
                             {relay.front, POLLIN, 0}, {relay.back, POLLIN, 0}};
            poll(fds, 4, 1);
        }
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["completed"] = received == kPayloads && receivedBack == expectedBack ? 1 : 0;
        state.counters["seconds"] = secs;
        ReportDatagrams(state, relay, bothWays);
        bound.Report(state, received == kPayloads && receivedBack == expectedBack, received + receivedBack,
                     kPayloads + expectedBack, secs);
        enet_host_destroy(client);
        enet_host_destroy(server);
    }
    enet_deinitialize();
}
void BM_ENet(benchmark::State& state) { ENetBench(state, false); }
void BM_ENetBothWays(benchmark::State& state) { ENetBench(state, true); }
BENCHMARK(BM_ENet)->Apply(Windows);
BENCHMARK(BM_ENetBothWays)->Apply(Windows);
#endif

}  // namespace
