/*
 * Builds the polygon zone's state from the header's constants and wraps it in an object add; the
 * log line is made from the same constants, so the two agree.
 */
#include "tests/peer/sample_ngon.h"

#include <cmath>

#include "tests/peer/samplegame.h"

namespace krpeer {
namespace sample {

NGonState SampleNGonState(uint32_t ms)
{
    NGonState s;
    s.timeMs = ms;
    for (int i = 0; i < 4; ++i) s.color[i] = kNGonColor[i];
    for (int i = 0; i < kNGonCorners; ++i) {
        const float a = 2.0f * float(M_PI) * float(i) / float(kNGonCorners);
        // The angle runs from +y towards +x: corner 0 is (160, 50, 450), corner 1 at 60 degrees
        // about (203.3, 25, 450), and corner 3 the lowest at (160, -50, 450).
        s.vertices.push_back({kNGonCentre[0] + kNGonRadius * std::sin(a), kNGonCentre[1] + kNGonRadius * std::cos(a),
                              kNGonCentre[2]});
    }
    return s;
}

void PutSampleNGonAdd(EncodeBuffer& o, uint32_t ms)
{
    EventBuf state;
    state.BeginWrite();
    WriteNGonState(state, SampleNGonState(ms));
    state.EndWrite();
    PutObjectAdd(o, kWorldNode, kNGonObject, kNGonType, state);
}

std::string SampleNGonLine()
{
    return Format("send add object=%d:%d type=%d ngon corners=%d centre=%.3f,%.3f,%.3f radius=%.3f", kWorldNode,
                  kNGonObject, kNGonType, kNGonCorners, kNGonCentre[0], kNGonCentre[1], kNGonCentre[2], kNGonRadius);
}

}  // namespace sample
}  // namespace krpeer
