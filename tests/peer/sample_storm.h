// The storm region of the sample's sector, the server's side: a drone keeping watch in the
// storm beside the cloud at its heart (the cloud and the storm's look are the client scripts'
// scenery, data/kr/storm.lua), holding still and sweeping its scanner (the ship state's
// scanner bit in every update, so that each one-second sweep is followed by the next).
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/shipstate.h"
#include "zr/encode/encodebuffer.h"

namespace krpeer {
namespace sample {

constexpr uint16_t kStormDroneObject = 40;
// The storm's centre (the scripts' STORM_CENTRE) and the drone's place: 283 m from the
// centre, outside the cloud (some 210 m across at most), inside the storm (700 m).
constexpr float kStormCentre[3] = {-1200.0f, 0.0f, 500.0f};
constexpr float kStormDroneAt[3] = {-1000.0f, 10.0f, 300.0f};

ShipState StormDroneState(uint32_t ms);
void PutStormDroneAdd(EncodeBuffer& o, uint32_t ms);
void PutStormDroneUpdate(EncodeBuffer& o, uint32_t ms);
// The log line of the drone's add or update.
std::string StormDroneLine(bool add);

}  // namespace sample
}  // namespace krpeer
