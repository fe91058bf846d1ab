// The sample sector's safe zone and spawn zone, the server's side: a safe zone round Tarn
// Station and a spawn zone round the start point, both of the world's node, added with the rest
// of the world and never updated. Their state is a zone's (the motion, then the half extents);
// the client draws each box's outline, and only a server that keeps who is where acts on ships
// inside them. The records are laid out in data/README.md ("The sample game's records").
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/worldstates.h"
#include "zr/encode/encodebuffer.h"

namespace krpeer {
namespace sample {

struct SampleZone {
    const char* what;  // the log's word
    uint16_t object;
    uint16_t type;     // the sample object table's type id
    float at[3];
    float half[3];     // half its definition's "size"
};

constexpr uint16_t kSafeZoneType = 40;   // "sample_safezone", after the polygon zone
constexpr uint16_t kSpawnZoneType = 41;  // "sample_spawnzone"
constexpr int kSampleZones = 2;
extern const SampleZone kSampleZone[kSampleZones];

ZoneState SampleZoneState(const SampleZone& z, uint32_t ms);
void PutSampleZoneAdd(EncodeBuffer& o, const SampleZone& z, uint32_t ms);
// The log line of its add: "send add object=2:<id> type=<t> <what> pos=x,y,z half=hx,hy,hz".
std::string SampleZoneLine(const SampleZone& z);

}  // namespace sample
}  // namespace krpeer
