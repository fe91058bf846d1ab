// The sample's shipped demo (krpeer --write-demo PATH): a recording in the client's demo format
// of a short flight in the sample sector, made from the records krpeer sends in the sample game:
// the header and the scene (Tarn Station, the three drones, the derelict and the hulk; the
// player's ship 1:1 with bit 15 on its type) as a client's scene dump writes them, then the
// flight's traffic written by the client's own recorder: the ship's updates every 100 ms as
// the client sends them (it speeds up along +z for 5 s, slows down to rest 150 m on, and stays
// there 4 s) and the drones' updates every 500 ms as the server sends them.
#pragma once

#include <cstdint>
#include <cstdio>

namespace krpeer {
namespace sample {

// The game-clock time of the recording's start, the flight's length (to the last record) and
// where it ends.
constexpr uint32_t kDemoStartMs = 60000;
constexpr uint32_t kDemoLengthMs = 14000;
constexpr float kDemoEnd[3] = {0.0f, 0.0f, 150.0f};

// Writes the demo to f; false when a write failed. *last (when given) gets the ship's position
// in its last update.
bool WriteSampleDemo(FILE* f, float* last = nullptr);

}  // namespace sample
}  // namespace krpeer
