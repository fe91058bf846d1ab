// Kind 1: the missile launcher. So far the base fields and its ammunition maximum
// ("MaxMissiles"); its missiles fly at 50.
#pragma once

#include "addons/addon.h"

class MissileAddOn : public BasicAddOn<MissileAddOn> {
public:
    static constexpr const char* kMaxAmmoKey = "MaxMissiles";
    static constexpr int32_t kMaxAmmoDefault = 0;
    static constexpr float kProjectileSpeed = 50.0f;
    MissileAddOn(const char* name, const AddOnDef& def) : BasicAddOn(name, def) { m_projectileSpeed = kProjectileSpeed; }
};
