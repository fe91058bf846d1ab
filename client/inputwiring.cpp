/*
 * Connects input code to the client by filling two globals, one with addresses of game settings
 * and one with client functions to call back.
 */
#include "client/inputwiring.h"

#include "client/clientengine.h"
#include "client/configvars.h"
#include "client/framerender.h"
#include "client/hmd.h"
#include "input/inputdispatch.h"
#include "input/inputmanager.h"
#include "zr/events/gameclock.h"

namespace {

int GameTime()
{
    GameClock* clock = GetClientGameClock();
    // Without a game clock the time reads 0.
    return clock ? clock->GetTime() : 0;
}

void MapToHUD(float& x, float& y, float& e1, float& e2) { MapScreenToHUD(x, y, e1, e2); }

}  // namespace

void InstallInputHooks()
{
    // Addresses are stored, not values, so later changes to g_gameSettings show through without
    // installing again.
    g_inputSettings.doKeyRamp = &g_gameSettings.doKeyRamp;
    g_inputSettings.flymodeflag = &g_gameSettings.flymodeflag;
    g_inputSettings.useGamepadInUI = &g_gameSettings.useGamepadInUI;

    // A reference, so the assignments below fill the global itself.
    InputClientHooks& h = g_inputClientHooks;
    h.gameTime = GameTime;
    h.eventLoop = GetClientEventLoop;
    h.uiMouse = GetMouseCursorWidget;
    h.beginHeadLookDrag = BeginHeadLookDrag;
    h.endHeadLookDrag = EndHeadLookDrag;
    h.addHeadLookDelta = AddHeadLookDelta;
    h.isHeadLookDragging = IsHeadLookDragging;
    h.mapScreenToHUD = MapToHUD;
}
