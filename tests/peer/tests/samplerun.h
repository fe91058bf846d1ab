// One run of the sample scenario against the real game client over loopback (scene.h): the
// scenario stepped on krpeer's clock from the scene's loop, its log in a temporary file, and
// what the client sends it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "tests/peer/samplegame.h"
#include "tests/peer/shipstate.h"
#include "tests/peer/tests/scene.h"

namespace krtest {

struct SampleRun {
    Scene scene;
    FILE* log = std::tmpfile();
    krpeer::sample::Scenario scenario{log};
    uint64_t start = SteadyMs();
    SampleRun() = default;
    SampleRun(const SampleRun&) = delete;
    SampleRun& operator=(const SampleRun&) = delete;
    ~SampleRun() { std::fclose(log); }
    // Runs the scene until done answers true (true) or ms pass (false).
    bool Until(const std::function<bool()>& done, int ms)
    {
        return scene.Run([&] {
            scenario.Step(scene.server, SteadyMs() - start);
            return done();
        }, ms);
    }
    // A game event from the client to the server.
    void Event(EventBuf& e) { scene.client->SendGameEvent(0, &e, 0x80000000u); }
    // The player's ship's state at z on the start point's course (an add first, then updates),
    // stamped with the client's time timeMs.
    void ShipAt(float z, bool add, uint32_t timeMs = 1)
    {
        krpeer::ShipState ship;
        ship.timeMs = timeMs;
        ship.position[2] = z;
        ship.velocity[2] = 70.0f;
        EventBuf state;
        state.BeginWrite();
        krpeer::WriteShipState(state, ship, false);
        state.EndWrite();
        namespace sg = krpeer::sample;
        if (add) scene.client->AddObject(sg::kPlayerNode, 1, sg::kShipType | 0x8000, &state);
        else scene.client->UpdateObject(sg::kPlayerNode, 1, &state);
    }
    std::string Log() { return LogText(log); }
};

}  // namespace krtest
