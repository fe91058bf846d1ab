// The work a sector background does once when it loads: PlanetAtmosphere::Rebuild of the
// sample planet (3000 units, atmosphere 8 %, 24 × 36 vertices and the 100 × 20 rim band: the
// optical-depth table and the scattering of every shell vertex) and StarField::Build of 9000
// stars from the background id. Both run without a renderer, so only the CPU side is timed.
#include <benchmark/benchmark.h>

#include "backgrounds/atmosphere.h"
#include "backgrounds/skyobjects.h"

namespace {

void BM_AtmosphereRebuild(benchmark::State& state)
{
    const float colour[3] = {0.3f, 0.55f, 1.0f};
    PlanetAtmosphere a(colour, 24, 36, 3000, 3000 * 1.08f);
    const float where[3] = {-4000, -1500, 11000};
    a.SetPosition(where);
    a.SetOrientation(quaternion{0, 0, 0, 1});
    const float light[3] = {40000, 60000, -70000}, white[3] = {1, 0.95f, 0.85f}, zero[3] = {0, 0, 0};
    a.SetLights(light, white, zero, zero);
    for (auto _ : state) {
        a.Rebuild();
        benchmark::DoNotOptimize(a.innerShell->colors[0]);
    }
    state.counters["vertices"] = double(a.innerShell->numitems + a.outerShell->numitems);
}
BENCHMARK(BM_AtmosphereRebuild)->Unit(benchmark::kMillisecond);

void BM_StarFieldBuild(benchmark::State& state)
{
    for (auto _ : state) {
        StarField stars(nullptr, 9000, 7, 15000);
        stars.Build(nullptr);
        benchmark::DoNotOptimize(stars.positions[0]);
    }
    state.counters["stars"] = 9000;
}
BENCHMARK(BM_StarFieldBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
