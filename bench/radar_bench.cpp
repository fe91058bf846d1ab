// The radar's frame pass with N ships of other nodes (and a missile and a rock for every ten):
// RadarModel::Update (target grace, one rationed sighting, ClassifyBlip for every object, the
// blip list) followed by the radar control's RebuildBlipLists in WRAPAROUND mode (the drawing
// preparation: every blip to its point and colour). Beside it, a plain loop over the same
// positions computing the same viewer-frame directions, fades and wraparound points without
// objects, commands or tables; BM_RadarFramePassVsPlain reports the median ratio of the two in
// alternating rounds (x_peer), the cost of the model's generality. BM_AimPickVsPlain: the
// radar's aim pick (RadarNextFront's look along the viewer's forward axis, 800 m) among the
// same ships beside a plain loop of the same segment distances over the positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <random>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/peerrounds.h"
#include "commonlua/luastate.h"
#include "oe/objectengine.h"
#include "radar/radarcommands.h"
#include "radar/radarcontrol.h"
#include "radar/radarmodel.h"
#include "radar/radartypes.h"
#include "zr/kernel/zrlog.h"

namespace {

constexpr uint16_t kOwnNode = 1;

class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// A world object answering the radar's questions: sighted by the player, targetable, its
// sighting-queue flag kept.
class BenchObject : public Object {
public:
    int32_t Do(uint32_t code, va_list args) override
    {
        switch (code) {
        case 105:
            *va_arg(args, uint32_t*) = MakeID(kOwnNode, 0);
            return 1;
        case 86:
            *va_arg(args, int32_t*) = 1;
            return 1;
        case 122:
            *va_arg(args, int32_t*) = queued;
            return 1;
        case 123:
            queued = *va_arg(args, const int32_t*);
            return 1;
        default:
            return 0;
        }
    }
    int32_t queued = 0;
};

std::vector<gvector> Positions(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-4000.0f, 4000.0f);
    std::vector<gvector> out(static_cast<size_t>(n), gvector());
    for (gvector& p : out) p = gvector(u(rng), u(rng), u(rng));
    return out;
}

struct RadarScene {
    QuietLog log;
    ObjectEngine engine;
    lua_State* L = nullptr;
    RadarModel* radar = nullptr;
    ZRiupRadar* control = nullptr;

    explicit RadarScene(int ships)
    {
        SetGameLog(&log);
        engine.SetNodeID(kOwnNode);
        SetObjectEngine(&engine);
        L = luaL_newstate();
        luaL_openlibs(L);
        g_luaState = L;
        luaL_dostring(L, "function GetFriendlyStatus(node) return 0, 0, 0 end\nfunction ProcessEvent() end\n");
        CreateRadarTypeTable();
        radar = new RadarModel();
        const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        radar->SetViewpoint({0, 0, 0}, orientation);
        radar->m_radarShown = 1;  // radar.ShowRadar
        const std::vector<gvector> positions = Positions(ships);
        uint16_t id = 1;
        for (int i = 0; i < ships; i++) {
            Add(id++, 1, 1, positions[size_t(i)], uint16_t(2 + i % 3));
            if (i % 10 == 0) {
                Add(id++, 3, 0, positions[size_t(i)] * 0.5f, 2);
                Add(id++, 0, 0, positions[size_t(i)] * 0.7f, 2);
            }
        }
        control = new ZRiupRadar();
        control->SetPos(0, 0);
        control->SetSize(200, 200);
        control->SetMode(kRadarWraparound);
    }
    ~RadarScene()
    {
        delete control;
        delete radar;
        DestroyRadarTypeTable();
        engine.Clear();
        SetObjectEngine(nullptr);
        g_luaState = nullptr;
        lua_close(L);
        g_radarSightingQueue.clear();
    }
    void Add(uint16_t objectId, int classId, int family, const gvector& position, uint16_t node)
    {
        auto* o = new BenchObject;
        o->SetID(MakeID(node, objectId));
        o->classType = classId;
        o->genericType = family;
        o->position = position;
        o->shape.radius = 20.0f;
        engine.AddObject(o, false);
    }
};

void BM_RadarFramePass(benchmark::State& state)
{
    const int ships = int(state.range(0));
    RadarScene scene(ships);
    int blips = 0;
    for (auto _ : state) {
        scene.radar->Update(1.0f / 60.0f);
        scene.control->RebuildBlipLists();
        blips = scene.radar->GetBlipCount();
        benchmark::DoNotOptimize(g_radarTypeTable->entries[5].count);
    }
    state.counters["blips"] = double(blips);
    state.counters["objects"] = double(scene.engine.RemoteObjects().Objects().size());
    state.SetItemsProcessed(int64_t(state.iterations()) * ships);
}

// The same directions, fades and wraparound points over plain positions.
void PlainPass(const std::vector<gvector>& positions, std::vector<float>& out)
{
    const float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float R = 4800.0f;
    out.resize(positions.size() * 4);
    for (size_t i = 0; i < positions.size(); i++) {
        const gvector d = positions[i];
        const float h = Length(d);
        const gvector u = h > 0 ? d * (1.0f / h) : gvector{};
        const float x = m[0] * u.x + m[1] * u.y + m[2] * u.z;
        const float y = m[3] * u.x + m[4] * u.y + m[5] * u.z;
        const float z = m[6] * u.x + m[7] * u.y + m[8] * u.z;
        const float fade = (std::fmax(200.0f, std::fmin(R - h, R)) - 200.0f) / (R - 200.0f);
        const float p = std::sqrt(x * x + y * y);
        const float f = std::acos(std::fmax(-1.0f, std::fmin(1.0f, z))) / 3.1415927f;
        float* o = &out[i * 4];
        o[0] = p > 0 ? 100.0f + 85.0f * (x / p) * f : 100.0f;
        o[1] = p > 0 ? 100.0f - 85.0f * (y / p) * f : 100.0f;
        o[2] = z;
        o[3] = fade;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

void BM_PlainRadarLoop(benchmark::State& state)
{
    const int ships = int(state.range(0));
    const std::vector<gvector> positions = Positions(ships);
    std::vector<float> out;
    for (auto _ : state) PlainPass(positions, out);
    state.SetItemsProcessed(int64_t(state.iterations()) * ships);
}

// Both in alternating rounds: x_peer is the median of the frame pass's time over the plain
// loop's.
void BM_RadarFramePassVsPlain(benchmark::State& state)
{
    const int ships = int(state.range(0));
    RadarScene scene(ships);
    const std::vector<gvector> positions = Positions(ships);
    std::vector<float> out;
    peerrounds::Run(
        state, 8,
        [&] {
            scene.radar->Update(1.0f / 60.0f);
            scene.control->RebuildBlipLists();
        },
        [&] { PlainPass(positions, out); });
}

// The positions within reach of the segment, as the pick's query finds them.
size_t PlainAim(const std::vector<gvector>& positions, const gvector& from, const gvector& to, float radius,
                std::vector<size_t>& out)
{
    out.clear();
    const gvector ab = to - from;
    const float len2 = LengthSquared(ab);
    for (size_t i = 0; i < positions.size(); i++) {
        float t = len2 > 0 ? DotProduct(positions[i] - from, ab) / len2 : 0.0f;
        t = std::fmax(0.0f, std::fmin(1.0f, t));
        const float reach = radius + 20.0f;
        if (LengthSquared(positions[i] - (from + ab * t)) <= reach * reach) out.push_back(i);
    }
    benchmark::DoNotOptimize(out.data());
    return out.size();
}

void BM_AimPickVsPlain(benchmark::State& state)
{
    const int ships = int(state.range(0));
    RadarScene scene(ships);
    const std::vector<gvector> positions = Positions(ships);
    std::vector<size_t> near;
    // Along the line to the first missile (family 0, which the pick looks for), from 400 m off.
    const gvector target = positions[0] * 0.5f;
    const gvector forward = Normalize(target);
    const gvector from = target - forward * 400.0f;
    Object* picked = nullptr;
    peerrounds::Run(
        state, 64, [&] { picked = PickTargetAlongAim(from, forward, 800.0f); },
        [&] { PlainAim(positions, from, from + forward * 800.0f, 1.0f, near); });
    state.counters["picked"] = picked ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_RadarFramePass)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRadarLoop)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadarFramePassVsPlain)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AimPickVsPlain)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);
