// ObjectEngine::Update over 2,000 local and 2,000 remote networked objects, and the object
// network state written and read through the bit coder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "zr/encode/encodebuffer.h"

namespace {

constexpr int kLocal = 2000;
constexpr int kRemote = 2000;

// Each draw lies within 500 of zero, so the factors bound every component: position to 500,
// velocity to 25 (500 * 0.05) and angular velocity to 1 (500 * 0.002).
_object_position RandomState(std::mt19937& rng, int32_t time)
{
    std::uniform_real_distribution<float> u(-500.0f, 500.0f);
    _object_position s;
    s.position = gvector(u(rng), u(rng), u(rng));
    s.velocity = gvector(u(rng), u(rng), u(rng)) * 0.05f;
    s.angvelocity = gvector(u(rng), u(rng), u(rng)) * 0.002f;
    // Four random draws are not a rotation until divided by their length, which makes a unit
    // quaternion.
    quaternion q(u(rng), u(rng), u(rng), u(rng));
    float n = std::sqrt(QuaternionDot(q, q));
    s.orientation = quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
    s.time = time;
    return s;
}

// Passes the state through the bit coder and into the object's own ReadState, so a remote object
// is updated from encoded bytes and not by assignment.
void FeedState(WHXMObject* o, const _object_position& s)
{
    uint8_t bytes[192];
    EncodeBuffer buf;
    buf.SetBuffer(bytes, sizeof bytes);
    buf.BeginWrite();
    WHXMObject::WriteMotion(buf, s);
    buf.EndWrite();
    buf.BeginRead();
    o->ReadState(buf);
    // Detaches the stack array, so buf holds no pointer to it when both go out of scope.
    buf.SetBuffer(nullptr, 0);
}

void BM_ObjectEngineUpdate(benchmark::State& state)
{
    ObjectEngine engine;
    SetObjectEngine(&engine);
    engine.SetNodeID(1);
    engine.SetStep(64);
    std::mt19937 rng(1);
    std::vector<WHXMObject*> local, remote;
    for (int i = 0; i < kLocal; ++i) {
        auto* o = new WHXMObject;
        _object s;
        static_cast<_object_position&>(s) = RandomState(rng, 0);
        s.SetID(MakeID(1, static_cast<uint16_t>(i + 1)));
        o->SetState(&s);
        o->shape.radius = 5.0f;
        o->shape.radius2 = 25.0f;
        // The benchmark's own reference, given back by Release after the engine has been cleared.
        o->AddRef();
        o->AddToWorld(true);
        local.push_back(o);
    }
    for (int i = 0; i < kRemote; ++i) {
        auto* o = new WHXMObject;
        // Remote objects are spread over nodes 2 to 9, never the engine's node 1: i = 7 gives node
        // 9, object 8, and i = 8 gives node 2, object 9.
        o->SetID(MakeID(static_cast<uint16_t>(2 + i % 8), static_cast<uint16_t>(i + 1)));
        o->shape.radius = 5.0f;
        o->AddRef();
        o->AddToWorld(true);
        FeedState(o, RandomState(rng, 0));
        FeedState(o, RandomState(rng, 0));  // a blend is running
        remote.push_back(o);
    }
    size_t next = 0;
    for (auto _ : state) {
        for (WHXMObject* o : local) o->force = gvector(1.0f, 0.5f, 0.0f);
        engine.Update();
        // Keeps the clock step and the coding of incoming states out of the measured time; the
        // force loop above is inside it.
        state.PauseTiming();
        engine.SetTime(engine.GetTime() + engine.GetStepMs());
        // Each remote object hears from its node about every 16 ticks.
        for (int k = 0; k < kRemote / 16; ++k) {
            // 125 objects per iteration in round-robin order, so next is back at 0 after 16
            // iterations. Each state is stamped 50 ms behind the engine's clock.
            FeedState(remote[next], RandomState(rng, engine.GetTime() - 50));
            next = (next + 1) % remote.size();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kLocal + kRemote));
    // The inverted rate is time per object in seconds: an update of 400 us over 4,000 objects
    // gives 1e-7, or 100 ns.
    state.counters["ns_per_object"] = benchmark::Counter(static_cast<double>(state.iterations() * (kLocal + kRemote)),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The engine lets go first, then the benchmark's references, and the global engine pointer is
    // reset only once the objects have been released.
    engine.Clear();
    for (WHXMObject* o : local) o->Release();
    for (WHXMObject* o : remote) o->Release();
    SetObjectEngine(nullptr);
}
BENCHMARK(BM_ObjectEngineUpdate)->Unit(benchmark::kMicrosecond);

void BM_StateEncode(benchmark::State& state)
{
    std::mt19937 rng(2);
    std::vector<_object_position> states;
    // Prepared up front so that random generation is not timed; 256 is a power of two, so the mask
    // 255 below wraps the index.
    for (int i = 0; i < 256; ++i) states.push_back(RandomState(rng, i * 64));
    uint8_t bytes[192];
    EncodeBuffer buf;
    buf.SetBuffer(bytes, sizeof bytes);
    size_t i = 0;
    for (auto _ : state) {
        buf.BeginWrite();
        WHXMObject::WriteMotion(buf, states[i++ & 255]);
        benchmark::DoNotOptimize(buf.EndWrite());
    }
    state.SetItemsProcessed(state.iterations());
    buf.SetBuffer(nullptr, 0);
}
BENCHMARK(BM_StateEncode);

void BM_StateDecode(benchmark::State& state)
{
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> wire;
    for (int i = 0; i < 256; ++i) {
        uint8_t bytes[192];
        EncodeBuffer buf;
        buf.SetBuffer(bytes, sizeof bytes);
        buf.BeginWrite();
        WHXMObject::WriteMotion(buf, RandomState(rng, i * 64));
        int n = buf.EndWrite();
        // Copies just the n bytes written, because the array ends with this pass of the loop.
        wire.emplace_back(bytes, bytes + n);
        buf.SetBuffer(nullptr, 0);
    }
    EncodeBuffer buf;
    _object_position s;
    size_t i = 0;
    for (auto _ : state) {
        std::vector<uint8_t>& w = wire[i++ & 255];
        // The buffer is pointed at another encoded state each time, so this set-up counts in the
        // decode figure.
        buf.SetBuffer(w.data(), static_cast<int>(w.size()));
        buf.BeginRead();
        WHXMObject::ReadMotion(buf, s);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
    buf.SetBuffer(nullptr, 0);
}
BENCHMARK(BM_StateDecode);

}  // namespace
