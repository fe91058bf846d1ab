// The pair search: every body inserted, then a tick of moves of which about a tenth leave
// their cell, at 500, 2,000 and 8,000 bodies; the octree (its pairs then walked in the
// collision pass's order) beside brute force over all pairs and beside a dynamic AABB-tree
// manager on the same spheres. The manager's objects and shapes are made once, outside the
// timing, as the octree's bodies are; each round builds a fresh manager from them, as it
// builds a fresh octree. BM_OctreeVsAABBTree and BM_OctreeVsBruteForce time the two side by
// side in alternating rounds in one process (x_peer: the median of ours / theirs).
// Then the collision pass on 2,000 bodies with 0, 1, 4 and 8 workers, and the collision
// pass's share of a whole tick (the pass, then the integration step) at 4,000 bodies.
#include <benchmark/benchmark.h>

#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/geometry/shape/sphere.h>
#include <fcl/narrowphase/collision_object.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/peerrounds.h"
#include "oe/contactresponse.h"
#include "oe/objectengine.h"
#include "oe/tests/samplecube.h"

namespace {

int AnyPair(int32_t, int32_t, bool) { return 1; }

struct Scene {
    std::vector<gvector> start, moved;
    std::vector<float> radius;
    explicit Scene(int n)
    {
        std::mt19937 rng(11);
        // The density stays about the same at every count.
        const float side = 15.0f * std::cbrt(static_cast<float>(n));
        std::uniform_real_distribution<float> u(0.0f, side), r(0.5f, 3.0f), step(-1.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            start.emplace_back(u(rng), u(rng), u(rng));
            radius.push_back(r(rng));
            // Most bodies drift a little; one in ten jumps across cells.
            const float reach = (i % 10 == 0) ? 30.0f : 0.3f;
            moved.push_back(start.back() + gvector(step(rng), step(rng), step(rng)) * reach);
        }
    }
};

struct EngineScope {
    ObjectEngine engine;
    EngineScope()
    {
        engine.SetNodeID(1);
        SetObjectEngine(&engine);
        GameClassHooks hooks;
        hooks.shouldPair = AnyPair;
        hooks.shouldCollide = AnyPair;
        InstallGameClassHooks(hooks);
    }
    ~EngineScope() { SetObjectEngine(nullptr); }
};

// The bodies of the octree's rounds.
struct OctreeBodies {
    std::vector<Object> bodies;
    explicit OctreeBodies(const Scene& scene) : bodies(scene.start.size())
    {
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i].nodeid = 1;
            bodies[i].objectid = static_cast<uint16_t>(i + 1);
            bodies[i].shape.radius = scene.radius[i];
            bodies[i].shape.kind = kShapeSphere;
        }
    }
    // One round: a fresh octree, every body filed, moved and re-filed where it left its cell,
    // the pairs walked in order, every body removed. Answers the pairs after the moves.
    size_t Round(const Scene& scene)
    {
        Octree tree;
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i].position = scene.start[i];
            tree.InsertObject(&bodies[i].octreeEntry);
        }
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i].position = scene.moved[i];
            tree.UpdateObject(&bodies[i].octreeEntry);
        }
        size_t pairs = 0;
        for (const OctreePair& p : tree.Pairs()) pairs += p.first != p.second;
        for (Object& o : bodies) tree.RemoveObject(&o.octreeEntry);
        return pairs;
    }
};

void BM_OctreePairs(benchmark::State& state)
{
    EngineScope scope;
    const Scene scene(static_cast<int>(state.range(0)));
    OctreeBodies bodies(scene);
    size_t pairs = 0;
    for (auto _ : state) pairs = bodies.Round(scene);
    state.counters["pairs"] = static_cast<double>(pairs);
}

bool CubesMeet(const gvector& a, float ra, const gvector& b, float rb)
{
    const float r = ra + rb;
    return std::fabs(a.x - b.x) <= r && std::fabs(a.y - b.y) <= r && std::fabs(a.z - b.z) <= r;
}

// All pairs, on insertion and after the moves, over positions and radii of its own.
struct BruteForce {
    std::vector<gvector> start, moved;
    std::vector<float> radius;
    explicit BruteForce(const Scene& scene) : start(scene.start), moved(scene.moved), radius(scene.radius) {}
    size_t Round() const
    {
        size_t pairs = 0;
        for (const std::vector<gvector>* pos : {&start, &moved}) {
            pairs = 0;
            const size_t n = pos->size();
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j)
                    pairs += CubesMeet((*pos)[i], radius[i], (*pos)[j], radius[j]);
            benchmark::DoNotOptimize(pairs);
        }
        return pairs;
    }
};

void BM_BruteForcePairs(benchmark::State& state)
{
    const Scene scene(static_cast<int>(state.range(0)));
    const BruteForce brute(scene);
    size_t pairs = 0;
    for (auto _ : state) pairs = brute.Round();
    state.counters["pairs"] = static_cast<double>(pairs);
}

bool CountPair(fcl::CollisionObjectd*, fcl::CollisionObjectd*, void* data)
{
    ++*static_cast<size_t*>(data);
    return false;
}

// The manager's spheres and collision objects, made once.
struct AABBTreeBodies {
    std::vector<std::unique_ptr<fcl::CollisionObjectd>> objects;
    std::vector<fcl::CollisionObjectd*> raw;
    explicit AABBTreeBodies(const Scene& scene)
    {
        for (size_t i = 0; i < scene.start.size(); ++i) {
            auto shape = std::make_shared<fcl::Sphered>(scene.radius[i]);
            objects.push_back(std::make_unique<fcl::CollisionObjectd>(shape, fcl::Transform3d::Identity()));
            raw.push_back(objects.back().get());
        }
    }
    // One round: a fresh manager over the bodies at their start, its pairs, the moves, the
    // manager updated and its pairs again. Answers the pairs after the moves.
    size_t Round(const Scene& scene)
    {
        for (size_t i = 0; i < raw.size(); ++i) {
            raw[i]->setTranslation(fcl::Vector3d(scene.start[i].x, scene.start[i].y, scene.start[i].z));
            raw[i]->computeAABB();
        }
        fcl::DynamicAABBTreeCollisionManagerd manager;
        manager.registerObjects(raw);
        manager.setup();
        size_t pairs = 0;
        manager.collide(&pairs, CountPair);
        for (size_t i = 0; i < raw.size(); ++i) {
            raw[i]->setTranslation(fcl::Vector3d(scene.moved[i].x, scene.moved[i].y, scene.moved[i].z));
            raw[i]->computeAABB();
        }
        manager.update();
        pairs = 0;
        manager.collide(&pairs, CountPair);
        return pairs;
    }
};

void BM_AABBTreePairs(benchmark::State& state)
{
    const Scene scene(static_cast<int>(state.range(0)));
    AABBTreeBodies peer(scene);
    size_t pairs = 0;
    for (auto _ : state) pairs = peer.Round(scene);
    state.counters["pairs"] = static_cast<double>(pairs);
}

void BM_OctreeVsAABBTree(benchmark::State& state)
{
    EngineScope scope;
    const Scene scene(static_cast<int>(state.range(0)));
    OctreeBodies ours(scene);
    AABBTreeBodies peer(scene);
    size_t oursPairs = 0, peerPairs = 0;
    peerrounds::Run(
        state, 1, [&] { oursPairs = ours.Round(scene); }, [&] { peerPairs = peer.Round(scene); });
    state.counters["pairs"] = static_cast<double>(oursPairs);
    state.counters["peer_pairs"] = static_cast<double>(peerPairs);
}

void BM_OctreeVsBruteForce(benchmark::State& state)
{
    EngineScope scope;
    const Scene scene(static_cast<int>(state.range(0)));
    OctreeBodies ours(scene);
    const BruteForce peer(scene);
    size_t oursPairs = 0, peerPairs = 0;
    peerrounds::Run(
        state, 1, [&] { oursPairs = ours.Round(scene); }, [&] { peerPairs = peer.Round(); });
    state.counters["pairs"] = static_cast<double>(oursPairs);
    state.counters["peer_pairs"] = static_cast<double>(peerPairs);
}

// n boxes flying about at the collision pass's density, so that a share of the candidate
// pairs touch.
std::vector<Object*> FlyingBoxes(OBBTree* cube, int n)
{
    std::mt19937 rng(17);
    const float side = 4.0f * std::cbrt(static_cast<float>(n));
    std::uniform_real_distribution<float> u(0.0f, side), v(-10.0f, 10.0f);
    std::vector<Object*> bodies;
    for (int i = 0; i < n; ++i) {
        Object* o = new Object;
        _object s;
        s.SetID(MakeID(1, static_cast<uint16_t>(i + 1)));
        o->SetState(&s);
        o->shape.kind = kShapeOBBTree;
        o->shape.tree = cube;
        o->shape.radius = cube->radius;
        o->shape.radius2 = cube->radius2;
        o->SetMass(1.0f);
        o->position = gvector(u(rng), u(rng), u(rng));
        o->velocity = gvector(v(rng), v(rng), v(rng));
        o->AddRef();
        o->AddToWorld(false);
        bodies.push_back(o);
    }
    return bodies;
}

// The collision pass alone (Interact, without stepping the bodies) on 2,000 boxes.
void BM_CollisionPass(benchmark::State& state)
{
    OBBTree* cube = SampleCube();
    if (!cube) {
        state.SkipWithError("no box mesh");
        return;
    }
    EngineScope scope;
    scope.engine.SetNumWorkerThreads(static_cast<int>(state.range(0)));
    const std::vector<Object*> bodies = FlyingBoxes(cube, 2000);
    // The pass changes the velocities; every round starts from the same ones.
    std::vector<gvector> velocities;
    for (Object* o : bodies) velocities.push_back(o->velocity);
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i]->velocity = velocities[i];
            bodies[i]->angvelocity = gvector();
        }
        state.ResumeTiming();
        scope.engine.Interact();
    }
    state.counters["pairs"] = static_cast<double>(scope.engine.GetOctree().Pairs().size());
    state.counters["tested"] = static_cast<double>(scope.engine.m_pairsTested);
    for (Object* o : bodies) {
        o->RemoveFromWorld();
        o->Release();
    }
    scope.engine.SetNumWorkerThreads(0);
}

// Whole ticks (the collision pass, then the integration step) of 4,000 boxes: the median
// tick and the median share of the collision pass in it, over rounds of one tick each. The
// bodies fly on from tick to tick; a fixed number of ticks keeps them near their density.
void BM_TickCollisionShare(benchmark::State& state)
{
    OBBTree* cube = SampleCube();
    if (!cube) {
        state.SkipWithError("no box mesh");
        return;
    }
    EngineScope scope;
    scope.engine.SetNumWorkerThreads(static_cast<int>(state.range(0)));
    const std::vector<Object*> bodies = FlyingBoxes(cube, 4000);
    std::vector<double> ticks, passes, shares;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        scope.engine.Interact();
        const auto t1 = std::chrono::steady_clock::now();
        scope.engine.Update();
        const auto t2 = std::chrono::steady_clock::now();
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        const double tick = std::chrono::duration<double>(t2 - t0).count();
        ticks.push_back(tick);
        passes.push_back(pass);
        shares.push_back(tick > 0 ? pass / tick : 0);
    }
    state.counters["tick_ms"] = peerrounds::Median(ticks) * 1e3;
    state.counters["pass_ms"] = peerrounds::Median(passes) * 1e3;
    state.counters["pass_share"] = peerrounds::Median(shares);
    state.counters["pairs"] = static_cast<double>(scope.engine.GetOctree().Pairs().size());
    for (Object* o : bodies) {
        o->RemoveFromWorld();
        o->Release();
    }
    scope.engine.SetNumWorkerThreads(0);
}

}  // namespace

BENCHMARK(BM_CollisionPass)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->ArgName("workers")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreePairs)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForcePairs)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AABBTreePairs)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreeVsAABBTree)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OctreeVsBruteForce)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TickCollisionShare)->Arg(0)->Arg(4)->ArgName("workers")->Iterations(40)->Unit(benchmark::kMillisecond);
