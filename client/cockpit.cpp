// The cockpit model's switch and visibility rule.
#include "client/cockpit.h"

#include "client/camera.h"
#include "client/cinematics.h"
#include "client/demo.h"
#include "items/itemhandle.h"

namespace {

int s_enabled = 0;

bool DemoPlaying() { return g_demoPlaying != 0; }

}  // namespace

// The number is kept as given, so IsCockpitEnabled returns 2 after a call with 2.
void SetCockpitEnabled(int on) { s_enabled = on; }

int IsCockpitEnabled() { return s_enabled; }

bool IsCockpitVisible()
{
    if (!s_enabled)
        return false;
    if (IsCinematicRunning() && !CinematicShowsCockpit())
        return false;
    const int mode = GetCameraMode();
    // Without a controlled ship, modes 0 and 1 fall through to the last test, which fails because
    // it needs mode 6.
    if ((mode == 0 || mode == 1) && GetControlledShip())
        return true;
    return mode == 6 && DemoPlaying() && GetCameraTarget();
}
