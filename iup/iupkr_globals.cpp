// The driver's live global values, computed when asked.
#include <cstdio>
#include <cstring>

#include "iup/iupkr_driver.h"
#include "zr/supervisor/scene/uispace.h"

char* iupkrGetGlobal(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "CURSORPOS") == 0) {
        // The next query overwrites this buffer, so a caller that keeps the text must copy it. A
        // pointer at 12.7, 40.2 reads 12x40.
        static char buffer[32];
        float x = 0, y = 0;
        GetUIPointer(&x, &y);
        std::snprintf(buffer, sizeof buffer, "%dx%d", int(x), int(y));
        return buffer;
    }
    return nullptr;
}
