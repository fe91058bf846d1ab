// Releasing the render passes' resources (glow pass and shadow maps).
#include "zr/supervisor/supervisor.h"

// The glow pass holds render targets and effect references only between a successful
// InitGlow and ReleaseGlow; releasing returns it to off.
void ZRSupervisor::ReleaseGlow() { m_glowon = 0; }

// The shadow maps hold their array texture and targets only once they were made.
void ZRSupervisor::ReleaseShadowMaps() { m_shadowmapsready = 0; }
