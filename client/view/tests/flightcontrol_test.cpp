// Flight control: the flight step checked against a small model of its controllers written
// here from their formulas, the weapon triggers, the desired speed and the Game functions.
#include "client/view/flightcontrol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "addons/addon.h"
#include "addons/shipitem.h"
#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/view/framerender.h"
#include "client/loop/gamecommands.h"
#include "client/loop/inputwiring.h"
#include "client/engine/inventorylua.h"
#include "client/tests/cfgtest_util.h"
#include "client/tests/luatablestest.h"
#include "commonlua/luamath.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"
#include "items/itemhandle.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "radar/radarmodel.h"
#include "zr/encode/encodebuffer.h"
#include "zr/supervisor/scene/hmdlayer.h"

namespace {

// ---- the model: the velocity hold and the steering controller, written from their formulas ----

struct HoldModel {
    // State carried from step to step. Both start at 0, so the first step sees the whole error as
    // a jump. With dt 0.064 that makes the first output 0.1725 x (0.0384 / 0.064 + 1) = 0.276
    // times the error, which saturates once the error passes about 3.6 m/s.
    float e[3] = {}, integral[3] = {};
    // out(k) = (rate k x 0.0384 + integral k x 4.1666665 + e k) x 0.1725, saturating at ±1 with
    // the integral restarted, else the integral grows by e k dt.
    void Step(const float t[3], const float v[3], const float R[9], float dt, float out[3])
    {
        for (int k = 0; k < 3; k++) {
            float ek = 0;
            // Row k of R is one ship axis in world coordinates, so this turns the world-space
            // velocity error into the ship's own right, up and forward parts.
            for (int j = 0; j < 3; j++) ek += R[3 * k + j] * (t[j] - v[j]);
            // The rate needs the error of the previous step, so e[k] may be overwritten only after
            // this line. dt must not be 0.
            const float rate = (ek - e[k]) / dt;
            e[k] = ek;
            float o = (rate * 0.0384f + integral[k] * 4.1666665f + ek) * 0.1725f;
            // The test is on the unclamped output. The integral then restarts at 0 instead of
            // growing while the thrust cannot follow the demand.
            if (o >= 1 || o <= -1) {
                o = o > 0 ? 1.0f : -1.0f;
                integral[k] = 0;
            } else {
                // Added after the output is formed, so an error first reaches the integral term
                // one step later.
                integral[k] += ek * dt;
            }
            out[k] = o;
        }
    }
};

// Turns the ship toward a target orientation, one controller per axis. kp and td have no initial
// values, so Gains must run before the first Step. The integral is kept for comparison with
// g_steering and does not enter p.
struct SteerModel {
    float previous[3] = {}, integral[3] = {};
    float kp[3], td[3];
    // Example with the fixture's ship: 4.7 x 1.0 gives kp 4.7, 4.7 and 2.35. The td term sums each
    // column of the inverse inertia. Column 0 sums to 0.5, so 30 x 0.5 - 28.75 = -13.75, and 0.1 x
    // (exp(0.165) + 0.376) is about 0.156.
    void Gains(float controlParams, float response, float K, const float J[9])
    {
        const float H = controlParams * response;
        kp[0] = kp[1] = H;
        kp[2] = 0.5f * H;
        for (int c = 0; c < 3; c++)
            td[c] = 0.1f * (std::exp((K * (J[c] + J[3 + c] + J[6 + c]) - 28.75f) * -0.012f) + 0.376f);
    }
    static float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    // p is both input and output: the correction is added to what the caller passes in, and the
    // sum is clamped. The sign lets yaw turn against its error, because a positive yaw value turns
    // left while a positive error lies to the right.
    void Axis(int k, float error, float sign, float& p, float dt)
    {
        const float rate = (error - previous[k]) / dt;
        previous[k] = error;
        p += sign * ((rate * td[k] + error) * kp[k]);
        if (p >= 1 || p <= -1) {
            p = p > 0 ? 1.0f : -1.0f;
            integral[k] = 0;
        } else {
            integral[k] += error * dt;
        }
    }
    // p: pitch, yaw, roll; R rows right, up, forward; f, u the target forward and up.
    void Step(float p[3], const float R[9], const float f[3], const float u[3], float dt)
    {
        // Dot products closer to 0 than 4e-7 count as exactly 0, so rounding noise does not pick a
        // turning direction.
        auto band = [](float e) { return std::fabs(e) < 4e-7f ? 0.0f : e; };
        // Behind the ship the dot product shrinks again as the target moves toward dead astern.
        // Mirroring keeps the error growing: 0.05 becomes 1.95, -0.05 becomes -1.95 and 0 becomes
        // 2. At an error of 1 both forms agree, so there is no jump when the target passes abeam.
        auto mirror = [](float e) { return (e < 0 ? -2.0f : 2.0f) - e; };
        const bool front = Dot(R + 6, f) > 0;
        float e = band(Dot(R + 3, f));
        Axis(0, front ? e : mirror(e), 1, p[0], dt);
        e = band(Dot(R, f));
        Axis(1, front ? e : mirror(e), -1, p[1], dt);
        e = band(Dot(R, u));
        // Roll has its own mirror test, against the ship's up row rather than its forward row,
        // because being upside down is independent of where the nose points.
        Axis(2, Dot(R + 3, u) > 0 ? e : mirror(e), 1, p[2], dt);
    }
};

// ---- the fixture: a ship item over a ship object that records what it is given ----

struct FakeShip : Object {
    // The full speed M in the flight assist tests: a desired speed of 0.5 means a target of 100.
    float maxSpeed = 200.0f;
    float invulnerable = 0.0f;
    bool answersInvulnerability = true;
    float energyFraction = 0.0f;
    // The item points at this vector itself, not at its elements, so a test may resize it after
    // the item was set up.
    std::vector<ShipPort> ports;
    std::vector<ShipControls> received;
    ShipControls own;  // the record query 2 hands out
    ~FakeShip() override
    {
        // Emptying the ports drops the references they hold on their add-ons before the vector
        // goes away.
        for (ShipPort& p : ports) SetPortAddOn(p, nullptr);
    }
    int32_t Do(uint32_t code, va_list args) override
    {
        switch (code) {
        case 2:
            *va_arg(args, ShipControls**) = &own;
            // This query hands out the address of the live record and answers 0, unlike the other
            // queries handled here, which answer 1 when they succeed.
            return 0;
        case 3:
            // Stored by value, so each entry keeps what was sent in that step even if the sender
            // reuses its record.
            received.push_back(*va_arg(args, const ShipControls*));
            return 1;
        case 19:
            // The float goes out as its raw 32 bits through an integer pointer. A plain assignment
            // would convert 200.0 to the integer 200.
            std::memcpy(va_arg(args, uint32_t*), &maxSpeed, 4);
            return 1;
        case 17: {
            auto* info = va_arg(args, ShipPowerInfo*);
            info->ports = &ports;
            info->fraction = energyFraction;
            return 1;
        }
        case 20:
            *va_arg(args, std::vector<ShipPort>**) = &ports;
            return 1;
        case 77:
            // Answering 0 leaves the caller's value unwritten, which is how a test makes the timer
            // unknown rather than zero.
            if (!answersInvulnerability) return 0;
            std::memcpy(va_arg(args, uint32_t*), &invulnerable, 4);
            return 1;
        default:
            return Object::Do(code, args);
        }
    }
};

// An add-on that records its triggers (with the handle it was given) and answers a spin
// constant.
struct Probe : AddOn {
    // Built from the fixture's shared definition. The handles and holders it collects are bare
    // pointers without a reference, meant for comparing identities after the call.
    explicit Probe(const AddOnDef& def) : AddOn(def.name, def) {}
    AddOn* Clone() override { return new Probe(*this); }
    void Trigger(int phase, ItemRef item, Object* holder) override
    {
        phases.push_back(phase);
        handles.push_back(item.Record());
        // The count is read inside the call, while the handle passed by value still holds the
        // item. After the call that reference is gone, so the test could not observe it later.
        counts.push_back(item.Record() ? item.Record()->m_count : 0);
        holders.push_back(holder);
    }
    void Update(float) override {}
    // The turn constant is the K that the steering gains use; the model is given the same 30.
    // Other codes fall through to the add-on's own answer.
    float GetProperty(int code) override { return code == kAddOnTurnConst ? spin : BaseProperty(code); }
    void SetProperty(int, const void*) override {}
    float spin = 30.0f;
    std::vector<int> phases;
    std::vector<InventoryItemRef*> handles;
    std::vector<int> counts;
    std::vector<Object*> holders;
};

// One step of 64 ms in seconds, the same length the simulation loop test gives the object engine.
constexpr float kDt = 0.064f;
const CommandWords kNoWords;

// Each test starts with a controlled ship at rest, and with the controllers, desired speed and
// camera reset, since these are globals that outlive a test. The probes and the ship are borrowed
// pointers: the ports keep the probes alive, and the controlled item keeps the ship.
struct Flight : ConfigFixture {
    InputManager* input = nullptr;
    AddOnDef def;
    FakeShip* ship = nullptr;
    ShipItem* item = nullptr;
    Probe* engine = nullptr;
    Probe* gun = nullptr;      // port 2: group 0
    Probe* launcher = nullptr;  // port 8: group 6

    void SetUp() override
    {
        ConfigFixture::SetUp();
        input = new InputManager();
        input->Init();
        def.name = const_cast<char*>("probe");
        // Without this the first rate would be taken against the last error of the previous test,
        // and the step would no longer match a model that starts at 0.
        g_velocityHold = VelocityHoldState();
        g_steering = SteeringState();
        g_desiredSpeed = 0;
        g_mouseSteerYaw = g_mouseSteerPitch = 0;
        ResetCameraState();
        MakeShip();
    }
    void TearDown() override
    {
        // This has to come before the release, which can drop the last reference to the item and
        // its ship. A test that gives the ship up itself sets the pointer to null, so that it is
        // not touched here.
        if (ship) ship->valid = 0;
        ReleaseControlledShip();
        StopCinematic();
        ResetCameraState();
        g_vrMode = 0;
        g_turretAddOn = nullptr;
        g_desiredSpeed = 0;
        delete input;
        ConfigFixture::TearDown();
    }
    Probe* Mount(size_t port)
    {
        auto* p = new Probe(def);
        SetPortAddOn(ship->ports[port], p);
        // Drops the reference from new; the port's own reference keeps the probe alive. The
        // returned pointer is therefore valid only as long as the add-on stays mounted.
        p->Release();
        return p;
    }
    // A controlled ship item with a ship object (identity orientation, at rest), an engine on
    // port 0 and weapons on ports 2 and 8.
    void MakeShip()
    {
        item = new ShipItem(1, ParameterTable());
        item->m_classType = kItemClassShip;
        ship = new FakeShip;
        ship->AddRef();  // the item's reference
        // Nine ports make index 8 the last valid one, which is where the launcher goes.
        ship->ports.resize(9);
        ship->ports[0].type = kPortEngine;
        for (float& v : ship->bodyInvInertia) v = 0.0f;
        ship->bodyInvInertia[0] = 0.5f;
        ship->bodyInvInertia[4] = 0.25f;
        ship->bodyInvInertia[8] = 0.125f;
        // A single element off the diagonal makes column sums differ from row sums. It belongs to
        // column 1, giving 0.3125 there and leaving column 0 at 0.5. Summing rows instead would
        // give 0.5625 and 0.25, and the td comparison would fail.
        ship->bodyInvInertia[1] = 0.0625f;
        item->m_ship = ship;
        item->m_aop_array = &ship->ports;
        engine = Mount(0);
        gun = Mount(2);
        launcher = Mount(8);
        // Detach gives the reference up to the client, so the fixture holds no count of its own
        // and ReleaseControlledShip ends the item's hold.
        SetControlledShip(ItemRef::New(item).Detach());
    }
    // Runs the command as a key or axis event would. Axis values are in thousandths: 500 is read
    // as 0.5, and a pressed key as 1.001. The value stays in force until Let or another Hold on
    // the same index.
    void Hold(int index, int value = kInputPressed) { input->GetCommand(index)->Execute(value, kNoWords); }
    void Let(int index) { input->GetCommand(index)->Execute(0, kNoWords); }
    // Valid only after at least one step has sent controls, since back() on an empty vector is
    // undefined.
    const ShipControls& Last() const { return ship->received.back(); }
    const float* R() { return ship->GetRotationMatrix(); }
};

// Answers true on each update, so it keeps running until StopCinematic.
struct Still : Cinematic {
    bool Update(int, CameraRecord*) override { return true; }
};

// One row of the table: what to set up, then what the ship must have received (checked
// against the model where the row says so).
struct Case {
    const char* name;
    std::function<void(Flight&)> arrange;
    std::function<void(Flight&)> check;
};

// The order is pitch, yaw, roll, side, vertical, forward, brake, turbo; the want arrays below must
// follow it.
void ExpectControls(const ShipControls& c, const float want[8], const char* what)
{
    const float got[8] = {c.turn[0], c.turn[1], c.turn[2], c.side, c.vertical, c.forward, c.brake, c.turbo};
    for (int i = 0; i < 8; i++) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " value " << i;
}

// Each row runs one step from a fresh fixture. Where a controller is involved, a fresh model gets
// the same inputs, so the comparison covers the zero starting state as well as the formula.
TEST_F(Flight, OneStepAgainstTheModel)
{
    const std::vector<Case> cases = {
        {"keys alone: turn left, roll counter-clockwise, accelerate, strafe right",
         [](Flight& f) {
             f.Hold(1);
             f.Hold(6);
             f.Hold(7);
             f.Hold(18);
         },
         [](Flight& f) {
             // The record of the raw input keeps the unclamped sums, while the ship receives
             // values limited to ±1. The row checks both sides of that limit.
             const ShipControls& p = g_physicalInputControls;
             EXPECT_FLOAT_EQ(p.turn[1], 1.001f) << "a held key reads 1001";
             EXPECT_FLOAT_EQ(p.turn[2], 1.001f);
             EXPECT_FLOAT_EQ(p.forward, 1.001f);
             EXPECT_FLOAT_EQ(p.side, 1.001f);
             const float want[8] = {0, 1, 1, 1, 0, 1, 0, 0};  // clamped by the ship item
             ExpectControls(f.Last(), want, "sent");
             // Turning and thrust alone leave the moved flag clear; brake and turbo set it, as
             // later rows show.
             EXPECT_EQ(f.input->m_playerMoved, 0);
         }},
        {"rotate clockwise and the head-fly and analog axes add up",
         [](Flight& f) {
             f.Hold(5);
             // Two sources feed the same axis here: -250 and 100 add up to -150, read as a pitch
             // of -0.15.
             f.Hold(41, -250);
             f.Hold(49, 100);
             f.Hold(44, 500);
             f.Hold(47, 300);
         },
         [](Flight& f) {
             const ShipControls& p = g_physicalInputControls;
             EXPECT_FLOAT_EQ(p.turn[2], -1.001f);
             EXPECT_FLOAT_EQ(p.turn[0], -0.15f);
             EXPECT_FLOAT_EQ(p.side, 0.5f);
             EXPECT_FLOAT_EQ(p.forward, 0.3f);
             EXPECT_FLOAT_EQ(f.Last().turn[2], -1.0f);
         }},
        {"both accelerate keys brake; with flight assist the target is 0",
         [](Flight& f) {
             g_gameSettings.flymodeflag = 1;
             g_desiredSpeed = 0.5f;
             // The three speeds cover both branches of the controller. The side error of -3 gives
             // -0.828 and stays linear, while the errors of 4 and -50 saturate at 1 and -1.
             f.ship->velocity = gvector(3, -4, 50);
             f.Hold(7);
             f.Hold(8);
         },
         [](Flight& f) {
             EXPECT_EQ(g_physicalInputControls.brake, 1.0f);
             EXPECT_EQ(f.input->m_playerMoved, 1);
             HoldModel m;
             const float t[3] = {0, 0, 0}, v[3] = {3, -4, 50};
             float out[3];
             m.Step(t, v, f.R(), kDt, out);
             const float want[8] = {0, 0, 0, out[0], out[1], out[2], 1, 0};
             ExpectControls(f.Last(), want, "braking");
         }},
        {"flight assist, throttle 0 and decelerate: backward at full speed",
         [](Flight& f) {
             g_gameSettings.flymodeflag = 1;
             // Already moving backward at 150, so the target of -200 leaves an error of -50. The
             // result depends on the difference and not just on the sign of the key.
             f.ship->velocity = gvector(0, 0, -150);
             f.Hold(8);
         },
         [](Flight& f) {
             HoldModel m;
             const float t[3] = {0, 0, -200}, v[3] = {0, 0, -150};
             float out[3];
             m.Step(t, v, f.R(), kDt, out);
             EXPECT_LT(out[2], 0);
             const float want[8] = {0, 0, 0, out[0], out[1], out[2], 0, 0};
             ExpectControls(f.Last(), want, "backward");
             EXPECT_FLOAT_EQ(g_velocityHold.error[2], -50.0f);
         }},
        {"flight assist, throttle 0, decelerate and a negative touch axis: still one full speed",
         [](Flight& f) {
             g_gameSettings.flymodeflag = 1;
             f.Hold(8);
             f.Hold(47, -400);
         },
         [](Flight&) { EXPECT_FLOAT_EQ(g_velocityHold.error[2], -200.0f) << "twice backward, scaled to M"; }},
        {"flight assist: the desired speed and strafe, longer than M, scaled to M",
         [](Flight& f) {
             g_gameSettings.flymodeflag = 1;
             g_desiredSpeed = 1.0f;
             f.Hold(18);
         },
         [](Flight&) {
             const float* e = g_velocityHold.error;
             EXPECT_NEAR(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), 200.0f, 1e-3f);
             // The strafe key asks for 1.001 x 200 and the throttle for 200, together about 283.
             // Scaling shortens both parts by the same factor, to about 141.5 and 141.4, so the
             // direction is kept.
             EXPECT_NEAR(e[0], e[2] * 1.001f, 1e-3f);
         }},
        {"target behind the ship: pitch and yaw mirrored around ±2",
         [](Flight& f) {
             f.input->m_mouseLook = 1;
             // The camera looks back and a little up and left; its up is the ship's.
             const float back[9] = {-1, 0, 0, 0, 1, 0, 0.1f, 0.05f, -0.99f};
             std::memcpy(g_cameraRecord.orientation, back, sizeof back);
             f.Hold(1);  // ignored: steering replaces the turn values
         },
         [](Flight& f) {
             SteerModel m;
             // 30 matches Probe::spin, so this also shows that the turn constant comes from the
             // mounted engine.
             m.Gains(4.7f, 1.0f, 30.0f, f.ship->bodyInvInertia);
             float p[3] = {0, 0, 0};
             const float fw[3] = {0.1f, 0.05f, -0.99f}, up[3] = {0, 1, 0};
             m.Step(p, f.R(), fw, up, kDt);
             EXPECT_NEAR(m.previous[0], 2.0f - 0.05f, 1e-6f) << "pitch error mirrored";
             EXPECT_NEAR(m.previous[1], 2.0f - 0.1f, 1e-6f) << "yaw error mirrored";
             const float want[8] = {p[0], p[1], p[2], 0, 0, 0, 0, 0};
             ExpectControls(f.Last(), want, "behind");
             for (int k = 0; k < 3; k++) {
                 EXPECT_NEAR(g_steering.previous[k], m.previous[k], 1e-6f);
                 EXPECT_NEAR(g_steering.integral[k], m.integral[k], 1e-6f);
                 EXPECT_NEAR(g_steering.td[k], m.td[k], 1e-6f);
             }
             // The error of 1.95 is also a jump from 0, so its rate alone is about 30 per second
             // and the demand lies far beyond 1. Yaw saturates the other way because of its
             // negative sign.
             EXPECT_EQ(f.Last().turn[0], 1.0f) << "a full demand";
             EXPECT_EQ(f.Last().turn[1], -1.0f);
         }},
        {"steering toward a view just off the nose, the rolled up row and the head mouse-look mode",
         [](Flight& f) {
             f.input->m_headMouseLook = 1;
             // The view is rolled by about 0.1 rad and pitched up by 0.02. With the halved
             // response the demands are about 0.16 for pitch and 0.43 for roll, so this row tests
             // the linear range that the previous one skips.
             const float view[9] = {0.9950042f, -0.0998334f, 0, 0.0998334f, 0.9950042f, 0, 0, 0.02f, 0.9998f};
             std::memcpy(g_cameraRecord.orientation, view, sizeof view);
             g_gameSettings.controlresponse = 0.5f;
         },
         [](Flight& f) {
             SteerModel m;
             m.Gains(4.7f, 0.5f, 30.0f, f.ship->bodyInvInertia);
             float p[3] = {0, 0, 0};
             const float fw[3] = {0, 0.02f, 0.9998f}, up[3] = {0.0998334f, 0.9950042f, 0};
             m.Step(p, f.R(), fw, up, kDt);
             const float want[8] = {p[0], p[1], p[2], 0, 0, 0, 0, 0};
             ExpectControls(f.Last(), want, "near");
             EXPECT_GT(p[0], 0);
             EXPECT_GT(p[2], 0);
             EXPECT_NEAR(g_steering.kp[2], 0.5f * 4.7f * 0.5f, 1e-6f);
         }},
        {"without mouse look the steering accumulators turn the ship and are used up",
         [](Flight&) {
             // Both accumulators reach the turn values with the opposite sign. They are cleared by
             // the step that uses them, otherwise one mouse movement would keep turning the ship.
             g_mouseSteerYaw = 0.25f;
             g_mouseSteerPitch = -0.5f;
         },
         [](Flight& f) {
             EXPECT_FLOAT_EQ(f.Last().turn[1], -0.25f);
             EXPECT_FLOAT_EQ(f.Last().turn[0], 0.5f);
             EXPECT_EQ(g_mouseSteerYaw, 0.0f);
             EXPECT_EQ(g_mouseSteerPitch, 0.0f);
         }},
        {"brake and turbo become exactly 1 and set the moved flag",
         [](Flight& f) {
             // A weak press of 37 would read as 0.037; the expected brake of exactly 1 shows that
             // it acts as a switch.
             f.Hold(10, 37);
             f.Hold(9);
         },
         [](Flight& f) {
             EXPECT_EQ(f.Last().brake, 1.0f);
             EXPECT_EQ(f.Last().turbo, 1.0f);
             EXPECT_EQ(f.input->m_playerMoved, 1);
         }},
        {"VR with a focused dialog: zero controls and full brake",
         [](Flight& f) {
             // The fixture never gives the input manager the focus, so VR mode alone is enough to
             // stand for an open dialog. The turn and thrust keys are dropped, but turbo still
             // passes through.
             g_vrMode = 2;
             f.Hold(1);
             f.Hold(7);
             f.Hold(9);
         },
         [](Flight& f) {
             const float want[8] = {0, 0, 0, 0, 0, 0, 1, 1};
             ExpectControls(f.Last(), want, "stopped");
             EXPECT_FLOAT_EQ(g_physicalInputControls.turn[1], 1.001f) << "the raw values are still read";
         }},
        {"VR with the game focused flies",
         [](Flight& f) {
             g_vrMode = 2;
             f.input->SetFocus();
             f.Hold(7);
         },
         [](Flight& f) {
             EXPECT_EQ(f.Last().forward, 1.0f);
             EXPECT_EQ(f.Last().brake, 0.0f);
         }},
        {"camera hold: zeros, no physical controls, flight assist keeps the speed",
         [](Flight& f) {
             // The held turn and brake keys must have no effect here. Only the velocity hold
             // contributes, with a target of 0.25 x 200 = 50.
             SetCameraMode(&g_cameraRecord, 5, false);
             g_gameSettings.flymodeflag = 1;
             g_desiredSpeed = 0.25f;
             f.Hold(1);
             f.Hold(10);
         },
         [](Flight& f) {
             HoldModel m;
             const float t[3] = {0, 0, 50}, v[3] = {0, 0, 0};
             float out[3];
             m.Step(t, v, f.R(), kDt, out);
             const float want[8] = {0, 0, 0, out[0], out[1], out[2], 0, 0};
             ExpectControls(f.Last(), want, "held");
             const float none[8] = {};
             ExpectControls(g_physicalInputControls, none, "physical");
             EXPECT_EQ(f.input->m_playerMoved, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework has already called SetUp once and will call TearDown once at the end,
        // so tearing down first keeps the calls paired. Without the restart, integrals, held keys
        // and settings would leak from row to row.
        TearDown();
        SetUp();
        c.arrange(*this);
        UpdateFlightControl(kDt);
        ASSERT_EQ(ship->received.size(), 1u);
        c.check(*this);
    }
}

TEST_F(Flight, NothingIsSentWhileACinematicRunsWithoutAShipObjectOrForAStepOfNoLength)
{
    // The key is held throughout, so empty records mean that the step was suppressed and not that
    // there was nothing to send.
    Hold(1);
    RunCinematic(new Still);
    UpdateFlightControl(kDt);
    EXPECT_TRUE(ship->received.empty());
    const ShipControls none;
    EXPECT_EQ(std::memcmp(&g_physicalInputControls, &none, sizeof none), 0) << "cleared, never filled";
    StopCinematic();

    // NaN compares false with everything, so a plain check for dt <= 0 would let it through, and
    // the rates would turn into NaN.
    for (float dt : {0.0f, -0.064f, NAN}) {
        UpdateFlightControl(dt);
        EXPECT_TRUE(ship->received.empty()) << dt;
    }
    // The control case: in the same state a proper step does send, so the silence above came from
    // the length of the step.
    UpdateFlightControl(kDt);
    EXPECT_EQ(ship->received.size(), 1u);

    // A controlled ship without its object: nothing, and no other ship is driven.
    ShipItem* bare = new ShipItem(1, ParameterTable());
    bare->m_classType = kItemClassShip;
    ship->valid = 0;
    SetControlledShip(ItemRef::New(bare).Detach());
    // The old ship went with its item when the bare one took its place; the null keeps TearDown
    // from touching it.
    ship = nullptr;
    UpdateFlightControl(kDt);
    EXPECT_EQ(GetControlledShipObject(), nullptr);
    EXPECT_FALSE(IsControlledShipInWorld());
}

TEST_F(Flight, SaturationRestartsTheIntegralEachSaturatedStep)
{
    // A small steady error builds up the integral; a large one saturates and restarts it.
    g_gameSettings.flymodeflag = 1;
    // Stepped in parallel with the code over the whole sequence, so the model's error and integral
    // have the same history as the client's.
    HoldModel m;
    const float* Rm = R();
    auto step = [&](float vz, const char* what) {
        ship->velocity = gvector(0, 0, vz);
        UpdateFlightControl(kDt);
        const float t[3] = {0, 0, 0}, v[3] = {0, 0, vz};
        float out[3];
        m.Step(t, v, Rm, kDt, out);
        EXPECT_NEAR(Last().forward, out[2], 1e-5f) << what;
        EXPECT_NEAR(g_velocityHold.integral[2], m.integral[2], 1e-6f) << what;
    };
    step(1.0f, "small");
    step(1.0f, "small again");
    // Two unsaturated steps with an error of -1 add -0.064 each. Their outputs are about -0.276,
    // with the jump from 0, and -0.218, with the first integral.
    EXPECT_NEAR(g_velocityHold.integral[2], -2 * kDt, 1e-6f);
    step(100.0f, "large");
    EXPECT_EQ(Last().forward, -1.0f);
    EXPECT_EQ(g_velocityHold.integral[2], 0.0f) << "restarted";
    step(100.0f, "large again");
    EXPECT_EQ(g_velocityHold.integral[2], 0.0f);
    // The error goes from -100 to -1, a rate of about +1547 per second, which drives the output to
    // +1 although the error itself is small. The integral can grow again only once the error holds
    // steady.
    step(1.0f, "small after: the jump of the error saturates once more");
    EXPECT_EQ(g_velocityHold.integral[2], 0.0f);
    step(1.0f, "small, steady");
    EXPECT_NEAR(g_velocityHold.integral[2], -kDt, 1e-6f) << "grown again from 0";

    // The steering integrals restart on request (and with the cockpit and chase views).
    g_steering.integral[0] = g_steering.integral[1] = g_steering.integral[2] = 0.5f;
    SetCameraMode(&g_cameraRecord, 2, false);
    for (float i : g_steering.integral) EXPECT_EQ(i, 0.0f);
}

TEST_F(Flight, ASeatedPlayerDrivesOnlyHisOwnShipsOfTheEngine)
{
    // The fixture's ship is given up first, so that anything driven afterwards was found through
    // the object engine.
    ship->valid = 0;
    ReleaseControlledShip();
    ship = nullptr;
    ObjectEngine oe;
    oe.SetNodeID(7);
    SetObjectEngine(&oe);
    auto add = [&](uint16_t node, uint16_t id, uint32_t type, int32_t classType) {
        auto* s = new FakeShip;
        s->SetID(MakeID(node, id));
        s->type = type;
        s->classType = classType;
        s->ports.resize(1);
        auto* p = new Probe(def);
        SetPortAddOn(s->ports[0], p);
        p->Release();
        EXPECT_TRUE(oe.AddObject(s, false));
        return std::make_pair(s, p);
    };
    // The other two objects each differ from this one in a single condition: plain lacks the
    // 0x8000 type bit, and thing has class type 0. Each exclusion is thereby tested separately.
    auto [own, ownEngine] = add(7, 1, 0x8000 | 12, 1);
    auto [plain, plainEngine] = add(7, 2, 12, 1);
    auto [thing, thingEngine] = add(7, 3, 0x8000 | 12, 0);
    oe.Update();  // the additions enter
    ASSERT_EQ(oe.LocalObjects().Size(), 3u);
    // Marks the object's own record, so that the turbo value in what it receives shows where the
    // rest of the controls came from.
    own->own.turbo = 1.0f;

    UpdateFlightControl(kDt);
    EXPECT_TRUE(own->received.empty()) << "not seated";

    // The seat lives on the stack, so g_turretAddOn has to be cleared before the test ends.
    Probe seat(def);
    g_turretAddOn = &seat;
    g_gameSettings.flymodeflag = 1;
    g_desiredSpeed = 0.5f;
    own->velocity = gvector(0, 0, 10);
    UpdateFlightControl(kDt);
    ASSERT_EQ(own->received.size(), 1u);
    HoldModel m;
    // Half of the ship's maximum speed of 200, measured against the 10 it already has.
    const float t[3] = {0, 0, 100}, v[3] = {0, 0, 10};
    float out[3];
    m.Step(t, v, own->GetRotationMatrix(), kDt, out);
    EXPECT_NEAR(own->received[0].forward, out[2], 1e-5f);
    EXPECT_EQ(own->received[0].turbo, 1.0f) << "a copy of its own record";
    EXPECT_EQ(input->m_playerMoved, 1);
    EXPECT_EQ(ownEngine->phases, std::vector<int>({kAddOnFire}));
    EXPECT_EQ(ownEngine->holders, std::vector<Object*>({own}));
    EXPECT_TRUE(plain->received.empty());
    EXPECT_TRUE(plainEngine->phases.empty());
    EXPECT_TRUE(thingEngine->phases.empty());
    EXPECT_TRUE(seat.phases.empty());

    // Without flight assist only the engine runs.
    g_gameSettings.flymodeflag = 0;
    UpdateFlightControl(kDt);
    EXPECT_EQ(own->received.size(), 1u);
    EXPECT_EQ(ownEngine->phases.size(), 2u);
    g_turretAddOn = nullptr;
    oe.Clear();
    SetObjectEngine(nullptr);
}

TEST_F(Flight, WeaponTriggers)
{
    ship->valid = 1;  // the ship item fires only ships in the world
    item->m_weaponGroups[6] = {8};
    InventoryItemRef* ref = GetControlledShip();
    // The count while nothing is firing. The probe must see more than this during a trigger, and
    // it must be back at this value afterwards.
    const int base = ref->m_count;

    // Invulnerable: nothing, not even the moved flag.
    ship->invulnerable = 1.5f;
    // The key stays down through the two refused cases, so the first shot comes purely from the
    // ship becoming able to fire.
    Hold(12);
    UpdateWeaponTriggers();
    EXPECT_TRUE(gun->phases.empty());
    EXPECT_EQ(input->m_playerMoved, 0);
    // A ship that does not tell its timer does not fire either.
    ship->invulnerable = 0.0f;
    ship->answersInvulnerability = false;
    UpdateWeaponTriggers();
    EXPECT_TRUE(gun->phases.empty());
    ship->answersInvulnerability = true;

    // +Shoot2 fires group 0 with a counted handle of the ship held for the call.
    UpdateWeaponTriggers();
    EXPECT_EQ(gun->phases, std::vector<int>({kAddOnFire}));
    EXPECT_EQ(gun->handles, std::vector<InventoryItemRef*>({ref}));
    EXPECT_GT(gun->counts[0], base);
    EXPECT_EQ(ref->m_count, base) << "each hold released after its call";
    EXPECT_EQ(gun->holders, std::vector<Object*>({ship}));
    EXPECT_EQ(input->m_playerMoved, 1);
    EXPECT_TRUE(launcher->phases.empty()) << "the secondary group was never pressed: its release reaches nobody";

    // Letting go releases group 0 once; the moved flag stays clear.
    Let(12);
    input->m_playerMoved = 0;
    UpdateWeaponTriggers();
    // The second call checks that the release is sent on the change only and not on each update
    // with the key up.
    UpdateWeaponTriggers();
    EXPECT_EQ(gun->phases, std::vector<int>({kAddOnFire, kAddOnRelease}));
    EXPECT_EQ(input->m_playerMoved, 0);

    // +Shoot1 is the secondary group (6: port 8).
    Hold(11);
    UpdateWeaponTriggers();
    EXPECT_EQ(launcher->phases, std::vector<int>({kAddOnFire}));
    EXPECT_EQ(input->m_playerMoved, 1);
    EXPECT_EQ(gun->phases.size(), 2u);

    // A cinematic or a turret seat keeps the ship's weapons still.
    RunCinematic(new Still);
    UpdateWeaponTriggers();
    StopCinematic();
    Probe seat(def);
    g_turretAddOn = &seat;
    UpdateWeaponTriggers();
    g_turretAddOn = nullptr;
    EXPECT_EQ(launcher->phases.size(), 1u);
}

// Aim-assisted auto-fire: in VR mode with autofire and autoaim, the primary group fires at an
// unfriendly ship in the reach and the auto-aim cone of its last moving-shot port, without the key.
TEST_F(Flight, AutoFireAtAShipInReachOnlyInVR)
{
    ObjectEngine oe;
    oe.SetNodeID(1);
    SetObjectEngine(&oe);
    RadarModel radar;
    ship->valid = 1;
    // Speed times life gives the reach of 300; the target's radius of 10 extends it to 310. That
    // is why 309 fires and 311 does not.
    gun->m_projectileSpeed = 300.0f;
    gun->m_projectileLife = 1.0f;  // 300 m
    gun->m_autoAimThreshold = 0.9f;
    Lua("friendly = {} function GetFriendlyStatus(node) return friendly[node] or 0, 0, 0 end");
    auto* target = new Object;
    target->SetID(MakeID(5, 2));
    target->classType = 1;
    target->shape.radius = 10.0f;
    ASSERT_TRUE(oe.AddObject(target, false));
    oe.Update();
    struct Case {
        const char* name;
        std::function<void(Flight&, Object*)> arrange;
        bool fires;
    };
    // The first row fires with everything in place, and each refusing row spoils a single
    // condition. The target off the cone is about 283 away, inside the reach, but at 45 degrees
    // its cosine is 0.71 and below the threshold of 0.9.
    const Case cases[] = {
        {"in VR at a ship ahead", [](Flight&, Object*) {}, true},
        {"outside VR", [](Flight&, Object*) { g_vrMode = 0; }, false},
        {"autofire off", [](Flight&, Object*) { g_gameSettings.autofire = 0; }, false},
        {"autoaim off", [](Flight&, Object*) { g_gameSettings.autoaim = 0; }, false},
        {"a friendly ship", [](Flight& f, Object*) { f.Lua("friendly[5] = 1"); }, false},
        {"not a ship", [](Flight&, Object* o) { o->classType = 2; }, false},
        {"behind", [](Flight&, Object* o) { o->position = gvector(0, 0, -200); }, false},
        {"off the cone", [](Flight&, Object* o) { o->position = gvector(200, 0, 200); }, false},
        {"beyond the reach (300 + radius)", [](Flight&, Object* o) { o->position = gvector(0, 0, 311); }, false},
        {"just in reach", [](Flight&, Object* o) { o->position = gvector(0, 0, 309); }, true},
        {"a gun without a moving shot", [](Flight& f, Object*) { f.gun->m_projectileSpeed = 0.0f; }, false},
        {"in a no-fire zone", [](Flight& f, Object*) { f.Lua("player = { zonemodes = { NFZ = 1 } }"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_vrMode = 1;
        g_gameSettings.autofire = g_gameSettings.autoaim = 1;
        gun->m_projectileSpeed = 300.0f;
        Lua("friendly = {} player = nil");
        target->position = gvector(0, 0, 200);
        target->classType = 1;
        radar.SetViewpoint(gvector(0, 0, 0), ship->GetRotationMatrix());
        radar.m_target = target->GetID();
        // The row's change comes after the defaults are restored, so it undoes exactly one of
        // them.
        c.arrange(*this, target);
        gun->phases.clear();
        UpdateWeaponTriggers();
        EXPECT_EQ(!gun->phases.empty() && gun->phases[0] == kAddOnFire, c.fires);
        // The trigger is let go again before the next case.
        g_vrMode = 0;
        // Leaving VR ends the auto-fire, and with no key held this update lets the group go. The
        // next row then starts from a released trigger.
        UpdateWeaponTriggers();
    }
    g_gameSettings.autofire = g_gameSettings.autoaim = 1;
    ship->valid = 0;
    oe.Clear();
    SetObjectEngine(nullptr);
}

// The game's loop: flight before the engine's step, the triggers after it, the queue once.
TEST_F(Flight, TheSimulationStepsRunFlightAroundEachEngineStep)
{
    ObjectEngine oe;
    oe.SetStep(64);
    oe.SetTime(0);
    Hold(7);
    ship->valid = 1;
    Hold(12);
    // The steps start at times 0, 64 and 128, and the clock ends at 192, past the requested 130.
    EXPECT_EQ(RunSimulationStepsTo(oe, 130), 3);
    EXPECT_EQ(ship->received.size(), 3u);
    for (const ShipControls& c : ship->received) EXPECT_EQ(c.forward, 1.0f);
    EXPECT_EQ(gun->phases, std::vector<int>(3, kAddOnFire)) << "after each engine step";
    // A clock jump of more than 50 s resynchronises: one step, at now with its low bits cleared.
    EXPECT_EQ(RunSimulationStepsTo(oe, 200000 + 21), 1);
    // 200021 with its low six bits cleared is 200000, and the single step then adds 64.
    EXPECT_EQ(oe.GetTime(), 200000 + 64);
    EXPECT_EQ(ship->received.size(), 4u);
}

TEST_F(Flight, DesiredSpeed)
{
    // The hook the start-up installs answers whether the ship's object is in the world.
    InstallInputHooks();
    ASSERT_NE(g_inputClientHooks.controlledShipInWorld, nullptr);
    g_gameSettings.flymodeflag = 1;
    const uint32_t w = 0x10000000u | 'w';
    input->Bind(w, "+Accelerate");
    input->DispatchInput(w, kInputPressed);
    // Replaced after the hooks are installed, since installing them would overwrite it. A fixed
    // frame time makes the ramp below countable.
    g_inputClientHooks.frameSeconds = [] { return 0.016f; };

    UpdateDesiredSpeed();
    EXPECT_EQ(g_desiredSpeed, 0.0f) << "the ship is not in the world";
    EXPECT_FALSE(IsControlledShipInWorld());
    ship->valid = 1;
    EXPECT_TRUE(IsControlledShipInWorld());

    // 2 s of +Accelerate at 16 ms frames reach full speed; the event is raised only on change.
    Lua("events = {}");
    int frames = 0;
    // The limit on frames ends the loop with a failed check instead of hanging if the speed never
    // rises.
    while (g_desiredSpeed < 1.0f && frames < 1000) {
        UpdateDesiredSpeed();
        frames++;
    }
    EXPECT_EQ(g_desiredSpeed, 1.0f);
    // Each frame adds 0.016 / 2 = 0.008, so 125 frames reach 1. The tolerance of one frame allows
    // for float rounding in the sum.
    EXPECT_NEAR(frames, 125, 1) << "2 s";
    EXPECT_EQ(Eval("#events"), std::to_string(frames));
    input->m_playerMoved = 0;
    UpdateDesiredSpeed();
    EXPECT_EQ(Eval("#events"), std::to_string(frames)) << "no event at full speed";
    // The held key still counts as the player's action even though the speed no longer changes.
    EXPECT_EQ(input->m_playerMoved, 1);

    // The scripts' view: scaled by the ship's maximum speed.
    RegisterClientLuaTable(L, "Game");
    EXPECT_EQ(Eval("Game.GetDesiredSpeed()"), "200");
    Lua("Game.SetDesiredSpeed(50)");
    EXPECT_FLOAT_EQ(g_desiredSpeed, 0.25f);
    Lua("Game.SetDesiredSpeed(5000)");
    EXPECT_EQ(g_desiredSpeed, 1.0f) << "above the maximum speed";
    Lua("Game.SetDesiredSpeed(-3)");
    EXPECT_EQ(g_desiredSpeed, 0.0f);
    g_desiredSpeed = 0.5f;
    Lua("Game.SetDesiredSpeed(0/0)");
    EXPECT_EQ(g_desiredSpeed, 0.0f) << "NaN gives 0";
    EXPECT_NE(Eval("Game.SetDesiredSpeed()").find("number expected"), std::string::npos);

    // Without a ship object: 0 read, the speed itself stored.
    ship->valid = 0;
    ReleaseControlledShip();
    ship = nullptr;
    EXPECT_EQ(Eval("Game.GetDesiredSpeed()"), "0");
    // With no maximum speed to divide by, the argument is taken as the fraction itself.
    Lua("Game.SetDesiredSpeed(0.75)");
    EXPECT_EQ(g_desiredSpeed, 0.75f);
    // The hooks are global, so the fixed frame time would otherwise stay in place for later tests.
    g_inputClientHooks = InputClientHooks();
}

TEST_F(Flight, GameFunctions)
{
    RegisterClientLuaTable(L, "Game");
    OpenLuaMath(L);
    Hold(3);
    Hold(19);
    Hold(10);
    UpdateFlightControl(kDt);
    // The scripts see the raw values, not the clamped ones. The odd digits are the float nearest
    // to 1.001, widened to a double and printed by Lua.
    EXPECT_EQ(Eval("(function() local c = Game.GetCurrentPhysicalInputControls() return "
                   "c.spin:x() .. ' ' .. c.spin:y() .. ' ' .. c.spin:z() .. ' ' .. c.thrust:x() .. ' ' .. "
                   "c.thrust:y() .. ' ' .. c.thrust:z() .. ' ' .. c.brake .. ' ' .. c.turbo end)()"),
              "1.00100004673 0 0 0 1.00100004673 0 1 0");
    EXPECT_EQ(Eval("Game.PlayerHasMoved()"), "true");
    Lua("Game.ClearPlayerMovedFlag()");
    EXPECT_EQ(Eval("Game.PlayerHasMoved()"), "false");
    Lua("Game.SetPlayerMovedFlag()");
    EXPECT_EQ(input->m_playerMoved, 1);
    Lua("Game.EnableInput()");
    EXPECT_EQ(Eval("Game.IsInputEnabled()"), "true");
    Lua("Game.DisableInput()");
    EXPECT_EQ(Eval("Game.IsInputEnabled()"), "false");

    // While the camera holds the controls they read zero.
    SetCameraMode(&g_cameraRecord, 5, false);
    UpdateFlightControl(kDt);
    EXPECT_EQ(Eval("Game.GetCurrentPhysicalInputControls().spin:x()"), "0");
    EXPECT_EQ(Eval("Game.GetCurrentPhysicalInputControls().brake"), "0");
}

// Game.SetControlledShip holds the item with one count of its own and lets the previous go.
TEST_F(Flight, TheControlledShipsReferenceCounts)
{
    // The fixture's own ship goes first, so the counts below involve only the two items made here.
    ship->valid = 0;
    ReleaseControlledShip();
    ship = nullptr;
    OpenLuaInventory(L);
    RegisterClientLuaTable(L, "Game");
    ItemRef a = ItemRef::New(new ShipItem(1, ParameterTable()));
    ItemRef b = ItemRef::New(new ShipItem(1, ParameterTable()));
    PushInventoryItem(L, a.Record());
    lua_setglobal(L, "a");
    PushInventoryItem(L, b.Record());
    lua_setglobal(L, "b");
    EXPECT_EQ(a.Record()->m_count, 2) << "ours and the script's";
    Lua("Game.SetControlledShip(a, 6000, 600, 400)");
    EXPECT_EQ(GetControlledShip(), a.Record());
    EXPECT_EQ(a.Record()->m_count, 3) << "and the client's";
    Lua("Game.SetControlledShip(a)");
    EXPECT_EQ(a.Record()->m_count, 3) << "the same item again keeps one count";
    // The omitted ranges are written as 0 rather than left alone, so the 6000 from the earlier
    // call is gone.
    EXPECT_EQ(g_radarBaseRange, 0.0f) << "missing ranges are 0";
    Lua("Game.SetControlledShip(b, 1/0, 0/0, -1e300)");
    EXPECT_EQ(a.Record()->m_count, 2) << "the previous ship released";
    EXPECT_EQ(b.Record()->m_count, 3);
    EXPECT_EQ(g_radarBaseRange, std::numeric_limits<float>::max()) << "an infinite range is the largest one";
    EXPECT_EQ(g_radarStormRange, 0.0f) << "NaN is 0";
    EXPECT_EQ(g_radarFogRange, -std::numeric_limits<float>::max());
    EXPECT_NE(Eval("Game.SetControlledShip(12)").find("InventoryItem expected"), std::string::npos);
    EXPECT_NE(Eval("Game.SetControlledShip()").find("InventoryItem expected"), std::string::npos);
    // The argument is checked before anything is released, so the old ship and its count survive
    // the error.
    EXPECT_EQ(GetControlledShip(), b.Record()) << "a refused call changes nothing";
    EXPECT_EQ(b.Record()->m_count, 3);
    Lua("Game.SetControlledShip(nil)");
    EXPECT_EQ(GetControlledShip(), nullptr);
    EXPECT_EQ(b.Record()->m_count, 2);
    // The client's hold ends with it.
    Lua("Game.SetControlledShip(b)");
    ReleaseControlledShip();
    EXPECT_EQ(b.Record()->m_count, 2);
    // The ranges are globals and hold extreme values by now, so ordinary ones are put back for
    // later tests.
    g_radarBaseRange = 5000.0f;
    g_radarStormRange = g_radarFogRange = 500.0f;
    // Clearing the names is not enough: the script's reference goes only when the collector
    // finalises the userdata.
    Lua("a = nil b = nil collectgarbage()");
    EXPECT_EQ(a.Record()->m_count, 1);
}

// The activation: the level from the energy fraction, Activate_cmd or the game event.
TEST_F(Flight, ActivateAndTheWeaponGroups)
{
    RegisterBuiltinCommands();
    RegisterClientLuaTable(L, "Game");
    // The energy fraction x 255, truncated and clamped.
    for (auto [fraction, level] : {std::pair{0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {1.5f, 255}, {-0.2f, 0}, {NAN, 0}}) {
        ship->energyFraction = fraction;
        EXPECT_EQ(ActivationLevel(item), level) << fraction;
    }
    EXPECT_EQ(ActivationLevel(nullptr), 0);
    ship->energyFraction = 0.75f;
    Lua("Game.SetJumpDest(3000000000)");
    EXPECT_EQ(g_jumpDestination, INT32_MAX) << "clamped";
    Lua("Game.SetJumpDest(-1e300)");
    EXPECT_EQ(g_jumpDestination, INT32_MIN);
    Lua("Game.SetJumpDest(0/0)");
    EXPECT_EQ(g_jumpDestination, 0);
    Lua("Game.SetJumpDest(-123456)");

    Lua("got = nil function Activate_cmd(level, dest) got = level .. ',' .. dest end events = {}");
    g_commandProcessor->ProcessCommand("Activate");
    // 0.75 x 255 = 191.25, truncated to 191, together with the destination stored just before.
    EXPECT_EQ(Eval("got"), "191,-123456");
    EXPECT_EQ(Eval("table.concat(events, ' ')"), "ACTIVATE");

    // The game event: type 20 in table 2, the level, the destination as 32 bits.
    EventBuf event(32);
    WriteActivateEvent(event, 255, -123456);
    event.BeginRead();
    // The fields must be read back in the order and with the tables used to write them, since the
    // buffer is a plain sequence of encoded values.
    EXPECT_EQ(event.GetUInt8(2), 20);
    EXPECT_EQ(event.GetUInt8(0), 255);
    uint32_t destination = 0;
    EXPECT_EQ(event.GetUInt32(&destination, 0), 1);
    // The sign survives as two's complement: -123456 travels as 4294843840.
    EXPECT_EQ(destination, uint32_t(-123456));

    // Seated in a turret without a ship: the full level.
    ship->valid = 0;
    ReleaseControlledShip();
    ship = nullptr;
    Lua("got = nil events = {}");
    g_commandProcessor->ProcessCommand("Activate");
    EXPECT_EQ(Eval("got"), "nil") << "no ship, no seat: nothing at all";
    EXPECT_EQ(Eval("#events"), "0");
    Probe seat(def);
    g_turretAddOn = &seat;
    g_commandProcessor->ProcessCommand("Activate");
    // With no ship to supply an energy fraction the level is 255, while the destination is still
    // the one set earlier, as it does not depend on the ship.
    EXPECT_EQ(Eval("got"), "255,-123456");
    g_turretAddOn = nullptr;
    g_jumpDestination = 0;
}

TEST_F(Flight, WeaponGroupSelectionSetsNAndNPlus6AndNPlus12)
{
    RegisterBuiltinCommands();
    // Groups 2, 8 and 14 hold ports the ship has (the default groups: group i is port i + 2).
    ship->ports.resize(17);
    // Emptying the groups first leaves only the ones filled below selectable, so a refused
    // selection can be told from an accepted one.
    item->m_weaponGroups.assign(ShipItem::kWeaponGroupCount, {});
    item->m_weaponGroups[2] = {2};
    item->m_weaponGroups[8] = {8};
    item->m_weaponGroups[14] = {2};
    item->m_weaponGroups[3] = {4};  // an empty port: refused
    Lua("events = {}");
    g_commandProcessor->ProcessCommand("Weapon3");
    EXPECT_EQ(item->SelectedGroup(0), 2u);
    EXPECT_EQ(item->SelectedGroup(1), 8u);
    EXPECT_EQ(item->SelectedGroup(2), 14u);
    // Weapon1 would select groups 0, 6 and 12, which are empty here, so the selection stays where
    // Weapon3 put it.
    g_commandProcessor->ProcessCommand("Weapon1");
    g_commandProcessor->ProcessCommand("Missile1");
    EXPECT_EQ(item->SelectedGroup(0), 2u) << "Missile1 is the same group as Weapon3";
    EXPECT_EQ(item->SelectedGroup(1), 8u);
    g_commandProcessor->ProcessCommand("Weapon4");
    EXPECT_EQ(item->SelectedGroup(0), 2u) << "group 3 is refused by the item";
    EXPECT_EQ(item->SelectedGroup(1), 8u);
    EXPECT_EQ(item->SelectedGroup(2), 14u);
    // One event for each of the four commands, including those whose groups the item refused.
    EXPECT_EQ(Eval("#events"), "4");
}

}  // namespace
