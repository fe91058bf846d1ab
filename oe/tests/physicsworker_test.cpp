#include "oe/physicsworker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <vector>

#include "oe/objectengine.h"
#include "oe/oeobject.h"

namespace {

// A sanitizer's own address space reservation leaves no room for the child's limit below.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define kSanitized 1
#endif
#endif
#ifndef kSanitized
#define kSanitized 0
#endif

TEST(PhysicsWorkers, PoolIsReplacedStoppedAndJoined)
{
    ObjectEngine engine;
    EXPECT_EQ(0, engine.GetNumWorkerThreads());
    engine.SetNumWorkerThreads(4);
    ASSERT_EQ(4, engine.GetNumWorkerThreads());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(engine.GetWorker(i)->Running());
    // Several passes run the go and done handshake of every worker.
    for (int i = 0; i < 50; ++i)
        engine.Interact();
    engine.SetNumWorkerThreads(2);
    EXPECT_EQ(2, engine.GetNumWorkerThreads());
    engine.Interact();
    engine.SetNumWorkerThreads(0);
    EXPECT_EQ(0, engine.GetNumWorkerThreads());
    engine.Interact();
    engine.SetNumWorkerThreads(-3);
    EXPECT_EQ(0, engine.GetNumWorkerThreads());
    engine.SetNumWorkerThreads(3);  // the engine's destruction stops these
}

// A count no machine runs is capped; a thread the system cannot start is reported with a line
// and the pool keeps the workers that started, instead of an exception that ends the program.
TEST(PhysicsWorkers, TheCountIsCappedAndAThreadThatCannotStartIsReported)
{
    {
        ObjectEngine engine;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ObjectEngine::kMostWorkerThreads, engine.SetNumWorkerThreads(2147483647));
        const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ObjectEngine::kMostWorkerThreads, engine.GetNumWorkerThreads());
        EXPECT_NE(out.find("physics workers: 2147483647 asked, at most 256; using 256."), std::string::npos) << out;
        engine.Interact();
        EXPECT_EQ(0, engine.SetNumWorkerThreads(0));
    }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !kSanitized
    // In a child whose address space has room for a few thread stacks only.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the log's lines, where the death test reads
            ObjectEngine engine;
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            long pages = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
                std::fclose(f);
            }
            limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(40) << 20);
            setrlimit(RLIMIT_AS, &limit);
            const int running = engine.SetNumWorkerThreads(64);
            engine.Interact();
            std::fflush(stdout);
            std::exit(running > 0 && running < 64 && engine.GetNumWorkerThreads() == running ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "physics workers: unable to start worker [0-9]+ of 64; running [0-9]+");
#endif
}

TEST(PhysicsWorkers, AWorkerTestsEveryQueuedPairInOrderWithTheStep)
{
    OEObject a, b;
    a.position = gvector(1, 2, 3);
    a.velocity = gvector(10, 0, -20);
    a.angvelocity = gvector(0, 1, 0);
    b.position = gvector(-4, 5, 6);
    b.scale = gvector(2, 2, 2);
    b.velocity = gvector(0, 5, 0);
    CandidatePair pair{&a, &b};
    // The game thread brings the rotation matrices up to date before the workers run.
    a.GetRotationMatrix();
    b.GetRotationMatrix();

    ZRPhysicsWorkerThread worker;
    worker.SetStep(0.5f);
    worker.Start();
    ContactRecord records[5];
    for (ContactRecord& r : records) {
        r.timeOfImpact = 0.25f;
        r.contacts.assign(7, ContactEntry{});
        ASSERT_TRUE(worker.PushJob(workerdata{&r, &pair}));
    }
    worker.RunJobs();
    for (ContactRecord& r : records) {
        workerdata result;
        ASSERT_TRUE(worker.PopResult(result));
        EXPECT_EQ(&r, result.record);
        EXPECT_EQ(&pair, result.pair);
        EXPECT_EQ(1.0f, r.timeOfImpact);
        EXPECT_TRUE(r.contacts.empty());
        EXPECT_FLOAT_EQ(5.0f, r.a.displacement.x);
        EXPECT_FLOAT_EQ(-10.0f, r.a.displacement.z);
        EXPECT_FLOAT_EQ(0.5f, r.a.rotationStep.y);
        EXPECT_FLOAT_EQ(-4.0f, r.b.position.x);
        EXPECT_FLOAT_EQ(2.0f, r.b.scale.y);
        EXPECT_FLOAT_EQ(2.5f, r.b.displacement.y);
        EXPECT_EQ(1.0f, r.a.rotation[0]);
    }
    workerdata none;
    EXPECT_FALSE(worker.PopResult(none));
}

TEST(PhysicsWorkers, RingHolds4095Jobs)
{
    ZRPhysicsWorkerThread worker;
    ContactRecord r;
    int pushed = 0;
    while (worker.PushJob(workerdata{&r, nullptr}))
        ++pushed;
    EXPECT_EQ(4095, pushed);
    EXPECT_TRUE(worker.InputFull());
}

}  // namespace

namespace {

TEST(ContactRecords, ReusedRecordsStartEmptyAndBlocksHoldTwenty)
{
    // Drain the free list so that the next records come from fresh blocks.
    std::vector<ContactRecord*> held;
    while (FreeContactRecordCount() > 0)
        held.push_back(AllocContactRecord());
    // Earlier tests of the process may have left a block half used: take records until one
    // does not follow the one before, which starts a fresh block.
    const size_t stride = (sizeof(ContactRecord) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    ContactRecord* first = AllocContactRecord();
    for (int i = 0; i < 20; i++) {
        ContactRecord* next = AllocContactRecord();
        held.push_back(first);
        const bool follows = reinterpret_cast<const char*>(next) == reinterpret_cast<const char*>(first) + stride;
        first = next;
        if (!follows) break;
    }
    EXPECT_EQ(1.0f, first->timeOfImpact);
    EXPECT_TRUE(first->contacts.empty());
    EXPECT_EQ(1.0f, first->a.rotation[0]);
    EXPECT_EQ(1.0f, first->b.rotation[8]);
    // Twenty to a block: the next nineteen follow the first in address order.
    const char* base = reinterpret_cast<const char*>(first);
    std::vector<ContactRecord*> block{first};
    for (int i = 1; i < 20; i++) {
        block.push_back(AllocContactRecord());
        EXPECT_EQ(base + i * (reinterpret_cast<const char*>(block[1]) - base), reinterpret_cast<const char*>(block[i]));
    }
    // A used record goes back and comes out first, emptied, time of impact 1.
    first->timeOfImpact = 0.25f;
    first->AddContact({1, 2, 3}, {0, 0, 1});
    FreeContactRecord(first);
    EXPECT_EQ(1u, FreeContactRecordCount());
    ContactRecord* again = AllocContactRecord();
    EXPECT_EQ(first, again);
    EXPECT_EQ(1.0f, again->timeOfImpact);
    EXPECT_TRUE(again->contacts.empty());
    for (ContactRecord* r : block)
        FreeContactRecord(r);
    for (ContactRecord* r : held)
        FreeContactRecord(r);
    FreeContactRecord(nullptr);
}

TEST(PhysicsWorkers, APairTestRunsTheNarrowPhaseOnTheShapes)
{
    // A one-triangle tree in each: the triangles cross each other.
    float ta[9] = {-1, 0, -1, 1, 0, -1, 0, 0, 1}, tb[9] = {0, -1, 0, 0, 1, 0, 0.2f, 0, -2};
    OBBFace fa{{&ta[0], &ta[3], &ta[6]}, {0, -1, 0}}, fb{{&tb[0], &tb[3], &tb[6]}, {1, 0, 0}};
    auto leaf = [](OBBFace* f) {
        OBBNode n{};
        n.axis[0][0] = n.axis[1][1] = n.axis[2][2] = 1;
        n.extent[0] = n.extent[1] = n.extent[2] = 2;
        n.b = f;
        return n;
    };
    OBBNode na = leaf(&fa), nb = leaf(&fb);
    OBBTree treeA, treeB;
    treeA.nodes = &na;
    treeB.nodes = &nb;
    treeA.numnodes = treeB.numnodes = 1;
    treeA.radius = treeB.radius = 3;
    OEObject a, b;
    a.shape.kind = b.shape.kind = kShapeOBBTree;
    a.shape.tree = &treeA;
    b.shape.tree = &treeB;
    ContactRecord r;
    TestContactPair(&a, &b, &r, 0.032f);
    EXPECT_EQ(0.0f, r.timeOfImpact);
    EXPECT_FALSE(r.contacts.empty());
    // Without shapes: nothing.
    a.shape.kind = kShapeNone;
    TestContactPair(&a, &b, &r, 0.032f);
    EXPECT_EQ(1.0f, r.timeOfImpact);
    EXPECT_TRUE(r.contacts.empty());
}

}  // namespace
