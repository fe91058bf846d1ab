// Kind 6: the locking beam to a target within range. So far the base fields only (property 1 reads -1).
#pragma once

#include "addons/addon.h"

class TriggerAddOn : public BasicAddOn<TriggerAddOn, true> {
public:
    static constexpr const char* kMaxAmmoKey = nullptr;
    static constexpr int32_t kMaxAmmoDefault = 0;
    using BasicAddOn::BasicAddOn;
};
