// One frame of the scene's light linking: 2,000 moving objects re-filed and 200 light spheres
// queried, in the scene octree, in an R-tree of the spatial-index library (delete and insert
// per move, box query then the exact sphere test) and by brute force. The last benchmark runs
// the three on the same frames and reports the time ratios as counters.
#include <benchmark/benchmark.h>
#include <spatialindex/SpatialIndex.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "zr/supervisor/scene/sceneoctree.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kLights = 200;
constexpr float kWorld = 2000;

struct Body {
    ZR3DObject object;
    SceneOctreeEntry entry{&object};
    gvector velocity;
};

struct Scene {
    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<std::pair<gvector, float>> lights;
    std::mt19937 rng{99};

    Scene()
    {
        std::uniform_real_distribution<float> pos(-kWorld / 2, kWorld / 2), rad(1, 40), vel(-3, 3);
        for (int i = 0; i < kObjects; i++) {
            auto b = std::make_unique<Body>();
            b->object.position = {pos(rng), pos(rng), pos(rng)};
            b->object.radius = rad(rng);
            b->velocity = {vel(rng), vel(rng), vel(rng)};
            bodies.push_back(std::move(b));
        }
        std::uniform_real_distribution<float> range(50, 200);
        for (int i = 0; i < kLights; i++)
            lights.push_back({{pos(rng), pos(rng), pos(rng)}, range(rng)});
    }
    void Move()
    {
        for (auto& b : bodies)
            b->object.position += b->velocity;
    }
};

class OctreeMethod {
public:
    explicit OctreeMethod(Scene& s) : m_scene(s)
    {
        for (auto& b : s.bodies)
            m_tree.Insert(&b->entry);
        m_result.reserve(256);
    }
    size_t Frame()
    {
        for (auto& b : m_scene.bodies)
            m_tree.Update(&b->entry);
        size_t found = 0;
        for (auto& [c, r] : m_scene.lights) {
            m_result.clear();
            found += size_t(m_tree.QuerySphere(&m_result, c, r));
        }
        return found;
    }

private:
    Scene& m_scene;
    SceneOctree m_tree;
    std::vector<SceneOctreeEntry*> m_result;
};

SpatialIndex::Region Box(const ZR3DObject& o)
{
    const double r = o.radius;
    double lo[3] = {o.position.x - r, o.position.y - r, o.position.z - r};
    double hi[3] = {o.position.x + r, o.position.y + r, o.position.z + r};
    return SpatialIndex::Region(lo, hi, 3);
}

class SphereVisitor : public SpatialIndex::IVisitor {
public:
    SphereVisitor(const Scene& s, gvector c, float r) : m_scene(s), m_c(c), m_r(r) {}
    void visitNode(const SpatialIndex::INode&) override {}
    void visitData(const SpatialIndex::IData& d) override
    {
        const ZR3DObject& o = m_scene.bodies[size_t(d.getIdentifier())]->object;
        const float reach = m_r + o.radius;
        if (LengthSquared(o.position - m_c) <= reach * reach)
            found++;
    }
    void visitData(std::vector<const SpatialIndex::IData*>& v) override
    {
        for (const SpatialIndex::IData* d : v)
            visitData(*d);
    }
    size_t found = 0;

private:
    const Scene& m_scene;
    gvector m_c;
    float m_r;
};

class RTreeMethod {
public:
    explicit RTreeMethod(Scene& s) : m_scene(s)
    {
        m_storage.reset(SpatialIndex::StorageManager::createNewMemoryStorageManager());
        SpatialIndex::id_type id;
        m_tree.reset(SpatialIndex::RTree::createNewRTree(*m_storage, 0.7, 32, 32, 3, SpatialIndex::RTree::RV_RSTAR,
                                                         id));
        for (size_t i = 0; i < s.bodies.size(); i++) {
            m_boxes.push_back(Box(s.bodies[i]->object));
            m_tree->insertData(0, nullptr, m_boxes.back(), SpatialIndex::id_type(i));
        }
    }
    size_t Frame()
    {
        for (size_t i = 0; i < m_scene.bodies.size(); i++) {
            m_tree->deleteData(m_boxes[i], SpatialIndex::id_type(i));
            m_boxes[i] = Box(m_scene.bodies[i]->object);
            m_tree->insertData(0, nullptr, m_boxes[i], SpatialIndex::id_type(i));
        }
        size_t found = 0;
        for (auto& [c, r] : m_scene.lights) {
            double lo[3] = {c.x - r, c.y - r, c.z - r}, hi[3] = {c.x + r, c.y + r, c.z + r};
            SpatialIndex::Region q(lo, hi, 3);
            SphereVisitor v(m_scene, c, r);
            m_tree->intersectsWithQuery(q, v);
            found += v.found;
        }
        return found;
    }

private:
    Scene& m_scene;
    std::unique_ptr<SpatialIndex::IStorageManager> m_storage;
    std::unique_ptr<SpatialIndex::ISpatialIndex> m_tree;
    std::vector<SpatialIndex::Region> m_boxes;
};

class BruteForceMethod {
public:
    explicit BruteForceMethod(Scene& s) : m_scene(s) {}
    size_t Frame()
    {
        size_t found = 0;
        for (auto& [c, r] : m_scene.lights)
            for (auto& b : m_scene.bodies) {
                const float reach = r + b->object.radius;
                found += LengthSquared(b->object.position - c) <= reach * reach;
            }
        return found;
    }

private:
    Scene& m_scene;
};

template <typename Method>
void BM_SceneFrame(benchmark::State& state)
{
    Scene scene;
    Method method(scene);
    size_t found = 0;
    for (auto _ : state) {
        scene.Move();
        found += method.Frame();
    }
    benchmark::DoNotOptimize(found);
    state.counters["pairs/frame"] = double(found) / double(state.iterations());
}

// The three on the same frames; the counters are the time ratios against the octree.
void BM_SceneFrameRatios(benchmark::State& state)
{
    Scene scene;
    OctreeMethod octree(scene);
    RTreeMethod rtree(scene);
    BruteForceMethod brute(scene);
    using Clock = std::chrono::steady_clock;
    double tOct = 0, tR = 0, tBrute = 0;
    size_t mismatches = 0;
    for (auto _ : state) {
        scene.Move();
        auto t0 = Clock::now();
        size_t a = octree.Frame();
        auto t1 = Clock::now();
        size_t b = rtree.Frame();
        auto t2 = Clock::now();
        size_t c = brute.Frame();
        auto t3 = Clock::now();
        tOct += std::chrono::duration<double>(t1 - t0).count();
        tR += std::chrono::duration<double>(t2 - t1).count();
        tBrute += std::chrono::duration<double>(t3 - t2).count();
        mismatches += (a != c) + (b != c);
    }
    state.counters["rtree/octree"] = tOct > 0 ? tR / tOct : 0;
    state.counters["brute/octree"] = tOct > 0 ? tBrute / tOct : 0;
    state.counters["mismatches"] = double(mismatches);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SceneFrame, OctreeMethod)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SceneFrame, RTreeMethod)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SceneFrame, BruteForceMethod)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneFrameRatios)->Unit(benchmark::kMicrosecond);
