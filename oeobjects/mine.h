// StdMine: a mine. Dropped with a velocity, it brakes to a stop over "TimeToStop" seconds,
// arms after "setuptime" seconds, tracks the nearest hostile ship inside its proximity radius
// and explodes on the tick after that ship's closest approach, on a hostile contact, or when
// damaged. The explosion carries the owner's character id.
//
// WeaponMine: a mine with a weapon add-on and a power cell. It fires its weapon at the
// tracked ship while the power cell pays, and explodes when it cannot.
//
// Keys read here: "proximity", "TimeToStop", "setuptime"; the weapon mine adds "weapon" and
// "powercell".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oeobjects/weapon.h"

class AddOn;
class EncodeBuffer;
class ParameterTable;

// The process-wide mine tuning (OE.SetMineInfo): a new mine prototype's bounding radius is
// the factor times its "proximity", never below the minimum.
struct MineTuning {
    float radiusFactor = 1.5f;
    float minimumRadius = 50.0f;
};
MineTuning& GetMineTuning();

class StdMine : public StdWeapon {
public:
    static constexpr float kFixedRadiusFactor = 1.5f;
    static constexpr float kFixedMinimumRadius = 50.0f;

    explicit StdMine(ParameterTable* params);
    // The copy has no candidates and no owner.
    StdMine(const StdMine& other);
    ~StdMine() override;
    StdMine& operator=(const StdMine&) = delete;

    void SetState(const _object* s) override;
    Object* Clone() override { return new StdMine(*this); }
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    void WriteState(EncodeBuffer& buf) override;
    // A state with a number that is not finite is refused ("weird: " in the log).
    void ReadState(EncodeBuffer& buf) override;
    void OnProximity(Object* other, float distance2) override;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    bool CanCollideWith(Object* other) override;
    // 10 (damage), 107-112 (owner character, group and node ids: set / get), 119 / 120 (get /
    // set the hidden-from-radar flag); the rest goes to StdWeapon.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    // The nearest hostile of this tick changed.
    virtual void OnTargetChanged(float best2, Object* candidate);
    // The candidate moves away or is no longer reported: a plain mine detonates.
    virtual void OnTargetReceding();

    bool IsHostile(Object* other);
    // Releases the candidate, explodes with the owner's character id and keeps the id of
    // the explosion object.
    void Detonate();

    Object* GetCandidate() const { return m_candidate; }
    float GetBest() const { return m_best; }

    float proximity2 = 0.0f;
    float timeToStop = 1.0f;
    float setupTime = 1.0f;
    float stopTimer = 0.0f;
    gvector dropVelocity;
    float armTimer = 1.0f;
    uint32_t ownerCharId = 0;
    uint32_t ownerGroupId = 0;
    uint16_t ownerNodeId = 0;
    uint16_t explosionObjectId = 0;
    int32_t hiddenFromRadar = 0;

protected:
    void ReleaseCandidates();
    void SetCandidate(Object* candidate, float best2);
    void DropInvalidCandidate();
    void ReadOwnerTail(EncodeBuffer& buf);
    void ReadMineKeys(ParameterTable* params, float factor, float minimum);

    Object* m_candidate = nullptr;
    float m_best = 0.0f;
    Object* m_prevCandidate = nullptr;
    float m_prevBest = 0.0f;
};

class WeaponMine : public StdMine {
public:
    explicit WeaponMine(ParameterTable* params);
    // Clones of the weapon and the power cell, and a new aim object.
    WeaponMine(const WeaponMine& other);
    ~WeaponMine() override;
    WeaponMine& operator=(const WeaponMine&) = delete;

    Object* Clone() override { return new WeaponMine(*this); }
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    void WriteState(EncodeBuffer& buf) override;
    void ReadState(EncodeBuffer& buf) override;
    // 25 (the weapon's target), 18 (a power request); the rest goes to StdMine.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;
    void OnTargetChanged(float best2, Object* candidate) override;
    void OnTargetReceding() override {}

    AddOn* GetWeapon() const { return m_weapon; }
    AddOn* GetPowerCell() const { return m_powerCell; }

private:
    void MakeAddOns(ParameterTable* params);
    void ReleaseAddOns();
    void ApplyRadius();
    void Step();

    const char* m_weaponName = nullptr;     // points into the definition
    const char* m_powerCellName = nullptr;  // points into the definition
    AddOn* m_weapon = nullptr;
    AddOn* m_powerCell = nullptr;
    Object* m_aim = nullptr;
};
