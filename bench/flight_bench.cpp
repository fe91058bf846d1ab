// One flight step of a controlled ship with mouse-look steering and flight assist on: the
// input commands read, the steering gains from the ship's inertia, the velocity hold, the
// steering controller and the ship item's clamp and hand-over. Beside it, a plain loop of the
// same arithmetic on local values (no input manager, no ship item, no object calls).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "addons/shipitem.h"
#include "client/view/camera.h"
#include "client/data/configvars.h"
#include "client/view/flightcontrol.h"
#include "input/inputmanager.h"
#include "items/itemhandle.h"
#include "oe/object.h"
#include "oe/paramtable.h"
#include "zr/console/command.h"
#include "zr/kernel/zrlog.h"

namespace {

// Write drops its text, so a line logged during a timed step costs a call and no output.
class QuietLog : public GameLog {
public:
    void Write(const char*) override {}
};

// A ship object that keeps the last controls it was given.
struct BenchShip : Object {
    float maxSpeed = 200.0f;
    ShipControls last;
    int32_t Do(uint32_t code, va_list args) override
    {
        // The controls are copied out of the caller's struct, so last can still be read after the
        // call has returned.
        if (code == 3) {
            last = *va_arg(args, const ShipControls*);
            return 1;
        }
        if (code == 19) {
            // The caller's slot is a uint32_t, so the float's bits are copied unconverted: 200.0f
            // arrives as 0x43480000, not as the integer 200.
            std::memcpy(va_arg(args, uint32_t*), &maxSpeed, 4);
            return 1;
        }
        return Object::Do(code, args);
    }
};

struct Setup {
    QuietLog log;
    CommandProcessor processor;
    InputManager input;
    BenchShip* ship = nullptr;
    Setup()
    {
        SetGameLog(&log);
        g_commandProcessor = &processor;
        input.Init();
        input.m_mouseLook = 1;
        g_gameSettings.flymodeflag = 1;
        g_desiredSpeed = 0.6f;
        input.GetCommand(18)->Execute(kInputPressed, {});
        // The first two rows turn by 0.1 radian and the third is tilted. Rows two and three are
        // the u and f of Plain, so both benchmarks steer toward the same view.
        const float view[9] = {0.9950042f, -0.0998334f, 0, 0.0998334f, 0.9950042f, 0, 0, 0.3f, 0.954f};
        std::memcpy(g_cameraRecord.orientation, view, sizeof view);
        auto* item = new ShipItem(1, ParameterTable());
        item->m_classType = kItemClassShip;
        ship = new BenchShip;
        ship->AddRef();
        ship->velocity = gvector(5, -2, 80);
        item->m_ship = ship;
        SetControlledShip(ItemRef::New(item).Detach());
    }
    // The globals point at members of this object, so they are cleared before those members are
    // destroyed. The ship is released first, while the log and the processor are still installed.
    ~Setup()
    {
        ReleaseControlledShip();
        g_commandProcessor = nullptr;
        SetGameLog(nullptr);
    }
};

void BM_UpdateFlightControl(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        UpdateFlightControl(0.064f);
        benchmark::DoNotOptimize(s.ship->last);
    }
}
BENCHMARK(BM_UpdateFlightControl);

// The same formulas on plain values.
struct Plain {
    float e[3] = {}, vi[3] = {}, prev[3] = {}, si[3] = {};
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float J[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float v[3] = {5, -2, 80};
    float f[3] = {0, 0.3f, 0.954f}, u[3] = {0.0998334f, 0.9950042f, 0};
    float out[8] = {};
    static float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    // Limits x to -1..1 and clears the integral at the limit so that it cannot wind up: 1.5 gives
    // 1 and a zero integral, while 0.5 comes back unchanged with the integral kept.
    static float Clamp(float x, float* integral)
    {
        if (x >= 1 || x <= -1) {
            *integral = 0;
            return x > 0 ? 1.0f : -1.0f;
        }
        return x;
    }
    void Step(float dt)
    {
        const float M = 200.0f, throttle = 0.6f;
        // The raw target (200.2, 0, 120) has a length of about 233.4, above M, so it is scaled to
        // about (171.5, 0, 102.8): the direction stays and the speed is capped.
        float t[3] = {1.001f * M, 0, throttle * M};
        const float l = std::sqrt(Dot(t, t));
        if (l > M)
            for (float& c : t) c *= M / l;
        for (int k = 0; k < 3; k++) {
            // On the second axis the error is 0 - (-2) = 2. The first step gives (31.25 * 0.0384 +
            // 2) * 0.1725 = 0.552, unclamped, so vi grows by 0.128. As v stays fixed, later steps
            // have a rate of 0.
            float d[3] = {t[0] - v[0], t[1] - v[1], t[2] - v[2]};
            const float ek = Dot(R + 3 * k, d);
            const float rate = (ek - e[k]) / dt;
            e[k] = ek;
            const float o = (rate * 0.0384f + vi[k] * 4.1666665f + ek) * 0.1725f;
            out[3 + k] = Clamp(o, &vi[k]);
            // Clamp returns a value inside the limits untouched, so exact equality means that the
            // output was not cut.
            if (out[3 + k] == o) vi[k] += ek * dt;
        }
        const float H = 4.7f;
        const float kp[3] = {H, H, 0.5f * H};
        float td[3];
        for (int c = 0; c < 3; c++) td[c] = 0.1f * (std::exp((J[c] + J[3 + c] + J[6 + c] - 28.75f) * -0.012f) + 0.376f);
        const float errors[3] = {Dot(R + 3, f), Dot(R, f), Dot(R, u)};
        const float sign[3] = {1, -1, 1};
        for (int k = 0; k < 3; k++) {
            const float rate = (errors[k] - prev[k]) / dt;
            prev[k] = errors[k];
            const float o = sign[k] * (rate * td[k] + errors[k]) * kp[k];
            out[k] = Clamp(o, &si[k]);
            if (out[k] == o) si[k] += errors[k] * dt;
        }
    }
};

void BM_PlainLoop(benchmark::State& state)
{
    Plain p;
    for (auto _ : state) {
        p.Step(0.064f);
        benchmark::DoNotOptimize(p.out);
    }
}
BENCHMARK(BM_PlainLoop);

}  // namespace
