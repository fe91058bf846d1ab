#include "zr/supervisor/core/zrgl.h"
#include "oe/workerthread.h"
