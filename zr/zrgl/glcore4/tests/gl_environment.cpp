// Keeps the system's software GL driver loaded for the whole run: the GL library unloads it
// with every display connection, and the allocations it keeps would then be reported
// without a module name that the leak checker's suppressions (lsan.supp) can match.
#include <dlfcn.h>

#include <initializer_list>

namespace {
struct KeepGLDriverLoaded {
    KeepGLDriverLoaded()
    {
        for (const char* p : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "swrast_dri.so"})
            if (dlopen(p, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
                break;
    }
} s_keep;
}  // namespace
