#include "zr/fx/fxmanager.h"

FXManager* g_fxManager = nullptr;
