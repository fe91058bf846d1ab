#include "tests/peer/peernet.h"

#include <arpa/inet.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace krpeer {

uint64_t SteadyMs() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int BindLoopback(int family, int port, sockaddr_storage* out) {
    const int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_storage a{};
    socklen_t len;
    if (family == AF_INET6) {
        auto* s = reinterpret_cast<sockaddr_in6*>(&a);
        s->sin6_family = AF_INET6;
        s->sin6_addr = in6addr_loopback;
        s->sin6_port = htons(uint16_t(port));
        len = sizeof(*s);
    } else {
        auto* s = reinterpret_cast<sockaddr_in*>(&a);
        s->sin_family = AF_INET;
        s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        s->sin_port = htons(uint16_t(port));
        len = sizeof(*s);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) < 0) {
        close(fd);
        return -1;
    }
    len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (out) *out = a;
    return fd;
}

int PortOf(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
}

socklen_t LengthOf(const sockaddr_storage& a) {
    return a.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, 16) == 0;
    }
    const auto& x = reinterpret_cast<const sockaddr_in&>(a);
    const auto& y = reinterpret_cast<const sockaddr_in&>(b);
    return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
}

// ---- impairment ----

void Impairer::Offer(const uint8_t* data, size_t length, int tag, uint64_t now) {
    ++offered;
    if (m_imp.sizeCap > 0 && int(length) > m_imp.sizeCap) {
        ++capped;
        return;
    }
    if (Draw() < m_imp.loss) {
        ++lost;
        return;
    }
    const int copies = Draw() < m_imp.duplicate ? 2 : 1;
    if (copies == 2) ++duplicated;
    for (int c = 0; c < copies; ++c) {
        uint64_t delay = 0;
        if (m_imp.maxDelayMs > 0) delay = uint64_t(std::uniform_int_distribution<int>(0, m_imp.maxDelayMs)(m_rng));
        if (Draw() < m_imp.reorder) {
            delay += uint64_t(m_imp.reorderDelayMs);
            ++delayed;
        }
        m_held.push_back({now + delay, tag, Bytes(data, data + length)});
        m_heldOrder.push_back(m_order++);
    }
}

std::vector<Impairer::Item> Impairer::Due(uint64_t now) {
    std::vector<std::pair<std::pair<uint64_t, uint64_t>, size_t>> due;
    for (size_t i = 0; i < m_held.size(); ++i)
        if (m_held[i].due <= now) due.push_back({{m_held[i].due, m_heldOrder[i]}, i});
    std::sort(due.begin(), due.end());
    std::vector<Item> out;
    for (auto& d : due) out.push_back(std::move(m_held[d.second]));
    std::vector<Item> keep;
    std::vector<uint64_t> keepOrder;
    for (size_t i = 0; i < m_held.size(); ++i) {
        if (m_held[i].due > now) {
            keep.push_back(std::move(m_held[i]));
            keepOrder.push_back(m_heldOrder[i]);
        }
    }
    m_held.swap(keep);
    m_heldOrder.swap(keepOrder);
    return out;
}

int64_t Impairer::NextDue(uint64_t now) const {
    int64_t best = -1;
    for (const Item& i : m_held) {
        const int64_t d = i.due > now ? int64_t(i.due - now) : 0;
        if (best < 0 || d < best) best = d;
    }
    return best;
}

// ---- relay ----

Relay::Relay(const sockaddr_storage& server, uint32_t seed, Impairment imp)
    : m_server(server), m_stage(seed, imp) {
    front = BindLoopback(server.ss_family, 0, &m_front);
    back = BindLoopback(server.ss_family, 0, nullptr);
}

Relay::~Relay() {
    if (front >= 0) close(front);
    if (back >= 0) close(back);
}

void Relay::Pump(uint64_t now) {
    uint8_t buf[4096];
    for (int side = 0; side < 2; ++side) {
        const int fd = side == 0 ? front : back;
        for (;;) {
            sockaddr_storage from{};
            socklen_t fl = sizeof(from);
            const ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n < 0) break;
            if (side == 0) {
                if (!m_haveClient) {
                    m_client = from;
                    m_haveClient = true;
                } else if (!SameAddress(from, m_client)) {
                    ++foreign;
                    continue;
                }
            } else if (!SameAddress(from, m_server)) {
                ++foreign;
                continue;
            }
            m_stage.Offer(buf, size_t(n), side == 0 ? 1 : 0, now);
        }
    }
    for (const Impairer::Item& it : m_stage.Due(now)) {
        if (it.tag == 1) {
            ++toServer;
            sendto(back, it.data.data(), it.data.size(), 0, reinterpret_cast<const sockaddr*>(&m_server),
                   LengthOf(m_server));
        } else if (m_haveClient) {
            ++toClient;
            sendto(front, it.data.data(), it.data.size(), 0, reinterpret_cast<const sockaddr*>(&m_client),
                   LengthOf(m_client));
        }
    }
}

// ---- the server's side of the conversation ----

namespace {
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t RandomCookie() {
    uint32_t v = 0;
    while (getrandom(&v, sizeof(v), 0) != ssize_t(sizeof(v))) {
    }
    return v;
}
}  // namespace

PeerTransport::PeerTransport(int family, int port, Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock) m_clock = SteadyMs;
    m_fd = BindLoopback(family, port, &m_self);
    ownCookie = RandomCookie();
    m_lastReceive = m_lastSend = m_clock();
}

PeerTransport::~PeerTransport() {
    if (m_fd >= 0) close(m_fd);
}

void PeerTransport::SetImpairment(uint32_t seed, const Impairment& imp) {
    m_impair = std::make_unique<Impairer>(seed, imp);
}

int PeerTransport::PayloadRoom() const {
    const int size = std::clamp(largestReceived, 128, kStartSize);
    return size - kHeaderRoom;
}

void PeerTransport::Send(int type, const Bytes& payload) {
    m_backlog.push_back({type, payload, 0, 0, 0});
}

void PeerTransport::SendUnsequenced(int type, const Bytes& payload) { Transmit(type, -1, payload, true); }

void PeerTransport::SendRaw(const Bytes& datagram) { Emit(datagram); }

void PeerTransport::Close(const char* why) {
    if (m_state == kClosed) return;
    m_state = kClosed;
    m_backlog.clear();
    m_inflight.clear();
    m_acks.clear();
    std::fprintf(stderr, "krpeer: conversation closed (%s)\n", why);
    if (m_events) m_events->OnClosed(why);
}

void PeerTransport::Emit(const Bytes& d) {
    if (!m_haveClient || m_fd < 0) return;
    m_lastSend = m_clock();
    if (m_impair) {
        m_impair->Offer(d.data(), d.size(), 0, m_clock());
        return;
    }
    Deliver(d);
}

void PeerTransport::Deliver(const Bytes& d) {
    sendto(m_fd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&m_client),
           LengthOf(m_client));
}

void PeerTransport::Transmit(int type, int seq, const Bytes& payload, bool firstTry) {
    Bytes d;
    d.push_back(0);
    d.push_back(uint8_t(type));
    uint8_t flags = 0;
    if (seq >= 0) {
        flags |= 0x10;
        d.push_back(uint8_t(seq));
    }
    int n = 0;
    while (n < 7 && !m_acks.empty()) {
        d.push_back(m_acks.front());
        m_acks.pop_front();
        ++n;
    }
    flags |= uint8_t(n);
    if (m_hintRepeat > 0) {
        flags |= 0x20;
        d.push_back(uint8_t(std::min(largestReceived, 2040) / 8));
        if (firstTry) --m_hintRepeat;
    }
    d[0] = flags;
    d.insert(d.end(), payload.begin(), payload.end());
    Emit(d);
}

bool PeerTransport::SeenBefore(uint8_t seq) {
    for (int i = 0; i < m_ringCount; ++i)
        if (m_ring[i] == seq) return true;
    m_ring[m_ringPos] = seq;
    m_ringPos = (m_ringPos + 1) % 128;
    if (m_ringCount < 128) ++m_ringCount;
    return false;
}

void PeerTransport::ReadSocket() {
    uint8_t buf[kMaxDatagram + 1];
    for (;;) {
        sockaddr_storage from{};
        socklen_t fl = sizeof(from);
        const ssize_t n = recvfrom(m_fd, buf, sizeof(buf), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < 0) return;
        if (n > kMaxDatagram) continue;  // longer than any datagram of the conversation
        if (m_impair) {
            // The client's address is kept with the bytes: it is checked when they arrive.
            Bytes tagged(reinterpret_cast<uint8_t*>(&from), reinterpret_cast<uint8_t*>(&from) + sizeof(from));
            tagged.insert(tagged.end(), buf, buf + n);
            m_impair->Offer(tagged.data(), tagged.size(), 1, m_clock());
            continue;
        }
        Receive(buf, int(n), from);
    }
}

void PeerTransport::Receive(const uint8_t* d, int n, const sockaddr_storage& from) {
    if (!m_haveClient) {
        // The conversation belongs to the first address that asks for one.
        if (n < 2 || d[1] != 253) {
            ++foreign;
            return;
        }
        m_client = from;
        m_haveClient = true;
        ++m_generation;
    } else if (!SameAddress(from, m_client)) {
        if (!(m_allowNew && n >= 2 && d[1] == 253)) {
            ++foreign;
            return;
        }
        Restart(from);
    }
    if (n > largestReceived) {
        largestReceived = n;
        m_hintRepeat = 5;
    }
    Handle(d, n);
    m_lastReceive = m_clock();
}

void PeerTransport::Restart(const sockaddr_storage& client) {
    m_client = client;
    m_allowNew = false;
    ++m_generation;
    m_state = kNew;
    m_backlog.clear();
    m_inflight.clear();
    m_acks.clear();
    m_ringCount = m_ringPos = 0;
    m_nextSeq = 0;
    m_hintRepeat = 0;
    m_rto = 40;
    largestReceived = 0;
    clientCookie = requestedSize = 0;
    ownCookie = RandomCookie();
    m_lastReceive = m_lastSend = m_clock();
    std::fprintf(stderr, "krpeer: a new conversation from port %d\n", PortOf(client));
}

void PeerTransport::Handle(const uint8_t* d, int n) {
    if (n < 2) return;
    const uint8_t flags = d[0];
    const int type = d[1];
    const int acks = flags & 7;
    const bool hasSeq = flags & 0x10;
    const int header = 2 + (hasSeq ? 1 : 0) + acks + ((flags & 0x08) ? 4 : 0) + ((flags & 0x20) ? 1 : 0);
    if (n < header) return;
    if (m_mode == Mode::kSilent) {
        if (type == 253) ++connectRequests;
        return;
    }
    int pos = 2;
    int seq = -1;
    if (hasSeq) seq = d[pos++];
    maxAckCount = std::max(maxAckCount, acks);
    for (int i = 0; i < acks; ++i) {
        const uint8_t a = d[pos++];
        if (a == 255) return;
        m_inflight.erase(std::remove_if(m_inflight.begin(), m_inflight.end(), [a](const Out& o) { return o.seq == a; }),
                         m_inflight.end());
    }
    if (flags & 0x08) pos += 4;  // control values are not asked for by this side
    if (flags & 0x20) pos += 1;  // the client's view of our datagrams: we size ours by its own
    const uint8_t* p = d + pos;
    const int len = n - pos;
    if (type < 250 && m_state != kEstablished) return;  // not acknowledged: it comes again
    if (seq >= 0) {
        if (std::find(m_acks.begin(), m_acks.end(), uint8_t(seq)) == m_acks.end()) m_acks.push_back(uint8_t(seq));
        if (SeenBefore(uint8_t(seq))) {
            ++duplicates;
            return;
        }
    }
    switch (type) {
        case 253: {
            ++connectRequests;
            if (len < 4) return;
            if (m_state != kNew && m_state != kClosed) return;  // a resend of the request
            clientCookie = Get32(p);
            if (len >= 8) requestedSize = std::min<uint32_t>(Get32(p + 4), kStartSize);
            m_backlog.clear();
            m_inflight.clear();
            Bytes r;
            Put32(r, m_mode == Mode::kWrongCookie ? ~clientCookie : clientCookie);
            Put32(r, ownCookie);
            m_backlog.push_front({254, r, 0, 0, 0});
            m_state = kReplySent;
            std::fprintf(stderr, "krpeer: connect request (cookie %08x), reply sent%s\n", clientCookie,
                         m_mode == Mode::kWrongCookie ? " with a wrong cookie" : "");
            return;
        }
        case 255:
            if (len >= 4 && m_state == kReplySent && Get32(p) == ownCookie) {
                m_state = kEstablished;
                std::fprintf(stderr, "krpeer: connection confirmed\n");
                if (m_events) m_events->OnEstablished();
            }
            return;
        case 250:
            ++probes;
            largestProbe = std::max(largestProbe, n);
            return;
        case 252:
            Close("close datagram from the client");
            return;
        case 251:
        case 254:
            return;
        default:
            if (m_events) m_events->OnUserPacket(type, p, len);
    }
}

void PeerTransport::Poll() {
    if (m_fd < 0) return;
    ReadSocket();
    uint64_t now = m_clock();
    if (m_impair) {
        for (Impairer::Item& it : m_impair->Due(now)) {
            if (it.tag == 0) {
                Deliver(it.data);
            } else if (it.data.size() >= sizeof(sockaddr_storage)) {
                sockaddr_storage from;
                std::memcpy(&from, it.data.data(), sizeof(from));
                Receive(it.data.data() + sizeof(from), int(it.data.size() - sizeof(from)), from);
            }
        }
    }
    if (!m_haveClient || m_mode == Mode::kSilent) return;
    now = m_clock();
    if (m_state != kClosed && m_state != kNew && now - m_lastReceive > kIdleMs) {
        Close("no datagram for 60 s");
        return;
    }
    if (m_state == kClosed) return;
    for (Out& o : m_inflight) {
        if (o.due <= now) {
            ++o.tries;
            ++resends;
            o.due = now + uint64_t(std::min(m_rto << std::min(o.tries - 1, 10), 2000));
            Transmit(o.type, o.seq, o.data, false);
        }
    }
    while (!m_backlog.empty() && int(m_inflight.size()) < kWindow) {
        // As the client's queue does: no new number while the packet 64 numbers before it
        // waits for its acknowledgement (the client takes numbers farther off for forgeries).
        const uint8_t back = uint8_t((m_nextSeq + 255 - 64) % 255);
        if (std::any_of(m_inflight.begin(), m_inflight.end(), [back](const Out& x) { return x.seq == back; })) break;
        Out o = std::move(m_backlog.front());
        m_backlog.pop_front();
        o.seq = m_nextSeq;
        m_nextSeq = m_nextSeq == 254 ? 0 : uint8_t(m_nextSeq + 1);
        o.tries = 1;
        o.due = now + uint64_t(m_rto);
        Transmit(o.type, o.seq, o.data, true);
        m_inflight.push_back(std::move(o));
    }
    while (!m_acks.empty()) Transmit(251, -1, {}, true);
}

}  // namespace krpeer
