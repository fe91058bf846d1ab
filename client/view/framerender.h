// The frame render: the fixed simulation steps of the object engine, the whole drawing of
// one frame (desktop path, or once per eye through the simulated head-mounted display), the
// HUD projection that lifts the 2D layer onto a panel in front of the viewer, the screen
// fade of the cinematics and loading screens, and the frame-rate readout.
#pragma once

#include <cstdint>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class ZRGL;
class ObjectEngine;
class CTextDraw;
class FrameTimeGraph;
class GMouse;

// ---- process-wide state ----
// Simulation time in seconds, advanced by every fixed step.
extern double g_simulationTime;
// The HUD projection mode: 0 flat on the screen, 2 a panel fixed to the viewer, 3 a panel
// fixed in view space. Game main sets 2 in VR mode.
extern int g_hudProjectionMode;
// Set while a demo plays (by the playback, client/loop/demo.h); the frame tick, the camera, the
// cockpit, the aim and the frame render read it.
extern int32_t g_demoPlaying;
// The frame's field of view (degrees) and camera snapshot.
float GetFrameFOV();
const gvector& GetFrameCameraPosition();
const float* GetFrameCameraOrientation();
// In VR mode: the frame's head orientation, combined eye orientation and aim orientation.
const float* GetFrameHeadOrientation();
const float* GetFrameEyeOrientation();
const float* GetFrameAimOrientation();

// The frame-rate readout and the frame-time graph, created by the game routine (null: none).
// The frame only reads them; their owner deletes them after clearing the pointers here.
void SetFrameRateText(CTextDraw* text);
CTextDraw* GetFrameRateText();
void SetFrameTimeGraph(FrameTimeGraph* graph);
FrameTimeGraph* GetFrameTimeGraph();
// Whether the graph is shown (Game.ShowFPSgraph and friends).
extern int g_showFrameTimeGraph;
// The mouse cursor widget the frame draws last (null: none), created by the game routine.
void SetMouseCursorWidget(GMouse* mouse);
GMouse* GetMouseCursorWidget();

// ---- the frame ----
// Runs every fixed simulation step that is due on the client engine's object engine against
// its game clock: flight control's step, the collision pass, the engine's step and the weapon
// triggers; then the update queue goes to the server once.
void RunSimulationSteps();
// The same against a given engine and time (ms); answers the number of steps run.
int RunSimulationStepsTo(ObjectEngine& engine, int32_t nowMs);

// The whole drawing of one frame through the supervisor's drawing interface (the driver, or
// the first render proxy when multithreaded); presents it when present is set. Answers the
// number of dialogs drawn in the desktop path, 0 in the head-mounted path.
unsigned RenderGameFrame(int present);
// In VR mode: the head-mounted display's view of the frame's camera becomes the frame's
// eye orientation, cameras 0 to 2 and the aim.
void TakeHMDHeadView(ZRGL* gl);
// The head-fly feed of a head orientation H (row-major h0..h8), the tangent t of half the
// field of view and the aspect a (height over width): with k = |1 / (2 t h8)| the projected
// gaze (a k h2, -k h5, h8) and the head's first column (h0, h3, h6).
void HeadFlyFeed(const float H[9], float t, float a, float gaze[3], float axis[3]);
// In VR mode: the shadow maps (switch 13 off meanwhile), both eyes' views, the 2D offset
// reset, and, when present is set, the display's end of frame.
void RenderHMDEyes(ZRGL* gl, int present);
// The scripts' render frame in VR mode, inside its scene: when the display is ready, its
// field of view, the camera update for dt, the head view, both eyes and the end of frame.
void RenderScriptHMDFrame(ZRGL* gl, float dt);
// One eye's whole view in VR mode (eye 0 left, 1 right); in fakevrmode only eye 0 draws.
unsigned RenderHUDForEye(int eye, const float orientation[9], const gvector& position, ZRGL* gl);
// Nothing when present is 0; began (the frame's BeginScene answer) non-zero in VR mode
// presents through the head-mounted display, else the driver's Flip. Answers Flip's result
// (1 for the head-mounted present, 0 when nothing was presented).
int FlipFrame(ZRGL* gl, int began, int present);

// ---- HUD projection ----
void BeginHUDProjection(ZRGL* gl, const gvector& position, const float orientation[9]);
void EndHUDProjection(ZRGL* gl);
void PushHUDTransform(int mode, ZRGL* gl, const gvector& position, const float orientation[9],
                      const gvector& translation, const quaternion& rotation, const gvector& scale,
                      const gvector& offset);
void PopHUDTransform(int mode, ZRGL* gl);
// The fake-VR cursor mapping: each x becomes x·scale − x offset, each y y·scale − y offset.
void MapScreenToHUD(float& x0, float& y0, float& x1, float& y1);
// The mapping's three values (scale, x offset, y offset) as last computed.
void GetHUDCursorMapping(float out[3]);

// ---- screen fade ----
void StartScreenFade(float fromAlpha, float toAlpha, float seconds);
void StopScreenFade();
// Keep drawing after the duration (the loading screens).
void SetScreenFadeHold(int hold);
// The pass the fade is drawn in (0 none, 1 after the 3D scene, 2 after the 2D layer).
void SetScreenFadePass(int pass);
float GetScreenFadeDuration();
// The elapsed time (clamped to the duration): the screen transitions set it themselves.
void SetScreenFadeElapsed(float seconds);
// The fade's full-window widget (made on first use, kept for the run).
class ZRIcon;
ZRIcon* GetScreenFadeWidget();
void AdvanceScreenFade(float dt);
// Draws the fade when the pass is the fade's; answers the alpha drawn (clamped to 1, a
// non-number drawn as 1), or a negative value when nothing is drawn.
float DrawScreenFade(ZRGL* gl, int pass);

// ---- frame-rate readout ----
// Samples the frame time; every 0.25 s of accumulated time the readout text is rebuilt.
void UpdateFPSDisplay(float dt);
// The readout's last text (empty before the first readout).
const char* GetFPSDisplayText();

// Back to the start state (the widgets are forgotten, not deleted); for the tests.
void ResetFrameRenderState();
