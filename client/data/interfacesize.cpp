// The UI size, and the field of view and HUD size that follow the window's shape.
#include "client/data/interfacesize.h"

#include "client/data/configvars.h"
#include "zr/supervisor/scene/hmdlayer.h"
#include "zr/supervisor/core/supervisor.h"

// Straight lines between the corner aspects, each piece starting at the value where the previous
// one ended, so the angle never jumps. For 1.5 the second piece gives 65 + 10 * (1 - 0.625) =
// 68.75 degrees.
float AspectFieldOfView(float a)
{
    if (a <= 1.3333334f)
        return 75.0f;
    if (a <= 1.6f)
        return 65.0f + 10.0f * (1.0f - (a - 1.3333334f) / 0.26666665f);
    if (a <= 1.6666666f)
        return 62.0f + 3.0f * (1.0f - (a - 1.6f) / 0.0666666f);
    if (a <= 1.7777778f)
        return 60.0f + 2.0f * (1.0f - (a - 1.6666666f) / 0.111111164f);
    return 60.0f;
}

// The first match wins: VR mode overrides everything, then exact sizes are tried, and the aspect
// decides only for sizes not listed.
void HUDSizeFor(int W, int H, float a, bool vrMode, int& hudX, int& hudY)
{
    // Takes the height first, the reverse of the usual order: is(600, 800) means 800 wide and 600
    // high.
    auto is = [&](int h, int w) { return H == h && W == w; };
    auto set = [&](int x, int y) {
        hudX = x;
        hudY = y;
    };
    if (vrMode)
        set(540, 540);
    else if (is(600, 800))
        set(640, 480);
    else if (is(768, 1024) || is(960, 1280) || is(600, 960) || is(1024, 1280) || is(480, 800) || is(1200, 1600))
        set(700, 525);
    else if ((W == 1280 && (H == 720 || H == 768 || H == 800)) || is(600, 1024))
        set(720, 540);
    else if ((H == 768 && (W == 1360 || W == 1366)) || is(900, 1440))
        set(768, 576);
    else if (is(900, 1600) || is(1050, 1680))
        set(820, 615);
    else if (((H == 1080 || H == 1200) && W == 1920) || is(1024, 2560))
        set(900, 675);
    else if (is(1600, 2560))
        set(940, 705);
    else if (a <= 1.3333334f)
        set(700, 525);
    else
        set(768, 576);
}

void UpdateAspectFovAndInterfaceSize()
{
    const float width = float(GetHMDXSize());
    const float height = float(GetHMDYSize());
    // Without a window there is no shape: the settings stay as they are.
    if (!(height > 0.0f))
        return;
    const float a = width / height;
    const float fov = AspectFieldOfView(a);
    // A direct write does not run OnFov, so the supervisor is told separately below.
    g_gameSettings.fov = fov;
    if (g_supervisor)
        g_supervisor->SetFOV(fov);

    // On a triple screen a 5760 by 1080 UI counts as 1920 by 1080 and gets a 900 by 675 HUD, while
    // the aspect remains that of the whole window.
    int W = int(GetUIXSize());
    const int H = int(GetUIYSize());
    if (g_supervisor && g_supervisor->IsTripleScreen())
        W /= 3;
    int hudX, hudY;
    HUDSizeFor(W, H, a, g_vrMode != 0, hudX, hudY);
    g_gameSettings.rHUDxscale = float(hudX);
    g_gameSettings.rHUDyscale = float(hudY);
}
