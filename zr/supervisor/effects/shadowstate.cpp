// The one store of the shadow settings (the client's configuration variables are registered on
// it) and the published shadow state.
#include "zr/supervisor/effects/shadowstate.h"

ZRShadowSettings g_zrShadowSettings;
ZRShadowState g_shadowState;
