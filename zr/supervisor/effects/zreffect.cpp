/*
 * Supplies the do-nothing defaults that effect classes inherit unless they override them.
 */
#include "zr/supervisor/effects/zreffect.h"

ZREffect::~ZREffect() = default;
void ZREffect::Apply(ZRGL*, ZRMaterial*, unsigned) {}
int ZREffect::CreateBuffers(ZRGL*, ZROPrimitive*) { return 1; }
