// The simulated head-mounted display: the game window stands in for the headset, both eyes
// are drawn into it one after the other, the head is steered with the mouse, and every
// hardware question has a fixed answer. The window sizes (GetHMDXSize, GetHMDYSize,
// GetHMDRenderXSize/YSize, GetHMDXViewport/YViewport, GetHMDWidth/Height) and the VR mode
// flags are in the supervisor's head-mounted layer.
#pragma once

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"
#include "zr/supervisor/scene/hmdlayer.h"

class ZRGL;

// ---- queries with the simulated display's answers ----
// 2 when fakevrmode is set (g_fakeVRMode), else 0; game main stores it as the VR mode.
int ProbeVR();
float GetHMDFieldOfView();   // 60 degrees
float GetHMDRenderScale();   // 1
bool IsHMDReady();           // always true
int PollHMD();               // 0
float SetHMDFrameTime(float seconds);  // answers its argument
bool HasHMDController(int hand);       // false
// 0 (no valid pose); the outputs are left untouched.
int GetHMDHandPose(int hand, gvector* position, quaternion* orientation);
int GetHMDHandAimPose(int hand, gvector* position, quaternion* orientation);
void SetHMDMSAAMode(int mode);
int GetHMDMSAAMode();
float SetHMDDynamicScalingPercentage(float value);
float GetHMDDynamicScalingPercentage();
void SetHMDHQCompositorFlag(int flag);
int GetHMDHQCompositorFlag();
void ResetHMDOrientation();
// The session, tracking and thread steps of start-up and shutdown: no effect here.
void BeginHMDSession(int arg);
void HMDThreadHandover();
void ShutdownHMD();
void StartHMDTracking();

// ---- drawing steps (gl: the current drawing interface) ----
// Stereo switch 10 := 2·eye − 1, viewport and 3D viewport (0, 0, 1, 1), cameras 0 to 2 at
// the eye position looking along the orientation's third row with its second row up.
void BeginHMDEye(ZRGL* gl, const float orientation[9], const gvector& eyePosition, int eye);
int EndHMDEye(ZRGL* gl, int eye);  // 1
// The default render target, viewport (0, 0, 1, 1) and, when a clear is pending, CLS 7.
void PrepareHMDEyeTarget(ZRGL* gl);
// A clear is pending from now on and switch 13 becomes 0.
void RequestHMDClear(ZRGL* gl);
// The default render target; a clear is pending again. 1.
int EndHMDFrame(ZRGL* gl);
// The current drawing interface's Flip, then its switch 10 back to 0.
void PresentHMDFrame();
// The head pose of the frame: C (in: the camera orientation) becomes H·C and H the head
// orientation (both row-major 3x3).
void ComputeHMDHeadView(ZRGL* gl, float C[9], float H[9]);

// ---- head-look drag (the mouse handling while fakevrmode is set) ----
void BeginHeadLookDrag();
void AddHeadLookDelta(float dx, float dy);
void EndHeadLookDrag();
bool IsHeadLookDragging();

// ---- state, for the frame and the tests ----
const float* GetHMDHeadOrientation();
int IsHMDClearPending();
// Back to the start state (identity head, look (0, 0, 1), clear pending).
void ResetHMDState();

// The scene drawing's hooks into the supervisor: the eye target step (PrepareHMDEyeTarget)
// and the debug lines (the immediate-mode line drawing).
void InstallSceneHooks();
