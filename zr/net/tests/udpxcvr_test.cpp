// The reliable UDP transport against the independent test peer, directly and through the
// impairment relay.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "netharness.h"
#include "zr/net/udpxcvr.h"

using namespace nettest;

namespace {

struct Client {
    ShiftedClock clock;
    EventLoop loop{[this] { return clock.Now(); }};
    RecordingReceiver receiver;
    UDPXcvr* xcvr = new UDPXcvr(&loop, &receiver);
    ~Client() { xcvr->Release(); }
    UDPXcvrStats Stats() {
        UDPXcvrStats s;
        xcvr->SetOption(2, reinterpret_cast<intptr_t>(&s));
        return s;
    }
};

bool Connect(Client& c, TestPeer& peer, Relay* relay = nullptr, int timeoutMs = 10000) {
    const int port = relay ? relay->Port() : peer.Port();
    if (c.xcvr->Connect(peer.self.ss_family == AF_INET6 ? "::1" : "127.0.0.1", port) != 1)
        return false;
    return RunUntil(c.loop, c.xcvr, &peer, relay, [&] { return c.receiver.connects > 0; },
                    timeoutMs);
}

}  // namespace

TEST(UdpHeader, LengthsAndCountsAreCheckedAgainstTheDatagram) {
    struct Case {
        Bytes bytes;
        bool ok;
        int headerLength;
        int payloadLength;
    };
    const Case cases[] = {
        {{}, false, 0, 0},
        {{0x00}, false, 0, 0},
        {{0x00, 251}, true, 2, 0},                      // exactly 2 bytes: accepted, empty
        {{0x10, 5}, false, 0, 0},                       // sequence announced, missing
        {{0x10, 5, 9, 'x'}, true, 3, 1},
        {{0x07, 251, 1, 2, 3, 4, 5, 6}, false, 0, 0},  // 7 acks announced, 6 present
        {{0x07, 251, 1, 2, 3, 4, 5, 6, 7}, true, 9, 0},
        {{0x08, 5, 1, 2, 3}, false, 0, 0},             // control value cut short
        {{0x08, 5, 1, 2, 3, 4}, true, 6, 0},
        {{0x20, 5}, false, 0, 0},                      // hint missing
        {{0x3f, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, true, 15, 0},  // largest header
        {{0x3f, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false, 0, 0},
    };
    for (const Case& c : cases) {
        UdpHeader h;
        const bool ok = ParseUdpHeader(c.bytes.data(), c.bytes.size(), &h);
        EXPECT_EQ(ok, c.ok) << "length " << c.bytes.size();
        if (ok && c.ok) {
            EXPECT_EQ(h.headerLength, c.headerLength);
            EXPECT_EQ(h.payloadLength, c.payloadLength);
        }
    }
    const Bytes full = {0x3f, 7, 200, 1, 2, 3, 4, 5, 6, 7, 0x78, 0x56, 0x34, 0x12, 150, 'p'};
    UdpHeader h;
    ASSERT_TRUE(ParseUdpHeader(full.data(), full.size(), &h));
    EXPECT_EQ(h.type, 7);
    EXPECT_TRUE(h.hasSequence);
    EXPECT_EQ(h.sequence, 200);
    EXPECT_EQ(h.ackCount, 7);
    EXPECT_EQ(h.acks[6], 7);
    EXPECT_EQ(h.control, 0x12345678u);
    EXPECT_EQ(h.hint, 150);
    EXPECT_EQ(h.payloadLength, 1);
}

TEST(UdpXcvr, ConnectsWithRandomCookiesAndSettlesTheMtu) {
    TestPeer peer;
    Client c;
    std::srand(1);
    ASSERT_TRUE(Connect(c, peer));
    EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kEstablished);
    EXPECT_EQ(peer.clientCookie, c.xcvr->GetOwnCookie());
    EXPECT_EQ(c.xcvr->GetPeerCookie(), peer.cookie);
    EXPECT_EQ(peer.requestedSize, 0u);
    // No cap on loopback: the first probe (1468) arrives, and the peer's hint of what it got
    // (1468 / 8 * 8) closes the search just below it.
    EXPECT_GE(c.xcvr->GetPacketSize(), 1440);
    EXPECT_LE(c.xcvr->GetPacketSize(), 1468);
    EXPECT_EQ(peer.largestProbe, 1468);  // a probe is as long as the size it tests
    EXPECT_EQ(c.receiver.connects, 1);
    // The system refuses over-long datagrams instead of fragmenting them.
    int pmtu = -1;
    socklen_t plen = sizeof(pmtu);
    ASSERT_EQ(getsockopt(c.xcvr->fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, &plen), 0);
    EXPECT_EQ(pmtu, IP_PMTUDISC_DO);

    // A second conversation after re-seeding the C library's generator the same way: a cookie
    // from rand() would repeat.
    TestPeer peer2;
    Client c2;
    std::srand(1);
    ASSERT_TRUE(Connect(c2, peer2));
    EXPECT_NE(c2.xcvr->GetOwnCookie(), c.xcvr->GetOwnCookie());
}

TEST(UdpXcvr, WithoutHintsTheSearchClimbsAboveTheFirstProbe) {
    TestPeer peer;
    peer.sendHints = false;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    EXPECT_GT(c.xcvr->GetPacketSize(), 2000);
    EXPECT_LE(c.xcvr->GetPacketSize(), 2047);
    EXPECT_LE(peer.largestProbe, 2047);
}

TEST(UdpXcvr, WrongCookieInTheReplyIsIgnored) {
    TestPeer peer;
    peer.mode = TestPeer::kWrongCookie;
    Client c;
    ASSERT_EQ(c.xcvr->Connect("127.0.0.1", peer.Port()), 1);
    EXPECT_FALSE(RunUntil(c.loop, c.xcvr, &peer, nullptr, [&] { return c.receiver.connects > 0; },
                          1500));
    EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kConnectSent);
    EXPECT_EQ(c.xcvr->GetPeerCookie(), 0u);
    EXPECT_EQ(peer.probesSeen, 0);
}

TEST(UdpXcvr, MtuSettlesAtMostAtThePathCapAndWithin40BytesBelowIt) {
    for (int cap : {300, 576, 1000, 1200, 1400, 1500}) {
        TestPeer peer;
        Relay relay(peer.self, 7, Impairment{0, 0, 0, 0, 4, cap});
        Client c;
        ASSERT_TRUE(Connect(c, peer, &relay, 20000)) << "cap " << cap;
        const int size = c.xcvr->GetPacketSize();
        EXPECT_LE(size, cap) << "cap " << cap;
        EXPECT_GE(size, cap - 40) << "cap " << cap;
        // A full-size user datagram passes the path.
        c.receiver.backlog.push_back(Bytes(size_t(std::min(size - 15, 600)), 'm'));
        c.xcvr->RequestWrite();
        EXPECT_TRUE(RunUntil(c.loop, c.xcvr, &peer, &relay,
                             [&] { return peer.received.size() == 1; }, 5000));
    }
}

TEST(UdpXcvr, FixedPacketSizeGoesInTheRequestAndEndsTheSearch) {
    TestPeer peer;
    Client c;
    EXPECT_EQ(c.xcvr->SetOption(8, 1000), 1);
    ASSERT_TRUE(Connect(c, peer));
    EXPECT_EQ(peer.requestedSize, 1000u);
    // Connecting puts the lower bound back to 64; the fixed size stays the upper bound.
    EXPECT_LE(c.xcvr->GetPacketSize(), 1000);
    EXPECT_GE(c.xcvr->GetPacketSize(), 1000 - 24);
    EXPECT_LE(peer.largestProbe, 1000);
}

namespace {

Bytes Payload(uint32_t id, size_t length) {
    Bytes b;
    Put32(b, id);
    while (b.size() < length) b.push_back(uint8_t(id * 31 + b.size()));
    return b;
}

// Every payload arrived exactly once and intact.
void ExpectExactlyOnce(const std::vector<std::pair<int, Bytes>>& got, const std::vector<Bytes>& want,
                       const char* side) {
    std::map<uint32_t, int> count;
    for (const auto& [type, bytes] : got) {
        ASSERT_EQ(type, 5) << side;
        ASSERT_GE(bytes.size(), 4u) << side;
        const uint32_t id = Get32(bytes.data());
        ASSERT_LT(id, want.size()) << side;
        EXPECT_EQ(bytes, want[id]) << side << " payload " << id;
        ++count[id];
    }
    EXPECT_EQ(count.size(), want.size()) << side;
    for (const auto& [id, n] : count) EXPECT_EQ(n, 1) << side << " payload " << id;
}

}  // namespace

class UdpXcvrLoss : public ::testing::TestWithParam<double> {};

TEST_P(UdpXcvrLoss, EveryPayloadArrivesExactlyOnceBothWays) {
    const double loss = GetParam();
    TestPeer peer;
    Relay relay(peer.self, 1234, Impairment{loss, 0.05, 0.1, 2, 4, 0});
    Client c;
    ASSERT_TRUE(Connect(c, peer, &relay, 30000));

    std::mt19937 rng(99);
    const int n = 150;
    std::vector<Bytes> up, down;
    for (int i = 0; i < n; ++i) {
        up.push_back(Payload(uint32_t(i), 4 + rng() % 600));
        down.push_back(Payload(uint32_t(i), 4 + rng() % 400));
    }
    for (const Bytes& b : up) c.receiver.backlog.push_back(b);
    for (const Bytes& b : down) peer.Queue(5, b);
    c.xcvr->RequestWrite();
    const bool done = RunUntil(
        c.loop, c.xcvr, &peer, &relay,
        [&] {
            if (c.receiver.backlog.size() > 0) c.xcvr->RequestWrite();
            return peer.received.size() >= size_t(n) && c.receiver.packets.size() >= size_t(n) &&
                   c.xcvr->GetQueue().PacketsPending() == 0 && peer.AllSent();
        },
        60000);
    EXPECT_TRUE(done) << "up " << peer.received.size() << " down " << c.receiver.packets.size();
    ExpectExactlyOnce(peer.received, up, "client to peer");
    ExpectExactlyOnce(c.receiver.packets, down, "peer to client");
    if (loss > 0) {
        EXPECT_GT(relay.dropped, 0u);
    }
    EXPECT_EQ(c.receiver.disconnects, 0);
}

INSTANTIATE_TEST_SUITE_P(Loss, UdpXcvrLoss, ::testing::Values(0.0, 0.1, 0.3));

TEST(UdpXcvr, AcknowledgementsLeaveInBatchesOfAtMostSeven) {
    TestPeer peer;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    // Twenty sequenced datagrams reach the transport before it gets a turn to answer.
    for (int i = 0; i < 20; ++i) {
        const Bytes d = {0x10, 5, uint8_t(10 + i), uint8_t(i)};
        c.xcvr->NoteReceived(d.data(), int(d.size()));
    }
    EXPECT_EQ(c.xcvr->PendingAcks(), 20u);
    peer.maxAckCount = 0;
    ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] { return c.xcvr->PendingAcks() == 0; }, 2000));
    EXPECT_EQ(c.receiver.packets.size(), 20u);
    EXPECT_EQ(peer.maxAckCount, 7);
    // A repeat of an already received sequence number is acknowledged again, not delivered.
    const Bytes dup = {0x10, 5, 15, 5};
    c.xcvr->NoteReceived(dup.data(), int(dup.size()));
    EXPECT_EQ(c.xcvr->PendingAcks(), 1u);
    EXPECT_EQ(c.receiver.packets.size(), 20u);
}

TEST(UdpXcvr, ForeignAndOverlongDatagramsChangeNothing) {
    TestPeer peer;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 50);
    const UDPXcvrStats before = c.Stats();
    const int largest = c.xcvr->GetLargestReceived();
    const int upper = c.xcvr->GetUpperBound();

    sockaddr_storage clientAddr;
    socklen_t len = sizeof(clientAddr);
    getsockname(c.xcvr->fd, reinterpret_cast<sockaddr*>(&clientAddr), &len);

    // From a foreign socket: a long sequenced user packet with an MTU hint.
    const int foreign = BindUdp(AF_INET, nullptr);
    Bytes d = {0x30, 5, 77, 255};
    d.resize(1900, 'f');
    sendto(foreign, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&clientAddr), len);
    // From the peer's own address, but longer than any datagram of the protocol.
    Bytes big = {0x10, 5, 78};
    big.resize(3000, 'b');
    peer.SendRaw(big);
    RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 100);
    close(foreign);

    const UDPXcvrStats after = c.Stats();
    EXPECT_TRUE(c.receiver.packets.empty());
    EXPECT_EQ(after.bytesReceived, before.bytesReceived);
    EXPECT_EQ(c.xcvr->GetLargestReceived(), largest);
    EXPECT_EQ(c.xcvr->GetUpperBound(), upper);
    EXPECT_EQ(c.xcvr->PendingAcks(), 0u);

    // A proper datagram from the peer still gets through.
    peer.Queue(5, Payload(0, 10));
    EXPECT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] { return c.receiver.packets.size() == 1; }, 2000));
}

TEST(UdpXcvr, ControlValuesBothWays) {
    TestPeer peer;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    c.xcvr->SetOption(5, 1);
    c.xcvr->SetOption(6, 1);
    c.receiver.controlToSend = 0xA1B2C3D4u;
    peer.sendControl = true;
    peer.controlValue = 0x01020304u;
    for (int i = 0; i < 3; ++i) peer.Queue(5, Payload(uint32_t(i), 8));
    c.receiver.backlog.push_back(Payload(0, 8));
    c.xcvr->RequestWrite();
    ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] { return peer.AllSent() && !peer.received.empty(); }, 3000));
    ASSERT_FALSE(peer.controlsSeen.empty());
    EXPECT_EQ(peer.controlsSeen.back(), 0xA1B2C3D4u);
    ASSERT_FALSE(c.receiver.controls.empty());
    for (uint32_t v : c.receiver.controls) EXPECT_EQ(v, 0x01020304u);
}

TEST(UdpXcvr, DisconnectsBothWays) {
    {  // The peer says goodbye with a user packet, then closes the conversation.
        TestPeer peer;
        Client c;
        ASSERT_TRUE(Connect(c, peer));
        peer.Queue(15, {'b', 'y', 'e'});
        ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                             [&] { return c.receiver.packets.size() == 1; }, 2000));
        EXPECT_EQ(c.receiver.packets[0].first, 15);
        peer.Queue(252, {});  // in the peer's numbered stream
        ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr, [&] { return c.xcvr->fd < 0; }, 2000));
        EXPECT_EQ(c.receiver.disconnects, 0);  // a close makes no callback
    }
    {  // The client says goodbye and shuts down.
        TestPeer peer;
        Client c;
        ASSERT_TRUE(Connect(c, peer));
        const uint8_t reason[4] = {1, 0, 0, 0};
        ASSERT_GE(c.xcvr->Send(15, reason, 4), 0);
        c.xcvr->SetOption(3, 0);
        c.xcvr->Shutdown();
        EXPECT_LT(c.xcvr->fd, 0);
        ASSERT_TRUE(RunUntil(c.loop, nullptr, &peer, nullptr,
                             [&] { return peer.received.size() == 1; }, 2000));
        EXPECT_EQ(peer.received[0].first, 15);
        EXPECT_EQ(peer.received[0].second, Bytes(reason, reason + 4));
    }
    {  // A new connect request after more than 2000 ms of silence ends the old conversation.
        TestPeer peer;
        Client c;
        ASSERT_TRUE(Connect(c, peer));
        Bytes again;
        Put32(again, 42);
        Put32(again, 0);
        peer.SendUnsequenced(253, again);
        RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 50);
        EXPECT_EQ(c.receiver.disconnects, 0);  // within 2000 ms: ignored
        c.clock.offset += 2500;
        peer.SendUnsequenced(253, again);
        ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                             [&] { return c.receiver.disconnects == 1; }, 2000));
        EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kClosed);
    }
}

TEST(UdpXcvr, IdleCloseAfter60SecondsOnTheClock) {
    {  // Nothing pending.
        TestPeer peer;
        Client c;
        ASSERT_TRUE(Connect(c, peer));
        RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 30);
        peer.mode = TestPeer::kSilent;
        c.clock.offset += 30000;
        RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 30);
        EXPECT_EQ(c.receiver.disconnects, 0);
        c.clock.offset += 31000;
        ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                             [&] { return c.receiver.disconnects == 1; }, 1000));
        EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kClosed);
        EXPECT_LT(c.xcvr->fd, 0);
    }
    {  // Resends pending all along.
        TestPeer peer;
        Client c;
        ASSERT_TRUE(Connect(c, peer));
        peer.mode = TestPeer::kSilent;
        c.receiver.backlog.push_back(Payload(0, 100));
        c.xcvr->RequestWrite();
        int before = peer.datagramsFromClient;
        for (int step = 0; step < 15 && c.receiver.disconnects == 0; ++step) {
            c.clock.offset += 5000;
            RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 10);
        }
        EXPECT_EQ(c.receiver.disconnects, 1);
        EXPECT_GT(peer.datagramsFromClient, before + 5);  // it kept resending until then
    }
}

TEST(UdpXcvr, AConversationClosedDuringTheMtuSearchLeavesNoProbeForTheNext) {
    // The handshake passes the relay; then it drops everything, so the first probe stays
    // outstanding. The conversation ends (idle close, or the owner's shutdown while still
    // connecting, as a disconnect does); the next Connect must open.
    for (const bool idleClose : {true, false}) {
        SCOPED_TRACE(idleClose ? "idle close" : "shutdown while connecting");
        TestPeer peer;
        Relay relay(peer.self, 3, Impairment{});
        Client c;
        ASSERT_EQ(c.xcvr->Connect("127.0.0.1", relay.Port()), 1);
        ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, &relay,
                             [&] { return c.xcvr->GetState() == UDPXcvr::kSearchingMtu; }, 3000));
        relay.Settings().loss = 1.0;
        RunUntil(c.loop, c.xcvr, &peer, &relay, [] { return false; }, 30);
        ASSERT_GE(c.xcvr->GetOutstandingProbe(), 0);
        if (idleClose) {
            c.clock.offset += 61000;
            ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, &relay,
                                 [&] { return c.receiver.disconnects == 1; }, 2000));
        } else {
            c.xcvr->Shutdown();
        }
        EXPECT_EQ(c.receiver.connects, 0);
        TestPeer fresh;
        ASSERT_TRUE(Connect(c, fresh, nullptr, 5000));
        EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kEstablished);
        EXPECT_EQ(c.receiver.connects, 1);
    }
}

TEST(UdpXcvr, ALastingSendErrorWithAnAcknowledgementPendingDoesNotSpinTheLoop) {
    TestPeer peer;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    // From now on every send fails with a lasting error (EPIPE) while the socket stays
    // writable and still receives.
    shutdown(c.xcvr->fd, SHUT_WR);
    // A sequenced packet from the peer: its acknowledgement cannot leave. The passes end
    // (a spinning loop is stopped by the alarm) and the packet is delivered.
    peer.Queue(7, Payload(1, 40));
    EXPECT_EXIT(
        {
            alarm(5);
            const bool got = RunUntil(c.loop, c.xcvr, &peer, nullptr,
                                      [&] { return !c.receiver.packets.empty(); }, 2000);
            c.clock.offset += 500;  // the transport's timer: another write pass
            RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 50);
            _exit(got ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UdpXcvr, UnresolvableHostReportsDisconnect) {
    Client c;
    EXPECT_EQ(c.xcvr->Connect("no-such-host.invalid", 5), 0);
    ASSERT_TRUE(RunUntil(c.loop, nullptr, nullptr, nullptr,
                         [&] { return c.receiver.disconnects == 1; }, 1000));
    EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kClosed);
}

TEST(UdpXcvr, ConnectsOverIPv6Loopback) {
    TestPeer peer(AF_INET6);
    if (peer.fd < 0) GTEST_SKIP() << "no IPv6 loopback";
    Client c;
    c.xcvr->SetOption(9, 1);
    ASSERT_TRUE(Connect(c, peer));
    EXPECT_EQ(c.xcvr->GetPeerAddress().ss_family, AF_INET6);
    EXPECT_GE(c.xcvr->GetPacketSize(), 1200);
    EXPECT_LE(c.xcvr->GetPacketSize(), 2047);
}

TEST(UdpXcvr, ByteCountersAndBitRatesOverTheWindow) {
    TestPeer peer;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    for (int i = 0; i < 5; ++i) c.receiver.backlog.push_back(Payload(uint32_t(i), 300));
    c.xcvr->RequestWrite();
    ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] { return peer.received.size() == 5 && c.xcvr->PendingAcks() == 0; },
                         3000));
    RunUntil(c.loop, c.xcvr, &peer, nullptr, [] { return false; }, 30);
    UDPXcvrStats s = c.Stats();
    // Every datagram counts its length plus 32.
    EXPECT_EQ(s.bytesSent, peer.bytesFromClient + 32u * uint64_t(peer.datagramsFromClient));
    EXPECT_EQ(s.bitRateOut, 0u);  // the first window is still open
    EXPECT_GT(s.bytesReceived, 0u);
    EXPECT_GT(s.rttMs + s.rttDevMs, -1.0f);
    EXPECT_EQ(s.packetSize, c.xcvr->GetPacketSize());
    EXPECT_EQ(s.largestReceived, c.xcvr->GetLargestReceived());
    // Over 60 s later the next datagram closes the window: bits = bytes * 8 / seconds (whole 8 s
    // steps of the elapsed time).
    const uint64_t sentInWindow = s.bytesSent;
    c.clock.offset += 40000;  // two steps, so the idle close does not strike in between
    peer.Queue(5, Payload(0, 10));
    ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] { return c.receiver.packets.size() == 1; }, 2000));
    EXPECT_EQ(c.Stats().bitRateOut, 0u);
    c.clock.offset += 21000;
    peer.Queue(5, Payload(1, 10));
    ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] { return c.receiver.packets.size() == 2; }, 2000));
    s = c.Stats();
    EXPECT_GT(s.bitRateIn, 0u);
    EXPECT_GE(s.bitRateOut, sentInWindow / 8);
    EXPECT_LE(s.bitRateOut, (s.bytesSent) / 7);
}

namespace {

// The sending side of a conversation as a queue of its own, whose datagrams go straight into
// the client transport's receive path. A datagram that is not dropped arrives at once and is
// acknowledged at once (the receiver acknowledges every sequenced datagram it gets); the clock
// moves one millisecond per step.
class LossySender : public PacketQueueOwner {
public:
    explicit LossySender(UDPXcvr* to) : receiver(to) {}
    int Transmit(int type, const uint8_t* data, int length, int seq, int tries) override {
        ++transmits;
        if (drop && drop(seq, tries)) return 1;
        Bytes d = {0x10, uint8_t(type), uint8_t(seq)};
        d.insert(d.end(), data, data + length);
        receiver->NoteReceived(d.data(), int(d.size()));
        arrived.push_back(seq);
        return 1;
    }
    uint64_t NowMs() override { return now; }
    bool PeerIPv4(uint8_t out[4]) override {
        out[0] = 127, out[1] = 0, out[2] = 0, out[3] = 1;
        return true;
    }
    void OnMtuDiscoveryFailed(const char*) override {}

    UDPXcvr* receiver;
    std::function<bool(int seq, int tries)> drop;
    std::vector<int> arrived;  // sequence numbers, in arrival order
    uint64_t now = 1000000;
    int transmits = 0;
};

}  // namespace

// A stall met under loss: one packet is lost again and again while the other slots go on. The
// sender must stop 64 numbers after it (numbers run 0 to 254, so 64 after 191 is 0): going on
// would reach its number again, the receiver would take the second packet of that number for a
// repeat of the first, and the stream would lose it for good. The recorded pattern drops the
// first five sends of the packet numbered 191, and the second time round of 230.
TEST(UdpXcvr, APacketLostAgainAndAgainNeverLetsTheNumbersWrapAroundIt) {
    TestPeer peer;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    LossySender link(c.xcvr);
    PacketQueue q(&link);
    // The peer's handshake used the first numbers at the client: the sender's own stream
    // starts past them (sends that vanish, acknowledged by hand).
    link.drop = [](int, int) { return true; };
    for (int i = 0; i < 16; ++i) {
        int delay = 0;
        const int seq = q.Enqueue(5, nullptr, 0);
        q.Pump(&delay);
        q.Acknowledge(seq);
    }
    // The round of the numbers in which each number was first sent.
    int round = 0, lastFirst = -1;
    std::map<int, int> roundOf;
    link.drop = [&](int seq, int tries) {
        if (tries == 1) {
            if (seq < lastFirst) ++round;
            lastFirst = seq;
            roundOf[seq] = round;
        }
        const int r = roundOf[seq];
        return tries <= 5 && ((r == 0 && seq == 191) || (r == 1 && seq == 230));
    };
    const int payloads = 2000;
    int queued = 0;
    int steps = 0;
    for (; steps < 200000 && (queued < payloads || q.PacketsPending() > 0); ++steps) {
        int delay = 0;
        for (;;) {
            const size_t before = link.arrived.size();
            const int room = q.Pump(&delay);
            // What arrived is acknowledged before the next send.
            for (size_t i = before; i < link.arrived.size(); ++i) q.Acknowledge(link.arrived[i]);
            if (room <= 0 || queued == payloads) break;
            ASSERT_GE(q.Enqueue(5, Payload(uint32_t(queued), 8).data(), 8), 0);
            ++queued;
        }
        link.now += 1;
    }
    EXPECT_EQ(q.PacketsPending(), 0) << "after " << steps << " steps";
    std::vector<Bytes> want;
    for (int i = 0; i < payloads; ++i) want.push_back(Payload(uint32_t(i), 8));
    ExpectExactlyOnce(c.receiver.packets, want, "sender to client");
}

// Datagrams forged with the peer's own address and port: packets of the numbered stream far
// outside the receive window (a goodbye, a close, data carrying acknowledgements), stream
// packets without a number, and then a flood of such datagrams with random types, flags and
// bytes. None is delivered or acknowledged, none closes the conversation or moves the window:
// the peer's next genuine message is still acknowledged and delivered, and so is the client's.
TEST(UdpXcvr, ForgedDatagramsFromThePeersAddressNeitherCloseNorStallTheConversation) {
    TestPeer peer;
    Client c;
    ASSERT_TRUE(Connect(c, peer));
    std::vector<Bytes> down;
    for (uint32_t i = 0; i < 4; ++i) down.push_back(Payload(i, 20));
    for (int i = 0; i < 3; ++i) peer.Queue(5, down[size_t(i)]);
    ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] { return c.receiver.packets.size() == 3 && peer.AllSent(); }, 5000));
    ASSERT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr, [&] { return c.xcvr->PendingAcks() == 0; }, 2000));
    const int newest = (peer.NextSeq() + 254) % 255;
    auto far = [&](int k) { return uint8_t((newest + 65 + k % 125) % 255); };  // 65 to 189 ahead

    // Reads what came in without letting the peer answer (its acknowledgements would hide
    // what the forgeries did).
    auto drain = [&] {
        for (int i = 0; i < 1000 && c.loop.ProcessIO() > 0; ++i) {
        }
    };
    const std::vector<Bytes> forged = {
        {0x10, 15, far(0), 'b', 'y', 'e'},      // a goodbye far ahead
        {0x10, 15, uint8_t((newest + 255 - 70) % 255), 'b', 'y', 'e'},  // and far behind
        {0x00, 252},                            // a close without a number
        {0x10, 252, far(1)},                    // a close far outside
        {0x00, 15, 'b', 'y', 'e'},              // a goodbye without a number
        {0x00, 5, 'd'},                         // data without a number
        {0x13, 5, far(2), 0, 1, 2, 'd'},        // data with acknowledgements
        {0x10, 5, 255, 'd'},                    // a number no packet has
        {0x10, 253, far(3), 1, 2, 3, 4, 0, 0, 0, 0},  // a connect request, within 2000 ms
    };
    for (const Bytes& d : forged) peer.SendRaw(d);
    drain();
    EXPECT_EQ(c.receiver.packets.size(), 3u);
    EXPECT_EQ(c.xcvr->PendingAcks(), 0u);
    EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kEstablished);
    EXPECT_GE(c.xcvr->fd, 0);
    EXPECT_EQ(c.receiver.disconnects, 0);

    // The flood: 7000 datagrams, in batches the socket's buffer holds.
    std::mt19937 rng(6908);
    for (int batch = 0; batch < 70; ++batch) {
        for (int i = 0; i < 100; ++i) {
            Bytes d(2 + rng() % 40);
            for (uint8_t& b : d) b = uint8_t(rng());
            if (rng() % 4 != 0) {
                d.resize(std::max<size_t>(d.size(), 3));
                d[0] = uint8_t((d[0] & 0x2f) | 0x10);
                d[2] = far(int(rng() % 1000));
            } else {
                d[0] &= 0x27;  // without a number
            }
            peer.SendRaw(d);
        }
        drain();
    }
    EXPECT_EQ(c.receiver.packets.size(), 3u);
    EXPECT_EQ(c.xcvr->PendingAcks(), 0u);
    EXPECT_EQ(c.xcvr->GetState(), UDPXcvr::kEstablished);
    EXPECT_GE(c.xcvr->fd, 0);
    EXPECT_EQ(c.receiver.disconnects, 0);

    // The conversation goes on both ways.
    peer.Queue(5, down[3]);
    c.receiver.backlog.push_back(Payload(0, 30));
    c.xcvr->RequestWrite();
    EXPECT_TRUE(RunUntil(c.loop, c.xcvr, &peer, nullptr,
                         [&] {
                             return c.receiver.packets.size() == 4 && peer.AllSent() && peer.received.size() == 1 &&
                                    c.xcvr->GetQueue().PacketsPending() == 0;
                         },
                         5000));
    ExpectExactlyOnce(c.receiver.packets, down, "peer to client");
    ExpectExactlyOnce(peer.received, {Payload(0, 30)}, "client to peer");
    EXPECT_EQ(c.receiver.disconnects, 0);
}
