// FindFirstObjectOnSegment over 2,000 boxes of sizes 1 to 10 in a 400-unit cube, on 512
// segments of 200 units, beside a brute-force loop that runs the same mesh test on every
// object. The octree run reports brute_over_octree, the time ratio of the two over the same
// segments measured back to back, and mismatches, the segments whose answers differ (0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "oe/object.h"
#include "oe/objectengine.h"
#include "oe/tests/samplecube.h"
#include "oeobjects/segmenttest.h"
#include "zr/collide/obbqueries.h"

namespace {

constexpr int kObjects = 2000;
constexpr int kSegments = 512;
constexpr float kRadius = 0.01f;

struct Segment {
    gvector start, end;
};

// The fixed seed and the fixed order of the random draws give both benchmarks the same objects and
// segments. Adding or moving a draw changes all that follow it.
struct World {
    ObjectEngine engine;
    std::vector<Object*> objects;
    std::vector<Segment> segments;

    World()
    {
        engine.SetNodeID(1);
        // The queries take no engine argument, so the world is installed globally, and two of
        // these must not be alive at once.
        SetObjectEngine(&engine);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0.0f, 400.0f), size(0.5f, 5.0f), axis(-1.0f, 1.0f);
        for (int i = 0; i < kObjects; ++i) {
            auto* o = new Object;
            // This reference is the world's own; it keeps the pointers in objects valid until the
            // destructor releases them.
            o->AddRef();
            o->SetID(MakeID(1, static_cast<uint16_t>(i + 1)));
            o->position = gvector(u(rng), u(rng), u(rng));
            const float s = size(rng);
            o->scale = gvector(s, s, s);
            quaternion q(axis(rng), axis(rng), axis(rng), axis(rng));
            // Four random components seldom have length 1, so they are divided by their length to
            // make a pure rotation.
            const float n = std::sqrt(QuaternionDot(q, q));
            o->orientation = quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
            o->shape.kind = kShapeOBBTree;
            o->shape.tree = SampleCube();
            o->shape.meshscale = o->scale;
            // The bounding radius grows with the uniform scale and radius2 must stay its square: a
            // scale of 3 makes them 3 and 9 times those of the sample cube.
            o->shape.radius = SampleCube()->radius * s;
            o->shape.radius2 = o->shape.radius * o->shape.radius;
            o->AddToWorld(false);
            objects.push_back(o);
        }
        for (int i = 0; i < kSegments; ++i) {
            gvector d(axis(rng), axis(rng), axis(rng));
            // This stretches the random direction to 200 units: (0, 3, 4) has length 5, so it is
            // multiplied by 40 and becomes (0, 120, 160). The end may lie outside the cube, as
            // only the start is confined to it.
            d = d * (200.0f / Length(d));
            const gvector start(u(rng), u(rng), u(rng));
            segments.push_back({start, start + d});
        }
    }
    ~World()
    {
        // The order matters: the objects leave the world and the engine updates while the
        // references still hold them, then they are released, and the global pointer is cleared
        // last.
        for (Object* o : objects) o->RemoveFromWorld();
        engine.Update();
        for (Object* o : objects) o->Release();
        engine.Clear();
        SetObjectEngine(nullptr);
    }
};

// This travels through the mesh test as its user pointer: BruteForce sets candidate before each
// object, and Keep copies it to best when a hit is nearer.
struct Nearest {
    gvector start;
    Object* candidate = nullptr;
    Object* best = nullptr;
    float distance2 = 0.0f;
};

int Keep(const gvector& p, const gvector&, void* user)
{
    auto* n = static_cast<Nearest*>(user);
    const float d = LengthSquared(p - n->start);
    // The first hit is taken whatever distance2 holds; later ones must be strictly nearer, so a
    // tie keeps the earlier object. Squared distances of 900, 400 and 625 leave 400.
    if (!n->best || d < n->distance2) {
        n->best = n->candidate;
        n->distance2 = d;
    }
    return 0;
}

// Every object, the same mesh test and the same nearest rule.
Object* BruteForce(const std::vector<Object*>& objects, const Segment& s)
{
    // One record serves all the objects, so hits compete across them, and best stays null when
    // nothing is hit.
    Nearest n;
    n.start = s.start;
    n.distance2 = LengthSquared(s.end - s.start);
    for (Object* o : objects) {
        n.candidate = o;
        OBBTreeIntersectSegment(o->shape.tree, o->position, o->GetRotationMatrix(), o->scale, s.start, s.end, Keep,
                                &n);
    }
    return n.best;
}

// The result is the total for all rounds, so the caller divides by their number.
template <typename F>
double SecondsFor(int rounds, F f)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_FindFirstObjectOnSegment(benchmark::State& state)
{
    World w;
    size_t i = 0;
    int hits = 0, queries = 0;
    for (auto _ : state) {
        const Segment& s = w.segments[i++ % w.segments.size()];
        Object* o = FindFirstObjectOnSegment(nullptr, s.start, s.end, nullptr, kRadius);
        benchmark::DoNotOptimize(o);
        hits += o != nullptr;
        ++queries;
    }
    state.counters["hit_fraction"] = queries ? double(hits) / queries : 0.0;

    // The comparison runs after the timed loop, once per segment, and adds nothing to the
    // benchmark's own time.
    int mismatches = 0;
    for (const Segment& s : w.segments)
        mismatches += FindFirstObjectOnSegment(nullptr, s.start, s.end, nullptr, kRadius) != BruteForce(w.objects, s);
    state.counters["mismatches"] = mismatches;
    const double octree = SecondsFor(4, [&] {
        for (const Segment& s : w.segments)
            benchmark::DoNotOptimize(FindFirstObjectOnSegment(nullptr, s.start, s.end, nullptr, kRadius));
    });
    const double brute = SecondsFor(1, [&] {
        for (const Segment& s : w.segments) benchmark::DoNotOptimize(BruteForce(w.objects, s));
    });
    // Each total is brought to one pass over the segments first: 0.2 s for one brute-force pass
    // against 0.004 s for four octree passes gives 0.2 / 0.001 = 200.
    state.counters["brute_over_octree"] = octree > 0 ? (brute / 1) / (octree / 4) : 0.0;
}
BENCHMARK(BM_FindFirstObjectOnSegment);

void BM_BruteForceSegment(benchmark::State& state)
{
    World w;
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps round after 512 segments, in the same order as the octree benchmark, so
        // the two times per iteration can be compared.
        const Segment& s = w.segments[i++ % w.segments.size()];
        benchmark::DoNotOptimize(BruteForce(w.objects, s));
    }
}
BENCHMARK(BM_BruteForceSegment);

}  // namespace
