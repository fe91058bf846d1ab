/*
 * Opens a short-lived X connection, reads the default screen's pixel size from it and closes it
 * before returning.
 */
#include "platform/screen.h"

#include <X11/Xlib.h>

PlatformScreenSize PlatformGetMainScreenSize()
{
    PlatformScreenSize size{0, 0};
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return size;
    int screen = DefaultScreen(display);
    size.width = DisplayWidth(display, screen);
    size.height = DisplayHeight(display, screen);
    XCloseDisplay(display);
    return size;
}
