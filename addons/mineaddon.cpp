/*
 * Turns a fire trigger into a request event for one mine and keeps the ammo count and reload timer
 * that gate it. Trigger leads to Drop, which tests reload, ammo and energy in that order; Update
 * runs the timer down. Ammo starts at 0 and is filled through SetProperty, not by reading the
 * definition.
 */
#include "addons/mineaddon.h"

#include <algorithm>
#include <cstring>

#include "oe/objectdef.h"
#include "oeobjects/ship.h"
#include "zr/kernel/zrlog.h"

MineAddOn::MineAddOn(const char* name, const AddOnDef& def) : AddOn(name, def)
{
    MineAddOn::ReadParameters(def);
}

void MineAddOn::ReadParameters(const AddOnDef& def)
{
    AddOn::ReadParameters(def);
    m_energyUsage = ReadAddOnFloat(def, "EnergyUsage", 0.0f);
    m_delay = ReadAddOnFloat(def, "Delay", 1.5f);
    m_maxAmmo = ReadAddOnInt(def, kMaxAmmoKey, kMaxAmmoDefault);
    const char* type = def.parameters.GetParameter("ObjectType");
    ObjectManager* om = GetShipServices().objects;
    m_mineType = om ? om->ObjectNameToType(type ? type : "PointyMissile") : 0xffff;
}

void MineAddOn::Trigger(int phase, ItemRef item, Object* holder)
{
    if (phase == kAddOnFire) Drop(item, holder);
}

void MineAddOn::Drop(const ItemRef& item, Object* holder)
{
    if (m_reload > 0.0f) return;
    if (m_mines <= 0) {
        AddOnMessage(GetLogMessage(kOutOfMinesMsg));
        // Starting the reload after a refusal too limits the message to one per m_delay while
        // triggers keep coming.
        m_reload = m_delay;
        return;
    }
    if (!DrawAddOnEnergy(item, holder, m_energyUsage)) {
        AddOnNoEnergy(m_mineType, m_itemId, m_energyUsage);
        m_reload = m_delay;
        return;
    }
    m_reload = m_delay;
    --m_mines;
    ReportAddOnAmmo(item, m_itemId, 0);
    SendAddOnEvent(kDropEvent, {m_itemId, 1u, m_mineType});
}

void MineAddOn::Update(float t) { m_reload = std::max(0.0f, m_reload - t); }

float MineAddOn::GetProperty(int code)
{
    switch (code) {
    case kAddOnAmmo: return static_cast<float>(m_mines);
    case kAddOnMaxAmmo: return static_cast<float>(m_maxAmmo);
    case kAddOnReloadDelay: return m_delay;
    case kAddOnReloadRemaining: return m_reload;
    default: return BaseProperty(code);
    }
}

void MineAddOn::SetProperty(int code, const void* value)
{
    const auto [i, f] = ReadPropertyValue(value);
    switch (code) {
    // The inner max keeps the upper bound at 0 or more, since std::clamp is undefined when it lies
    // below the lower one. With a maximum of 5, adding 4 to 3 mines gives 5.
    case kAddOnAmmo: if (value) m_mines = std::clamp(i, 0, std::max(0, m_maxAmmo)); break;
    case kAddOnAddAmmo: if (value) m_mines = std::clamp(m_mines + i, 0, std::max(0, m_maxAmmo)); break;
    case kAddOnReset: m_reload = 0.0f; break;
    case kAddOnReloadRemaining: if (value) m_reload = f; break;
    default: break;
    }
}
