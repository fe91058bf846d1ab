/*
 * Resolves host names under a time limit and drives non-blocking sockets from an event loop. A
 * lookup runs on a detached thread while the caller blocks and polls a shared job. Connect
 * resolves, opens the socket and sets the interest mask; from then on the readable and writable
 * callbacks move the data. The packet layer puts a two-byte length before each payload, rebuilds
 * frames in m_buffer for OnPacket and keeps unsent bytes in m_pending until the socket is
 * writable. A negative fd stands for a closed socket.
 */
#include "zr/net/netsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "zr/kernel/zrlog.h"

// ---------------------------------------------------------------------------------------------
// Name lookup

namespace {

std::atomic<int> s_lookupTimeout{30};
std::atomic<AddressLookupFn> s_lookup{nullptr};
std::atomic<AddressReleaseFn> s_release{nullptr};

// One lookup, shared by the caller and the lookup thread. Whoever of the two comes last frees
// it: the thread when the caller gave up first, else the caller.
struct LookupJob {
    enum : int { kRunning = 0, kDone = 1, kAbandoned = 2 };

    // A copy, since the lookup thread may outlive the caller's string. Names longer than 255
    // characters are cut.
    char host[256];
    int port;
    int socketType;
    int protocol;
    int family;
    AddressLookupFn lookup;
    AddressReleaseFn release;
    std::atomic<int> state{kRunning};
    // 0 is success, 1 means the list held no usable address, and other values are error codes of
    // the lookup; those of getaddrinfo are negative in glibc.
    int result = 1;
    sockaddr_storage address;
};

void RunLookup(LookupJob* job) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = job->family;
    hints.ai_socktype = job->socketType;
    hints.ai_protocol = job->protocol;
    // The service is already a decimal port number, so no service name has to be looked up.
    hints.ai_flags = AI_NUMERICSERV;
    char service[16];
    std::snprintf(service, sizeof(service), "%d", job->port);

    addrinfo* list = nullptr;
    const int err = job->lookup ? job->lookup(job->host, service, &hints, &list)
                                : getaddrinfo(job->host, service, &hints, &list);
    if (err != 0) {
        job->result = err;
    } else {
        job->result = 1;
        // IPv6 wins: an IPv4 match is stored but the search goes on, while an IPv6 match ends it.
        // A list of v4 A, v4 B, v6 C yields C; with A and B alone, the later B remains.
        for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
            if (ai->ai_addr == nullptr) continue;
            if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in)) {
                std::memcpy(&job->address, ai->ai_addr, sizeof(sockaddr_in));
                job->result = 0;
            } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6)) {
                std::memcpy(&job->address, ai->ai_addr, sizeof(sockaddr_in6));
                job->result = 0;
                break;
            }
        }
        if (list != nullptr) {
            // A list from a custom lookup goes back to its own release function and never to
            // freeaddrinfo, which may only free what getaddrinfo allocated.
            if (job->release)
                job->release(list);
            else if (!job->lookup)
                freeaddrinfo(list);
        }
    }
    // The exchange publishes result and address, so both must be written before it. It also tells
    // the thread whether the caller has left. If not, the job now belongs to the caller and must
    // not be touched here again.
    if (job->state.exchange(LookupJob::kDone) == LookupJob::kAbandoned) delete job;
}

}  // namespace

void SetGetaddrinfoTimeout(int seconds) { s_lookupTimeout = seconds; }
int GetGetaddrinfoTimeout() { return s_lookupTimeout; }

void SetAddressLookupFunction(AddressLookupFn lookup, AddressReleaseFn release) {
    s_lookup = lookup;
    s_release = release;
}

// Blocks the calling thread. Returns 1 with the address in out, or 0 with out all zero.
int ResolveAddress(sockaddr_storage* out, const char* host, int port, int socketType, int protocol,
                   int family) {
    std::memset(out, 0, sizeof(*out));
    auto* job = new LookupJob;
    std::snprintf(job->host, sizeof(job->host), "%s", host ? host : "");
    job->port = port;
    job->socketType = socketType;
    job->protocol = protocol;
    job->family = family;
    job->lookup = s_lookup;
    job->release = s_release;
    std::memset(&job->address, 0, sizeof(job->address));
    try {
        // If no thread can be started the constructor throws, and the job, never handed over, is
        // deleted by the handler.
        std::thread(RunLookup, job).detach();
    } catch (const std::system_error&) {
        delete job;
        return 0;
    }

    // One check every 100 ms; the last of (time-out * 10) checks gives up.
    // (In 64 bits: a script may set any time-out up to the integer range.)
    const int64_t checks = int64_t(s_lookupTimeout.load()) * 10;
    // The sleep precedes the check, so even an instant answer costs 100 ms. A time-out of 30 gives
    // 300 checks; zero or a negative value gives up after the first unless the lookup is done by
    // then.
    for (int i = 1;; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (job->state.load() == LookupJob::kDone) break;
        if (i >= checks) {
            if (job->state.exchange(LookupJob::kAbandoned) == LookupJob::kDone) {
                delete job;  // finished just now: nobody else frees it
            }
            LogPrintf("getaddrinfo took too long to return a result!\n");
            return 0;
        }
    }
    if (job->result == 0) {
        std::memcpy(out, &job->address, sizeof(*out));
        delete job;
        return 1;
    }
    LogPrintf("getaddrinfo error: %s\n",
              job->result == 1 ? "no address of a usable family" : gai_strerror(job->result));
    delete job;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Socket helpers

void SetNonBlocking(int fd) {
    // The current flags are read first so that O_NONBLOCK is added to them instead of replacing
    // them.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void SetBroadcast(int fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

// Turns on path MTU discovery: a datagram larger than the known path MTU then fails with EMSGSIZE
// instead of being fragmented.
void SetDontFragment(int fd, int family) {
    if (family == AF_INET6) {
        int v = IPV6_PMTUDISC_DO;
        setsockopt(fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &v, sizeof(v));
    } else {
        int v = IP_PMTUDISC_DO;
        setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &v, sizeof(v));
    }
}

int MakeDatagramSocket(int port, int family) {
    const int fd = socket(family, SOCK_DGRAM, 0);
    if (fd < 0) {
        LogPrintf("unable to allocate socket: %s\n", std::strerror(errno));
        return -1;
    }
    // Port 0 skips the bind, and the kernel picks a port at the first send.
    if (port != 0) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in sin;
        std::memset(&sin, 0, sizeof(sin));
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_ANY);
        sin.sin_port = htons(uint16_t(port));
        if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) < 0) {
            LogPrintf("unable to bind to port %d: %s\n", port, std::strerror(errno));
            close(fd);
            return -1;
        }
    }
    return fd;
}

socklen_t AddressLength(const sockaddr_storage& address) {
    return address.ss_family == AF_INET6 ? socklen_t(sizeof(sockaddr_in6))
                                         : socklen_t(sizeof(sockaddr_in));
}

// The buffer receives text on failure too, "?" or the error string, so a caller may print it
// without looking at the result, as PeerAddressText does.
bool AddressText(const sockaddr* address, char* buffer, size_t size, int* port) {
    const char* ok = nullptr;
    if (address->sa_family == AF_INET) {
        const auto* sin = reinterpret_cast<const sockaddr_in*>(address);
        ok = inet_ntop(AF_INET, &sin->sin_addr, buffer, socklen_t(size));
        if (port) *port = ntohs(sin->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(address);
        ok = inet_ntop(AF_INET6, &sin6->sin6_addr, buffer, socklen_t(size));
        if (port) *port = ntohs(sin6->sin6_port);
    } else {
        std::snprintf(buffer, size, "?");
        if (port) *port = -1;
        return false;
    }
    if (ok == nullptr) {
        std::snprintf(buffer, size, "%s", std::strerror(errno));
        return false;
    }
    return true;
}

int PeerAddressText(int fd, char* buffer, size_t size) {
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) return 0;
    char text[INET6_ADDRSTRLEN + 1];
    int port = 0;
    AddressText(reinterpret_cast<sockaddr*>(&ss), text, sizeof(text), &port);
    // An IPv6 address gets no brackets, so the port is whatever follows the last colon.
    std::snprintf(buffer, size, "%s:%d", text, port);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// ZRTCP

ZRTCP::ZRTCP() { std::memset(&m_peer, 0, sizeof(m_peer)); }

// Takes ownership of the descriptor: CloseSocket, also run by the destructor, closes it. m_peer
// stays zero because only Connect fills it.
ZRTCP::ZRTCP(int descriptor, int initialMask) : IO_Event(initialMask) {
    std::memset(&m_peer, 0, sizeof(m_peer));
    fd = descriptor;
}

ZRTCP::~ZRTCP() { CloseSocket(); }

void ZRTCP::CloseSocket() {
    // The mask is cleared while fd is still valid, since the kernel may reuse the number as soon
    // as it is closed. Setting fd to -1 makes a repeated call harmless.
    SetMask(0);
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Returns 1 when connected or under way, 0 when socket or connect fails and -1 when the host does
// not resolve. The old connection is dropped before the lookup, so it is gone even if that fails.
int ZRTCP::Connect(const char* host, int port) {
    std::memset(&m_peer, 0, sizeof(m_peer));
    CloseSocket();
    if (!ResolveAddress(&m_peer, host, port, SOCK_STREAM, IPPROTO_TCP, 0)) return -1;
    const int s = socket(m_peer.ss_family, SOCK_STREAM, 0);
    if (s < 0) {
        LogPrintf("socket: %s\n", std::strerror(errno));
        return 0;
    }
    fd = s;
    SetNonBlocking(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&m_peer), AddressLength(m_peer)) == 0 ||
        errno == EINPROGRESS) {
        // Writability signals the end of a pending connect, whether it succeeded or not;
        // GetSocketErrorCode tells which.
        SetMask(kWantRead | kWantWrite);
        return 1;
    }
    LogPrintf("connect: %s\n", std::strerror(errno));
    return 0;
}

int ZRTCP::GetSocketErrorCode() {
    int err = 0;
    socklen_t len = sizeof(err);
    // Reading SO_ERROR also clears it, so a second call, including one through GetSocketError,
    // returns 0 unless a new error has occurred.
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return 0;
    return err;
}

const char* ZRTCP::GetSocketError() {
    const int err = GetSocketErrorCode();
    return err ? std::strerror(err) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// ZRTCPListen

ZRTCPListen::ZRTCPListen(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        LogPrintf("ZRTCPListen: %s\n", std::strerror(errno));
        return;
    }
    int on = 1;
    // Lets a restarted server bind while connections of the previous run are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sin;
    std::memset(&sin, 0, sizeof(sin));
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    sin.sin_port = htons(uint16_t(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&sin), sizeof(sin)) < 0 || listen(s, 4) < 0) {
        LogPrintf("ZRTCPListen: %s\n", std::strerror(errno));
        close(s);
        return;
    }
    // fd is set only after bind and listen have both succeeded, so a failed constructor leaves
    // nothing for the event loop to watch.
    fd = s;
    SetNonBlocking(fd);
    SetMask(kWantRead);
}

void ZRTCPListen::OnReadable() {
    sockaddr_in sin;
    socklen_t len = sizeof(sin);
    const int s = accept(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    if (s < 0) return;
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listener. The descriptor is
    // not stored here, so OnAccept has to take ownership of it.
    SetNonBlocking(s);
    OnAccept(s, sin);
}

// ---------------------------------------------------------------------------------------------
// ZRPacketTCP

int ZRPacketTCP::Connect(const char* host, int port) {
    // Bytes left from an earlier connection would shift the length framing of the new one.
    m_fill = 0;
    m_pending.clear();
    m_pendingSent = 0;
    const int r = ZRTCP::Connect(host, port);
    if (r == 1) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
    }
    return r;
}

// Returns 1 when the frame was sent or kept for later and 0 when it was refused or the send
// failed. The length goes high byte first: 300 becomes 1, 44.
int ZRPacketTCP::SendPacket(const void* data, int length) {
    if (length < 0 || length > kMaxPayload) {
        LogPrintf("SendPacket: packet too large\n");
        return 0;
    }
    uint8_t frame[2 + kMaxPayload];
    frame[0] = uint8_t(length >> 8);
    frame[1] = uint8_t(length);
    if (length > 0) std::memcpy(frame + 2, data, size_t(length));
    if (fd < 0) return 0;
    const size_t total = size_t(length) + 2;
    if (PendingBytes() > 0) {
        // Earlier frames still wait: this one follows them whole, or not at all.
        if (PendingBytes() + total > kMaxPending) return 0;
        m_pending.insert(m_pending.end(), frame, frame + total);
        return 1;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that would end the process. A full socket counts as zero bytes sent, so the whole frame is
    // kept.
    const ssize_t n = send(fd, frame, total, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return 0;
    const size_t sent = n > 0 ? size_t(n) : 0;
    if (sent < total) {
        // A short send: the rest of the frame leaves when the socket is writable, so the
        // length framing of the stream holds.
        m_pending.assign(frame + sent, frame + total);
        m_pendingSent = 0;
        SetMask(mask | kWantWrite);
    }
    return 1;
}

// Returns false only for a real send error, with errno left for the caller's log. A socket that is
// merely full gives true and keeps its write interest, so the rest follows on a later call.
bool ZRPacketTCP::FlushPending() {
    while (PendingBytes() > 0 && fd >= 0) {
        const ssize_t n = send(fd, m_pending.data() + m_pendingSent, PendingBytes(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_pendingSent += size_t(n);
    }
    m_pending.clear();
    m_pendingSent = 0;
    SetMask(mask & ~kWantWrite);
    return true;
}

void ZRPacketTCP::OnWritable() {
    // Writable with nothing kept: the connection has completed (or what waited has gone), so
    // the socket stops asking for writability; a watched, always-writable socket would keep
    // the event loop's pass from ever ending. SendPacket asks again when bytes are kept.
    if (PendingBytes() == 0) {
        SetMask(mask & ~kWantWrite);
        return;
    }
    if (!FlushPending()) {
        LogPrintf("SendPacket: %s; disconnecting\n", std::strerror(errno));
        // The queue is emptied and the socket closed before OnDisconnect runs, so a handler that
        // reconnects does not meet old bytes.
        m_pending.clear();
        m_pendingSent = 0;
        CloseSocket();
        OnDisconnect();
    }
}

void ZRPacketTCP::OnReadable() {
    for (;;) {
        // Checked on each pass, because OnPacket may have closed the socket.
        if (fd < 0) return;
        const int room = kBufferSize - m_fill;
        if (room <= 0) return;  // a full buffer ends the turn
        const ssize_t n = recv(fd, m_buffer + m_fill, size_t(room), 0);
        if (n == 0) {
            OnDisconnect();
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            // A reset (or otherwise failed) connection is a closed one; the fill count stays.
            OnDisconnect();
            return;
        }
        m_fill += int(n);
        while (m_fill >= 2) {
            const int length = m_buffer[0] * 256 + m_buffer[1];
            if (length > kMaxPayload) {
                LogPrintf("Invalid packet size; disconnecting\n");
                CloseSocket();
                OnDisconnect();
                return;
            }
            if (m_fill < length + 2) break;
            // The payload pointer leads into m_buffer and holds only during the call, as the next
            // frame is moved over it.
            OnPacket(m_buffer + 2, length);
            // Tested again because OnPacket may call Connect, which resets m_fill to 0;
            // subtracting would then make it negative. Normally, with 10 bytes held and a length
            // of 3, the last 5 bytes move to the front and m_fill becomes 5.
            if (m_fill >= length + 2) {
                std::memmove(m_buffer, m_buffer + length + 2, size_t(m_fill - length - 2));
                m_fill -= length + 2;
            } else {
                m_fill = 0;
                break;
            }
        }
        // A read shorter than the room offered has most likely drained the socket, so this saves a
        // recv that would just report EAGAIN.
        if (n < room) return;
    }
}
