// The toolkit core's tables, opened once for a fuzz target.
#pragma once

#include "iup/core/iup.h"
#include "iup/driver/iupkr_tables.h"

inline void OpenIupCoreOnce()
{
    static bool open = [] {
        iupkrCreateTables();
        iupNamesInit();
        iupFuncInit();
        iupLexInit();
        iupCpiInit();
        iupGlobalsInit();
        return true;
    }();
    (void)open;
}
