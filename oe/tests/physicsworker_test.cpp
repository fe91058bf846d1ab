#include "oe/physicsworker.h"

#include <gtest/gtest.h>

#include "oe/objectengine.h"
#include "oe/oeobject.h"

namespace {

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
