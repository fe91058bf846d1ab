// The camera controller: the one camera record, the camera mode, the counted camera target,
// the flags the head-mounted view, the cockpit and the aim read, and the per-frame update.
#pragma once

#include <lua.hpp>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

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
// Stores the mode (above 8 or below 0: 1) and runs its entry step: the cockpit (1; with notify
// the input manager takes the focus), the chase views (2, 3 with the focus as for 1; 4), the
// free camera (5: it holds the ship and starts from the record's orientation), the seat view
// (6) and the station camera (7: the ship is no longer held). Modes 0 and 8 have none.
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

// The per-frame update: the running cinematic supplies the camera when it can (the listener
// then stands still); otherwise the handler of the camera mode runs and the listener moves
// with the controlled ship's object. Then the sector background is put at the viewer.
void UpdateCamera(CameraRecord* record, float dt);

// The orientation mouse look steers, the orientation of the vehicle the view is attached to
// (rows right, up, forward) and the look vector (modes 1 to 4 the free-look forward, mode 6
// the seat view's yaw and pitch).
const float* GetBaseOrientation();
const float* GetAttachedOrientation();
gvector GetLookVector();
// Points the free camera (mode 5) along a direction with an up hint: the scripts' camera
// (zrinterface.SetCamera) is the view the free camera flies on from.
void PointFreeCamera(const gvector& direction, const gvector& up);
// Keep-head-look: set by Game.SetCameraMode for the length of its mode change; the cockpit
// entry then keeps the head-look reference.
void SetKeepHeadLookFlag(int on);
int GetKeepHeadLookFlag();

// The aim point relative to the viewer that the aiming chase view (mode 2) looks at: the radar
// model's. (The seat view's seat comes from the turret seat, client/view/turret.h.)
gvector GetRadarAimOffset();
// The first object (local objects, then remote) whose radar blip kind is 11 and whose radius
// is below 180, or null: the upright reference of the head look and the station camera.
Object* FindNavigationReference();

// ---- the station camera (mode 7) ----
// The mode-7 handler: without a camera target the stored orientation at the stored position;
// with one (and its scene object) the stored position is an offset in the target's axes and
// the camera looks at the target, turning with it.
void UpdateStationCamera(CameraRecord* record);
// The stored orientation (rows right, up, forward) and position.
const float* GetStationCameraOrientation();
gvector GetStationCameraPosition();
// Back to the start-up state (identity at the origin); for the tests.
void ResetStationCamera();

// The scripts' camera functions (table Game): SetupStationCamera (position, node id, object
// id, above, offset, fixed), SetCameraMode (mode, keep head look, notify), GetCameraMode and
// SetListener (position, velocity, orientation).
int LuaSetupStationCamera(lua_State* L);
int LuaSetCameraMode(lua_State* L);
int LuaGetCameraMode(lua_State* L);
int LuaSetListener(lua_State* L);

// ---- the camera target: one counted object reference (null when none) ----
// Takes one reference on the object and releases the previous target (the same object
// again keeps its one reference).
void SetCameraTarget(Object* object);
Object* GetCameraTarget();
// Shows or hides an object's model (object message 1, whose flag is a pointer: null hides).
void ShowObjectModel(Object* object, bool show);
// The shutdown's release: the target's model is shown again, then its reference is released
// and the target cleared. Nothing without one.
void ReleaseCameraTarget();

// The object the view is in: modes 0 and 1 the controlled ship's object, mode 6 the camera
// target, else null.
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
