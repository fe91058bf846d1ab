// The listening side: peers demultiplexed by address and port, each with its own transport.
#include <gtest/gtest.h>

#include <memory>

#include "netharness.h"
#include "zr/net/udplisten.h"
#include "zr/net/udpxcvr.h"

using namespace nettest;

namespace {

// Records what the listener asks of it. The two vectors can differ in length: a refused peer adds
// to offered but not to receivers.
class Acceptor : public ConnectionUDPReceiver {
public:
    UDPReceiver* OnNewConnection(const char* peer) override {
        offered.push_back(peer);
        if (refuse) return nullptr;
        // The listener keeps working with the raw pointer returned below, so each receiver has its
        // own allocation: growth of the vector moves the unique_ptrs, not the receivers.
        receivers.push_back(std::make_unique<RecordingReceiver>());
        return receivers.back().get();
    }
    bool refuse = false;
    std::vector<std::string> offered;
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
};

// A port that was free a moment ago.
int FreePort() {
    sockaddr_storage ss;
    const int fd = BindUdp(AF_INET, &ss);
    const int port = PortOf(ss);
    close(fd);
    return port;
}

// Member order matters. The loop reads the clock, and the listener takes the loop, the acceptor
// and the port, so it is built last and destroyed first.
struct Server {
    ShiftedClock clock;
    EventLoop loop{[this] { return clock.Now(); }};
    Acceptor acceptor;
    int port = FreePort();
    UDPListen listener{&loop, &acceptor, port};
    int Port() const { return port; }
};

// Runs the loop with no separate transport, test peer or relay. Clients made on the same loop
// advance together with the listener.
bool Drive(EventLoop& loop, const std::function<bool()>& done, int ms) {
    return RunUntil(loop, nullptr, nullptr, nullptr, done, ms);
}

// Builds an 11-byte connect request by hand: a flag byte announcing a sequence number, type 253,
// sequence number 0, then the sender's cookie and the packet size it asks for (0 when it asks for
// none).
Bytes Request(uint32_t cookie, uint32_t size) {
    Bytes d = {0x10, 253, 0};
    Put32(d, cookie);
    Put32(d, size);
    return d;
}

}  // namespace

TEST(UdpListen, ClientsConnectAndExchangeBothWays) {
    Server s;
    ASSERT_TRUE(s.listener.IsOpen());
    RecordingReceiver r1, r2;
    UDPXcvr* c1 = new UDPXcvr(&s.loop, &r1);
    UDPXcvr* c2 = new UDPXcvr(&s.loop, &r2);
    ASSERT_EQ(c1->Connect("127.0.0.1", s.Port()), 1);
    ASSERT_EQ(c2->Connect("127.0.0.1", s.Port()), 1);
    ASSERT_TRUE(Drive(s.loop, [&] { return r1.connects == 1 && r2.connects == 1; }, 5000));
    ASSERT_EQ(s.acceptor.receivers.size(), 2u);  // one address, two ports: two transports
    EXPECT_NE(s.acceptor.offered[0], s.acceptor.offered[1]);
    EXPECT_EQ(s.acceptor.offered[0].rfind("127.0.0.1:", 0), 0u);

    for (int i = 0; i < 30; ++i) {
        r1.backlog.push_back(Bytes(100, uint8_t(i)));
        // Index 1 stands for c2, which connected second; the comparison with r2 below depends on
        // that order.
        s.acceptor.receivers[1]->backlog.push_back(Bytes(50, uint8_t(i)));
    }
    c1->RequestWrite();
    // The server side offers room once its peer is connected; nudge it through a datagram.
    r2.backlog.push_back(Bytes(4, 9));
    c2->RequestWrite();
    ASSERT_TRUE(Drive(s.loop,
                      [&] {
                          // The condition also does work: it asks for another write on every pass,
                          // so c1's backlog keeps draining.
                          c1->RequestWrite();
                          return s.acceptor.receivers[0]->packets.size() == 30 &&
                                 r2.packets.size() == 30;
                      },
                      10000));
    for (int i = 0; i < 30; ++i) {
        // Comparing by index checks order as well as content, and the lengths 100 and 50 tell the
        // two directions apart.
        EXPECT_EQ(s.acceptor.receivers[0]->packets[size_t(i)].second, Bytes(100, uint8_t(i)));
        EXPECT_EQ(r2.packets[size_t(i)].second, Bytes(50, uint8_t(i)));
    }
    c1->Release();
    c2->Release();
}

TEST(UdpListen, RequestedSizeIsCappedAndEndsTheServerSearch) {
    Server s;
    // A bare socket plays the client, so the handshake can be held between the reply and the
    // confirmation.
    const int raw = BindUdp(AF_INET, nullptr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(s.Port()));
    const Bytes req = Request(0x11223344u, 5000);
    sendto(raw, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ASSERT_TRUE(Drive(s.loop, [&] { return !s.acceptor.receivers.empty(); }, 2000));
    sockaddr_in self;
    socklen_t len = sizeof(self);
    getsockname(raw, reinterpret_cast<sockaddr*>(&self), &len);
    UDPXcvr* x = s.listener.FindPeer(self);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->GetState(), UDPXcvr::kReplySent);
    // The 5000 asked for is cut to 1468, and equal bounds leave no size to probe.
    EXPECT_EQ(x->GetLowerBound(), 1468);
    EXPECT_EQ(x->GetUpperBound(), 1468);
    // The reply carries our cookie and the server's; confirm with the server's.
    Bytes reply;
    for (int i = 0; i < 100 && reply.empty(); ++i) {
        uint8_t buf[2048];
        // With nothing queued this returns -1 at once, and the 5 ms turn of the loop below lets
        // the server send. Datagrams of types other than 254 are passed over.
        const ssize_t n = recv(raw, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0 && buf[1] == 254) reply.assign(buf, buf + n);
        Drive(s.loop, [] { return false; }, 5);
    }
    ASSERT_FALSE(reply.empty());
    UdpHeader h;
    ASSERT_TRUE(ParseUdpHeader(reply.data(), reply.size(), &h));
    ASSERT_EQ(h.payloadLength, 8);
    EXPECT_EQ(Get32(h.payload), 0x11223344u);
    EXPECT_EQ(Get32(h.payload + 4), x->GetOwnCookie());
    // Flag 0x11 announces a sequence number and one acknowledgement: this is number 1, following
    // the request's 0, and it acknowledges the reply's number.
    Bytes confirm = {0x11, 255, 1, h.sequence};
    Put32(confirm, x->GetOwnCookie());
    sendto(raw, confirm.data(), confirm.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ASSERT_TRUE(Drive(s.loop, [&] { return s.acceptor.receivers[0]->connects == 1; }, 2000));
    EXPECT_EQ(x->GetPacketSize(), 1468);
    close(raw);
}

TEST(UdpListen, TableGrowsAndRestartedPeersAreOfferedAnew) {
    Server s;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(s.Port()));
    std::vector<int> socks;
    for (int i = 0; i < 12; ++i) {
        socks.push_back(BindUdp(AF_INET, nullptr));
        const Bytes req = Request(uint32_t(i + 1), 0);
        sendto(socks.back(), req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof(to));
        // Waiting for each peer before the next request keeps receivers[i] and offered[i] matched
        // to socks[i], which the restart checks rely on.
        ASSERT_TRUE(Drive(s.loop, [&] { return s.acceptor.receivers.size() == size_t(i + 1); },
                          2000));
        if (i == 3) {
            EXPECT_GE(s.listener.TableSize(), 8u);
        }
    }
    for (int fd : socks) {
        sockaddr_in self;
        socklen_t len = sizeof(self);
        getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len);
        // Entries made before the table grew must still be found afterwards.
        EXPECT_NE(s.listener.FindPeer(self), nullptr);
    }
    // Peer 0 restarts: a new request after more than 2000 ms of silence.
    s.clock.offset += 2500;
    const Bytes again = Request(99, 0);
    sendto(socks[0], again.data(), again.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    ASSERT_TRUE(Drive(s.loop, [&] { return s.acceptor.receivers.size() == 13; }, 2000));
    // The old receiver is told once, and the same address is offered again as entry 12, with a new
    // receiver.
    EXPECT_EQ(s.acceptor.receivers[0]->disconnects, 1);
    EXPECT_EQ(s.acceptor.offered[12], s.acceptor.offered[0]);
    // A refused newcomer gets no transport.
    s.acceptor.refuse = true;
    const int extra = BindUdp(AF_INET, nullptr);
    const Bytes req = Request(7, 0);
    sendto(extra, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    // Waits on offered, since a refusal leaves receivers at 13.
    ASSERT_TRUE(Drive(s.loop, [&] { return s.acceptor.offered.size() == 14; }, 2000));
    EXPECT_EQ(s.acceptor.receivers.size(), 13u);
    close(extra);
    for (int fd : socks) close(fd);
}

