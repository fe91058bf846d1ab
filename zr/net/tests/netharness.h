// Test fixtures for the UDP transport: an independent server-side peer that speaks the wire
// format from its description, a user-space impairment relay, a recording receiver and a
// driver loop. Everything runs on loopback and stops by itself.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zr/events/eventloop.h"
#include "zr/net/udpreceiver.h"
#include "zr/net/udpxcvr.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline uint64_t RealMs() { return GetMilliseconds(); }

inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

inline int BindUdp(int family, sockaddr_storage* out) {
    const int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_storage ss;
    std::memset(&ss, 0, sizeof(ss));
    socklen_t len;
    if (family == AF_INET6) {
        auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
        s6->sin6_family = AF_INET6;
        s6->sin6_addr = in6addr_loopback;
        len = sizeof(*s6);
    } else {
        auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
        s4->sin_family = AF_INET;
        s4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof(*s4);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) < 0) {
        close(fd);
        return -1;
    }
    len = sizeof(ss);
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    if (out) *out = ss;
    return fd;
}

inline int PortOf(const sockaddr_storage& ss) {
    if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(ss).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(ss).sin_port);
}

inline socklen_t LenOf(const sockaddr_storage& ss) {
    return ss.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// The server side of the conversation, written from the wire description alone: it answers
// the handshake, acknowledges every sequenced datagram, sends its own sequenced packets with a
// fixed resend interval, and announces the largest datagram it received (MTU hint).
class TestPeer {
public:
    enum Mode { kNormal, kWrongCookie, kSilent };

    explicit TestPeer(int family = AF_INET) { fd = BindUdp(family, &self); }
    ~TestPeer() {
        if (fd >= 0) close(fd);
    }
    int Port() const { return PortOf(self); }

    void Queue(int type, const Bytes& payload) { backlog.push_back({type, payload}); }

    // Sends a datagram outside the reliable stream (no sequence number).
    void SendUnsequenced(int type, const Bytes& payload = {}) { SendDatagram(type, -1, payload); }
    // Sends raw bytes to the client.
    void SendRaw(const Bytes& bytes) {
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&client),
               LenOf(client));
    }

    void Pump() {
        const uint64_t now = RealMs();
        Receive();
        if (mode == kSilent) return;
        // Resends.
        for (Out& o : inflight) {
            if (now - o.lastSend >= resendMs) {
                o.lastSend = now;
                ++o.tries;
                SendDatagram(o.type, o.seq, o.data);
            }
        }
        // New packets once the handshake is through (the reply itself before).
        while (!backlog.empty() && int(inflight.size()) < window &&
               (established || backlog.front().first >= 250)) {
            Out o{backlog.front().first, backlog.front().second, nextSeq, now, 1};
            nextSeq = nextSeq == 254 ? 0 : uint8_t(nextSeq + 1);
            backlog.pop_front();
            SendDatagram(o.type, o.seq, o.data);
            inflight.push_back(o);
        }
        while (!pendingAcks.empty()) SendDatagram(251, -1, {});
    }

    bool AllSent() const { return backlog.empty() && inflight.empty(); }
    // The number the peer's next packet gets.
    int NextSeq() const { return nextSeq; }

    int fd = -1;
    sockaddr_storage self{};
    sockaddr_storage client{};
    bool haveClient = false;
    Mode mode = kNormal;
    uint32_t cookie = 0xC0FFEE01u;
    uint32_t clientCookie = 0;
    uint32_t requestedSize = 0;
    int connectRequests = 0;
    bool replied = false;
    bool established = false;
    bool sendHints = true;
    int largest = 0;
    int hintRepeat = 0;
    int window = 4;
    uint64_t resendMs = 20;
    int maxAckCount = 0;
    int probesSeen = 0;
    int largestProbe = 0;
    int datagramsFromClient = 0;
    uint64_t bytesFromClient = 0;
    uint32_t controlValue = 0;  // sent when sendControl is set
    bool sendControl = false;
    std::vector<uint32_t> controlsSeen;
    std::vector<std::pair<int, Bytes>> received;  // user packets, in arrival order

private:
    struct Out {
        int type;
        Bytes data;
        uint8_t seq;
        uint64_t lastSend;
        int tries;
    };

    void SendDatagram(int type, int seq, const Bytes& payload) {
        Bytes d;
        uint8_t flags = 0;
        d.push_back(0);
        d.push_back(uint8_t(type));
        if (seq >= 0) {
            flags |= 0x10;
            d.push_back(uint8_t(seq));
        }
        int n = 0;
        while (n < 7 && !pendingAcks.empty()) {
            d.push_back(pendingAcks.front());
            pendingAcks.pop_front();
            ++n;
        }
        flags |= uint8_t(n);
        if (sendControl) {
            flags |= 0x08;
            Put32(d, controlValue);
        }
        if (sendHints && hintRepeat > 0) {
            flags |= 0x20;
            d.push_back(uint8_t(std::min(largest, 2040) / 8));
            --hintRepeat;
        }
        d[0] = flags;
        d.insert(d.end(), payload.begin(), payload.end());
        if (haveClient)
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&client), LenOf(client));
    }

    void Receive() {
        for (;;) {
            uint8_t buf[4096];
            sockaddr_storage from;
            socklen_t fl = sizeof(from);
            const ssize_t n =
                recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n < 0) return;
            if (!haveClient) {
                client = from;
                haveClient = true;
            }
            ++datagramsFromClient;
            bytesFromClient += uint64_t(n);
            Handle(buf, size_t(n));
        }
    }

    void Handle(const uint8_t* d, size_t n) {
        if (n < 2) return;
        const uint8_t flags = d[0];
        const int type = d[1];
        size_t pos = 2;
        const bool hasSeq = flags & 0x10;
        const int acks = flags & 7;
        const size_t need = 2 + (hasSeq ? 1 : 0) + size_t(acks) + ((flags & 0x08) ? 4 : 0) +
                            ((flags & 0x20) ? 1 : 0);
        if (n < need) return;
        int seq = -1;
        if (hasSeq) seq = d[pos++];
        maxAckCount = std::max(maxAckCount, acks);
        for (int i = 0; i < acks; ++i) {
            const uint8_t a = d[pos++];
            inflight.erase(std::remove_if(inflight.begin(), inflight.end(),
                                          [a](const Out& o) { return o.seq == a; }),
                           inflight.end());
        }
        if (flags & 0x08) {
            controlsSeen.push_back(Get32(d + pos));
            pos += 4;
        }
        if (flags & 0x20) ++pos;
        const uint8_t* p = d + pos;
        const size_t len = n - pos;
        if (int(n) > largest) {
            largest = int(n);
            hintRepeat = 5;
        }
        if (mode == kSilent) return;
        if (seq >= 0) {
            if (std::find(pendingAcks.begin(), pendingAcks.end(), uint8_t(seq)) ==
                pendingAcks.end())
                pendingAcks.push_back(uint8_t(seq));
            if (std::find(seen.begin(), seen.end(), uint8_t(seq)) != seen.end()) return;
            seen.push_back(uint8_t(seq));
            if (seen.size() > 128) seen.pop_front();
        }
        switch (type) {
            case 253:
                ++connectRequests;
                if (len < 4 || replied) return;
                clientCookie = Get32(p);
                if (len >= 8) requestedSize = Get32(p + 4);
                {
                    Bytes r;
                    Put32(r, mode == kWrongCookie ? clientCookie ^ 0x5a5a5a5au : clientCookie);
                    Put32(r, cookie);
                    backlog.push_front({254, r});
                }
                replied = true;
                return;
            case 255:
                if (len >= 4 && Get32(p) == cookie) established = true;
                return;
            case 250:
                ++probesSeen;
                largestProbe = std::max(largestProbe, int(n));
                return;
            case 251:
            case 252:
            case 254:
                return;
            default:
                received.push_back({type, Bytes(p, p + len)});
        }
    }

    std::deque<std::pair<int, Bytes>> backlog;
    std::deque<Out> inflight;
    std::deque<uint8_t> pendingAcks;
    std::deque<uint8_t> seen;
    uint8_t nextSeq = 0;
};

// Impairment settings of one relay.
struct Impairment {
    double loss = 0;
    double duplicate = 0;
    double reorder = 0;  // chance of an extra delay that lets later datagrams overtake
    int maxDelayMs = 0;
    int reorderDelayMs = 4;
    int sizeCap = 0;  // 0 = none: longer datagrams are dropped (the path MTU)
};

// Sits between the client and the peer: the client talks to the relay's front socket, the
// relay talks to the peer from its back socket. Every datagram is subject to the impairments,
// drawn from a seeded generator.
class Relay {
public:
    Relay(const sockaddr_storage& peer, uint32_t seed, Impairment imp)
        : m_peer(peer), m_rng(seed), m_imp(imp) {
        front = BindUdp(peer.ss_family, &m_front);
        back = BindUdp(peer.ss_family, nullptr);
    }
    ~Relay() {
        if (front >= 0) close(front);
        if (back >= 0) close(back);
    }
    int Port() const { return PortOf(m_front); }

    void Pump() {
        const uint64_t now = RealMs();
        Drain(front, true, now);
        Drain(back, false, now);
        for (size_t i = 0; i < m_held.size();) {
            if (m_held[i].due <= now) {
                Deliver(m_held[i]);
                m_held.erase(m_held.begin() + long(i));
            } else {
                ++i;
            }
        }
    }

    Impairment& Settings() { return m_imp; }

    int front = -1;
    int back = -1;
    uint64_t fromClient = 0;
    uint64_t fromPeer = 0;
    uint64_t dropped = 0;

private:
    struct Held {
        uint64_t due;
        bool toPeer;
        Bytes data;
    };

    double Draw() { return std::uniform_real_distribution<double>(0, 1)(m_rng); }

    void Drain(int fd, bool fromFront, uint64_t now) {
        for (;;) {
            uint8_t buf[4096];
            sockaddr_storage from;
            socklen_t fl = sizeof(from);
            const ssize_t n =
                recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n < 0) return;
            if (fromFront) {
                m_client = from;
                m_haveClient = true;
                ++fromClient;
            } else {
                ++fromPeer;
            }
            if ((m_imp.sizeCap > 0 && n > m_imp.sizeCap) || Draw() < m_imp.loss) {
                ++dropped;
                continue;
            }
            const int copies = Draw() < m_imp.duplicate ? 2 : 1;
            for (int c = 0; c < copies; ++c) {
                uint64_t delay = m_imp.maxDelayMs > 0
                                     ? uint64_t(std::uniform_int_distribution<int>(
                                           0, m_imp.maxDelayMs)(m_rng))
                                     : 0;
                if (Draw() < m_imp.reorder) delay += uint64_t(m_imp.reorderDelayMs);
                Held h{now + delay, fromFront, Bytes(buf, buf + n)};
                if (delay == 0)
                    Deliver(h);
                else
                    m_held.push_back(std::move(h));
            }
        }
    }

    void Deliver(const Held& h) {
        if (h.toPeer) {
            sendto(back, h.data.data(), h.data.size(), 0,
                   reinterpret_cast<const sockaddr*>(&m_peer), LenOf(m_peer));
        } else if (m_haveClient) {
            sendto(front, h.data.data(), h.data.size(), 0,
                   reinterpret_cast<const sockaddr*>(&m_client), LenOf(m_client));
        }
    }

    sockaddr_storage m_peer;
    sockaddr_storage m_front{};
    sockaddr_storage m_client{};
    bool m_haveClient = false;
    std::mt19937 m_rng;
    Impairment m_imp;
    std::vector<Held> m_held;
};

// Records what the transport reports and feeds it a backlog of payloads.
class RecordingReceiver : public UDPReceiver {
public:
    int OnPacket(UDPXcvr*, int type, const uint8_t* payload, int length) override {
        packets.push_back({type, Bytes(payload, payload + length)});
        return 1;
    }
    void OnDisconnect(UDPXcvr*) override { ++disconnects; }
    void OnConnect(UDPXcvr*) override { ++connects; }
    int OnCanSend(UDPXcvr* x, int room) override {
        ++canSendCalls;
        maxRoom = std::max(maxRoom, room);
        if (backlog.empty() || int(backlog.front().size()) > room) return 0;
        if (x->Send(5, backlog.front().data(), int(backlog.front().size())) < 0) return 0;
        backlog.pop_front();
        ++sent;
        return 1;
    }
    int OnSendQueueEmpty(UDPXcvr*) override {
        ++queueEmpty;
        return 1;
    }
    int OnControl(int code, void* value) override {
        if (code == 1) {
            *static_cast<uint32_t*>(value) = controlToSend;
            return 1;
        }
        if (code == 2) {
            controls.push_back(*static_cast<uint32_t*>(value));
            return 1;
        }
        if (code == 3) warnings.push_back(static_cast<const char*>(value));
        return 0;
    }

    std::vector<std::pair<int, Bytes>> packets;
    std::deque<Bytes> backlog;
    int connects = 0;
    int disconnects = 0;
    int canSendCalls = 0;
    int maxRoom = 0;
    int queueEmpty = 0;
    int sent = 0;
    uint32_t controlToSend = 0;
    std::vector<uint32_t> controls;
    std::vector<std::string> warnings;
};

// A loop whose clock is real time plus an offset the test can move forward.
struct ShiftedClock {
    int64_t offset = 0;
    uint64_t Now() const { return GetMilliseconds() + uint64_t(offset); }
};

// Drives the loop, the relay and the peer until the predicate holds or the time runs out
// (real milliseconds). Answers whether the predicate held.
inline bool RunUntil(EventLoop& loop, UDPXcvr* xcvr, TestPeer* peer, Relay* relay,
                     const std::function<bool()>& done, int timeoutMs) {
    const uint64_t end = RealMs() + uint64_t(timeoutMs);
    for (;;) {
        loop.ProcessIO();
        if (relay) relay->Pump();
        if (peer) peer->Pump();
        loop.ProcessIO();
        if (done()) return true;
        if (RealMs() >= end) return false;
        pollfd fds[4];
        int n = 0;
        if (xcvr && xcvr->fd >= 0) fds[n++] = {xcvr->fd, POLLIN, 0};
        if (peer) fds[n++] = {peer->fd, POLLIN, 0};
        if (relay) {
            fds[n++] = {relay->front, POLLIN, 0};
            fds[n++] = {relay->back, POLLIN, 0};
        }
        poll(fds, nfds_t(n), 1);
    }
}

}  // namespace nettest
