#include "iup/iupkr_screen.h"

#include "zr/supervisor/hmdlayer.h"

int iupkrGetScreenWidth() { return g_vrMode ? 800 : GetHMDXSize(); }

int iupkrGetScreenHeight() { return g_vrMode ? 500 : GetHMDYSize(); }
