// The test peer's network side: loopback sockets, a seeded impairment stage, a user-space relay
// built on it, and the server's side of the reliable UDP conversation with one client.
//
// Written from the wire description of the conversation, independently of the client's
// transport: nothing here uses the client's classes.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace krpeer {

using Bytes = std::vector<uint8_t>;
using Clock = std::function<uint64_t()>;

// Monotonic milliseconds.
uint64_t SteadyMs();

// A non-blocking UDP socket bound to 127.0.0.1 (AF_INET) or ::1 (AF_INET6) on port (0: any).
// -1 on failure; the bound address goes to out when given.
int BindLoopback(int family, int port, sockaddr_storage* out);
int PortOf(const sockaddr_storage& a);
socklen_t LengthOf(const sockaddr_storage& a);
bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b);

// What one impairment stage does to the datagrams it is offered, all drawn from one seeded
// generator.
struct Impairment {
    double loss = 0;          // chance a datagram is dropped
    double duplicate = 0;     // chance it is delivered twice
    double reorder = 0;       // chance it is held back reorderDelayMs so later ones overtake it
    int reorderDelayMs = 6;
    int maxDelayMs = 0;       // a uniform extra delay of 0..maxDelayMs on every copy
    int sizeCap = 0;          // 0 none; longer datagrams are dropped (the path MTU)
};

// Holds datagrams for their delay and hands them back when due.
class Impairer {
public:
    Impairer(uint32_t seed, Impairment imp) : m_rng(seed), m_imp(imp) {}
    // Offers one datagram travelling in direction tag; due copies come back from Due().
    void Offer(const uint8_t* data, size_t length, int tag, uint64_t now);
    struct Item {
        uint64_t due;
        int tag;
        Bytes data;
    };
    // The copies due at now, in due order (ties in offering order).
    std::vector<Item> Due(uint64_t now);
    // Milliseconds to the next held copy, -1 when none is held.
    int64_t NextDue(uint64_t now) const;
    Impairment& Settings() { return m_imp; }

    uint64_t offered = 0, lost = 0, capped = 0, duplicated = 0, delayed = 0;

private:
    double Draw() { return std::uniform_real_distribution<double>(0, 1)(m_rng); }
    std::mt19937 m_rng;
    Impairment m_imp;
    std::vector<Item> m_held;
    uint64_t m_order = 0;
    std::vector<uint64_t> m_heldOrder;
};

// Sits between a client and a server: the client sends to the front socket, the relay forwards
// from its back socket to the server and the answers back to the client, each datagram through
// the impairment stage. The client's address is the first one seen on the front socket; any
// other sender there is counted and dropped.
class Relay {
public:
    Relay(const sockaddr_storage& server, uint32_t seed, Impairment imp);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    int Port() const { return PortOf(m_front); }
    bool Ok() const { return front >= 0 && back >= 0; }
    // Moves every waiting datagram and delivers what is due.
    void Pump(uint64_t now);
    Impairment& Settings() { return m_stage.Settings(); }
    const Impairer& Stage() const { return m_stage; }
    bool HaveClient() const { return m_haveClient; }
    const sockaddr_storage& ClientAddress() const { return m_client; }

    int front = -1;
    int back = -1;
    uint64_t toServer = 0, toClient = 0, foreign = 0;

private:
    sockaddr_storage m_server;
    sockaddr_storage m_front{};
    sockaddr_storage m_client{};
    bool m_haveClient = false;
    Impairer m_stage;
};

// The server's side of one reliable conversation.
//
// Datagram: flags (bits 0-2 acknowledgement count, 0x08 control value, 0x10 sequence number,
// 0x20 size hint), type, [sequence], acknowledgements, [u32 control], [hint], payload; values
// little-endian. Types 250-255 belong to the conversation itself (probe, acknowledgement only,
// close, connect request, reply, confirm); the others are the user's.
//
// This side answers the handshake, acknowledges every sequenced datagram (piggybacked, or in
// acknowledgement-only datagrams), drops duplicates, resends its own packets with a doubling
// time-out, announces the largest datagram it received, sizes its own datagrams by that length,
// and closes after a minute of silence. The conversation belongs to the first address that asks
// for one; once its owner lets it go (AllowNewClient: the login was refused, or it closed), a
// connect request from another address starts a new conversation with that address (a client
// opens a new socket, with a new source port, for each login).
class PeerTransport {
public:
    enum State : int { kNew = 0, kReplySent = 2, kEstablished = 6, kClosed = 7 };
    enum class Mode { kNormal, kWrongCookie, kSilent };

    struct Events {
        virtual ~Events() = default;
        virtual void OnUserPacket(int type, const uint8_t* payload, int length) = 0;
        virtual void OnEstablished() {}
        virtual void OnClosed(const char* why) {}
    };

    static constexpr int kMaxDatagram = 2047;
    static constexpr int kHeaderRoom = 15;
    static constexpr int kStartSize = 1468;
    static constexpr uint64_t kIdleMs = 60000;
    static constexpr int kWindow = 4;

    PeerTransport(int family, int port, Clock clock = nullptr);
    ~PeerTransport();
    PeerTransport(const PeerTransport&) = delete;
    PeerTransport& operator=(const PeerTransport&) = delete;

    bool Ok() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    int Port() const { return PortOf(m_self); }
    const sockaddr_storage& Address() const { return m_self; }
    void SetEvents(Events* e) { m_events = e; }
    void SetMode(Mode m) { m_mode = m; }
    Mode GetMode() const { return m_mode; }
    // Impairs this side's own datagrams both ways (for the program, which has no relay).
    void SetImpairment(uint32_t seed, const Impairment& imp);

    // Queues a user packet for reliable delivery (the backlog has no bound).
    void Send(int type, const Bytes& payload);
    // Sends one datagram outside the reliable stream (no sequence number).
    void SendUnsequenced(int type, const Bytes& payload = {});
    // Sends raw bytes to the client.
    void SendRaw(const Bytes& datagram);
    // Reads what waits, answers it, resends what is due, sends new packets and acknowledgements.
    void Poll();
    // Ends the conversation on this side (nothing is sent).
    void Close(const char* why);
    // Lets a connect request from another address than the client's start a new conversation
    // (everything of the last one is forgotten; Generation() counts the conversations).
    void AllowNewClient() { m_allowNew = true; }
    int Generation() const { return m_generation; }

    int GetState() const { return m_state; }
    bool HaveClient() const { return m_haveClient; }
    const sockaddr_storage& ClientAddress() const { return m_client; }
    // Room for one user payload in bytes: the largest datagram that arrived (at most 1468) less
    // the largest header.
    int PayloadRoom() const;
    // Packets queued or waiting for their acknowledgement.
    size_t Pending() const { return m_backlog.size() + m_inflight.size(); }
    uint64_t LastSendMs() const { return m_lastSend; }
    uint64_t Now() const { return m_clock(); }

    // What was seen, for the tests and the log.
    int largestReceived = 0;
    int connectRequests = 0;
    int probes = 0;
    int largestProbe = 0;
    int duplicates = 0;
    int resends = 0;
    int foreign = 0;
    int maxAckCount = 0;
    uint32_t clientCookie = 0;
    uint32_t requestedSize = 0;
    uint32_t ownCookie = 0;

private:
    struct Out {
        int type;
        Bytes data;
        uint8_t seq;
        uint64_t due;
        int tries;
    };
    void ReadSocket();
    void Receive(const uint8_t* d, int n, const sockaddr_storage& from);
    void Handle(const uint8_t* d, int n);
    void Transmit(int type, int seq, const Bytes& payload, bool firstTry);
    void Emit(const Bytes& datagram);
    void Deliver(const Bytes& datagram);
    bool SeenBefore(uint8_t seq);
    void Restart(const sockaddr_storage& client);

    int m_fd = -1;
    bool m_allowNew = false;
    int m_generation = 0;
    sockaddr_storage m_self{};
    sockaddr_storage m_client{};
    bool m_haveClient = false;
    Clock m_clock;
    Events* m_events = nullptr;
    Mode m_mode = Mode::kNormal;
    int m_state = kNew;
    std::deque<Out> m_backlog;
    std::deque<Out> m_inflight;
    std::deque<uint8_t> m_acks;
    uint8_t m_ring[128] = {};
    int m_ringCount = 0;
    int m_ringPos = 0;
    uint8_t m_nextSeq = 0;
    int m_hintRepeat = 0;
    int m_rto = 40;
    uint64_t m_lastReceive = 0;
    uint64_t m_lastSend = 0;
    std::unique_ptr<Impairer> m_impair;
};

}  // namespace krpeer
