/*
 * Turns input commands, mouse steering and the view direction into the controls of the player's
 * ship, and drives its weapon triggers. UpdateFlightControl gathers the raw commands, lets flight
 * assist replace the thrust through VelocityHoldStep and view steering replace the turn through
 * SteeringStep, then hands the result to the ship item. Both controllers keep errors and integrals
 * between calls in global state, so they rely on consecutive steps of positive length.
 * UpdateWeaponTriggers works separately and gives way to the turret when the player is seated. The
 * desired speed is held as a fraction of the ship's maximum, and the script functions convert it
 * to and from an absolute speed.
 */
#include "client/view/flightcontrol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "addons/addon.h"
#include "addons/shipitem.h"
#include "client/view/camera.h"
#include "client/view/cinematics.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/view/turret.h"
#include "commonlua/luamath.h"
#include "commonlua/luacall.h"
#include "input/inputmanager.h"
#include "items/itemhandle.h"
#include "oe/objectengine.h"
#include "radar/radarmodel.h"
#include "zr/supervisor/scene/hmdlayer.h"

VelocityHoldState g_velocityHold;
SteeringState g_steering;
ShipControls g_physicalInputControls;
AddOn* g_turretAddOn = nullptr;

namespace {

using namespace InputCommand;

// The class id of ships and the type-id bit that marks the player's own ship.
constexpr int32_t kShipClass = 1;
constexpr uint32_t kOwnShipTypeBit = 0x8000u;

// Without an input manager every command reads as 0, so callers need no check of their own.
int S(InputManager* in, int index) { return in ? in->GetCommandValue(index) : 0; }

void SetMoved(InputManager* in)
{
    if (in) in->m_playerMoved = 1;
}

// Matrices here are stored row by row: row 0 is right, row 1 up and row 2 forward.
gvector Row(const float* R, int row) { return {R[3 * row], R[3 * row + 1], R[3 * row + 2]}; }

// Forward × throttle × M for the paths that hold only the speed along the nose.
gvector ForwardTarget(const float* R, float throttle, float maxSpeed) { return Row(R, 2) * (throttle * maxSpeed); }

// Overwrites the three thrust values of c and leaves its turn, brake and turbo alone.
void HoldThrust(ShipControls& c, const gvector& target, Object* ship, const float* R, float dt)
{
    float out[3];
    VelocityHoldStep(g_velocityHold, target, ship->velocity, R, dt, out);
    c.side = out[0];
    c.vertical = out[1];
    c.forward = out[2];
}

void ApplyToShip(ShipItem* item, InventoryItemRef* ref, const ShipControls& c)
{
    const ItemRef hold = ItemRef::Share(ref);
    item->ApplyControls(&c, hold);
}

// The step of a seated player without a controlled ship: the player's own ships of the
// object engine keep their controls, with the velocity hold in flight assist, and their
// engines run.
void RemoteObjectStep(InputManager* in, float dt)
{
    ObjectEngine* engine = GetObjectEngine();
    if (!engine) return;
    // A trigger may change the table: walk a copy.
    const std::vector<Object*> objects(engine->LocalObjects().Objects().begin(), engine->LocalObjects().Objects().end());
    for (Object* o : objects) {
        if (o->classType != kShipClass || !engine->IsLocalNode(o->nodeid) || !(o->type & kOwnShipTypeBit)) continue;
        ShipControls* record = nullptr;
        // The pointer stays null when the object does not hand out a control record, and such an
        // object is skipped.
        o->DoCmd(2, &record);
        if (!record) continue;
        if (record->brake != 0.0f || record->turbo != 0.0f) SetMoved(in);
        if (g_gameSettings.flymodeflag) {
            // The thrust is computed on a copy and handed back through command 3, so turn, brake
            // and turbo return unchanged.
            ShipControls copy = *record;
            const float* R = o->GetRotationMatrix();
            HoldThrust(copy, ForwardTarget(R, g_desiredSpeed, ShipMaxSpeed(o)), o, R, dt);
            o->DoCmd(3, &copy);
        }
        std::vector<ShipPort>* ports = nullptr;
        if (o->DoCmd(20, &ports) && ports && !ports->empty())
            if (AddOn* engineAddOn = ports->front().addon) engineAddOn->Trigger(kAddOnFire, ItemRef(), o);
    }
}

bool SteeringByView(InputManager* in)
{
    if (!in) return false;
    const int mode = in->GetHeadMouseLookMode();
    // Head-look mode 2 does not steer by itself; it needs mouse look to be on. Mode 0 steers only
    // with the fixed-world flag.
    return in->GetMouseLook() || mode == 1 || (mode == 0 && GetFixedWorldHeadLookFlag());
}

// The view the steering turns toward: the camera's forward and up rows, in VR mode the head's
// rows brought through the camera orientation.
void ViewBasis(gvector& f, gvector& u)
{
    const float* C = g_cameraRecord.orientation;
    if (g_vrMode) {
        const float* H = GetFrameHeadOrientation();
        // The head's rows are relative to the camera, and the product brings them into the world.
        // With an identity head orientation the result is the camera's own rows, as in the other
        // branch.
        f = RowTimesMatrix(Row(H, 2), C);
        u = RowTimesMatrix(Row(H, 1), C);
    } else {
        f = Row(C, 2);
        u = Row(C, 1);
    }
}

}  // namespace

// ---- the controlled ship ----

ShipItem* GetControlledShipItem()
{
    InventoryItemRef* ref = GetControlledShip();
    InventoryItemIF* item = ref ? ref->m_item : nullptr;
    // Null when nothing is controlled, when the item is of another class or when the cast fails,
    // so callers need only one test.
    return item && item->m_classType == kItemClassShip ? dynamic_cast<ShipItem*>(item) : nullptr;
}

Object* GetControlledShipObject()
{
    ShipItem* item = GetControlledShipItem();
    return item ? item->GetShipObject() : nullptr;
}

bool IsControlledShipInWorld()
{
    Object* ship = GetControlledShipObject();
    return ship && ship->IsValid();
}

float ShipMaxSpeed(Object* ship)
{
    // The command delivers a float through a 32-bit slot, and memcpy reinterprets the bits without
    // breaking the aliasing rules. A ship that does not answer has a maximum speed of 0.
    uint32_t bits = 0;
    if (!ship || !ship->DoCmd(19, &bits)) return 0.0f;
    float speed;
    std::memcpy(&speed, &bits, sizeof speed);
    return speed;
}

// ---- the controllers ----

void VelocityHoldStep(VelocityHoldState& s, const gvector& target, const gvector& velocity, const float R[9], float dt,
                      float out[3])
{
    // The velocity error is in world axes; the loop projects it on the ship's right, up and
    // forward rows, giving one independent controller for each thrust axis.
    const gvector d = target - velocity;
    for (int k = 0; k < 3; k++) {
        const float e = DotProduct(Row(R, k), d);
        // The rate needs the error of the previous step, so it is computed before that error is
        // overwritten. dt must not be 0.
        s.rate[k] = (e - s.error[k]) / dt;
        s.error[k] = e;
        // A steady error of 1 with an empty integral gives 0.1725. After a step of 0.02 s the
        // integral is 0.02, and the next output is (0.0833 + 1) * 0.1725, about 0.187.
        float o = (s.rate[k] * 0.0384f + s.integral[k] * 4.1666665f + e) * 0.1725f;
        if (o >= 1.0f || o <= -1.0f) {
            o = o >= 1.0f ? 1.0f : -1.0f;
            // At full thrust the integral is dropped, so a long acceleration does not build up a
            // sum that would carry the ship past the target speed.
            s.integral[k] = 0.0f;
        } else {
            s.integral[k] += e * dt;
        }
        out[k] = o;
    }
}

void ComputeSteeringGains(SteeringState& s, float controlParams, float controlResponse, float spinConst,
                          const float J[9])
{
    const float H = controlParams * controlResponse;
    s.kp[0] = H;
    s.kp[1] = H;
    s.kp[2] = 0.5f * H;
    for (int c = 0; c < 3; c++) {
        const float column = J[c] + J[3 + c] + J[6 + c];
        // The damping time falls as the engine's spin constant times the column sum of the inverse
        // inertia grows. At a product of 28.75 the exponential is 1 and the result 0.1376; for
        // large products it approaches 0.0376.
        s.td[c] = 0.1f * (std::exp((spinConst * column - 28.75f) * -0.012f) + 0.376f);
        // Steering runs without an integral term, as SteeringStep multiplies its integral by this
        // 0.
        s.ki[c] = 0.0f;
    }
}

void SteeringStep(SteeringState& s, ShipControls& p, const float R[9], const gvector& f, const gvector& u, float dt)
{
    const gvector right = Row(R, 0), up = Row(R, 1), forward = Row(R, 2);
    // Errors this small count as aligned, so rounding noise does not reach the rate term, where it
    // would be divided by the step.
    auto deadBand = [](float e) { return std::fabs(e) < 4e-7f ? 0.0f : e; };
    // A target behind: the error is mirrored around ±2, so it still asks for a full turn.
    auto mirror = [](float e) { return (e < 0.0f ? -2.0f : 2.0f) - e; };
    auto axis = [&](int k, float error, float sign, float& out) {
        const float rate = (error - s.previous[k]) / dt;
        s.rate[k] = rate;
        s.previous[k] = error;
        // The result is added to what out already holds, so a caller that wants pure view steering
        // must clear the turn values first.
        out += sign * ((rate * s.td[k] + s.ki[k] * s.integral[k] + error) * s.kp[k]);
        if (out >= 1.0f || out <= -1.0f) {
            out = out >= 1.0f ? 1.0f : -1.0f;
            s.integral[k] = 0.0f;
        } else {
            s.integral[k] += error * dt;
        }
    };
    const bool front = DotProduct(forward, f) > 0.0f;
    float pitch = deadBand(DotProduct(up, f));
    // The error is the sine of the angle, which shrinks again beyond 90 degrees. Mirrored, 0.1
    // becomes 1.9 and 0 becomes 2, while at 90 degrees both forms give 1, so the demand grows
    // without a jump.
    if (!front) pitch = mirror(pitch);
    axis(0, pitch, 1.0f, p.turn[0]);
    float yaw = deadBand(DotProduct(right, f));
    if (!front) yaw = mirror(yaw);
    // The sign is negative because positive turn[1] means left, while this error is positive for a
    // target on the right.
    axis(1, yaw, -1.0f, p.turn[1]);
    float roll = deadBand(DotProduct(right, u));
    // Roll has its own test against the up rows, so an upside-down ship gets the mirrored error
    // even when its nose is on target.
    if (!(DotProduct(up, u) > 0.0f)) roll = mirror(roll);
    axis(2, roll, 1.0f, p.turn[2]);
}

void ResetSteeringIntegrals()
{
    // The previous errors stay, so the next rate is still measured against the last step.
    for (float& i : g_steering.integral) i = 0.0f;
}

// ---- the steps ----

void UpdateFlightControl(float dt)
{
    g_physicalInputControls = ShipControls();
    // The published controls are already zeroed at this point, so scripts read no input while a
    // cinematic runs.
    if (IsCinematicRunning()) return;
    // The rate terms divide by the step: a step of no length leaves the controls as they are.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    InputManager* in = GetInputManager();
    InventoryItemRef* ref = GetControlledShip();
    if (!ref) {
        if (g_turretAddOn) RemoteObjectStep(in, dt);
        return;
    }
    ShipItem* item = GetControlledShipItem();
    Object* ship = item ? item->GetShipObject() : nullptr;
    if (!ship) return;
    const float throttle = g_desiredSpeed;

    // The free camera holds the ship: no input reaches it, flight assist keeps its speed.
    if (GetCameraHoldFlag()) {
        ShipControls c;
        if (g_gameSettings.flymodeflag) {
            const float* R = ship->GetRotationMatrix();
            HoldThrust(c, ForwardTarget(R, throttle, ShipMaxSpeed(ship)), ship, R, dt);
        }
        // Without flight assist the controls are all zero but are still applied, in place of those
        // from the last step.
        ApplyToShip(item, ref, c);
        return;
    }

    // The raw values.
    const int accelerate = S(in, kAccelerate), decelerate = S(in, kDecelerate), accelTouch = S(in, kAccelTouch);
    ShipControls c;
    // Command values are in thousandths: 1000 becomes 1.0, and opposite keys cancel. Nothing is
    // clamped here, so a key at 1000 together with an axis at 500 gives 1.5.
    c.side = float(S(in, kStrafeRight) - S(in, kStrafeLeft) + S(in, kStrafeLR)) / 1000.0f;
    c.vertical = float(S(in, kStrafeUp) - S(in, kStrafeDown) + S(in, kStrafeUD)) / 1000.0f;
    c.forward = float(accelerate - decelerate + S(in, kAccel) + accelTouch) / 1000.0f;
    c.turn[0] = float(S(in, kTurnUp) - S(in, kTurnDown) + S(in, kPitch) + S(in, kHeadFlightPitch)) * 0.001f;
    c.turn[1] = float(S(in, kTurnLeft) - S(in, kTurnRight) + S(in, kTurn) + S(in, kHeadFlightTurn)) * 0.001f;
    c.turn[2] = float(S(in, kRotateCCW) - S(in, kRotateCW) + S(in, kRoll) + S(in, kHeadFlightRoll)) * 0.001f;
    int brake = S(in, kBrakes);
    if (accelerate != 0 && decelerate != 0) brake = 1;  // both accelerate keys brake
    const int turbo = S(in, kTurbo);
    if (brake != 0 || turbo != 0) SetMoved(in);
    c.brake = brake != 0 ? 1.0f : 0.0f;
    c.turbo = turbo != 0 ? 1.0f : 0.0f;
    // Taken before flight assist, view steering and the VR stop change c, so scripts see what the
    // player asked for.
    g_physicalInputControls = c;

    // Flight assist: the thrust flies the ship toward the velocity the controls ask for.
    if (g_gameSettings.flymodeflag) {
        const float M = ShipMaxSpeed(ship);
        const float* R = ship->GetRotationMatrix();
        const gvector right = Row(R, 0), up = Row(R, 1), forward = Row(R, 2);
        // The forward part comes from the throttle and not from c.forward, which HoldThrust
        // overwrites.
        gvector target = right * (c.side * M) + up * (c.vertical * M) + forward * (throttle * M);
        // At zero throttle, decelerating asks for full speed backwards. If the touch control below
        // asks for it too, the length limit brings the sum back to M.
        if (throttle == 0.0f && decelerate != 0) target -= forward * M;
        if (throttle == 0.0f && accelTouch < 0) target -= forward * M;
        // This follows the other terms, so braking wins over throttle and strafing and asks for a
        // standstill.
        if (c.brake != 0.0f) target = gvector();
        // The target is shortened but keeps its direction. With M = 200, full strafe right and
        // half throttle, (200, 0, 100) has length 223.6 and becomes about (178.9, 0, 89.4). The
        // strict comparison also keeps a zero target from being normalized when M is 0.
        if (LengthSquared(target) > M * M) target = Normalize(target) * M;
        HoldThrust(c, target, ship, R, dt);
    }

    // Steering toward the view, or the mouse's steering accumulators.
    if (SteeringByView(in)) {
        // View steering replaces the turn commands, and SteeringStep adds to these values, so they
        // have to start at 0.
        c.turn[0] = c.turn[1] = c.turn[2] = 0.0f;
        ComputeSteeringGains(g_steering, item->m_controlParams, g_gameSettings.controlresponse,
                             item->GetEngineSpinConst(), ship->bodyInvInertia);
        gvector f, u;
        ViewBasis(f, u);
        SteeringStep(g_steering, c, ship->GetRotationMatrix(), f, u, dt);
    } else {
        c.turn[1] -= g_mouseSteerYaw;
        c.turn[0] -= g_mouseSteerPitch;
    }
    // Cleared in both branches, so mouse movement gathered while the view steered is not released
    // as a sudden turn once mouse steering takes over.
    g_mouseSteerYaw = g_mouseSteerPitch = 0.0f;

    // In VR a dialog with the focus stops the ship.
    if (g_vrMode && g_gameSettings.stopshipinuimode && !(in && in->HasFocus())) {
        // This stands after flight assist and steering so that it overrides both. A missing input
        // manager counts as not having the focus.
        c.turn[0] = c.turn[1] = c.turn[2] = 0.0f;
        c.side = c.vertical = c.forward = 0.0f;
        c.brake = 1.0f;
    }
    ApplyToShip(item, ref, c);
}

namespace {

// Aim-assisted auto-fire (VR mode with autofire and autoaim): the selected ship lies within the
// reach of the primary group's last port with a moving shot, inside its auto-aim cone, the
// player is outside any no-fire zone, and the ship is not friendly.
bool AutoFireAtTarget(ShipItem* item)
{
    if (!g_gameSettings.autofire || !g_gameSettings.autoaim || !g_vrMode) return false;
    RadarModel* radar = GetRadarModel();
    Object* target = radar ? radar->PeekTargetObject() : nullptr;
    if (!target || target->classType != kShipClass) return false;
    ShipItemInfo* info = nullptr;
    if (!item->GetShipInfo(&info) || !info || !info->weaponGroups) return false;
    const WeaponGroups& groups = *info->weaponGroups;
    if (info->primaryGroup < 0 || size_t(info->primaryGroup) >= groups.size()) return false;
    const std::vector<int32_t>& ports = groups[size_t(info->primaryGroup)];
    int port = -1;
    // Counting down with the test before the decrement visits the last port first and handles an
    // empty group. For ports 4, 7 and 9 with speeds 800, 600 and 0, port 7 is chosen.
    for (size_t i = ports.size(); i-- > 0;)
        if (radar->GetWeaponSpeed(ports[i]) > 0.0f) {
            port = ports[i];
            break;
        }
    if (port < 0) return false;
    gvector v;
    if (!radar->ComputeLeadPoint(&v, port)) return false;
    const float d = Length(v);
    // The direction below divides by d, so a lead point at zero distance is refused here.
    if (!(d > 0.0f)) return false;
    // The shot only has to reach the target's hull: a life of 2 at speed 500 covers 1000, enough
    // for a lead point at 1050 when the radius is 60, as 990 are needed.
    if (!(radar->GetWeaponLife(port) * radar->GetWeaponSpeed(port) >= d - target->shape.radius)) return false;
    // The dot product of two unit vectors is a cosine, so a higher threshold means a narrower cone
    // around the viewer's forward row.
    if (!(DotProduct(v * (1.0f / d), Row(radar->GetViewerOrientation(), 2)) > radar->GetAutoAimThreshold(port)))
        return false;
    if (IsPlayerInNoFireZone()) return false;
    return GetFriendlyStatus(target->nodeid, nullptr, nullptr) == 0;
}

}  // namespace

void UpdateWeaponTriggers()
{
    if (IsCinematicRunning()) return;
    // A seated player fires the turret, never the ship.
    if (g_turretAddOn) {
        UpdateTurret();
        return;
    }
    InventoryItemRef* ref = GetControlledShip();
    ShipItem* item = GetControlledShipItem();
    Object* ship = item ? item->GetShipObject() : nullptr;
    if (!ship) return;
    // No fire while the ship is invulnerable.
    uint32_t bits = 0;
    if (!ship->DoCmd(77, &bits)) return;
    float timer;
    std::memcpy(&timer, &bits, sizeof timer);
    // Written as a negation so that a timer that is not a number also holds fire.
    if (!(timer <= 0.0f)) return;

    InputManager* in = GetInputManager();
    // The numbering is crossed: kShoot2 fires group 0 and kShoot1 fires group 1.
    const int primary = S(in, kShoot2), secondary = S(in, kShoot1), tertiary = S(in, kShoot3);
    const bool fire = primary != 0 || AutoFireAtTarget(item);
    // Each group is called on every pass, also with false, so that it learns when its trigger is
    // released.
    item->TriggerWeaponGroup(0, fire, ItemRef::Share(ref));
    item->TriggerWeaponGroup(1, secondary != 0, ItemRef::Share(ref));
    item->TriggerWeaponGroup(2, tertiary != 0, ItemRef::Share(ref));
    // Shots fired by the aim assist count as player activity too.
    if (fire || secondary != 0 || tertiary != 0) SetMoved(in);
}

// ---- script functions ----

int LuaGetCurrentPhysicalInputControls(lua_State* L)
{
    const ShipControls& c = g_physicalInputControls;
    lua_createtable(L, 0, 4);
    // The components are pitch, yaw and roll, with up, left and counter-clockwise commands
    // positive.
    PushGVector(L, gvector(c.turn[0], c.turn[1], c.turn[2]));
    lua_setfield(L, -2, "spin");
    PushGVector(L, gvector(c.side, c.vertical, c.forward));
    lua_setfield(L, -2, "thrust");
    lua_pushnumber(L, c.brake);
    lua_setfield(L, -2, "brake");
    lua_pushnumber(L, c.turbo);
    lua_setfield(L, -2, "turbo");
    return 1;
}

int LuaGetDesiredSpeed(lua_State* L)
{
    Object* ship = GetControlledShipObject();
    lua_pushnumber(L, ship ? double(g_desiredSpeed * ShipMaxSpeed(ship)) : 0.0);
    return 1;
}

int LuaSetDesiredSpeed(lua_State* L)
{
    const double speed = luaL_checknumber(L, 1);
    Object* ship = GetControlledShipObject();
    // Without a ship the divisor is 1, so the argument itself is taken as the fraction.
    const double divisor = ship ? double(ShipMaxSpeed(ship)) : 1.0;
    const double fraction = speed / divisor;
    // With a maximum speed of 0, a request of 0 divides to NaN and gives 0, while 50 divides to
    // infinity and is clamped to 1. NaN is tested first because clamp would let it through.
    g_desiredSpeed = std::isnan(fraction) ? 0.0f : float(std::clamp(fraction, 0.0, 1.0));
    return 0;
}
