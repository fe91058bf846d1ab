// The reliable packet queue against a scripted owner with a hand-moved clock.
#include <gtest/gtest.h>

#include <vector>

#include "zr/net/packetqueue.h"

namespace {

struct Sent {
    int type;
    int seq;
    int tries;
    uint64_t at;
};

class FakeOwner : public PacketQueueOwner {
public:
    int Transmit(int type, const uint8_t*, int, int seq, int tries) override {
        if (blocked) return -35;
        sent.push_back({type, seq, tries, now});
        return 1;
    }
    uint64_t NowMs() override { return now; }
    bool PeerIPv4(uint8_t out[4]) override {
        out[0] = 127, out[1] = 0, out[2] = 0, out[3] = 1;
        return true;
    }
    void OnMtuDiscoveryFailed(const char*) override { ++mtuFailures; }

    uint64_t now = 1000000;
    bool blocked = false;
    int mtuFailures = 0;
    std::vector<Sent> sent;
};

}  // namespace

TEST(PacketQueue, FourSlotsTheFifthIsRefused) {
    FakeOwner o;
    PacketQueue q(&o);
    const uint8_t data[10] = {};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q.Enqueue(5, data, 10), i);
    EXPECT_EQ(q.Enqueue(5, data, 10), -1);
    EXPECT_EQ(q.PacketsPending(), 4);
    // (10 + 43) rounded down to a multiple of 8.
    EXPECT_EQ(PacketQueue::PacketSize(10), 48);
    EXPECT_EQ(q.BytesQueued(), 4 * 48);
}

TEST(PacketQueue, SequenceNumbersRunFrom0To254) {
    FakeOwner o;
    PacketQueue q(&o);
    int delay = 0;
    std::vector<int> seqs;
    for (int i = 0; i < 300; ++i) {
        const int s = q.Enqueue(5, nullptr, 0);
        seqs.push_back(s);
        q.Pump(&delay);
        q.Acknowledge(s);
    }
    EXPECT_EQ(seqs[254], 254);
    EXPECT_EQ(seqs[255], 0);
    for (int s : seqs) EXPECT_NE(s, 255);
}

TEST(PacketQueue, ResendBackoffDoublesUpToTheCap) {
    FakeOwner o;
    PacketQueue q(&o);
    ASSERT_EQ(q.Rto(), 300);
    q.Enqueue(5, nullptr, 0);
    const uint64_t start = o.now;
    int delay = 0;
    q.Pump(&delay);
    EXPECT_EQ(delay, 300);
    for (int i = 0; i < 9; ++i) {
        o.now += uint64_t(delay) - 1;  // one ms early: nothing is due
        int early = 0;
        const size_t before = o.sent.size();
        q.Pump(&early);
        EXPECT_EQ(o.sent.size(), before);
        EXPECT_EQ(early, 1);
        o.now += 1;
        q.Pump(&delay);
    }
    std::vector<uint64_t> gaps;
    uint64_t prev = start;
    for (const Sent& s : o.sent) {
        gaps.push_back(s.at - prev);
        prev = s.at;
    }
    const std::vector<uint64_t> want = {0, 300, 600, 1200, 2400, 4800, 5000, 5000, 5000, 5000};
    EXPECT_EQ(gaps, want);
    EXPECT_EQ(o.sent.back().tries, 10);
}

TEST(PacketQueue, RoundTripSamplesAndTimeout) {
    FakeOwner o;
    PacketQueue q(&o);
    int delay = 0;
    int s = q.Enqueue(5, nullptr, 0);
    q.Pump(&delay);
    o.now += 100;
    EXPECT_EQ(q.Acknowledge(s), 0);
    EXPECT_EQ(q.SmoothedRtt8(), 800u);
    EXPECT_EQ(q.Deviation4(), 100u);
    EXPECT_EQ(q.Rto(), 200);
    s = q.Enqueue(5, nullptr, 0);
    q.Pump(&delay);
    o.now += 50;
    q.Acknowledge(s);
    // err = 50 - 100; smoothed 800 - 50; deviation 100 + 50 - 25.
    EXPECT_EQ(q.SmoothedRtt8(), 750u);
    EXPECT_EQ(q.Deviation4(), 125u);
    EXPECT_EQ(q.Rto(), 93 + 125);
    // A very fast path never goes below 3 ms.
    PacketQueue fast(&o);
    for (int i = 0; i < 50; ++i) {
        const int f = fast.Enqueue(5, nullptr, 0);
        fast.Pump(&delay);
        fast.Acknowledge(f);
    }
    EXPECT_EQ(fast.Rto(), 3);
}

TEST(PacketQueue, AcknowledgementAfterAResendGivesNoSample) {
    FakeOwner o;
    PacketQueue q(&o);
    int delay = 0;
    const int s = q.Enqueue(5, nullptr, 0);
    q.Pump(&delay);
    o.now += 300;
    q.Pump(&delay);
    ASSERT_EQ(o.sent.size(), 2u);
    q.Acknowledge(s);
    EXPECT_EQ(q.SmoothedRtt8(), 0u);
    EXPECT_EQ(q.Rto(), 600);  // no sample yet: doubled
    // Unknown and repeated acknowledgements change nothing.
    EXPECT_EQ(q.Acknowledge(s), 0);
    EXPECT_EQ(q.Acknowledge(77), 0);
    EXPECT_EQ(q.Rto(), 600);
}

TEST(PacketQueue, TimeOutBeforeTheFirstSampleStopsAtTheBackoffCap) {
    // A link that only ever answers resent packets: every acknowledgement doubles the
    // time-out, which must stay at the cap however long it goes on.
    FakeOwner o;
    PacketQueue q(&o);
    for (int round = 0; round < 40; ++round) {
        const int s = q.Enqueue(5, nullptr, 0);
        int delay = 0;
        q.Pump(&delay);
        ASSERT_GT(delay, 0) << round;
        o.now += uint64_t(delay);
        q.Pump(&delay);
        q.Acknowledge(s);
        ASSERT_GT(q.Rto(), 0) << round;
        ASSERT_LE(q.Rto(), PacketQueue::kMaxBackoffMs) << round;
    }
    EXPECT_EQ(q.Rto(), PacketQueue::kMaxBackoffMs);
    EXPECT_EQ(q.SmoothedRtt8(), 0u);
}

TEST(PacketQueue, RoomAndInFlightRules) {
    FakeOwner o;
    PacketQueue q(&o);
    int delay = 0;
    // Empty: the most that is ever offered.
    EXPECT_EQ(q.Pump(&delay), 681);
    uint8_t big[600] = {};
    for (int i = 0; i < 4; ++i) q.Enqueue(5, big, 600);
    EXPECT_EQ(q.Pump(&delay), 0);
    // First sends stop at three in flight.
    EXPECT_EQ(q.PacketsInFlight(), 3);
    EXPECT_EQ(q.PacketsQueued(), 1);
    q.Acknowledge(0);
    q.Acknowledge(1);
    // One queued and sent now: two in flight, nothing queued; room 2045 - 2*640 = 765 -> 681.
    EXPECT_EQ(q.Pump(&delay), 681);
    EXPECT_EQ(q.PacketsInFlight(), 2);
    q.Acknowledge(2);
    q.Acknowledge(3);
    EXPECT_EQ(q.BytesInFlight(), 0);
    // Two large packets leave less than 511 bytes of budget: no room offered.
    uint8_t huge[1000] = {};
    q.Enqueue(5, huge, 1000);
    q.Enqueue(5, huge, 700);
    EXPECT_EQ(q.Pump(&delay), 0);
}

TEST(PacketQueue, WouldBlockKeepsThePacketQueued) {
    FakeOwner o;
    PacketQueue q(&o);
    int delay = 0;
    q.Enqueue(5, nullptr, 0);
    o.blocked = true;
    EXPECT_EQ(q.Pump(&delay), -35);
    EXPECT_EQ(q.PacketsQueued(), 1);
    EXPECT_EQ(q.PacketsInFlight(), 0);
    o.blocked = false;
    q.Pump(&delay);
    EXPECT_EQ(q.PacketsInFlight(), 1);
    ASSERT_EQ(o.sent.size(), 1u);
    EXPECT_EQ(o.sent[0].tries, 1);
}

TEST(PacketQueue, FlushSendsEverythingWithStaggeredDeadlines) {
    FakeOwner o;
    PacketQueue q(&o);
    for (int i = 0; i < 4; ++i) q.Enqueue(5, nullptr, 0);
    q.Flush();
    EXPECT_EQ(q.PacketsInFlight(), 4);
    EXPECT_EQ(o.sent.size(), 4u);
    int delay = 0;
    o.now += 100;
    q.Pump(&delay);
    EXPECT_EQ(o.sent.size(), 5u);  // the first is due at +100, the next at +150
    o.now += 50;
    q.Pump(&delay);
    EXPECT_EQ(o.sent.size(), 6u);
}

TEST(PacketQueue, StatisticsCountLoss) {
    FakeOwner o;
    PacketQueue q(&o);
    int delay = 0;
    for (int i = 0; i < 10; ++i) {
        const int s = q.Enqueue(5, nullptr, 0);
        q.Pump(&delay);
        o.now += 6000;   // past any time-out: every packet needs a resend
        q.Pump(&delay);
        q.Acknowledge(s);
    }
    PacketQueueStats st;
    q.GetStats(&st);
    EXPECT_EQ(st.packetsInFlight, 0u);
    EXPECT_GT(st.lost, 0u);
    EXPECT_GT(st.lossPerMille, 300u);
    EXPECT_LT(st.lossPerMille, 700u);
}

// While a packet waits for its acknowledgement, the queue sends the next 63 numbers and not
// the 64th (numbers run 0 to 254: 64 after 191 is 0, 64 after 254 is 63), whichever number
// the waiting packet has; the numbers never come round to it.
TEST(PacketQueue, NoFirstSend64NumbersAfterAPacketInFlight) {
    for (const int stuck : {0, 62, 63, 64, 190, 191, 192, 230, 254}) {
        SCOPED_TRACE(stuck);
        FakeOwner o;
        PacketQueue q(&o);
        int delay = 0;
        size_t seen = 0;
        bool sentStuck = false;
        std::vector<int> after;  // first sends after the stuck packet's
        for (int i = 0; i < 800; ++i) {
            if (q.PacketsPending() < 4) q.Enqueue(5, nullptr, 0);
            q.Pump(&delay);
            for (; seen < o.sent.size(); ++seen) {
                const Sent& s = o.sent[seen];
                if (s.tries != 1) continue;
                if (sentStuck) after.push_back(s.seq);
                if (s.seq == stuck && !sentStuck) {
                    sentStuck = true;
                    continue;
                }
                q.Acknowledge(s.seq);
            }
        }
        ASSERT_TRUE(sentStuck);
        EXPECT_EQ(after.size(), 63u);
        if (after.size() < 63) continue;
        for (int k = 0; k < 63; ++k) EXPECT_EQ(after[size_t(k)], (stuck + 1 + k) % 255);
        EXPECT_EQ(q.PacketsInFlight(), 1);
        // Its acknowledgement lets the stream go on.
        q.Acknowledge(stuck);
        q.Pump(&delay);
        ASSERT_GT(o.sent.size(), seen);
        EXPECT_EQ(o.sent[seen].seq, (stuck + 64) % 255);
    }
}
