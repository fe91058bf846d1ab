/*
 * Truncates the live UI size to whole pixels at each call; the width is divided only when a
 * supervisor exists.
 */
#include "iup/core/iupkr_screen.h"

#include "zr/supervisor/scene/uispace.h"
#include "zr/supervisor/core/supervisor.h"

int iupkrGetScreenWidth()
{
    const int width = int(GetUIXSize());
    return g_supervisor && g_supervisor->IsTripleScreen() ? width / 3 : width;
}

int iupkrGetScreenHeight() { return int(GetUIYSize()); }

float g_iupkrCharWidth = 10.0f;
float g_iupkrCharHeight = 16.0f;
float g_iupkrScrollBarWidth = 16.0f;
