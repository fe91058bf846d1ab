/*
 * Hands the input code what it needs from the client: the addresses of three settings, a table of
 * functions for the clock, cursor, head look, camera and aim, and the receivers of the driver's
 * input events. InstallInputHooks stores only addresses, so values are fetched at the moment the
 * input code asks for them. InstallClientInputCallbacks fills that table first and registers the
 * receivers afterwards, so an event finds the hooks in place.
 */
#include "client/view/aimdirection.h"
#include "client/loop/inputwiring.h"

#include "client/view/camera.h"
#include "client/engine/clientengine.h"
#include "client/data/configvars.h"
#include "client/view/flightcontrol.h"
#include "client/view/framerender.h"
#include "client/view/hmd.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"
#include "zr/events/gameclock.h"
#include "zr/supervisor/core/supervisor.h"

namespace {

int GameTime()
{
    GameClock* clock = GetClientGameClock();
    return clock ? clock->GetTime() : 0;
}

float FrameSeconds()
{
    GameClock* clock = GetClientGameClock();
    return clock ? clock->GetFrameTime() : 0.0f;
}

void MapToHUD(float& x, float& y, float& e1, float& e2) { MapScreenToHUD(x, y, e1, e2); }

}  // namespace

void InstallInputHooks()
{
    // Addresses, not copies: a later change in g_gameSettings is seen through them without another
    // install.
    g_inputSettings.doKeyRamp = &g_gameSettings.doKeyRamp;
    g_inputSettings.flymodeflag = &g_gameSettings.flymodeflag;
    g_inputSettings.useGamepadInUI = &g_gameSettings.useGamepadInUI;

    InputClientHooks& h = g_inputClientHooks;
    h.gameTime = GameTime;
    h.eventLoop = GetClientEventLoop;
    h.uiMouse = GetMouseCursorWidget;
    h.beginHeadLookDrag = BeginHeadLookDrag;
    h.endHeadLookDrag = EndHeadLookDrag;
    h.addHeadLookDelta = AddHeadLookDelta;
    h.isHeadLookDragging = IsHeadLookDragging;
    h.mapScreenToHUD = MapToHUD;
    // The head pointer's ray in VR mode: the aim update's gaze origin and direction.
    h.pointerRay = [](gvector& origin, gvector& direction) {
        // Read at each call, so the pointer follows the current aim state.
        const AimState& aim = GetAimState();
        origin = aim.gazeOrigin;
        direction = aim.gaze;
    };
    // The desired speed runs while the controlled ship's object is in the world.
    h.controlledShipInWorld = IsControlledShipInWorld;
    h.cycleCameraMode = CycleCameraMode;
    h.cameraHold = GetCameraHoldFlag;
    h.frameSeconds = FrameSeconds;
}

void InstallClientInputCallbacks(void* user)
{
    // Without a supervisor nothing is installed, not even the hooks.
    if (!g_supervisor) return;
    InstallInputHooks();
    g_supervisor->CharCallback(DriverCharInput, user);
    g_supervisor->KeyCallback(DriverKeyInput, user);
    g_supervisor->MouseMoveCallback(DriverMouseMove, user);
    g_supervisor->MouseButtonCallback(DriverMouseButton, user);
}
