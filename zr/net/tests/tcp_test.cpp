// Length-framed TCP over loopback, the listening socket, and the threaded name lookup.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "zr/events/eventloop.h"
#include "zr/net/netsock.h"

namespace {

using Bytes = std::vector<uint8_t>;

class FrameSocket : public ZRPacketTCP {
public:
    using ZRPacketTCP::ZRPacketTCP;
    void OnPacket(const uint8_t* data, int length) override {
        frames.emplace_back(data, data + length);
    }
    // As an owner does: a closed connection is closed here too.
    void OnDisconnect() override {
        ++disconnects;
        CloseSocket();
    }
    std::vector<Bytes> frames;
    int disconnects = 0;
};

class Listener : public ZRTCPListen {
public:
    using ZRTCPListen::ZRTCPListen;
    void OnAccept(int s, const sockaddr_in&) override { accepted.push_back(s); }
    std::vector<int> accepted;
};

int ListenPort(int fd) {
    sockaddr_in sin;
    socklen_t len = sizeof(sin);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    return ntohs(sin.sin_port);
}

bool RunLoop(EventLoop& loop, const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        loop.ProcessIO();
        if (done()) return true;
        usleep(1000);
    }
    return false;
}

// A connected pair: a framed socket on our side and a raw descriptor on the other.
struct Pair {
    EventLoop loop;
    Listener listener{0};
    FrameSocket framed;
    IO_EventNode* ln = nullptr;
    IO_EventNode* fn = nullptr;
    int raw = -1;

    Pair() {
        ln = loop.AddIOEvent(&listener);
        fn = loop.AddIOEvent(&framed);
    }
    ~Pair() {
        loop.RemoveIOEvent(ln);
        loop.RemoveIOEvent(fn);
        if (raw >= 0) close(raw);
        for (int s : listener.accepted)
            if (s != raw) close(s);
    }
    // Our framed socket connects; the accepted end is the raw peer.
    bool ConnectOut() {
        if (framed.Connect("127.0.0.1", ListenPort(listener.fd)) != 1) return false;
        if (!RunLoop(loop, [&] { return !listener.accepted.empty(); })) return false;
        raw = listener.accepted[0];
        return true;
    }
    void RawSend(const Bytes& b) {
        size_t off = 0;
        while (off < b.size()) {
            const ssize_t n = send(raw, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (n > 0)
                off += size_t(n);
            else
                poll(nullptr, 0, 1);
        }
    }
    Bytes RawRead(size_t want) {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            uint8_t buf[9000];
            const ssize_t n = recv(raw, buf, sizeof(buf), MSG_DONTWAIT);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
            else
                usleep(1000);
        }
        return got;
    }
};

Bytes Frame(size_t length, uint8_t fill) {
    Bytes b = {uint8_t(length >> 8), uint8_t(length)};
    b.resize(length + 2, fill);
    return b;
}

}  // namespace

TEST(PacketTcp, FramesUpTo8190BytesBothWays) {
    Pair p;
    ASSERT_TRUE(p.ConnectOut());
    for (size_t len : {size_t(0), size_t(1), size_t(300), size_t(8190)}) {
        Bytes payload(len, uint8_t(len));
        ASSERT_EQ(p.framed.SendPacket(payload.data(), int(len)), 1);
        EXPECT_EQ(p.RawRead(len + 2), Frame(len, uint8_t(len))) << len;
        p.RawSend(Frame(len, uint8_t(len + 1)));
        ASSERT_TRUE(RunLoop(p.loop, [&] { return !p.framed.frames.empty(); })) << len;
        EXPECT_EQ(p.framed.frames[0], Bytes(len, uint8_t(len + 1)));
        p.framed.frames.clear();
    }
    Bytes tooLong(8191, 1);
    EXPECT_EQ(p.framed.SendPacket(tooLong.data(), 8191), 0);
}

TEST(PacketTcp, TwoFramesInOneReadAndHalfAFrame) {
    Pair p;
    ASSERT_TRUE(p.ConnectOut());
    Bytes two = Frame(5, 'a');
    const Bytes second = Frame(3, 'b');
    two.insert(two.end(), second.begin(), second.end());
    p.RawSend(two);
    ASSERT_TRUE(RunLoop(p.loop, [&] { return p.framed.frames.size() == 2; }));
    EXPECT_EQ(p.framed.frames[0], Bytes(5, 'a'));
    EXPECT_EQ(p.framed.frames[1], Bytes(3, 'b'));

    const Bytes f = Frame(100, 'c');
    p.RawSend(Bytes(f.begin(), f.begin() + 1));  // half a length
    RunLoop(p.loop, [] { return false; }, 50);
    p.RawSend(Bytes(f.begin() + 1, f.begin() + 60));
    RunLoop(p.loop, [] { return false; }, 50);
    EXPECT_EQ(p.framed.frames.size(), 2u);
    EXPECT_EQ(p.framed.FillCount(), 60);
    p.RawSend(Bytes(f.begin() + 60, f.end()));
    ASSERT_TRUE(RunLoop(p.loop, [&] { return p.framed.frames.size() == 3; }));
    EXPECT_EQ(p.framed.frames[2], Bytes(100, 'c'));
    EXPECT_EQ(p.framed.FillCount(), 0);
}

TEST(PacketTcp, ShortSendsKeepTheFramingOfTheStream) {
    // Small socket buffers and a peer that does not read at first: the frames fill the
    // connection and sends come out short. Every frame accepted must arrive whole, in order.
    Pair p;
    ASSERT_TRUE(p.ConnectOut());
    int small = 4096;
    setsockopt(p.framed.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(p.raw, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    std::vector<Bytes> accepted;
    for (int i = 0; i < 16; ++i) {
        Bytes payload(3000 + size_t(i) * 97, uint8_t(i + 1));
        if (p.framed.SendPacket(payload.data(), int(payload.size())) == 1) accepted.push_back(payload);
    }
    ASSERT_GT(p.framed.PendingBytes(), 0u);  // some of it had to wait
    ASSERT_GE(accepted.size(), 3u);
    size_t want = 0;
    for (const Bytes& b : accepted) want += b.size() + 2;
    // The peer reads while the loop sends what waits.
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < want && std::chrono::steady_clock::now() < end) {
        p.loop.ProcessIO();
        uint8_t buf[9000];
        const ssize_t n = recv(p.raw, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) got.insert(got.end(), buf, buf + n);
        else usleep(100);
    }
    ASSERT_EQ(got.size(), want);
    size_t pos = 0;
    for (const Bytes& b : accepted) {
        ASSERT_EQ(Bytes(got.begin() + long(pos), got.begin() + long(pos + b.size() + 2)), Frame(b.size(), b[0]));
        pos += b.size() + 2;
    }
    EXPECT_EQ(p.framed.PendingBytes(), 0u);
    EXPECT_EQ(p.framed.disconnects, 0);
    // Nothing waits: the socket is no longer watched for writing.
    EXPECT_EQ(p.framed.mask & IO_Event::kWantWrite, 0);
}

TEST(PacketTcp, AConnectedSocketLetsTheLoopsPassEnd) {
    // Connect watches for writability until the connection completes. Were it still watched
    // afterwards, every poll would find it ready and ProcessIO would never return.
    Pair p;
    ASSERT_EQ(p.framed.Connect("127.0.0.1", ListenPort(p.listener.fd)), 1);
    EXPECT_NE(p.framed.mask & IO_Event::kWantWrite, 0);
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !returned; ++i) usleep(10000);
        if (!returned) {
            std::fputs("ProcessIO did not return after the connection completed\n", stderr);
            std::_Exit(1);
        }
    });
    for (int i = 0; i < 50 && p.listener.accepted.empty(); ++i) {
        p.loop.ProcessIO();
        usleep(1000);
    }
    p.loop.ProcessIO();  // the connection's writable event: answered once
    p.loop.ProcessIO();
    returned = true;
    watchdog.join();
    ASSERT_FALSE(p.listener.accepted.empty());
    p.raw = p.listener.accepted[0];
    EXPECT_EQ(p.framed.mask & IO_Event::kWantWrite, 0);
    // Framed sends still go out and come in.
    const Bytes payload(40, 7);
    ASSERT_EQ(p.framed.SendPacket(payload.data(), int(payload.size())), 1);
    EXPECT_EQ(p.RawRead(42), Frame(40, 7));
    p.RawSend(Frame(12, 9));
    ASSERT_TRUE(RunLoop(p.loop, [&] { return !p.framed.frames.empty(); }));
    EXPECT_EQ(p.framed.frames[0], Bytes(12, 9));
}

TEST(PacketTcp, OverlongLengthOnReceiptClosesTheConnection) {
    Pair p;
    ASSERT_TRUE(p.ConnectOut());
    p.RawSend({0x1f, 0xff, 0, 0, 0});  // 8191
    ASSERT_TRUE(RunLoop(p.loop, [&] { return p.framed.disconnects == 1; }));
    EXPECT_FALSE(p.framed.IsOpen());
    EXPECT_TRUE(p.framed.frames.empty());
}

TEST(PacketTcp, ResetPeerIsAClosedConnectionAndSendsRaiseNoSignal) {
    // With the default action a SIGPIPE would end the test program.
    struct sigaction old, dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &old);
    {
        // Sends into a connection whose peer is gone: the first draws a reset, the next ones
        // would raise SIGPIPE without MSG_NOSIGNAL.
        Pair p;
        ASSERT_TRUE(p.ConnectOut());
        close(p.raw);
        p.listener.accepted.clear();
        p.raw = -1;
        usleep(20000);
        uint8_t data[100] = {};
        int failures = 0;
        for (int i = 0; i < 20; ++i) {
            failures += p.framed.SendPacket(data, 100) == 0;
            usleep(1000);
        }
        EXPECT_GT(failures, 0);
        ASSERT_TRUE(RunLoop(p.loop, [&] { return p.framed.disconnects == 1; }));
    }
    {
        // A peer that resets: the reset is a closed connection.
        Pair p;
        ASSERT_TRUE(p.ConnectOut());
        linger lg{1, 0};
        setsockopt(p.raw, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
        close(p.raw);
        p.listener.accepted.clear();
        p.raw = -1;
        ASSERT_TRUE(RunLoop(p.loop, [&] { return p.framed.disconnects == 1; }));
        EXPECT_FALSE(p.framed.IsOpen());
    }
    sigaction(SIGPIPE, &old, nullptr);
}

TEST(TcpListen, PortInUseLeavesTheSocketClosed) {
    Listener first(0);
    ASSERT_TRUE(first.IsOpen());
    Listener second(ListenPort(first.fd));
    EXPECT_FALSE(second.IsOpen());
}

TEST(NameLookup, LocalhostResolves) {
    sockaddr_storage ss;
    ASSERT_EQ(ResolveAddress(&ss, "localhost", 4242, SOCK_DGRAM, IPPROTO_UDP, 0), 1);
    if (ss.ss_family == AF_INET) {
        const auto& sin = reinterpret_cast<const sockaddr_in&>(ss);
        EXPECT_EQ(ntohl(sin.sin_addr.s_addr), INADDR_LOOPBACK);
        EXPECT_EQ(ntohs(sin.sin_port), 4242);
    } else {
        ASSERT_EQ(ss.ss_family, AF_INET6);
        const auto& sin6 = reinterpret_cast<const sockaddr_in6&>(ss);
        EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&sin6.sin6_addr));
        EXPECT_EQ(ntohs(sin6.sin6_port), 4242);
    }
    ASSERT_EQ(ResolveAddress(&ss, "localhost", 80, SOCK_STREAM, IPPROTO_TCP, AF_INET), 1);
    EXPECT_EQ(ss.ss_family, AF_INET);
    EXPECT_EQ(ResolveAddress(&ss, "no-such-host.invalid", 80, SOCK_STREAM, IPPROTO_TCP, 0), 0);
}

namespace {

std::atomic<int> g_slowRunning{0};
std::atomic<bool> g_releaseSlow{false};

// A lookup that does not return until the test lets it (a minute at the most).
int SlowLookup(const char*, const char*, const addrinfo*, addrinfo** out) {
    g_slowRunning++;
    for (int i = 0; i < 6000 && !g_releaseSlow.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *out = nullptr;
    g_slowRunning--;
    return EAI_AGAIN;
}

// IPv4, IPv6, IPv4: the IPv6 answer wins.
sockaddr_in g_v4a, g_v4b;
sockaddr_in6 g_v6;
addrinfo g_list[3];

int MixedLookup(const char*, const char*, const addrinfo*, addrinfo** out) {
    std::memset(g_list, 0, sizeof(g_list));
    std::memset(&g_v4a, 0, sizeof(g_v4a));
    std::memset(&g_v4b, 0, sizeof(g_v4b));
    std::memset(&g_v6, 0, sizeof(g_v6));
    g_v4a.sin_family = g_v4b.sin_family = AF_INET;
    g_v4a.sin_addr.s_addr = htonl(0x0a000001);
    g_v4b.sin_addr.s_addr = htonl(0x0a000002);
    g_v6.sin6_family = AF_INET6;
    g_v6.sin6_addr = in6addr_loopback;
    g_list[0] = addrinfo{0, AF_INET, SOCK_DGRAM, 0, sizeof(g_v4a), (sockaddr*)&g_v4a, nullptr, &g_list[1]};
    g_list[1] = addrinfo{0, AF_INET6, SOCK_DGRAM, 0, sizeof(g_v6), (sockaddr*)&g_v6, nullptr, &g_list[2]};
    g_list[2] = addrinfo{0, AF_INET, SOCK_DGRAM, 0, sizeof(g_v4b), (sockaddr*)&g_v4b, nullptr, nullptr};
    *out = g_list;
    return 0;
}

int V4OnlyLookup(const char* h, const char* s, const addrinfo* hints, addrinfo** out) {
    MixedLookup(h, s, hints, out);
    g_list[0].ai_next = &g_list[2];
    return 0;
}

void NoRelease(addrinfo*) {}

// The mixed answer after 300 ms.
int DelayedLookup(const char* h, const char* s, const addrinfo* hints, addrinfo** out) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return MixedLookup(h, s, hints, out);
}

}  // namespace

TEST(NameLookup, IPv6ResultWinsOtherwiseTheLastIPv4) {
    sockaddr_storage ss;
    SetAddressLookupFunction(MixedLookup, NoRelease);
    ASSERT_EQ(ResolveAddress(&ss, "both.example", 1, SOCK_DGRAM, IPPROTO_UDP, 0), 1);
    EXPECT_EQ(ss.ss_family, AF_INET6);
    SetAddressLookupFunction(V4OnlyLookup, NoRelease);
    ASSERT_EQ(ResolveAddress(&ss, "v4.example", 1, SOCK_DGRAM, IPPROTO_UDP, 0), 1);
    ASSERT_EQ(ss.ss_family, AF_INET);
    EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in&>(ss).sin_addr.s_addr), 0x0a000002u);
    SetAddressLookupFunction(nullptr, nullptr);
}

// The longest time-out a script can set waits for a lookup like any other (the count of
// checks does not overflow into giving up at the first one).
TEST(NameLookup, TheLargestTimeOutStillWaits) {
    SetAddressLookupFunction(DelayedLookup, NoRelease);
    SetGetaddrinfoTimeout(INT_MAX);
    sockaddr_storage ss;
    EXPECT_EQ(ResolveAddress(&ss, "late.example", 1, SOCK_DGRAM, IPPROTO_UDP, 0), 1);
    EXPECT_EQ(ss.ss_family, AF_INET6);
    SetGetaddrinfoTimeout(30);
    SetAddressLookupFunction(nullptr, nullptr);
}

TEST(NameLookup, ALookupThatDoesNotReturnIsAbandonedAfterTheTimeOut) {
    g_releaseSlow = false;
    SetAddressLookupFunction(SlowLookup, NoRelease);
    SetGetaddrinfoTimeout(1);  // 10 checks of 100 ms
    sockaddr_storage ss;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ResolveAddress(&ss, "slow.example", 1, SOCK_DGRAM, IPPROTO_UDP, 0), 0);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - t0)
                        .count();
    // Its answer came without the lookup's, which does not return until it is let go below
    // (or after a minute).
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 30000);
    SetGetaddrinfoTimeout(30);
    SetAddressLookupFunction(nullptr, nullptr);
    // The abandoned thread finishes and frees its job by itself.
    g_releaseSlow = true;
    for (int i = 0; i < 6000 && g_slowRunning.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_slowRunning.load(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(TcpSocket, RefusedConnectAndAddressTexts) {
    // A port nobody listens on: the connect starts, then the socket reports the refusal.
    int port;
    {
        Listener l(0);
        port = ListenPort(l.fd);
    }
    EventLoop loop;
    FrameSocket s;
    ASSERT_EQ(s.Connect("127.0.0.1", port), 1);
    EXPECT_EQ(s.mask, IO_Event::kWantRead | IO_Event::kWantWrite);
    const char* err = nullptr;
    for (int i = 0; i < 200 && !err; ++i) {
        usleep(1000);
        err = s.GetSocketError();
    }
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(s.GetSocketErrorCode(), 0);  // reading the pending error clears it
    EXPECT_EQ(s.Connect("no-such-host.invalid", 1), -1);

    char text[64];
    int p = 0;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(0x7f000001);
    sin.sin_port = htons(21141);
    EXPECT_TRUE(AddressText(reinterpret_cast<sockaddr*>(&sin), text, sizeof(text), &p));
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(p, 21141);
    sockaddr_in6 sin6{};
    sin6.sin6_family = AF_INET6;
    sin6.sin6_addr = in6addr_loopback;
    sin6.sin6_port = htons(80);
    EXPECT_TRUE(AddressText(reinterpret_cast<sockaddr*>(&sin6), text, sizeof(text), &p));
    EXPECT_STREQ(text, "::1");
    EXPECT_EQ(p, 80);
    sockaddr other{};
    other.sa_family = AF_UNIX;
    EXPECT_FALSE(AddressText(&other, text, sizeof(text), &p));
    EXPECT_STREQ(text, "?");
    EXPECT_EQ(p, -1);
    EXPECT_EQ(PeerAddressText(-1, text, sizeof(text)), 0);
}
