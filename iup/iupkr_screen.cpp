/*
 * Truncates the UI size to whole pixels; a triple screen 5760 wide counts as 1920.
 */
#include "iup/iupkr_screen.h"

#include "client/interfacesize.h"
#include "zr/supervisor/supervisor.h"

int iupkrGetScreenWidth()
{
    const int width = int(GetUIXSize());
    return g_supervisor && g_supervisor->IsTripleScreen() ? width / 3 : width;
}

int iupkrGetScreenHeight() { return int(GetUIYSize()); }
