// Kind 6: the locking beam. A press locks onto the holder's target when the target's mesh is
// within range, tells the server (beam event 9), puts a beam object between ship and target,
// and keeps the lock while energy lasts and the target stays in range; losing it is reported
// with the configured texts. Property 1 reads -1 (unlimited), 28 whether it is locked.
#pragma once

#include <cstdint>

#include "addons/addon.h"
#include "zr/math/gvector.h"

class TriggerAddOn : public AddOn {
public:
    static constexpr uint8_t kBeamEvent = kAddOnBeamEvent;
    static constexpr uint32_t kNoType = 0xffff;
    // The button states.
    enum : int32_t { kIdle = 0, kLocking = 1, kLockedReleased = 2, kUnlocking = 3 };

    TriggerAddOn(const char* name, const AddOnDef& def);
    ~TriggerAddOn() override;

    AddOn* Clone() override { return new TriggerAddOn(*this); }
    void ReadParameters(const AddOnDef& def) override;
    void Trigger(int phase, ItemRef item, Object* holder) override;
    void Update(float seconds) override;
    float GetProperty(int code) override;
    void SetProperty(int code, const void* value) override;

    void BeginLock(Object* holder);
    void EndLock();

    float m_energyUsage = 0.0f;
    float m_range2 = 1.0f;
    uint32_t m_effectType = kNoType;
    const char* m_beamEffect = nullptr;
    const char* m_distanceExceeded = nullptr;
    const char* m_distanceFail = nullptr;
    const char* m_targetDisappeared = nullptr;
    const char* m_targetFail = nullptr;
    int32_t m_locked = 0;
    Object* m_holder = nullptr;  // counted
    Object* m_target = nullptr;  // counted
    Object* m_effect = nullptr;  // counted
    Object* m_beam = nullptr;    // counted
    int32_t m_button = kIdle;

protected:
    // Parameters only: unlocked, no objects.
    TriggerAddOn(const TriggerAddOn& o);

private:
    void SendBeamEvent(bool on, const Object* target) const;
    // The muzzle of the holder and the orientation from it towards the beam object.
    void PlaceEffect(Object* effect) const;
    void LetGo(const char* text);
    void ReleaseAll();
};

// The squared distance from point to the object's mesh (its OBB tree for shape kinds 1 and 2,
// else its position), and the closest point.
float DistanceToMesh(Object* target, const gvector& point, gvector* closest);
