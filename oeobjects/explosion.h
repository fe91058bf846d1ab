// StdExplosion: what a detonation leaves behind. It shows an effect and plays a sound where it
// is, and for one collision pass it pushes and damages the objects within its radius with a
// linear fall-off (1 - d²/R²). On its own node it reports hits on other nodes' ships to the
// server; an explosion of another node only pushes local objects and sets off local mines.
// It has no mesh and no collision shape, and never moves by force.
//
// Keys: "areaeffectradius" (1), "Damage" (0), "DamageType" (1), "BatteryDrain" (0),
// "SelfDamagePercent" (0), "Force" (0), "SoundBegin", "ExplosionVisualType".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "oe/oeobject.h"
#include "oeobjects/ship.h"

class FXEvent;
class ParameterTable;

class StdExplosion : public OEObject {
public:
    // The smallest squared radius of the area effect.
    static constexpr float kMinRadius2 = 0.1f;

    explicit StdExplosion(ParameterTable* params);
    // Everything but the effect.
    StdExplosion(const StdExplosion& other);
    ~StdExplosion() override;
    StdExplosion& operator=(const StdExplosion&) = delete;

    void SetState(const _object* s) override;
    Object* Clone() override { return new StdExplosion(*this); }
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    // The area effect, in the one pass that finds the pass counter at 1.
    void OnProximity(Object* other, float distance2) override;
    // 1 (never run the area effect nor remove itself), 9 (the damage for the record's source
    // as the victim), 81 (forget the effect and the sound), 107/108 (set/get the owner
    // character id), 113/114 (set/get the source object id); others: not handled.
    int32_t Do(uint32_t code, va_list args) override;
    void ReadParameters(ParameterTable* params) override;

    // The squared distance from the explosion to the victim, to the closest point of its
    // mesh for an OBB-tree shape (written to closest; the victim's position otherwise).
    float DistanceTo(Object* victim, gvector* closest);
    // The fall-off for a squared distance: 1 - d²/R², clamped to [0, 1].
    float FallOff(float distance2) const;
    // What a damage query answers for the victim.
    DamageRecord DamageFor(Object* victim);

    FXEvent* GetEffect() const { return m_effect; }

    float radius = 1.0f;
    float radius2 = 1.0f;  // at least kMinRadius2
    float damageAmount = 0.0f;
    int32_t damageType = 1;
    float batteryDrain = 0.0f;
    float selfDamage = 0.0f;  // a fraction
    float force = 0.0f;
    const char* soundName = nullptr;   // points into the definition
    const char* effectName = nullptr;  // points into the definition
    int32_t passCounter = 2;
    uint32_t ownerCharacter = 0;
    uint16_t sourceObject = 0;

private:
    void ReadKeys(ParameterTable* params);
    // One tick: the counter, the effect follows; true when the effect is absent or finished.
    bool Tick();
    void Push(Object* other, const gvector& closest, float k);
    void SendDamage(Object* other, int32_t sign);
    void DropEffect();

    FXEvent* m_effect = nullptr;
};
