// One particle's Animate in the sprite, sphere, textured-line and mesh-object groups at
// 10,000 live particles, beside a plain loop doing the same motion and damping on flat
// arrays. Each reports ns per particle ("ns/particle"); the ratio to the plain loop is read
// from the figures side by side.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "zr/archive/media.h"
#include "zr/events/gameclock.h"
#include "zr/fx/fxinfo.h"
#include "zr/fx/fxmanager.h"
#include "zr/fx/fxpgroups.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/utils/zrrandom.h"

namespace {
constexpr int kParticles = 10000;

const char kDefinitions[] =
    "FXMat \"BenchMat\" { RGBInitial = \"1 1 1\" ; RGBFinal = \"1 0 0\" ; FinalTime = \"1000\" ; }\n"
    "FXPGroupSprite \"BenchSprites\" { Material = \"BenchMat\" ; SizePeak = \"2\" ; PeakTime = \"1\" ;"
    " FinalTime = \"1000\" ; }\n"
    "FXPGroupSphere \"BenchSpheres\" { Material = \"BenchMat\" ; SizePeak = \"2\" ; PeakTime = \"1\" ;"
    " FinalTime = \"1000\" ; MinAngularVelocity = \"0 1 0\" ; }\n"
    "FXPGroupTexturedLine \"BenchStreaks\" { Material = \"BenchMat\" ; FinalTime = \"1000\" ; }\n"
    "InfoList \"BenchRocks\" { - \"benchrock bench/rock.hxm\" ; }\n"
    "FXPGroupMeshObject \"BenchDebris\" { ObjectList = \"BenchRocks\" ; SizePeak = \"2\" ; PeakTime = \"1\" ;"
    " FinalTime = \"1000\" ; MaxAngularVelocity = \"1\" ; }\n";

uint64_t g_microseconds = 1000000;
uint64_t BenchClock() { return g_microseconds; }

struct World {
    World()
    {
        GameClock::SetWallClock(&BenchClock);
        InsertMediaFile("bench/fx.dat", kDefinitions, sizeof kDefinitions - 1);
        db.Load("bench/fx.dat");
        g_fxInfoDatabase = &db;
        sup = new ZRSupervisor(nullptr, nullptr);
        manager = new FXManager;
        g_fxManager = manager;
        RandomSeed(7);
    }
    FXInfoDatabase db;
    ZRSupervisor* sup = nullptr;
    FXManager* manager = nullptr;
};

World& TheWorld()
{
    static World w;
    return w;
}

void Run(benchmark::State& state, const char* group)
{
    World& w = TheWorld();
    FXParticleGroup* g = w.manager->GetParticleGroup(w.db.FindItem(group));
    if (!g) {
        state.SkipWithError("group not made");
        return;
    }
    g->Clear();
    for (int i = 0; i < kParticles; i++)
        g->AddParticle(gvector(float(i % 100), float(i / 100), 0), gvector(RandomFloat01(), 1, 0), gvector(0, 0, 1),
                       1, RandomFloat01() * 10);
    for (auto _ : state) {
        g_microseconds += 16000;  // a new frame, so that every particle is advanced
        g->Animate(0.016f);
    }
    state.counters["ns/particle"] = benchmark::Counter(double(state.iterations()) * kParticles,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    g->Clear();
}

void BM_Sprites(benchmark::State& s) { Run(s, "BenchSprites"); }
void BM_Spheres(benchmark::State& s) { Run(s, "BenchSpheres"); }
void BM_Streaks(benchmark::State& s) { Run(s, "BenchStreaks"); }
void BM_MeshObjects(benchmark::State& s) { Run(s, "BenchDebris"); }

// The same work without the groups: age, expiry test, position += velocity × dt, velocity
// −= damping × dt and a size from a square-root curve, on flat arrays.
void BM_PlainLoop(benchmark::State& state)
{
    std::vector<float> pos(3 * kParticles), vel(3 * kParticles, 1.0f), damp(3 * kParticles, 0.01f);
    std::vector<float> age(kParticles), size(kParticles);
    for (int i = 0; i < kParticles; i++)
        age[i] = RandomFloat01() * 10;
    const float dt = 0.016f;
    for (auto _ : state) {
        for (int i = 0; i < kParticles; i++) {
            age[i] += dt;
            if (age[i] >= 1000)
                continue;
            for (int c = 0; c < 3; c++) {
                pos[3 * i + c] += vel[3 * i + c] * dt;
                vel[3 * i + c] -= damp[3 * i + c] * dt;
            }
            const float t = age[i] > 1 ? age[i] - 1 : age[i];
            size[i] = 1 + std::sqrt(t / 999);
        }
        benchmark::DoNotOptimize(size.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/particle"] = benchmark::Counter(double(state.iterations()) * kParticles,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_PlainLoop);
BENCHMARK(BM_Sprites);
BENCHMARK(BM_Spheres);
BENCHMARK(BM_Streaks);
BENCHMARK(BM_MeshObjects);
BENCHMARK_MAIN();
