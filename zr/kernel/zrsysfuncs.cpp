#include "zr/kernel/zrsysfuncs.h"

// Installed by the media layer's service object when that layer is part of the program.
ZRtavlibFuncsIF* g_tavlibFuncs = nullptr;
