// The camera controller: the one camera record, the camera mode, the counted camera target,
// the flags the head-mounted view, the cockpit and the aim read, and the per-frame update.
#pragma once

#include "zr/math/gvector.h"

class Object;
class ZR3DObject;

// The one camera record: written by the camera controller and the running cinematic, read
// by the frame render.
struct CameraRecord {
    gvector viewPosition;      // the point the scene is drawn from
    gvector listenerPosition;  // the point handed to the sound listener
    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows right, up, forward
    gvector eyeOffset;         // zeroed by the frame render before each update
    float fov = 75.0f;         // degrees
};
extern CameraRecord g_cameraRecord;

// The camera mode, 0 to 8 (5 at start-up).
int GetCameraMode();
// Stores the mode (above 8 or below 0: 1). Modes 0 and 8 have no entry step; of the other
// entry steps only the hold flag is set so far (1 for mode 5, 0 for modes 1 to 4 and 7): the
// rest of them needs the flight, ship and input parts.
void SetCameraMode(CameraRecord* record, int mode, bool notify);
// Mode 1 becomes the flight view of flightCameraMode (0 mode 1, 1 mode 2, 2 mode 3); then
// SetCameraMode on the camera record.
void SetCameraModeMapped(int mode, bool notify);
// The view toggle: only in modes 1 to 5, the next mode (6 becomes 1); flightCameraMode
// becomes 1 for mode 2, 2 for mode 3, else 0; then the mode is set with notification.
void CycleCameraMode();
// In the flight views (modes 1 to 3): the view of flightCameraMode (0 mode 1, 1 mode 2, 2
// mode 3), without notification. The options screen calls it after changing the variable.
void ReapplyFlightCameraMode();
// 0 while a cinematic runs, else the camera mode.
int GetEffectiveCameraMode();

// The per-frame update: the running cinematic supplies the camera when it can; otherwise
// the handler of the camera mode runs (mode 8: identity orientation at the origin).
void UpdateCamera(CameraRecord* record, float dt);

// ---- the camera target: one counted object reference (null when none) ----
// Takes one reference on the object and releases the previous target (the same object
// again keeps its one reference).
void SetCameraTarget(Object* object);
Object* GetCameraTarget();
// The shutdown's release: the target's model is shown again (Do with command 1 and
// argument 1), then its reference is released and the target cleared. Nothing without one.
void ReleaseCameraTarget();

// The object the view is in: modes 0 and 1 the controlled ship's object (none until ship
// items carry their objects), mode 6 the camera target, else null.
Object* GetViewedObject();
// The scene object (object message 57) of the viewed object while that object is in the
// world, else null; the shadow pass draws the cockpit map around it.
ZR3DObject* GetCockpitCameraInfo();

// The mouse steering accumulators (yaw, pitch): the flight views grow them while mouse look is
// off, and every normal flight step turns the ship by them and sets them to 0.
extern float g_mouseSteerYaw, g_mouseSteerPitch;

// ---- head look ----
// The head-look reference taken from an orientation (rows right, up, forward): the Lua field
// sandbox.OverrideFixedWorldOrientation chooses it (0 or absent: level with the horizon along
// the orientation's heading; 2: upright to the first navigation-kind object below radius 180;
// anything else: the orientation itself).
void ComputeFixedWorldOrientation(float out[9], const float in[9]);
// With head look (the input manager's head-look mode 1 or the fixed-world flag): a new
// fixed-world orientation from the given one, and a recentre requested.
void RecenterHeadLook(const float orientation[9]);
// With head look: copies the fixed-world orientation and answers true; else false.
bool GetFixedWorldOrientation(float out[9]);

// ---- flags ----
// The hold flag: the free camera holds the ship.
int GetCameraHoldFlag();
// Recentre requested: read by the aim and the head view, cleared by the cockpit model.
int IsRecenterRequested();
void SetRecenterRequested(int on);
// The fixed-world head-look flag (OVR.SetHeadMouseLookMode with mode 3).
int GetFixedWorldHeadLookFlag();
void SetFixedWorldHeadLookFlag(int on);
// The space-view flag (1 at start; written by the cinematic manager) and whether the space
// view is active: the flag set and the mode neither 7 nor 8.
void SetSpaceViewFlag(int on);
int GetSpaceViewFlag();
bool IsSpaceViewActive();

// Back to the start-up state (mode 5, flags, no target released); for the tests.
void ResetCameraState();
