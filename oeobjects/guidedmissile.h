// UberMissile: the guided missile (class type 3). It flies at a fixed speed along its own
// forward axis, starts with its launcher's velocity and lets that share fade, turns toward a
// locked target at a limited rate aiming at the intercept point, takes targets only inside its
// radar cone, and goes off by proximity at the closest approach to the nearest ship of another
// node, never within the lock-out distance of its launcher. Remote copies steer as well.
//
// Keys (after the weapon's): "ThrustOffset" (1), "LockoutDistance" (0), "proximity" (none),
// "MaxSpeed" (50), "SpinConst" (the turn limit is 0.3 x its value; 0.75 without it),
// "RadarFOV" (a half angle in radians; all directions without it), "Exhaust".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oeobjects/weapon.h"

class EncodeBuffer;
class FXEvent;
class ParameterTable;

class UberMissile : public StdWeapon {
public:
    // The turn limit without "SpinConst", and the factor applied to a given one.
    static constexpr float kDefaultTurnLimit = 0.75f;
    static constexpr float kSpinFactor = 0.3f;
    // Seconds between forced updates while pursuing a target.
    static constexpr float kForcedUpdateInterval = 4.0f;

    explicit UberMissile(ParameterTable* params);
    // The parameters, owner id, proximity values and launch weight; no target, owner or
    // exhaust, both flags clear.
    UberMissile(const UberMissile& other);
    ~UberMissile() override;
    UberMissile& operator=(const UberMissile&) = delete;

    void SetState(const _object* s) override;
    Object* Clone() override { return new UberMissile(*this); }
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    void WriteState(EncodeBuffer& buf) override;
    // A state with a number that is not finite is refused ("weird: " in the log).
    void ReadState(EncodeBuffer& buf) override;
    // The proximity fuse.
    void OnProximity(Object* other, float distance2) override;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    // 23 (set the target, locking it when given), 25 (get the target), 26 (set the owner),
    // 27 (get the owner id); all answer 1. Others go to the weapon.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    // The steering of one step (run first by both updates).
    void Guide();

    Object* GetTarget() const { return m_target; }
    Object* GetOwner() const { return m_owner; }
    FXEvent* GetExhaust() const { return m_exhaust; }

    float exhaustOffset = 1.0f;
    float lockout2 = 0.0f;
    float proximity2 = -1.0f;  // -1: no proximity fuse
    float best2 = -1.0f;
    float speed = 50.0f;
    float turnLimit = kDefaultTurnLimit;
    float fovCos = -1.0f;  // -1: all directions
    const char* exhaustName = nullptr;  // points into the definition
    int32_t guidanceTime = 0;  // engine ms
    bool guidanceActive = false;
    bool targetLocked = false;
    uint32_t ownerId = 0;  // 0: none
    gvector launchVelocity;
    float launchWeight = 1.0f;
    float forcedUpdate = 0.0f;

private:
    void ReadUberKeys(ParameterTable* params);
    // Replaces the target (counted); the lock flag is not touched.
    void HoldTarget(Object* target);
    void DropExhaust();
    // The bounding radius of a proximity fuse, after the step.
    void KeepProximityRadius();

    Object* m_target = nullptr;
    Object* m_owner = nullptr;
    FXEvent* m_exhaust = nullptr;
};
