/*
 * Fills the ship services with small functions that pass each call on to an add-on or, for
 * creation, to the add-on manager. Apart from creation they accept a null add-on, so a ship can
 * call them for an empty port.
 */
#include "addons/shipaddons.h"

#include <cstring>

#include "addons/addon.h"
#include "addons/addonmanager.h"
#include "oeobjects/ship.h"

namespace {
int32_t GetProperty(AddOn* addon, int32_t code, void* out)
{
    // Returns 0 and leaves out untouched when there is nothing to read; 1 means a float was
    // written there.
    if (!addon || !out) return 0;
    const float value = addon->GetProperty(code);
    std::memcpy(out, &value, sizeof value);
    return 1;
}

void SetProperty(AddOn* addon, int32_t code, const void* value)
{
    if (addon) addon->SetProperty(code, value);
}

void Update(AddOn* addon, float dt)
{
    if (addon) addon->Update(dt);
}

void Trigger(AddOn* addon, Object* holder)
{
    // Fires only: no release phase and no item is passed on.
    if (addon) addon->Trigger(kAddOnFire, ItemRef(), holder);
}

AddOn* Create(const char* definitionName) { return GetAddOnManager()->CreateAddOn(definitionName); }

void SetMountPoint(AddOn* addon, const gvector& position)
{
    if (!addon) return;
    addon->m_mount[0] = position.x;
    addon->m_mount[1] = position.y;
    addon->m_mount[2] = position.z;
}

void Release(AddOn* addon)
{
    if (addon) addon->Release();
}

AddOn* Clone(AddOn* addon) { return addon ? addon->Clone() : nullptr; }

void Retain(AddOn* addon)
{
    if (addon) addon->AddRef();
}
}  // namespace

void InstallShipAddOnServices(ShipServices& s)
{
    s.getProperty = GetProperty;
    s.setProperty = SetProperty;
    s.update = Update;
    s.trigger = Trigger;
    s.create = Create;
    s.setMountPoint = SetMountPoint;
    s.release = Release;
    s.clone = Clone;
    s.retain = Retain;
}
