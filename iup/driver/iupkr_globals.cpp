// The driver's live global values, computed when asked. Each kind has a buffer of its own,
// overwritten by the next query of that kind.
#include <cstdio>
#include <cstring>

#include "iup/driver/iupkr_driver.h"
#include "iup/core/iupkr_screen.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrgl.h"
#include "zr/supervisor/scene/uispace.h"

namespace {

// The renderer whose display mode is current: the driver itself, not a proxy in front of it.
const ZRGL* DisplayDriver()
{
    if (!g_supervisor)
        return nullptr;
    if (const ZRGL* direct = g_supervisor->GetDirectVideoDriver())
        return direct;
    return g_supervisor->GetVideoDriver();
}

}  // namespace

char* iupkrGetGlobal(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "CURSORPOS") == 0) {
        static char buffer[32];
        float x = 0, y = 0;
        GetUIPointer(&x, &y);
        std::snprintf(buffer, sizeof buffer, "%dx%d", int(x), int(y));
        return buffer;
    }
    if (std::strcmp(name, "SCREENSIZE") == 0) {
        static char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%dx%d", iupkrGetScreenWidth(), iupkrGetScreenHeight());
        return buffer;
    }
    if (std::strcmp(name, "SCREENDEPTH") == 0) {
        static char buffer[16];
        const ZRGL* gl = DisplayDriver();
        std::snprintf(buffer, sizeof buffer, "%d", gl ? int(gl->m_bpp) : 0);
        return buffer;
    }
    return nullptr;
}
