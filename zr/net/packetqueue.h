// The reliable send side of one UDP transport: numbers outgoing packets, keeps at most four of
// them between queueing and acknowledgement, sends and resends them, measures the round-trip
// time and estimates loss. It owns no socket; it sends through its owner.
#pragma once

#include <cstdint>
#include <deque>

// What the queue needs of the transport that owns it.
class PacketQueueOwner {
public:
    virtual ~PacketQueueOwner() = default;
    // Sends one datagram (sequence number 255 = none). 1 sent; -35 would block; 0 failed or the
    // packet was taken off the queue instead of being sent.
    virtual int Transmit(int type, const uint8_t* data, int length, int seq, int tries) = 0;
    // The transport's millisecond clock.
    virtual uint64_t NowMs() = 0;
    // The peer's IPv4 address bytes for the resend log line; false for another family.
    virtual bool PeerIPv4(uint8_t out[4]) = 0;
    // The MTU search gave up: switch to the compatibility packet size and warn the user.
    virtual void OnMtuDiscoveryFailed(const char* text) = 0;
};

struct PacketQueueStats {
    uint64_t rttMs;  // smoothed / 8
    uint64_t rttDevMs;  // deviation / 4
    uint64_t bytesQueued;
    uint64_t bytesInFlight;
    uint64_t packetsQueued;
    uint64_t packetsInFlight;
    uint64_t lost;
    uint64_t lossPerMille;
};

class PacketQueue {
public:
    static constexpr int kSlots = 4;            // PQBUF_NUM
    static constexpr int kBufferSize = 2048;
    static constexpr int kMaxPayload = 2047;
    static constexpr int kBudget = 2045;        // in-flight budget in bytes
    static constexpr int kMaxBackoffMs = 5000;
    static constexpr int kWouldBlock = -35;

    explicit PacketQueue(PacketQueueOwner* owner);
    ~PacketQueue();
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    int Enqueue(int type, const void* data, int length);
    int Acknowledge(int seq);
    int Pump(int* nextDelay);
    void Flush();
    void Reset();
    void GetStats(PacketQueueStats* out) const;
    int PacketsPending() const { return m_packetsQueued + m_packetsInFlight; }

    // The size a packet of this payload length counts for in the byte totals.
    static int PacketSize(int length) { return (length + 43) & ~7; }

    // Read access for the transport and the tests.
    int Rto() const { return m_rto; }
    uint64_t SmoothedRtt8() const { return m_srtt; }
    uint64_t Deviation4() const { return m_rttvar; }
    int PacketsInFlight() const { return m_packetsInFlight; }
    int PacketsQueued() const { return m_packetsQueued; }
    int BytesInFlight() const { return m_bytesInFlight; }
    int BytesQueued() const { return m_bytesQueued; }
    // The slot that holds a live packet of this sequence number, or -1.
    int SlotOf(int seq) const;
    int TypeOfSeq(int seq) const;
    int SendCountOfSeq(int seq) const;

private:
    struct Slot {
        int type;
        int length;
        uint8_t* buffer;
        uint8_t seq;
        uint8_t sent;
        uint8_t active;
        uint8_t hasDeadline;
        uint64_t lastSend;
        uint64_t added;
        uint64_t deadline;
        uint64_t deadlineOrder;  // entries due at the same time leave in the order they were set
        int sendCount;
    };

    void SetDeadline(int slot, uint64_t due);
    void ClearDeadline(int slot);
    int EarliestDeadline() const;  // slot index or -1
    void NoteSend(int slot);
    int SendFirstTime(int slot, uint64_t now, bool countSend, bool* removed);
    static void Decay(int64_t& counter) { counter = counter - (counter >> 8) + 256; }

    PacketQueueOwner* m_owner;
    Slot m_slots[kSlots];
    std::deque<int> m_sendOrder;
    uint64_t m_deadlineCounter = 0;
    int m_deadlines = 0;
    int m_packetsQueued = 0;
    int m_packetsInFlight = 0;
    int m_bytesQueued = 0;
    int m_bytesInFlight = 0;
    int m_budget = kBudget;
    int m_mtuWarningGiven = 0;
    uint64_t m_srtt = 0;
    uint64_t m_rttvar = 0;
    int m_rto = 300;
    int64_t m_ackCounter = 0;
    int64_t m_sendCounter = 0;
    uint8_t m_nextSeq = 0;
    uint8_t m_prevSentSeq = 0;
    uint8_t m_havePrevSent = 0;
    uint8_t m_seqMap[255];
};
