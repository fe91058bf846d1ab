/*
 * Runs one reliable UDP conversation, over its own socket or one borrowed from a UDPListen.
 * Connect starts a request, reply and confirm exchange with random cookies; both sides then search
 * for the largest datagram that passes before user packets flow. Send only queues:
 * HandleWriteReady pumps m_queue when writing is possible, and Transmit builds each datagram,
 * adding waiting acknowledgements. Received datagrams go through NoteReceived to Parse, which
 * checks the sequence window, applies acknowledgements and calls the receiver or Handshake.
 * Callbacks may drop references, so entry points hold one of their own while they run.
 */
#include "zr/net/udpxcvr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/net/netsock.h"
#include "zr/net/udplisten.h"

using namespace udpwire;

namespace {

// Little-endian whatever the host's byte order: the bytes 1, 2, 0, 0 read as 513.
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Write32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port &&
               std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
    }
    return false;
}

}  // namespace

uint32_t MakeHandshakeCookie() {
    uint32_t v = 0;
    uint8_t* p = reinterpret_cast<uint8_t*>(&v);
    size_t got = 0;
    while (got < sizeof(v)) {
        // getrandom may be interrupted by a signal or deliver fewer bytes than asked, so the loop
        // goes on from what it has; the device file fills only the remainder.
        const ssize_t n = getrandom(p + got, sizeof(v) - got, 0);
        if (n > 0) {
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (got < sizeof(v)) {
        const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            while (got < sizeof(v)) {
                const ssize_t n = read(fd, p + got, sizeof(v) - got);
                if (n <= 0) break;
                got += size_t(n);
            }
            close(fd);
        }
    }
    // Without any system source the handshake cannot be protected; refuse to go on quietly.
    ZRASSERT(got == sizeof(v));
    return v;
}

// The layout is flags, type, optional sequence, acknowledgements, optional 4-byte control value,
// optional hint, then payload. With a sequence and two acknowledgements the header is 5 bytes. The
// whole header length is checked before any optional field is read. acks and payload point into
// data, so out is valid only as long as that buffer.
bool ParseUdpHeader(const uint8_t* data, size_t length, UdpHeader* out) {
    if (data == nullptr || length < 2) return false;
    std::memset(out, 0, sizeof(*out));
    out->flags = data[0];
    out->type = data[1];
    out->hasSequence = (out->flags & kFlagSequence) != 0;
    out->ackCount = out->flags & kAckCountMask;
    out->hasControl = (out->flags & kFlagControl) != 0;
    out->hasHint = (out->flags & kFlagMtuHint) != 0;
    const size_t header = 2 + (out->hasSequence ? 1 : 0) + size_t(out->ackCount) +
                          (out->hasControl ? 4 : 0) + (out->hasHint ? 1 : 0);
    if (length < header) return false;
    size_t pos = 2;
    if (out->hasSequence) out->sequence = data[pos++];
    out->acks = data + pos;
    pos += size_t(out->ackCount);
    if (out->hasControl) {
        out->control = Read32(data + pos);
        pos += 4;
    }
    if (out->hasHint) out->hint = data[pos++];
    out->headerLength = int(pos);
    out->payload = data + pos;
    out->payloadLength = int(length - pos);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transceiver

Transceiver::Transceiver(EventLoop* loop, UDPReceiver* receiver)
    : m_ioLoop(loop), m_receiver(receiver) {}

Transceiver::~Transceiver() = default;

// Returns true when this call deleted the object; the caller must not touch it afterwards.
bool Transceiver::Release() {
    if (--m_refs > 0) return false;
    delete this;
    return true;
}

// ---------------------------------------------------------------------------------------------
// UDPXcvr: construction

UDPXcvr::UDPXcvr(EventLoop* loop, UDPReceiver* receiver)
    : Transceiver(loop, receiver), Timer_Event(loop), m_queue(this) {
    std::memset(&m_peer, 0, sizeof(m_peer));
    std::memset(m_ring, 0, sizeof(m_ring));
    fd = -1;
    if (m_ioLoop) m_node = m_ioLoop->AddIOEvent(this);
    m_option1 = 100000;
    const uint64_t now = NowMs();
    m_windowStart = now;
    m_lastReceive = now;
}

// The descriptor is the listener's and is shared with other peers. Passing no loop to Transceiver
// and clearing m_ownsSocket means this object neither registers for socket events nor closes the
// socket; only its timer runs on the listener's loop.
UDPXcvr::UDPXcvr(UDPReceiver* receiver, UDPListen* listener, const sockaddr_storage& peer)
    : Transceiver(nullptr, receiver), Timer_Event(listener->GetLoop()), m_queue(this) {
    std::memset(m_ring, 0, sizeof(m_ring));
    m_peer = peer;
    m_peerLength = AddressLength(peer);
    m_ownsSocket = 0;
    m_listener = listener;
    fd = listener->fd;
    m_ownCookie = MakeHandshakeCookie();
    const uint64_t now = NowMs();
    m_windowStart = now;
    m_lastReceive = now;
}

// A borrowed socket is only forgotten, not closed. Kill is called here as well because a transport
// without its own socket skips Shutdown.
UDPXcvr::~UDPXcvr() {
    UnscheduleWrite();
    if (m_ownsSocket) Shutdown();
    fd = -1;
    m_receiver = nullptr;
    if (m_ioLoop && m_node) m_ioLoop->RemoveIOEvent(m_node);
    m_node = nullptr;
    Kill();
}

uint64_t UDPXcvr::NowMs() {
    EventLoop* loop = GetLoop();
    return loop ? loop->Now() : GetMilliseconds();
}

bool UDPXcvr::PeerIPv4(uint8_t out[4]) {
    if (m_peer.ss_family != AF_INET) return false;
    std::memcpy(out, &reinterpret_cast<const sockaddr_in&>(m_peer).sin_addr, 4);
    return true;
}

// Pins both search bounds to 512, so a search in progress ends at once with that size, and then
// passes the text to the receiver as control code 3.
void UDPXcvr::OnMtuDiscoveryFailed(const char* text) {
    SetOption(8, 512);
    if (m_receiver) m_receiver->OnControl(3, const_cast<char*>(text));
}

// ---------------------------------------------------------------------------------------------
// Connecting and closing

void UDPXcvr::ClearRing() {
    // The old numbers stay in m_ring, hidden by the zero count. With m_haveWindow cleared,
    // InReceiveWindow accepts whatever number comes next.
    m_ringPos = 0;
    m_ringCount = 0;
    m_haveWindow = 0;
}

// Sequence numbers run modulo 255, so distance is measured around the circle in both directions.
// With m_windowTop at 250, number 3 is (3 + 255 - 250) % 255 = 8 ahead; with the top at 3, number
// 250 gives 247, which is 8 behind.
bool UDPXcvr::InReceiveWindow(int seq) const {
    if (!m_haveWindow) return true;
    if (seq == kNoSequence) return false;  // names no packet
    const int ahead = (seq + 255 - m_windowTop) % 255;
    return ahead <= kReceiveWindow || 255 - ahead <= kReceiveWindow;
}

// The ring keeps the latest 128 numbers, fewer than the 255 in a cycle, so an old number is
// forgotten before it comes round again.
bool UDPXcvr::InRing(uint8_t seq) const {
    for (int i = 0; i < m_ringCount; ++i)
        if (m_ring[i] == seq) return true;
    return false;
}

// Returns 1 once the request is queued, not once the peer has answered; success is reported later
// through OnConnect. Everything left from an earlier conversation is cleared first.
int UDPXcvr::Connect(const char* host, int port) {
    AddRef();
    m_ackQueue.clear();
    m_queue.Reset();
    ClearRing();
    // A new conversation has no probe outstanding: a number kept from a closed one would
    // hold the MTU search (it waits for that probe) and the connection would never open.
    m_probe = -1;
    m_sendControl = 0;
    m_acceptControl = 0;

    sockaddr_storage address;
    if (!ResolveAddress(&address, host, port, SOCK_DGRAM, IPPROTO_UDP, m_family)) {
        // The idle check closes the conversation at once and reports it.
        m_lastReceive = NowMs() - kIdleCloseMs - 1;
        SetTimeout(0);
        Release();
        return 0;
    }
    m_peer = address;
    m_peerLength = AddressLength(address);
    if (PeerIsIPv6()) {
        m_packetSize = 2400;
        m_lower = 1200;
    } else {
        m_packetSize = 128;
        m_lower = 64;
    }

    if (m_ownsSocket && fd >= 0) {
        // Write scheduling and the event mask are cleared while the descriptor is still open, so
        // the loop does not go on watching a closed one.
        UnscheduleWrite();
        SetMask(0);
        close(fd);
        fd = -1;
    }
    const int s = MakeDatagramSocket(0, m_peer.ss_family);
    if (s < 0) {
        Release();
        return 0;
    }
    fd = s;
    SetNonBlocking(fd);
    // The size search needs unfragmented datagrams: a probe that is too big has to fail, not
    // arrive in pieces.
    SetDontFragment(fd, m_peer.ss_family);
    SetMask(IO_Event::kWantRead);
    m_lastReceive = NowMs();

    // A new cookie for each attempt lets Handshake ignore a reply to an earlier one. The second
    // word tells the peer the largest datagram received here so far, 0 if none is known.
    m_ownCookie = MakeHandshakeCookie();
    uint8_t request[8];
    Write32(request, m_ownCookie);
    Write32(request + 4, uint32_t(m_largestReceived));
    Send(kTypeConnectRequest, request, 8);
    m_state = kConnectSent;
    if (m_mayWrite && !m_writeScheduled) ScheduleWrite(false);
    Release();
    return 1;
}

// May be called repeatedly, since fd is -1 after the first time. It neither changes m_state nor
// tells the receiver; CloseIdle does both. m_mayWrite goes back to 1 so that a later Connect can
// schedule its request.
void UDPXcvr::Shutdown() {
    Kill();
    UnscheduleWrite();
    SetMask(0);
    if (m_ownsSocket && fd >= 0) close(fd);
    fd = -1;
    m_mayWrite = 1;
    m_queue.Reset();
    m_probe = -1;
    ClearRing();
    m_ackQueue.clear();
}

// The state is set before the callback so that the receiver sees a closed transport and may
// connect again from inside it.
void UDPXcvr::CloseIdle() {
    Shutdown();
    m_state = kClosed;
    if (m_receiver) m_receiver->OnDisconnect(this);
}

int UDPXcvr::Send(int type, const void* data, int length) {
    return m_queue.Enqueue(type, data, length);
}

int UDPXcvr::RequestWrite() {
    if (m_mayWrite && !m_writeScheduled && fd >= 0) ScheduleWrite(false);
    return m_writeScheduled;
}

// A transport with a listener shares the socket's write interest and takes its turn in the
// listener's list; front puts it first, which OnWritable there uses after a would-block.
void UDPXcvr::ScheduleWrite(bool front) {
    if (m_listener) {
        m_listener->ScheduleWrite(this, front);
    } else if (fd >= 0) {
        SetMask(IO_Event::kWantRead | IO_Event::kWantWrite);
    }
    m_writeScheduled = 1;
}

// The listener drops its reference here, which may be the last, so nothing in this object is
// touched after that call. Callers that go on using the transport must hold their own reference.
void UDPXcvr::UnscheduleWrite() {
    const bool was = m_writeScheduled != 0;
    m_writeScheduled = 0;
    if (m_listener) {
        if (was) m_listener->UnscheduleWrite(this);
    } else {
        SetMask(fd >= 0 ? IO_Event::kWantRead : 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Options and statistics

void UDPXcvr::GetStats(UDPXcvrStats* out) const {
    PacketQueueStats q;
    m_queue.GetStats(&q);
    // The queue keeps the round trip in eighths and the deviation in quarters of a millisecond: a
    // stored 800 is 100 ms. Loss comes per thousand, so 25 becomes 2.5 percent.
    out->rttMs = float(m_queue.SmoothedRtt8()) / 8.0f;
    out->rttDevMs = float(m_queue.Deviation4()) / 4.0f;
    out->bytesSent = m_bytesSent;
    out->bytesReceived = m_bytesReceived;
    out->bitRateIn = m_bitRateIn;
    out->bitRateOut = m_bitRateOut;
    out->bytesQueued = q.bytesQueued;
    out->bytesInFlight = q.bytesInFlight;
    out->packetsQueued = q.packetsQueued;
    out->packetsInFlight = q.packetsInFlight;
    out->lostPackets = q.lost;
    out->packetSize = m_packetSize;
    out->largestReceived = m_largestReceived;
    out->lossPercent = float(q.lossPerMille) / 10.0f;
}

int UDPXcvr::SetOption(int code, intptr_t value) {
    switch (code) {
        case 1:
            m_option1 = value;
            return 1;
        case 2:
            if (value) GetStats(reinterpret_cast<UDPXcvrStats*>(value));
            return 1;
        case 3:
            m_queue.Flush();
            return 1;
        case 4:
            // Each datagram carries up to 7 acknowledgements, so 10 waiting ones take two rounds.
            // The first failed send ends the loop, as its acknowledgements go back into the queue.
            while (!m_ackQueue.empty() && fd >= 0) {
                if (Transmit(kTypeAck, nullptr, 0, kNoSequence, 1) <= 0) break;
            }
            return 1;
        case 5:
            m_sendControl = value != 0;
            return 1;
        case 6:
            m_acceptControl = value != 0;
            return 1;
        case 8:
            if (value != 0) {
                // Equal bounds leave nothing to search, so MtuStep finishes a running search at
                // once. The outstanding probe has to be forgotten first.
                m_lower = m_upper = m_largestReceived = int(value);
                m_fixedSize = 1;
                if (m_probe >= 0) {
                    const int probe = m_probe;
                    m_probe = -1;
                    m_queue.Acknowledge(probe);
                }
                MtuStep();
            } else {
                m_fixedSize = 0;
                m_largestReceived = 0;
                m_hintRepeat = 0;
                m_packetSize = PeerIsIPv6() ? 2400 : 128;
                m_lower = PeerIsIPv6() ? 1200 : 64;
                m_upper = 0;
            }
            return 1;
        case 9:
            m_family = value ? 0 : AF_INET;
            return 0;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// MTU search

void UDPXcvr::MtuStep() {
    // Halves the range between m_lower, known to pass, and m_upper. With bounds 1200 and 1400 it
    // probes 1300; if that passes, the next probe is 1350. Once the gap is under 24, m_lower is
    // the result. Only one probe is out at a time, and m_packetSize holds its size until the
    // answer comes.
    if (m_state != kSearchingMtu) return;
    const int limit = m_upper ? m_upper : kProbeStart;
    if (m_lower <= 2024 && limit - m_lower >= 24) {
        if (m_probe >= 0) return;
        int size = m_upper ? (m_lower + m_upper) / 2 : kProbeStart;
        if (size > kMaxDatagram) size = kMaxDatagram;
        m_packetSize = size;
        static const uint8_t zeros[kMaxDatagram] = {};
        m_probe = Send(kTypeProbe, zeros, size - kMaxHeader);
        if (m_mayWrite && !m_writeScheduled) ScheduleWrite(false);
        return;
    }
    m_packetSize = m_lower;
    // Leaving kSearchingMtu before the callback makes the check at the top stop further calls, so
    // OnConnect runs once per search.
    m_state = kEstablished;
    if (m_receiver) m_receiver->OnConnect(this);
}

// m_packetSize is still the probed size here. If 1000 passes while m_upper is 0, m_lower becomes
// 1000 and m_upper 2000, or kMaxDatagram if that is smaller.
void UDPXcvr::ProbeAcknowledged(int seq) {
    m_queue.Acknowledge(seq);
    m_probe = -1;
    if (m_lower < m_packetSize) m_lower = m_packetSize;
    if (m_upper < m_packetSize) m_upper = std::min(2 * m_packetSize, kMaxDatagram);
    MtuStep();
}

// The queue is told the probe was acknowledged although no answer came, so that it stops tracking
// it. The new upper bound is the probe's payload length, kMaxHeader below the size tested, so the
// range shrinks with each failure.
void UDPXcvr::ProbeTooLarge(int seq, int payloadLength) {
    if (seq != kNoSequence) m_queue.Acknowledge(seq);
    m_probe = -1;
    if (m_upper == 0 || m_upper > payloadLength) m_upper = payloadLength;
    MtuStep();
}

// ---------------------------------------------------------------------------------------------
// Sending

void UDPXcvr::UpdateRates(uint64_t now) {
    const uint64_t elapsed = now - m_windowStart;
    if (elapsed <= uint64_t(kIdleCloseMs)) return;
    // Bytes divided by elapsed / 8000 are bits per second: 30000 bytes in 16000 ms give 30000 / 2
    // = 15000. The check above must let through only 8000 ms or more, otherwise div would be 0.
    const uint64_t div = elapsed / 8000;
    m_bitRateOut = m_windowSent / div;
    m_bitRateIn = m_windowReceived / div;
    m_windowSent = 0;
    m_windowReceived = 0;
    m_windowStart = now;
}

// Returns 1 when the whole datagram was sent, kWouldBlock when the socket is full and 0 otherwise.
// A probe reaching its third try counts as too large and is not sent again.
int UDPXcvr::Transmit(int type, const uint8_t* data, int length, int seq, int tries) {
    if (type == kTypeProbe && tries == 3) {
        ProbeTooLarge(seq, length);
        return 0;
    }
    if (length < 0) length = 0;
    uint8_t buf[kMaxHeader + PacketQueue::kBufferSize];
    uint8_t flags = 0;
    // Byte 0 is left for the flags, which are complete only after all optional fields are written.
    int pos = 1;
    buf[pos++] = uint8_t(type);
    if (seq != kNoSequence) {
        buf[pos++] = uint8_t(seq);
        flags |= kFlagSequence;
    }
    uint8_t taken[7];
    int count = 0;
    while (count < 7 && !m_ackQueue.empty()) {
        taken[count++] = m_ackQueue.front();
        m_ackQueue.pop_front();
    }
    for (int i = 0; i < count; ++i) buf[pos++] = taken[i];
    flags |= uint8_t(count);
    if (m_receiver && m_sendControl) {
        uint32_t value = 0;
        m_receiver->OnControl(1, &value);
        Write32(buf + pos, value);
        pos += 4;
        flags |= kFlagControl;
    }
    if (m_hintRepeat != 0) {
        // The hint travels in units of 8 to fit one byte, hence the cap: 2040 / 8 is 255. A size
        // of 1400 goes out as 175. Only first tries count down m_hintRepeat, so resends do not use
        // it up.
        if (m_largestReceived > 2040) m_largestReceived = 2040;
        buf[pos++] = uint8_t(m_largestReceived / 8);
        flags |= kFlagMtuHint;
        if (tries == 1) m_hintRepeat -= 1;
    }
    buf[0] = flags;
    if (length > 0 && data) std::memcpy(buf + pos, data, size_t(length));
    int total = pos + length;
    if (type == kTypeProbe) {
        // A probe is as long as the packet size it tests, whatever its header holds, so
        // the size that passes is the size user datagrams may have.
        const int full = std::min(length + kMaxHeader, kMaxDatagram);
        if (total < full) {
            std::memset(buf + total, 0, size_t(full - total));
            total = full;
        }
    }

    const ssize_t n =
        fd >= 0 ? sendto(fd, buf, size_t(total), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&m_peer), m_peerLength)
                : (errno = EBADF, -1);
    if (n != total) {
        // errno is saved before the deque calls can change it. Pushing the taken numbers back last
        // to first restores their order: 5, 6, 7 go in as 7, 6, 5 and leave 5 in front.
        const int err = errno;
        for (int i = count; i-- > 0;) m_ackQueue.push_front(taken[i]);
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) return kWouldBlock;
        if (n < 0 && err == EMSGSIZE) {
            ProbeTooLarge(seq, length);
            return 0;
        }
        return 0;
    }
    m_bytesSent += uint64_t(total) + 32;
    m_windowSent += uint64_t(total) + 32;
    UpdateRates(NowMs());
    return 1;
}

// Queued packets go first and can carry acknowledgements; whatever remains gets datagrams of its
// own. While there is room, OnCanSend is asked for more, and a nonzero answer repeats the pump, so
// the receiver has to return 0 once it has nothing to add. Returns 1 if payload room is left, 0 if
// not, kWouldBlock for a full socket, and -1 without receiver or socket.
int UDPXcvr::HandleWriteReady() {
    UnscheduleWrite();
    if (!m_receiver) return -1;
    int room = 0;
    int delay = 0;
    for (;;) {
        const int r = m_queue.Pump(&delay);
        if (r < 0) {
            SetTimeout(kIdleCloseMs);
            return kWouldBlock;
        }
        room = std::min({r, kMaxDatagram, m_packetSize});
        if (room - kMaxHeader > 0 && m_state == kEstablished && m_receiver &&
            m_receiver->OnCanSend(this, room - kMaxHeader) != 0)
            continue;
        break;
    }
    // The callbacks above may have closed the transport.
    if (fd < 0) return -1;
    SetTimeout(delay > 0 ? delay : kIdleCloseMs);
    while (!m_ackQueue.empty() && fd >= 0) {
        const int sent = Transmit(kTypeAck, nullptr, 0, kNoSequence, 1);
        // Only a real would-block waits for the socket; a lasting error (an unreachable
        // network, a refused send) ends this pass, the acknowledgements staying queued for
        // the next one, so the loop does not spin on a socket that stays writable.
        if (sent == kWouldBlock) return kWouldBlock;
        if (sent <= 0) break;
    }
    return room > kMaxHeader ? 1 : 0;
}

void UDPXcvr::OnWritable() {
    AddRef();
    const int r = HandleWriteReady();
    if (r > 0)
        m_mayWrite = 1;
    else if (r == 0)
        m_mayWrite = 0;
    else if (r == kWouldBlock)
        ScheduleWrite(true);
    Release();
}

// Does not set the timer again itself: the write pass it schedules does that in HandleWriteReady.
// It ignores m_mayWrite, so the queue is pumped even while sending is held back.
void UDPXcvr::OnTimer(uint64_t) {
    AddRef();
    if (NowMs() - m_lastReceive <= uint64_t(kIdleCloseMs)) {
        if (fd >= 0) ScheduleWrite(false);
    } else {
        CloseIdle();
    }
    Release();
}

// ---------------------------------------------------------------------------------------------
// Receiving

void UDPXcvr::CountReceived(int length) {
    m_bytesReceived += uint64_t(length) + 32;
    m_windowReceived += uint64_t(length) + 32;
    UpdateRates(NowMs());
}

void UDPXcvr::OnReadable() {
    AddRef();
    uint8_t buf[kMaxDatagram];
    sockaddr_storage from;
    socklen_t fromLength = sizeof(from);
    std::memset(&from, 0, sizeof(from));
    // MSG_TRUNC makes the answer the datagram's real length, so a cut one is recognised.
    const ssize_t n = fd >= 0 ? recvfrom(fd, buf, sizeof(buf), MSG_TRUNC,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength)
                              : -1;
    if (n < 0) {
        if (errno == ENOTCONN) CloseIdle();
        Release();
        return;
    }
    // Anything not from the peer, or longer than a datagram may be, is dropped before it
    // changes any state.
    if (!SameAddress(from, m_peer) || n > kMaxDatagram) {
        Release();
        return;
    }
    NoteReceived(buf, int(n));
    Release();
}

bool UDPXcvr::NoteReceived(const uint8_t* data, int length) {
    AddRef();
    if (!m_fixedSize && length > m_largestReceived) {
        m_largestReceived = length;
        m_hintRepeat = 5;
    }
    CountReceived(length);
    const bool givenBack = Parse(data, length);
    // Set only after Parse, because the restart checks there measure the silence before this
    // datagram; setting it earlier would make that silence zero.
    m_lastReceive = NowMs();
    if (m_mayWrite && !m_writeScheduled && fd >= 0) ScheduleWrite(false);
    Release();
    return givenBack;
}

bool UDPXcvr::Parse(const uint8_t* data, int length) {
    if (!m_receiver) return false;
    UdpHeader h;
    if (length < 0 || !ParseUdpHeader(data, size_t(length), &h)) return false;

    // Datagrams no peer sends: a packet of the reliable stream (user packets, the handshake,
    // probes and the close) without its sequence number, or with a number far outside the
    // receive window. Such a datagram is forged or left from another conversation: it is
    // dropped before it acknowledges, delivers, closes or moves anything. A connect request
    // still gets its restart check (a peer that restarted numbers its request anew).
    if (h.type != kTypeAck && !h.hasSequence && h.type != kTypeConnectRequest) return false;
    if (h.hasSequence && !InReceiveWindow(h.sequence)) {
        // In these states Handshake does nothing with a request but the restart check, so a number
        // outside the window cannot begin a second handshake.
        if (h.type == kTypeConnectRequest && m_state != kNew && m_state != kClosed)
            return Handshake(h.type, h.payload, h.payloadLength);
        return false;
    }

    if (h.hasControl && m_acceptControl &&
        (!h.hasSequence || uint8_t(h.sequence - 1) == m_lastSeq)) {
        uint32_t value = h.control;
        m_receiver->OnControl(2, &value);
    }

    if (h.hasHint) {
        const int h8 = 8 * int(h.hint);
        // The peer has received datagrams of this size: a hint of 175 proves 1400. A nonzero upper
        // bound below that is raised first so that the range stays valid.
        if (m_upper != 0 && m_upper < h8) m_upper = std::min(16 * int(h.hint), kMaxDatagram);
        if (m_lower < h8) m_lower = h8;
        MtuStep();
    }

    int inFlight = 0;
    for (int i = 0; i < h.ackCount; ++i) {
        const int a = h.acks[i];
        // A probe's acknowledgement also moves the size search. Either kind sets m_mayWrite again,
        // which a write pass clears when no room is left.
        if (m_probe >= 0 && a == m_probe) {
            ProbeAcknowledged(a);
            m_mayWrite = 1;
            inFlight = m_queue.PacketsInFlight();
            continue;
        }
        if (a == kNoSequence) return false;
        inFlight = m_queue.Acknowledge(a);
        m_mayWrite = 1;
        if (m_state == kEstablished && m_queue.PacketsPending() == 0 && m_receiver)
            m_receiver->OnSendQueueEmpty(this);
    }

    // The number is neither acknowledged nor noted in the ring here, so a resent copy can still be
    // accepted once the connection is established.
    if (h.type < kTypeProbe && m_state != kEstablished) return false;

    bool fresh = false;
    if (h.hasSequence) {
        // Duplicates are acknowledged too, since the first acknowledgement may have been lost.
        if (std::find(m_ackQueue.begin(), m_ackQueue.end(), h.sequence) == m_ackQueue.end())
            m_ackQueue.push_back(h.sequence);
        m_lastSeq = h.sequence;
        if (InRing(h.sequence)) {
            // A restarted peer numbers its connect request from 0 again: after the silence
            // that marks a restart, the request is not a duplicate of the old one.
            const bool restart = h.type == kTypeConnectRequest && m_state != kNew &&
                                 m_state != kClosed && NowMs() - m_lastReceive > 2000;
            if (!restart) return false;
        } else {
            m_ring[m_ringPos] = h.sequence;
            m_ringPos = (m_ringPos + 1) & 127;
            if (m_ringCount < 128) m_ringCount += 1;
            fresh = true;
            // Only a number ahead of the top moves the window; a late one is noted but does not
            // pull it back.
            if (m_haveWindow && (h.sequence + 255 - m_windowTop) % 255 <= kReceiveWindow)
                m_windowTop = h.sequence;
        }
    }

    bool givenBack = false;
    m_datagramSeq = h.hasSequence ? h.sequence : kNoSequence;
    if (h.type >= kTypeProbe)
        givenBack = Handshake(h.type, h.payload, h.payloadLength);
    else if (m_receiver)
        m_receiver->OnPacket(this, h.type, h.payload, h.payloadLength);

    if ((fresh || inFlight > 0) && fd >= 0) ScheduleWrite(false);
    return givenBack;
}

bool UDPXcvr::Handshake(int type, const uint8_t* p, int length) {
    switch (type) {
        case kTypeConnectRequest:
            if (m_state == kNew || m_state == kClosed) {
                if (length < 4) return false;
                m_peerCookie = Read32(p);
                if (length >= 8 && Read32(p + 4) != 0) {
                    // The minimum is taken on the unsigned value, so a huge request cannot turn
                    // negative. Equal bounds let the later search end without a probe; a smaller
                    // m_upper already set here stays.
                    int requested = int(std::min<uint32_t>(Read32(p + 4), kProbeStart));
                    if (m_upper == 0 || m_upper >= requested) m_lower = m_upper = requested;
                }
                m_queue.Reset();
                uint8_t reply[8];
                Write32(reply, m_peerCookie);
                Write32(reply + 4, m_ownCookie);
                Send(kTypeConnectReply, reply, 8);
                m_state = kReplySent;
                TakeWindowFrom(m_datagramSeq);
                return false;
            }
            // Inside a running conversation a request after over 2 seconds of silence means the
            // peer restarted. True tells UDPListen to open a new transport for it.
            if (NowMs() - m_lastReceive > 2000) {
                CloseIdle();
                return m_listener != nullptr;
            }
            return false;
        case kTypeConnectReply:
            // The echoed cookie ties the reply to this attempt, and the state check ignores
            // repeats. The confirm returns the peer's cookie, which the accepting side checks
            // before starting its own size search.
            if (length < 8 || m_state != kConnectSent || Read32(p) != m_ownCookie) return false;
            m_peerCookie = Read32(p + 4);
            TakeWindowFrom(m_datagramSeq);
            {
                uint8_t confirm[4];
                Write32(confirm, m_peerCookie);
                Send(kTypeConnectConfirm, confirm, 4);
            }
            m_state = kSearchingMtu;
            MtuStep();
            return false;
        case kTypeConnectConfirm:
            if (length < 4 || m_state != kReplySent || Read32(p) != m_ownCookie) return false;
            m_state = kSearchingMtu;
            MtuStep();
            return false;
        case kTypeClose:
            // Only as part of the peer's numbered stream (checked against the window above).
            if (m_haveWindow) Shutdown();
            return false;
        default:
            // Probes end up here: the acknowledgement Parse has already queued is their whole
            // answer.
            return false;
    }
}
