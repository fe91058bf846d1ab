// The pair search: every body inserted, then a tick of moves of which about a tenth leave
// their cell, at 500, 2,000 and 8,000 bodies; the octree beside brute force over all pairs and
// beside a dynamic AABB-tree manager on the same spheres. Then the collision pass on 2,000
// bodies with 0, 1, 4 and 8 workers.
#include <benchmark/benchmark.h>

#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/geometry/shape/sphere.h>
#include <fcl/narrowphase/collision_object.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

void BM_OctreePairs(benchmark::State& state)
{
    EngineScope scope;
    const Scene scene(static_cast<int>(state.range(0)));
    std::vector<Object> bodies(scene.start.size());
    for (size_t i = 0; i < bodies.size(); ++i) {
        bodies[i].nodeid = 1;
        bodies[i].objectid = static_cast<uint16_t>(i + 1);
        bodies[i].shape.radius = scene.radius[i];
        bodies[i].shape.kind = kShapeSphere;
    }
    size_t pairs = 0;
    for (auto _ : state) {
        Octree tree;
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i].position = scene.start[i];
            tree.InsertObject(&bodies[i].octreeEntry);
        }
        for (size_t i = 0; i < bodies.size(); ++i) {
            bodies[i].position = scene.moved[i];
            tree.UpdateObject(&bodies[i].octreeEntry);
        }
        pairs = tree.Pairs().size();
        for (Object& o : bodies) tree.RemoveObject(&o.octreeEntry);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

bool CubesMeet(const gvector& a, float ra, const gvector& b, float rb)
{
    const float r = ra + rb;
    return std::fabs(a.x - b.x) <= r && std::fabs(a.y - b.y) <= r && std::fabs(a.z - b.z) <= r;
}

void BM_BruteForcePairs(benchmark::State& state)
{
    const Scene scene(static_cast<int>(state.range(0)));
    size_t pairs = 0;
    for (auto _ : state) {
        // The same two passes: on insertion and after the moves.
        for (const std::vector<gvector>* pos : {&scene.start, &scene.moved}) {
            pairs = 0;
            const size_t n = pos->size();
            for (size_t i = 0; i < n; ++i)
                for (size_t j = i + 1; j < n; ++j)
                    pairs += CubesMeet((*pos)[i], scene.radius[i], (*pos)[j], scene.radius[j]);
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

bool CountPair(fcl::CollisionObjectd*, fcl::CollisionObjectd*, void* data)
{
    ++*static_cast<size_t*>(data);
    return false;
}

void BM_AABBTreePairs(benchmark::State& state)
{
    const Scene scene(static_cast<int>(state.range(0)));
    size_t pairs = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<fcl::CollisionObjectd>> objects;
        std::vector<fcl::CollisionObjectd*> raw;
        for (size_t i = 0; i < scene.start.size(); ++i) {
            auto shape = std::make_shared<fcl::Sphered>(scene.radius[i]);
            fcl::Transform3d t = fcl::Transform3d::Identity();
            t.translation() = fcl::Vector3d(scene.start[i].x, scene.start[i].y, scene.start[i].z);
            objects.push_back(std::make_unique<fcl::CollisionObjectd>(shape, t));
            raw.push_back(objects.back().get());
        }
        fcl::DynamicAABBTreeCollisionManagerd manager;
        manager.registerObjects(raw);
        manager.setup();
        pairs = 0;
        manager.collide(&pairs, CountPair);
        for (size_t i = 0; i < raw.size(); ++i) {
            raw[i]->setTranslation(fcl::Vector3d(scene.moved[i].x, scene.moved[i].y, scene.moved[i].z));
            raw[i]->computeAABB();
        }
        manager.update();
        pairs = 0;
        manager.collide(&pairs, CountPair);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

// The collision pass alone (Interact, without stepping the bodies) on 2,000 boxes flying
// about at the scene's density, so that a share of the candidate pairs touch.
void BM_CollisionPass(benchmark::State& state)
{
    OBBTree* cube = SampleCube();
    if (!cube) {
        state.SkipWithError("no box mesh");
        return;
    }
    EngineScope scope;
    scope.engine.SetNumWorkerThreads(static_cast<int>(state.range(0)));
    const int n = 2000;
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

}  // namespace

BENCHMARK(BM_CollisionPass)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->ArgName("workers")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreePairs)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BruteForcePairs)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AABBTreePairs)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
