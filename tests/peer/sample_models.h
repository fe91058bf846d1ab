// Two fixed objects of the sample sector whose models are read by the client's two model
// readers: a derelict freighter (hxm/derelict.hxm, the old model format) and a hulk
// (hxm/hulk.dfs, the chunked format's older chunks with a progressive-mesh description and a
// sub-object), both of the world's node, at rest below and to either side of the start point's
// course to the station, in the start view. Their states are the plain object motion.
#pragma once

#include <cstdint>
#include <string>

#include "tests/peer/peerserver.h"

namespace krpeer {
namespace sample {

struct ModelObject {
    const char* what;  // the log's word
    uint16_t object;   // of the world's node
    uint16_t type;     // the sample object table's type id
    float at[3];
    float yaw;         // radians about +y
};

constexpr int kModelObjects = 2;
// "sample_derelict" and "sample_hulk", the definitions after the sample game's.
constexpr uint16_t kDerelictType = 30;
constexpr uint16_t kHulkType = 31;
extern const ModelObject kModelObject[kModelObjects];

// The object's add (its state at rest, at ms).
void PutModelObjectAdd(EncodeBuffer& o, const ModelObject& m, uint32_t ms);
// Its state alone.
void WriteModelObjectState(EncodeBuffer& o, const ModelObject& m, uint32_t ms);
// The log line of its add: "send add object=2:<id> type=<t> <what> pos=x,y,z".
std::string DescribeModelObjectAdd(const ModelObject& m);

}  // namespace sample
}  // namespace krpeer
