// Kind 2: the power cell. So far the base fields only (unlimited ammunition: property 1 reads -1).
#pragma once

#include "addons/addon.h"

class PowerAddOn : public BasicAddOn<PowerAddOn, true> {
public:
    static constexpr const char* kMaxAmmoKey = nullptr;
    static constexpr int32_t kMaxAmmoDefault = 0;
    using BasicAddOn::BasicAddOn;
};
