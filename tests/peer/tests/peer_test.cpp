// The peer's own pieces, where a fault would make the end-to-end scenes prove nothing: the
// impairment stage, the relay's handling of strangers, the decoder's bounds, the peer's idle close.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/peer/tests/scene.h"

using namespace krtest;

namespace {

// Drives the peer's parts directly where it can: the impairment stage gets its times as plain
// numbers, the relay and the transport get datagrams from loopback sockets, and the decoder gets
// records put together field by field. Only the idle test logs a client in through a whole Scene,
// and it moves the peer's clock instead of waiting. RunStage offers numbered datagrams one per
// millisecond, takes what is due after each, and drains the rest 1000 ms after the last, so its
// result is in delivery order.
std::vector<std::vector<uint8_t>> RunStage(uint32_t seed, const Impairment& imp, int count) {
    Impairer st(seed, imp);
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < count; ++i) {
        // The number goes in low byte first, since one byte could not tell 2000 datagrams apart:
        // 300 becomes 44, 1. The inversion count below puts it together again.
        const uint8_t d[3] = {uint8_t(i), uint8_t(i >> 8), 0};
        st.Offer(d, sizeof(d), 0, uint64_t(i));
        for (auto& it : st.Due(uint64_t(i))) out.push_back(it.data);
    }
    for (auto& it : st.Due(uint64_t(count) + 1000)) out.push_back(it.data);
    return out;
}

TEST(PeerImpairer, IsReproducibleFromItsSeedAndDoesWhatItIsAsked) {
    Impairment imp;
    imp.loss = 0.3;
    imp.duplicate = 0.2;
    imp.reorder = 0.3;
    // With one datagram offered per millisecond, a hold of 5 ms is long enough for later ones to
    // overtake.
    imp.reorderDelayMs = 5;
    const auto a = RunStage(42, imp, 2000), b = RunStage(42, imp, 2000), c = RunStage(43, imp, 2000);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // About 70% arrive, 20% of those twice: 2000 * 0.7 * 1.2 = 1680.
    EXPECT_NEAR(double(a.size()), 1680.0, 120.0);
    int inversions = 0;
    // Counts the places where a number is lower than the one just before it: 7, 9, 8 has one. The
    // two copies of a duplicate are equal, so a pair side by side adds nothing.
    for (size_t i = 1; i < a.size(); ++i) inversions += (a[i][0] | a[i][1] << 8) < (a[i - 1][0] | a[i - 1][1] << 8);
    EXPECT_GT(inversions, 100) << "held-back datagrams are overtaken";
}

TEST(PeerImpairer, TheSizeCapDropsOnlyLongerDatagrams) {
    Impairment imp;
    imp.sizeCap = 100;
    Impairer st(1, imp);
    // One datagram exactly at the cap and one a single byte over, so the test fixes which side of
    // the limit the cap itself falls on.
    const std::vector<uint8_t> at(100, 1), over(101, 2);
    st.Offer(at.data(), at.size(), 0, 0);
    st.Offer(over.data(), over.size(), 0, 0);
    const auto due = st.Due(0);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].data, at);
    EXPECT_EQ(st.capped, 1u);
}

TEST(PeerRelay, DropsAStrangerOnTheClientSideAndForwardsTheClient) {
    sockaddr_storage serverAddr;
    const int server = BindLoopback(AF_INET, 0, &serverAddr);
    Relay relay(serverAddr, 1, {});
    ASSERT_TRUE(relay.Ok());
    sockaddr_storage front{};
    {
        // The relay reports only its port, so the address of its client side is put together by
        // hand, in network byte order.
        auto* s = reinterpret_cast<sockaddr_in*>(&front);
        s->sin_family = AF_INET;
        s->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        s->sin_port = htons(uint16_t(relay.Port()));
    }
    const int client = BindLoopback(AF_INET, 0, nullptr), stranger = BindLoopback(AF_INET, 0, nullptr);
    // Nobody tells the relay who its client is. Being the first to send is what gives this socket
    // that role, so it has to come before the stranger.
    sendto(client, "a", 1, 0, reinterpret_cast<sockaddr*>(&front), LengthOf(front));
    // Gives loopback time to deliver, because Pump handles only what has already arrived.
    usleep(20000);
    relay.Pump(SteadyMs());
    sendto(stranger, "b", 1, 0, reinterpret_cast<sockaddr*>(&front), LengthOf(front));
    usleep(20000);
    relay.Pump(SteadyMs());
    char buf[8];
    // Gathers everything that reached the server, so a forwarded stranger's datagram would turn
    // "a" into "ab".
    std::string got;
    ssize_t n;
    while ((n = recv(server, buf, sizeof(buf), 0)) > 0) got.append(buf, size_t(n));
    EXPECT_EQ(got, "a");
    EXPECT_EQ(relay.foreign, 1u);
    close(server);
    close(client);
    close(stranger);
}

// A client-side record stream built by hand.
Bytes FragmentRecord(int group, int index, const EncodeBuffer* bits, int count = 0) {
    EventBuf f;
    f.BeginWrite();
    PutRecordType(f, 10);
    f.PutUInt8(uint8_t(group), enctbl::NONE);
    f.PutUInt16(uint16_t(index), enctbl::NONE);
    // Index 0 holds the number of pieces instead of a piece, and the pieces are numbered from 1.
    // That is why bits may be null for index 0, and why count matters only there.
    if (index) f.PutPacket(*bits, enctbl::GESIZE);
    else f.PutUInt16(uint16_t(count), enctbl::NONE);
    PutRecordType(f, 4);
    f.EndWrite();
    return Bytes(f.GetData(), f.GetData() + f.GetLength());
}

TEST(PeerClientDecoder, RebuildsAGroupInAnyOrderAndRefusesRepeatsAndNesting) {
    // One client game event, cut in two.
    auto ev = Payload(50, 7);
    EventBuf rec;
    rec.BeginWrite();
    PutRecordType(rec, 0);
    rec.PutUInt32(9, enctbl::SCOPE);
    rec.PutPacket(*ev, enctbl::GESIZE);
    rec.EndWrite();
    // The cut is made in bits and need not fall on a byte boundary. The second piece takes the
    // remainder, so an odd length loses nothing: 101 bits would split into 50 and 51.
    const int half = rec.GetBitLength() / 2;
    EventBuf p1, p2;
    p1.BeginWrite();
    p1.Concatenate(rec, 0, half);
    p1.EndWrite();
    p2.BeginWrite();
    p2.Concatenate(rec, half, rec.GetBitLength() - half);
    p2.EndWrite();
    ClientDecoder d;
    // The count comes first, then piece 2 twice, and piece 1 last. The group can be completed only
    // by the last record, and the repeat has to be reported without spoiling it.
    for (const Bytes& b : {FragmentRecord(3, 0, nullptr, 2), FragmentRecord(3, 2, &p2), FragmentRecord(3, 2, &p2),
                           FragmentRecord(3, 1, &p1)})
        d.Decode(b.data(), int(b.size()));
    ASSERT_EQ(d.records.size(), 1u);
    EXPECT_EQ(d.records[0].target, 9u);
    EXPECT_EQ(d.records[0].body, BitsOf(*ev));
    EXPECT_TRUE(d.records[0].fromGroup);
    ASSERT_EQ(d.problems.size(), 1u);
    EXPECT_EQ(d.problems[0], "fragment index repeated");

    // A group whose only content is a whole group of its own is not decoded a second level down.
    EventBuf inner;
    inner.BeginWrite();
    PutRecordType(inner, 10);
    inner.PutUInt8(5, enctbl::NONE);
    inner.PutUInt16(1, enctbl::NONE);
    // The inner group wraps a complete, valid record, so an empty result below can come only from
    // the refusal to go down another level.
    inner.PutPacket(rec, enctbl::GESIZE);
    PutRecordType(inner, 10);
    inner.PutUInt8(5, enctbl::NONE);
    inner.PutUInt16(0, enctbl::NONE);
    inner.PutUInt16(1, enctbl::NONE);
    inner.EndWrite();
    ClientDecoder n;
    for (const Bytes& b : {FragmentRecord(4, 1, &inner), FragmentRecord(4, 0, nullptr, 1)}) n.Decode(b.data(), int(b.size()));
    EXPECT_TRUE(n.records.empty());
    ASSERT_FALSE(n.problems.empty());
    EXPECT_EQ(n.problems.back(), "fragment group inside a group");
}

TEST(PeerClientDecoder, ATruncatedPacketFieldEndsTheDatagram) {
    auto ev = Payload(50, 7);
    EventBuf rec;
    rec.BeginWrite();
    PutRecordType(rec, 0);
    rec.PutUInt32(9, enctbl::SCOPE);
    rec.PutPacket(*ev, enctbl::GESIZE);
    rec.EndWrite();
    ClientDecoder d;
    // Only the length passed in is shortened. The buffer still holds the missing ten bytes, so a
    // decoder reading past its given length would find a whole event and fail the test.
    d.Decode(rec.GetData(), rec.GetLength() - 10);
    EXPECT_TRUE(d.records.empty());
    ASSERT_EQ(d.problems.size(), 1u);
    EXPECT_EQ(d.problems[0], "truncated game event");
}

TEST(PeerIdle, ThePeerClosesAfterAMinuteWithoutADatagram) {
    Scene s;
    ASSERT_TRUE(s.Ready());
    ASSERT_TRUE(s.LogIn());
    s.relay.Settings().loss = 1.0;  // the path goes dead
    // Moves the peer's clock without waiting: 58000 plus the 300 ms of settling stays under a
    // minute, and the 3000 added later brings the silence to about 61300 ms.
    s.peerShift += 58000;
    s.Settle(300);
    EXPECT_EQ(s.transport.GetState(), PeerTransport::kEstablished);
    s.peerShift += 3000;
    ASSERT_TRUE(s.Run([&] { return s.server.closed; }, 2000));
    EXPECT_EQ(s.transport.GetState(), PeerTransport::kClosed);
    // Tells the two ways of closing apart: the peer gave up by itself, without a disconnect from
    // the client.
    EXPECT_FALSE(s.server.clientClosed);
}

// A connect request from a client socket to the peer; the types of the datagrams that came back.
void Request(int from, const PeerTransport& peer, uint32_t cookie) {
    // The type, 253, is the second byte, and the cookie follows low byte first: cookie 3 gives 3,
    // 0, 0, 0.
    const uint8_t d[6] = {0, 253, uint8_t(cookie), uint8_t(cookie >> 8), uint8_t(cookie >> 16), uint8_t(cookie >> 24)};
    sendto(from, d, sizeof(d), 0, reinterpret_cast<const sockaddr*>(&peer.Address()), LengthOf(peer.Address()));
}
// Reading also empties the socket, so some calls drop the result and serve only to clear old
// datagrams before a later check.
std::vector<int> Answers(int fd) {
    std::vector<int> types;
    uint8_t buf[2048];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof(buf), 0)) > 0)
        if (n >= 2) types.push_back(buf[1]);
    return types;
}

TEST(PeerNewClient, AnotherAddressIsTakenOnlyOnceTheConversationIsLetGo) {
    PeerTransport peer(AF_INET, 0);
    ASSERT_TRUE(peer.Ok());
    const int first = BindLoopback(AF_INET, 0, nullptr), second = BindLoopback(AF_INET, 0, nullptr);
    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            usleep(5000);
            peer.Poll();
        }
    };
    Request(first, peer, 1);
    settle();
    EXPECT_EQ(peer.Generation(), 1);
    const std::vector<int> replies = Answers(first);  // the reply, perhaps resent
    EXPECT_FALSE(replies.empty());
    for (int t : replies) EXPECT_EQ(t, 254);
    // A second login's socket while the first holds the conversation: a stranger.
    Request(second, peer, 2);
    settle();
    EXPECT_EQ(peer.Generation(), 1);
    EXPECT_TRUE(Answers(second).empty());
    EXPECT_EQ(peer.foreign, 1);
    Answers(first);
    // Let go (the login was refused): only a connect request starts a new conversation.
    peer.AllowNewClient();
    // A datagram of another type, from the address that is accepted right afterwards. The
    // generation staying at 1 shows that the type decides, not the sender.
    const uint8_t probe[2] = {0, 250};
    sendto(second, probe, sizeof(probe), 0, reinterpret_cast<const sockaddr*>(&peer.Address()),
           LengthOf(peer.Address()));
    settle();
    EXPECT_EQ(peer.Generation(), 1);
    Request(second, peer, 3);
    settle();
    EXPECT_EQ(peer.Generation(), 2);
    // The cookie of the request that was accepted, not the 2 sent by the same socket while it was
    // still a stranger.
    EXPECT_EQ(peer.clientCookie, 3u);
    const std::vector<int> toSecond = Answers(second);
    EXPECT_FALSE(toSecond.empty());
    for (int t : toSecond) EXPECT_EQ(t, 254);
    EXPECT_EQ(peer.GetState(), PeerTransport::kReplySent);
    // The old address is a stranger now (what it had before are resends of its reply), and
    // the new conversation is not given up again.
    Answers(first);
    Request(first, peer, 4);
    settle();
    EXPECT_EQ(peer.Generation(), 2);
    EXPECT_TRUE(Answers(first).empty());
    close(first);
    close(second);
}

}  // namespace
