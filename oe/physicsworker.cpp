#include "oe/physicsworker.h"

#include <cstring>

namespace {

void FillBody(Object* obj, ContactBody& body, float dt)
{
    const float* m = obj->GetRotationMatrix();
    body.position = obj->position;
    body.scale = obj->scale;
    std::memcpy(body.rotation, m, sizeof(body.rotation));
    body.displacement = obj->velocity * dt;
    body.rotationStep = obj->angvelocity * dt;
}

}  // namespace

void TestContactPair(Object* a, Object* b, ContactRecord* record, float dt)
{
    if (!a || !b || !record)
        return;
    FillBody(a, record->a, dt);
    FillBody(b, record->b, dt);
    record->timeOfImpact = 1.0f;
    record->numContacts = 0;
}

bool ZRPhysicsWorkerThread::Process(const workerdata& job, workerdata& result)
{
    if (job.pair)
        TestContactPair(job.pair->a, job.pair->b, job.record, m_step);
    result = job;
    return true;
}
