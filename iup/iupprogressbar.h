// The "progressbar" control class.
#pragma once

#include "iup/iup.h"

void IupProgressbarOpen();
Ihandle* IupProgressbar();
