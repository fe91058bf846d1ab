/*
 * Turns game traffic into bit-packed records and back. The Put functions write single records,
 * while FragmentWriter spreads one record over several packets, a piece per fragment. On the way
 * in, RecordDecoder::Process walks a packet and hands what it reads to the recorder and the
 * receiver; Fragment collects pieces by group id and feeds the rebuilt bits back into Process.
 * Both directions must agree on the order of the fields and on the code table of each. The bit
 * helpers carry the error handling: a damaged packet field moves the position to the end, which
 * stops the walk.
 */
#include "whxmnet/records.h"

#include <algorithm>
#include <vector>

#include "whxmnet/networkif.h"
#include "whxmnet/complaint.h"
#include "zr/kernel/zrlog.h"

namespace whxm {

// ---------------------------------------------------------------------------------------------
// Bit positions

int64_t ReadBitPosition(const EncodeBuffer& buf) {
    // While reading, m_bit counts down from 7, so m_ptr 2 with m_bit 5 means 16 + 2 = 18 bits
    // read.
    return static_cast<int64_t>(buf.m_ptr) * 8 + (7 - buf.m_bit);
}

int64_t ReadBitsLeft(const EncodeBuffer& buf) {
    // A read can carry the position past the last valid bit; that counts as nothing left, not as a
    // negative number.
    const int64_t left = static_cast<int64_t>(buf.GetBitLength()) - ReadBitPosition(buf);
    return left > 0 ? left : 0;
}

void ReadToEnd(EncodeBuffer& buf) {
    buf.m_ptr = buf.m_len;
    buf.m_bit = 7;
}

int64_t WriteBitPosition(const EncodeBuffer& buf) {
    // While writing, m_bit counts up, so m_ptr 2 with m_bit 5 means 21 bits written. The read and
    // write helpers are not interchangeable.
    return static_cast<int64_t>(buf.m_ptr) * 8 + buf.m_bit;
}

// Reads a length in bits and then copies that many bits into a new buffer, rewound for reading.
// The caller owns the holder and must release it. On a length that does not fit the rest of the
// packet the answer is null and buf stands at its end, because the start of the next record can no
// longer be known.
RefCountHolder* ReadPacketField(EncodeBuffer& buf, int tbl) {
    uint16_t bits = 0;
    if (ReadBitsLeft(buf) <= 0 || !buf.GetUInt16(&bits, tbl) || ReadBitPosition(buf) > buf.GetBitLength() ||
        bits > ReadBitsLeft(buf)) {
        ReadToEnd(buf);
        return nullptr;
    }
    const int bytes = (bits + 7) / 8;
    RefCountHolder* holder = NewEncodeBufferRef(bytes + 2);
    EncodeBuffer* out = holder->m_buf;
    out->BeginWrite();
    // An empty field must skip this call: Fragment passes a count of zero to take over a whole
    // buffer.
    if (bits > 0) out->Concatenate(buf, static_cast<int>(ReadBitPosition(buf)), bits);
    out->EndWrite();
    // The copy works from an offset, so the position is moved by hand. From bit 21 a 13-bit field
    // ends at 34, which gives m_ptr 4 and m_bit 7 - 2 = 5.
    const int64_t pos = ReadBitPosition(buf) + bits;
    buf.m_ptr = static_cast<int32_t>(pos >> 3);
    buf.m_bit = 7 - static_cast<int32_t>(pos & 7);
    out->BeginRead();
    return holder;
}

// ---------------------------------------------------------------------------------------------
// Records the client sends

namespace {

// A missing packet still needs its length field, or the reader would take the following bits for
// one.
void PutPacketOrEmpty(EncodeBuffer& out, const EncodeBuffer* packet, int tbl) {
    if (packet)
        out.PutPacket(*packet, tbl);
    else
        out.PutEmptyPacket(tbl);
}

}  // namespace

// Sent records name no sending user. The received forms that Process reads begin with a user id
// instead, so the decoder cannot be fed what these functions write.
void PutGameEventRecord(EncodeBuffer& out, uint32_t target, const EncodeBuffer* event) {
    out.PutSymbol(kRecGameEvent, enctbl::EVENT);
    out.PutUInt32(target, enctbl::SCOPE);
    PutPacketOrEmpty(out, event, enctbl::GESIZE);
}

void PutObjectAddRecord(EncodeBuffer& out, uint16_t objectId, uint16_t objectType, const EncodeBuffer* state) {
    out.PutSymbol(kRecObjectAdd, enctbl::EVENT);
    out.PutUInt16(objectId, enctbl::OID);
    out.PutUInt16(objectType, enctbl::OTYPE);
    PutPacketOrEmpty(out, state, enctbl::STATESIZE);
}

void PutObjectRemoveRecord(EncodeBuffer& out, uint16_t objectId) {
    out.PutSymbol(kRecObjectRemove, enctbl::EVENT);
    out.PutUInt16(objectId, enctbl::OID);
}

void PutObjectUpdateRecord(EncodeBuffer& out, uint16_t objectId, const EncodeBuffer* state) {
    out.PutSymbol(kRecObjectUpdate, enctbl::EVENT);
    out.PutUInt16(objectId, enctbl::OID);
    PutPacketOrEmpty(out, state, enctbl::STATESIZE);
}

// Uses the SR tables, while Process reads server messages with the SN tables; the two directions
// are coded apart.
void PutServerMessageRecord(EncodeBuffer& out, uint8_t kind, const EncodeBuffer* body) {
    out.PutSymbol(kRecServerMessage, enctbl::EVENT);
    out.PutUInt8(kind, enctbl::SRTYPE);
    PutPacketOrEmpty(out, body, enctbl::SRSIZE);
}

// Process returns at this mark, so nothing written after it in the same buffer is read.
void PutEndOfPacket(EncodeBuffer& out) { out.PutSymbol(kRecEndOfPacket, enctbl::EVENT); }

// ---------------------------------------------------------------------------------------------
// Recording

void DemoRecorder::Int(int32_t value) {
    // Written byte by byte, lowest first, so the recording is the same on any machine: 258 becomes
    // 2, 1, 0, 0.
    const uint32_t v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    fwrite(bytes, 1, 4, m_stream);
}

// Starts an entry with three integers: direction (2 sent, 1 received), the game time or 0 without
// a time source, and the record type. The type decides which fields follow, as the entry holds no
// total length.
void DemoRecorder::Begin(int direction, int kind) {
    Int(direction);
    Int(m_gameTime ? m_gameTime() : 0);
    Int(kind);
}

// The count is in bits but the data is in whole bytes: 13 bits give a count of 13 and 2 bytes. A
// null packet is stored as a count of 0.
void DemoRecorder::Packet(const EncodeBuffer* packet) {
    const int bits = packet ? packet->GetBitLength() : 0;
    Int(bits);
    if (bits > 0) fwrite(packet->GetData(), 1, static_cast<size_t>((bits + 7) / 8), m_stream);
}

// Without a stream nothing is recorded. The test belongs in each public method, because Begin, Int
// and Packet write unchecked. With a 13-bit state this entry takes 12 + 12 + 4 + 2 = 30 bytes.
void DemoRecorder::SentAdd(int node, int object, int type, const EncodeBuffer* state) {
    if (!m_stream) return;
    Begin(2, kRecObjectAdd);
    Int(node);
    Int(object);
    Int(type);
    Packet(state);
}

void DemoRecorder::SentRemove(int node, int object) {
    if (!m_stream) return;
    Begin(2, kRecObjectRemove);
    Int(node);
    Int(object);
}

void DemoRecorder::SentUpdate(int node, int object, const EncodeBuffer* state) {
    if (!m_stream) return;
    Begin(2, kRecObjectUpdate);
    Int(node);
    Int(object);
    Packet(state);
}

// The received entries differ from the sent ones in direction and in naming the user where those
// name the node.
void DemoRecorder::ReceivedGameEvent(int source, const EncodeBuffer* event) {
    if (!m_stream) return;
    Begin(1, kRecGameEvent);
    Int(source);
    Packet(event);
}

void DemoRecorder::ReceivedAdd(int user, int object, int type, const EncodeBuffer* state) {
    if (!m_stream) return;
    Begin(1, kRecObjectAdd);
    Int(user);
    Int(object);
    Int(type);
    Packet(state);
}

void DemoRecorder::ReceivedRemove(int user, int object) {
    if (!m_stream) return;
    Begin(1, kRecObjectRemove);
    Int(user);
    Int(object);
}

void DemoRecorder::ReceivedUpdate(int user, int object, const EncodeBuffer* state) {
    if (!m_stream) return;
    Begin(1, kRecObjectUpdate);
    Int(user);
    Int(object);
    Packet(state);
}

// ---------------------------------------------------------------------------------------------
// Decoding

namespace {

// Releases a packet holder at the end of the scope.
struct HolderGuard {
    // Null when the packet field was truncated; the callers test it before they use buf().
    RefCountHolder* h;
    explicit HolderGuard(RefCountHolder* holder) : h(holder) {}
    ~HolderGuard() {
        if (h) h->Release();
    }
    // A copy would release the same reference twice.
    HolderGuard(const HolderGuard&) = delete;
    HolderGuard& operator=(const HolderGuard&) = delete;
    // The buffer is borrowed from the guard, so a receiver may use it during the call but must not
    // keep the pointer.
    EncodeBuffer* buf() const { return h ? h->m_buf : nullptr; }
};

}  // namespace

RecordDecoder::~RecordDecoder() { Clear(); }

// Releases the parts but leaves the group in the map with its flags and pending count, which a
// dropped group needs to run to its end. The capacity taken off m_heldBytes must be measured as
// Fragment measured it when adding.
void RecordDecoder::FreeGroup(Group& group) {
    for (auto& part : group.parts) {
        m_heldBytes -= part.second->m_buf->GetCapacity();
        part.second->Release();
    }
    group.parts.clear();
    group.bytes = 0;
}

// An id without a group is a normal case: Fragment also calls this for an id that may never have
// been used.
void RecordDecoder::EraseGroup(uint8_t id) {
    auto it = m_groups.find(id);
    if (it == m_groups.end()) return;
    FreeGroup(it->second);
    m_groups.erase(it);
}

void RecordDecoder::Clear() {
    for (auto& g : m_groups) FreeGroup(g.second);
    m_groups.clear();
    m_heldBytes = 0;
}

// Reads records until the bits run out or the end mark comes. depth counts how many rebuilt
// records enclose this one; it grows only by way of Fragment.
void RecordDecoder::Process(EncodeBuffer& buf, int depth) {
    buf.BeginRead();
    while (ReadBitsLeft(buf) > 0) {
        uint8_t raw = 0;
        // A type whose code runs into the unused bits of the last byte is no record.
        if (!buf.GetSymbol(&raw, enctbl::EVENT) || ReadBitPosition(buf) > buf.GetBitLength()) break;
        // Types are compared as signed bytes, so a raw 255 becomes -1.
        const int type = static_cast<int8_t>(raw);
        switch (type) {
        case kRecEndOfPacket:
            // Ends this buffer only. Inside a rebuilt record, the packet that brought the last
            // fragment is read on.
            return;
        case kRecGameEvent: {
            const uint16_t source = buf.GetUInt16(enctbl::UID);
            HolderGuard event(ReadPacketField(buf, enctbl::GESIZE));
            // On a null holder the break leaves just the switch; the loop ends as well because
            // ReadPacketField has moved to the end of the packet.
            if (!event.h) {
                LogComplaint("weird: truncated game event\n");
                break;
            }
            // Recording comes first, so whatever the receiver sends in answer is recorded after
            // its cause. It also works with no receiver set.
            if (m_recorder) m_recorder->ReceivedGameEvent(source, event.buf());
            if (m_receiver) m_receiver->GameEvent(event.buf(), source, 0);
            break;
        }
        case kRecObjectAdd: {
            const uint16_t user = buf.GetUInt16(enctbl::UID);
            const uint16_t object = buf.GetUInt16(enctbl::OID);
            const uint16_t otype = buf.GetUInt16(enctbl::OTYPE);
            HolderGuard state(ReadPacketField(buf, enctbl::STATESIZE));
            if (!state.h) {
                LogComplaint("weird: truncated ObjectAdd\n");
                break;
            }
            if (m_recorder) m_recorder->ReceivedAdd(user, object, otype, state.buf());
            if (m_receiver) m_receiver->ObjectAdd(user, object, otype, state.buf());
            break;
        }
        case kRecObjectRemove: {
            const uint16_t user = buf.GetUInt16(enctbl::UID);
            const uint16_t object = buf.GetUInt16(enctbl::OID);
            if (m_recorder) m_recorder->ReceivedRemove(user, object);
            if (m_receiver) m_receiver->ObjectRemove(user, object);
            break;
        }
        case kRecObjectUpdate: {
            const uint16_t user = buf.GetUInt16(enctbl::UID);
            const uint16_t object = buf.GetUInt16(enctbl::OID);
            HolderGuard state(ReadPacketField(buf, enctbl::STATESIZE));
            if (!state.h) {
                LogComplaint("weird: truncated ObjectUpdate\n");
                break;
            }
            if (m_recorder) m_recorder->ReceivedUpdate(user, object, state.buf());
            if (m_receiver) m_receiver->ObjectUpdate(user, object, state.buf());
            break;
        }
        case kRecUserAdd: {
            const uint16_t user = buf.GetUInt16(enctbl::UID);
            const uint32_t value = buf.GetUInt32(enctbl::NONE);
            HolderGuard packet(ReadPacketField(buf, enctbl::STATESIZE));
            if (!packet.h) {
                LogComplaint("weird: truncated UserAdd\n");
                break;
            }
            if (m_receiver) m_receiver->UserAdd(user, value, packet.buf());
            break;
        }
        case kRecUserRemove: {
            const uint16_t user = buf.GetUInt16(enctbl::UID);
            if (m_receiver) m_receiver->UserRemove(user);
            break;
        }
        case kRecUserUpdate: {
            const uint16_t user = buf.GetUInt16(enctbl::UID);
            HolderGuard packet(ReadPacketField(buf, enctbl::STATESIZE));
            if (!packet.h) {
                LogComplaint("weird: truncated UserUpdate\n");
                break;
            }
            if (m_receiver) m_receiver->UserUpdate(user, packet.buf());
            break;
        }
        case kRecServerMessage: {
            const uint8_t kind = buf.GetUInt8(enctbl::SNTYPE);
            HolderGuard body(ReadPacketField(buf, enctbl::SNSIZE));
            if (!body.h) {
                LogComplaint("weird: truncated server message\n");
                break;
            }
            if (m_receiver) m_receiver->ServerNotify(kind, body.buf());
            break;
        }
        case kRecLoginReply: {
            HolderGuard body(ReadPacketField(buf, enctbl::SNSIZE));
            // A truncated or oversized reply is not delivered.
            if (body.h && body.buf()->GetLength() <= kLoginBufferSize && m_loginReply) m_loginReply(*body.buf());
            break;
        }
        case kRecFragment:
            Fragment(buf, depth);
            break;
        default:
            LogComplaint("weird: unknown type(%d) inside packet\n", type);
            break;
        }
    }
}

// A fragment is a group id and an index. Index 1 and up carries a piece of the record; index 0
// closes the group and carries the number of pieces instead. They may arrive in any order, since
// the group is finished by count.
void RecordDecoder::Fragment(EncodeBuffer& buf, int depth) {
    uint8_t id = 0;
    uint16_t index = 0;
    if (!buf.GetSymbol(&id, enctbl::NONE) || !buf.GetUInt16(&index, enctbl::NONE)) {
        LogComplaint("weird: truncated fragment\n");
        ReadToEnd(buf);
        return;
    }

    RefCountHolder* part = nullptr;
    uint16_t count = 0;
    // From here on this function owns part: each way out must release it or leave it in the group.
    if (index != 0) {
        part = ReadPacketField(buf, enctbl::GESIZE);
        if (!part) {
            LogComplaint("weird: truncated fragment\n");
            return;
        }
    } else if (!buf.GetUInt16(&count, enctbl::NONE)) {
        LogComplaint("weird: truncated fragment\n");
        ReadToEnd(buf);
        return;
    }

    auto it = m_groups.find(id);
    if (it == m_groups.end()) {
        // Only a new group can be refused here; groups already begun go on collecting at the
        // limit.
        if (static_cast<int>(m_groups.size()) >= kMaxGroups) {
            LogComplaint("weird: too many fragment groups in flight, fragment of group %d dropped\n", id);
            if (part) part->Release();
            return;
        }
        it = m_groups.emplace(id, Group{}).first;
    }
    Group& group = it->second;

    if (index != 0) {
        // A repeated piece must not reach the pending count, or the group would seem complete with
        // another piece still missing.
        if (group.parts.count(index) != 0) {
            LogComplaint("weird: duplicate fragment %d of group %d\n", index, id);
            part->Release();
            return;
        }
        // Limits are checked against buffer capacity, the memory really held, and not against the
        // bits in use.
        const int64_t bytes = part->m_buf->GetCapacity();
        if (!group.dropped &&
            (group.bytes + bytes > kMaxGroupBytes || m_heldBytes + bytes > kMaxTotalBytes)) {
            LogComplaint("weird: fragment group %d too large, dropped\n", id);
            FreeGroup(group);
            group.dropped = true;
        }
        if (group.dropped) {
            // Counted so the group still completes, but not kept.
            part->Release();
        } else {
            group.parts.emplace(index, part);
            group.bytes += bytes;
            m_heldBytes += bytes;
            group.totalBits += part->m_buf->GetBitLength();
        }
        // Pieces count up and the closing fragment subtracts their total. Pieces 1 and 3 followed
        // by a closing count of 3 give 2 - 3 = -1; piece 2 then brings it to 0.
        ++group.pending;
    } else {
        if (group.closed) {
            LogComplaint("weird: duplicate closing fragment of group %d\n", id);
            return;
        }
        group.closed = true;
        group.pending -= count;
    }

    if (group.pending != 0 || !group.closed) return;

    // Every fragment is here: rebuild the record, forget the group and the one 128 ids away.
    std::unique_ptr<BufferedEncodeBuffer> whole;
    // The keys are sorted and unique, so first 1 and last equal to the number of parts means no
    // gap. Parts 1, 2 and 4 fail, as 4 is not 3.
    const bool complete = !group.dropped && (group.parts.empty() || (group.parts.begin()->first == 1 &&
                                                                   group.parts.rbegin()->first == group.parts.size()));
    if (!group.dropped && !complete) LogComplaint("weird: fragment group %d has a gap, dropped\n", id);
    if (complete) {
        whole = std::make_unique<BufferedEncodeBuffer>(static_cast<int>((group.totalBits + 7) / 8 + 16));
        whole->BeginWrite();
        // The map yields the pieces by index, whatever their order of arrival. The length check
        // below confirms that each was taken whole.
        for (auto& p : group.parts) whole->Concatenate(*p.second->m_buf, 0, 0);
        whole->EndWrite();
        if (whole->GetBitLength() != group.totalBits) whole.reset();
    }
    // Must come before Process, which can meet further fragments and change m_groups. The group
    // reference is dead from here on.
    EraseGroup(id);
    // Ids wrap at 256, so 200 clears 72. A group left incomplete there is removed long before its
    // id comes round again and would mix old pieces with new.
    EraseGroup(static_cast<uint8_t>(id + 128));
    if (!whole) return;
    // Process and Fragment call each other, so without this limit fragments packed within
    // fragments could use up the stack.
    if (depth >= kMaxNesting) {
        LogComplaint("weird: fragments nested too deep, group %d dropped\n", id);
        return;
    }
    Process(*whole, depth + 1);
}

// ---------------------------------------------------------------------------------------------
// Writing fragments

FragmentWriter::FragmentWriter() : m_source(32) {}

// Goes back to group 0 as well, which Start does not: there the number runs on so that successive
// records get different ids.
void FragmentWriter::Reset() {
    m_position = 0;
    m_index = 0;
    m_group = 0;
    m_started = false;
}

void FragmentWriter::Start(const EncodeBuffer& record) {
    // Copied because Write works through the record over several calls. Start the next record
    // after the last one is closed; the group number moves on only in Close, and an early start
    // would put pieces of two records under one id.
    m_source.Copy(record);
    m_position = 0;
    m_index = 0;
    m_started = true;
}

// Write has already put the type and group id; this adds index 0 and the number of pieces, the
// form that Fragment takes as closing.
void FragmentWriter::Close(EncodeBuffer& out) {
    out.PutUInt16(0, enctbl::NONE);
    out.PutUInt16(static_cast<uint16_t>(m_index), enctbl::NONE);
    m_position = 0;
    m_index = 0;
    m_started = false;
    ++m_group;
}

// Fills out with fragments as far as capacityBits, counted from the start of out. The answer says
// whether anything was written, not whether the record is finished: what remains goes into the
// next packet by calling again.
bool FragmentWriter::Write(EncodeBuffer& out, int64_t capacityBits) {
    bool wrote = false;
    const int64_t total = m_source.GetBitLength();
    while (m_started) {
        // Tested before the header, so a fragment is not begun without room to go on with it.
        if (capacityBits - WriteBitPosition(out) < kMinRoomBits) break;
        out.PutSymbol(kRecFragment, enctbl::EVENT);
        out.PutUInt8(m_group, enctbl::NONE);
        wrote = true;
        // Closing takes a round of its own. If the last piece filled the packet, the closing
        // fragment goes out with the next call.
        if (m_position >= total) {
            Close(out);
            break;
        }
        if (m_index >= kMaxIndex) {
            LogPrintf("do_fragment error: Fragment limit exceeded!  Truncating %d-bit packet to %d bits...\n",
                      static_cast<int>(total), static_cast<int>(m_position));
            Close(out);
            break;
        }
        ++m_index;
        out.PutUInt16(static_cast<uint16_t>(m_index), enctbl::NONE);
        // Part of the room is kept back, as the length field is still to be written. With 400 bits
        // left to send, a capacity of 800 and 500 already written, the piece gets 800 - 500 - 32 =
        // 268 bits.
        int64_t n = std::min<int64_t>(total - m_position, capacityBits - WriteBitPosition(out) - 32);
        if (n < 0) n = 0;
        // The length travels as a 16-bit number, so this is the longest piece it can describe.
        if (n > 65535) n = 65535;
        out.PutUInt16(static_cast<uint16_t>(n), enctbl::GESIZE);
        if (n > 0) out.Concatenate(m_source, static_cast<int>(m_position), static_cast<int>(n));
        m_position += n;
    }
    return wrote;
}

}  // namespace whxm
