#include "tests/peer/sample_models.h"

#include <cmath>

#include "tests/peer/samplegame.h"
#include "tests/peer/statebits.h"
#include "tests/peer/worldstates.h"

namespace krpeer {
namespace sample {

// Some 160 m ahead, 45 m to either side and 15 m below the course: in the chase view at the
// start, clear of the nav marker and the drones, and off the way to the station.
const ModelObject kModelObject[kModelObjects] = {
    {"derelict", 42, kDerelictType, {-45.0f, -15.0f, 160.0f}, 0.6f},
    {"hulk", 43, kHulkType, {45.0f, -15.0f, 160.0f}, -0.5f},
};

void WriteModelObjectState(EncodeBuffer& o, const ModelObject& m, uint32_t ms)
{
    Motion motion;
    motion.timeMs = ms;
    for (int i = 0; i < 3; ++i) motion.position[i] = m.at[i];
    // A turn about +y.
    motion.orientation[1] = std::sin(m.yaw / 2);
    motion.orientation[3] = std::cos(m.yaw / 2);
    WriteMotion(o, motion);
}

void PutModelObjectAdd(EncodeBuffer& o, const ModelObject& m, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteModelObjectState(state, m, ms);
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, m.object, m.type, state);
}

std::string DescribeModelObjectAdd(const ModelObject& m)
{
    return Format("send add object=%d:%d type=%d %s pos=%.3f,%.3f,%.3f", kWorldNode, m.object, m.type, m.what, m.at[0],
                  m.at[1], m.at[2]);
}

}  // namespace sample
}  // namespace krpeer
