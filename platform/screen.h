// The main screen's size in device pixels.
#pragma once

struct PlatformScreenSize {
    int width;
    int height;
};

// The size of the primary screen of the X display named by DISPLAY. When no display can be
// opened (no window system, as on a build machine) the answer is 0 x 0, the size of "no
// main screen".
PlatformScreenSize PlatformGetMainScreenSize();
