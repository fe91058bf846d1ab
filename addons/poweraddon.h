// Kind 2: the power cell: a charge that refills at its rate up to its capacity. The ship
// fills its own energy pool from its cells' rates and capacities; the cell's charge is what
// a weapon mine draws from, and otherwise only reported.
#pragma once

#include "addons/addon.h"

class PowerAddOn : public AddOn {
public:
    PowerAddOn(const char* name, const AddOnDef& def);
    AddOn* Clone() override { return new PowerAddOn(*this); }
    // "PowerIncrease" and "PowerMaximum" (0 by default); the cell starts full.
    void ReadParameters(const AddOnDef& def) override;
    void Trigger(int, ItemRef, Object*) override {}
    // Refills by seconds × rate, capped at the capacity.
    void Update(float seconds) override;
    float GetProperty(int code) override;
    // After every write, known code or not, the charge lies in [0, capacity].
    void SetProperty(int code, const void* value) override;

    float charge = 0.0f;
    float rate = 0.0f;      // per second
    float capacity = 0.0f;

protected:
    PowerAddOn(const PowerAddOn&) = default;
};
