// Releasing the shadow maps' resources (the glow pass's are in glow.cpp).
#include "zr/supervisor/supervisor.h"

// The shadow maps hold their array texture and targets only once they were made.
void ZRSupervisor::ReleaseShadowMaps() { m_shadowmapsready = 0; }
