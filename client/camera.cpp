// The camera controller's state and per-frame update.
#include "client/camera.h"

#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "client/cinematics.h"
#include "client/clientengine.h"
#include "client/configvars.h"
#include "client/flightcontrol.h"
#include "commonlua/luastate.h"
#include "input/inputmanager.h"
#include "oe/object.h"
#include "oe/objectengine.h"
#include "zr/math/quaternion.h"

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
float s_fixedWorldOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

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
        else if (lua_isnumber(L, -1))
            value = static_cast<int>(lua_tonumber(L, -1));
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
gvector Normalised(const gvector& v)
{
    const float l2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (l2 < 1e-12f)
        return gvector(0, 0, 0);
    const float inv = 1.0f / std::sqrt(l2);
    return gvector(v.x * inv, v.y * inv, v.z * inv);
}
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

// The up row of the first object (local list, then remote) whose radar blip kind is 11 and
// whose radius is below 180.
bool FindUprightReference(gvector& up)
{
    ObjectEngine* oe = GetObjectEngine();
    if (!oe)
        return false;
    for (const ObjectHashTable* table : {&oe->LocalObjects(), &oe->RemoteObjects()}) {
        for (Object* o : table->Objects()) {
            int kind = 0;
            if (!o || !o->DoCmd(84, &kind) || kind != 11 || !(o->shape.radius < 180.0f))
                continue;
            up = Row(o->GetRotationMatrix(), 1);
            return true;
        }
    }
    return false;
}

// The supervisor's sound listener takes the record's listener position and orientation.
// Its velocity is the controlled ship's object velocity, which ship items do not carry yet:
// zero, as while a cinematic supplies the camera.
void HandListenerOver(const CameraRecord& record)
{
    if (g_supervisor)
        g_supervisor->SetListener(record.listenerPosition, gvector(0, 0, 0), record.orientation);
}

}  // namespace

int GetCameraMode() { return s_mode; }

void SetCameraMode(CameraRecord* record, int mode, bool notify)
{
    (void)record;
    (void)notify;
    if (mode > 8 || mode < 0)
        mode = 1;
    s_mode = mode;
    // The entry steps' hold flag: the free camera holds the ship, every other flight view and
    // the station camera release it (the seat view leaves it as it is).
    if (mode == 5)
        s_hold = 1;
    else if ((mode >= 1 && mode <= 4) || mode == 7)
        s_hold = 0;
    // The cockpit and chase views start steering afresh.
    if (mode >= 1 && mode <= 4)
        ResetSteeringIntegrals();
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
    (void)dt;
    if (!record)
        return;
    GameClock* clock = GetClientGameClock();
    if (!UpdateCinematic(record, clock ? clock->GetTime() : 0)) {
        switch (s_mode) {
        case 8:
            for (int i = 0; i < 9; i++)
                record->orientation[i] = (i % 4 == 0) ? 1.0f : 0.0f;
            record->viewPosition = gvector(0, 0, 0);
            record->listenerPosition = gvector(0, 0, 0);
            break;
        default:
            // Modes 1 to 7 follow the ship, the free-flying inputs, a seat or the station camera.
            break;
        }
    }
    HandListenerOver(*record);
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

void ReleaseCameraTarget()
{
    Object* target = s_target;
    if (!target)
        return;
    target->DoCmd(1, 1);
    s_target = nullptr;
    target->Release();
}

Object* GetViewedObject()
{
    switch (s_mode) {
    case 6:
        return s_target;
    default:
        // Modes 0 and 1 view the controlled ship's object, which the ship item does not
        // carry yet.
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
    g_mouseSteerYaw = g_mouseSteerPitch = 0.0f;
    g_cameraRecord = CameraRecord();
}
