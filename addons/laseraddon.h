// Kind 0: the energy gun that launches projectile objects of a configured type from the mount
// point, with a reload delay, optional ammunition, random inaccuracy, auto-aim with target lead,
// alternating barrels and optional power levels (hold to charge, the charge reached on release
// picks the type fired).
#pragma once

#include <cstdint>
#include <vector>

#include "addons/addon.h"

// What the lasers read of the client: "autoaim" (nonzero: aim at the holder's target). Null
// until the client installs it: treated as 1, the variable's initial value.
struct LaserSettings {
    const int32_t* autoaim = nullptr;
};
LaserSettings& GetLaserSettings();

class LaserAddOn : public AddOn {
public:
    static constexpr const char* kMaxAmmoKey = "MaxAmmo";
    static constexpr int32_t kMaxAmmoDefault = -1;
    static constexpr uint32_t kNoType = 0xffff;

    LaserAddOn(const char* name, const AddOnDef& def);
    ~LaserAddOn() override;

    AddOn* Clone() override { return new LaserAddOn(*this); }
    void ReadParameters(const AddOnDef& def) override;
    void Trigger(int phase, ItemRef item, Object* holder) override;
    void Update(float seconds) override;
    float GetProperty(int code) override;
    void SetProperty(int code, const void* value) override;

    // Launches one projectile from the holder (reload, ammunition and energy permitting).
    void Fire(const ItemRef& item, Object* holder);

    float m_energyUsage = 0.0f;
    int32_t m_alternate = 0;
    float m_delay = 0.15f;
    float m_reload = 0.0f;
    float m_inaccuracy = 0.0f;
    uint32_t m_objectType = kNoType;
    float m_velocity = 150.0f;
    float m_autoAim = 0.995f;
    int32_t m_ammo = 0;
    int32_t m_maxAmmo = kMaxAmmoDefault;
    std::vector<uint32_t> m_types;
    std::vector<int32_t> m_powerLevels;
    float m_charge = 0.0f;
    float m_chargeRate = 80.0f;
    int32_t m_fireOnEmpty = 0;
    bool m_hasPowerLevels = false;
    bool m_held = false;
    bool m_charging = false;
    bool m_emptyLatch = false;
    // From the last press of a power-level laser; both counted, so a holder destroyed
    // between the press and the shot is never touched.
    ItemRef m_pressItem;
    Object* m_pressHolder = nullptr;

protected:
    LaserAddOn(const LaserAddOn& o);

private:
    void Remember(const ItemRef& item, Object* holder);
};
