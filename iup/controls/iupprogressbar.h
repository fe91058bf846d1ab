// The "progressbar" control class.
#pragma once

#include "iup/core/iup.h"

void IupProgressbarOpen();
Ihandle* IupProgressbar();
