// StdSndObject: the game object with the four sounds of its definition: a one-shot when it
// enters the world ("SoundBegin"), a loop while it is in the world ("SoundLoop"), a one-shot
// when it leaves ("SoundEnd") and a one-shot at the contact point of a collision
// ("SoundCollision"), at most one every half second.
#pragma once

#include "oe/oeobject.h"

class ParameterTable;
class ZR3DSoundObject;

class StdSndObject : public OEObject {
public:
    // Seconds of silence after a collision sound.
    static constexpr float kCollisionCooldown = 0.5f;
    // The begin sound plays only for a state at most this much older than the engine time.
    static constexpr int32_t kBeginSoundMaxAgeMs = 399;

    explicit StdSndObject(ParameterTable* params);
    // Copies the networked part and the four names; no loop sound, no cooldown.
    StdSndObject(const StdSndObject& other);
    // Stops, unposts and releases a loop sound still held.
    ~StdSndObject() override;
    StdSndObject& operator=(const StdSndObject&) = delete;

    Object* Clone() override { return new StdSndObject(*this); }
    void EnterWorld() override;
    void LeaveWorld() override;
    void UpdateLocal() override;
    void UpdateRemote() override;
    void OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point) override;
    // Re-reads the names; a playing loop restarts with the new loop sound (or stops).
    void ReadParameters(ParameterTable* params) override;

    ZR3DSoundObject* GetLoopSound() const { return m_loopSound; }
    float GetCollisionCooldown() const { return m_collisionCooldown; }

    // The names point into the definition's parameter table (null when the key is absent).
    const char* beginSound = nullptr;
    const char* endSound = nullptr;
    const char* loopSound = nullptr;
    const char* collisionSound = nullptr;

private:
    void ReadSoundNames(ParameterTable* params);
    // A new sound object of the name at the object's current place and motion, posted; the
    // caller's reference is returned.
    ZR3DSoundObject* StartPlacedSound(const char* name);
    // Releases the loop sound (stopped and unposted first).
    void DropLoopSound();
    // The loop follows the start of the tick; the cooldown counts down.
    void AfterTick();

    ZR3DSoundObject* m_loopSound = nullptr;
    float m_collisionCooldown = 0.0f;
};
