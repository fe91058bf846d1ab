// The physics worker threads of the collision pass. The game thread deals the candidate pairs
// that passed the filter to the workers in turn, raises every worker's go signal, waits for
// each one's done signal and then applies the responses itself; the workers only read the two
// objects of a pair and write its contact record.
#pragma once

#include <cstdint>

#include "oe/object.h"
#include "zr/collide/workerthread.h"

// One object's part of a contact record: what the narrow phase reads of it.
struct ContactBody {
    gvector position;
    gvector scale{1.0f, 1.0f, 1.0f};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector displacement;  // velocity × dt
    gvector rotationStep;  // angular velocity × dt
};

// One tested pair: the bodies, the time of impact (1 = none within the step) and the contacts
// the narrow phase found.
struct ContactRecord {
    ContactBody a;
    ContactBody b;
    float timeOfImpact = 1.0f;
    int32_t numContacts = 0;
};

// A candidate pair of the broad phase.
struct CandidatePair {
    Object* a = nullptr;
    Object* b = nullptr;
};

// One job and its result: the record and the pair it belongs to.
struct workerdata {
    ContactRecord* record = nullptr;
    CandidatePair* pair = nullptr;
};

// Fills the record from the two objects (their rotation matrices refreshed when stale) and
// resets it for the narrow phase: time of impact 1, no contacts. The shape test itself comes
// with the collision meshes; until then no pair reports a contact.
void TestContactPair(Object* a, Object* b, ContactRecord* record, float dt);

class ZRPhysicsWorkerThread : public ZRWorkerThread<workerdata, workerdata, 4096u> {
public:
    ~ZRPhysicsWorkerThread() override { Stop(); }
    void OnStart() override {}
    // Tests the job's pair with the engine's current step; the job is its own result.
    bool Process(const workerdata& job, workerdata& result) override;
    void SetStep(float dt) { m_step = dt; }

private:
    float m_step = 0.032f;
};
