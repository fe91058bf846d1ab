// Kind 1: the missile launcher. It creates missile objects itself, singly or in timed bursts,
// optionally from two mirrored sides, with random launch directions and pushes, and hands
// homing missiles the holder's target. Its missiles fly at 50.
#pragma once

#include <cstdint>

#include "addons/addon.h"
#include "zr/math/gvector.h"

class MissileAddOn : public AddOn {
public:
    static constexpr const char* kMaxAmmoKey = "MaxMissiles";
    static constexpr int32_t kMaxAmmoDefault = 5;
    static constexpr float kProjectileSpeed = 50.0f;
    static constexpr uint32_t kNoType = 0xffff;

    MissileAddOn(const char* name, const AddOnDef& def);
    ~MissileAddOn() override;

    AddOn* Clone() override { return new MissileAddOn(*this); }
    void ReadParameters(const AddOnDef& def) override;
    void Trigger(int phase, ItemRef item, Object* holder) override;
    void Update(float seconds) override;
    float GetProperty(int code) override;
    void SetProperty(int code, const void* value) override;

    // One step of a press or of a running burst.
    void FireSequence(const ItemRef& item, Object* holder);
    // One missile from the holder, from the mirrored side when asked.
    void Launch(Object* holder, bool mirrored);

    float m_energyUsage = 0.0f;
    float m_delay = 1.5f;
    float m_reload = 0.0f;
    int32_t m_burstNumber = 0;
    float m_burstDelay = 0.1f;
    float m_fireDelay = 0.0f;
    float m_delayVariance = 0.1f;
    float m_launchPush = 0.0f;
    float m_spreadLimit = 1.0f;
    float m_angleLimit = 1.0f;
    int32_t m_shotsLeft = 0;
    float m_nextShot = 0.0f;
    gvector m_burstOffset;
    int32_t m_missiles = 0;
    int32_t m_maxAmmo = kMaxAmmoDefault;
    uint32_t m_missileType = kNoType;
    // Of the running burst; both counted, so a holder destroyed meanwhile is never touched.
    ItemRef m_burstItem;
    Object* m_burstHolder = nullptr;
    bool m_dualFire = false;
    bool m_simultaneous = true;
    bool m_sideToggle = false;
    bool m_homing = true;
    bool m_randomizeDelay = false;
    bool m_randomizeFirstDelay = false;

protected:
    MissileAddOn(const MissileAddOn& o);

private:
    void Remember(const ItemRef& item, Object* holder);
    void EndBurst();
    float GaussianTerm(float bound) const;
};
