#include "tests/peer/sample_zones.h"

#include "tests/peer/samplegame.h"

namespace krpeer {
namespace sample {

// The safe zone centred on the station (its box 240 x 160 x 240, the docking zone inside it),
// the spawn zone on the start point (60 m each way).
const SampleZone kSampleZone[kSampleZones] = {
    {"safezone", 45, kSafeZoneType, {kStationAt[0], kStationAt[1], kStationAt[2]}, {120.0f, 80.0f, 120.0f}},
    {"spawnzone", 46, kSpawnZoneType, {kStart[0], kStart[1], kStart[2]}, {30.0f, 30.0f, 30.0f}},
};

ZoneState SampleZoneState(const SampleZone& z, uint32_t ms)
{
    ZoneState s;
    s.motion.timeMs = ms;
    for (int i = 0; i < 3; ++i) {
        s.motion.position[i] = z.at[i];
        s.halfExtents[i] = z.half[i];
    }
    return s;
}

void PutSampleZoneAdd(EncodeBuffer& o, const SampleZone& z, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteZoneState(state, SampleZoneState(z, ms));
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, z.object, z.type, state);
}

std::string SampleZoneLine(const SampleZone& z)
{
    return Format("send add object=%d:%d type=%d %s pos=%.3f,%.3f,%.3f half=%.1f,%.1f,%.1f", kWorldNode, z.object,
                  z.type, z.what, z.at[0], z.at[1], z.at[2], z.half[0], z.half[1], z.half[2]);
}

}  // namespace sample
}  // namespace krpeer
