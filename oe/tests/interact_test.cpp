// The collision pass through the engine: candidate pairs of the broad phase, the filter, the
// narrow phase on the workers or inline, and the response.
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "oe/contactresponse.h"
#include "oe/tests/samplecube.h"
#include "oe/tests/testutil.h"

namespace {

OBBTree* Cube() { return SampleCube(); }

struct Probe : Object {
    int proximityCalls = 0;
    int collisions = 0;
    float reach = 0;  // when set, bodies farther away are refused
    void OnProximity(Object*, float) override { ++proximityCalls; }
    void OnCollision(Object*, gvector&, gvector&, gvector&, gvector&) override { ++collisions; }
    bool CanCollideWith(Object* other) override
    {
        return reach == 0 || LengthSquared(other->position - position) <= reach * reach;
    }
};

int g_collide = 1;
// Every class pairs with every other; class 7 (the walls' tiles) not with itself.
constexpr int32_t kTileClass = 7;
int Pair(int32_t row, int32_t column, bool) { return !(row == kTileClass && column == kTileClass); }
int Collide(int32_t, int32_t, bool) { return g_collide; }

struct Interact : EngineFixture {
    GameClassHooks saved = GetGameClassHooks();
    std::vector<Probe*> bodies;
    Interact()
    {
        engine.SetNodeID(1);
        GameClassHooks hooks;
        hooks.shouldPair = Pair;
        hooks.shouldCollide = Collide;
        InstallGameClassHooks(hooks);
        g_collide = 1;
    }
    ~Interact() override
    {
        engine.SetNumWorkerThreads(0);
        for (Probe* p : bodies) {
            if (engine.GetObjectByID(p->GetID()) == p) {
                p->valid = 1;  // a test may have marked it invalid
                p->RemoveFromWorld();
            }
            p->Release();
        }
        engine.Clear();
        InstallGameClassHooks(saved);
    }
    Probe* Box(uint16_t id, const gvector& pos, const gvector& vel)
    {
        Probe* p = Place(new Probe, id, pos, vel);
        bodies.push_back(p);
        return p;
    }
    // Gives the box mesh, unit mass and the class, then adds it to the world.
    static Probe* Place(Probe* p, uint16_t id, const gvector& pos, const gvector& vel, int32_t classType = 0)
    {
        _object s;
        s.SetID(MakeID(1, id));
        p->SetState(&s);
        p->AddRef();
        p->shape.kind = kShapeOBBTree;
        p->shape.tree = Cube();
        p->shape.radius = Cube()->radius;
        p->shape.radius2 = p->shape.radius * p->shape.radius;
        p->SetMass(1.0f);
        p->position = pos;
        p->velocity = vel;
        p->classType = classType;
        p->AddToWorld(false);
        return p;
    }
    void Tick()
    {
        engine.Interact();
        engine.Update();
        engine.SetTime(engine.GetTime() + engine.GetStepMs());
    }
};

}  // namespace

TEST_F(Interact, ProximityIsToldEvenWhenTheClassesRefuse)
{
    g_collide = 0;
    Probe* a = Box(1, gvector(10, 10, 10), gvector());
    Probe* b = Box(2, gvector(11, 10, 10), gvector());
    a->proximity = true;
    ASSERT_EQ(engine.GetOctree().Pairs().size(), 1u);
    engine.Interact();
    EXPECT_EQ(engine.m_pairsTested, 1);
    EXPECT_EQ(a->proximityCalls, 1);
    EXPECT_EQ(b->proximityCalls, 0);
    EXPECT_EQ(a->collisions + b->collisions, 0);
}

TEST_F(Interact, InvalidBodyIsUnfiledAndNotTested)
{
    Probe* a = Box(1, gvector(10, 10, 10), gvector());
    Box(2, gvector(11, 10, 10), gvector());
    Box(3, gvector(10, 11, 10), gvector());
    Probe* far = Box(4, gvector(40, 40, 40), gvector());
    Box(5, gvector(40, 41, 40), gvector());
    ASSERT_EQ(engine.GetOctree().Pairs().size(), 4u);
    a->valid = 0;
    far->proximity = true;
    engine.Interact();
    EXPECT_FALSE(a->octreeEntry.IsFiled());
    EXPECT_EQ(engine.GetOctree().Pairs().size(), 2u);
    EXPECT_EQ(engine.m_pairsTested, 2);  // the walk went on after the removal
    EXPECT_EQ(far->proximityCalls, 1);
    EXPECT_EQ(a->proximityCalls, 0);
}

// Head-on boxes meet through the engine's pass, inline and on workers: both hear of it once,
// the closing speed turns into a parting speed of 0.9 times it, the momentum is kept and
// nothing spins.
TEST_F(Interact, BoxesThrownAtEachOtherBounce)
{
    for (int workers : {0, 2}) {
        SCOPED_TRACE(workers);
        engine.SetNumWorkerThreads(workers);
        Probe* a = Box(static_cast<uint16_t>(10 + workers), gvector(20, 20, 20), gvector(10, 0, 0));
        Probe* b = Box(static_cast<uint16_t>(20 + workers), gvector(23, 20, 20), gvector(-10, 0, 0));
        int ticks = 0;
        while (a->collisions == 0 && ticks < 10) {
            Tick();
            ++ticks;
        }
        EXPECT_LT(ticks, 10);
        EXPECT_EQ(b->collisions, 1);
        EXPECT_NEAR(b->velocity.x - a->velocity.x, 0.9f * 20.0f, 1e-3f);
        EXPECT_NEAR(a->velocity.x + b->velocity.x, 0.0f, 1e-4f);
        EXPECT_NEAR(Length(a->angvelocity) + Length(b->angvelocity), 0.0f, 1e-4f);
        // Parting, they meet no more.
        for (int t = 0; t < 10; ++t) Tick();
        EXPECT_EQ(a->collisions, 1);
        EXPECT_GT(b->position.x - a->position.x, 2.0f);
        a->RemoveFromWorld();
        b->RemoveFromWorld();
    }
}

TEST_F(Interact, PairBeyondAFullRingIsAnsweredAfterTheWorkers)
{
    engine.SetNumWorkerThreads(1);
    ZRPhysicsWorkerThread* w = engine.GetWorker(0);
    for (uint32_t i = 0; i < ZRPhysicsWorkerThread::kCapacity; ++i) ASSERT_TRUE(w->PushJob(workerdata{}));
    ASSERT_TRUE(w->InputFull());
    const size_t freeBefore = FreeContactRecordCount();
    Probe* a = Box(1, gvector(20, 20, 20), gvector(10, 0, 0));
    Probe* b = Box(2, gvector(21.9f, 20, 20), gvector(-10, 0, 0));
    engine.Interact();
    EXPECT_EQ(a->collisions, 1);
    EXPECT_EQ(b->collisions, 1);
    EXPECT_LT(a->velocity.x, 10.0f);
    EXPECT_NEAR(a->velocity.x + b->velocity.x, 0.0f, 1e-4f);
    EXPECT_EQ(w->PendingJobs(), 0u);
    EXPECT_GE(FreeContactRecordCount(), freeBefore);
}

// A crowd of boxes ends bit for bit the same whatever the number of workers, also when the
// first worker's ring has room for only a few pairs each pass and the others are tested on the
// game thread after the workers.
TEST_F(Interact, StatesDoNotDependOnTheWorkerCount)
{
    auto run = [&](int workers, bool crowded = false) {
        engine.SetNumWorkerThreads(workers);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<Probe*> crowd;
        for (uint16_t i = 0; i < 60; ++i) {
            const gvector pos(30 + 2.6f * (i % 4) + 0.2f * u(rng), 30 + 2.6f * ((i / 4) % 4) + 0.2f * u(rng),
                              30 + 2.6f * (i / 16) + 0.2f * u(rng));
            crowd.push_back(Box(static_cast<uint16_t>(100 + i), pos, gvector(u(rng), u(rng), u(rng)) * 8.0f));
        }
        for (int t = 0; t < 60; ++t) {
            if (crowded) {
                ZRPhysicsWorkerThread* first = engine.GetWorker(0);
                while (first->PendingJobs() < ZRPhysicsWorkerThread::kCapacity - 3) first->PushJob(workerdata{});
            }
            Tick();
        }
        std::vector<float> state;
        int collisions = 0;
        for (Probe* p : crowd) {
            for (float v : {p->position.x, p->position.y, p->position.z, p->velocity.x, p->velocity.y,
                            p->velocity.z, p->angvelocity.x, p->angvelocity.y, p->angvelocity.z})
                state.push_back(v);
            collisions += p->collisions;
            p->RemoveFromWorld();
            p->Release();
        }
        bodies.erase(bodies.end() - static_cast<long>(crowd.size()), bodies.end());
        EXPECT_GT(collisions, 0);
        return state;
    };
    const std::vector<float> one = run(1);
    for (auto [workers, crowded] : {std::pair{2, false}, {4, false}, {1, true}, {2, true}}) {
        const std::vector<float> other = run(workers, crowded);
        ASSERT_EQ(other.size(), one.size());
        EXPECT_EQ(std::memcmp(one.data(), other.data(), one.size() * sizeof(float)), 0)
            << workers << " workers" << (crowded ? ", crowded" : "");
    }
}


// Passing pairs go to the workers in turn, starting with the first in every pass: five go
// 1, 2, 1, 2, 1. The turn moves on past a full ring: with room for one job on the first worker
// and three on the second they go 1, 2, (1 is full: the game thread), 2, (1 is full again).
TEST_F(Interact, PairsAreDealtToTheWorkersInTurn)
{
    engine.SetNumWorkerThreads(2);
    for (uint16_t k = 0; k < 5; ++k) {
        const float x = 20.0f + 40.0f * k;
        Box(static_cast<uint16_t>(2 * k + 1), gvector(x, 20, 20), gvector());
        Box(static_cast<uint16_t>(2 * k + 2), gvector(x + 1.5f, 20, 20), gvector());
    }
    ASSERT_EQ(engine.GetOctree().Pairs().size(), 5u);
    auto pass = [&](uint32_t room0, uint32_t room1) {
        const uint32_t room[2] = {room0, room1};
        uint64_t before[2];
        for (int w = 0; w < 2; ++w) {
            ZRPhysicsWorkerThread* worker = engine.GetWorker(w);
            while (worker->PendingJobs() < ZRPhysicsWorkerThread::kCapacity - room[w])
                EXPECT_TRUE(worker->PushJob(workerdata{}));
            before[w] = worker->JobsRun() + worker->PendingJobs();
        }
        engine.Interact();
        EXPECT_EQ(engine.m_pairsTested, 5);
        std::vector<uint64_t> pairs;
        for (int w = 0; w < 2; ++w) {
            EXPECT_EQ(engine.GetWorker(w)->PendingJobs(), 0u);
            pairs.push_back(engine.GetWorker(w)->JobsRun() - before[w]);
        }
        return pairs;
    };
    const uint32_t all = ZRPhysicsWorkerThread::kCapacity;
    EXPECT_EQ(pass(all, all), (std::vector<uint64_t>{3, 2}));
    EXPECT_EQ(pass(all, all), (std::vector<uint64_t>{3, 2}));  // the first again, not the second
    EXPECT_EQ(pass(1, 3), (std::vector<uint64_t>{1, 2}));
}

namespace {

bool CubesOverlap(const Object* a, const Object* b)
{
    const float r = a->shape.radius + b->shape.radius;
    const gvector d = a->position - b->position;
    return std::fabs(d.x) <= r && std::fabs(d.y) <= r && std::fabs(d.z) <= r;
}

}  // namespace

namespace {

// Two hundred boxes flying about for 300 ticks in a room whose walls are tiles of the same box,
// with gaps narrower than a box: no box passes into or through a wall, and every two bodies
// whose bounding cubes meet are a candidate pair. The boxes' states at the end are returned.
struct Room : Interact {
    std::vector<float> Run(int workers)
    {
        constexpr float kLow = 100.0f, kHigh = 120.0f;
        engine.SetNumWorkerThreads(workers);
        std::vector<Probe*> all;
        uint16_t id = 1;
        // The room is a few cells wide, so that nearly every two bodies are a candidate pair;
        // those not within reach are refused, which keeps the pass short.
        auto place = [&](Probe* p, const gvector& pos, const gvector& vel, int32_t classType = 0) {
            p->reach = 4.5f;
            all.push_back(Place(p, id++, pos, vel, classType));
            return p;
        };
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < 7; ++i)
                for (int j = 0; j < 7; ++j) {
                    const int axis = face / 2;
                    const float level = face % 2 ? kHigh + 1 : kLow - 1;
                    const float u = kLow + 1 + 3.0f * i, v = kLow + 1 + 3.0f * j;
                    const gvector pos = axis == 0 ? gvector(level, u, v) : axis == 1 ? gvector(u, level, v) : gvector(u, v, level);
                    // Never moved, never paired with another tile.
                    place(new Probe, pos, gvector(), kTileClass)->dynamic = false;
                }
        const size_t tiles = all.size();
        std::mt19937 rng(200);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int n = 0; n < 200; ++n) {
            const float step = (kHigh - kLow) / 6.0f;
            const gvector pos(kLow + step * (0.5f + n % 6), kLow + step * (0.5f + (n / 6) % 6),
                              kLow + step * (0.5f + n / 36));
            Probe* p = place(new Probe, pos + gvector(u(rng), u(rng), u(rng)) * 0.2f,
                             gvector(u(rng), u(rng), u(rng)) * 8.0f);
            p->angvelocity = gvector(u(rng), u(rng), u(rng));
        }
        int collisions = 0;
        for (int t = 0; t < 300; ++t) {
            Tick();
            if (t % 60 != 59) continue;
            std::set<std::pair<Object*, Object*>> candidates;
            for (const OctreePair& p : engine.GetOctree().Pairs()) {
                candidates.insert({p.first->object, p.second->object});
                candidates.insert({p.second->object, p.first->object});
            }
            for (size_t i = tiles; i < all.size(); ++i)
                for (size_t j = 0; j < all.size(); ++j) {
                    if (j != i && CubesOverlap(all[i], all[j])) {
                        EXPECT_TRUE(candidates.count({all[i], all[j]})) << i << " " << j << " at tick " << t;
                    }
                }
        }
        std::vector<float> state;
        for (size_t i = tiles; i < all.size(); ++i) {
            const Probe* p = all[i];
            for (float c : {p->position.x, p->position.y, p->position.z}) {
                EXPECT_GT(c, kLow) << "box " << i << " in or through a wall";
                EXPECT_LT(c, kHigh) << "box " << i << " in or through a wall";
            }
            for (float v : {p->position.x, p->position.y, p->position.z, p->velocity.x, p->velocity.y,
                            p->velocity.z, p->angvelocity.x, p->angvelocity.y, p->angvelocity.z,
                            p->orientation.x, p->orientation.y, p->orientation.z, p->orientation.w})
                state.push_back(v);
            collisions += p->collisions;
        }
        EXPECT_GT(collisions, 200);
        for (Probe* p : all) {
            p->RemoveFromWorld();
            p->Release();
        }
        return state;
    }
};
// The pass on four workers, also run under the thread checker.
using CollisionPassThreads = Room;

}  // namespace

// The same with 1, 2 and 4 workers, bit for bit.
TEST_F(Room, StatesDoNotDependOnTheWorkerCount)
{
    const std::vector<float> one = Run(1);
    for (int workers : {2, 4}) {
        const std::vector<float> other = Run(workers);
        ASSERT_EQ(other.size(), one.size());
        EXPECT_EQ(std::memcmp(one.data(), other.data(), one.size() * sizeof(float)), 0) << workers << " workers";
    }
}

TEST_F(CollisionPassThreads, RoomOfTwoHundredBoxesOnFourWorkers)
{
    EXPECT_EQ(Run(4).size(), 200u * 13);
}
