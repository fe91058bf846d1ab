#include "zr/supervisor/core/zrgl.h"
#include "zr/collide/workerthread.h"
