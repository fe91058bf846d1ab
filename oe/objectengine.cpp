/*
 * Runs the world of objects: it files them by identifier, steps them, tests pairs for contact and
 * passes local changes to the network peer. AdvanceTo drives each tick, first Interact for the
 * pairs, then Update for the steps. While either pass runs, additions and removals are queued, and
 * they are applied at its end, additions first. Local and remote objects have separate tables and
 * update sets, and an object in the world is held by one reference of the engine. Orphans, pending
 * additions and the update queue hold references of their own, which must be dropped when an entry
 * leaves.
 */
#include "oe/objectengine.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "oe/contactresponse.h"
#include "oe/readobb.h"
#include "whxmnet/complaint.h"
#include "whxmnet/networkif.h"
#include "zr/encode/encodebuffer.h"
#include "zr/events/eventloop.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"
#include "zr/utils/memoryreport.h"

namespace {

constexpr const char* kSource = "oe/oe";

ObjectEngine* s_engine = nullptr;

// Compares clock values across the 32-bit wrap by the sign of their difference: a now of
// -2147483648 is one millisecond after a then of 2147483647. It holds while the two are less than
// 2^31 ms apart. Equal times are not after.
bool After(int32_t now, int32_t then)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then)) > 0;
}

}  // namespace

// Durations in microseconds of the latest Update and Interact; each pass overwrites its own four.
int64_t g_oeRemoteStepUs = 0, g_oeLocalStepUs = 0, g_oeAdditionsUs = 0, g_oeRemovalsUs = 0;
int64_t g_oePairWalkUs = 0, g_oeWorkerWaitUs = 0, g_oeResponseUs = 0, g_oeInteractListsUs = 0;

ObjectEngine* GetObjectEngine() { return s_engine; }
void SetObjectEngine(ObjectEngine* engine) { s_engine = engine; }
// Without an engine the step is 0.032 s and the time 0, so callers need no check of their own.
float OEStep() { return s_engine ? s_engine->GetStep() : 0.032f; }
int32_t OENow() { return s_engine ? s_engine->GetTime() : 0; }

std::mutex& ObjectEngineMutex()
{
    static std::mutex m;
    return m;
}

OETracker::~OETracker() = default;

// ---- ObjectHashTable ------------------------------------------------------------------------

void ObjectHashTable::Insert(Object* obj)
{
    m_objects.push_back(obj);
    m_buckets[BucketOf(obj->GetID())].push_back(std::prev(m_objects.end()));
}

Object* ObjectHashTable::Find(uint32_t id) const
{
    for (auto it : m_buckets[BucketOf(id)]) {
        Object* o = *it;
        if (o->objectid == IDObject(id) && o->nodeid == IDNode(id)) return o;
    }
    return nullptr;
}

Object* ObjectHashTable::Remove(uint32_t id)
{
    auto& bucket = m_buckets[BucketOf(id)];
    for (auto b = bucket.begin(); b != bucket.end(); ++b) {
        Object* o = **b;
        if (o->objectid == IDObject(id) && o->nodeid == IDNode(id)) {
            // The list node goes first, because the bucket entry erased next holds the only
            // iterator to it.
            m_objects.erase(*b);
            bucket.erase(b);
            return o;
        }
    }
    // A server can name any object: its bad removes are held to the complaints' limit.
    if (g_loglevel >= 1) LogComplaint("unable to remove object %d/%d\n", IDNode(id), IDObject(id));
    return nullptr;
}

// Searches every bucket by pointer, for an object whose identifier has changed since Insert and so
// no longer leads to its bucket.
void ObjectHashTable::RemoveEntry(Object* obj)
{
    for (auto& bucket : m_buckets)
        for (auto b = bucket.begin(); b != bucket.end(); ++b)
            if (**b == obj) {
                m_objects.erase(*b);
                bucket.erase(b);
                return;
            }
}

size_t ObjectHashTable::ReportMemory(MemoryReport& report, const char* name) const
{
    // Two list nodes per object: one in the object list, one in its bucket.
    size_t node = 3 * sizeof(void*);
    size_t hasher = report.Add(std::string(name) + ".hasher", sizeof(m_buckets) + m_objects.size() * node);
    return report.Add(name, sizeof(*this) + m_objects.size() * node + hasher);
}

// ---- ObjectEngine ---------------------------------------------------------------------------

ObjectEngine::ObjectEngine() = default;

ObjectEngine::~ObjectEngine()
{
    // Workers stop before anything is released, so none can still be reading an object.
    SetNumWorkerThreads(0);
    Clear();
    // Entries still queued hold their own references.
    for (PendingAdd& p : m_pendingAdd) p.obj->Release();
    m_pendingAdd.clear();
    for (Object* o : m_updateQueue) o->Release();
    m_updateQueue.clear();
    if (s_engine == this) s_engine = nullptr;
}

// The milliseconds move the clock and the seconds go to the physics; both are set here so they
// agree, 32 giving 0.032.
void ObjectEngine::SetStep(int32_t ms)
{
    m_stepMs = ms;
    m_step = static_cast<float>(ms) / 1000.0f;
}

uint64_t ObjectEngine::Micros() const { return m_usClock ? m_usClock() : GetMicroseconds(); }

// Finds an identifier unused on the node; object number 0 is never given out. On failure the id
// keeps its old object number, combined with the node.
bool ObjectEngine::AllocateObjectID(uint32_t& id, uint16_t node)
{
    uint16_t start = IDObject(id);
    const ObjectHashTable& table = IsLocalNode(node) ? m_local : m_remote;
    if (IsLocalNode(node)) {
        for (int n = 0; n < 0x10000; ++n) {
            // The 16-bit counter goes on from the last number given and wraps, so a number just
            // freed is not reused at once. 0x10000 tries visit each value once.
            uint16_t c = m_nextObjectId++;
            if (c == 0) continue;
            if (!table.Find(MakeID(node, c))) {
                id = MakeID(node, c);
                return true;
            }
        }
    } else {
        // For a remote node the search starts half the number range away from the requested one: a
        // start of 5 tries 0x8005 first, then 0x8006, and wraps round.
        uint16_t c = static_cast<uint16_t>(start + 0x7fff);
        for (int n = 0; n < 0x10000; ++n) {
            c = static_cast<uint16_t>(c + 1);
            if (c == 0) continue;
            if (!table.Find(MakeID(node, c))) {
                id = MakeID(node, c);
                return true;
            }
        }
    }
    // Every identifier of the node is taken.
    id = MakeID(node, start);
    LogPrintfLevel(1, "no free object id on node %d\n", node);
    return false;
}

bool ObjectEngine::AssignObjectID(uint32_t& id, Object* obj)
{
    return AllocateObjectID(id, obj ? obj->nodeid : m_nodeId);
}

// Takes out whatever holds the identifier, so that a table never has two objects under one. No
// removal is sent to the peer.
void ObjectEngine::ReplaceExisting(ObjectHashTable& table, ObjectSet& set, uint32_t id)
{
    Object* old = table.Find(id);
    if (!old) return;
    set.erase(old);
    table.Remove(id);
    old->LeaveWorld();
    if (m_tracker) m_tracker->ObjectRemoved(old);
    old->Release();
}

bool ObjectEngine::AddObject(Object* obj, bool networked)
{
    if (!obj) return false;
    // An object that names a parent but is not linked to it is refused, with no reference taken.
    // AddOrphan can hold it until the parent arrives.
    if (obj->parentNodeId != 0 && obj->parentObjectId != 0 && !obj->parent) return false;
    // The engine's reference is taken before ReplaceExisting runs; if the same object is added
    // again, the release there would otherwise be able to destroy it.
    obj->AddRef();

    // During a pass the tables must not change, so the object waits. A later addition of the same
    // object or identifier takes over the queued entry in its place: the old reference is dropped
    // and the new one kept, so each entry holds exactly one.
    if (m_deferAdd) {
        for (PendingAdd& p : m_pendingAdd) {
            if (p.obj == obj || p.obj->GetID() == obj->GetID()) {
                p.obj->Release();
                p.obj = obj;
                p.networked = networked;
                return true;
            }
        }
        m_pendingAdd.push_back({obj, networked});
        return true;
    }

    const uint32_t id = obj->GetID();
    if (IsLocalNode(obj->nodeid)) {
        ReplaceExisting(m_local, m_updateLocal, id);
        // Stamped with the current tick, so Update first steps the object on the next one.
        obj->time = m_now;
        m_local.Insert(obj);
        m_updateLocal.insert(obj);
        if (networked && m_peer && m_peer->IsConnected()) {
            EventBuf buf(kStateBufferBytes);
            // An object whose state is too long to send still enters the world here; only the
            // message to the peer is left out.
            if (WriteSendableState(obj, buf))
                m_peer->AddObject(obj->nodeid, obj->objectid, static_cast<int>(obj->type), &buf);
        }
    } else {
        ReplaceExisting(m_remote, m_updateRemote, id);
        obj->InvalidateCaches();
        m_remote.Insert(obj);
        m_updateRemote.insert(obj);
    }

    obj->EnterWorld();
    if (m_tracker) m_tracker->ObjectAdded(obj);

    // Attached objects that waited for this one.
    auto range = m_orphans.equal_range(id);
    // Gathered first, so that nothing AddToWorld does to m_orphans can disturb the walk.
    std::vector<Object*> waiting;
    for (auto it = range.first; it != range.second; ++it) waiting.push_back(it->second);
    size_t numtoremove = waiting.size();
    size_t numremoved = 0;
    if (numtoremove) {
        for (Object* orphan : waiting) {
            // Linking comes before AddToWorld, since AddObject refuses an object whose named
            // parent is not linked. The release afterwards drops the reference AddOrphan took.
            obj->AddChild(orphan, orphan->attachOffset, orphan->relOrientation);
            orphan->AddToWorld(networked);
            orphan->Release();
        }
        numremoved = m_orphans.erase(id);
    }
    // The counts differ if an orphan joined or left this key while the others were being added.
    if (numtoremove != numremoved) _ZRassert("numtoremove == numremoved", kSource, 1095);
    return true;
}

// Answers true if something was removed or, during a pass, if the identifier was queued, whether
// or not it exists. A duplicate in the queue is ignored.
bool ObjectEngine::RemoveObject(uint32_t id, bool notify)
{
    if (m_deferRemove) {
        for (uint32_t p : m_pendingRemove)
            if (p == id) return true;
        m_pendingRemove.push_back(id);
        return true;
    }

    // The table that fits the node is tried first, then the other, in case the object was filed
    // while its node counted differently. The update set has to follow the table in which it was
    // found.
    const bool localFirst = IsLocalNode(IDNode(id));
    ObjectHashTable* first = localFirst ? &m_local : &m_remote;
    ObjectHashTable* second = localFirst ? &m_remote : &m_local;
    ObjectSet* set = localFirst ? &m_updateLocal : &m_updateRemote;
    Object* obj = first->Remove(id);
    if (!obj) {
        obj = second->Remove(id);
        set = localFirst ? &m_updateRemote : &m_updateLocal;
    }
    // What is in neither table may still be waiting for its parent.
    if (!obj) return RemoveOrphan(id);

    set->erase(obj);
    // The object has already left its table and set, so a lookup during LeaveWorld no longer finds
    // it. The engine's reference keeps it alive until the release at the end.
    obj->LeaveWorld();
    if (m_tracker) m_tracker->ObjectRemoved(obj);
    if (notify && IsLocalNode(obj->nodeid) && obj->networked && m_peer && m_peer->IsConnected())
        m_peer->RemoveObject(obj->nodeid, obj->objectid);
    obj->Release();
    return true;
}

Object* ObjectEngine::GetObjectByID(uint32_t id) const
{
    return IsLocalNode(IDNode(id)) ? m_local.Find(id) : m_remote.Find(id);
}

void ObjectEngine::RemoveFromUpdateSet(Object* obj)
{
    if (!obj) return;
    if (IsLocalNode(obj->nodeid))
        m_updateLocal.erase(obj);
    else
        m_updateRemote.erase(obj);
}

// Keeps one reference per entry. Adding the same object twice under one parent changes nothing.
void ObjectEngine::AddOrphan(Object* obj, uint32_t parentId)
{
    if (!obj) return;
    auto range = m_orphans.equal_range(parentId);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == obj) return;
    obj->AddRef();
    m_orphans.emplace(parentId, obj);  // after the entries of an equal key
}

bool ObjectEngine::RemoveOrphan(uint32_t id)
{
    for (auto it = m_orphans.begin(); it != m_orphans.end(); ++it) {
        if (it->second->GetID() == id) {
            Object* o = it->second;
            m_orphans.erase(it);
            o->Release();
            return true;
        }
    }
    return false;
}

void ObjectEngine::RemoveNodeObjects(uint16_t node)
{
    for (auto it = m_orphans.begin(); it != m_orphans.end();) {
        if (it->second->nodeid == node) {
            Object* o = it->second;
            it = m_orphans.erase(it);
            o->Release();
        } else {
            ++it;
        }
    }
    if (IsLocalNode(node)) {
        // Queue them all, then drain (unless a pass is running: its end drains the queue).
        bool wasDeferred = m_deferRemove;
        m_deferRemove = true;
        for (Object* o : m_local.Objects())
            if (o->nodeid == node) RemoveObject(o->GetID(), false);
        m_deferRemove = wasDeferred;
        if (!wasDeferred) ProcessPendingRemovals(false);
    } else {
        // Identifiers are collected before any removal, which would invalidate the bucket
        // iterators.
        std::vector<uint32_t> ids;
        for (int b = 0; b < ObjectHashTable::kBuckets; ++b)
            for (auto it : m_remote.Bucket(b))
                if ((*it)->nodeid == node) ids.push_back((*it)->GetID());
        for (uint32_t id : ids) RemoveObject(id, true);
    }
}

void ObjectEngine::ProcessPendingAdditions()
{
    // Cleared first, or AddObject would put each entry straight back and the loop would not end.
    // AddObject takes a reference of its own, so the queue's is dropped after the call.
    m_deferAdd = false;
    while (!m_pendingAdd.empty()) {
        PendingAdd p = m_pendingAdd.front();
        m_pendingAdd.pop_front();
        AddObject(p.obj, p.networked);
        p.obj->Release();
    }
}

void ObjectEngine::ProcessPendingRemovals(bool notify)
{
    while (!m_pendingRemove.empty()) {
        uint32_t id = m_pendingRemove.front();
        m_pendingRemove.pop_front();
        RemoveObject(id, notify);
    }
}

// Steps each object whose time lies behind the current tick, remote ones first, then applies what
// was queued meanwhile. The time stamp keeps an object from being stepped twice in one tick.
void ObjectEngine::Update()
{
    m_deferAdd = true;
    m_deferRemove = true;
    uint64_t t0 = Micros();
    for (auto it = m_updateRemote.begin(); it != m_updateRemote.end();) {
        Object* o = *it;
        // The iterator moves on before the step, so an object may take itself out of the set
        // through RemoveFromUpdateSet.
        ++it;
        if (After(m_now, o->time)) {
            o->UpdateRemote();
            o->time = m_now;
        }
    }
    uint64_t t1 = Micros();
    for (auto it = m_updateLocal.begin(); it != m_updateLocal.end();) {
        Object* tmpobj = *it;
        ++it;
        if (tmpobj->IsValid() != 1) _ZRassert("tmpobj->IsValid()==1", kSource, 574);
        if (After(m_now, tmpobj->time)) {
            tmpobj->UpdateLocal();
            tmpobj->time = m_now;
        }
    }
    uint64_t t2 = Micros();
    uint64_t t3;
    {
        std::lock_guard<std::mutex> lock(ObjectEngineMutex());
        // Additions run while removals are still deferred: an object added and removed in the same
        // pass enters the world first and then leaves it, and removals asked for by an addition
        // join the queue.
        ProcessPendingAdditions();
        t3 = Micros();
        m_deferRemove = false;
        ProcessPendingRemovals(true);
    }
    uint64_t t4 = Micros();
    g_oeRemoteStepUs = static_cast<int64_t>(t1 - t0);
    g_oeLocalStepUs = static_cast<int64_t>(t2 - t1);
    g_oeAdditionsUs = static_cast<int64_t>(t3 - t2);
    g_oeRemovalsUs = static_cast<int64_t>(t4 - t3);
}

// Replaces the whole set of workers and answers how many now run, which may be fewer than asked.
// With 0, Interact tests and answers each pair itself during the walk.
int ObjectEngine::SetNumWorkerThreads(int count)
{
    for (auto& w : m_workers)
        w->Stop();
    m_workers.clear();
    if (count > kMostWorkerThreads) {
        LogPrintf("physics workers: %d asked, at most %d; using %d.\n", count, kMostWorkerThreads,
                  kMostWorkerThreads);
        count = kMostWorkerThreads;
    }
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<ZRPhysicsWorkerThread> worker(new ZRPhysicsWorkerThread);
        if (!worker->Start()) {
            LogPrintf("physics workers: unable to start worker %d of %d; running %d.\n", i + 1, count, i);
            break;
        }
        m_workers.push_back(std::move(worker));
    }
    return static_cast<int>(m_workers.size());
}

// Decides whether a pair goes on to the contact test. Proximity callbacks come before the class
// and shape checks, so they also reach pairs that cannot collide, but not an object and its own
// ancestor.
bool ObjectEngine::FilterPair(Object* a, Object* b)
{
    if (a->IsAncestorOf(b) || b->IsAncestorOf(a)) return false;
    const float d2 = LengthSquared(a->position - b->position);
    if (a->proximity) a->OnProximity(b, d2);
    if (b->proximity) b->OnProximity(a, d2);
    if (!ClassesCollide(a->classType, b->classType, a->nodeid == b->nodeid)) return false;
    if (a->shape.kind == kShapeNone || b->shape.kind == kShapeNone) return false;
    // Both objects are asked, even when the first has already declined; a plain && of the two
    // calls would skip the second.
    const bool ab = a->CanCollideWith(b);
    return b->CanCollideWith(a) && ab;
}

// Walks the octree's pairs, has them tested, and answers the contacts. With workers, testing and
// answering are separate phases: no response is applied until every worker is done, so all tests
// see the same bodies.
void ObjectEngine::Interact()
{
    m_pairsTested = 0;
    m_deferAdd = true;
    m_deferRemove = true;
    const uint64_t t0 = Micros();
    const size_t numWorkers = m_workers.size();
    for (auto& w : m_workers) w->SetStep(m_step);
    m_passPairs.clear();
    m_passJobs.clear();
    size_t turn = 0;

    // Unfiling an object drops all its pairs, and a response may re-file one; the walk goes on
    // after the current pair either way.
    m_octree.WalkPairs([&](const OctreePair& pair) {
        Object* a = pair.first->object;
        Object* b = pair.second->object;
        if (!a->IsValid() || !b->IsValid()) {
            if (!a->IsValid()) m_octree.RemoveObject(&a->octreeEntry);
            if (!b->IsValid()) m_octree.RemoveObject(&b->octreeEntry);
            return;
        }
        if (!IsLocalNode(a->nodeid)) return;
        ++m_pairsTested;
        if (!FilterPair(a, b)) return;
        if (!numWorkers) {
            CollidePair(a, b, m_step);
            return;
        }
        // Each job points at its element in m_passPairs while more are appended, so that container
        // must not move its elements, and it is emptied only after the jobs are answered.
        m_passPairs.push_back(CandidatePair{a, b});
        workerdata job{AllocContactRecord(), &m_passPairs.back()};
        // The matrices returned are not used here. The calls come before PushJob, so any work they
        // cause is done on the game thread before a worker gets the pair.
        a->GetRotationMatrix();
        b->GetRotationMatrix();
        // A full ring leaves the pair to the game thread once the workers are done: running it
        // now would change bodies the workers are reading.
        if (!m_workers[turn]->PushJob(job)) job.pair->deferred = true;
        // Deferred jobs are recorded too, which keeps m_passJobs in walk order. The turn advances
        // either way: with three workers, jobs go to 0, 1, 2 and 0 again.
        m_passJobs.push_back(job);
        turn = (turn + 1) % numWorkers;
    });
    const uint64_t t1 = Micros();
    // All workers are released before any is waited for, so they run side by side.
    for (auto& w : m_workers) w->RaiseGo();
    for (auto& w : m_workers) w->WaitDone();
    const uint64_t t2 = Micros();
    // Results are popped only to empty the rings for the next pass; the answers are read through
    // the records in m_passJobs.
    for (auto& w : m_workers) {
        workerdata result;
        while (w->PopResult(result)) {
        }
    }
    // The pairs beyond full rings are tested here, on the bodies as the workers saw them, and
    // then all are answered in walk order: the same result whatever worker tested a pair.
    for (const workerdata& job : m_passJobs)
        if (job.pair->deferred) TestContactPair(job.pair->a, job.pair->b, job.record, m_step);
    for (const workerdata& job : m_passJobs) {
        ApplyContactResponse(job.pair->a, job.pair->b, job.record, m_step);
        FreeContactRecord(job.record);
    }
    m_passJobs.clear();
    m_passPairs.clear();
    const uint64_t t3 = Micros();
    ProcessPendingAdditions();
    m_deferRemove = false;
    ProcessPendingRemovals(true);
    const uint64_t t4 = Micros();
    g_oePairWalkUs = static_cast<int64_t>(t1 - t0);
    g_oeWorkerWaitUs = static_cast<int64_t>(t2 - t1);
    g_oeResponseUs = static_cast<int64_t>(t3 - t2);
    g_oeInteractListsUs = static_cast<int64_t>(t4 - t3);
}

// Runs ticks until the engine's clock is past the game clock and answers their number. A clock
// equal to the game's still gets a tick; one already ahead by up to 50000 ms gets none.
int ObjectEngine::AdvanceTo(int32_t gameClockMs)
{
    int32_t diff = static_cast<int32_t>(static_cast<uint32_t>(gameClockMs) - static_cast<uint32_t>(m_now));
    // A larger gap is jumped, not caught up tick by tick. From 0 to 100010, m_now becomes 100000,
    // the multiple of 32 at or below it; with a 32 ms step, one tick then ends at 100032.
    if (diff > 50000 || diff < -50000) m_now = gameClockMs & ~31;
    int ticks = 0;
    while (!After(m_now, gameClockMs)) {
        Interact();
        Update();
        m_now = static_cast<int32_t>(static_cast<uint32_t>(m_now) + static_cast<uint32_t>(m_stepMs));
        ++ticks;
    }
    return ticks;
}

// Queues an object once however often it changes before the next send, with one reference for its
// place in the queue.
void ObjectEngine::QueueUpdate(Object* obj)
{
    if (!obj) return;
    if (m_updateQueue.insert(obj).second) obj->AddRef();
}

// Leaves the encoded state in the buffer for the caller to send. On false the caller must not send
// it.
bool ObjectEngine::WriteSendableState(Object* obj, EncodeBuffer& buf)
{
    buf.BeginWrite();
    obj->WriteState(buf);
    buf.EndWrite();
    const int bits = buf.GetBitLength();
    if (bits <= kMaxStateBits) return true;
    LogPrintf("object %d/%d (type %u): its state of %d bits is longer than an object record carries (%d); not sent\n",
              obj->nodeid, obj->objectid, obj->type, bits, kMaxStateBits);
    return false;
}

void ObjectEngine::ProcessUpdateQueue()
{
    if (m_updateQueue.empty()) return;
    if (!m_peer) {
        // Swapped out first, so a release that queues another object cannot disturb this loop.
        ObjectSet queued;
        queued.swap(m_updateQueue);
        for (Object* o : queued) o->Release();
        return;
    }
    EventBuf buf(kStateBufferBytes);
    while (!m_updateQueue.empty()) {
        Object* obj = *m_updateQueue.begin();
        // Taken out before sending, so the object can be queued anew meanwhile. Its reference is
        // held until the end of the round, also when it is invalid or too long and nothing is
        // sent.
        m_updateQueue.erase(m_updateQueue.begin());
        if (obj->IsValid() && WriteSendableState(obj, buf)) {
            m_peer->UpdateObject(obj->nodeid, obj->objectid, &buf);
            if (m_tracker) m_tracker->StateSent(obj);
        }
        obj->Release();
    }
}

namespace {

// Writes the low bytes first whatever the machine's order: 0x1234 in 2 bytes becomes 34 12. At
// most 4 bytes fit the array.
void PutLE(FILE* file, uint32_t value, int bytes)
{
    uint8_t b[4];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
    std::fwrite(b, 1, static_cast<size_t>(bytes), file);
}

}  // namespace

// Writes the node id, then the remote and the local table, each as a count followed by its
// objects. An object is a 12-byte header (node, object, type, bit length) and its state rounded up
// to whole bytes: 13 bits take 2.
void ObjectEngine::DumpScene(FILE* file)
{
    if (!file) return;
    PutLE(file, m_nodeId, 2);
    for (const ObjectHashTable* table : {&m_remote, &m_local}) {
        PutLE(file, static_cast<uint32_t>(table->Size()), 4);
        for (Object* obj : table->Objects()) {
            // The whole state, however long: a dump is read back by its own bit length.
            EventBuf buf(kStateBufferBytes);
            buf.BeginWrite();
            obj->WriteState(buf);
            buf.EndWrite();
            const int bits = buf.GetBitLength();
            PutLE(file, obj->nodeid, 2);
            PutLE(file, obj->objectid, 2);
            PutLE(file, obj->type, 4);
            PutLE(file, static_cast<uint32_t>(bits), 4);
            std::fwrite(buf.GetData(), 1, static_cast<size_t>((bits + 7) / 8), file);
        }
    }
}

// Fits a box to the positions of the local objects. The eigenvectors of their covariance give its
// directions, the projections onto each give its extent, and the axes come back as half-extent
// vectors, longest first. For objects at (0,0,0) and (10,0,0), axis1 is 5 long along x and the
// centre is (5,0,0).
gvector ObjectEngine::FindMajorWorldAxis(gvector& axis1, gvector& axis2, gvector& axis3, gvector& centre)
{
    if (m_local.Empty()) {
        axis1 = gvector(1, 0, 0);
        axis2 = gvector(0, 1, 0);
        axis3 = gvector(0, 0, 1);
        centre = gvector(0, 0, 0);
        return gvector(0, 0, 1);
    }
    const double n = static_cast<double>(m_local.Size());
    double mean[3] = {0, 0, 0};
    for (const Object* o : m_local.Objects()) {
        mean[0] += o->position.x;
        mean[1] += o->position.y;
        mean[2] += o->position.z;
    }
    for (double& m : mean) m /= n;
    double cov[3][3] = {};
    for (const Object* o : m_local.Objects()) {
        const double d[3] = {o->position.x - mean[0], o->position.y - mean[1], o->position.z - mean[2]};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) cov[r][c] += d[r] * d[c];
    }
    for (auto& row : cov)
        for (double& v : row) v /= n;
    double vec[3][3];
    EigenVectors3(vec, cov);

    struct Axis {
        double e[3];
        double lo = 10000000.0, hi = -10000000.0;
        double half[3];
        double length;
    } axes[3];
    double c[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        Axis& a = axes[k];
        const double len = std::sqrt(vec[0][k] * vec[0][k] + vec[1][k] * vec[1][k] + vec[2][k] * vec[2][k]);
        // The eigenvectors are the columns of vec. One without length is replaced by the unit axis
        // of its index, which avoids a division by zero.
        for (int i = 0; i < 3; ++i) a.e[i] = len > 0 ? vec[i][k] / len : (i == k ? 1.0 : 0.0);
        for (const Object* o : m_local.Objects()) {
            const double p = o->position.x * a.e[0] + o->position.y * a.e[1] + o->position.z * a.e[2];
            a.lo = std::min(a.lo, p);
            a.hi = std::max(a.hi, p);
        }
        const double h = (a.hi - a.lo) / 2;
        for (int i = 0; i < 3; ++i) {
            a.half[i] = a.e[i] * h;
            // The centre is the middle of the box, not the mean position: each axis adds its
            // midpoint along its own direction, so an eigenvector's sign does not matter.
            c[i] += a.e[i] * (a.hi + a.lo) / 2;
        }
        a.length = std::fabs(h);
    }
    Axis* order[3] = {&axes[0], &axes[1], &axes[2]};
    std::stable_sort(order, order + 3, [](const Axis* a, const Axis* b) { return a->length > b->length; });
    auto vecOf = [](const double* v) { return gvector(float(v[0]), float(v[1]), float(v[2])); };
    axis1 = vecOf(order[0]->half);
    axis2 = vecOf(order[1]->half);
    axis3 = vecOf(order[2]->half);
    centre = vecOf(c);
    // A cloud of no extent (one object) still answers the direction of its first axis.
    return vecOf(order[0]->e);
}

namespace {

void AppendF(std::string& s, const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0)
{
    char line[96];
    std::snprintf(line, sizeof line, fmt, a, b, c, d);
    s += line;
}

// Writes nothing for an empty container, so an empty text in Clear means that nothing was left
// over.
void AppendObjects(std::string& s, const char* header, size_t count, auto begin, auto end)
{
    if (!count) return;
    AppendF(s, header, static_cast<unsigned>(count));
    for (auto it = begin; it != end; ++it) {
        const Object* o = *it;
        AppendF(s, "%u:%u(%u:%u)\n", o->nodeid, o->objectid, o->type, static_cast<unsigned>(o->classType));
    }
}

}  // namespace

void ObjectEngine::DrainTable(ObjectHashTable& table)
{
    // An object that its identifier no longer finds (it was changed while the object was in
    // the world) cannot be removed: it is set aside and stays as a leftover for the report.
    std::vector<Object*> stuck;
    while (!table.Empty()) {
        Object* front = table.Objects().front();
        RemoveObject(front->GetID(), true);
        // Still being at the front shows that the removal missed it. Only the pointer is compared,
        // because a removed object may already be destroyed.
        if (!table.Empty() && table.Objects().front() == front) {
            table.RemoveEntry(front);
            stuck.push_back(front);
        }
    }
    // Put back only after the loop, which would otherwise never see the table empty. Insert files
    // them under their present identifiers.
    for (Object* o : stuck) table.Insert(o);
}

void ObjectEngine::Clear()
{
    {
        std::lock_guard<std::mutex> lock(ObjectEngineMutex());
        // Removal must act at once here; if it were deferred, RemoveObject would only queue, and
        // DrainTable would take every object for a stuck one.
        m_deferRemove = false;
        ProcessPendingRemovals(false);
        DrainTable(m_local);
        DrainTable(m_remote);
        for (auto& [key, o] : m_orphans) o->Release();
        m_orphans.clear();
    }

    std::string text;
    AppendObjects(text, "local_objects.size=%u\n", m_local.Size(), m_local.Objects().begin(), m_local.Objects().end());
    AppendObjects(text, "remote_objects.size=%u\n", m_remote.Size(), m_remote.Objects().begin(),
                  m_remote.Objects().end());
    AppendObjects(text, "m_UpdateSet_local.size=%u\n", m_updateLocal.size(), m_updateLocal.begin(), m_updateLocal.end());
    AppendObjects(text, "m_UpdateSet_remote.size=%u\n", m_updateRemote.size(), m_updateRemote.begin(),
                  m_updateRemote.end());

    if (!text.empty() && m_peer) {
        LogPrintf("%s", text.c_str());
        // The report must fit the 4096-byte request: the text is cut where its coded
        // characters and the terminating zero would overflow it.
        const int budget = 4096 * 8 - EncodeBuffer::GetCodeBits(static_cast<uint8_t>(0), enctbl::ASCII);
        int bits = 0;
        size_t keep = 0;
        for (; keep < text.size(); ++keep) {
            int b = EncodeBuffer::GetCodeBits(static_cast<uint8_t>(text[keep]), enctbl::ASCII);
            if (bits + b > budget) break;
            bits += b;
        }
        text.resize(keep);
        std::vector<uint8_t> bytes(4096);
        EncodeBuffer buf;
        buf.SetBuffer(bytes.data(), 4096);
        buf.BeginWrite();
        buf.PutString(text.c_str(), enctbl::ASCII);
        buf.EndWrite();
        m_peer->SendServerRequest(kClearReportRequest, &buf);
        // The storage belongs to the vector, so the encoder lets go of it before both go out of
        // scope.
        buf.SetBuffer(nullptr, 0);
    }
    // Reset last, because the removals above still need the node id to tell local objects from
    // remote ones.
    m_nodeId = 0;
}

size_t ObjectEngine::ReportMemory(MemoryReport& report, const char* name)
{
    std::string n(name);
    size_t total = report.Add(n + ".octree", sizeof(m_octree));
    // An estimate of five pointers' worth for each set entry.
    total += report.Add(n + ".UpdateSet", (m_updateLocal.size() + m_updateRemote.size()) * 5 * sizeof(void*));
    total += m_local.ReportMemory(report, (n + ".local_objects").c_str());
    total += m_remote.ReportMemory(report, (n + ".remote_objects").c_str());
    char buf[64];
    for (Object* o : m_remote.Objects()) {
        std::snprintf(buf, sizeof buf, ".remote[%u.%u]", o->nodeid, o->objectid);
        total += o->ReportMemory(report, (n + buf).c_str());
    }
    for (Object* o : m_local.Objects()) {
        std::snprintf(buf, sizeof buf, ".local[%u.%u]", o->nodeid, o->objectid);
        total += o->ReportMemory(report, (n + buf).c_str());
    }
    return report.Add(n, total + sizeof(*this));
}
