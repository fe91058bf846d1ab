// StdWeapon: the base of every projectile-like object: a limited lifetime, a damage value
// with its type and battery drain, and the hit handling. On the weapon's own node a hit on a
// local object applies the damage (its Do code 10); a hit on another node's ship or mine is
// reported to the server, which decides.
//
// StdMissile: the unguided missile (class type 2) and the torpedo (class type 8). It flies
// straight, may carry a trail effect, and leaves its explosion at the contact point.
//
// Keys read here: "TimeOut", "DeathTimeOut", "Damage", "DamageType", "BatteryDrain"; the
// missile adds "EffectName", "Explosion" (default "LaserSparks") and "IsNetworkExplosion".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oeobjects/ship.h"
#include "oeobjects/stdobject.h"

class EncodeBuffer;
class FXEvent;
class ParameterTable;
class ZR3DObject;

// The damage of an amount split over the axes of a reference object for a weapon pointing
// along forward: each part is floor(cosine² × amount) with the opposite sign of its cosine,
// and what the floors leave of the amount goes to the third part.
gvector SplitDamage(const gvector& forward, const float* referenceRotation, float amount);

// The hit on an object of another node goes to the server when the damage heals, friendly
// fire is on, or the two nodes are not teammates.
bool MayReportHit(float amount, uint16_t victimNode, uint16_t sourceNode);

// The hit report (event code 23) to the server: time (ms), the victim's node and object ids
// and the id of the object that hit. False without an event sender.
bool SendHitReport(uint32_t timeMs, const Object* victim, uint16_t sourceObjectId);

// A copied scene object holds copies of the source's children: the copy of sourceChild (an
// effect the source owns, under the source's scene object) is taken out and deleted.
void DropCopiedChild(ZR3DObject* copyScene, const ZR3DObject* sourceChild);

class StdWeapon : public StdObject {
public:
    static constexpr uint8_t kHitEventCode = 23;
    static constexpr uint32_t kServerTarget = 0x80000000u;
    // Seconds left to a weapon whose hit on another node is not reported.
    static constexpr float kUnreportedLifetime = 0.001f;

    explicit StdWeapon(ParameterTable* params);
    StdWeapon(const StdWeapon& other) = default;

    Object* Clone() override { return new StdWeapon(*this); }
    void UpdateLocal() override;
    void UpdateRemote() override;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    // 9 (the damage for the record's source as the reference object), 73 (get the remaining
    // lifetime), 74 (set it); all answer 1.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    // The damage parts for the reference object.
    gvector DamageParts(Object* reference);
    // The record that a hit hands on: the parts for the reference object, sign, drain, type.
    DamageRecord MakeDamageRecord(Object* reference);

    float lifetime = 0.2f;       // remaining; 0 or below: no limit
    float deathTimeOut = 0.2f;  // the lifetime after a hit
    float damageAmount = 100.0f;
    int32_t damageType = 2;
    float batteryDrain = 0.0f;

private:
    void ReadWeaponKeys(ParameterTable* params);
};

class StdMissile : public StdWeapon {
public:
    static constexpr const char* kDefaultExplosion = "LaserSparks";
    static constexpr int32_t kTorpedoClass = 8;

    explicit StdMissile(ParameterTable* params);
    // The trail is not copied.
    StdMissile(const StdMissile& other);
    ~StdMissile() override;
    StdMissile& operator=(const StdMissile&) = delete;

    void SetState(const _object* s) override;
    Object* Clone() override { return new StdMissile(*this); }
    void WriteState(EncodeBuffer& buf) override;
    // A state with a number that is not finite is refused ("weird: " in the log).
    void ReadState(EncodeBuffer& buf) override;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    bool CanCollideWith(Object* other) override;
    // 26 (set the owner from an object), 27 (get the owner id); both answer 1.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    FXEvent* GetTrail() const { return m_trail; }

    const char* effectName = nullptr;  // points into the definition
    bool networkExplosion = false;
    uint32_t ownerId = 0;  // 0: none
    int32_t lastSendTime = 0;

private:
    void ReadMissileKeys(ParameterTable* params);
    void DropTrail();
    // The trail under the scene object (made empty when the missile has none); true when
    // the scene object had to be made.
    bool AttachTrail();
    // The explosion made here only (not announced) at the contact.
    void MakeLocalExplosion(const gvector& point, const gvector& normal);

    FXEvent* m_trail = nullptr;
};
