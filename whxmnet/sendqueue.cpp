/*
 * Encodes object changes, game events and server messages into records as they are queued, then
 * packs the waiting records into datagram bodies. New entries go in at the front of m_entries and
 * FillDatagram takes them from the back, so records leave in the order they were queued. The
 * object methods scan the waiting entries for the same id before they push. A record too long for
 * the room left moves into the caller's FragmentWriter, and no further entry is taken until that
 * writer is done.
 */
#include "whxmnet/sendqueue.h"

#include <cstdio>

#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

namespace whxm {

// Leaves the new record open for writing: the caller puts one record into it and then calls
// EndWrite. The reference survives later pushes, as each entry has its own heap block.
SendQueue::Entry& SendQueue::Push(int objectId, int kind) {
    auto entry = std::make_unique<Entry>();
    entry->objectId = objectId;
    entry->kind = kind;
    entry->record.BeginWrite();
    m_entries.push_front(std::move(entry));
    ++m_count;
    return *m_entries.front();
}

bool SendQueue::AddObject(int objectId, int objectType, const EncodeBuffer* state) {
    for (const auto& e : m_entries) {
        if (e->objectId != objectId) continue;
        if (e->kind == kUpdate) {
            LogPrintf("ack!  add after update for same object id %d?\n", objectId);
        } else if (e->kind == kRemove) {
            LogPrintf("ack!  add after remove for same object id %d?\n", objectId);
        } else if (e->kind == kAdd) {
            printf("ack!  not sending duplicate add id %d type %d\n", objectId, objectType);
            fflush(stdout);
            _ZRassert("not a duplicate add", "whxmnet/sendqueue", __LINE__);
        }
    }
    Entry& e = Push(objectId, kAdd);
    PutObjectAddRecord(e.record, static_cast<uint16_t>(objectId), static_cast<uint16_t>(objectType), state);
    e.record.EndWrite();
    return true;
}

bool SendQueue::RemoveObject(int objectId) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry& e = **it;
        if (e.objectId != objectId || (e.kind != kUpdate && e.kind != kAdd && e.kind != kRemove)) {
            ++it;
            continue;
        }
        // Waiting updates are dropped while the scan goes from newest to oldest, and the first add
        // or remove met decides the result. Add, update, remove of id 10 leaves no entry and
        // answers false.
        if (e.kind == kUpdate) {
            it = m_entries.erase(it);
            --m_count;
            continue;
        }
        if (e.kind == kAdd) {
            // The add and the remove cancel.
            m_entries.erase(it);
            --m_count;
            return false;
        }
        LogPrintf("ack!  not sending duplicate remove for obj %d\n", objectId);
        return false;
    }
    Entry& e = Push(objectId, kRemove);
    PutObjectRemoveRecord(e.record, static_cast<uint16_t>(objectId));
    e.record.EndWrite();
    return true;
}

bool SendQueue::UpdateObject(int objectId, const EncodeBuffer* state) {
    bool removeLogged = false;
    // A replaced update gives up its place: the new one is pushed as the newest entry, behind
    // records queued in between.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry& e = **it;
        if (e.objectId == objectId && e.kind == kUpdate) {
            it = m_entries.erase(it);
            --m_count;
            continue;
        }
        if (e.objectId == objectId && e.kind == kRemove && !removeLogged) {
            LogPrintf("ack!  update after remove for id %d?\n", objectId);
            removeLogged = true;
        }
        ++it;
    }
    Entry& e = Push(objectId, kUpdate);
    PutObjectUpdateRecord(e.record, static_cast<uint16_t>(objectId), state);
    e.record.EndWrite();
    return true;
}

bool SendQueue::GameEvent(uint32_t target, const EncodeBuffer* event) {
    Entry& e = Push(0, kGameEvent);
    PutGameEventRecord(e.record, target, event);
    e.record.EndWrite();
    return true;
}

bool SendQueue::ServerMessage(uint8_t kind, const EncodeBuffer* body) {
    Entry& e = Push(0, kServerMessage);
    PutServerMessageRecord(e.record, kind, body);
    e.record.EndWrite();
    return true;
}

void SendQueue::Clear() {
    m_entries.clear();
    m_count = 0;
}

int SendQueue::FillDatagram(EncodeBuffer& body, int capacityBytes, FragmentWriter& fragments) {
    const int64_t capacityBits = static_cast<int64_t>(capacityBytes) * 8;
    body.BeginWrite();
    int items = 0;
    if (fragments.Active() && fragments.Write(body, capacityBits)) ++items;
    while (!m_entries.empty() && !fragments.Active()) {
        Entry& oldest = *m_entries.back();
        const int64_t free = capacityBits - WriteBitPosition(body);
        const int64_t bits = oldest.record.GetBitLength();
        if (bits > free) {
            // With 600 bytes of room and 4700 bits used, 100 bits are free; that is under 128, so
            // the record stays queued whole for the next datagram.
            if (free < FragmentWriter::kMinRoomBits) break;
            fragments.Start(oldest.record);
            m_entries.pop_back();
            --m_count;
            fragments.Write(body, capacityBits);
            ++items;
        } else {
            body.Concatenate(oldest.record, 0, 0);
            m_entries.pop_back();
            --m_count;
            ++items;
        }
    }
    // Written without a check against capacityBits, so it may use the spare bytes that body must
    // have beyond capacityBytes.
    if (items > 0) PutEndOfPacket(body);
    body.EndWrite();
    return items;
}

}  // namespace whxm
