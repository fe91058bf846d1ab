// Kind 7: an add-on without behaviour (grid values and icon only). Triggers, updates and
// settings do nothing and every property reads 0: its grid values are read like every
// kind's but never reach the ship's sums.
#pragma once

#include "addons/addon.h"

class PassiveAddOn : public AddOn {
public:
    using AddOn::AddOn;
    AddOn* Clone() override { return new PassiveAddOn(*this); }
    void Trigger(int, ItemRef, Object*) override {}
    void Update(float) override {}
    float GetProperty(int) override { return 0.0f; }
    void SetProperty(int, const void*) override {}
};
