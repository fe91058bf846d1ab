// Kind 0: the energy gun that launches projectile objects. So far the base fields and its
// ammunition maximum ("MaxAmmo", -1 by default: no ammunition used).
#pragma once

#include "addons/addon.h"

class LaserAddOn : public BasicAddOn<LaserAddOn> {
public:
    static constexpr const char* kMaxAmmoKey = "MaxAmmo";
    static constexpr int32_t kMaxAmmoDefault = -1;
    using BasicAddOn::BasicAddOn;
};
