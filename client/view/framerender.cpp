// The frame render and scene set-up.
#include "client/view/framerender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/view/aimdirection.h"
#include "client/view/camera.h"
#include "client/engine/clientengine.h"
#include "client/view/cockpit.h"
#include "client/data/configvars.h"
#include "client/view/flightcontrol.h"
#include "client/view/hmd.h"
#include "client/luafunctions.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "oe/objectengine.h"
#include "input/gamepadcursor.h"
#include "input/inputmanager.h"
#include "iup/driver/iupkr_tables.h"
#include "radar/radarmodel.h"
#include "whxmnet/whxmclient.h"
#include "zr/events/eventloop.h"
#include "zr/events/gameclock.h"
#include "zr/math/matrix.h"
#include "zr/supervisor/passes/frametimegraph.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/scene/uispace.h"
#include "zr/supervisor/scene/zrobject.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"
#include "zr/zriface/dialoglists.h"
#include "zr/zriface/gmouse.h"
#include "zr/zriface/zricon.h"
#include "zr/zriface/textdraw.h"

// Runs the fixed physics steps that bring the object engine up to the clock, and draws the frame
// for the desktop or for a head-mounted display. A frame first asks the camera for its position,
// orientation and field of view and stores them in one shared frame state. The view, the aim, the
// radar and the 2D panel then take their values from that state, so the camera step has to come
// before them. The scene is drawn first, then the cockpit and the 2D layer, with the screen fade
// at one of two depths between them. The fade's clock advances once per frame, apart from its
// drawing, so both eyes show the same alpha.
double g_simulationTime = 0.0;
// Selects the transform PushHUDTransform puts under the 2D layer: 0 none, 2 a panel placed by the
// given position and orientation, 3 a panel fixed to the eye through the inverse view matrix.
int g_hudProjectionMode = 0;
// While nonzero, RenderGameFrame hands the radar the camera's orientation instead of the identity
// before it draws the eyes.
int32_t g_demoPlaying = 0;
int g_showFrameTimeGraph = 0;

namespace {

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The UI pixel on the HUD panel, in world units.
constexpr float kHUDPixel = 0.0053f;

// What the last camera and view steps produced. In each matrix row 1 is up and row 2 is forward.
// Apart from a reset, the head, eye and aim matrices are refilled by TakeHMDHeadView alone, so a
// desktop frame leaves them as they were.
struct FrameState {
    float fov = 0.0f;
    gvector cameraPosition;
    float cameraOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector eyeOffset;
    float headOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float eyeOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float aimOrientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gvector headPosition;
    float cursorMapping[3] = {0, 0, 0};  // scale, x offset, y offset
};
FrameState s_frame;

// One measuring window of the frame-rate readout. The accumulated time and the extremes are frame
// lengths in seconds, so the shortest frame gives the highest rate.
struct FPSState {
    float accumulated = 0.0f;
    int frames = 0;
    float shortest = 0.0f;
    float longest = 0.0f;
    char text[256] = "";
};
FPSState s_fps;

// The fade runs from one alpha to the other over the duration. Pass 0 means no fade, 1 draws it
// over the scene but under the cockpit and panel, and 2 draws it over the panel as well. A nonzero
// hold keeps the end alpha on screen once the time is up.
struct FadeState {
    float from = 1.0f;
    float to = 0.0f;
    float duration = 0.0f;
    float elapsed = 0.0f;
    int pass = 0;
    int hold = 0;
};
FadeState s_fade;

// The three widgets below are handed in by setters. They are used but never deleted here, and each
// may be null.
CTextDraw* s_fpsText = nullptr;
FrameTimeGraph* s_frameTimeGraph = nullptr;
GMouse* s_mouse = nullptr;

// The readout and every window above it are visible.
bool FrameRateTextShown() { return s_fpsText && s_fpsText->IsShown(); }

// The cursor inside the HUD panel, in fakevrmode or while the gamepad moves the cursor: the
// aim cursor in head-mouse mode, else the mouse cursor widget.
void DrawPanelCursor(ZRGL* gl, const gvector& position)
{
    if (!g_fakeVRMode && !g_gamepadCursor.active)
        return;
    if (g_headMouseMode)
        DrawAimCursor(gl, position);
    else if (s_mouse)
        s_mouse->Draw(gl);
}

void Copy9(float* out, const float* in)
{
    for (int i = 0; i < 9; i++)
        out[i] = in[i];
}

gvector Row(const float* m, int r) { return {m[3 * r], m[3 * r + 1], m[3 * r + 2]}; }

ZRGL* DrawingInterface()
{
    return g_supervisor ? g_supervisor->GetVideoDriver() : nullptr;
}

float FrameSeconds()
{
    GameClock* clock = GetClientGameClock();
    return clock ? clock->GetFrameTime() : 0.0f;
}

// The UI size (800 by 500 in VR mode, else the window).
void HUDPanelSize(float& w, float& h)
{
    if (g_vrMode) {
        w = 800.0f;
        h = 500.0f;
    } else {
        w = float(GetHMDXSize());
        h = float(GetHMDYSize());
    }
}

// The fake-VR cursor mapping of the HUD panel.
void ComputeCursorMapping()
{
    const float W = float(GetHMDXSize());
    const float H = float(GetHMDYSize());
    if (H <= 0.0f)
        return;  // no window yet: keep the last mapping
    // Half the field of view in radians gives b. The panel lies 3 units ahead, so 3 * b is half
    // the height of the view at that distance.
    const float b = std::tan(GetHMDFieldOfView() * 0.5f * 3.1415927f / 180.0f);
    float* m = s_frame.cursorMapping;
    // The scale is the view's height over the panel's. With a height of 1000 pixels and a field of
    // view of 90 degrees, b is 1 and the scale is 3 / 2.65 = 1.132. The desktop y offset is then
    // 0.35 / 0.0053 = 66, so screen y 500 stays at 500 while y 0 becomes -66.
    m[0] = 3.0f * b / (H * kHUDPixel * 0.5f);
    if (g_vrMode) {
        // 2.12 and 1.325 are half of the 800 by 500 panel in world units (800 * 0.0053 / 2 and 500
        // * 0.0053 / 2). They must change together with HUDPanelSize and kHUDPixel, or the
        // screen's centre no longer lands on panel pixel (400, 250).
        m[1] = ((W / H) * b * 3.0f - 2.12f) / kHUDPixel;
        m[2] = (3.0f * b - 1.325f) / kHUDPixel;
    } else {
        m[1] = ((W / H) * b * 3.0f - W * kHUDPixel * 0.5f) / kHUDPixel;
        m[2] = (3.0f * b - H * kHUDPixel * 0.5f) / kHUDPixel;
    }
}

// The supervisor's cameras for the given slots at the position, looking along the
// orientation's third row with its second row up.
void SetCameras(const int* slots, int count, const gvector& position, const float* orientation)
{
    if (!g_supervisor)
        return;
    const gvector direction = Row(orientation, 2);
    const gvector up = Row(orientation, 1);
    for (int i = 0; i < count; i++)
        g_supervisor->SetCamera(ZRGL_RenderEyeTypes(slots[i]), &position, &direction, &up);
}

// The radar model's viewpoint of the frame.
void SetRadarViewpoint(const gvector& position, const float* orientation)
{
    if (RadarModel* radar = GetRadarModel())
        radar->SetViewpoint(position, orientation);
}

// The fog settings that the 2D layer of an eye replaces.
struct SavedFog {
    // Stays false when fog was off at the save, which makes RestoreFog leave the supervisor alone.
    bool on = false;
    gcolor color;
    float start = 0, end = 0, density = 0, farClip = 0;
};

SavedFog SaveFogFor2D()
{
    SavedFog saved;
    ZRSupervisor* sup = g_supervisor;
    if (!sup || !sup->IsFogEnabled())
        return saved;
    saved.on = true;
    saved.color = sup->GetFogColor();
    saved.start = sup->GetFogStart();
    saved.end = sup->GetFogEnd();
    saved.density = sup->GetFogDensity();
    // The far clip is not changed in this function, but RenderHUDForEye raises it afterwards, so
    // the old value has to be read here.
    saved.farClip = sup->GetFarZClip();
    sup->FogColor(gcolor(0, 0, 0, 0));
    sup->FogStart(60000.0f);
    sup->FogEnd(61000.0f);
    sup->FogEnable(0);
    return saved;
}

void RestoreFog(const SavedFog& saved)
{
    ZRSupervisor* sup = g_supervisor;
    if (!saved.on || !sup)
        return;
    sup->FogColor(saved.color);
    sup->FogStart(saved.start);
    sup->FogEnd(saved.end);
    sup->FogDensity(saved.density);
    sup->SetFarZClip(saved.farClip);
    sup->FogEnable(1);
}

// Copies the frame's aim and view into the global placement frames. It has to run after the camera
// and view steps. Outside VR mode VRViewFrame keeps its last contents.
void PublishPlacementFrames()
{
    UIPlacementFrame& aim = AimFrame;
    std::copy(s_frame.aimOrientation, s_frame.aimOrientation + 9, aim.rotation);
    aim.position[0] = s_frame.cameraPosition.x;
    aim.position[1] = s_frame.cameraPosition.y;
    aim.position[2] = s_frame.cameraPosition.z;
    if (g_vrMode) {
        UIPlacementFrame& view = VRViewFrame;
        std::copy(s_frame.headOrientation, s_frame.headOrientation + 9, view.rotation);
        view.position[0] = s_frame.headPosition.x;
        view.position[1] = s_frame.headPosition.y;
        view.position[2] = s_frame.headPosition.z;
    }
}

}  // namespace

float GetFrameFOV() { return s_frame.fov; }
// The reference, like the pointers the getters below return, refers to the live frame state. The
// next frame overwrites it in place, so a caller that needs the old values must copy them.
const gvector& GetFrameCameraPosition() { return s_frame.cameraPosition; }
const float* GetFrameCameraOrientation() { return s_frame.cameraOrientation; }
const float* GetFrameHeadOrientation() { return s_frame.headOrientation; }
const float* GetFrameEyeOrientation() { return s_frame.eyeOrientation; }
const float* GetFrameAimOrientation() { return s_frame.aimOrientation; }

void SetFrameRateText(CTextDraw* text) { s_fpsText = text; }
CTextDraw* GetFrameRateText() { return s_fpsText; }
void SetFrameTimeGraph(FrameTimeGraph* graph) { s_frameTimeGraph = graph; }
FrameTimeGraph* GetFrameTimeGraph() { return s_frameTimeGraph; }
void SetMouseCursorWidget(GMouse* mouse) { s_mouse = mouse; }
GMouse* GetMouseCursorWidget() { return s_mouse; }

// ---- the fixed simulation steps ----

int RunSimulationStepsTo(ObjectEngine& engine, int32_t nowMs)
{
    const int32_t stepMs = engine.GetStepMs();
    if (stepMs <= 0)
        return 0;  // a step of no length would never catch up with the clock
    int32_t next = engine.GetTime();
    // The difference is taken unsigned and read back as signed, so it survives the wrap of the
    // millisecond counter: from 2147483640 to -2147483640 it is 16.
    const int32_t d = int32_t(uint32_t(nowMs) - uint32_t(next));
    // Up to 50 seconds of delay is caught up step by step. With a step of 32 ms, a gap of exactly
    // 50000 still runs 1563 steps. After a larger jump the time restarts at the clock rounded down
    // to a multiple of 32, for example 100010 becomes 100000.
    if (d > 50000 || d < -50000) {
        // A clock jump: resynchronise instead of running the missed steps.
        next = int32_t(uint32_t(nowMs) & ~31u);
        engine.SetTime(next);
    }
    int steps = 0;
    // A step also runs when the times are equal, so the engine ends up ahead of the clock. With a
    // step of 32, an engine time of 1000 and a clock of 1064, the steps at 1000, 1032 and 1064 run
    // and leave 1096. A call at 1090 then runs none.
    while (int32_t(uint32_t(nowMs) - uint32_t(engine.GetTime())) >= 0) {
        // The order within a step matters: the input becomes ship controls before the engine moves
        // the ship, and the weapon triggers follow the movement. All of them run before the
        // engine's time advances.
        UpdateFlightControl(engine.GetStep());
        engine.Interact();
        engine.Update();
        UpdateWeaponTriggers();
        engine.SetTime(int32_t(uint32_t(engine.GetTime()) + uint32_t(stepMs)));
        // Adds up the steps actually run, so the time skipped by a resynchronisation is not
        // counted.
        g_simulationTime += double(engine.GetStep());
        steps++;
    }
    // The states of the own objects that drifted go to the server once, however many steps ran.
    engine.ProcessUpdateQueue();
    return steps;
}

void RunSimulationSteps()
{
    ObjectEngine* engine = GetObjectEngine();
    GameClock* clock = GetClientGameClock();
    if (!engine || !clock)
        return;
    RunSimulationStepsTo(*engine, clock->GetTime());
}

// ---- the frame ----

int FlipFrame(ZRGL* gl, int began, int present)
{
    if (!present)
        return 0;
    // A VR frame whose scene did not begin is not sent to the display and falls through to the
    // ordinary flip.
    if (began && g_vrMode) {
        PresentHMDFrame();
        return 1;
    }
    return gl ? gl->Flip() : 0;
}

unsigned RenderHUDForEye(int eye, const float orientation[9], const gvector& position, ZRGL* gl)
{
    // Fake-VR mode draws a single image, so callers can pass both eyes without testing the mode.
    if (g_fakeVRMode && eye == 1)
        return 0;
    ZRSupervisor* sup = g_supervisor;
    // The offset shifts the eye's view alone. The radar and the panel below get the unshifted
    // position, which keeps the panel at the same place in the world when the view moves.
    const gvector eyePosition = position + s_frame.eyeOffset;
    BeginHMDEye(gl, orientation, eyePosition, eye);
    if (gl)
        gl->Set2DOffset(0, 0);
    if (sup) {
        sup->SetFOV(s_frame.fov);
        sup->RenderScene(gl);
    }

    // Fog goes off before the fade, the cockpit and the panel are drawn, as they would otherwise
    // be coloured by it like distant scenery.
    const SavedFog fog = SaveFogFor2D();
    DrawScreenFade(gl, 1);
    // The scene may have used a field of view changed by the camera. The cockpit and the panel go
    // back to the display's own.
    if (sup)
        sup->SetFOV(GetHMDFieldOfView());
    if (g_vrMode)
        RenderCockpit(gl);
    // Under fog RenderGameFrame may have pulled the far clip in to the fog's end. It is pushed out
    // for the rest of this eye, and RestoreFog puts it back.
    if (fog.on && sup)
        sup->SetFarZClip(60000.0f);

    // The radar's overlays of this eye, with switch 13 cleared.
    RadarModel* radar = GetRadarModel();
    SetRadarViewpoint(position, orientation);
    if (radar) {
        // The step is 0 because the viewpoint changed but no time passed. RenderGameFrame has
        // already given the radar the frame's dt, and passing it again for each eye would count it
        // more than once.
        radar->UpdateAimPoint(0);
        if (gl && radar->m_radarShown) {
            const int switch13 = gl->IsEnabled(ZRGL_VALUE13);
            gl->Enable(ZRGL_VALUE13, 0);
            radar->DrawHUDOverlays(gl);
            gl->Enable(ZRGL_VALUE13, switch13);
        }
    }
    // The overlays needed the eye's orientation. The dialogs that follow are drawn with the radar
    // back on the identity orientation, and its aim point is recomputed to match.
    SetRadarViewpoint(position, kIdentity);
    if (radar)
        radar->UpdateAimPoint(0);

    unsigned result = 0;
    if (gl) {
        // Clears depth and stencil but keeps the picture, so that nearer parts of the scene or
        // cockpit cannot hide the panel.
        gl->CLS(6);
        BeginHUDProjection(gl, position, s_frame.aimOrientation);
        result = DrawDialogs(gl);
        DrawPanelCursor(gl, position);
        EndHUDProjection(gl);
        if (FrameRateTextShown()) {
            gl->Set2DOffset(0, 0);
            s_fpsText->Draw(gl);
        }
    }

    DrawScreenFade(gl, 2);
    // Must happen before the next eye begins, or that eye's scene would be drawn without fog.
    RestoreFog(fog);
    EndHMDEye(gl, eye);
    return result;
}

// Projects the head's gaze for the input manager. The third column of H is the gaze, and its
// sideways and vertical parts are divided by the forward part H[8] and scaled by t and a. The
// first column goes out unchanged as the axis. The identity gives a gaze of (0, 0, 1).
void HeadFlyFeed(const float H[9], float t, float a, float gaze[3], float axis[3])
{
    // The absolute value keeps the sideways and vertical signs when the head looks backwards;
    // gaze[2] carries the sign of the forward part separately. With t = 1 and H[8] = 0.8, k is
    // 0.625.
    const float k = std::fabs(1.0f / (2.0f * t * H[8]));
    gaze[0] = a * k * H[2];
    gaze[1] = -k * H[5];
    gaze[2] = H[8];
    axis[0] = H[0];
    axis[1] = H[3];
    axis[2] = H[6];
}

void TakeHMDHeadView(ZRGL* gl)
{
    // The eye orientation starts as the camera's, so the head's view is worked out relative to
    // where the camera looks this frame.
    Copy9(s_frame.eyeOrientation, s_frame.cameraOrientation);
    ComputeHMDHeadView(gl, s_frame.eyeOrientation, s_frame.headOrientation);
    // The head steers flight (the input manager applies it only while head fly is on).
    if (InputManager* input = GetInputManager(); input && g_supervisor) {
        float gaze[3], axis[3];
        HeadFlyFeed(s_frame.headOrientation, g_supervisor->GetFOVTan(), g_supervisor->GetInverseAspect(), gaze, axis);
        input->UpdateHeadFly(gaze, axis);
    }
    // The head sits at the camera position itself. The eye offset is added later, in
    // RenderHUDForEye.
    s_frame.headPosition = s_frame.cameraPosition;
    static const int kSlots[] = {0, 1, 2};
    SetCameras(kSlots, 3, s_frame.cameraPosition, s_frame.eyeOrientation);
    // The frame's aim from the camera, the combined eye and the head orientation.
    UpdateAimDirection(s_frame.cameraOrientation, s_frame.eyeOrientation, s_frame.headOrientation,
                       s_frame.cameraPosition);
    // UpdateAimDirection has to run first. This copy is what PublishPlacementFrames and the VR
    // panel read later in the frame.
    Copy9(s_frame.aimOrientation, GetAimState().orientation);
}

void RenderHMDEyes(ZRGL* gl, int present)
{
    const int switch13 = gl->IsEnabled(ZRGL_VALUE13);
    gl->Enable(ZRGL_VALUE13, 0);
    // The shadow maps are rendered once, from the unshifted camera position, and serve both eyes.
    // Switch 13 is off meanwhile and gets its former value back before the eyes are drawn.
    BeginHMDEye(gl, s_frame.eyeOrientation, s_frame.cameraPosition, -1);
    if (g_supervisor)
        g_supervisor->RenderShadowMaps();
    gl->Enable(ZRGL_VALUE13, switch13);
    RenderHUDForEye(0, s_frame.eyeOrientation, s_frame.cameraPosition, gl);
    RenderHUDForEye(1, s_frame.eyeOrientation, s_frame.cameraPosition, gl);
    gl->Set2DOffset(0, 0);
    if (present)
        EndHMDFrame(gl);
}

// A shorter frame than RenderGameFrame's: dt moves the camera alone, while scene objects,
// animations, sounds and the fade's clock stand still. The field of view is the display's, and a
// change the camera makes to its record is not taken over. Until the display is ready nothing
// happens.
void RenderScriptHMDFrame(ZRGL* gl, float dt)
{
    if (!IsHMDReady())
        return;
    s_frame.fov = GetHMDFieldOfView();
    CameraRecord& record = g_cameraRecord;
    record.eyeOffset = gvector(0, 0, 0);
    UpdateCamera(&record, dt);
    s_frame.cameraPosition = record.viewPosition;
    Copy9(s_frame.cameraOrientation, record.orientation);
    s_frame.eyeOffset = record.eyeOffset;
    TakeHMDHeadView(gl);
    PublishPlacementFrames();
    RenderHMDEyes(gl, 1);
}

// Returns what DrawDialogs returned on the desktop, and 0 in VR mode or when nothing was drawn.
// With present 0 the frame is drawn but neither ended nor flipped.
unsigned RenderGameFrame(int present)
{
    ZRGL* gl = DrawingInterface();
    ZRSupervisor* sup = g_supervisor;
    if (!gl || !sup)
        return 0;
    const float dt = FrameSeconds();
    RadarModel* radar = GetRadarModel();

    // 1. The far clip: the radar's reach or the fog's end in fog, else 20,000.
    float farClip = 20000.0f;
    // In fog the larger of the two distances wins: a radar range of 8000 with a fog end of 5000
    // gives 8000, and without a radar it is 5000.
    if (sup->IsFogEnabled())
        farClip = std::max(radar ? radar->GetRadarRange() : 0.0f, sup->GetFogEnd());
    sup->SetFarZClip(farClip);

    // 2. The scene objects' motion and the radar's aim point.
    sup->UpdateObjects(dt);
    if (radar)
        radar->UpdateAimPoint(dt);

    // 3. The frame's field of view: the head-mounted display's, else the configured one
    // (the variable fov).
    s_frame.fov = g_vrMode ? GetHMDFieldOfView() : g_gameSettings.fov;

    // 4. The camera.
    CameraRecord& record = g_cameraRecord;
    record.eyeOffset = gvector(0, 0, 0);
    // The record goes in with the default field of view, so a camera that does not touch it leaves
    // the default in force.
    record.fov = s_frame.fov;
    UpdateCamera(&record, dt);
    s_frame.fov = record.fov;  // a cinematic may widen or narrow it
    s_frame.cameraPosition = record.viewPosition;
    Copy9(s_frame.cameraOrientation, record.orientation);
    s_frame.eyeOffset = record.eyeOffset;

    // 5. The view.
    if (g_vrMode) {
        TakeHMDHeadView(gl);
    } else {
        static const int kSlots[] = {0, 2};
        SetCameras(kSlots, 2, s_frame.cameraPosition, s_frame.cameraOrientation);
    }

    // The placement frames of 3D dialogs: the aim, and in VR mode the head's view.
    PublishPlacementFrames();

    // 6. Animation and the fade's clock.
    sup->Update(dt);
    AdvanceScreenFade(dt);
    if (IsCockpitVisible())
        UpdateCockpitModel(GetViewedObject());
    // 7. The radar's viewpoint, the toolkit's animations, then the render lists of what they
    // moved.
    SetRadarViewpoint(s_frame.cameraPosition, g_vrMode ? s_frame.aimOrientation : s_frame.cameraOrientation);
    if (radar) {
        radar->m_arrowClock += dt;
        radar->Update(dt);
    }
    IupUpdateAnimations(dt);
    sup->BuildRenderLists(dt);

    // 8. The scene.
    const int began = gl->BeginScene();
    unsigned result = 0;
    // A frame that is not presented is drawn even if BeginScene failed. One meant for the screen
    // is skipped, but its sounds and the radar's end of frame still run below.
    if (began || !present) {
        if (g_vrMode) {
            // 9. Both eyes through the head-mounted display.
            SetRadarViewpoint(s_frame.cameraPosition, g_demoPlaying ? s_frame.cameraOrientation : kIdentity);
            if (radar)
                radar->UpdateAimPoint(0);
            RenderHMDEyes(gl, present);
            result = 0;
        } else {
            // 10. The desktop.
            gl->CLS(7);  // colour, depth and stencil
            sup->RenderShadowMaps();
            if (g_gameSettings.fov != s_frame.fov)
                sup->SetFOV(s_frame.fov);
            sup->RenderScene(gl);
            DrawScreenFade(gl, 1);
            RenderCockpit(gl);
            if (radar)
                radar->DrawHUDOverlays(gl);
            gl->CLS(6);  // depth and stencil, before the 2D layer
            BeginHUDProjection(gl, s_frame.cameraPosition, s_frame.cameraOrientation);
            result = DrawDialogs(gl);
            DrawPanelCursor(gl, s_frame.cameraPosition);
            EndHUDProjection(gl);
            DrawScreenFade(gl, 2);
            // The cursor comes after the second fade pass, so it stays visible over a black
            // screen.
            if (s_mouse)
                s_mouse->Draw(gl);
        }
        // 11. The frame-rate readout and graph.
        if (FrameRateTextShown()) {
            UpdateFPSDisplay(dt);
            s_fpsText->Draw(gl);
            if (g_showFrameTimeGraph && s_frameTimeGraph)
                s_frameTimeGraph->Draw(gl);
        }
        // The scripts' packet-loss indicator, from the network client's statistics.
        UpdatePacketLossIndicator(
            [](int index) {
                // Without a network connection object the statistics read as 0.
                WHXMClientInst* net = GetNetworkClient();
                return net ? net->GetStats(index) : 0;
            },
            GetMilliseconds());
        if (present)
            gl->EndScene();
    }

    // 12. The sound: the 3D sounds follow the listener, finished voices leave the mixer.
    Update3DSoundObjects(dt);
    sup->UpdateSounds();
    sup->WaitForRenderWorkers();

    // 13. Present.
    FlipFrame(gl, began, present);
    // 14. The radar's end of the frame and the lock warning.
    if (radar) {
        radar->EndFrame();
        radar->UpdateLockWarning(dt);
    }
    return result;
}

// ---- HUD projection ----

void PushHUDTransform(int mode, ZRGL* gl, const gvector& position, const float orientation[9],
                      const gvector& translation, const quaternion& rotation, const gvector& scale,
                      const gvector& offset)
{
    // Mode 0 pushes nothing, and PopHUDTransform pops nothing for it. Both calls must therefore
    // get the same mode, or the matrix stack goes out of balance. EndHUDProjection reads the
    // global again, so g_hudProjectionMode must not change while the panel is being drawn.
    if (mode == 0 || !gl)
        return;
    gl->Enable(ZRGL_SCREENPRIMMATERIAL, 1);
    gl->PushMatrix();
    gl->IdentityMatrix();
    // Multiplying by the inverse of the view matrix cancels the camera, which leaves the panel
    // fixed in front of the eye wherever it looks.
    if (mode == 3) {
        zrmatrix view, inverse;
        gl->GetViewMatrix(ZRGL_EYE_RIGHT, view);
        InvertMatrix(inverse, view);
        gl->MultiplyMatrix(inverse);
    } else if (mode == 2) {
        // The rigid transform whose rotation rows are the orientation's columns.
        zrmatrix rigid = {{orientation[0], orientation[3], orientation[6], position.x},
                          {orientation[1], orientation[4], orientation[7], position.y},
                          {orientation[2], orientation[5], orientation[8], position.z},
                          {0, 0, 0, 1}};
        gl->MultiplyMatrix(rigid);
    }
    // The steps reach a point in reverse order: the offset first, then the scale, the rotation and
    // last the translation. The offset is therefore in UI pixels and the translation in world
    // units.
    gl->TranslateMatrix(translation);
    gl->RotateMatrix(rotation);
    gl->ScaleMatrix(scale);
    gl->TranslateMatrix(offset);
}

void PopHUDTransform(int mode, ZRGL* gl)
{
    if (mode == 0 || !gl)
        return;
    gl->PopMatrix();
    gl->Enable(ZRGL_SCREENPRIMMATERIAL, 0);
}

void BeginHUDProjection(ZRGL* gl, const gvector& position, const float orientation[9])
{
    // The mapping depends on the window size and field of view, so it is refreshed each time the
    // panel is drawn in fake-VR mode, ahead of the calls that read it.
    if (g_fakeVRMode)
        ComputeCursorMapping();
    float w, h;
    HUDPanelSize(w, h);
    // Centres the panel 3 units ahead and turns UI y, which grows downwards, upwards. On an 800 by
    // 500 panel, pixel (400, 250) lands at (0, 0, 3) and pixel (0, 0) at (-2.12, 1.325, 3).
    PushHUDTransform(g_hudProjectionMode, gl, position, orientation, gvector(0, 0, 3), quaternion(),
                     gvector(kHUDPixel, -kHUDPixel, kHUDPixel), gvector(-w / 2, -h / 2, -0.0f));
}

void EndHUDProjection(ZRGL* gl)
{
    PopHUDTransform(g_hudProjectionMode, gl);
}

// Converts two screen points in place, such as the corners of a rectangle. Until a mapping has
// been computed the scale and offsets are 0, so all four values become 0.
void MapScreenToHUD(float& x0, float& y0, float& x1, float& y1)
{
    const float* m = s_frame.cursorMapping;
    x0 = x0 * m[0] - m[1];
    x1 = x1 * m[0] - m[1];
    y0 = y0 * m[0] - m[2];
    y1 = y1 * m[0] - m[2];
}

void GetHUDCursorMapping(float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = s_frame.cursorMapping[i];
}

// ---- screen fade ----

// The fade's black widget, made by the first start and kept for the run.
ZRIcon* s_fadeWidget = nullptr;

ZRIcon* GetScreenFadeWidget()
{
    if (!s_fadeWidget)
        s_fadeWidget = new ZRIcon(nullptr, nullptr, nullptr);
    return s_fadeWidget;
}

// Starting a fade resets the pass to 1 and the hold to 0. A caller that wants the fade over the
// panel, or held at its end, must call those setters after this one.
void StartScreenFade(float fromAlpha, float toAlpha, float seconds)
{
    s_fade.from = fromAlpha;
    s_fade.to = toAlpha;
    s_fade.duration = seconds;
    s_fade.elapsed = 0.0f;
    s_fade.pass = 1;
    s_fade.hold = 0;
    ZRIcon* widget = GetScreenFadeWidget();
    widget->SetPos(0, 0);
    widget->SetSize(float(GetHMDXSize()), float(GetHMDYSize()));
    ZRAttrValue flags{};
    flags.i = 33;
    widget->SetAttr(71, &flags);
    widget->m_material.diffuse = gcolor(0, 0, 0, fromAlpha);
}

// Clears the pass and nothing else. The alphas and the elapsed time remain, and setting a pass
// again resumes the fade from there.
void StopScreenFade() { s_fade.pass = 0; }

void SetScreenFadeHold(int hold) { s_fade.hold = hold ? 1 : 0; }

void SetScreenFadePass(int pass) { s_fade.pass = pass; }

float GetScreenFadeDuration() { return s_fade.duration; }

// A value at or beyond the duration finishes the fade, after which it is drawn only when held.
void SetScreenFadeElapsed(float seconds) { s_fade.elapsed = std::min(seconds, s_fade.duration); }

void AdvanceScreenFade(float dt)
{
    if (s_fade.pass == 0)
        return;
    s_fade.elapsed = std::min(s_fade.elapsed + dt, s_fade.duration);
}

// Returns the alpha it used, or -1 when this pass has nothing to draw. The frame calls it for both
// passes, and at most one of them matches.
float DrawScreenFade(ZRGL* gl, int pass)
{
    if (pass != s_fade.pass || s_fade.pass == 0)
        return -1.0f;
    if (!s_fade.hold && !(s_fade.elapsed < s_fade.duration))
        return -1.0f;
    // A fade from 1 to 0 over 2 seconds has alpha 0.75 after half a second.
    float alpha = s_fade.from + (s_fade.to - s_fade.from) * s_fade.elapsed / s_fade.duration;
    // A duration of 0 makes this 0 / 0, which is not a number. Such a fade gets past the test
    // above only when it is held, and then it covers the screen.
    if (std::isnan(alpha))
        alpha = 1.0f;  // a fade of no length: opaque
    else if (!(alpha > 0.0f))
        return -1.0f;  // alpha 0 is never drawn
    alpha = std::min(alpha, 1.0f);
    ZRIcon* widget = GetScreenFadeWidget();
    widget->m_material.diffuse = gcolor(0, 0, 0, alpha);
    if (gl)
        widget->Draw(gl);
    return alpha;
}

// ---- frame-rate readout ----

void UpdateFPSDisplay(float dt)
{
    FPSState& f = s_fps;
    if (f.frames == 0 && f.accumulated == 0.0f && f.shortest == 0.0f && f.longest == 0.0f) {
        // The first sample of the run starts both extremes.
        f.shortest = dt;
        f.longest = dt;
    }
    f.shortest = std::min(f.shortest, dt);
    f.longest = std::max(f.longest, dt);
    f.frames++;
    f.accumulated += dt;
    // The text changes once at least a quarter of a second has been gathered, so it stays
    // readable. At 0.02 seconds a frame that takes 13 frames: 13 / 0.26 gives 50 fps and 20 ms a
    // frame.
    if (f.accumulated >= 0.25f) {
        const float fps = float(f.frames) / f.accumulated;
        ZRGL* gl = DrawingInterface();
        // The counters come from this one frame. The polygons per second are therefore an
        // estimate, this frame's polygons times the window's average rate.
        const unsigned polys = gl ? unsigned(gl->GetPolys()) : 0;
        const unsigned draws = gl ? unsigned(gl->GetDrawCalls()) : 0;
        const unsigned verts = gl ? unsigned(gl->GetVerts()) : 0;
        const char* format =
            g_vrMode ? "%1.1f fps\n\t\t%1.1f high, %1.1f low\n\t\t%u draws\n\t\t%u polys, %u verts\n\t\t%u polys/s\n\t\t%1.1f ms/f"
                     : "%1.1f fps, %1.1f high, %1.1f low, %u draws, %u polys, %u verts, %u polys/s, %1.1f ms/f";
        std::snprintf(f.text, sizeof f.text, format, double(fps), double(1.0f / f.shortest),
                      double(1.0f / f.longest), draws, polys, verts, unsigned(float(polys) * fps),
                      double(f.accumulated * 1000.0f / float(f.frames)));
        if (s_fpsText)
            s_fpsText->SetText(f.text);
        f.accumulated = 0.0f;
        f.frames = 0;
        // The extremes restart from the current frame instead of 0, because a 0 would remain the
        // shortest length for good.
        f.shortest = dt;
        f.longest = dt;
    }
    if (g_showFrameTimeGraph && s_frameTimeGraph)
        s_frameTimeGraph->AddSample(1.0f / dt);
}

const char* GetFPSDisplayText() { return s_fps.text; }

// Forgets the widgets without deleting them, so their setters must run again before the readout,
// graph or cursor is drawn. The fade's widget is kept and only its state is cleared.
void ResetFrameRenderState()
{
    s_frame = FrameState();
    ResetAimState();
    s_fps = FPSState();
    s_fade = FadeState();
    s_fpsText = nullptr;
    s_frameTimeGraph = nullptr;
    s_mouse = nullptr;
    g_simulationTime = 0.0;
    g_hudProjectionMode = 0;
    g_showFrameTimeGraph = 0;
}

// ---- script functions ----

int LuaShowFPS(lua_State*)
{
    // Shown anew: an empty text and the four counters restarted.
    s_fps = FPSState();
    if (s_fpsText) {
        s_fpsText->SetText("");
        s_fpsText->SetVisible(1);
    }
    return 0;
}

int LuaHideFPS(lua_State*)
{
    if (s_fpsText)
        s_fpsText->SetVisible(0);
    return 0;
}

// Unlike LuaShowFPS this restarts no counters. A window partly filled before the text was hidden
// continues when it is shown again.
int LuaToggleFPS(lua_State*)
{
    if (s_fpsText)
        s_fpsText->SetVisible(s_fpsText->IsShown() ? 0 : 1);  // shown: it and every window above it
    return 0;
}

// The flag has an effect only while the readout itself is shown, because RenderGameFrame both
// samples and draws the graph inside that test.
int LuaShowFPSgraph(lua_State*)
{
    g_showFrameTimeGraph = 1;
    return 0;
}

int LuaHideFPSgraph(lua_State*)
{
    g_showFrameTimeGraph = 0;
    return 0;
}

int LuaToggleFPSgraph(lua_State*)
{
    g_showFrameTimeGraph = !g_showFrameTimeGraph;
    return 0;
}
