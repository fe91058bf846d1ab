// One reliable, connection-oriented conversation over UDP: a cookie handshake, a path-MTU
// search, sequenced packets with piggybacked acknowledgements and resends (PacketQueue), an
// optional 32-bit control value, an idle time-out, byte and bit-rate counters and options.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <deque>

#include "zr/events/eventloop.h"
#include "zr/net/packetqueue.h"
#include "zr/net/udpreceiver.h"

class UDPListen;

// The game server's UDP port. Callers pass the port to Connect, so a test reaches a peer on
// another port without changing this default.
constexpr int kGameServerPort = 21141;

// Datagram layout (little-endian): flags, type, [sequence], acknowledgements, [control value],
// [MTU hint], payload.
namespace udpwire {
constexpr int kMaxDatagram = 2047;
constexpr int kMaxHeader = 15;
constexpr uint8_t kAckCountMask = 0x07;
constexpr uint8_t kFlagControl = 0x08;
constexpr uint8_t kFlagSequence = 0x10;
constexpr uint8_t kFlagMtuHint = 0x20;
constexpr int kTypeProbe = 250;
constexpr int kTypeAck = 251;
constexpr int kTypeClose = 252;
constexpr int kTypeConnectRequest = 253;
constexpr int kTypeConnectReply = 254;
constexpr int kTypeConnectConfirm = 255;
constexpr int kNoSequence = 255;
constexpr int kWouldBlock = -35;
constexpr int kIdleCloseMs = 60000;
constexpr int kProbeStart = 1468;
// A sender never sends a packet while the one 64 numbers before it waits for its
// acknowledgement, so every genuine sequence number lies within this many of the newest one
// received, ahead or behind.
constexpr int kReceiveWindow = 64;
}  // namespace udpwire

// One received datagram's header, every part checked against the datagram's length.
struct UdpHeader {
    uint8_t flags;
    uint8_t type;
    bool hasSequence;
    uint8_t sequence;
    int ackCount;
    const uint8_t* acks;
    bool hasControl;
    uint32_t control;
    bool hasHint;
    uint8_t hint;
    int headerLength;
    const uint8_t* payload;
    int payloadLength;
};

// False when the datagram is shorter than 2 bytes or than the header its flags announce.
bool ParseUdpHeader(const uint8_t* data, size_t length, UdpHeader* out);

// The record option 2 fills, in this order.
struct UDPXcvrStats {
    float rttMs;
    float rttDevMs;
    uint64_t bytesSent;
    uint64_t bytesReceived;
    uint64_t bitRateIn;
    uint64_t bitRateOut;
    uint64_t bytesQueued;
    uint64_t bytesInFlight;
    uint64_t packetsQueued;
    uint64_t packetsInFlight;
    uint64_t lostPackets;
    int32_t packetSize;
    int32_t largestReceived;
    float lossPercent;
};

// An event-loop participant with an intrusive reference count (1 at construction: the
// creator's reference).
class Transceiver : public IO_Event {
public:
    Transceiver(EventLoop* loop, UDPReceiver* receiver);
    ~Transceiver() override;
    Transceiver(const Transceiver&) = delete;
    Transceiver& operator=(const Transceiver&) = delete;

    void AddRef() { ++m_refs; }
    // Drops one reference; the last one deletes the object. Answers true when it did.
    bool Release();
    int32_t RefCount() const { return m_refs; }

    virtual int Send(int type, const void* data, int length) = 0;
    virtual int SetOption(int code, intptr_t value) { return 0; }

protected:
    EventLoop* m_ioLoop;
    IO_EventNode* m_node = nullptr;
    UDPReceiver* m_receiver;

private:
    int32_t m_refs = 1;
};

class UDPXcvr : public Transceiver, public Timer_Event, private PacketQueueOwner {
public:
    enum State : int {
        kNew = 0,
        kConnectSent = 1,
        kReplySent = 2,
        kSearchingMtu = 4,
        kEstablished = 6,
        kClosed = 7,
    };

    // Client side: registers with the loop; the socket is made by Connect.
    UDPXcvr(EventLoop* loop, UDPReceiver* receiver);
    // Server side: a peer of a listening socket, sharing its socket.
    UDPXcvr(UDPReceiver* receiver, UDPListen* listener, const sockaddr_storage& peer);
    ~UDPXcvr() override;

    int Connect(const char* host, int port);
    int Send(int type, const void* data, int length) override;
    int SetOption(int code, intptr_t value) override;
    int RequestWrite();
    void Shutdown();

    void OnReadable() override;
    void OnWritable() override;
    void OnTimer(uint64_t now) override;
    // A datagram handed over by the listener. Answers true when the transport gives it back
    // (a connect request after more than 2000 ms of silence: a new peer at the same address).
    virtual bool NoteReceived(const uint8_t* data, int length);

    // The listener's write-ready handling of this peer: 1 room left, 0 none, -35 would block,
    // -1 closed.
    int HandleWriteReady();

    // Read access for the owner, the listener and the tests.
    int GetState() const { return m_state; }
    int GetPacketSize() const { return m_packetSize; }
    int GetLowerBound() const { return m_lower; }
    int GetUpperBound() const { return m_upper; }
    int GetLargestReceived() const { return m_largestReceived; }
    int GetOutstandingProbe() const { return m_probe; }
    uint32_t GetOwnCookie() const { return m_ownCookie; }
    uint32_t GetPeerCookie() const { return m_peerCookie; }
    bool IsWriteScheduled() const { return m_writeScheduled != 0; }
    bool MayWrite() const { return m_mayWrite != 0; }
    size_t PendingAcks() const { return m_ackQueue.size(); }
    const sockaddr_storage& GetPeerAddress() const { return m_peer; }
    const PacketQueue& GetQueue() const { return m_queue; }
    void GetStats(UDPXcvrStats* out) const;
    bool IsServerSide() const { return m_listener != nullptr; }

private:
    int Transmit(int type, const uint8_t* data, int length, int seq, int tries) override;
    uint64_t NowMs() override;
    bool PeerIPv4(uint8_t out[4]) override;
    void OnMtuDiscoveryFailed(const char* text) override;

    bool Parse(const uint8_t* data, int length);
    bool Handshake(int type, const uint8_t* payload, int length);
    void MtuStep();
    void ProbeAcknowledged(int seq);
    void ProbeTooLarge(int seq, int payloadLength);
    void ScheduleWrite(bool front);
    void UnscheduleWrite();
    void CountReceived(int length);
    void UpdateRates(uint64_t now);
    bool InRing(uint8_t seq) const;
    void ClearRing();
    bool InReceiveWindow(int seq) const;
    // The window starts at the number of the handshake datagram that was accepted (none when
    // it came without one).
    void TakeWindowFrom(int seq) {
        if (seq == udpwire::kNoSequence) return;
        m_haveWindow = 1;
        m_windowTop = uint8_t(seq);
    }
    bool PeerIsIPv6() const { return m_peer.ss_family == AF_INET6; }
    void CloseIdle();

    int m_ownsSocket = 1;
    UDPListen* m_listener = nullptr;
    sockaddr_storage m_peer;
    socklen_t m_peerLength = 0;
    int m_state = kNew;
    uint32_t m_ownCookie = 0;
    uint32_t m_peerCookie = 0;
    int m_packetSize = 128;
    int m_lower = 64;
    int m_upper = 0;
    int m_probe = -1;
    int m_largestReceived = 0;
    int m_hintRepeat = 0;
    uint8_t m_fixedSize = 0;
    PacketQueue m_queue;
    uint8_t m_ring[128];
    int m_ringPos = 0;
    int m_ringCount = 0;
    // The receive window: the newest sequence number taken from the peer, once the handshake
    // has given one.
    uint8_t m_haveWindow = 0;
    uint8_t m_windowTop = 0;
    int m_datagramSeq = udpwire::kNoSequence;  // the number of the datagram being parsed
    std::deque<uint8_t> m_ackQueue;
    int m_family = 0;
    uint8_t m_sendControl = 0;
    uint8_t m_acceptControl = 0;
    uint8_t m_mayWrite = 1;
    uint8_t m_writeScheduled = 0;
    uint64_t m_lastReceive = 0;
    uint8_t m_lastSeq = 0;
    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;
    uint64_t m_windowSent = 0;
    uint64_t m_windowReceived = 0;
    uint64_t m_windowStart = 0;
    uint64_t m_bitRateOut = 0;
    uint64_t m_bitRateIn = 0;
    intptr_t m_option1 = 100000;

    friend class UDPListen;
};

// A cookie from the system's cryptographic random source.
uint32_t MakeHandshakeCookie();
