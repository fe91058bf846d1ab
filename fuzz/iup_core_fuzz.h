// The toolkit core's tables, opened once for a fuzz target.
#pragma once

#include "iup/iup.h"
#include "iup/iupkr_tables.h"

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
