// The client against a scripted transport: the login in all its outcomes, disconnection both
// ways, the send queue's merge rules, datagram filling with fragments, the keep-alive through
// the clock seam, statistics and the recording stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "whxmnet/tests/protopeer.h"
#include "whxmnet/whxmclient.h"
#include "zr/archive/media.h"

using namespace peer;

namespace {

// Plays both ends of a connection around one client: Deliver injects what the server would send,
// Drain lets the client write and feeds the result to the server-side decoder, and rx collects
// what the client reports upward. The To... helpers walk the login one stage at a time, so a test
// can start from the state it needs.
class ClientTest : public ::testing::Test {
protected:
    // The loop and the client both read the member now, so time stands still until a test assigns
    // it.
    ClientTest() : loop([this] { return now; }) {}

    // Replaces the client and its transport but leaves rx, server and now as they were. A test
    // that calls this again must clear the events and records it counts, or it sees those of the
    // previous round too.
    void Make(int worker = 0) {
        transport = new FakeTransport;
        client = std::make_unique<WHXMClientInst>(&loop, &rx, worker, transport);
        client->SetClock([this] { return now; });
    }
    void SetUp() override { Make(); }

    UDPXcvr* H() { return transport->Handle(); }

    void Deliver(const Bytes& payload, int type = 5) {
        client->OnPacket(H(), type, payload.data(), static_cast<int>(payload.size()));
    }
    // Lets the client fill datagrams until it has nothing more; decodes them on the server side.
    int Drain(int room = 1400) {
        int n = 0;
        // Marks where this call's datagrams begin, so that ones decoded by an earlier Drain are
        // not given to the server a second time.
        size_t before = transport->sent.size();
        while (client->OnCanSend(H(), room) && n < 10000) ++n;
        for (size_t i = before; i < transport->sent.size(); ++i) {
            const auto& s = transport->sent[i];
            if (s.type == 5) server.Datagram(s.data.data(), static_cast<int>(s.data.size()));
        }
        return n;
    }
    // The server-side records of kind 20 received so far.
    std::vector<ClientRecord> LoginMessages() {
        std::vector<ClientRecord> out;
        for (auto& r : server.records)
            if (r.type == 8 && r.kind == 20) out.push_back(r);
        return out;
    }
    // Without a worker the lookup is done inside Connect, so OnConnect can follow at once. The
    // drain moves the version request to the server side, where it becomes the first login
    // message.
    void ToVersionSent(const char* login = "bob", const char* password = "pw") {
        client->Connect("127.0.0.1", login, password, 3);
        client->OnConnect(H());
        Drain();
    }
    // Answers the version request and drains the client's response. With extra set, the 8
    // challenge bytes are followed by 24 more with the values 0 to 23, which makes a 32-byte
    // challenge; without it the reply has the short legacy form.
    void ReplyVersion(bool current, const char* salt = nullptr, bool extra = true) {
        uint8_t c24[24];
        for (int i = 0; i < 24; ++i) c24[i] = static_cast<uint8_t>(i);
        Deliver(LoginReplyDatagram(*VersionReplyBody(current, challenge, extra ? c24 : nullptr, salt)));
        Drain();
    }
    // A failed ASSERT here ends this helper but not the test that called it, so the test goes on
    // with a client in the wrong state and may report further failures.
    void ToLoginSent() {
        ToVersionSent();
        ReplyVersion(true, "$2a$04$abcdefghijklmnopqrstuu");
        ASSERT_EQ(client->GetLoginState(), WHXMClientInst::kLoginSent);
    }
    // The notification kind is in each event's a and its body in buf; the events are copied, so
    // clearing rx later does not touch the result.
    std::vector<Event> Notifies() {
        std::vector<Event> out;
        for (auto& e : rx.events)
            if (e.what == "ServerNotify") out.push_back(e);
        return out;
    }

    uint64_t now = 1000;
    EventLoop loop;
    CaptureReceiver rx;
    FakeTransport* transport = nullptr;
    std::unique_ptr<WHXMClientInst> client;
    ClientDecoder server;
    uint8_t challenge[8] = {0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4};
};

}  // namespace

// ---- connection and login ----

TEST_F(ClientTest, ConnectStartsTheTransportAndSendsTheVersionRequest) {
    LogCapture log;
    SetVersionRequestText("beta-7");
    client->Connect("127.0.0.1", "bob", "pw", 3);
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kConnecting);
    ASSERT_EQ(transport->connects, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(transport->lastPort, 21141);
    EXPECT_NE(std::find(transport->options.begin(), transport->options.end(), std::pair<int, intptr_t>{6, 1}),
              transport->options.end());
    EXPECT_TRUE(log.Has("connecting to 127.0.0.1:21141\n"));
    EXPECT_FALSE(client->IsConnected());

    // Connect again while not idle: only the last-activity time moves.
    now = 5000;
    client->Connect("other", "amy", "x", 1);
    EXPECT_EQ(transport->connects.size(), 1u);
    EXPECT_STREQ(client->GetLoginName(), "bob");
    EXPECT_EQ(client->GetLastActivity(), 5000u);

    client->OnConnect(H());
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kVersionSent);
    EXPECT_TRUE(log.Has("sending protocol version\n"));
    // OnConnect has only queued the request; it reaches the server side when the client is offered
    // room.
    Drain();
    auto msgs = LoginMessages();
    ASSERT_EQ(msgs.size(), 1u);
    auto body = BufferOf(msgs[0].packet);
    // Fields must be read in the order they were written, as each read moves the buffer's position
    // on to the next one.
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 133);
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 3);
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 12);
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 0);  // no oem.ini
    char text[64];
    body->GetString(text, sizeof(text), enctbl::ASCII);
    EXPECT_STREQ(text, "bob");
    body->GetString(text, sizeof(text), enctbl::ASCII);
    EXPECT_STREQ(text, "beta-7");
    // The text is set by a free function and not on the client, so it would outlast this fixture;
    // null takes it back before other tests run.
    SetVersionRequestText(nullptr);
}

TEST_F(ClientTest, DistributionIdComesFromOemIniTruncatedToItsLowByte) {
    char dir[] = "/tmp/whxmoemXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // The file is found through the working directory, which belongs to the whole process. The old
    // one is saved here and restored before the temporary directory is removed.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    FILE* f = fopen("oem.ini", "w");
    fputs("[oem]\noemid=300\n", f);
    fclose(f);
    InstallMediaService();
    ToVersionSent();
    ASSERT_EQ(chdir(old), 0);
    unlink((std::string(dir) + "/oem.ini").c_str());
    rmdir(dir);
    auto msgs = LoginMessages();
    ASSERT_EQ(msgs.size(), 1u);
    auto body = BufferOf(msgs[0].packet);
    // Three bytes come before the distribution id and are skipped. The id 300 is 256 + 44, so the
    // single byte on the wire is 44.
    body->GetUInt8(enctbl::NONE);
    body->GetUInt8(enctbl::NONE);
    body->GetUInt8(enctbl::NONE);
    EXPECT_EQ(body->GetUInt8(enctbl::NONE), 300 & 0xff);
}

TEST_F(ClientTest, VersionTooOld) {
    LogCapture log;
    ToVersionSent();
    ReplyVersion(false);
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle);
    EXPECT_TRUE(log.Has("Protocol version does not match server.\n"));
    EXPECT_TRUE(log.Has("Please use the update utility to update your Kestrune installation.\n"));
    auto n = Notifies();
    // A version mismatch reaches the receiver as one notification of kind 1, the same kind that a
    // refused login gives.
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].a, 1u);
    EXPECT_EQ(BodyStrings(n[0].buf, 1)[0],
              "Your Kestrune installation is out of date.\nPlease quit the game, rerun to update and try again.");
    EXPECT_EQ(transport->shutdowns, 0);  // the transport stays open
}

TEST_F(ClientTest, LegacyChallengeSendsAShortProofAndZeroLongProof) {
    LogCapture log;
    ToVersionSent("bob", "pw");
    ReplyVersion(true, nullptr, false);
    EXPECT_TRUE(log.Has("received challenge deadbeef01020304; sending login info\n"));
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kLoginSent);
    auto msgs = LoginMessages();
    ASSERT_EQ(msgs.size(), 2u);
    auto body = BufferOf(msgs[1].packet);
    char name[40];
    body->GetString(name, sizeof(name), enctbl::ASCII);
    EXPECT_STREQ(name, "bob");
    whxm::LoginProof want;
    // The short reply supplies 8 bytes, so the remaining 24 of the 32-byte challenge stay zero,
    // and the expected proof is computed over that padded form.
    uint8_t c32[32] = {};
    memcpy(c32, challenge, 8);
    char error[160];
    ASSERT_TRUE(whxm::ComputeLoginProof("pw", c32, "", &want, error, sizeof(error)));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(body->GetUInt8(enctbl::NONE), want.shortProof[i]);
    // The long proof still takes up its 32 bytes in the message, filled with zeros, so the layout
    // is the same with and without a salt.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(body->GetUInt8(enctbl::NONE), 0);
}

TEST_F(ClientTest, ChallengeWithSaltSendsTheLongProof) {
    ToLoginSent();
    auto msgs = LoginMessages();
    ASSERT_EQ(msgs.size(), 2u);
    // Message 0 is the version request and message 1 the login information, which holds the name,
    // 8 bytes of short proof and 32 bytes of long proof.
    auto body = BufferOf(msgs[1].packet);
    char name[40];
    body->GetString(name, sizeof(name), enctbl::ASCII);
    uint8_t c32[32];
    memcpy(c32, challenge, 8);
    // Rebuilds the challenge as the client must join it: the 8 fixed bytes first, then the 24
    // extra ones at offsets 8 to 31.
    for (int i = 0; i < 24; ++i) c32[8 + i] = static_cast<uint8_t>(i);
    whxm::LoginProof want;
    char error[160];
    // The expected values come from ComputeLoginProof itself, so this test covers the inputs the
    // client uses and the order on the wire, not the proof arithmetic.
    ASSERT_TRUE(whxm::ComputeLoginProof("pw", c32, "$2a$04$abcdefghijklmnopqrstuu", &want, error, sizeof(error)));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(body->GetUInt8(enctbl::NONE), want.shortProof[i]);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(body->GetUInt8(enctbl::NONE), want.longProof[i]);
}

TEST_F(ClientTest, MalformedSaltFailsTheLoginWithAClearMessage) {
    // Three ways to spoil a bcrypt salt: too few characters, a cost of 99 where bcrypt ends at 31,
    // and extra text after the salt.
    for (const char* salt : {"$2a$05$tooshort", "$2a$99$CCCCCCCCCCCCCCCCCCCCC.", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.and-a-lot-more"}) {
        SCOPED_TRACE(salt);
        Make();
        rx.events.clear();
        // A fresh decoder for each salt: records pile up in it, and the version request of an
        // earlier round would raise the count of login messages above 1.
        server = ClientDecoder();
        LogCapture log;
        ToVersionSent();
        ReplyVersion(true, salt);
        EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle);
        EXPECT_EQ(LoginMessages().size(), 1u);  // no login information went out
        auto n = Notifies();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].a, 1u);
        // rfind with position 0 tests for a prefix, so the rest of the message is free to name the
        // exact problem.
        EXPECT_EQ(BodyStrings(n[0].buf, 1)[0].rfind("Login failed: the server sent a bad salt", 0), 0u);
    }
}

TEST_F(ClientTest, LoginResults) {
    // values tells whether the reply carries a, b and the second text. For a reply that is not
    // accepted, a above 0 means a deferral: kind 60, and the client keeps waiting in kLoginSent.
    // With a at 0 or -3 it is a plain refusal of kind 1 and the client goes idle, whatever b
    // holds.
    struct Case {
        const char* name;
        bool accepted;
        bool values;
        int a, b;
        int wantKind;
        int wantState;
    } cases[] = {
        {"accepted", true, false, 0, 0, 35, WHXMClientInst::kLoggedIn},
        {"refused", false, false, 0, 0, 1, WHXMClientInst::kIdle},
        {"refused with 0", false, true, 0, 9, 1, WHXMClientInst::kIdle},
        {"refused negative", false, true, -3, 9, 1, WHXMClientInst::kIdle},
        {"deferred", false, true, 4, 120, 60, WHXMClientInst::kLoginSent},
    };
    // The deferred case has to stay last: the checks after the loop go on with the client it
    // leaves in kLoginSent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        rx.events.clear();
        LogCapture log;
        ToLoginSent();
        Deliver(LoginReplyDatagram(*LoginResultBody(c.accepted, "the text", c.values, c.a, c.b, "second")));
        EXPECT_EQ(client->GetLoginState(), c.wantState);
        EXPECT_EQ(client->IsConnected(), c.accepted);
        EXPECT_TRUE(log.Has("the text\n"));
        auto n = Notifies();
        if (c.accepted) {
            // Success gives two notifications in this order: kind 0 without a body, then kind 35
            // with the server's text.
            ASSERT_EQ(n.size(), 2u);
            EXPECT_EQ(n[0].a, 0u);
            EXPECT_TRUE(n[0].null);
            EXPECT_EQ(n[1].a, 35u);
            EXPECT_EQ(BodyStrings(n[1].buf, 1)[0], "the text");
            continue;
        }
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].a, static_cast<uint32_t>(c.wantKind));
        auto body = BufferOf(n[0].buf);
        char text[64];
        body->GetString(text, sizeof(text), enctbl::ASCII);
        EXPECT_STREQ(text, "the text");
        // The two numbers stand between the strings for a deferral and are absent otherwise, so
        // reading them for a refusal would eat into the second string.
        if (c.a > 0) {
            EXPECT_EQ(body->GetInt32(enctbl::NONE), c.a);
            EXPECT_EQ(body->GetInt32(enctbl::NONE), c.b);
        }
        body->GetString(text, sizeof(text), enctbl::ASCII);
        EXPECT_STREQ(text, c.values ? "second" : "");
    }
    // After a deferral a further result completes the login.
    LogCapture log;
    Deliver(LoginReplyDatagram(*LoginResultBody(true, "in")));
    EXPECT_TRUE(client->IsConnected());
    // Logged in: further replies change nothing.
    Deliver(LoginReplyDatagram(*LoginResultBody(false, "late")));
    EXPECT_TRUE(client->IsConnected());
}

TEST_F(ClientTest, WorkerRunsTheLookupAndTheProofAndHandsThemBack) {
    Make(1);
    ASSERT_TRUE(client->HasWorker());
    // The worker's results take effect while the loop runs, so the loop is pumped for up to 300
    // rounds of 10 ms, about 3 seconds. The condition is tested once more at the end, as the last
    // round may have met it.
    auto pump = [&](auto done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            loop.ProcessIO();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    client->Connect("127.0.0.1", "bob", "pw", 0);
    EXPECT_TRUE(transport->connects.empty());  // the lookup runs on the worker
    ASSERT_TRUE(pump([&] { return !transport->connects.empty(); }));
    EXPECT_EQ(transport->connects[0], "127.0.0.1");
    client->OnConnect(H());
    Drain();
    ReplyVersion(true, "$2a$04$abcdefghijklmnopqrstuu");
    ASSERT_TRUE(pump([&] { return client->GetLoginState() == WHXMClientInst::kLoginSent; }));
    // The drain inside ReplyVersion came before the proof was taken up, so the login information
    // still has to be collected here.
    Drain();
    EXPECT_EQ(LoginMessages().size(), 2u);
    // One request for the lookup and one for the proof.
    EXPECT_EQ(client->GetRequestCounter(), 2);
}

TEST_F(ClientTest, WorkerLookupFailureIsATimedOutConnection) {
    LogCapture log;
    Make(1);
    // The .invalid top-level domain is reserved and does not resolve, so the lookup fails without
    // depending on some real host being absent.
    client->Connect("no-such-host.invalid", "bob", "pw", 0);
    // Allows about 30 seconds, far more than the other worker test, because a resolver may try for
    // a long time before it gives up.
    for (int i = 0; i < 3000 && client->GetLoginState() != WHXMClientInst::kIdle; ++i) {
        loop.ProcessIO();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle);
    EXPECT_TRUE(log.Has("Connection to server timed out\n"));
    EXPECT_TRUE(transport->connects.empty());
}

TEST_F(ClientTest, DisconnectBothWays) {
    LogCapture log;
    // While idle nothing is sent.
    client->Disconnect(3);
    EXPECT_TRUE(transport->sent.empty());

    ToLoginSent();
    // Drops the login traffic, so that what is counted below is what Disconnect itself sends.
    transport->sent.clear();
    client->Disconnect(0x01020304);
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle);
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].type, 15);
    // The reason travels as a bare 32-bit value in a packet of type 15, not as a record inside a
    // type 5 datagram, so it is read straight from the payload.
    auto reason = BufferOf({transport->sent[0].data, static_cast<int>(transport->sent[0].data.size() * 8)});
    EXPECT_EQ(reason->GetUInt32(enctbl::NONE), 0x01020304u);
    EXPECT_EQ(transport->options.back(), (std::pair<int, intptr_t>{3, 0}));
    EXPECT_EQ(transport->shutdowns, 1);

    // Closed by the server, with and without a reason body.
    for (bool withBody : {false, true}) {
        rx.events.clear();
        // The new transport starts counting at zero, so one shutdown is expected in each round,
        // not a running total.
        Make();
        ToLoginSent();
        EventBuf b;
        b.BeginWrite();
        b.PutBool(true);
        b.PutString("kicked", enctbl::ASCII);
        b.EndWrite();
        // A reason body from the server is handed to the receiver with its own text. For an empty
        // payload the client makes a body of the same shape, true and then a string, with its
        // standard text.
        Bytes payload = withBody ? Bytes(b.GetData(), b.GetData() + b.GetLength()) : Bytes();
        Deliver(payload, 15);
        EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle);
        EXPECT_EQ(transport->shutdowns, 1);
        EXPECT_TRUE(log.Has("Connection closed by server\n"));
        auto n = Notifies();
        ASSERT_EQ(n.size(), 1u);
        EXPECT_EQ(n[0].a, 4u);
        auto body = BufferOf(n[0].buf);
        EXPECT_TRUE(body->GetBool());
        char text[64];
        body->GetString(text, sizeof(text), enctbl::ASCII);
        EXPECT_STREQ(text, withBody ? "kicked" : "Connection closed by server\n");
    }

    // The transport's disconnect.
    rx.events.clear();
    Make();
    ToLoginSent();
    // The receiver's address serves as a handle that is bound to differ from the client's own.
    client->OnDisconnect(reinterpret_cast<UDPXcvr*>(&rx));  // not its transport: ignored
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kLoginSent);
    client->OnDisconnect(H());
    EXPECT_EQ(client->GetLoginState(), WHXMClientInst::kIdle);
    auto n = Notifies();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].a, 4u);
    auto body = BufferOf(n[0].buf);
    EXPECT_TRUE(body->GetBool());
    char text[64];
    body->GetString(text, sizeof(text), enctbl::ASCII);
    EXPECT_STREQ(text, "Connection to server timed out\n");
}

// The stored password has 68 characters here, and differences after the 64th do not count: 64 q's
// followed by tail, by other or by nothing are equal.
TEST_F(ClientTest, VerifyPasswordComparesAtMost64Characters) {
    const std::string p64(64, 'q');
    client->Connect("h", "bob", (p64 + "tail").c_str(), 0);
    EXPECT_TRUE(client->VerifyPassword(p64.c_str()));
    EXPECT_TRUE(client->VerifyPassword((p64 + "other").c_str()));
    // With 63 characters the end of the text falls inside the compared range, so the length still
    // matters there.
    EXPECT_FALSE(client->VerifyPassword(std::string(63, 'q').c_str()));
    Make();
    client->Connect("h", "bob", "short", 0);
    EXPECT_TRUE(client->VerifyPassword("short"));
    // Below 64 characters the whole text has to match: one that is longer and one that is a prefix
    // are both refused.
    EXPECT_FALSE(client->VerifyPassword("shorter"));
    EXPECT_FALSE(client->VerifyPassword("shor"));
    EXPECT_FALSE(client->VerifyPassword(nullptr));
}

TEST_F(ClientTest, ControlCodesAndNotify) {
    // The fraction is there on purpose: the time sync event must carry 42, the round trip cut down
    // to whole milliseconds.
    transport->stats.rttMs = 42.7f;
    uint32_t value = 123456;
    EXPECT_EQ(client->OnControl(2, &value), 1);
    char text[] = "MTU trouble";
    EXPECT_EQ(client->OnControl(3, text), 0);
    uint32_t untouched = 7;
    EXPECT_EQ(client->OnControl(1, &untouched), 0);
    EXPECT_EQ(untouched, 7u);
    client->Notify(5, 6, 7);
    // Three events for four calls: control code 1 produced none and left its argument alone.
    ASSERT_EQ(rx.events.size(), 3u);
    EXPECT_EQ(rx.events[0].what, "TimeSync");
    EXPECT_EQ(rx.events[0].a, 123456u);
    EXPECT_EQ(rx.events[0].b, 42u);
    EXPECT_EQ(rx.events[1].what, "ReportError");
    EXPECT_EQ(rx.events[2].what, "Notify");
    EXPECT_EQ(rx.events[2].c, 7u);
}

TEST_F(ClientTest, TimerAsksForWritesWhileTheTransportIsOpen) {
    // States 0 and 7 bring no write request, while 1 and 6 bring one for each timer call. The
    // counter runs on through the loop, so the difference from before is compared.
    for (int state : {0, 1, 6, 7}) {
        transport->state = state;
        const int before = transport->writeRequests;
        client->OnTimer(now);
        EXPECT_EQ(transport->writeRequests - before, (state == 0 || state == 7) ? 0 : 1) << state;
    }
}

// ---- send queue ----

TEST_F(ClientTest, MergeRules) {
    LogCapture log;
    auto s1 = Pattern(10, 1), s2 = Pattern(10, 2);
    // Idle: nothing is queued.
    client->AddObject(1, 5, 2, s1.get());
    client->SendGameEvent(0, s1.get(), 7);
    client->SendServerRequest(3, nullptr);
    EXPECT_EQ(client->GetStats(11), 0);

    ToLoginSent();
    // The login messages were decoded during ToLoginSent; a new decoder lets the list below begin
    // with the first object record.
    server = ClientDecoder();
    // Add then remove: nothing for the object.
    client->AddObject(1, 10, 2, s1.get());
    client->UpdateObject(1, 10, s1.get());
    // The remove meets the waiting update first and drops it, then cancels against the add, so
    // none of the three records is left.
    client->RemoveObject(1, 10);
    EXPECT_EQ(client->GetStats(11), 0);
    // Two updates: the second only.
    client->UpdateObject(1, 11, s1.get());
    client->UpdateObject(1, 11, s2.get());
    // A remove twice: once, and a log line.
    client->RemoveObject(1, 12);
    client->RemoveObject(1, 12);
    EXPECT_TRUE(log.Has("ack!  not sending duplicate remove for obj 12\n"));
    // Update after remove: logged and still queued; add after update / remove: logged.
    client->UpdateObject(1, 12, s1.get());
    EXPECT_TRUE(log.Has("ack!  update after remove for id 12?\n"));
    client->UpdateObject(1, 13, s1.get());
    client->AddObject(1, 13, 4, s1.get());
    EXPECT_TRUE(log.Has("ack!  add after update for same object id 13?\n"));
    client->RemoveObject(1, 14);
    client->AddObject(1, 14, 4, s1.get());
    EXPECT_TRUE(log.Has("ack!  add after remove for same object id 14?\n"));
    client->SendServerRequest(9, nullptr);
    // Statistic 11 is the queue length. Waiting now are one update of 11, a remove and an update
    // of 12, an update and an add of 13, a remove and an add of 14, and the server request.
    EXPECT_EQ(client->GetStats(11), 8);
    Drain();
    std::vector<std::pair<int, int>> got;
    for (auto& r : server.records) got.emplace_back(r.type, r.objectId);
    // Pairs of record type and object id in sending order. The logged combinations keep their
    // order too: the remove of 12 goes out ahead of its update.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{3, 11}, {2, 12}, {3, 12}, {3, 13}, {1, 13}, {2, 14}, {1, 14}, {8, 0}}));
    // The surviving update of object 11 carries the second state, not the first.
    EXPECT_EQ(server.records[0].packet, BitsOf(s2.get()));
    EXPECT_EQ(server.records[7].kind, 9);
    EXPECT_EQ(server.records[7].packet.bits, 0);
}

TEST_F(ClientTest, DuplicateAddIsABrokenInvariant) {
    ToLoginSent();
    // Nothing drains the queue after this call, so this add is still waiting when the child
    // process repeats it. The repeat runs in the child, and the parent's queue keeps its one
    // entry.
    client->AddObject(1, 20, 2, nullptr);
    // The line goes to standard output; the dying child sends it to the error stream.
    EXPECT_DEATH(
        {
            dup2(2, 1);
            client->AddObject(1, 20, 2, nullptr);
        },
        "ack!  not sending duplicate add id 20 type 2\n(.|\n)*Assertion failed!");
}

TEST_F(ClientTest, LongRecordFragmentsOverDatagramsAndRecordsBehindItWait) {
    ToLoginSent();
    server = ClientDecoder();
    transport->sent.clear();
    auto big = Pattern(1000, 7);
    client->UpdateObject(1, 30, big.get());
    client->RemoveObject(1, 31);
    // Room of 600 bytes: the record goes out as fragments, the remove after the closing one.
    int datagrams = 0;
    bool removeSeen = false;
    // Drain is not used here, because the fragment writer's state has to be compared with what the
    // server has seen after each single datagram.
    while (client->OnCanSend(H(), 600)) {
        const auto& s = transport->sent.back();
        EXPECT_LE(static_cast<int>(s.data.size()), 600);
        const size_t before = server.records.size();
        server.Datagram(s.data.data(), static_cast<int>(s.data.size()));
        for (size_t i = before; i < server.records.size(); ++i)
            if (server.records[i].type == 2) removeSeen = true;
        if (client->GetFragmentWriter().Active()) {
            // While fragments are still owed, FillDatagram takes no further entry, so a remove
            // seen now would have overtaken the update queued before it.
            EXPECT_FALSE(removeSeen);
        }
        ++datagrams;
        // Stops a client that keeps producing datagrams from looping forever.
        ASSERT_LT(datagrams, 20);
    }
    EXPECT_GE(datagrams, 2);
    ASSERT_EQ(server.records.size(), 2u);
    EXPECT_EQ(server.records[0].type, 3);
    // The fragments must join to the exact bits of the original state, not just to a record of the
    // right type.
    EXPECT_EQ(server.records[0].packet, BitsOf(big.get()));
    EXPECT_EQ(server.records[1].type, 2);
    EXPECT_GT(server.fragments, 2);
}

TEST_F(ClientTest, RoomOfEightBytesOrLessBuildsNothing) {
    ToLoginSent();
    client->UpdateObject(1, 40, nullptr);
    transport->sent.clear();
    // Moves the clock past the keep-alive limit as well, so the zeros below show that neither the
    // waiting update nor a keep-alive is sent into so little room.
    now += 10000;
    for (int room : {0, 5, 8}) EXPECT_EQ(client->OnCanSend(H(), room), 0) << room;
    EXPECT_TRUE(transport->sent.empty());
}

TEST_F(ClientTest, KeepAliveAfter2000MsWithoutTraffic) {
    client->Connect("h", "bob", "pw", 0);  // last activity = 1000
    EXPECT_EQ(client->OnCanSend(H(), 1400), 0);
    // Exactly 2000 ms after the last activity is still too early; the limit has to be exceeded,
    // which happens at 3001.
    now = 3000;
    EXPECT_EQ(client->OnCanSend(H(), 1400), 0);
    now = 3001;
    EXPECT_EQ(client->OnCanSend(H(), 1400), 1);
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].type, 5);
    EXPECT_TRUE(transport->sent[0].data.empty());
    // A received data packet postpones the next one.
    now = 4500;
    Deliver(Bytes());
    // Counted from the empty packet received at 4500, this is 2000 ms. Counted from the keep-alive
    // sent at 3001 it would be 3499 ms and one would go out, so the 0 proves that receiving moved
    // the time.
    now = 6500;
    EXPECT_EQ(client->OnCanSend(H(), 1400), 0);
    now = 6501;
    EXPECT_EQ(client->OnCanSend(H(), 1400), 1);
    EXPECT_EQ(transport->sent.size(), 2u);
    // A datagram with records counts as activity too.
    client->OnConnect(H());  // queues the version request
    now = 9000;
    EXPECT_EQ(client->OnCanSend(H(), 1400), 1);
    EXPECT_FALSE(transport->sent.back().data.empty());
    // The same limit counted from the records sent at 9000. Had they not counted, the activity at
    // 6501 would be 4499 ms old and a keep-alive would be due.
    now = 11000;
    EXPECT_EQ(client->OnCanSend(H(), 1400), 0);
}

TEST_F(ClientTest, Statistics) {
    LogCapture log;
    auto& s = transport->stats;
    s.rttMs = 12.345f;
    s.rttDevMs = 1.5f;
    // One more than 32 bits can hold, plus 5: the statistic is a 32-bit integer and must show the
    // low part, 5.
    s.bytesSent = 0x1'0000'0005ull;
    s.bytesReceived = 77;
    s.bitRateIn = 600;
    s.bitRateOut = 1200;
    s.lostPackets = 3;
    s.packetSize = 1400;
    s.largestReceived = 1300;
    s.lossPercent = 2.5f;
    // Entry 0 belongs to statistic 1. Times come in tenths of a millisecond, so 12.345 gives 123
    // and 1.5 gives 15; the loss comes in thousandths, so 2.5 percent gives 2500.
    const int want[] = {0, 1200, 600, 5, 77, 123, 15, 2500, 1400, 1300, 0, 3, 0};
    for (int i = 1; i <= 13; ++i) EXPECT_EQ(client->GetStats(i), want[i - 1]) << i;
    EXPECT_TRUE(log.Has("ping: 12.35 +/- 1.50 ms\n"));
    // The logged rates are the transport's figures divided by 60: 1200 out becomes 20 and 600 in
    // becomes 10.
    EXPECT_TRUE(log.Has("bps out/in: 20/10\n"));
}

TEST_F(ClientTest, RecordingStream) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    client->SetRecordingStream(f);
    client->SetGameTime([] { return 4242; });
    auto st = Pattern(3, 1);
    // Sent entries are written also while idle.
    client->AddObject(9, 10, 11, st.get());
    client->RemoveObject(9, 10);
    // Received records 0-3 are written; others are not.
    EventBuf d;
    d.BeginWrite();
    ObjectUpdate(d, 5, 6, *st);
    UserRemove(d, 5);
    GameEvent(d, 8, *st);
    End(d);
    d.EndWrite();
    Deliver(Bytes(d.GetData(), d.GetData() + d.GetLength()));
    // Detaches the stream before it is read back, so the client holds no pointer to it when the
    // test closes the file.
    client->SetRecordingStream(nullptr);
    // C requires a repositioning call between writing and reading on one stream; this also flushes
    // what was written.
    rewind(f);
    std::vector<int32_t> ints;
    std::vector<uint8_t> all;
    int c;
    while ((c = fgetc(f)) != EOF) all.push_back(static_cast<uint8_t>(c));
    fclose(f);
    size_t pos = 0;
    auto next = [&] {
        // Puts the bytes together with the lowest first. The top byte is made unsigned before the
        // shift, as a value of 128 or more moved up 24 bits does not fit a signed int.
        int32_t v = static_cast<int32_t>(all[pos] | all[pos + 1] << 8 | all[pos + 2] << 16 | static_cast<uint32_t>(all[pos + 3]) << 24);
        pos += 4;
        return v;
    };
    auto packet = [&] {
        // The length is in bits but the data fills whole bytes, so it is rounded up: 24 bits take
        // 3 bytes and 25 bits take 4.
        int bits = next();
        Bytes b(all.begin() + static_cast<long>(pos), all.begin() + static_cast<long>(pos) + (bits + 7) / 8);
        pos += static_cast<size_t>((bits + 7) / 8);
        return Bits{b, bits};
    };
    // Elements of a braced list are evaluated from left to right, so these calls read consecutive
    // integers; as function arguments their order would not be fixed. The values are direction,
    // game time, kind, node, object and type.
    EXPECT_EQ((std::vector<int32_t>{next(), next(), next(), next(), next(), next()}),
              (std::vector<int32_t>{2, 4242, 1, 9, 10, 11}));
    EXPECT_EQ(packet(), BitsOf(st.get()));
    EXPECT_EQ((std::vector<int32_t>{next(), next(), next(), next(), next()}), (std::vector<int32_t>{2, 4242, 2, 9, 10}));
    // Direction 1 marks received traffic. The user remove stood between this update and the game
    // event in the datagram, and the next integers read must already be those of the game event.
    EXPECT_EQ((std::vector<int32_t>{next(), next(), next(), next(), next()}), (std::vector<int32_t>{1, 4242, 3, 5, 6}));
    EXPECT_EQ(packet(), BitsOf(st.get()));
    EXPECT_EQ((std::vector<int32_t>{next(), next(), next(), next()}), (std::vector<int32_t>{1, 4242, 0, 8}));
    EXPECT_EQ(packet(), BitsOf(st.get()));
    // Nothing may be left over, which shows that no unexpected entry was written at the end.
    EXPECT_EQ(pos, all.size());
}

#include "tests/support/vslot.h"

// The client's own operations follow those of WHXMClientIF in its primary table.
TEST(ClientSlots, ClientOperationsFollowTheInterface) {
    // Slot numbers follow the order in which virtual functions are declared, so adding or moving
    // one shifts those behind it and these checks fail.
    EXPECT_EQ(VSlot(&WHXMClientInst::Disconnect), 15);
    EXPECT_EQ(VSlot(&WHXMClientInst::ProcessPacket), 16);
    EXPECT_EQ(VSlot(&WHXMClientInst::HandleFragment), 17);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnPacket), 18);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnBadPacket), 19);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnDisconnect), 20);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnConnect), 21);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnCanSend), 22);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnSendQueueEmpty), 23);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnControl), 24);
    EXPECT_EQ(VSlot(&WHXMClientInst::OnTimer), 25);
}

namespace {

// True when the bytes hold the text anywhere.
bool Holds(const unsigned char* bytes, size_t size, const char* text) {
    const size_t n = std::strlen(text);
    // Adding n to i avoids size - n, which would wrap to a huge number for a text longer than the
    // buffer and let the comparison run past its end.
    for (size_t i = 0; i + n <= size; ++i)
        if (std::memcmp(bytes + i, text, n) == 0) return true;
    return false;
}

}  // namespace

TEST(ClientSecrets, ThePasswordIsWipedWithTheClientAndItsWorker) {
    const char* secret = "correct-horse-battery";
    {
        // The client in storage of the test's own, so that what it leaves behind can be read.
        EventLoop loop;
        CaptureReceiver rx;
        // Raw storage with the client's alignment: it stays valid after the destructor has run,
        // where a freed heap block could not be read.
        alignas(WHXMClientInst) unsigned char storage[sizeof(WHXMClientInst)];
        auto* client = new (storage) WHXMClientInst(&loop, &rx, 0, new FakeTransport);
        client->Connect("127.0.0.1", "bob", secret, 3);
        ASSERT_TRUE(client->VerifyPassword(secret));
        // Shows that the password really lies inside the object in plain form; without this the
        // check after the destructor could pass without proving anything.
        ASSERT_TRUE(Holds(storage, sizeof(storage), secret));
        // Placement new needs an explicit destructor call, and the storage itself is not released
        // by it.
        client->~WHXMClientInst();
        EXPECT_FALSE(Holds(storage, sizeof(storage), secret));
    }
    {
        // The proof job's copy in the worker's ring.
        int wake[2];
        ASSERT_EQ(pipe(wake), 0);
        alignas(ZRWHXMNetWorkerThread) unsigned char storage[sizeof(ZRWHXMNetWorkerThread)];
        auto* worker = new (storage) ZRWHXMNetWorkerThread(wake[1]);
        worker->Start();
        // This copy of the password lies on the stack outside storage, so it has no effect on the
        // search below.
        InputWorkerdata job;
        job.kind = 1;
        std::strcpy(job.password, secret);
        std::strcpy(job.salt, "$2a$04$abcdefghijklmnopqrstuu");
        ASSERT_TRUE(worker->PushJob(job));
        // The job has to be in the ring before the worker is told to go, and the wait ensures that
        // it is finished before storage is searched.
        worker->RaiseGo();
        worker->WaitDone();
        // The copy is still there after the job is done, so removing it is left to the destructor.
        ASSERT_TRUE(Holds(storage, sizeof(storage), secret));
        worker->~ZRWHXMNetWorkerThread();
        EXPECT_FALSE(Holds(storage, sizeof(storage), secret));
        // The pipe is closed after the worker is gone, as the worker was given its write end.
        close(wake[0]);
        close(wake[1]);
    }
}
