/*
 * Keeps a charge that Update refills over time and that callers read or change by property code.
 * SetProperty is where energy is added and drawn, and it ends by clamping, so a draw of 50 from a
 * charge of 30 leaves 0.
 */
#include "addons/poweraddon.h"

#include <cstring>

namespace {
// Null counts as 0: setting the energy from null empties the cell, adding null changes nothing.
float FloatAt(const void* value)
{
    float f = 0.0f;
    if (value) std::memcpy(&f, value, sizeof f);
    return f;
}
}  // namespace

PowerAddOn::PowerAddOn(const char* name, const AddOnDef& def) : AddOn(name, def) { PowerAddOn::ReadParameters(def); }

void PowerAddOn::ReadParameters(const AddOnDef& def)
{
    AddOn::ReadParameters(def);
    rate = ReadAddOnFloat(def, "PowerIncrease", 0.0f);
    capacity = ReadAddOnFloat(def, "PowerMaximum", 0.0f);
    // Reading the definition again refills the cell.
    charge = capacity;
}

void PowerAddOn::Update(float seconds)
{
    charge += seconds * rate;
    if (charge > capacity) charge = capacity;
}

float PowerAddOn::GetProperty(int code)
{
    switch (code) {
    case kAddOnAmmo: return -1.0f;
    case kAddOnEnergy: return charge;
    // An empty cell of no capacity reads 0 rather than dividing by zero.
    case kAddOnEnergyFraction: return capacity == 0.0f ? 0.0f : charge / capacity;
    case kAddOnEnergyMax: return capacity;
    case kAddOnRecharge: return rate;
    default: return BaseProperty(code);
    }
}

void PowerAddOn::SetProperty(int code, const void* value)
{
    switch (code) {
    case kAddOnEnergy: charge = FloatAt(value); break;
    case kAddOnRecharge: rate = FloatAt(value); break;
    case kAddOnAddEnergy: charge += FloatAt(value); break;
    case kAddOnRemoveEnergy: charge -= FloatAt(value); break;
    case kAddOnReset: charge = capacity; break;
    default: break;
    }
    // Upper bound first, so a negative capacity still ends at 0.
    if (charge > capacity) charge = capacity;
    if (charge < 0.0f) charge = 0.0f;
}
