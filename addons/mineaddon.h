// Kind 4: the mine layer. So far the base fields and its ammunition maximum ("MaxMines").
#pragma once

#include "addons/addon.h"

class MineAddOn : public BasicAddOn<MineAddOn> {
public:
    static constexpr const char* kMaxAmmoKey = "MaxMines";
    static constexpr int32_t kMaxAmmoDefault = 0;
    using BasicAddOn::BasicAddOn;
};
