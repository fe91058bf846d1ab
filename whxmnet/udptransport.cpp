// The client's transport seam over the UDP transport. This file sees only the transport's own
// receiver interface (zr/net/udpreceiver.h) and forwards its callbacks to the client.
#include "whxmnet/clienttransport.h"
#include "zr/net/udpxcvr.h"

namespace whxm {
namespace {

// Joins two interfaces: the client's calls go down to m_xcvr, while the transport's callbacks come
// in through the private UDPReceiver base and go up to m_events. The private base keeps those
// callbacks out of reach of code that holds the adapter.
class UDPClientTransport final : public ClientTransport, private UDPReceiver {
public:
    UDPClientTransport(EventLoop* loop, TransportEvents* events) : m_events(events) {
        m_xcvr = new UDPXcvr(loop, this);
    }
    ~UDPClientTransport() override {
        // The transport forgets its receiver when the last reference goes; the client's
        // reference is the last one outside a callback.
        m_events = nullptr;
        // With m_events already null, a callback raised from inside Release gets a neutral answer
        // instead of reaching a client that is itself being destroyed.
        m_xcvr->Release();
    }

    int Connect(const char* host, int port) override { return m_xcvr->Connect(host, port); }
    int Send(int type, const void* data, int length) override { return m_xcvr->Send(type, data, length); }
    int SetOption(int code, intptr_t value) override { return m_xcvr->SetOption(code, value); }
    int RequestWrite() override { return m_xcvr->RequestWrite(); }
    void Shutdown() override { m_xcvr->Shutdown(); }
    int GetState() const override { return m_xcvr->GetState(); }
    void GetStats(TransportStats* out) override {
        // Zeroed first, so a counter the transport leaves alone reads as 0. The copy goes field by
        // field, so a counter added to TransportStats is not filled until it gets a line here.
        UDPXcvrStats s{};
        m_xcvr->GetStats(&s);
        out->rttMs = s.rttMs;
        out->rttDevMs = s.rttDevMs;
        out->bytesSent = s.bytesSent;
        out->bytesReceived = s.bytesReceived;
        out->bitRateIn = s.bitRateIn;
        out->bitRateOut = s.bitRateOut;
        out->bytesQueued = s.bytesQueued;
        out->bytesInFlight = s.bytesInFlight;
        out->packetsQueued = s.packetsQueued;
        out->packetsInFlight = s.packetsInFlight;
        out->lostPackets = s.lostPackets;
        out->packetSize = s.packetSize;
        out->largestReceived = s.largestReceived;
        out->lossPercent = s.lossPercent;
    }
    // Lends the pointer without adding a reference; the client compares it with the sender in
    // OnDisconnect.
    UDPXcvr* Handle() const override { return m_xcvr; }

private:
    int OnPacket(UDPXcvr* x, int type, const uint8_t* payload, int length) override {
        return m_events ? m_events->TransportPacket(x, type, payload, length) : 0;
    }
    void OnDisconnect(UDPXcvr* x) override {
        if (m_events) m_events->TransportDisconnect(x);
    }
    void OnConnect(UDPXcvr* x) override {
        if (m_events) m_events->TransportConnect(x);
    }
    int OnCanSend(UDPXcvr* x, int room) override { return m_events ? m_events->TransportCanSend(x, room) : 0; }
    // Without a client the answer is 1, not 0 as in the other callbacks that return a value; the
    // client's own OnSendQueueEmpty returns 1 too.
    int OnSendQueueEmpty(UDPXcvr* x) override { return m_events ? m_events->TransportSendQueueEmpty(x) : 1; }
    int OnControl(int code, void* value) override { return m_events ? m_events->TransportControl(code, value) : 0; }

    UDPXcvr* m_xcvr;
    TransportEvents* m_events;
};

}  // namespace

// The caller owns the result and must delete it before events goes away, since only the pointer is
// kept.
ClientTransport* CreateUDPClientTransport(EventLoop* loop, TransportEvents* events) {
    return new UDPClientTransport(loop, events);
}

}  // namespace whxm
