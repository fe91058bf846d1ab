// Kind 5: the lightning beam that strikes the first object in its path. So far the base fields only (property 1 reads -1).
#pragma once

#include "addons/addon.h"

class LightningAddOn : public BasicAddOn<LightningAddOn, true> {
public:
    static constexpr const char* kMaxAmmoKey = nullptr;
    static constexpr int32_t kMaxAmmoDefault = 0;
    using BasicAddOn::BasicAddOn;
};
