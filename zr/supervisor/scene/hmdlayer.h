// The head-mounted display layer as the supervisor sees it: a simulated layer that drives
// the game window itself.
#pragma once

// Non-zero while VR (or simulated VR) mode is on.
extern int g_vrMode;
// Non-zero when the VR mode is the simulated one (no real head-mounted display).
extern int g_simulatedVR;
// 1 when the configuration key fakevrmode is non-zero (also when -noVR switched VR mode off).
extern int g_fakeVRMode;

// The display panel's size: 0 in the simulated layer.
int GetHMDWidth();
int GetHMDHeight();
// The display size: the window's width and height in the simulated layer (0 without a
// renderer).
int GetHMDXSize();
int GetHMDYSize();
// The eye render size and the viewport: the window's size too in the simulated layer.
int GetHMDRenderXSize();
int GetHMDRenderYSize();
int GetHMDXViewport();
int GetHMDYViewport();
// The flags passed with ZRGL_ENABLE 16 when the window opens in VR mode: 0 here.
int GetHMDRenderFlags();

class ZRGL;
// The head-mounted display's eye target step of the scene drawing (the default target, the
// full viewport, the pending clear), installed by the client's display layer; null: nothing.
extern void (*g_hmdPrepareEyeTarget)(ZRGL* gl);

// The head-mounted display's render scale (below 1 the eyes render into part of their
// targets), installed by the client's display layer; null: 1.
extern float (*g_hmdRenderScale)();
