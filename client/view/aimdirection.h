// The VR aim: once a frame in VR mode the frame render decides where the player aims from the
// camera view, the head and the focus, then looks for the point where the gaze meets the 2D
// layer (a dialog, or the HUD panel in front of the viewer). The radar's viewpoint, the turret
// gun and the cockpit model take the aim orientation; the head-mouse cursor sits on the aim
// screen point. In the desktop path none of this runs and the aim orientation stays the
// identity.
//
// Game thread only.
#pragma once

#include "zr/math/gvector.h"

class ZRGL;

// The process-wide aim state (identity or zero at start).
struct AimState {
    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows right, up, forward
    gvector position;     // the camera position of the frame
    gvector gaze;         // the direction the aim screen point is searched along
    gvector gazeOrigin;   // zero: no tracked controller
    gvector aimOffset;    // camera-space aim offset, zero likewise
    int controllerAim = 0;
    gvector hudHit;       // where the gaze met a dialog or the panel, relative to the viewer
    float screen[2] = {0, 0};  // the aim screen point in UI pixels
};

// What the aim of a frame depends on beside the orientations.
struct AimConditions {
    int cameraMode = 0;          // the effective camera mode (0 while a cinematic runs)
    bool cinematicCockpit = false;  // the running cinematic shows the cockpit
    bool demoPlaying = false;
    bool focus = false;          // the input manager holds the keyboard (no dialog does)
    int headLookMode = 0;        // 0 none, 1 and 2 the input manager's, 3 the fixed-world look
    bool recentrePending = false;
};

// Steps 1 to 4 of the aim: the aim orientation (kept from the last frame while a dialog holds
// the focus in the cockpit's head look), the position, the zeroed controller fields and the
// gaze direction. C camera, E combined eye, H head orientation (row-major), P camera position.
void ComputeAimDirection(const AimConditions& c, const float C[9], const float E[9], const float H[9],
                         const gvector& P, AimState& state);

// Where the gaze line (origin o, direction d) meets the HUD panel (centre (0, 0, 3), facing
// the viewer): the hit point relative to the viewer and the UI point, for a UI of w by h
// pixels (800 by 500 in VR mode).
void AimPanelPoint(const gvector& d, const gvector& o, float w, float h, gvector* hit, float screen[2]);

// The frame's aim in VR mode: the conditions from the camera, the cinematic, the demo and the
// input manager, then the screen point.
void UpdateAimDirection(const float C[9], const float E[9], const float H[9], const gvector& P);
// While head-mouse mode is on: the dialog the gaze meets gives the screen and hit points,
// else the HUD panel does. Nothing otherwise (both keep their last values).
void UpdateAimScreenPoint(const gvector& d, const gvector& o);

// The aim cursor at the gaze point, keeping its apparent size (UI pixels at 2.5 units); the
// mouse cursor widget draws it at the transform's origin.
void DrawAimCursor(ZRGL* gl, const gvector& position);
// The scale of the cursor at a hit distance (capped at 1000): distance and s = distance × 32 / 80.
void AimCursorScale(float hitDistance, float* distance, float* s);

const AimState& GetAimState();
// Back to the start state; for the tests.
void ResetAimState();
