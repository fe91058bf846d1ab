// The client's queue of encoded records waiting for room in a datagram, with the rules that
// merge or refuse records for the same object while they wait, and the filling of one
// datagram body (whole records, or fragments of one that does not fit).
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "whxmnet/records.h"
#include "zr/encode/encodebuffer.h"

namespace whxm {

class SendQueue {
public:
    enum Kind : int { kGameEvent = 0, kAdd = 1, kRemove = 2, kUpdate = 3, kServerMessage = 8 };

    struct Entry {
        EventBuf record;
        int objectId = 0;
        int kind = 0;
    };

    // Each answers whether a record was queued.
    bool AddObject(int objectId, int objectType, const EncodeBuffer* state);
    bool RemoveObject(int objectId);
    bool UpdateObject(int objectId, const EncodeBuffer* state);
    bool GameEvent(uint32_t target, const EncodeBuffer* event);
    bool ServerMessage(uint8_t kind, const EncodeBuffer* body);

    // Fills body (a buffer of at least capacityBytes + 8 bytes, written from its start) with
    // the fragments of a record in fragmentation first, then the oldest entries, whole or
    // fragmented, and an end-of-packet record; answers the number of items written (no end
    // record when 0).
    int FillDatagram(EncodeBuffer& body, int capacityBytes, FragmentWriter& fragments);

    void Clear();
    int Count() const { return m_count; }
    bool Empty() const { return m_entries.empty(); }
    // Newest first.
    const std::list<std::unique_ptr<Entry>>& Entries() const { return m_entries; }

private:
    Entry& Push(int objectId, int kind);

    std::list<std::unique_ptr<Entry>> m_entries;  // the newest at the front
    int m_count = 0;
};

}  // namespace whxm
