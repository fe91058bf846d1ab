// The game client end to end against the independent peer over loopback: handshake and path-MTU
// search through a size-capped relay, every login outcome, records both ways with fragments,
// keep-alive, closing both ways, the idle close, impaired paths and forged datagrams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

#include "tests/peer/tests/scene.h"

using namespace krtest;

namespace {

constexpr int kLoggedIn = WHXMClientInst::kLoggedIn;
constexpr int kIdle = WHXMClientInst::kIdle;

// Options for a scene whose path carries no datagram above cap bytes; loss, delay and the rest
// keep their defaults, so the size limit is the one thing a test adds.
SceneOptions Capped(int cap, int family = AF_INET) {
    SceneOptions o;
    o.family = family;
    o.path.sizeCap = cap;
    return o;
}

// Finds out by really binding a socket to the IPv6 loopback address, and closes it at once because
// only the answer matters.
bool HaveIPv6() {
    const int fd = BindLoopback(AF_INET6, 0, nullptr);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// ---- connect and path MTU ----

struct MtuCase {
    int family;
    int cap;
};

class E2EMtuTest : public ::testing::TestWithParam<MtuCase> {};

// Runs a whole login under one cap and then checks the packet size the client settled on from both
// ends. With a cap of 1000, a size from 960 to 1000 passes: anything larger could not cross the
// path, and anything smaller means that the search stopped too early.
TEST_P(E2EMtuTest, SettlesAtMostAtTheCapAndWithin40BytesBelowIt) {
    const MtuCase c = GetParam();
    // A machine without IPv6 skips the case instead of failing it, since the bind would fail for
    // reasons that have nothing to do with the client.
    if (c.family == AF_INET6 && !HaveIPv6()) GTEST_SKIP() << "no ::1 on this machine";
    Scene s(Capped(c.cap, c.family));
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn(20000)) << "login state " << s.client->GetLoginState();
    const int size = s.client->GetStats(9);
    RecordProperty("packet_size", size);
    EXPECT_LE(size, c.cap);
    EXPECT_GE(size, c.cap - 40);
    // These two come from the peer's side: probes did arrive, and none that arrived was larger
    // than the cap. The relay's own count below shows that larger ones were tried and stopped.
    EXPECT_GT(s.transport.probes, 0);
    EXPECT_LE(s.transport.largestProbe, c.cap);
    EXPECT_GT(s.relay.Stage().capped, 0u) << "the first probe (1468) must have met the cap";
    EXPECT_EQ(s.transport.ownCookie != 0, true);
    EXPECT_NE(s.transport.clientCookie, 0u);
    EXPECT_TRUE(s.server.Login().proofGood);
    // The datagrams of the whole login stayed under the cap both ways (none capped from us).
    EXPECT_LE(s.transport.PayloadRoom() + PeerTransport::kHeaderRoom, c.cap);
}

INSTANTIATE_TEST_SUITE_P(PeerCaps, E2EMtuTest,
                         ::testing::Values(MtuCase{AF_INET, 576}, MtuCase{AF_INET, 1000}, MtuCase{AF_INET, 1400},
                                           MtuCase{AF_INET6, 1280}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // family and cap are joined as in v4_576 or v6_1280.
                             return std::string(info.param.family == AF_INET6 ? "v6_" : "v4_") +
                                    std::to_string(info.param.cap);
                         });

// The peer answers connect requests with a cookie that is not the client's. The client must treat
// that as no answer at all, so neither the path search nor the login may begin.
TEST(E2EHandshake, AWrongCookieInTheReplyNeverOpensTheConnection) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    s.transport.SetMode(PeerTransport::Mode::kWrongCookie);
    // Connect is used without LogIn, because a login that completes is exactly what must not
    // happen here.
    s.Connect();
    s.Settle(1500);
    // Proves that the client did reach the peer; without it the checks for missing probes and a
    // missing version request would also hold for a client that sent nothing.
    EXPECT_GE(s.transport.connectRequests, 1);
    EXPECT_EQ(s.transport.probes, 0) << "no path search without the handshake";
    EXPECT_EQ(s.client->GetTransport()->GetState(), 1) << "still waiting for a reply with its cookie";
    EXPECT_EQ(s.client->GetLoginState(), WHXMClientInst::kConnecting);
    EXPECT_FALSE(s.server.Login().versionRequest);
}

// ---- login outcomes ----

struct LoginCase {
    const char* name;
    LoginMode mode;
    const char* password;
    // Login state expected after the last note has arrived.
    int finalState;
    // Kinds of the expected notes in order. The length also tells the test how many notes to wait
    // for.
    std::vector<int> kinds;
    const char* firstText;  // text of the first note, "" to skip
};

class E2ELoginTest : public ::testing::TestWithParam<LoginCase> {};

// Plays one login mode of the peer to its end and compares the notes, the final state and what the
// peer read from the client's login records.
TEST_P(E2ELoginTest, EndsInTheRightStateWithTheRightNotes) {
    const LoginCase c = GetParam();
    SceneOptions o;
    o.server.login = c.mode;
    o.server.deferMs = 400;
    Scene s(o);
    ASSERT_TRUE(s.Ready());
    s.Connect(c.password);
    const size_t want = c.kinds.size();
    // Waiting for the count alone would miss surplus notes, so the test lets the scene run on for
    // a while before it compares the whole list.
    ASSERT_TRUE(s.Run([&] { return s.events.notes.size() >= want; }, 15000))
        << "notes so far: " << s.events.notes.size();
    s.Settle(200);
    EXPECT_EQ(s.events.Kinds(), c.kinds);
    EXPECT_EQ(s.client->GetLoginState(), c.finalState);
    EXPECT_TRUE(s.server.Login().versionRequest);
    EXPECT_EQ(s.server.Login().first, 133);
    EXPECT_EQ(s.server.Login().third, 12);
    EXPECT_EQ(s.server.Login().loginName, "pilot");
    if (*c.firstText) {
        ASSERT_FALSE(s.events.notes.empty());
        const auto& n = s.events.notes.front();
        EXPECT_EQ(ClientEvents::Text(n, false), c.firstText);
    }
    // A client turned away for its version never gets as far as sending its login data, so these
    // fields are checked for the other modes only.
    if (c.mode != LoginMode::kOldVersion) {
        EXPECT_TRUE(s.server.Login().loginInfo);
        EXPECT_EQ(s.server.Login().infoName, "pilot");
        // The proof must be good exactly when the row's password is the one the peer expects; the
        // wrong_password row checks the false side.
        EXPECT_EQ(s.server.Login().proofGood, std::string(c.password) == "hunter2");
    }
    if (c.mode == LoginMode::kLegacy) {
        for (uint8_t b : s.server.Login().longProof) EXPECT_EQ(b, 0) << "no salt: the long proof is zeros";
    }
}

// The rows that log in end with notes 0 and 35, with 60 ahead of them when the login was deferred.
// The rows that end idle give a single note of kind 1.
INSTANTIATE_TEST_SUITE_P(
    PeerOutcomes, E2ELoginTest,
    ::testing::Values(
        LoginCase{"accepted", LoginMode::kAccept, "hunter2", kLoggedIn, {0, 35}, ""},
        LoginCase{"refused", LoginMode::kRefuse, "hunter2", kIdle, {1}, "Your account is closed."},
        LoginCase{"deferred_then_accepted", LoginMode::kDefer, "hunter2", kLoggedIn, {60, 0, 35}, "The server is full."},
        LoginCase{"version_too_old", LoginMode::kOldVersion, "hunter2", kIdle, {1},
                  "Your Kestrune installation is out of date.\nPlease quit the game, rerun to update and try again."},
        LoginCase{"legacy_challenge", LoginMode::kLegacy, "hunter2", kLoggedIn, {0, 35}, ""},
        LoginCase{"wrong_password", LoginMode::kAccept, "hunter3", kIdle, {1}, "Wrong password."}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at the client while the deferral lasts, which the table test above cannot do because it
// checks the state only at the end.
TEST(E2ELogin, ADeferredLoginWaitsInTheLoginSentState) {
    SceneOptions o;
    o.server.login = LoginMode::kDefer;
    o.server.deferMs = 1500;
    Scene s(o);
    ASSERT_TRUE(s.Ready());
    s.Connect();
    ASSERT_TRUE(s.Run([&] { return !s.events.notes.empty(); }, 10000));
    EXPECT_EQ(s.events.notes[0].kind, 60);
    // 300 ms is well inside the deferral of 1500, so the state seen next is the waiting one; the
    // last wait then lets the deferral run out and the login finish.
    s.Settle(300);
    EXPECT_EQ(s.client->GetLoginState(), WHXMClientInst::kLoginSent);
    ASSERT_TRUE(s.Run([&] { return s.client->GetLoginState() == kLoggedIn; }, 5000));
}

// ---- records both ways ----

TEST(E2ERecords, EveryServerRecordReachesTheReceiverWithItsFields) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    // All seven records go into this one buffer back to back, so a record whose length is misread
    // would also spoil those behind it.
    EventBuf rec;
    rec.BeginWrite();
    auto ev = Payload(40, 11);
    PutGameEvent(rec, 9, *ev);
    EventBuf state;
    state.BeginWrite();
    PutObjectState(state, 1234, 1.5f, -2.0f, 3.0f);
    // The state has to be finished before it is embedded, and the same bits serve the add and the
    // update.
    state.EndWrite();
    PutObjectAdd(rec, 3, 501, 77, state);
    PutObjectUpdate(rec, 3, 501, state);
    PutObjectRemove(rec, 3, 501);
    auto user = Payload(12, 5);
    PutUserAdd(rec, 42, 0xDEADBEEF, *user);
    PutUserRemove(rec, 42);
    auto msg = Payload(8, 6);
    PutServerMessage(rec, 33, *msg);
    rec.EndWrite();
    s.server.QueueRecords(rec);
    // Objects and users are the lists with several entries to wait for. The event and the message
    // are checked after the short settle, by exact counts that would also show a repeated record.
    ASSERT_TRUE(s.Run([&] { return s.events.objects.size() >= 3 && s.events.users.size() >= 2; }, 5000));
    s.Settle(100);
    ASSERT_EQ(s.events.events.size(), 1u);
    EXPECT_EQ(s.events.events[0].source, 9u);
    EXPECT_EQ(s.events.events[0].body, BitsOf(*ev));
    ASSERT_EQ(s.events.objects.size(), 3u);
    // The expected codes follow the order of the writes above: 1 for the add, 3 for the update, 2
    // for the remove.
    EXPECT_EQ(s.events.objects[0].what, 1);
    EXPECT_EQ(s.events.objects[0].object, 501);
    EXPECT_EQ(s.events.objects[0].type, 77);
    EXPECT_EQ(s.events.objects[0].state, BitsOf(state));
    EXPECT_EQ(s.events.objects[1].what, 3);
    EXPECT_EQ(s.events.objects[2].what, 2);
    ASSERT_EQ(s.events.users.size(), 2u);
    EXPECT_EQ(s.events.users[0].user, 42);
    EXPECT_EQ(s.events.users[0].value, 0xDEADBEEFu);
    // A removal is reported as the negated user id, so 42 comes back as -42.
    EXPECT_EQ(s.events.users[1].user, -42);
    ASSERT_EQ(s.events.notes.size(), 3u);  // 0 and 35 from the login, then ours
    EXPECT_EQ(s.events.notes[2].kind, 33);
    EXPECT_EQ(s.events.notes[2].body, BitsOf(*msg));
}

TEST(E2ERecords, EveryClientRecordReachesThePeerWithItsFields) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    // Records counted up to here belong to the login; the test looks only at what comes after this
    // index.
    const size_t before = s.server.Received().records.size();
    auto ev = Payload(30, 21);
    auto st = Payload(20, 22);
    auto body = Payload(10, 23);
    s.client->SendGameEvent(0, ev.get(), 0x01020304);
    // The three object calls use different ids, 700 to 702, so a record filed under the wrong type
    // is noticed.
    s.client->AddObject(1, 700, 12, st.get());
    s.client->UpdateObject(1, 701, st.get());
    s.client->RemoveObject(1, 702);
    s.client->SendServerRequest(44, body.get());
    // A request without a body must still arrive, with a body of zero bits.
    s.client->SendServerRequest(45, nullptr);
    // A reference, so that the condition below sees the list grow while the scene runs.
    auto& got = s.server.Received().records;
    ASSERT_TRUE(s.Run([&] { return got.size() >= before + 6; }, 5000));
    s.Settle(100);
    ASSERT_EQ(got.size(), before + 6);
    std::map<int, ClientRecord> byType;
    std::vector<ClientRecord> messages;
    for (size_t i = before; i < got.size(); ++i) {
        // Two requests share type 8 and a map entry would keep only the later one, so they go to a
        // list that also preserves their order.
        if (got[i].type == 8) messages.push_back(got[i]);
        else byType[got[i].type] = got[i];
    }
    EXPECT_EQ(byType[0].target, 0x01020304u);
    EXPECT_EQ(byType[0].body, BitsOf(*ev));
    EXPECT_EQ(byType[1].object, 700);
    EXPECT_EQ(byType[1].objectType, 12);
    EXPECT_EQ(byType[1].body, BitsOf(*st));
    EXPECT_EQ(byType[3].object, 701);
    EXPECT_EQ(byType[2].object, 702);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].kind, 44);
    EXPECT_EQ(messages[0].body, BitsOf(*body));
    EXPECT_EQ(messages[1].kind, 45);
    EXPECT_EQ(messages[1].body.bits, 0);
    EXPECT_TRUE(s.server.Received().problems.empty());
}

// ---- fragments ----

TEST(E2EFragments, ShuffledGroupsOf1000BytesAnd64KBReachTheClientWhole) {
    // The cap of 700 is below the smallest record sent here, so nothing in this test can travel in
    // a single datagram.
    Scene s(Capped(700));
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn(20000));
    // 1,000 bytes as one record.
    auto small = Payload(1000, 1);
    EventBuf one;
    one.BeginWrite();
    PutGameEvent(one, 1, *small);
    one.EndWrite();
    s.server.QueueRecords(one);
    // 64 KB in one group: eight records of 8,192 bytes (a packet field holds at most 65535 bits,
    // so a group this large carries several records, decoded back to back).
    EventBuf big;
    big.BeginWrite();
    std::vector<std::unique_ptr<EventBuf>> parts;
    for (int i = 0; i < 8; ++i) {
        // Eight payloads of 8191 bytes make 65528, so the records' own headers must add the last 8
        // bytes or more to reach 64 KB; the assertion below checks that. The payloads are kept in
        // parts for the comparison at the end.
        parts.push_back(Payload(8191, 100 + i));
        PutGameEvent(big, 2, *parts.back());
    }
    big.EndWrite();
    ASSERT_GE(big.GetLength(), 65536);
    s.server.QueueGroup(big);
    ASSERT_TRUE(s.Run([&] { return s.events.events.size() >= 9; }, 30000)) << s.events.events.size();
    s.Settle(100);
    ASSERT_EQ(s.events.events.size(), 9u);
    EXPECT_EQ(s.events.events[0].body, BitsOf(*small));
    // Order counts as well as content: the small record first, then the eight in the order they
    // were written.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.events.events[1 + i].body, BitsOf(*parts[i])) << i;
    // One group for the single record and one for the eight together, which shows that the large
    // buffer was not split by record.
    EXPECT_EQ(s.server.groupsSent, 2);
}

TEST(E2EFragments, ClientRecordsOf1000BytesAndOf64KBInAllArriveWhole) {
    Scene s(Capped(700));
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn(20000));
    std::vector<std::unique_ptr<EventBuf>> sent;
    sent.push_back(Payload(1000, 1));
    for (int i = 0; i < 8; ++i) sent.push_back(Payload(8191, 200 + i));  // 64 KB more
    // Unlike the peer's single large group above, the client gets nine separate sends, and each
    // record has to be put together again by itself.
    for (auto& e : sent) s.client->SendGameEvent(0, e.get(), 5);
    auto& got = s.server.Received().records;
    // Picks out the game events, so records of other types do not disturb the count. The pointers
    // are collected afresh on each call and none is kept while more records arrive.
    auto events = [&] {
        std::vector<const ClientRecord*> v;
        for (const ClientRecord& r : got)
            if (r.type == 0) v.push_back(&r);
        return v;
    };
    ASSERT_TRUE(s.Run([&] { return events().size() >= sent.size(); }, 30000)) << events().size();
    s.Settle(100);
    const auto v = events();
    ASSERT_EQ(v.size(), sent.size());
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i]->body, BitsOf(*sent[i])) << i;
        // Each payload is at least 1000 bytes against a cap of 700, so a record not marked as
        // coming from a group would mean that the cap was not in force.
        EXPECT_TRUE(v[i]->fromGroup) << i;
    }
    EXPECT_GE(s.server.Received().groupsCompleted, int(sent.size()));
    EXPECT_TRUE(s.server.Received().problems.empty());
}

// ---- keep-alive, closing, idle ----

TEST(E2EKeepAlive, AnIdleClientSendsAnEmptyDataPacketOnlyAfter2Seconds) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    s.Settle(300);
    // Taken after the login traffic has died down, so that later growth can only come from the
    // idle time.
    const int k0 = s.server.keepAlivesReceived;
    s.Settle(800);
    EXPECT_EQ(s.server.keepAlivesReceived, k0) << "not before 2000 ms of quiet";
    // Jumping the clock by 2100 ms crosses the interval without a real wait of two seconds.
    s.shift += 2100;  // the client's clock moves past the keep-alive interval
    ASSERT_TRUE(s.Run([&] { return s.server.keepAlivesReceived > k0; }, 2000));
    EXPECT_EQ(s.client->GetLoginState(), kLoggedIn);
    // The peer's own keep-alive is taken without complaint.
    ASSERT_TRUE(s.Run([&] { return s.server.keepAlivesSent > 0; }, 4000));
    s.Settle(100);
    EXPECT_EQ(s.client->GetLoginState(), kLoggedIn);
    // Still just the two notes of the login: keep-alives in either direction are not reported to
    // the receiver.
    EXPECT_EQ(s.events.notes.size(), 2u);
}

TEST(E2EClose, TheClientsDisconnectReachesThePeerWithItsReason) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    s.client->Disconnect(7);
    // Checked before the scene runs again, so the client must go idle at once and not wait for the
    // peer to hear of it.
    EXPECT_EQ(s.client->GetLoginState(), kIdle);
    ASSERT_TRUE(s.Run([&] { return s.server.clientClosed; }, 3000));
    EXPECT_EQ(s.server.closeReason, 7u);
    EXPECT_EQ(s.transport.GetState(), PeerTransport::kClosed);
    s.Settle(100);
    EXPECT_EQ(s.events.notes.size(), 2u) << "a disconnect of our own is not reported back";
}

// The peer closes with a text; the client must go idle and pass that text on as one note after the
// two of the login. The last wait checks that the peer's side of the closing completes too.
TEST(E2EClose, TheServersDisconnectEndsTheLoginWithItsText) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    s.server.Disconnect("Server going down for maintenance.");
    ASSERT_TRUE(s.Run([&] { return s.client->GetLoginState() == kIdle; }, 3000));
    ASSERT_EQ(s.events.notes.size(), 3u);
    EXPECT_EQ(s.events.notes[2].kind, 4);
    EXPECT_EQ(ClientEvents::Text(s.events.notes[2], true), "Server going down for maintenance.");
    ASSERT_TRUE(s.Run([&] { return s.server.closed; }, 3000));
}

TEST(E2EClose, SixtySecondsOfSilenceCloseTheConnectionThroughTheClock) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    s.Settle(200);
    // From here the peer sends nothing, as if it had vanished, so only the client's own clock can
    // end the connection.
    s.transport.SetMode(PeerTransport::Mode::kSilent);
    // 58000 and the settle of 600 stay below the limit of 60000; the later step of 3000 takes the
    // silence past 61000, so both sides of the limit are tested.
    s.shift += 58000;
    s.Settle(600);
    EXPECT_EQ(s.client->GetLoginState(), kLoggedIn) << "not yet: 60000 ms have not passed";
    s.shift += 3000;
    ASSERT_TRUE(s.Run([&] { return s.client->GetLoginState() == kIdle; }, 3000));
    ASSERT_EQ(s.events.notes.size(), 3u);
    EXPECT_EQ(s.events.notes[2].kind, 4);
    EXPECT_EQ(ClientEvents::Text(s.events.notes[2], true), "Connection to server timed out\n");
}

// ---- impaired paths: every record exactly once ----

struct LossCase {
    const char* name;
    // Share of datagrams lost, from 0 to 1.
    double loss;
};

class E2EImpairedTest : public ::testing::TestWithParam<LossCase> {};

// Sends 60 records each way at once over a path that loses, repeats, reorders and delays
// datagrams, then checks that each one arrived a single time. Arrival order is not checked.
TEST_P(E2EImpairedTest, EveryRecordArrivesExactlyOnceBothWays) {
    SceneOptions o;
    o.path.sizeCap = 900;
    o.path.loss = GetParam().loss;
    o.path.duplicate = 0.1;
    o.path.reorder = 0.2;
    o.path.maxDelayMs = 3;
    o.seed = 1234;
    Scene s(o);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn(60000)) << "login state " << s.client->GetLoginState();
    constexpr int kCount = 60;
    std::vector<std::unique_ptr<EventBuf>> down, up;
    for (int i = 0; i < kCount; ++i) {
        // Records 9, 19 and so on have 1000 bytes and exceed the cap of 900; the others have 24 to
        // 82 bytes. Whole and fragmented records thus share the same damaged path.
        const int size = i % 10 == 9 ? 1000 : 24 + i;  // every tenth one is fragmented
        // The second argument is the id that IdOf reads back from the body: 1000 to 1059 down,
        // 5000 to 5059 up, so the directions cannot be confused.
        down.push_back(Payload(size, 1000 + i));
        up.push_back(Payload(size, 5000 + i));
        EventBuf rec;
        rec.BeginWrite();
        PutGameEvent(rec, 3, *down.back());
        rec.EndWrite();
        s.server.QueueRecords(rec);
        s.client->SendGameEvent(0, up.back().get(), 1);
    }
    auto upCount = [&] {
        int n = 0;
        for (const ClientRecord& r : s.server.Received().records) n += r.type == 0;
        return n;
    };
    ASSERT_TRUE(s.Run([&] { return int(s.events.events.size()) >= kCount && upCount() >= kCount; }, 90000))
        << "down " << s.events.events.size() << " up " << upCount();
    // Late copies get time to arrive; otherwise a repeated delivery could come after the counting.
    s.Settle(300);
    // Multisets keep repeats, where a plain set would hide a record delivered twice.
    std::multiset<uint32_t> gotDown, gotUp;
    for (const auto& e : s.events.events) gotDown.insert(IdOf(e.body));
    for (const ClientRecord& r : s.server.Received().records)
        if (r.type == 0) gotUp.insert(IdOf(r.body));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(gotDown.count(1000 + i), 1u) << "down " << i;
        EXPECT_EQ(gotUp.count(5000 + i), 1u) << "up " << i;
    }
    // The loop looks only at expected ids; the total also rules out records with an unknown one.
    EXPECT_EQ(gotDown.size(), size_t(kCount));
    EXPECT_EQ(gotUp.size(), size_t(kCount));
    // Content too, not only the ids.
    for (const auto& e : s.events.events) {
        const uint32_t id = IdOf(e.body);
        // Guards the index into down, since a stray id would otherwise read outside the list.
        if (id >= 1000 && id < 1000 + kCount) {
            EXPECT_EQ(e.body, BitsOf(*down[id - 1000]));
        }
    }
    // The row without loss gives no ground to expect lost or resent datagrams. Duplication is set
    // in all the rows, so it is checked outside this branch.
    if (GetParam().loss > 0) {
        EXPECT_GT(s.relay.Stage().lost, 0u);
        EXPECT_GT(s.transport.resends, 0);
    }
    EXPECT_GT(s.relay.Stage().duplicated, 0u);
    EXPECT_EQ(s.client->GetLoginState(), kLoggedIn);
}

INSTANTIATE_TEST_SUITE_P(PeerLoss, E2EImpairedTest,
                         ::testing::Values(LossCase{"none", 0.0}, LossCase{"ten_percent", 0.1},
                                           LossCase{"thirty_percent", 0.3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(E2ESequence, NumbersWrapAfter254WithoutLosingOrRepeatingARecord) {
    SceneOptions o;
    o.path.sizeCap = 900;
    o.path.loss = 0.1;
    o.path.duplicate = 0.1;
    o.path.reorder = 0.1;
    o.seed = 77;
    Scene s(o);
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn(30000));
    // With a cap of 900, two payloads of 700 cannot share a datagram, so 300 records take at least
    // 300 datagrams and pass the end of the sequence numbers in both directions.
    constexpr int kCount = 300;  // one record per datagram: more datagrams than sequence numbers
    for (int i = 0; i < kCount; ++i) {
        auto down = Payload(700, 20000 + i);
        EventBuf rec;
        rec.BeginWrite();
        PutGameEvent(rec, 3, *down);
        rec.EndWrite();
        s.server.QueueRecords(rec);
        // Both payloads are freed at the end of each turn; the checks at the end go by the ids
        // alone, 20000 onwards down and 30000 onwards up.
        auto up = Payload(700, 30000 + i);
        s.client->SendGameEvent(0, up.get(), 1);
    }
    auto ups = [&] {
        std::multiset<uint32_t> ids;
        for (const ClientRecord& r : s.server.Received().records)
            if (r.type == 0) ids.insert(IdOf(r.body));
        return ids;
    };
    ASSERT_TRUE(s.Run([&] { return s.events.events.size() >= size_t(kCount) && ups().size() >= size_t(kCount); },
                      60000))
        << s.events.events.size() << " " << ups().size();
    s.Settle(300);
    std::multiset<uint32_t> downs;
    for (const auto& e : s.events.events) downs.insert(IdOf(e.body));
    // Taken once after the settle, so the loop and the total judge the same set of arrivals.
    const auto up = ups();
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(downs.count(20000 + i), 1u) << i;
        EXPECT_EQ(up.count(30000 + i), 1u) << i;
    }
    EXPECT_EQ(downs.size(), size_t(kCount));
    EXPECT_EQ(up.size(), size_t(kCount));
}

// ---- forged datagrams ----

TEST(E2EForeign, DatagramsFromAForeignSocketChangeNothing) {
    // Sends datagrams straight to the client's socket from an address it is not talking to. They
    // imitate real traffic in form, so the sender's address is what has to give them away.
    Scene s(Capped(1000));
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn(20000));
    s.Settle(300);
    ASSERT_TRUE(s.relay.HaveClient());
    // Silence comes before the snapshot below, because genuine datagrams would move the received
    // count and hide what the foreign ones do.
    s.transport.SetMode(PeerTransport::Mode::kSilent);  // no real traffic towards the client now
    s.Settle(100);
    const int size = s.client->GetStats(9), largest = s.client->GetStats(10), received = s.client->GetStats(5);
    const size_t notes = s.events.notes.size(), events = s.events.events.size();

    const int fd = BindLoopback(AF_INET, 0, nullptr);
    ASSERT_GE(fd, 0);
    // The client's own address as the relay knows it, so the injected datagrams go around the
    // relay and its cap.
    const sockaddr_storage to = s.relay.ClientAddress();
    auto inject = [&](const Bytes& d) {
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), LengthOf(to));
    };
    EventBuf rec;
    rec.BeginWrite();
    auto ev = Payload(16, 999);
    PutGameEvent(rec, 1, *ev);
    PutRecordType(rec, 4);
    rec.EndWrite();
    // The loop covers 0 to 254. Had the client accepted any of these numbers, a genuine datagram
    // using it later could be taken for a repeat and dropped.
    for (int seq = 0; seq < 255; ++seq) {  // every sequence number, so a real one would be spoiled
        Bytes d{0x10, 5, uint8_t(seq)};
        d.insert(d.end(), rec.GetData(), rec.GetData() + rec.GetLength());
        inject(d);
    }
    inject({0x20, 251, 255});                  // a size hint of 2040
    inject(Bytes(2000, 0));                    // a long datagram
    inject({0x07, 251, 0, 1, 2, 3, 4, 5, 6});  // acknowledgements
    inject({0x10, 15, 7});                     // the server's disconnect
    inject({0x10, 253, 8, 1, 2, 3, 4, 0, 0, 0, 0});
    inject({0x00, 252});                       // close
    s.Settle(300);
    close(fd);
    EXPECT_EQ(s.client->GetLoginState(), kLoggedIn);
    EXPECT_EQ(s.client->GetTransport()->GetState(), 6);
    EXPECT_EQ(s.client->GetStats(9), size);
    EXPECT_EQ(s.client->GetStats(10), largest);
    // The count must not move at all, so foreign datagrams have to be dropped before they reach
    // the statistics.
    EXPECT_EQ(s.client->GetStats(5), received) << "foreign bytes counted as received";
    EXPECT_EQ(s.events.notes.size(), notes);
    EXPECT_EQ(s.events.events.size(), events);

    // The real conversation goes on unharmed, both ways.
    s.transport.SetMode(PeerTransport::Mode::kNormal);
    EventBuf down;
    down.BeginWrite();
    // Ids 31 and 32 differ from the injected event's 999, so the final check can tell the real
    // record from a forged one.
    auto d1 = Payload(20, 31);
    PutGameEvent(down, 1, *d1);
    down.EndWrite();
    s.server.QueueRecords(down);
    auto u1 = Payload(20, 32);
    s.client->SendGameEvent(0, u1.get(), 1);
    auto upHas = [&] {
        for (const ClientRecord& r : s.server.Received().records)
            if (r.type == 0 && IdOf(r.body) == 32) return true;
        return false;
    };
    // An exact count for the events: a forged one surfacing late would push it past one more and
    // the wait would fail.
    ASSERT_TRUE(s.Run([&] { return s.events.events.size() == events + 1 && upHas(); }, 5000));
    EXPECT_EQ(IdOf(s.events.events.back().body), 31u);
}

// The opposite direction: a foreign datagram goes straight to the peer's own address. It begins
// with the same two bytes as the disconnect used in the test above, so a peer that took it could
// close the connection.
TEST(E2EForeign, ThePeerIgnoresASecondSender) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    const int fd = BindLoopback(AF_INET, 0, nullptr);
    ASSERT_GE(fd, 0);
    const Bytes d{0x10, 15, 40, 0};
    const sockaddr_storage to = s.transport.Address();
    sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), LengthOf(to));
    s.Settle(200);
    close(fd);
    // Shows that the datagram did arrive and was counted as foreign; without this the two checks
    // below would also pass if it had been lost.
    EXPECT_GE(s.transport.foreign, 1);
    EXPECT_FALSE(s.server.clientClosed);
    EXPECT_EQ(s.transport.GetState(), PeerTransport::kEstablished);
}

}  // namespace
