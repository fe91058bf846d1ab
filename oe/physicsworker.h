// The physics worker threads of the collision pass. The game thread deals the candidate pairs
// that passed the filter to the workers in turn, raises every worker's go signal, waits for
// each one's done signal and then applies the responses itself; the workers only read the two
// objects of a pair and write its contact record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oe/object.h"
#include "zr/collide/contactrecord.h"
#include "zr/collide/workerthread.h"

// Contact records from the process-wide pool: the free list first, else a new record from the
// fixed-size blocks (20 records each, never returned). A record handed out starts with time of
// impact 1 and no contacts. Game thread only.
ContactRecord* AllocContactRecord();
// Back onto the free list (a stack); null is ignored.
void FreeContactRecord(ContactRecord* record);
// The records waiting on the free list.
size_t FreeContactRecordCount();

// A candidate pair of the broad phase.
struct CandidatePair {
    Object* a = nullptr;
    Object* b = nullptr;
    bool deferred = false;  // beyond a full ring: tested on the game thread after the workers
};

// One job and its result: the record and the pair it belongs to.
struct workerdata {
    ContactRecord* record = nullptr;
    CandidatePair* pair = nullptr;
};

// Fills the record from the two objects (their rotation matrices refreshed when stale), resets
// it (time of impact 1, no contacts) and runs the narrow phase on their collision shapes.
void TestContactPair(Object* a, Object* b, ContactRecord* record, float dt);

class ZRPhysicsWorkerThread : public ZRWorkerThread<workerdata, workerdata, 4096u> {
public:
    ~ZRPhysicsWorkerThread() override { Stop(); }
    void OnStart() override {}
    // Tests the job's pair with the engine's current step; the job is its own result.
    bool Process(const workerdata& job, workerdata& result) override;
    void SetStep(float dt) { m_step = dt; }
    // Jobs this worker has run since it was made (read between passes).
    uint64_t JobsRun() const { return m_jobsRun; }

private:
    float m_step = 0.032f;
    uint64_t m_jobsRun = 0;
};
