#include "tests/peer/sample_demo.h"

#include <algorithm>
#include <cmath>

#include "tests/peer/sample_models.h"
#include "tests/peer/samplegame.h"
#include "tests/peer/shipstate.h"
#include "tests/peer/worldstates.h"
#include "whxmnet/records.h"

namespace krpeer {
namespace sample {

namespace {

constexpr uint32_t kStepMs = 100;
constexpr float kAccel = 6.0f;     // m/s² for the first half of the way, then slowing down
constexpr uint32_t kHalfMs = 5000;

void Le(FILE* f, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xff), f);
}

// An object record of the scene dump: ids, type, bit count, the state's bytes.
void SceneRecord(FILE* f, uint16_t node, uint16_t object, uint32_t type, const EventBuf& state)
{
    Le(f, node, 2);
    Le(f, object, 2);
    Le(f, type, 4);
    const int bits = state.GetBitLength();
    Le(f, uint32_t(bits), 4);
    std::fwrite(state.GetData(), 1, size_t((bits + 7) / 8), f);
}

// The player's ship at ms after the start: along +z, nose ahead, the engine on while it speeds up.
ShipState Flight(uint32_t ms)
{
    const float t = float(std::min(ms, 2 * kHalfMs)) / 1000.0f, h = float(kHalfMs) / 1000.0f;
    ShipState s;
    s.timeMs = kDemoStartMs + ms;
    if (t <= h) {
        s.position[2] = 0.5f * kAccel * t * t;
        s.velocity[2] = kAccel * t;
    } else {
        const float d = 2 * h - t;
        s.position[2] = kDemoEnd[2] - 0.5f * kAccel * d * d;
        s.velocity[2] = kAccel * d;
    }
    if (ms > 0 && ms <= kHalfMs) s.status |= 1u;  // forward thrust
    return s;
}

// An object record of the scene dump whose state write() writes.
template <typename F>
void SceneObject(FILE* f, uint16_t node, uint16_t object, uint32_t type, F write)
{
    EventBuf b;
    b.BeginWrite();
    write(b);
    b.EndWrite();
    SceneRecord(f, node, object, type, b);
}

// A small ship's state.
void ShipStateOf(EventBuf& b, const ShipState& s)
{
    b.BeginWrite();
    WriteShipState(b, s, false);
    b.EndWrite();
}

}  // namespace

bool WriteSampleDemo(FILE* f, float* last)
{
    // The header: start time, sector 0 (played in the default sector), the recording node.
    Le(f, kDemoStartMs, 4);
    Le(f, 0, 4);
    Le(f, kPlayerNode, 2);
    // Scene block 1, the world's objects.
    Le(f, 1 + kDrones + kModelObjects, 4);
    SceneObject(f, kWorldNode, kStationObject, kStationType,
                [](EventBuf& b) { WriteStationState(b, Station(kDemoStartMs)); });
    for (int i = 0; i < kDrones; ++i)
        SceneObject(f, kWorldNode, uint16_t(kFirstDrone + i), kDroneType,
                    [i](EventBuf& b) { WriteShipState(b, DroneState(i, kDemoStartMs), false); });
    for (const ModelObject& m : kModelObject)
        SceneObject(f, kWorldNode, m.object, m.type, [&m](EventBuf& b) { WriteModelObjectState(b, m, kDemoStartMs); });
    // Scene block 2, the player's own: the ship, marked as the recorded player's.
    Le(f, 1, 4);
    SceneObject(f, kPlayerNode, 1, kShipType | 0x8000u, [](EventBuf& b) { WriteShipState(b, Flight(0), false); });

    // The traffic, by the client's recorder.
    uint32_t now = 0;
    whxm::DemoRecorder recorder;
    recorder.SetStream(f);
    recorder.SetGameTime([&now] { return int32_t(kDemoStartMs + now); });
    ShipState ship;
    for (now = kStepMs; now <= kDemoLengthMs; now += kStepMs) {
        if (now % kUpdateMs == 0)
            for (int i = 0; i < kDrones; ++i) {
                EventBuf s;
                ShipStateOf(s, DroneState(i, kDemoStartMs + now));
                recorder.ReceivedUpdate(kWorldNode, kFirstDrone + i, &s);
            }
        ship = Flight(now);
        EventBuf s;
        ShipStateOf(s, ship);
        recorder.SentUpdate(kPlayerNode, 1, &s);
    }
    if (last)
        for (int i = 0; i < 3; ++i) last[i] = ship.position[i];
    return !std::ferror(f);
}

}  // namespace sample
}  // namespace krpeer
