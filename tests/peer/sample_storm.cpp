#include "tests/peer/sample_storm.h"

#include "tests/peer/samplegame.h"

namespace krpeer {
namespace sample {

ShipState StormDroneState(uint32_t ms)
{
    ShipState s;
    s.timeMs = ms;
    for (int i = 0; i < 3; ++i) s.position[i] = kStormDroneAt[i];
    // Nose towards -z, along the way a ship comes in from the south of the storm: the forward
    // row (0, 0, 1) turned half round about +y.
    s.orientation[1] = 1.0f;
    s.orientation[3] = 0.0f;
    s.status = uint8_t(0x80u | (31u << 2));  // scanning, full hull
    s.color = 3;
    s.shield = 255;
    return s;
}

namespace {

void PutState(EncodeBuffer& o, uint32_t ms, bool add)
{
    EventBuf state;
    state.BeginWrite();
    WriteShipState(state, StormDroneState(ms), false);
    state.EndWrite();
    if (add)
        PutObjectAdd(o, kWorldNode, kStormDroneObject, kDroneType, state);
    else
        PutObjectUpdate(o, kWorldNode, kStormDroneObject, state);
}

}  // namespace

void PutStormDroneAdd(EncodeBuffer& o, uint32_t ms) { PutState(o, ms, true); }

void PutStormDroneUpdate(EncodeBuffer& o, uint32_t ms) { PutState(o, ms, false); }

std::string StormDroneLine(bool add)
{
    return Format("send %s object=%d:%d type=%d storm-drone scanning pos=%.3f,%.3f,%.3f", add ? "add" : "update",
                  kWorldNode, kStormDroneObject, kDroneType, kStormDroneAt[0], kStormDroneAt[1], kStormDroneAt[2]);
}

}  // namespace sample
}  // namespace krpeer
