/*
 * Answers the display-size queries from the width and height of the supervisor's direct video
 * driver, read anew on each call, and gives 0 while there is no supervisor or driver. The panel
 * size and render flags are fixed at 0.
 */
#include "zr/supervisor/scene/hmdlayer.h"

#include "zr/supervisor/core/supervisor.h"

int g_vrMode = 0;
int g_simulatedVR = 0;
int g_fakeVRMode = 0;
void (*g_hmdPrepareEyeTarget)(ZRGL* gl) = nullptr;
float (*g_hmdRenderScale)() = nullptr;

int GetHMDWidth() { return 0; }
int GetHMDHeight() { return 0; }

int GetHMDXSize()
{
    ZRGL* gl = g_supervisor ? g_supervisor->GetDirectVideoDriver() : nullptr;
    return gl ? gl->m_width : 0;
}

int GetHMDYSize()
{
    ZRGL* gl = g_supervisor ? g_supervisor->GetDirectVideoDriver() : nullptr;
    return gl ? gl->m_height : 0;
}

int GetHMDRenderXSize() { return GetHMDXSize(); }
int GetHMDRenderYSize() { return GetHMDYSize(); }
int GetHMDXViewport() { return GetHMDXSize(); }
int GetHMDYViewport() { return GetHMDYSize(); }

int GetHMDRenderFlags() { return 0; }
