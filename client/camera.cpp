// The camera controller's state and per-frame update.
#include "client/camera.h"

#include "backgrounds/background.h"
#include "backgrounds/levelgfx.h"
#include "client/cinematics.h"
#include "client/clientengine.h"
#include "client/configvars.h"
#include "client/flightcontrol.h"
#include "oe/object.h"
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

void ReapplyFlightCameraMode()
{
    if (s_mode < 1 || s_mode > 3)
        return;
    const int m = g_gameSettings.flightCameraMode;
    SetCameraMode(&g_cameraRecord, m == 1 ? 2 : m == 2 ? 3 : 1, false);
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
    g_mouseSteerYaw = g_mouseSteerPitch = 0.0f;
    g_cameraRecord = CameraRecord();
}
