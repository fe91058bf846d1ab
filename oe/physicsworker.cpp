/*
 * Recycles contact records and runs the narrow phase on one candidate pair at a time. A job passes
 * from Process to TestContactPair, which copies both objects' state and their motion over one step
 * into the record before the shapes are collided. The free list is shared by the whole process and
 * has no lock, so workers may fill records but not allocate or release them.
 */
#include "oe/physicsworker.h"

#include <cstring>
#include <new>
#include <vector>

#include "zr/kernel/fsa_alloc.h"

namespace {

// Rounds up to a multiple of the strictest scalar alignment: with 16, a size of 100 would become
// (100 + 15) & ~15 = 112.
constexpr size_t kRecordSize = (sizeof(ContactRecord) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
using RecordPool = FSA_Alloc<kRecordSize, 20>;

// The used records, waiting for their next pair. The list lives as long as the process, so
// that the records on it stay reachable to the end (they are never given back).
std::vector<ContactRecord*>& FreeList()
{
    static std::vector<ContactRecord*>* list = new std::vector<ContactRecord*>;
    return *list;
}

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

ContactRecord* AllocContactRecord()
{
    std::vector<ContactRecord*>& list = FreeList();
    if (!list.empty()) {
        ContactRecord* r = list.back();
        list.pop_back();
        r->Reset();
        return r;
    }
    return new (RecordPool::Alloc()) ContactRecord;
}

// Release a record once only: pushed twice, it would later be handed out to two pairs.
void FreeContactRecord(ContactRecord* record)
{
    if (record)
        FreeList().push_back(record);
}

size_t FreeContactRecordCount()
{
    return FreeList().size();
}

void TestContactPair(Object* a, Object* b, ContactRecord* record, float dt)
{
    if (!a || !b || !record)
        return;
    FillBody(a, record->a, dt);
    FillBody(b, record->b, dt);
    record->Reset();
    CollideShapes(a->shape, b->shape, record);
}

bool ZRPhysicsWorkerThread::Process(const workerdata& job, workerdata& result)
{
    if (job.pair)
        TestContactPair(job.pair->a, job.pair->b, job.record, m_step);
    ++m_jobsRun;
    result = job;
    return true;
}
