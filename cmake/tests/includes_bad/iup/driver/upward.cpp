// A driver file reaching up into the controls.
#include "iup/core/iupdrv.h"
#include "iup/controls/iupkr_controls.h"
