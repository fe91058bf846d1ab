/*
 * Plays an object's four named sounds as it moves through its life in the world. The begin, end
 * and collision sounds are posted and released at once, while the loop stays referenced in
 * m_loopSound so that later ticks can move it. EnterWorld starts the loop, AfterTick refreshes it
 * after a local or remote tick, and LeaveWorld, the destructor or a parameter re-read gives it up
 * through DropLoopSound. The event, tick and parameter overrides run the OEObject version first.
 */
#include "oeobjects/stdsndobject.h"

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "zr/supervisor/sound/soundmixer.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"

namespace {

constexpr uint32_t kMovingFlag = 1;
constexpr uint32_t kRotatingFlag = 2;

bool IsZero(const gvector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Velocity and angular velocity with the flags that make the scene object extrapolate them.
void SetMotion(ZR3DSoundObject* sound, const gvector& velocity, const gvector& spin)
{
    sound->velocity = velocity;
    sound->angularvelocity = spin;
    // Both bits are cleared first because the loop passes through here every tick: one that has
    // come to rest must lose the bit set earlier.
    sound->flags &= ~(kMovingFlag | kRotatingFlag);
    if (!IsZero(velocity)) sound->flags |= kMovingFlag;
    if (!IsZero(spin)) sound->flags |= kRotatingFlag;
}

// Posting hands the sound to the supervisor's sound list (which holds its own reference and
// starts it); the creator's reference is dropped.
void PostAndDrop(ZR3DSoundObject* sound)
{
    sound->lastupdate = OENow();
    sound->Post(0);
    sound->Release();
}

}  // namespace

StdSndObject::StdSndObject(ParameterTable* params)
{
    ReadSoundNames(params);
}

StdSndObject::StdSndObject(const StdSndObject& other)
    : OEObject(other), beginSound(other.beginSound), endSound(other.endSound), loopSound(other.loopSound),
      collisionSound(other.collisionSound)
{
}

StdSndObject::~StdSndObject()
{
    DropLoopSound();
}

void StdSndObject::ReadSoundNames(ParameterTable* params)
{
    // Without a table all four names become null, which silences the object.
    beginSound = params ? params->GetParameter("SoundBegin") : nullptr;
    endSound = params ? params->GetParameter("SoundEnd") : nullptr;
    loopSound = params ? params->GetParameter("SoundLoop") : nullptr;
    collisionSound = params ? params->GetParameter("SoundCollision") : nullptr;
}

ZR3DSoundObject* StdSndObject::StartPlacedSound(const char* name)
{
    auto* sound = new ZR3DSoundObject(name);
    sound->position = position;
    sound->orientation = orientation;
    SetMotion(sound, velocity, angvelocity);
    sound->lastupdate = OENow();
    sound->Post(0);
    return sound;
}

void StdSndObject::DropLoopSound()
{
    // LeaveWorld and the destructor may both come here; the null test makes the second call do
    // nothing.
    if (!m_loopSound) return;
    // The inner sound is reached through the object, so it is stopped before the reference is
    // released.
    StopSound(m_loopSound->m_sound);
    m_loopSound->Unpost(0);
    m_loopSound->Release();
    m_loopSound = nullptr;
}

void StdSndObject::EnterWorld()
{
    OEObject::EnterWorld();
    // A signed difference: a state from the future counts as fresh.
    const int32_t age = static_cast<int32_t>(static_cast<uint32_t>(OENow()) - static_cast<uint32_t>(time));
    // The limit is inclusive: a state stamped 1000 still plays its begin sound at 1399 but not at
    // 1400. The loop below has no age limit.
    if (beginSound && age <= kBeginSoundMaxAgeMs) StartPlacedSound(beginSound)->Release();
    // A loop already held is kept, since overwriting the pointer would leak its reference.
    if (loopSound && !m_loopSound) m_loopSound = StartPlacedSound(loopSound);
}

void StdSndObject::LeaveWorld()
{
    OEObject::LeaveWorld();
    DropLoopSound();
    if (endSound) {
        auto* sound = new ZR3DSoundObject(endSound);
        sound->position = position;
        sound->orientation = orientation;
        PostAndDrop(sound);
    }
}

void StdSndObject::AfterTick()
{
    if (m_loopSound) {
        m_loopSound->position = prevPosition;
        m_loopSound->orientation = prevOrientation;
        SetMotion(m_loopSound, prevVelocity, prevAngVelocity);
        m_loopSound->lastupdate = OENow();
    }
    // The countdown may end below zero, which OnCollision treats like zero. With a step of 0.032
    // s, 0.5 s is used up at the 16th tick, at -0.012.
    if (m_collisionCooldown > 0.0f) {
        const ObjectEngine* engine = GetObjectEngine();
        m_collisionCooldown -= engine ? engine->GetStep() : 0.0f;
    }
}

void StdSndObject::UpdateLocal()
{
    OEObject::UpdateLocal();
    AfterTick();
}

void StdSndObject::UpdateRemote()
{
    OEObject::UpdateRemote();
    AfterTick();
}

void StdSndObject::OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point)
{
    OEObject::OnCollision(other, impact, second, normal, point);
    if (!collisionSound || m_collisionCooldown > 0.0f) return;
    auto* sound = new ZR3DSoundObject(collisionSound);
    sound->position = point;
    PostAndDrop(sound);
    m_collisionCooldown = kCollisionCooldown;
}

void StdSndObject::ReadParameters(ParameterTable* params)
{
    OEObject::ReadParameters(params);
    ReadSoundNames(params);
    // Only a loop that is already playing is restarted; otherwise the new names just wait for the
    // next event that uses them.
    if (!m_loopSound) return;
    DropLoopSound();
    if (loopSound) m_loopSound = StartPlacedSound(loopSound);
}
