// The client end to end over loopback against a small game server written here from the
// protocol's description: the transport's handshake responder and acknowledgements, the login
// replies of every kind, records both ways (fragments shuffled), keep-alive and closing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "whxmnet/tests/protopeer.h"
#include "whxmnet/whxmclient.h"

using namespace peer;

namespace {

// The server's side of the UDP transport, just enough for one client on loopback: it answers
// the connect request, acknowledges every sequenced datagram at once and sends its own
// packets sequenced (loopback loses nothing, so it never resends).
class ServerPeer {
public:
    ServerPeer() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~ServerPeer() { close(fd); }

    // Reads every waiting datagram and answers it.
    void Poll() {
        uint8_t buf[4096];
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) break;
            client = from;
            haveClient = true;
            Datagram(buf, static_cast<int>(n));
        }
        FlushAcks();
    }

    void SendSeq(int type, const Bytes& payload) {
        Bytes d;
        const int acks = std::min<int>(7, static_cast<int>(m_acks.size()));
        d.push_back(static_cast<uint8_t>(0x10 | acks));
        d.push_back(static_cast<uint8_t>(type));
        d.push_back(m_nextSeq);
        m_nextSeq = static_cast<uint8_t>((m_nextSeq + 1) % 255);
        for (int i = 0; i < acks; ++i) {
            d.push_back(m_acks.front());
            m_acks.pop_front();
        }
        d.insert(d.end(), payload.begin(), payload.end());
        Raw(d);
    }
    // One type-5 packet per payload.
    void SendData(const Bytes& payload) { SendSeq(5, payload); }

    int fd = -1;
    uint16_t port = 0;
    bool haveClient = false;
    bool handshakeDone = false;
    ClientDecoder records;
    std::vector<Bytes> closes;       // type 15 payloads
    int keepAlives = 0;               // empty type-5 packets
    std::function<void(const ClientRecord&)> onLoginMessage;
    std::function<void(int, const Bytes&)> onUserPacket;

private:
    void Raw(const Bytes& d) {
        if (!haveClient) return;
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof(client));
    }
    void FlushAcks() {
        while (!m_acks.empty()) {
            Bytes d;
            const int acks = std::min<int>(7, static_cast<int>(m_acks.size()));
            d.push_back(static_cast<uint8_t>(acks));
            d.push_back(251);
            for (int i = 0; i < acks; ++i) {
                d.push_back(m_acks.front());
                m_acks.pop_front();
            }
            Raw(d);
        }
    }
    void Datagram(const uint8_t* p, int n) {
        if (n < 2) return;
        const uint8_t flags = p[0];
        const int type = p[1];
        int pos = 2;
        int seq = -1;
        if (flags & 0x10) seq = p[pos++];
        pos += flags & 7;
        if (flags & 0x08) pos += 4;
        if (flags & 0x20) pos += 1;
        if (pos > n) return;
        const Bytes payload(p + pos, p + n);
        if (seq >= 0) {
            if (std::find(m_acks.begin(), m_acks.end(), seq) == m_acks.end()) m_acks.push_back(static_cast<uint8_t>(seq));
            if (m_seen.count(seq)) return;  // a resend
            m_seen.insert(seq);
            m_seenOrder.push_back(seq);
            if (m_seenOrder.size() > 100) {
                m_seen.erase(m_seenOrder.front());
                m_seenOrder.pop_front();
            }
        }
        if (type == 253 && payload.size() >= 4) {
            Bytes reply(payload.begin(), payload.begin() + 4);
            for (uint8_t b : {0x78, 0x56, 0x34, 0x12}) reply.push_back(b);
            SendSeq(254, reply);
        } else if (type == 255) {
            handshakeDone = true;
        } else if (type == 5) {
            if (payload.empty()) {
                ++keepAlives;
                return;
            }
            const size_t before = records.records.size();
            records.Datagram(payload.data(), static_cast<int>(payload.size()));
            for (size_t i = before; i < records.records.size(); ++i) {
                ClientRecord r = records.records[i];
                if (r.type == 8 && r.kind == 20 && onLoginMessage) onLoginMessage(r);
            }
        } else if (type == 15) {
            closes.push_back(payload);
        }
        if (type < 250 && onUserPacket) onUserPacket(type, payload);
    }

    sockaddr_in client{};
    uint8_t m_nextSeq = 0;
    std::deque<uint8_t> m_acks;
    std::set<int> m_seen;
    std::deque<int> m_seenOrder;
};

class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        client.reset(CreateWHXMClient(&loop, &rx, 1));
        client->SetServerPort(server->port);
        client->SetClock([this] { return GetMilliseconds() + skew; });
    }
    void TearDown() override { client.reset(); }

    // Runs the client's loop and the server until done() or the time runs out.
    bool Run(const std::function<bool()>& done, int ms = 5000) {
        const uint64_t end = GetMilliseconds() + static_cast<uint64_t>(ms);
        while (GetMilliseconds() < end) {
            loop.ProcessIO();
            server->Poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    int NotifyCount(uint32_t kind) {
        int n = 0;
        for (auto& e : rx.events)
            if (e.what == "ServerNotify" && e.a == kind) ++n;
        return n;
    }
    // Answers the version request with a challenge (and a salt when given) and the login
    // information with the results in turn.
    void Script(bool current, const char* salt, std::vector<std::unique_ptr<EventBuf>> results) {
        auto shared = std::make_shared<std::vector<std::unique_ptr<EventBuf>>>(std::move(results));
        auto count = std::make_shared<int>(0);
        server->onLoginMessage = [this, current, salt, shared, count](const ClientRecord& r) {
            auto body = BufferOf(r.packet);
            if ((*count)++ == 0) {
                EXPECT_EQ(body->GetUInt8(enctbl::NONE), 133);
                const uint8_t c8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
                uint8_t c24[24] = {};
                server->SendData(LoginReplyDatagram(*VersionReplyBody(current, c8, salt ? c24 : nullptr, salt)));
                return;
            }
            loginInfo = r.packet;
            for (auto& res : *shared) server->SendData(LoginReplyDatagram(*res));
        };
    }

    std::unique_ptr<ServerPeer> server = std::make_unique<ServerPeer>();
    EventLoop loop;
    CaptureReceiver rx;
    std::unique_ptr<WHXMClientInst> client;
    uint64_t skew = 0;
    Bits loginInfo;
};

}  // namespace

TEST_F(Loopback, LoginAndRecordsBothWaysThenDisconnect) {
    LogCapture log;
    std::vector<std::unique_ptr<EventBuf>> results;
    results.push_back(LoginResultBody(true, "welcome aboard"));
    Script(true, "$2a$04$abcdefghijklmnopqrstuu", std::move(results));
    client->Connect("127.0.0.1", "localhost:bob", "pw", 0);
    ASSERT_TRUE(Run([&] { return client->IsConnected(); }));
    EXPECT_TRUE(server->handshakeDone);
    EXPECT_EQ(NotifyCount(0), 1);
    EXPECT_EQ(NotifyCount(35), 1);
    EXPECT_GT(client->GetStats(9), 0);

    // Server to client: a small record, a 1,000-byte record in fragments and a 64 KB group,
    // the fragments shuffled over datagrams of at most 1,200 bytes.
    rx.events.clear();
    auto small = Pattern(16, 1), mid = Pattern(1000, 2);
    std::vector<std::unique_ptr<EventBuf>> bigStates;
    EventBuf rec, group;
    rec.BeginWrite();
    ObjectUpdate(rec, 2, 77, *mid);
    rec.EndWrite();
    group.BeginWrite();
    for (int i = 0; i < 9; ++i) {
        bigStates.push_back(Pattern(7300, 10 + i));
        ObjectAdd(group, 2, static_cast<uint16_t>(100 + i), 5, *bigStates.back());
    }
    group.EndWrite();
    auto frags = Fragments(rec, 0, 4000);
    for (auto& f : Fragments(group, 1, 8000)) frags.push_back(std::move(f));
    EventBuf one;
    one.BeginWrite();
    ObjectAdd(one, 2, 5, 6, *small);
    one.EndWrite();
    std::vector<EventBuf*> order{&one};
    for (auto& f : frags) order.push_back(f.get());
    std::mt19937 rng(7);
    std::shuffle(order.begin() + 1, order.end(), rng);
    for (const Bytes& dg : Pack(order, 1200)) server->SendData(dg);
    ASSERT_TRUE(Run([&] { return rx.events.size() >= 11; }));
    Run([] { return false; }, 100);
    ASSERT_EQ(rx.events.size(), 11u);
    std::set<int> adds;
    for (auto& e : rx.events) {
        if (e.what == "ObjectUpdate") {
            EXPECT_EQ(e.b, 77u);
            EXPECT_EQ(e.buf, BitsOf(mid.get()));
        } else {
            ASSERT_EQ(e.what, "ObjectAdd");
            adds.insert(static_cast<int>(e.b));
            if (e.b >= 100) {
                EXPECT_EQ(e.buf, BitsOf(bigStates[e.b - 100].get()));
            }
        }
    }
    EXPECT_EQ(adds.size(), 10u);

    // Client to server: an update of 8,000 bytes (in fragments) and a game event.
    auto state = Pattern(8000, 3), event = Pattern(30, 4);
    client->UpdateObject(1, 900, state.get());
    client->SendGameEvent(0, event.get(), 0x80000000u);
    ASSERT_TRUE(Run([&] {
        int n = 0;
        for (auto& r : server->records.records) n += (r.type == 3 || r.type == 0);
        return n >= 2;
    }));
    bool sawUpdate = false;
    for (auto& r : server->records.records) {
        if (r.type == 3) {
            sawUpdate = true;
            EXPECT_EQ(r.objectId, 900);
            EXPECT_EQ(r.packet, BitsOf(state.get()));
        }
        if (r.type == 0) {
            EXPECT_EQ(r.target, 0x80000000u);
            EXPECT_EQ(r.packet, BitsOf(event.get()));
        }
    }
    EXPECT_TRUE(sawUpdate);
    EXPECT_GT(server->records.fragments, 0);

    // Keep-alive: the client's clock moves past 2000 ms without traffic.
    skew = 2500;
    ASSERT_TRUE(Run([&] { return server->keepAlives > 0; }, 3000));

    // The client disconnects with a reason.
    client->Disconnect(7);
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(Run([&] { return !server->closes.empty(); }, 2000));
    auto reason = BufferOf({server->closes[0], static_cast<int>(server->closes[0].size() * 8)});
    EXPECT_EQ(reason->GetUInt32(enctbl::NONE), 7u);
}

TEST_F(Loopback, LoginOutcomes) {
    struct Case {
        const char* name;
        bool current;
        const char* salt;
        std::vector<std::function<std::unique_ptr<EventBuf>()>> results;
        std::vector<uint32_t> kinds;  // notifications in order
        bool loggedIn;
    };
    std::vector<Case> cases;
    cases.push_back({"refused", true, "$2a$04$abcdefghijklmnopqrstuu", {[] { return LoginResultBody(false, "bad password"); }}, {1}, false});
    cases.push_back({"deferred then accepted", true, "$2a$04$abcdefghijklmnopqrstuu",
                     {[] { return LoginResultBody(false, "queued", true, 3, 40, "please wait"); },
                      [] { return LoginResultBody(true, "in"); }},
                     {60, 0, 35}, true});
    cases.push_back({"version too old", false, nullptr, {}, {1}, false});
    cases.push_back({"legacy challenge", true, nullptr, {[] { return LoginResultBody(true, "old style"); }}, {0, 35}, true});
    cases.push_back({"malformed salt", true, "$2a$04$not-a-salt", {}, {1}, false});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        rx.events.clear();
        loginInfo = Bits();
        client.reset();
        server = std::make_unique<ServerPeer>();
        SetUp();
        std::vector<std::unique_ptr<EventBuf>> results;
        for (auto& f : c.results) results.push_back(f());
        Script(c.current, c.salt, std::move(results));
        client->Connect("127.0.0.1", "bob", "pw", 0);
        ASSERT_TRUE(Run([&] {
            int n = 0;
            for (auto& e : rx.events) n += e.what == "ServerNotify";
            return n >= static_cast<int>(c.kinds.size());
        }));
        Run([] { return false; }, 50);
        std::vector<uint32_t> kinds;
        for (auto& e : rx.events)
            if (e.what == "ServerNotify") kinds.push_back(e.a);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(client->IsConnected(), c.loggedIn);
        if (std::string(c.name) == "legacy challenge") {
            // Login name, 8 short-proof bytes, 32 zero bytes of long proof.
            auto info = BufferOf(loginInfo);
            char name[40];
            info->GetString(name, sizeof(name), enctbl::ASCII);
            EXPECT_STREQ(name, "bob");
            for (int i = 0; i < 8; ++i) info->GetUInt8(enctbl::NONE);
            for (int i = 0; i < 32; ++i) EXPECT_EQ(info->GetUInt8(enctbl::NONE), 0);
        }
    }
}

TEST_F(Loopback, ConnectDisconnectConnectWithinOneNameLookupLogsIn) {
    // The second Connect comes while the worker still resolves the first one's name: its
    // result is stale, and the newest request must still run and log in.
    LogCapture log;
    std::vector<std::unique_ptr<EventBuf>> results;
    results.push_back(LoginResultBody(true, "again"));
    Script(true, nullptr, std::move(results));
    ASSERT_TRUE(client->HasWorker());
    client->Connect("127.0.0.1", "bob", "pw", 0);
    client->Disconnect(0);
    client->Connect("127.0.0.1", "bob", "pw", 0);
    ASSERT_TRUE(Run([&] { return client->IsConnected(); }));
    EXPECT_EQ(NotifyCount(0), 1);
    EXPECT_EQ(NotifyCount(35), 1);
}

TEST_F(Loopback, ServerClosesTheConnection) {
    LogCapture log;
    std::vector<std::unique_ptr<EventBuf>> results;
    results.push_back(LoginResultBody(true, "hi"));
    Script(true, nullptr, std::move(results));
    client->Connect("127.0.0.1", "bob", "pw", 0);
    ASSERT_TRUE(Run([&] { return client->IsConnected(); }));
    EventBuf reason;
    reason.BeginWrite();
    reason.PutBool(true);
    reason.PutString("server going down", enctbl::ASCII);
    reason.EndWrite();
    server->SendSeq(15, Bytes(reason.GetData(), reason.GetData() + reason.GetLength()));
    ASSERT_TRUE(Run([&] { return NotifyCount(4) == 1; }));
    EXPECT_FALSE(client->IsConnected());
    EXPECT_TRUE(log.Has("Connection closed by server\n"));
}
