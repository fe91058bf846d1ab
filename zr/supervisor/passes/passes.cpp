// Releasing the shadow maps' resources (the glow pass's are in glow.cpp, the shadow maps'
// in shadows.cpp).
#include "zr/supervisor/core/supervisor.h"

// The shadow maps' targets and materials go with the other pass resources.
void ZRSupervisor::ReleaseShadowMaps() { ReleaseShadowResources(); }
