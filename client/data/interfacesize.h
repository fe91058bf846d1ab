// The UI size and the field of view and HUD size that follow the window's shape.
#pragma once

// The UI width and height (GetUIXSize, GetUIYSize) live below the client, in the UI space it
// publishes for the toolkit.
#include "zr/supervisor/scene/uispace.h"

// The field of view (degrees) for an aspect (width over height): 75 up to 4:3, falling
// through 65 at 1.6 and 62 at 5:3 to 60 at 16:9 and wider.
float AspectFieldOfView(float aspect);
// The HUD layout size for a UI of width by height pixels (width already divided by three on
// a three-screen span) and the window's aspect.
void HUDSizeFor(int width, int height, float aspect, bool vrMode, int& hudX, int& hudY);

// Sets the configuration variable fov and the supervisor's field of view from the window's
// aspect, and rHUDxscale and rHUDyscale from the UI size (the settings themselves: their
// change reactions do not run).
void UpdateAspectFovAndInterfaceSize();
