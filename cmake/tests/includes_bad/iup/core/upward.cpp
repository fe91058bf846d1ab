// A core file reaching up into the driver.
#include "iup/core/iup.h"
#include "iup/driver/iupkr_tables.h"
