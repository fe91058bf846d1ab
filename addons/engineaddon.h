// Kind 3: the engine and flight model. So far the base fields only (property 1 reads -1).
#pragma once

#include "addons/addon.h"

class EngineAddOn : public BasicAddOn<EngineAddOn, true> {
public:
    static constexpr const char* kMaxAmmoKey = nullptr;
    static constexpr int32_t kMaxAmmoDefault = 0;
    using BasicAddOn::BasicAddOn;
};
