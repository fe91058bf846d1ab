// The camera controller's state and per-frame update.
#include "client/view/camera.h"

#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "client/view/cinematics.h"
#include "client/engine/clientengine.h"
#include "client/data/configvars.h"
#include "client/view/framerender.h"
#include "client/view/flightcontrol.h"
#include "client/view/turret.h"
#include "commonlua/luastate.h"
#include "input/inputmanager.h"
#include "oe/object.h"
#include "radar/radarmodel.h"
#include "oe/objectengine.h"
#include "zr/math/quaternion.h"
#include "zr/math/vecmath.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/scene/zrobject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lua.hpp>
#include "zr/supervisor/core/supervisor.h"

CameraRecord g_cameraRecord;
float g_mouseSteerYaw = 0.0f, g_mouseSteerPitch = 0.0f;

namespace {

int s_mode = 5;
Object* s_target = nullptr;
int s_hold = 0;
int s_recenter = 0;
int s_fixedWorld = 0;
int s_spaceView = 1;
int s_keepHeadLook = 0;
float s_fixedWorldOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The orientation mouse look steers (rows right, up, forward), the free-look forward (modes 1
// to 4; the seat view's yaw and pitch in mode 6) and the orientation of the vehicle the view
// is attached to.
float s_base[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
gvector s_look;
float s_attached[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The free camera's rotation.
quaternion s_freeRotation;
// The chase spring: the camera's offset from the ship (the orbit's world position), its
// velocity and the up the orbit turns about.
gvector s_chaseOffset, s_chaseVelocity, s_chaseUp;
int s_lastLookPress = 0;
// The turbo shake: a new random offset every 10 ms, faded out over the first second.
float s_shakeTimer = 0.0f;
gvector s_shakeVector;
float s_shakeFade = 1.0f;

using namespace InputCommand;

int Cmd(int index)
{
    InputManager* im = GetInputManager();
    return im ? im->GetCommandValue(index) : 0;
}
bool MouseLookOn()
{
    InputManager* im = GetInputManager();
    return im && im->GetMouseLook();
}

bool HeadLookActive()
{
    InputManager* im = GetInputManager();
    return (im && im->GetHeadMouseLookMode() == 1) || s_fixedWorld;
}

// sandbox.OverrideFixedWorldOrientation as an integer: a boolean counts 1 or 0, a number (or a
// string that reads as one) its integer value, anything else (or no table) 0.
int ReadFixedWorldOverride()
{
    lua_State* L = g_luaState;
    if (!L)
        return 0;
    const int top = lua_gettop(L);
    int value = 0;
    lua_getglobal(L, "sandbox");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "OverrideFixedWorldOrientation");
        if (lua_isboolean(L, -1))
            value = lua_toboolean(L, -1) ? 1 : 0;
        else if (lua_isnumber(L, -1)) {
            // Only 0 and 2 choose a rule of their own: any other integer part (also one
            // beyond an int's range, where a conversion would be undefined) counts as 1.
            const double t = std::trunc(lua_tonumber(L, -1));
            value = t == 0.0 ? 0 : t == 2.0 ? 2 : 1;
        }
    }
    lua_settop(L, top);
    return value;
}

gvector Row(const float* m, int r) { return gvector(m[3 * r], m[3 * r + 1], m[3 * r + 2]); }
void SetRow(float* m, int r, const gvector& v)
{
    m[3 * r] = v.x;
    m[3 * r + 1] = v.y;
    m[3 * r + 2] = v.z;
}
gvector Normalised(const gvector& v) { return Normalize(v); }
gvector Cross(const gvector& a, const gvector& b)
{
    return gvector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The heading level with the horizon: the forward row's horizontal part, or, when the forward
// row is (nearly) vertical, the up row's, negated when the forward row points up.
gvector LevelForward(const float* in)
{
    const gvector f = Row(in, 2);
    if (f.x * f.x + f.z * f.z < 1e-5f) {
        const gvector u = Row(in, 1);
        const float s = f.y >= 0 ? -1.0f : 1.0f;
        return Normalised(gvector(s * u.x, 0, s * u.z));
    }
    return Normalised(gvector(f.x, 0, f.z));
}

// The up row of the first navigation-kind object below radius 180 (FindNavigationReference).
bool FindUprightReference(gvector& up)
{
    Object* o = FindNavigationReference();
    if (!o)
        return false;
    up = Row(o->GetRotationMatrix(), 1);
    return true;
}

void Identity(float* m)
{
    for (int i = 0; i < 9; i++)
        m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

// The view sits at the point, for the scene and for the listener.
void PlaceView(CameraRecord* record, const gvector& at)
{
    record->viewPosition = at;
    record->listenerPosition = at;
}

// The controlled ship's object while it is in the world, with its scene object (else null).
Object* ShipWithScene(ZR3DObject** scene)
{
    *scene = nullptr;
    Object* ship = GetControlledShipObject();
    if (!ship || !ship->IsValid())
        return nullptr;
    if (!ship->DoCmd(57, scene) || !*scene)
        return nullptr;
    return ship;
}

// The base frame from a forward direction and an up hint, its up turned about the forward by
// the roll inputs over the step.
void SetRolledBase(const gvector& forward, const gvector& upHint, float dt)
{
    gvector right = Normalised(CrossProduct(upHint, forward));
    gvector up = CrossProduct(forward, right);
    const float roll = float(Cmd(kRotateCCW) - Cmd(kRotateCW) + Cmd(kRoll));
    gvector rolled;
    RotateVectorAroundAxis(rolled, up, forward, -(roll / 750.0f * dt));
    up = Normalised(rolled);
    right = Normalised(CrossProduct(up, forward));
    SetRow(s_base, 0, right);
    SetRow(s_base, 1, up);
    SetRow(s_base, 2, forward);
}

// Mouse-look steering of the cockpit and chase views: the look vector turns about the base
// up and right by the look axes, becomes the base forward, and the roll inputs turn the base
// up about it.
void MouseLookSteer(float dt)
{
    gvector t;
    RotateVectorAroundAxis(t, s_look, Row(s_base, 1), float(Cmd(kLookX)) / 4000.0f);
    gvector look;
    RotateVectorAroundAxis(look, t, Row(s_base, 0), float(Cmd(kLookY)) / 4000.0f);
    s_look = Normalised(look);
    SetRolledBase(s_look, Row(s_base, 1), dt);
}

// Without mouse look the look axes go into the steering accumulators the flight step uses.
void GrowSteeringAccumulators()
{
    g_mouseSteerYaw += float(Cmd(kLookX)) / 500.0f;
    g_mouseSteerPitch += float(Cmd(kLookY)) / 500.0f;
}

// The frame from a forward direction and an up hint: right = n(u x f), up = n(f x right).
void BuildFrame(float* out, const gvector& forward, const gvector& upHint)
{
    const gvector right = Normalised(CrossProduct(upHint, forward));
    SetRow(out, 0, right);
    SetRow(out, 1, Normalised(CrossProduct(forward, right)));
    SetRow(out, 2, forward);
}

void WorldTransform(ZR3DObject* scene, gvector& position, float* m)
{
    quaternion q;
    scene->GetWorldTransform(&position, &q);
    QuaternionToMatrix3x3(m, q);
}

// ---- the mode handlers ----

void UpdateCockpitView(CameraRecord* record, float dt)
{
    ZR3DObject* scene = nullptr;
    Object* ship = ShipWithScene(&scene);
    const bool mouseLook = MouseLookOn();
    if (!ship) {
        if (!mouseLook && HeadLookActive()) {
            std::memcpy(s_base, s_fixedWorldOrientation, sizeof s_base);
            s_look = Row(s_fixedWorldOrientation, 2);
            std::memcpy(record->orientation, s_fixedWorldOrientation, sizeof s_base);
        }
        return;
    }
    gvector position;
    float m[9];
    WorldTransform(scene, position, m);
    if (!mouseLook) {
        GrowSteeringAccumulators();
        std::memcpy(s_attached, m, sizeof m);
        if (HeadLookActive()) {
            std::memcpy(s_base, s_fixedWorldOrientation, sizeof s_base);
            s_look = Row(s_fixedWorldOrientation, 2);
        } else {
            s_look = Row(ship->GetRotationMatrix(), 2);
            std::memcpy(s_base, s_attached, sizeof s_base);
        }
    } else {
        MouseLookSteer(dt);
    }
    // The turbo shake. A reply that is not a number (NaN) counts as engaged.
    uint32_t bits = 0;
    float turbo = 0.0f;
    if (ship->DoCmd(118, &bits))
        std::memcpy(&turbo, &bits, sizeof turbo);
    if (!(turbo == 0.0f)) {
        if (s_shakeTimer <= 0.0f) {
            s_shakeTimer = 0.01f;
            RandomVectorOnSphere(s_shakeVector, 0.005f, -1.0f, 1.0f);
        } else {
            s_shakeTimer -= dt;
        }
        if (s_shakeFade > 0.0f) {
            s_shakeFade -= dt;
            if (s_shakeFade < 0.0f)
                s_shakeFade = 0.0f;
        }
    } else {
        s_shakeTimer = 0.0f;
        s_shakeVector = gvector(0, 0, 0);
        s_shakeFade = 1.0f;
    }
    record->eyeOffset = s_shakeVector * s_shakeFade;
    PlaceView(record, position);
    std::memcpy(record->orientation, s_base, sizeof s_base);
    ShowObjectModel(ship, false);
}

// The flight views' common first step (chase and orbit).
void FollowShipLook(const float* m, float dt)
{
    if (!MouseLookOn()) {
        GrowSteeringAccumulators();
        s_look = Row(m, 2);
        std::memcpy(s_base, m, 9 * sizeof(float));
    } else {
        MouseLookSteer(dt);
    }
}

// The aiming chase view's look direction: towards the aim point, but turned away from the ship
// only so far that the ship's sphere (its radius about its centre, seen from the camera) stays
// inside the vertical field of view. With a target selected the aim point lies far ahead at
// the target's distance, and looking straight at it would put the ship low in the view with
// its tail below the frame; without one it lies just ahead of the ship and the view is as it
// was. Answers a unit vector (or zero for a zero look).
gvector KeepShipInView(const gvector& look, const gvector& toShip, float radius, float fovDegrees)
{
    const gvector l = Normalised(look);
    const float distance = Length(toShip);
    if (LengthSquared(l) == 0.0f || !(distance > 0.0f))
        return l;
    const gvector s = toShip * (1.0f / distance);
    const float pi = 3.14159265f;
    const float spread = radius >= distance ? pi / 2 : std::asin(std::max(radius, 0.0f) / distance);
    const float most = std::max(fovDegrees * pi / 360.0f - spread, 0.0f);
    const float c = DotProduct(l, s);
    if (c >= std::cos(most))
        return l;
    const gvector side = Normalised(l - s * c);
    if (LengthSquared(side) == 0.0f)  // straight away from the ship
        return s;
    return s * std::cos(most) + side * std::sin(most);
}

void UpdateChaseView(CameraRecord* record, float dt, bool aim)
{
    ZR3DObject* scene = nullptr;
    Object* ship = ShipWithScene(&scene);
    if (!ship)
        return;
    gvector P;
    float m[9];
    WorldTransform(scene, P, m);
    const gvector U = Row(m, 1), F = Row(m, 2);
    FollowShipLook(m, dt);
    ShowObjectModel(ship, true);
    s_chaseOffset += s_chaseVelocity * dt;
    const float d = 2.0f * ship->shape.radius;
    const gvector above = U * (d / 3.0f);
    s_chaseVelocity = (above - F * d - ship->velocity * 0.02f * (0.1f * d) - s_chaseOffset) * 2.5f;
    const gvector look = aim ? KeepShipInView(GetRadarAimOffset() - s_chaseOffset, -s_chaseOffset,
                                              ship->shape.radius, record->fov)
                             : Normalised(above - s_chaseOffset);
    BuildFrame(record->orientation, look, U);
    PlaceView(record, P + s_chaseOffset);
}

void UpdateOrbitView(CameraRecord* record, float dt)
{
    ZR3DObject* scene = nullptr;
    Object* ship = ShipWithScene(&scene);
    if (!ship)
        return;
    gvector P;
    float m[9];
    WorldTransform(scene, P, m);
    FollowShipLook(m, dt);
    ShowObjectModel(ship, true);
    const gvector v = Normalised(s_chaseOffset - P) * 40.0f;
    gvector turned;
    RotateVectorAroundAxis(turned, v, s_chaseUp, dt);
    s_chaseOffset = turned + P;
    BuildFrame(record->orientation, Normalised(P - s_chaseOffset), s_chaseUp);
    s_chaseUp = Row(record->orientation, 1);
    PlaceView(record, s_chaseOffset);
}

void UpdateFreeCamera(CameraRecord* record)
{
    float a, b, s;
    if (MouseLookOn()) {
        a = -float(Cmd(kLookX)) / 200.0f;
        b = -float(Cmd(kLookY)) / 200.0f;
        s = float(Cmd(kAccelerate) - Cmd(kDecelerate)) / 2000.0f;
    } else {
        a = float(Cmd(kTurnLeft) - Cmd(kTurnRight)) * 0.0005f;
        b = float(Cmd(kTurnUp) - Cmd(kTurnDown)) * 0.0005f;
        s = float(Cmd(kAccelerate) - Cmd(kDecelerate)) * 0.0005f;
    }
    gvector p0, p1;
    MapPointToSphere(p0, 0.0f, 0.0f);
    MapPointToSphere(p1, 0.02f * a, -0.02f * b);
    quaternion q;
    QuaternionFromVectors(q, p0, p1);
    // Neither normalisation guards against a zero length.
    auto normalised = [](const quaternion& r) {
        const float k = 1.0f / std::sqrt(QuaternionDot(r, r));
        return quaternion(r.x * k, r.y * k, r.z * k, r.w * k);
    };
    q = normalised(q);
    s_freeRotation = normalised(q * s_freeRotation);
    float m[9];
    QuaternionToMatrix3x3(m, s_freeRotation);
    const float h = float(Cmd(kStrafeRight) - Cmd(kStrafeLeft)) / 2000.0f;
    const float v = float(Cmd(kStrafeUp) - Cmd(kStrafeDown)) / 2000.0f;
    record->viewPosition += Row(m, 0) * h + Row(m, 1) * v + Row(m, 2) * s;
    record->listenerPosition = record->viewPosition;
    std::memcpy(record->orientation, m, sizeof m);
}

// The seat view's yaw and pitch (the look vector's first two components) kept in the unit disc.
void ClampToUnitDisc()
{
    s_look.z = 0.0f;
    const float r2 = s_look.x * s_look.x + s_look.y * s_look.y;
    if (r2 > 1.0f) {
        const float r = std::sqrt(r2);
        s_look.x /= r;
        s_look.y /= r;
    }
}

// The seat's look direction in world space: yaw about the seat's up, then pitch about its right,
// each scaled by 1.3.
gvector SeatLookDirection(const float* M)
{
    gvector t, d;
    RotateVectorAroundAxis(t, gvector(0, 0, 1), gvector(0, 1, 0), 1.3f * s_look.x);
    RotateVectorAroundAxis(d, t, gvector(1, 0, 0), 1.3f * s_look.y);
    d = Normalised(d);
    return Row(M, 0) * d.x + Row(M, 1) * d.y + Row(M, 2) * d.z;
}

void UpdateSeatView(CameraRecord* record, float dt)
{
    Object* target = s_target;
    if (!target || !target->IsValid())
        return;
    ZR3DObject* scene = nullptr;
    if (!target->DoCmd(57, &scene))
        scene = nullptr;
    gvector P;
    quaternion q;
    if (scene)
        scene->GetWorldTransform(&P, &q);
    float r[9];
    QuaternionToMatrix3x3(r, q);
    const gvector o = GetTurretSeatOffset();
    P += Row(r, 0) * o.x + Row(r, 1) * o.y + Row(r, 2) * o.z;
    float M[9];
    QuaternionToMatrix3x3(M, GetTurretSeatOrientation() * q);
    const gvector eye = P + Row(M, 2) * 1.5f;
    SetRow(s_base, 1, Row(M, 1));

    InputManager* im = GetInputManager();
    const bool mouseLook = MouseLookOn();
    const bool demo = g_demoPlaying != 0;
    const bool vr = g_vrMode != 0;
    if ((!mouseLook && !vr) || demo) {
        if (!(vr && demo)) {
            const float k = -500.0f / dt;
            s_look.x += float(Cmd(kTurnLeft) - Cmd(kTurnRight) + Cmd(kTurn) + Cmd(kHeadFlightTurn)) / k;
            s_look.y += float(Cmd(kTurnUp) - Cmd(kTurnDown) + Cmd(kPitch) + Cmd(kHeadFlightPitch)) / k;
            const int press = Cmd(kLookPress);
            if (press == 0 && s_lastLookPress != 0)
                s_look.x = s_look.y = 0.0f;
            s_lastLookPress = press;
            s_look.x += float(Cmd(kLookX)) * 0.00025f;
            s_look.y += float(Cmd(kLookY)) * 0.00025f;
        }
        ClampToUnitDisc();
        BuildFrame(record->orientation, SeatLookDirection(M), Row(M, 1));
        std::memcpy(s_attached, record->orientation, sizeof s_attached);
        PlaceView(record, eye);
    } else if (!mouseLook) {
        std::memcpy(s_base, M, sizeof M);
        std::memcpy(s_attached, M, sizeof M);
        s_look = Row(M, 2);
        PlaceView(record, eye);
        std::memcpy(record->orientation, M, sizeof M);
    } else {
        if (im && im->HasForcepad() && Cmd(kLookPress) == 0 && s_lastLookPress != 0)
            s_look.x = s_look.y = 0.0f;
        const float k = -500.0f / dt;
        s_look.x += float(Cmd(kTurnLeft) - Cmd(kTurnRight) + Cmd(kTurn)) / k;
        s_look.y += float(Cmd(kTurnUp) - Cmd(kTurnDown) + Cmd(kPitch)) / k;
        s_look.x += float(Cmd(kLookX)) / 4000.0f;
        s_look.y += float(Cmd(kLookY)) / 4000.0f;
        ClampToUnitDisc();
        SetRolledBase(SeatLookDirection(M), Row(M, 1), dt);
        PlaceView(record, eye);
        std::memcpy(record->orientation, s_base, sizeof s_base);
    }
}

// The supervisor's sound listener takes the record's listener position and orientation with
// the given velocity.
void HandListenerOver(const CameraRecord& record, const gvector& velocity)
{
    if (g_supervisor)
        g_supervisor->SetListener(record.listenerPosition, velocity, record.orientation);
}

// The entry steps.
void SetViewFov()
{
    if (g_supervisor)
        g_supervisor->SetFOV(g_gameSettings.fov);
}

void EnterCockpit()
{
    ResetSteeringIntegrals();
    s_hold = 0;
    SetViewFov();
    ZR3DObject* scene = nullptr;
    if (Object* ship = ShipWithScene(&scene)) {
        ShowObjectModel(ship, false);
        std::memcpy(s_base, ship->GetRotationMatrix(), sizeof s_base);
        std::memcpy(s_attached, s_base, sizeof s_base);
    }
    if (HeadLookActive()) {
        // Back from a station the head look is recentred even when the script asks to keep it.
        const bool exitStation = TakeExitStationFlag();
        if (!exitStation && s_keepHeadLook) {
            s_look = Row(s_base, 2);
            return;
        }
        ComputeFixedWorldOrientation(s_fixedWorldOrientation, s_base);
    } else {
        std::memcpy(s_fixedWorldOrientation, s_base, sizeof s_base);
    }
    s_recenter = 1;
    s_look = Row(s_base, 2);
}

void EnterChase()
{
    ResetSteeringIntegrals();
    s_hold = 0;
    SetViewFov();
    ZR3DObject* scene = nullptr;
    Object* ship = ShipWithScene(&scene);
    if (!ship)
        return;
    ShowObjectModel(ship, true);
    const float d = 2.0f * ship->shape.radius;
    std::memcpy(s_base, ship->GetRotationMatrix(), sizeof s_base);
    const gvector U = Row(s_base, 1), F = Row(s_base, 2);
    s_chaseOffset = U * (d / 3.0f) - F * d;
    s_chaseVelocity = gvector(0, 0, 0);
    s_look = F;
    s_chaseUp = U;
}

void EnterSeat()
{
    if (s_target)
        std::memcpy(s_base, s_target->GetRotationMatrix(), sizeof s_base);
    s_look = gvector(0, 0, 0);
    SetViewFov();
    s_lastLookPress = Cmd(kLookPress);
    Object* ship = GetControlledShipObject();
    if (ship && ship->IsValid())
        ShowObjectModel(ship, true);
}

void TakeInputFocus(bool notify)
{
    if (!notify)
        return;
    if (InputManager* im = GetInputManager())
        im->SetFocus();
}

}  // namespace

int GetCameraMode() { return s_mode; }

void SetCameraMode(CameraRecord* record, int mode, bool notify)
{
    if (mode > 8 || mode < 0)
        mode = 1;
    s_mode = mode;
    switch (mode) {
    case 1:
        TakeInputFocus(notify);
        EnterCockpit();
        break;
    case 2:
    case 3:
        TakeInputFocus(notify);
        EnterChase();
        break;
    case 4:
        EnterChase();
        break;
    case 5: {
        s_hold = 1;
        Object* ship = GetControlledShipObject();
        if (ship && ship->IsValid()) {
            ShowObjectModel(ship, true);
            if (record)
                Matrix3x3ToQuaternion(s_freeRotation, record->orientation);
        }
        break;
    }
    case 6:
        EnterSeat();
        break;
    case 7:
        s_hold = 0;
        break;
    default:  // 0 and 8
        break;
    }
}

void CycleCameraMode()
{
    if (s_mode < 1 || s_mode > 5)
        return;
    int next = s_mode + 1;
    if (next == 6)
        next = 1;
    g_gameSettings.flightCameraMode = next == 2 ? 1 : next == 3 ? 2 : 0;
    SetCameraMode(&g_cameraRecord, next, true);
}

namespace {
int FlightViewMode()
{
    const int m = g_gameSettings.flightCameraMode;
    return m == 1 ? 2 : m == 2 ? 3 : 1;
}
}  // namespace

void SetCameraModeMapped(int mode, bool notify)
{
    SetCameraMode(&g_cameraRecord, mode == 1 ? FlightViewMode() : mode, notify);
}

void ReapplyFlightCameraMode()
{
    if (s_mode < 1 || s_mode > 3)
        return;
    SetCameraMode(&g_cameraRecord, FlightViewMode(), false);
}

int GetEffectiveCameraMode()
{
    return IsCinematicRunning() ? 0 : s_mode;
}

void UpdateCamera(CameraRecord* record, float dt)
{
    if (!record)
        return;
    GameClock* clock = GetClientGameClock();
    if (UpdateCinematic(record, clock ? clock->GetTime() : 0)) {
        HandListenerOver(*record, gvector(0, 0, 0));
    } else {
        switch (s_mode) {
        case 1:
            UpdateCockpitView(record, dt);
            break;
        case 2:
        case 3:
            UpdateChaseView(record, dt, s_mode == 2);
            break;
        case 4:
            UpdateOrbitView(record, dt);
            break;
        case 5:
            UpdateFreeCamera(record);
            break;
        case 6:
            UpdateSeatView(record, dt);
            break;
        case 7:
            UpdateStationCamera(record);
            break;
        case 8:
            Identity(record->orientation);
            PlaceView(record, gvector(0, 0, 0));
            break;
        default:
            break;
        }
        Object* ship = GetControlledShipObject();
        HandListenerOver(*record, ship ? ship->velocity : gvector(0, 0, 0));
    }
    // The sector background follows the graphics settings (a quality change bakes its cube
    // here, before the scene is drawn) and sits at the viewer.
    if (Background* bg = GetSectorBackground()) {
        bg->CheckSettings();
        bg->position = record->viewPosition;
    }
}

void SetCameraTarget(Object* object)
{
    if (object == s_target)
        return;
    if (object)
        object->AddRef();
    Object* previous = s_target;
    s_target = object;
    if (previous)
        previous->Release();
}

Object* GetCameraTarget() { return s_target; }

void ShowObjectModel(Object* object, bool show)
{
    // The object reads a pointer-sized flag: null hides the model, anything else shows it.
    static int shown = 1;
    if (object)
        object->DoCmd(1, show ? static_cast<void*>(&shown) : static_cast<void*>(nullptr));
}

void ReleaseCameraTarget()
{
    Object* target = s_target;
    if (!target)
        return;
    ShowObjectModel(target, true);
    s_target = nullptr;
    target->Release();
}

Object* GetViewedObject()
{
    switch (s_mode) {
    case 0:
    case 1:
        return GetControlledShipObject();
    case 6:
        return s_target;
    default:
        return nullptr;
    }
}

ZR3DObject* GetCockpitCameraInfo()
{
    Object* o = GetViewedObject();
    if (!o || !o->IsValid())
        return nullptr;
    ZR3DObject* scene = nullptr;
    if (!o->DoCmd(57, &scene))
        return nullptr;
    return scene;
}

void ComputeFixedWorldOrientation(float out[9], const float in[9])
{
    const int mode = ReadFixedWorldOverride();
    gvector up;
    if (mode == 0 || (mode == 2 && FindUprightReference(up))) {
        const gvector forward = LevelForward(in);
        if (mode == 0) {
            up = gvector(0, 1, 0);
            SetRow(out, 0, Normalised(Cross(up, forward)));
            SetRow(out, 1, up);
            SetRow(out, 2, forward);
        } else {
            const gvector right = Normalised(Cross(up, forward));
            SetRow(out, 0, right);
            SetRow(out, 1, up);
            SetRow(out, 2, Normalised(Cross(right, up)));
        }
        return;
    }
    if (out != in)
        std::memmove(out, in, 9 * sizeof(float));
}

void RecenterHeadLook(const float orientation[9])
{
    if (!HeadLookActive())
        return;
    ComputeFixedWorldOrientation(s_fixedWorldOrientation, orientation);
    s_recenter = 1;
}

bool GetFixedWorldOrientation(float out[9])
{
    if (!HeadLookActive())
        return false;
    std::memcpy(out, s_fixedWorldOrientation, sizeof s_fixedWorldOrientation);
    return true;
}

int GetCameraHoldFlag() { return s_hold; }
int IsRecenterRequested() { return s_recenter; }
void SetRecenterRequested(int on) { s_recenter = on; }
int GetFixedWorldHeadLookFlag() { return s_fixedWorld; }
void SetFixedWorldHeadLookFlag(int on) { s_fixedWorld = on; }
void SetSpaceViewFlag(int on) { s_spaceView = on; }
int GetSpaceViewFlag() { return s_spaceView; }
bool IsSpaceViewActive() { return s_spaceView && s_mode != 7 && s_mode != 8; }

const float* GetBaseOrientation() { return s_base; }
const float* GetAttachedOrientation() { return s_attached; }
gvector GetLookVector() { return s_look; }
void PointFreeCamera(const gvector& direction, const gvector& up)
{
    float m[9];
    BuildFrame(m, Normalised(direction), up);
    Matrix3x3ToQuaternion(s_freeRotation, m);
}
void SetKeepHeadLookFlag(int on) { s_keepHeadLook = on; }
int GetKeepHeadLookFlag() { return s_keepHeadLook; }

Object* FindNavigationReference()
{
    ObjectEngine* oe = GetObjectEngine();
    if (!oe)
        return nullptr;
    for (const ObjectHashTable* table : {&oe->LocalObjects(), &oe->RemoteObjects()}) {
        for (Object* o : table->Objects()) {
            int kind = 0;
            if (o && o->DoCmd(84, &kind) && kind == 11 && o->shape.radius < 180.0f)
                return o;
        }
    }
    return nullptr;
}

// The aim point relative to the viewer, as the radar model eased it this frame (zero without
// a radar model).
gvector GetRadarAimOffset()
{
    RadarModel* radar = GetRadarModel();
    return radar ? radar->m_aimOffset : gvector(0, 0, 0);
}

void ResetCameraState()
{
    s_mode = 5;
    s_target = nullptr;
    s_hold = 0;
    s_recenter = 0;
    s_fixedWorld = 0;
    s_spaceView = 1;
    for (int i = 0; i < 9; i++)
        s_fixedWorldOrientation[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    s_keepHeadLook = 0;
    Identity(s_base);
    Identity(s_attached);
    s_look = gvector(0, 0, 0);
    s_freeRotation = quaternion();
    s_chaseOffset = s_chaseVelocity = s_chaseUp = gvector(0, 0, 0);
    s_lastLookPress = 0;
    s_shakeTimer = 0.0f;
    s_shakeVector = gvector(0, 0, 0);
    s_shakeFade = 1.0f;
    g_mouseSteerYaw = g_mouseSteerPitch = 0.0f;
    g_cameraRecord = CameraRecord();
    ResetStationCamera();
}
