#include "zr/net/packetqueue.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "zr/kernel/fsa_alloc.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

namespace {
using BufferPool = FSA_Alloc<PacketQueue::kBufferSize, 2>;
}

PacketQueue::PacketQueue(PacketQueueOwner* owner) : m_owner(owner) {
    for (Slot& s : m_slots) {
        std::memset(&s, 0, sizeof(s));
        s.buffer = static_cast<uint8_t*>(BufferPool::Alloc());
        s.seq = 255;
    }
    Reset();
}

PacketQueue::~PacketQueue() {
    for (Slot& s : m_slots) {
        BufferPool::Free(s.buffer);
        s.buffer = nullptr;
    }
}

void PacketQueue::Reset() {
    m_sendOrder.clear();
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = m_slots[i];
        s.active = 0;
        s.sent = 0;
        s.seq = 255;
        s.hasDeadline = 0;
    }
    m_deadlines = 0;
    m_packetsQueued = m_packetsInFlight = 0;
    m_bytesQueued = m_bytesInFlight = 0;
    m_srtt = 0;
    m_rttvar = 0;
    std::memset(m_seqMap, 255, sizeof(m_seqMap));
}

int PacketQueue::SlotOf(int seq) const {
    if (seq < 0 || seq > 254) return -1;
    const int i = m_seqMap[seq];
    if (i >= kSlots || !m_slots[i].active) return -1;
    return i;
}

int PacketQueue::TypeOfSeq(int seq) const {
    const int i = SlotOf(seq);
    return i < 0 ? -1 : m_slots[i].type;
}

int PacketQueue::SendCountOfSeq(int seq) const {
    const int i = SlotOf(seq);
    return i < 0 ? -1 : m_slots[i].sendCount;
}

int PacketQueue::Enqueue(int type, const void* data, int length) {
    if (m_packetsQueued + m_packetsInFlight > 3) {
        std::printf("packets queued: %d\n", m_packetsQueued);
        std::printf("packets pipelined: %d\n", m_packetsInFlight);
        std::printf("dropping packet type %d len %d, sorry\n", type, length);
        return -1;
    }
    if (length > kMaxPayload) length = kMaxPayload;
    const int seq = m_nextSeq;
    m_nextSeq = m_nextSeq >= 254 ? 0 : uint8_t(m_nextSeq + 1);

    int slot = -1;
    for (int k = 0; k < kSlots; ++k) {
        const int i = (seq + k) % kSlots;
        if (!m_slots[i].active) {
            slot = i;
            break;
        }
    }
    ZRASSERT(slot >= 0);
    Slot& s = m_slots[slot];
    m_seqMap[seq] = uint8_t(slot);
    s.type = type;
    if (length <= 0 || data == nullptr) {
        s.length = 0;
    } else {
        s.length = length;
        std::memcpy(s.buffer, data, size_t(length));
    }
    s.seq = uint8_t(seq);
    s.sent = 0;
    s.sendCount = 0;
    s.active = 1;
    s.hasDeadline = 0;
    s.added = m_owner->NowMs();
    m_sendOrder.push_back(slot);
    m_bytesQueued += PacketSize(s.length);
    m_packetsQueued += 1;
    return seq;
}

void PacketQueue::SetDeadline(int slot, uint64_t due) {
    Slot& s = m_slots[slot];
    if (!s.hasDeadline) m_deadlines += 1;
    s.hasDeadline = 1;
    s.deadline = due;
    s.deadlineOrder = m_deadlineCounter++;
}

void PacketQueue::ClearDeadline(int slot) {
    Slot& s = m_slots[slot];
    if (s.hasDeadline) m_deadlines -= 1;
    s.hasDeadline = 0;
}

int PacketQueue::EarliestDeadline() const {
    int best = -1;
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = m_slots[i];
        if (!s.hasDeadline) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const Slot& b = m_slots[best];
        const int64_t d = int64_t(s.deadline - b.deadline);
        if (d < 0 || (d == 0 && s.deadlineOrder < b.deadlineOrder)) best = i;
    }
    return best;
}

int PacketQueue::Acknowledge(int seq) {
    Decay(m_ackCounter);
    ZRASSERT(seq != 255);
    if (seq < 0 || seq > 254) return m_packetsInFlight;
    const int i = m_seqMap[seq];
    if (i == 255) return m_packetsInFlight;
    ZRASSERT(i < kSlots);
    Slot& s = m_slots[i];
    if (!s.active || !s.sent || s.seq != seq) return m_packetsInFlight;

    ClearDeadline(i);
    m_bytesInFlight -= PacketSize(s.length);
    m_packetsInFlight -= 1;
    ZRASSERT(m_packetsInFlight >= 0);
    if (m_packetsInFlight == 0 && m_packetsQueued == 0) ZRASSERT(m_bytesInFlight == 0);

    if (s.sendCount == 1) {
        const uint64_t r = m_owner->NowMs() - s.lastSend;
        if (m_srtt == 0) {
            m_srtt = 8 * r;
            m_rttvar = r;
        } else {
            const int64_t err = int64_t(r) - int64_t(m_srtt / 8);
            m_srtt = uint64_t(int64_t(m_srtt) + err);
            const int64_t aerr = err < 0 ? -err : err;
            m_rttvar = uint64_t(int64_t(m_rttvar) + aerr - int64_t(m_rttvar / 4));
        }
        m_rto = int(m_srtt / 8 + m_rttvar);
        if (m_rto < 3) m_rto = 3;
    } else if (s.sendCount > 1 && m_srtt == 0) {
        // Before the first sample every resent packet doubles the time-out, up to the cap
        // of the resend backoff (an unbounded doubling overflows after some 22 rounds).
        m_rto = m_rto > kMaxBackoffMs / 2 ? kMaxBackoffMs : m_rto * 2;
    }
    s.active = 0;
    s.sent = 0;
    s.seq = 255;
    m_seqMap[seq] = 255;
    return m_packetsInFlight;
}

void PacketQueue::NoteSend(int slot) {
    const Slot& s = m_slots[slot];
    if (m_havePrevSent) {
        const int diff = int(int8_t(uint8_t(s.seq - m_prevSentSeq)));
        if (diff >= 67 || diff <= -67) {
            const int prevSlot = m_seqMap[m_prevSentSeq] < kSlots ? m_seqMap[m_prevSentSeq] : -1;
            if (prevSlot >= 0) {
                const Slot& p = m_slots[prevSlot];
                std::printf(
                    "wtf?  I just sent seq %d(%d;try#%d;%c%c len %d) after "
                    "%d(%d;try#%d;%c%c len %d).\n",
                    s.seq, slot, s.sendCount, s.active ? 'A' : 'a', s.sent ? 'S' : 's', s.length,
                    m_prevSentSeq, prevSlot, p.sendCount, p.active ? 'A' : 'a',
                    p.sent ? 'S' : 's', p.length);
            } else {
                std::printf("wtf?  I just sent seq %d(%d;try#%d;%c%c len %d) after %d(purged).\n",
                            s.seq, slot, s.sendCount, s.active ? 'A' : 'a', s.sent ? 'S' : 's',
                            s.length, m_prevSentSeq);
            }
        }
    }
    m_prevSentSeq = s.seq;
    m_havePrevSent = 1;
}

int PacketQueue::Pump(int* nextDelay) {
    const uint64_t now = m_owner->NowMs();
    int delay = 0;

    // Resends of everything due.
    for (;;) {
        const int i = EarliestDeadline();
        if (i < 0 || int64_t(m_slots[i].deadline - now) > 0) break;
        Slot& s = m_slots[i];
        ClearDeadline(i);
        ZRASSERT(m_packetsInFlight > 0);
        if (s.active) {
            s.sendCount += 1;
            s.lastSend = now;
            NoteSend(i);
            const int seq = s.seq;
            const int r = m_owner->Transmit(s.type, s.buffer, s.length, seq, s.sendCount);
            const bool removed = !s.active || s.seq != seq;
            if (removed) continue;  // an MTU probe given up: nothing was sent
            {
                int shift = s.sendCount - 1;
                if (shift > 10) shift = 10;
                int64_t wait = int64_t(m_rto) << shift;
                if (wait > kMaxBackoffMs) wait = kMaxBackoffMs;
                SetDeadline(i, now + uint64_t(wait));
                if (delay == 0 || delay > wait) delay = int(wait);
                uint8_t a[4];
                if (m_owner->PeerIPv4(a)) {
                    LogPrintfLevel(4,
                                   "resending seq %d (try #%d rtt %d+/-%d rto %d curtime %lu) "
                                   "%d.%d.%d.%d\n",
                                   seq, s.sendCount, int(m_srtt / 8), int(m_rttvar / 4), m_rto,
                                   (unsigned long)now, a[0], a[1], a[2], a[3]);
                }
                // Only a would-block is a failed send; a packet the system refused for another
                // reason counts as sent and lost, so a lasting error cannot spin the loop.
                if (r == kWouldBlock) {
                    if (nextDelay) *nextDelay = delay;
                    return kWouldBlock;
                }
            }
            Decay(m_sendCounter);
        } else if (s.type == 250 && !m_mtuWarningGiven) {
            // A probe's entry outlived its packet: the search is given up.
            m_mtuWarningGiven = 1;
            char text[512];
            std::snprintf(text, sizeof(text),
                          "Warning: Network MTU discovery failed. Using compatibility mode. "
                          "(i=%d, len=%d, type=%d, sent=%d, seq=%d, curtime=%u, timesent=%u, "
                          "timeadded=%u, resendctr=%d)",
                          i, s.length, 250, int(s.sent), int(s.seq), unsigned(now),
                          unsigned(s.lastSend), unsigned(s.added), s.sendCount);
            m_owner->OnMtuDiscoveryFailed(text);
        }
    }
    {
        const int e = EarliestDeadline();
        if (e >= 0) delay = int(int64_t(m_slots[e].deadline - now));
    }
    if (nextDelay) *nextDelay = delay;

    int room = m_budget - m_bytesInFlight;
    if (room <= 40) return 0;

    // First sends, oldest first.
    while (!m_sendOrder.empty()) {
        const int i = m_sendOrder.front();
        Slot& s = m_slots[i];
        ZRASSERT(s.active && !s.sent);
        // The packet 64 numbers back must have been acknowledged. Numbers run 0 to 254, so 64
        // back of 10 is 201. Counted modulo 256 the look-up never names 191: a packet of that
        // number lost again and again let the numbers wrap round to it while it was still in
        // flight, and the receiver took the new packet for a repeat of the old one.
        const int back = (s.seq + 255 - 64) % 255;
        {
            const int j = m_seqMap[back];
            if (j < kSlots && m_slots[j].active && m_slots[j].seq == back) break;
        }
        const int size = PacketSize(s.length);
        bool removed = false;
        if (SendFirstTime(i, now, true, &removed) == kWouldBlock) {
            // still at the head of the send order
            if (nextDelay) *nextDelay = delay;
            return kWouldBlock;
        }
        Decay(m_sendCounter);
        room -= size;
        if (!removed) {
            SetDeadline(i, now + uint64_t(m_rto));
            if (delay == 0 || delay > m_rto) delay = m_rto;
        }
        if (nextDelay) *nextDelay = delay;
        if (room < 41 || m_packetsInFlight > 2) return 0;
    }
    if (nextDelay) *nextDelay = delay;
    if (m_packetsInFlight > 2 || m_packetsQueued > 0) return 0;
    if (room >= 511) return room < 681 ? room : 681;
    return 0;
}

// Moves the packet at the head of the send order into flight and sends it for the first time.
// On kWouldBlock nothing has changed and it stays at the head. Otherwise it has left the send
// order (the answer is 0), and *removed tells whether the transmit itself released the packet
// (an acknowledgement or a reset arriving during the call).
int PacketQueue::SendFirstTime(int i, uint64_t now, bool countSend, bool* removed) {
    Slot& s = m_slots[i];
    const int size = PacketSize(s.length);
    m_bytesQueued -= size;
    m_packetsQueued -= 1;
    m_bytesInFlight += size;
    m_packetsInFlight += 1;
    const int prevCount = s.sendCount;
    s.sent = 1;
    s.lastSend = now;
    s.sendCount = 1;
    if (countSend) NoteSend(i);
    const int seq = s.seq;
    const int r = (countSend && s.length < 0)
                      ? kWouldBlock
                      : m_owner->Transmit(s.type, s.buffer, s.length, seq, 1);
    *removed = !s.active || s.seq != seq;
    if (!*removed && r == kWouldBlock) {
        m_bytesInFlight -= size;
        m_packetsInFlight -= 1;
        m_bytesQueued += size;
        m_packetsQueued += 1;
        s.sent = 0;
        s.sendCount = prevCount;
        return kWouldBlock;
    }
    // The transmit may have added packets (a new probe); this slot is still the head.
    for (auto it = m_sendOrder.begin(); it != m_sendOrder.end(); ++it) {
        if (*it == i) {
            m_sendOrder.erase(it);
            break;
        }
    }
    return 0;
}

void PacketQueue::Flush() {
    const uint64_t now = m_owner->NowMs();
    uint64_t due = now + 100;
    while (!m_sendOrder.empty()) {
        const int i = m_sendOrder.front();
        bool removed = false;
        if (SendFirstTime(i, now, false, &removed) == kWouldBlock) return;
        if (!removed) {
            SetDeadline(i, due);
            due += 50;
        }
    }
}

void PacketQueue::GetStats(PacketQueueStats* out) const {
    out->rttMs = m_srtt / 8;
    out->rttDevMs = m_rttvar / 4;
    out->bytesQueued = uint64_t(m_bytesQueued);
    out->bytesInFlight = uint64_t(m_bytesInFlight);
    out->packetsQueued = uint64_t(m_packetsQueued);
    out->packetsInFlight = uint64_t(m_packetsInFlight);
    const int64_t sent = m_sendCounter / 256;
    const int64_t acked = m_ackCounter / 256;
    int64_t lost = sent - acked - m_packetsInFlight;
    if (lost < 0) lost = 0;
    out->lost = uint64_t(lost);
    out->lossPerMille = sent > 0 ? uint64_t(lost * 1000 / sent) : 0;
}
