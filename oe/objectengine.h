// The object engine: every object of the world in the tables of the own node ("local") and of
// the other nodes ("remote"), stepped once per tick in (object id, node id) order, with the
// additions and removals requested during a pass deferred to its end in request order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <vector>

#include "oe/object.h"
#include "oe/octree.h"
#include "oe/physicsworker.h"

class NetworkIF;
struct MemoryReport;

// The optional observer of additions, removals and sends; nothing in the system implements it.
class OETracker {
public:
    virtual ~OETracker();
    virtual void ObjectAdded(Object* obj) = 0;
    virtual void ObjectRemoved(Object* obj) = 0;
    virtual void StateSent(Object* obj) = 0;
};

// Objects by identifier: an insertion-ordered list and 256 buckets keyed by the low byte of
// (object id ^ node id). Holds no references.
class ObjectHashTable {
public:
    static constexpr int kBuckets = 256;
    static int BucketOf(uint32_t id) { return (IDObject(id) ^ IDNode(id)) & 0xff; }

    void Insert(Object* obj);
    Object* Find(uint32_t id) const;
    // The removed object, or null after the log line "unable to remove object %d/%d\n".
    Object* Remove(uint32_t id);
    // Unlinks the object itself, wherever its entry is.
    void RemoveEntry(Object* obj);
    size_t Size() const { return m_objects.size(); }
    bool Empty() const { return m_objects.empty(); }
    // Insertion order.
    const std::list<Object*>& Objects() const { return m_objects; }
    const std::list<std::list<Object*>::iterator>& Bucket(int i) const { return m_buckets[i]; }
    size_t ReportMemory(MemoryReport& report, const char* name) const;

private:
    std::list<Object*> m_objects;
    std::list<std::list<Object*>::iterator> m_buckets[kBuckets];
};

using ObjectSet = std::set<Object*, ObjectLess>;

// The four phase durations of the last tick, in microseconds.
extern int64_t g_oeRemoteStepUs, g_oeLocalStepUs, g_oeAdditionsUs, g_oeRemovalsUs;
// The collision pass's phases, in microseconds: pair walk, worker wait, response, additions
// and removals.
extern int64_t g_oePairWalkUs, g_oeWorkerWaitUs, g_oeResponseUs, g_oeInteractListsUs;

class ObjectEngine {
public:
    ObjectEngine();
    // Clears the engine.
    virtual ~ObjectEngine();
    ObjectEngine(const ObjectEngine&) = delete;
    ObjectEngine& operator=(const ObjectEngine&) = delete;

    // ---- virtual operations, in table order ----
    // Fills id with a free identifier of node: false when the node has no free identifier.
    virtual bool AllocateObjectID(uint32_t& id, uint16_t node);
    virtual uint16_t GetNodeID() const { return m_nodeId; }
    virtual bool IsLocalNode(uint16_t node) const { return node == m_nodeId; }

    void SetNodeID(uint16_t node) { m_nodeId = node; }
    // The counter from which the own node's next object id is taken.
    void SetNextObjectID(uint16_t id) { m_nextObjectId = id; }
    uint16_t GetNextObjectID() const { return m_nextObjectId; }
    void SetPeer(NetworkIF* peer) { m_peer = peer; }
    NetworkIF* GetPeer() const { return m_peer; }
    void SetTracker(OETracker* tracker) { m_tracker = tracker; }
    // The step in ms; the step in seconds follows (ms / 1000).
    void SetStep(int32_t ms);
    int32_t GetStepMs() const { return m_stepMs; }
    float GetStep() const { return m_step; }
    int32_t GetTime() const { return m_now; }
    void SetTime(int32_t ms) { m_now = ms; }
    Octree& GetOctree() { return m_octree; }

    bool AddObject(Object* obj, bool networked);
    bool RemoveObject(uint32_t id, bool notify);
    Object* GetObjectByID(uint32_t id) const;
    bool AssignObjectID(uint32_t& id, Object* obj = nullptr);
    void RemoveFromUpdateSet(Object* obj);
    void AddOrphan(Object* obj, uint32_t parentId);
    bool RemoveOrphan(uint32_t id);
    void RemoveNodeObjects(uint16_t node);

    // One tick of object stepping.
    void Update();
    // The collision pass run before each tick (candidate pairs of the broad phase).
    void Interact();
    // Whether the candidate pair goes to the narrow phase; tells proximity objects first.
    bool FilterPair(Object* a, Object* b);
    // The tick contract of the frame: resynchronises the engine time when it is more than
    // 50,000 ms from the game clock, then runs Interact and Update and advances the engine
    // time by the step while the game clock is not behind it. Returns the ticks run. This is
    // the engine's clock seam: tests hand it any game time and never sleep.
    int AdvanceTo(int32_t gameClockMs);

    // The most physics workers a pool has: a larger count is capped to it.
    static constexpr int kMostWorkerThreads = 256;
    // Replaces the physics worker pool: the old workers are stopped and joined first; with a
    // count below 1 the collision pass runs on the calling thread. A count above the most is
    // capped with a line; a worker whose thread cannot start is reported with a line and the
    // pool keeps the workers that started. Answers the workers running.
    int SetNumWorkerThreads(int count);
    int GetNumWorkerThreads() const { return static_cast<int>(m_workers.size()); }
    ZRPhysicsWorkerThread* GetWorker(int i) const { return m_workers[size_t(i)].get(); }

    // Removes everything; reports leftovers to the log and the peer (request 48).
    void Clear();
    size_t ReportMemory(MemoryReport& report, const char* name);

    // Adds a networked object to the update queue (one reference) unless it is there.
    void QueueUpdate(Object* obj);
    // Sends the queued states to the peer in (object id, node id) order, once per frame, and
    // empties the queue. Each object still in the world writes its state (which makes that the
    // state the other nodes extrapolate); the tracker hears StateSent. Without a peer the queue
    // is only emptied.
    void ProcessUpdateQueue();
    // Writes the scene dump (little-endian): own node u16, the remote objects (count i32, then
    // per object node u16, object id u16, type u32, state length in bits i32 and the state's
    // bytes), then the local objects alike. Nothing for a null file.
    void DumpScene(FILE* file);
    // The principal axes of the local objects' positions: the three half-axis vectors longest
    // first and the centre of their extent along those axes; answers the longest axis as a unit
    // vector. Without local objects: (0, 0, 1), the unit axes and the origin.
    gvector FindMajorWorldAxis(gvector& axis1, gvector& axis2, gvector& axis3, gvector& centre);

    // The most state bits an object record carries (its packet field counts bits in 16 bits).
    // A longer state is logged and not sent.
    static constexpr int kMaxStateBits = 65535;
    // Where a state buffer starts; it grows with the state.
    static constexpr int kStateBufferBytes = 192;

    // Replaces the microsecond clock of the phase timings (null: the wall clock).
    void SetMicrosecondClock(uint64_t (*clock)()) { m_usClock = clock; }

    // Tables and queues, for the engine's other passes and the scripts.
    const ObjectHashTable& LocalObjects() const { return m_local; }
    const ObjectHashTable& RemoteObjects() const { return m_remote; }
    const ObjectSet& LocalUpdateSet() const { return m_updateLocal; }
    const ObjectSet& RemoteUpdateSet() const { return m_updateRemote; }
    const ObjectSet& UpdateQueue() const { return m_updateQueue; }
    size_t NumOrphans() const { return m_orphans.size(); }
    size_t NumPendingAdditions() const { return m_pendingAdd.size(); }
    size_t NumPendingRemovals() const { return m_pendingRemove.size(); }
    bool Deferring() const { return m_deferAdd || m_deferRemove; }

    // The request code of the leftover report sent by Clear.
    static constexpr uint8_t kClearReportRequest = 48;

private:
    struct PendingAdd {
        Object* obj;
        bool networked;
    };

    uint64_t Micros() const;
    // The object's state in buf (begun and ended); false, after a log line, when the state is
    // longer than a record carries.
    static bool WriteSendableState(Object* obj, EncodeBuffer& buf);
    void ProcessPendingAdditions();
    void ProcessPendingRemovals(bool notify);
    void ReplaceExisting(ObjectHashTable& table, ObjectSet& set, uint32_t id);
    void DrainTable(ObjectHashTable& table);

    uint16_t m_nodeId = 0;
    uint16_t m_nextObjectId = 1;
    NetworkIF* m_peer = nullptr;
    int32_t m_stepMs = 32;
    int32_t m_now = 0;
    float m_step = 0.032f;
public:
    int32_t m_pairsTested = 0;  // reset by each collision pass
private:
    Octree m_octree;
    bool m_deferRemove = false;
    bool m_deferAdd = false;
    ObjectSet m_updateQueue;
    std::deque<PendingAdd> m_pendingAdd;
    std::deque<uint32_t> m_pendingRemove;
    ObjectSet m_updateLocal;
    ObjectSet m_updateRemote;
    OETracker* m_tracker = nullptr;
    ObjectHashTable m_local;
    ObjectHashTable m_remote;
    std::multimap<uint32_t, Object*, ObjectIDLess> m_orphans;
    uint64_t (*m_usClock)() = nullptr;
    std::vector<std::unique_ptr<ZRPhysicsWorkerThread>> m_workers;
    // One pass's dealt pairs in walk order; a null record marks a pair left for the game thread.
    std::deque<CandidatePair> m_passPairs;
    std::vector<workerdata> m_passJobs;
};

// The one engine of the program, published by the game client (null until then).
ObjectEngine* GetObjectEngine();
void SetObjectEngine(ObjectEngine* engine);
// The published engine's step in seconds and time in ms (0.032 and 0 without an engine).
float OEStep();
int32_t OENow();

// The process-wide engine mutex around the pending queues and Clear.
std::mutex& ObjectEngineMutex();
