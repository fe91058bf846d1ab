// The game's records: what one datagram of transport type 5 carries, in both directions, the
// fragments that carry a record too long for one datagram, and the decoder that hands every
// received record to the event receiver.
//
// Every coded value is written byte by byte through one of the code tables (zr/encode); a
// record starts with its type, one coded byte of table EVENT read as a signed value, and a
// datagram's records end with record 4.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "zr/encode/encodebuffer.h"

class EventIF;

namespace whxm {

enum RecordType : int {
    kRecGameEvent = 0,
    kRecObjectAdd = 1,
    kRecObjectRemove = 2,
    kRecObjectUpdate = 3,
    kRecEndOfPacket = 4,
    kRecUserAdd = 5,
    kRecUserRemove = 6,
    kRecUserUpdate = 7,
    kRecServerMessage = 8,
    kRecLoginReply = 9,
    kRecFragment = 10,
};

// Largest login reply body the client reads.
constexpr int kLoginBufferSize = 2047;

// ---- bit positions of a buffer being read ----
// The read position in bits from the buffer's first bit.
int64_t ReadBitPosition(const EncodeBuffer& buf);
// Valid bits left after the read position (0 at or past the end).
int64_t ReadBitsLeft(const EncodeBuffer& buf);
// Moves the read position to the end of the buffer.
void ReadToEnd(EncodeBuffer& buf);
// A packet field (16-bit bit count in tbl, then the raw bits) whose count is checked against
// the bits that remain: a new holder positioned at its first bit, or null with the read
// position at the end when the count or the bits run past the data.
RefCountHolder* ReadPacketField(EncodeBuffer& buf, int tbl);

// ---- records the client sends (the buffers are read from their start; null = empty) ----
void PutGameEventRecord(EncodeBuffer& out, uint32_t target, const EncodeBuffer* event);
void PutObjectAddRecord(EncodeBuffer& out, uint16_t objectId, uint16_t objectType, const EncodeBuffer* state);
void PutObjectRemoveRecord(EncodeBuffer& out, uint16_t objectId);
void PutObjectUpdateRecord(EncodeBuffer& out, uint16_t objectId, const EncodeBuffer* state);
void PutServerMessageRecord(EncodeBuffer& out, uint8_t kind, const EncodeBuffer* body);
void PutEndOfPacket(EncodeBuffer& out);

// The recording stream: object traffic as little-endian 32-bit integers (direction 1 received,
// 2 sent; game time; kind; fields; a packet as its bit length and its bytes).
class DemoRecorder {
public:
    using GameTimeFn = std::function<int32_t()>;

    void SetStream(FILE* stream) { m_stream = stream; }
    FILE* GetStream() const { return m_stream; }
    void SetGameTime(GameTimeFn fn) { m_gameTime = std::move(fn); }

    void SentAdd(int node, int object, int type, const EncodeBuffer* state);
    void SentRemove(int node, int object);
    void SentUpdate(int node, int object, const EncodeBuffer* state);
    void ReceivedGameEvent(int source, const EncodeBuffer* event);
    void ReceivedAdd(int user, int object, int type, const EncodeBuffer* state);
    void ReceivedRemove(int user, int object);
    void ReceivedUpdate(int user, int object, const EncodeBuffer* state);

private:
    void Begin(int direction, int kind);
    void Int(int32_t value);
    void Packet(const EncodeBuffer* packet);

    FILE* m_stream = nullptr;
    GameTimeFn m_gameTime;
};

// Reassembly of fragment groups and the decoding of received packets.
//
// Bounds: a group holds at most kMaxGroupBytes of fragment data, at most kMaxGroups groups are
// in flight, all groups together hold at most kMaxTotalBytes, and rebuilt groups that hold
// fragments again are decoded at most kMaxNesting levels deep. A group that grows past its
// bound is dropped as a whole (its later fragments are counted but not kept).
class RecordDecoder {
public:
    static constexpr int kMaxGroupBytes = 128 * 1024;
    static constexpr int kMaxGroups = 32;
    static constexpr int kMaxTotalBytes = 1024 * 1024;
    static constexpr int kMaxNesting = 4;

    using LoginReplyFn = std::function<void(EncodeBuffer& reply)>;

    RecordDecoder() = default;
    ~RecordDecoder();
    RecordDecoder(const RecordDecoder&) = delete;
    RecordDecoder& operator=(const RecordDecoder&) = delete;

    void SetReceiver(EventIF* receiver) { m_receiver = receiver; }
    void SetLoginReply(LoginReplyFn fn) { m_loginReply = std::move(fn); }
    void SetRecorder(DemoRecorder* recorder) { m_recorder = recorder; }

    // Decodes every record of buf from its first bit.
    void ProcessPacket(EncodeBuffer& buf) { Process(buf, 0); }
    // One fragment record (after its type byte) at buf's read position.
    void HandleFragment(EncodeBuffer& buf) { Fragment(buf, 0); }

    // Forgets every group.
    void Clear();

    size_t GroupCount() const { return m_groups.size(); }
    bool HasGroup(uint8_t id) const { return m_groups.count(id) != 0; }
    int64_t HeldBytes() const { return m_heldBytes; }

private:
    struct Group {
        std::map<uint16_t, RefCountHolder*> parts;
        int64_t totalBits = 0;
        int64_t bytes = 0;
        int32_t pending = 0;
        bool closed = false;
        bool dropped = false;
    };

    void Process(EncodeBuffer& buf, int depth);
    void Fragment(EncodeBuffer& buf, int depth);
    void FreeGroup(Group& group);
    void EraseGroup(uint8_t id);

    EventIF* m_receiver = nullptr;
    LoginReplyFn m_loginReply;
    DemoRecorder* m_recorder = nullptr;
    std::map<uint8_t, Group> m_groups;
    int64_t m_heldBytes = 0;
};

// The sender's side of fragmentation: one record at a time is cut into data fragments that
// fill the room of successive datagrams, then closed.
class FragmentWriter {
public:
    static constexpr int kMinRoomBits = 128;
    static constexpr int kMaxIndex = 65535;

    FragmentWriter();

    // True while a record is being fragmented (a fragment index has been used).
    bool Active() const { return m_started; }
    // Takes a copy of a record to fragment (position and index from the start).
    void Start(const EncodeBuffer& record);
    // Writes as many fragments as fit in out, whose capacity is capacityBits; answers whether
    // anything was written.
    bool Write(EncodeBuffer& out, int64_t capacityBits);

    uint8_t GroupId() const { return m_group; }
    void SetGroupId(uint8_t id) { m_group = id; }
    int Index() const { return m_index; }
    int64_t Position() const { return m_position; }
    // Clears index and position and the group id (a new connection).
    void Reset();

private:
    void Close(EncodeBuffer& out);

    EventBuf m_source;
    int64_t m_position = 0;
    int m_index = 0;
    uint8_t m_group = 0;
    bool m_started = false;
};

// The write position in bits of a buffer being written.
int64_t WriteBitPosition(const EncodeBuffer& buf);

}  // namespace whxm
