// The run's environment: the system's software GL driver stays loaded for the whole run (the
// GL library unloads it with every display connection, and the allocations it keeps would
// then be reported without a module name that lsan.supp can match), and one display
// connection stays open, so that the virtual X server does not reset between two driver
// objects (each closes the window library's connection; a reset refuses the next one).
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <initializer_list>

namespace {
struct KeepDisplay {
    KeepDisplay()
    {
        for (const char* p : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
            if (dlopen(p, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
                break;
        if (getenv("DISPLAY"))
            display = XOpenDisplay(nullptr);
    }
    ~KeepDisplay()
    {
        if (display)
            XCloseDisplay(display);
    }
    Display* display = nullptr;
} s_keep;
}  // namespace
