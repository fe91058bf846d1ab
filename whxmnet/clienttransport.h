// What the game protocol client needs of its transport, and what the transport reports back.
// The client's transport is a client-side UDPXcvr (zr/net) behind this seam, so that the
// client's send and login logic also runs against a scripted transport in the tests.
#pragma once

#include <cstdint>

class EventLoop;
class UDPXcvr;

namespace whxm {

// The transport's statistics record, in the order the transport fills it.
struct TransportStats {
    float rttMs = 0;
    float rttDevMs = 0;
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint64_t bitRateIn = 0;
    uint64_t bitRateOut = 0;
    uint64_t bytesQueued = 0;
    uint64_t bytesInFlight = 0;
    uint64_t packetsQueued = 0;
    uint64_t packetsInFlight = 0;
    uint64_t lostPackets = 0;
    int32_t packetSize = 0;
    int32_t largestReceived = 0;
    float lossPercent = 0;
};

// The transport's callbacks, as the client receives them.
class TransportEvents {
public:
    virtual ~TransportEvents() = default;
    virtual int TransportPacket(UDPXcvr* xcvr, int type, const uint8_t* payload, int length) = 0;
    virtual void TransportDisconnect(UDPXcvr* xcvr) = 0;
    virtual void TransportConnect(UDPXcvr* xcvr) = 0;
    virtual int TransportCanSend(UDPXcvr* xcvr, int room) = 0;
    virtual int TransportSendQueueEmpty(UDPXcvr* xcvr) = 0;
    virtual int TransportControl(int code, void* value) = 0;
};

class ClientTransport {
public:
    // Transport states (the UDPXcvr's).
    static constexpr int kStateNew = 0;
    static constexpr int kStateClosed = 7;

    virtual ~ClientTransport() = default;
    // 1 when the connect request went out, 0 on failure.
    virtual int Connect(const char* host, int port) = 0;
    // The packet's sequence number, or -1 when the queue is full.
    virtual int Send(int type, const void* data, int length) = 0;
    virtual int SetOption(int code, intptr_t value) = 0;
    virtual int RequestWrite() = 0;
    virtual void Shutdown() = 0;
    virtual int GetState() const = 0;
    virtual void GetStats(TransportStats* out) = 0;
    // The handle the transport passes in its callbacks.
    virtual UDPXcvr* Handle() const = 0;
};

// A client-side UDPXcvr registered with the loop, reporting to events. The seam holds the
// creator's reference and releases it when deleted.
ClientTransport* CreateUDPClientTransport(EventLoop* loop, TransportEvents* events);

}  // namespace whxm
