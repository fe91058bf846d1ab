// One frame of the scene's light linking: N moving objects re-filed and 200 light spheres
// queried, in the scene octree, in an R-tree of the spatial-index library (delete and insert
// per move, box query then the exact sphere test) and by brute force (positions gathered into
// flat arrays each frame, then every light against all of them). The world grows with the
// objects as a sector does (its edge with the cube root of N, 2,000 m at 2,000 objects), and the
// objects stay in it (they bounce off its walls). BM_SceneOctreeVsBruteForce runs the octree
// and brute force on the same frames of one scene, in alternating order round by round, and
// reports the median of the rounds' time ratios (octree / brute force) as "x_peer".
#include <benchmark/benchmark.h>
#include <spatialindex/SpatialIndex.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "zr/supervisor/scene/sceneoctree.h"
#include "zr/supervisor/scene/zrobject.h"

namespace {

constexpr int kLights = 200;

// The world's edge for n objects: 2,000 m at 2,000 objects, the density kept.
float WorldEdge(int n) { return 2000.0f * std::cbrt(float(n) / 2000.0f); }

struct Body {
    ZR3DObject object;
    SceneOctreeEntry entry{&object};
    gvector velocity;
};

struct Scene {
    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<std::pair<gvector, float>> lights;
    std::mt19937 rng{99};
    float half;

    explicit Scene(int n) : half(WorldEdge(n) / 2)
    {
        std::uniform_real_distribution<float> pos(-half, half), rad(1, 40), vel(-3, 3);
        for (int i = 0; i < n; i++) {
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
        auto bounce = [this](float& p, float& v) {
            p += v;
            if (p > half || p < -half) {
                v = -v;
                p += 2 * v;
            }
        };
        for (auto& b : bodies) {
            bounce(b->object.position.x, b->velocity.x);
            bounce(b->object.position.y, b->velocity.y);
            bounce(b->object.position.z, b->velocity.z);
        }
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
    int Refiles() const { return m_tree.GetInsertCount() - int(m_scene.bodies.size()); }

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

// Brute force as a flat loop: each frame the positions and radii are gathered into arrays,
// then every light is tested against all of them.
class BruteForceMethod {
public:
    explicit BruteForceMethod(Scene& s) : m_scene(s) {}
    size_t Frame()
    {
        const size_t n = m_scene.bodies.size();
        m_x.resize(n);
        m_y.resize(n);
        m_z.resize(n);
        m_r.resize(n);
        for (size_t i = 0; i < n; i++) {
            const ZR3DObject& o = m_scene.bodies[i]->object;
            m_x[i] = o.position.x;
            m_y[i] = o.position.y;
            m_z[i] = o.position.z;
            m_r[i] = o.radius;
        }
        size_t found = 0;
        for (auto& [c, r] : m_scene.lights) {
            size_t hits = 0;
            for (size_t i = 0; i < n; i++) {
                const float dx = m_x[i] - c.x, dy = m_y[i] - c.y, dz = m_z[i] - c.z;
                const float reach = r + m_r[i];
                hits += dx * dx + dy * dy + dz * dz <= reach * reach;
            }
            found += hits;
        }
        return found;
    }

private:
    Scene& m_scene;
    std::vector<float> m_x, m_y, m_z, m_r;
};

template <typename Method>
void BM_SceneFrame(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    Method method(scene);
    size_t found = 0;
    for (auto _ : state) {
        scene.Move();
        found += method.Frame();
    }
    benchmark::DoNotOptimize(found);
    state.counters["pairs/frame"] = double(found) / double(state.iterations());
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The octree and brute force on the same frames: each has a scene of its own, made from the
// same seed (so brute force reads freshly allocated bodies of its own, whatever ran before it
// in the process); each round moves both scenes alike and runs both, the octree first in even
// rounds and brute force first in odd ones.
void BM_SceneOctreeVsBruteForce(benchmark::State& state)
{
    Scene scene(int(state.range(0)));
    Scene bruteScene(int(state.range(0)));
    OctreeMethod octree(scene);
    BruteForceMethod brute(bruteScene);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    std::vector<double> ratios, tOct, tBrute;
    size_t mismatches = 0, round = 0;
    for (auto _ : state) {
        scene.Move();
        bruteScene.Move();
        size_t a = 0, b = 0;
        double to = 0, tb = 0;
        if (round++ % 2 == 0) {
            auto t0 = Clock::now();
            a = octree.Frame();
            auto t1 = Clock::now();
            b = brute.Frame();
            auto t2 = Clock::now();
            to = seconds(t0, t1);
            tb = seconds(t1, t2);
        } else {
            auto t0 = Clock::now();
            b = brute.Frame();
            auto t1 = Clock::now();
            a = octree.Frame();
            auto t2 = Clock::now();
            tb = seconds(t0, t1);
            to = seconds(t1, t2);
        }
        mismatches += a != b;
        tOct.push_back(to);
        tBrute.push_back(tb);
        if (tb > 0)
            ratios.push_back(to / tb);
    }
    state.counters["x_peer"] = Median(ratios);
    state.counters["octree_us"] = Median(tOct) * 1e6;
    state.counters["brute_us"] = Median(tBrute) * 1e6;
    state.counters["mismatches"] = double(mismatches);
    state.counters["refiles/frame"] = round ? double(octree.Refiles()) / double(round) : 0;
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SceneFrame, OctreeMethod)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
// The R-tree takes most of a second a frame (delete and insert of every object).
BENCHMARK_TEMPLATE(BM_SceneFrame, RTreeMethod)->Arg(2000)->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SceneFrame, BruteForceMethod)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneOctreeVsBruteForce)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(32000)
    ->Unit(benchmark::kMicrosecond);
