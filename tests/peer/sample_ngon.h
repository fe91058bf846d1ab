// The sample's polygon zone, the server's side: an n-gon of the world's node, a hexagon
// standing upright to the right of the way to the station, facing a ship that flies the route
// (the client draws it as a filled, outlined polygon through the corners its state carries).
// It is added with the rest of the world and never updated. The record is laid out in
// data/README.md ("The sample game's records").
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/worldstates.h"
#include "zr/encode/encodebuffer.h"

namespace krpeer {
namespace sample {

constexpr uint16_t kNGonType = 39;  // "sample_ngon", after the freighter's wreck
constexpr uint16_t kNGonObject = 44;
constexpr float kNGonCentre[3] = {160.0f, 0.0f, 450.0f};
constexpr float kNGonRadius = 50.0f;
constexpr int kNGonCorners = 6;
constexpr uint8_t kNGonColor[4] = {255, 170, 40, 110};  // amber, the fill's alpha

// Its corners, vertex 0 at the top, in the plane z = kNGonCentre[2].
NGonState SampleNGonState(uint32_t ms);
void PutSampleNGonAdd(EncodeBuffer& o, uint32_t ms);
// The log line of its add.
std::string SampleNGonLine();

}  // namespace sample
}  // namespace krpeer
