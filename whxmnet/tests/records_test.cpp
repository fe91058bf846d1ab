// Records in both directions, fragments and their reassembly, and the decoder's answers to
// unknown and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "whxmnet/complaint.h"
#include "whxmnet/records.h"
#include "whxmnet/sendqueue.h"
#include "whxmnet/tests/protopeer.h"

using namespace peer;
using whxm::RecordDecoder;

namespace {

// A decoder wired to a recording receiver and a login handler. It must stay where it was built,
// because the decoder holds the receiver's address and the handler captures this. The receiver is
// declared first and so outlives the decoder.
struct Decoding {
    CaptureReceiver receiver;
    RecordDecoder decoder;
    std::vector<Bits> loginReplies;
    Decoding() {
        decoder.SetReceiver(&receiver);
        decoder.SetLoginReply([this](EncodeBuffer& r) { loginReplies.push_back(BitsOf(&r)); });
    }
    void Feed(const Bytes& datagram) {
        // The view works on the vector's own memory and takes no copy, hence the const_cast.
        EncodeBuffer view;
        view.SetBuffer(const_cast<uint8_t*>(datagram.data()), static_cast<int>(datagram.size()));
        decoder.ProcessPacket(view);
        // Lets go of the borrowed memory before the view is destroyed, as the vector remains its
        // owner.
        view.SetBuffer(nullptr, 0);
    }
    // Finishes the writing, so callers need no EndWrite of their own. Whole bytes are passed on,
    // so a bit length that is not a multiple of 8 is rounded up; tests that depend on the exact
    // bit count call ProcessPacket directly.
    void Feed(EventBuf& b) {
        b.EndWrite();
        Feed(Bytes(b.GetData(), b.GetData() + b.GetLength()));
    }
};

}  // namespace

TEST(Records, EveryServerRecordReachesTheReceiver) {
    auto state = Pattern(40, 1), event = Pattern(7, 2), user = Pattern(12, 3), body = Pattern(5, 4);
    EventBuf d;
    d.BeginWrite();
    GameEvent(d, 513, *event);
    // An id of 40000, like 65535 below, would turn negative if it passed through a signed 16-bit
    // value on its way.
    ObjectAdd(d, 7, 40000, 301, *state);
    ObjectRemove(d, 8, 9);
    ObjectUpdate(d, 9, 65535, *state);
    UserAdd(d, 10, 0xdeadbeef, *user);
    UserRemove(d, 11);
    UserUpdate(d, 12, *user);
    ServerMessage(d, 77, *body);
    End(d);
    // Anything after the end record is not read.
    UserRemove(d, 99);
    Decoding dec;
    dec.Feed(d);

    const auto& ev = dec.receiver.events;
    // Stops the test on a wrong count, because the loop below indexes want by the position in ev.
    ASSERT_EQ(ev.size(), 8u);
    struct Want {
        const char* what;
        uint32_t a, b, c;
        const EventBuf* buf;
    } want[] = {
        {"GameEvent", 513, 0, 0, event.get()},       {"ObjectAdd", 7, 40000, 301, state.get()},
        {"ObjectRemove", 8, 9, 0, nullptr},          {"ObjectUpdate", 9, 65535, 0, state.get()},
        {"UserAdd", 10, 0xdeadbeef, 0, user.get()},  {"UserRemove", 11, 0, 0, nullptr},
        {"UserUpdate", 12, 0, 0, user.get()},        {"ServerNotify", 77, 0, 0, body.get()},
    };
    for (size_t i = 0; i < ev.size(); ++i) {
        SCOPED_TRACE(want[i].what);
        EXPECT_EQ(ev[i].what, want[i].what);
        EXPECT_EQ(ev[i].a, want[i].a);
        EXPECT_EQ(ev[i].b, want[i].b);
        EXPECT_EQ(ev[i].c, want[i].c);
        if (want[i].buf) {
            EXPECT_EQ(ev[i].buf, BitsOf(want[i].buf));
        }
    }
    EXPECT_TRUE(dec.receiver.positionedAtStart);
}

TEST(Records, UnknownTypesAreLoggedAndDecodingGoesOn) {
    LogCapture log;
    EventBuf d;
    d.BeginWrite();
    // The first number above the known types. An unknown record consists of nothing but its type
    // here, so the next record follows directly and has to be decoded.
    PutType(d, 11);
    ObjectRemove(d, 1, 2);
    PutType(d, 200);  // read as signed: -56
    UserRemove(d, 5);
    End(d);
    Decoding dec;
    dec.Feed(d);
    EXPECT_TRUE(log.Has("weird: unknown type(11) inside packet\n"));
    EXPECT_TRUE(log.Has("weird: unknown type(-56) inside packet\n"));
    ASSERT_EQ(dec.receiver.events.size(), 2u);
    EXPECT_EQ(dec.receiver.events[0].what, "ObjectRemove");
    EXPECT_EQ(dec.receiver.events[1].what, "UserRemove");
}

namespace {
// Milliseconds, moved by hand, so the limit on log lines can be tested without waiting.
uint64_t s_complaintNow = 0;
uint64_t ComplaintNow() { return s_complaintNow; }
}  // namespace

TEST(Records, AFloodOfDamageIsLoggedAFewLinesASecondWithTheCount) {
    LogCapture log;
    s_complaintNow = 50000;
    SetComplaintClock(ComplaintNow);
    // A hostile server's garbage: 1,000 datagrams of unknown record types in half a second.
    for (int i = 0; i < 1000; ++i) {
        EventBuf d;
        d.BeginWrite();
        // The types run from 11 to 60, yet they share one limit: lines are counted by the kind of
        // complaint and not by the number in them.
        PutType(d, 11 + i % 50);
        End(d);
        // A new decoder for each datagram shows that the limit is kept outside the decoder.
        Decoding dec;
        dec.Feed(d);
        // Moves the clock once, from 50000 to 50400, which is still inside the second that began
        // with the first line.
        if (i == 500) s_complaintNow += 400;
    }
    EXPECT_EQ(log.lines.size(), size_t(kComplaintsPerSecond));
    EXPECT_EQ(log.lines[0], "weird: unknown type(11) inside packet\n");
    // A second later the next line of the kind carries the count of those held back.
    s_complaintNow += 1000;
    EventBuf d;
    d.BeginWrite();
    PutType(d, 12);
    End(d);
    Decoding dec;
    dec.Feed(d);
    ASSERT_EQ(log.lines.size(), size_t(kComplaintsPerSecond) + 1);
    // Of the 1000 earlier complaints kComplaintsPerSecond were written, so the rest is the number
    // announced. This line itself is not part of it.
    EXPECT_EQ(log.lines.back(), "weird: unknown type(12) inside packet (and " +
                                    std::to_string(1000 - kComplaintsPerSecond) + " more like it before)\n");
    // The clock is global state, so the test's own function is taken out again for the tests that
    // follow.
    SetComplaintClock(nullptr);
}

TEST(Records, PacketFieldsRunningPastTheDataAreTruncatedRecords) {
    struct Case {
        int type;
        const char* message;
    } cases[] = {
        {0, "weird: truncated game event\n"},     {1, "weird: truncated ObjectAdd\n"},
        {3, "weird: truncated ObjectUpdate\n"},   {5, "weird: truncated UserAdd\n"},
        {7, "weird: truncated UserUpdate\n"},     {8, "weird: truncated server message\n"},
        {9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LogCapture log;
        EventBuf d;
        d.BeginWrite();
        PutType(d, c.type);
        // The fixed fields of the record, then a bit count far beyond the data.
        const int fixed[] = {1, 3, 0, 2, 0, 2, 0, 1, 1, 0};
        const int tables[] = {enctbl::GESIZE, enctbl::STATESIZE, 0, enctbl::STATESIZE, 0, enctbl::STATESIZE,
                              0, enctbl::STATESIZE, enctbl::SNSIZE, enctbl::SNSIZE};
        for (int i = 0; i < fixed[c.type]; ++i) d.PutUInt16(1, enctbl::UID);
        if (c.type == 5) d.PutUInt32(1, enctbl::NONE);
        if (c.type == 0) d.PutUInt32(0, enctbl::NONE);  // a few more bits, still far short
        // Announces 4000 bits, while the 20 bytes written next supply 160.
        d.PutUInt16(4000, tables[c.type]);
        for (int i = 0; i < 20; ++i) d.PutUInt8(0xAA, enctbl::NONE);
        Decoding dec;
        dec.Feed(d);
        EXPECT_TRUE(dec.receiver.events.empty());
        EXPECT_TRUE(dec.loginReplies.empty());
        // For the login reply no particular log line is required; it is enough that the handler
        // was not called.
        if (c.message) {
            EXPECT_TRUE(log.Has(c.message));
        }
    }
}

TEST(Records, CountOneBitBeyondTheDataIsRefused) {
    // The bit count is checked against the bits that remain, not the bytes.
    auto body = Pattern(3, 9);
    EventBuf d;
    d.BeginWrite();
    PutType(d, 8);
    d.PutUInt8(1, enctbl::SNTYPE);
    d.PutPacket(*body, enctbl::SNSIZE);
    d.EndWrite();
    // Taken after the three-byte body, so the record announces 24 bits and has exactly 24 left. No
    // end record follows, which would add bits and hide the shortage.
    const int exact = d.GetBitLength();
    // A copy whose last bit is cut.
    EventBuf cut;
    cut.BeginWrite();
    // Leaves 23 of the 24 announced bits.
    cut.Concatenate(d, 0, exact - 1);
    cut.EndWrite();
    LogCapture log;
    CaptureReceiver receiver;
    RecordDecoder decoder;
    decoder.SetReceiver(&receiver);
    // Goes to the decoder directly, because Feed would round the cut copy up to whole bytes and so
    // restore the missing bit.
    decoder.ProcessPacket(cut);
    EXPECT_TRUE(receiver.events.empty());
    EXPECT_TRUE(log.Has("weird: truncated server message\n"));
    // The uncut record passes through the same decoder, which shows both that the limit is exact
    // and that a refused record leaves no trace behind.
    decoder.ProcessPacket(d);
    ASSERT_EQ(receiver.events.size(), 1u);
    EXPECT_EQ(receiver.events[0].buf, BitsOf(body.get()));
}

TEST(Records, LoginReplyReachesTheLoginHandler) {
    auto body = Pattern(30, 5);
    EventBuf d;
    d.BeginWrite();
    LoginReply(d, *body);
    End(d);
    Decoding dec;
    dec.Feed(d);
    // A type 9 record goes to the callback given to SetLoginReply and not to a method of the
    // receiver.
    ASSERT_EQ(dec.loginReplies.size(), 1u);
    EXPECT_EQ(dec.loginReplies[0], BitsOf(body.get()));
}

namespace {

// Shuffles the fragment records of several groups over datagrams and feeds them all.
void FeedShuffled(Decoding& dec, std::vector<std::unique_ptr<EventBuf>>& frags, uint32_t seed, int datagramBytes) {
    // The seed makes a failing order repeatable. Pack may put fragments of different groups into
    // one datagram, so groups are mixed within datagrams as well as between them.
    std::mt19937 rng(seed);
    std::vector<EventBuf*> order;
    for (auto& f : frags) order.push_back(f.get());
    std::shuffle(order.begin(), order.end(), rng);
    for (const Bytes& datagram : Pack(order, datagramBytes)) dec.Feed(datagram);
}

}  // namespace

TEST(Fragments, ShuffledFragmentsOfA1000ByteRecordAndA64KGroupArriveOnce) {
    // One object update with a state of 1000 bytes.
    auto state = Pattern(1000, 11);
    EventBuf record;
    record.BeginWrite();
    ObjectUpdate(record, 3, 4, *state);
    record.EndWrite();

    // A group of 64 KB: nine records of about 7,300 bytes.
    std::vector<std::unique_ptr<EventBuf>> bigStates;
    EventBuf group;
    group.BeginWrite();
    for (int i = 0; i < 9; ++i) {
        // Nine states of 7300 bytes make 65,700 bytes, just over the 65,536 that the assertion
        // below asks for.
        bigStates.push_back(Pattern(7300, 100 + i));
        ObjectAdd(group, 5, static_cast<uint16_t>(i), 2, *bigStates.back());
    }
    group.EndWrite();
    ASSERT_GE(group.GetLength(), 64 * 1024);

    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Decoding dec;
        // Built anew for each seed, because the fragments of the big group are moved into this
        // list.
        auto frags = Fragments(record, 17, 900);
        // 9000 bits are 1125 bytes, so a fragment with its header still fits a datagram of 1400.
        auto big = Fragments(group, 18, 9000);
        for (auto& f : big) frags.push_back(std::move(f));
        FeedShuffled(dec, frags, seed, 1400);

        const auto& ev = dec.receiver.events;
        // One update and nine adds. Which group completes first depends on the shuffle, so the
        // loop sorts events by name and not by position.
        ASSERT_EQ(ev.size(), 10u);
        int updates = 0;
        std::vector<int> adds;
        for (const Event& e : ev) {
            if (e.what == "ObjectUpdate") {
                ++updates;
                EXPECT_EQ(e.buf, BitsOf(state.get()));
            } else {
                ASSERT_EQ(e.what, "ObjectAdd");
                adds.push_back(static_cast<int>(e.b));
                // The object id was set to the index of the state, so it leads back to the bytes
                // that were sent.
                EXPECT_EQ(e.buf, BitsOf(bigStates[e.b].get()));
            }
        }
        EXPECT_EQ(updates, 1);
        // The records of one group come out in their order.
        EXPECT_EQ(adds, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
        // Finished groups must be released: neither an entry nor any counted bytes may remain.
        EXPECT_EQ(dec.decoder.GroupCount(), 0u);
        EXPECT_EQ(dec.decoder.HeldBytes(), 0);
    }
}

TEST(Fragments, ClosingFragmentFirstCompletesOnTheLastDataFragment) {
    auto state = Pattern(300, 12);
    EventBuf record;
    record.BeginWrite();
    ObjectUpdate(record, 1, 2, *state);
    record.EndWrite();
    // The state alone has 2400 bits, so there are at least five data fragments of up to 500 bits
    // ahead of the closing one.
    auto frags = Fragments(record, 9, 500);
    ASSERT_GE(frags.size(), 4u);
    Decoding dec;
    std::vector<EventBuf*> order{frags.back().get()};
    for (size_t i = 0; i + 1 < frags.size(); ++i) order.push_back(frags[i].get());
    for (size_t i = 0; i < order.size(); ++i) {
        // Runs before each feed, including the last, so an event that came one fragment too early
        // would be caught.
        EXPECT_TRUE(dec.receiver.events.empty());
        dec.Feed(Pack({order[i]}, 2000)[0]);
    }
    ASSERT_EQ(dec.receiver.events.size(), 1u);
    EXPECT_EQ(dec.receiver.events[0].buf, BitsOf(state.get()));
}

TEST(Fragments, CompletingAGroupPurgesTheGroup128IdsAway) {
    // Group ids are one byte and wrap: 3 + 128 = 131, while 200 + 128 = 328 becomes 72.
    for (auto [done, purged] : {std::pair<int, int>{3, 131}, {200, 72}}) {
        SCOPED_TRACE(done);
        EventBuf record;
        record.BeginWrite();
        UserRemove(record, 4);
        record.EndWrite();
        Decoding dec;
        // A pending group that never closes.
        auto stale = Fragments(record, static_cast<uint8_t>(purged), 8);
        dec.Feed(Pack({stale[0].get()}, 2000)[0]);
        // And an unrelated pending group.
        auto other = Fragments(record, static_cast<uint8_t>(done + 1), 8);
        // The neighbouring id must survive, which shows that completing a group removes the one
        // opposite it and not a whole range.
        dec.Feed(Pack({other[0].get()}, 2000)[0]);
        // Makes sure the group was really pending, or its absence at the end would prove nothing.
        ASSERT_TRUE(dec.decoder.HasGroup(static_cast<uint8_t>(purged)));
        auto frags = Fragments(record, static_cast<uint8_t>(done), 8);
        std::vector<EventBuf*> all;
        for (auto& f : frags) all.push_back(f.get());
        for (const Bytes& dg : Pack(all, 2000)) dec.Feed(dg);
        EXPECT_EQ(dec.receiver.events.size(), 1u);
        EXPECT_FALSE(dec.decoder.HasGroup(static_cast<uint8_t>(purged)));
        EXPECT_FALSE(dec.decoder.HasGroup(static_cast<uint8_t>(done)));
        EXPECT_TRUE(dec.decoder.HasGroup(static_cast<uint8_t>(done + 1)));
    }
}

TEST(Fragments, DuplicateAndUnreadableFragmentsAreNeitherStoredNorCounted) {
    LogCapture log;
    auto state = Pattern(100, 13);
    EventBuf record;
    record.BeginWrite();
    ObjectUpdate(record, 1, 2, *state);
    record.EndWrite();
    auto frags = Fragments(record, 4, 300);
    ASSERT_EQ(frags.size(), 4u);  // three data fragments and the closing one
    Decoding dec;
    dec.Feed(Pack({frags[0].get()}, 2000)[0]);
    // The same index again must not raise the number of stored fragments.
    dec.Feed(Pack({frags[0].get()}, 2000)[0]);  // again
    EXPECT_TRUE(log.Has("weird: duplicate fragment 1 of group 4\n"));
    // A fragment of index 2 whose data runs past the datagram.
    EventBuf bad;
    bad.BeginWrite();
    PutType(bad, 10);
    bad.PutUInt8(4, enctbl::NONE);
    bad.PutUInt16(2, enctbl::NONE);
    // Announces 5000 bits with a single byte behind them.
    bad.PutUInt16(5000, enctbl::GESIZE);
    bad.PutUInt8(1, enctbl::NONE);
    dec.Feed(bad);
    EXPECT_TRUE(log.Has("weird: truncated fragment\n"));
    // This is the decisive moment. Fragment 1, its repeat and the unreadable one make three
    // arrivals, so a decoder that counted arrivals would now see the expected three and finish
    // with wrong data.
    dec.Feed(Pack({frags[3].get()}, 2000)[0]);  // closing: 3
    EXPECT_TRUE(dec.receiver.events.empty());
    // The real fragment 2 must still be accepted, so the unreadable one may not have taken its
    // index.
    dec.Feed(Pack({frags[1].get(), frags[2].get()}, 2000)[0]);
    ASSERT_EQ(dec.receiver.events.size(), 1u);
    EXPECT_EQ(dec.receiver.events[0].buf, BitsOf(state.get()));
}

TEST(Fragments, ReassemblyIsBounded) {
    LogCapture log;
    Decoding dec;
    // One group growing past its bound is dropped; its later fragments are not kept.
    auto piece = Pattern(8000, 14);
    // One piece more than the whole quotient is enough to cross the bound, which leaves two
    // further pieces to arrive after the group was dropped.
    const int pieces = RecordDecoder::kMaxGroupBytes / 8000 + 3;
    for (int i = 1; i <= pieces; ++i) {
        EventBuf f;
        f.BeginWrite();
        PutType(f, 10);
        f.PutUInt8(1, enctbl::NONE);
        f.PutUInt16(static_cast<uint16_t>(i), enctbl::NONE);
        f.PutPacket(*piece, enctbl::GESIZE);
        dec.Feed(f);
        // Checked after each piece, so the bound has to hold while the group grows and not just at
        // the end.
        EXPECT_LE(dec.decoder.HeldBytes(), RecordDecoder::kMaxGroupBytes);
    }
    EXPECT_TRUE(log.Has("weird: fragment group 1 too large, dropped\n"));
    // Pieces that came after the drop must not have started a new collection under the same id.
    EXPECT_EQ(dec.decoder.HeldBytes(), 0);
    // Its closing fragment ends the group without decoding anything.
    EventBuf c;
    c.BeginWrite();
    PutType(c, 10);
    c.PutUInt8(1, enctbl::NONE);
    c.PutUInt16(0, enctbl::NONE);
    c.PutUInt16(static_cast<uint16_t>(pieces), enctbl::NONE);
    dec.Feed(c);
    EXPECT_FALSE(dec.decoder.HasGroup(1));
    EXPECT_TRUE(dec.receiver.events.empty());

    // Groups in flight are bounded.
    for (int g = 0; g < 40; ++g) {
        EventBuf f;
        f.BeginWrite();
        PutType(f, 10);
        f.PutUInt8(static_cast<uint8_t>(g + 10), enctbl::NONE);
        f.PutUInt16(1, enctbl::NONE);
        f.PutPacket(*Pattern(4, g), enctbl::GESIZE);
        dec.Feed(f);
    }
    // Fixes the number of groups that remain, not which ones. The test needs kMaxGroups to be
    // below 40 to mean anything.
    EXPECT_EQ(dec.decoder.GroupCount(), static_cast<size_t>(RecordDecoder::kMaxGroups));
    EXPECT_TRUE(log.HasPrefix("weird: too many fragment groups in flight"));
}

TEST(Fragments, NestedGroupsStopAtTheNestingLimit) {
    // The limit itself must still decode, and one level more must not, so an error of one in
    // either direction shows up.
    for (int levels : {RecordDecoder::kMaxNesting, RecordDecoder::kMaxNesting + 1, RecordDecoder::kMaxNesting + 4}) {
        SCOPED_TRACE(levels);
        LogCapture log;
        // The innermost record, wrapped in groups again and again.
        auto inner = std::make_unique<EventBuf>();
        inner->BeginWrite();
        UserRemove(*inner, 6);
        inner->EndWrite();
        for (int i = 0; i < levels; ++i) {
            // Each layer gets its own id, so an inner group cannot be confused with the outer one
            // that is being completed.
            auto frags = Fragments(*inner, static_cast<uint8_t>(i), 64);
            auto next = std::make_unique<EventBuf>();
            next->BeginWrite();
            // The fragments of one layer are laid back to back as the content of the next. These
            // layers have no end record, so the decoder has to stop at the end of the rebuilt
            // bits.
            for (auto& f : frags) next->Concatenate(*f, 0, 0);
            next->EndWrite();
            inner = std::move(next);
        }
        Decoding dec;
        // The outermost layer as one datagram.
        EventBuf d;
        d.BeginWrite();
        d.Concatenate(*inner, 0, 0);
        // The outermost layer is a real datagram and closes with an end record.
        End(d);
        dec.Feed(d);
        if (levels <= RecordDecoder::kMaxNesting) {
            EXPECT_EQ(dec.receiver.events.size(), 1u);
        } else {
            EXPECT_TRUE(dec.receiver.events.empty());
            EXPECT_TRUE(log.HasPrefix("weird: fragments nested too deep"));
        }
    }
}

// ---- the client's side ----

TEST(ClientRecords, EveryClientRecordDecodesOnTheServerSide) {
    whxm::SendQueue q;
    auto state = Pattern(20, 21), event = Pattern(9, 22);
    q.AddObject(300, 12, state.get());
    q.UpdateObject(301, state.get());
    q.RemoveObject(302);
    q.GameEvent(0xc0000000u, event.get());
    // A message without a body is sent as a packet of zero bits, which the last check below
    // confirms.
    q.ServerMessage(20, nullptr);
    whxm::FragmentWriter fw;
    uint8_t storage[2100];
    EncodeBuffer body;
    body.SetBuffer(storage, sizeof(storage));
    // All five queued records must fit in one datagram, since the checks below expect a single end
    // record and rely on the order of queuing.
    ASSERT_EQ(q.FillDatagram(body, 1400, fw), 5);
    ClientDecoder server;
    // The decoder copies the payload, so the body can be detached from the stack storage right
    // after.
    server.Datagram(body.GetData(), body.GetLength());
    body.SetBuffer(nullptr, 0);
    ASSERT_EQ(server.records.size(), 5u);
    EXPECT_EQ(server.endRecords, 1);
    const auto& r = server.records;
    EXPECT_EQ(r[0].type, 1);
    EXPECT_EQ(r[0].objectId, 300);
    EXPECT_EQ(r[0].objectType, 12);
    EXPECT_EQ(r[0].packet, BitsOf(state.get()));
    EXPECT_EQ(r[1].type, 3);
    EXPECT_EQ(r[1].objectId, 301);
    EXPECT_EQ(r[2].type, 2);
    EXPECT_EQ(r[2].objectId, 302);
    EXPECT_EQ(r[3].type, 0);
    EXPECT_EQ(r[3].target, 0xc0000000u);
    EXPECT_EQ(r[3].packet, BitsOf(event.get()));
    EXPECT_EQ(r[4].type, 8);
    EXPECT_EQ(r[4].kind, 20);
    EXPECT_EQ(r[4].packet.bits, 0);
}

TEST(ClientRecords, WriterFragmentsOf64KDecodeShuffledInTheClientsReassembly) {
    // The fragment writer's output, taken apart by the client's own reassembly in any order.
    std::vector<std::unique_ptr<EventBuf>> states;
    EventBuf group;
    group.BeginWrite();
    for (int i = 0; i < 9; ++i) {
        states.push_back(Pattern(7300, 300 + i));
        // Written in the form the server sends, with a user id, because the client's own decoder
        // is what reads the group back.
        ObjectUpdate(group, 1, static_cast<uint16_t>(i), *states.back());
    }
    group.EndWrite();
    whxm::FragmentWriter fw;
    // Chosen so that the id can be seen to advance to 251 once the record has been written out.
    fw.SetGroupId(250);
    fw.Start(group);
    std::vector<Bytes> datagrams;
    while (fw.Active()) {
        uint8_t storage[1500];
        EncodeBuffer d;
        d.SetBuffer(storage, sizeof(storage));
        d.BeginWrite();
        // The room is given in bits: 1392 bytes leave 8 of the 1400 for the end record. A failed
        // write ends the test here, where the loop could otherwise go on without progress.
        ASSERT_TRUE(fw.Write(d, 1392 * 8));
        whxm::PutEndOfPacket(d);
        d.EndWrite();
        ASSERT_LE(d.GetLength(), 1400);
        datagrams.emplace_back(d.GetData(), d.GetData() + d.GetLength());
        d.SetBuffer(nullptr, 0);
    }
    EXPECT_EQ(fw.GroupId(), 251);
    std::mt19937 rng(5);
    // The closing fragment, written last, can now arrive anywhere, also ahead of the data.
    std::shuffle(datagrams.begin(), datagrams.end(), rng);
    Decoding dec;
    for (const Bytes& dg : datagrams) dec.Feed(dg);
    ASSERT_EQ(dec.receiver.events.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(dec.receiver.events[i].buf, BitsOf(states[i].get()));
}

TEST(ClientRecords, FragmentLimitCutsTheRecordAndNamesBothBitCounts) {
    LogCapture log;
    // A record far longer than 65535 fragments of the smallest room carry.
    const int totalBits = 8000000;
    // One million bytes. Spread over 65,535 fragments that would take more than 122 bits of data
    // in each, which the 160-bit room below does not leave after the fragment's header.
    EventBuf record(totalBits / 8);
    std::fill(record.m_data, record.m_data + totalBits / 8, 0x5A);
    record.m_len = totalBits / 8;
    whxm::FragmentWriter fw;
    fw.Start(record);
    int datagrams = 0;
    int64_t sentBeforeClose = 0;
    while (fw.Active()) {
        uint8_t storage[64];
        EncodeBuffer d;
        d.SetBuffer(storage, sizeof(storage));
        d.BeginWrite();
        // Read before each write, so after the loop it holds the position reached by the data
        // fragments, before the closing one was written.
        sentBeforeClose = fw.Position();
        fw.Write(d, 160);
        d.SetBuffer(nullptr, 0);
        ++datagrams;
    }
    // Indices have 16 bits and 0 belongs to the closing fragment, which leaves 65,535 data
    // fragments plus the closing one.
    EXPECT_EQ(datagrams, 65536);
    char line[200];
    snprintf(line, sizeof(line),
             "do_fragment error: Fragment limit exceeded!  Truncating %d-bit packet to %d bits...\n", totalBits,
             static_cast<int>(sentBeforeClose));
    // The line must give the full length and the length actually sent, so the expected text is
    // built from the position noted above.
    EXPECT_TRUE(log.Has(line));
    EXPECT_LT(sentBeforeClose, totalBits);
    // Even a truncated record ends its group properly, and the writer moves on to the next id.
    EXPECT_EQ(fw.GroupId(), 1);
}
