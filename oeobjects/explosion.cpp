/*
 * Applies a detonation's effect, sound, push and damage, timed by passCounter. ReadKeys sets the
 * strengths and EnterWorld starts the effect and the sound. Each update runs Tick, which counts
 * down, and OnProximity acts on a neighbour only while the counter is 1. The nodes of the
 * explosion and of the victim decide between a push, a damage command and a hit report. SendDamage
 * sends no amount, only the explosion as source; command 9 has DamageFor work the amount out.
 */
#include "oeobjects/explosion.h"

#include <algorithm>
#include <cmath>

#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/defkeys.h"
#include "oeobjects/weapon.h"
#include "zr/collide/obbdistance.h"
#include "zr/fx/fxevent.h"
#include "zr/supervisor/sound/zr3dsoundobject.h"

namespace {

constexpr float kNoBound = 1e30f;

bool IsLocal(uint16_t node)
{
    const ObjectEngine* engine = GetObjectEngine();
    return engine && engine->IsLocalNode(node);
}

// The classes that another node's explosion still sends damage to; other local objects it only
// pushes.
bool IsMine(const Object* o) { return o->classType == 4 || o->classType == 5; }

}  // namespace

StdExplosion::StdExplosion(ParameterTable* params)
{
    dynamic = false;
    ReadKeys(params);
}

// m_effect stays null in the copy, so two explosions never delete the same effect. passCounter
// comes from the original, so one without force and damage yields copies that start at 0.
StdExplosion::StdExplosion(const StdExplosion& other)
    : OEObject(other),
      radius(other.radius),
      radius2(other.radius2),
      damageAmount(other.damageAmount),
      damageType(other.damageType),
      batteryDrain(other.batteryDrain),
      selfDamage(other.selfDamage),
      force(other.force),
      soundName(other.soundName),
      effectName(other.effectName),
      passCounter(other.passCounter),
      ownerCharacter(other.ownerCharacter),
      sourceObject(other.sourceObject)
{
    shape = other.shape;  // the bounding radius; no collision shape
}

StdExplosion::~StdExplosion() { DropEffect(); }

void StdExplosion::ReadKeys(ParameterTable* params)
{
    radius = ReadDefFloat(params, "areaeffectradius", 1.0f);
    damageAmount = ReadDefFloat(params, "Damage", 0.0f);
    damageType = static_cast<int32_t>(ReadDefLong(params, "DamageType", 1));
    batteryDrain = ReadDefFloat(params, "BatteryDrain", 0.0f);
    selfDamage = ReadDefFloat(params, "SelfDamagePercent", 0.0f) / 100.0f;
    force = ReadDefFloat(params, "Force", 0.0f);
    soundName = params ? params->GetParameter("SoundBegin") : nullptr;
    effectName = params ? params->GetParameter("ExplosionVisualType") : nullptr;

    // A radius of 0.2 would give 0.04 and is raised to 0.1, so the divisions by radius2 never meet
    // zero.
    radius2 = std::max(kMinRadius2, radius * radius);
    shape.radius = radius;
    shape.radius2 = radius2;
    shape.kind = kShapeNone;
    if (force == 0.0f && damageAmount == 0.0f) {
        passCounter = 0;
        proximity = false;
    } else {
        proximity = true;
    }
}

void StdExplosion::ReadParameters(ParameterTable* params)
{
    OEObject::ReadParameters(params);
    ReadKeys(params);
}

void StdExplosion::SetState(const _object* s) { OEObject::SetState(s); }

void StdExplosion::DropEffect()
{
    if (!m_effect) return;
    if (m_effect->m_post != -1) m_effect->Unpost(m_effect->m_post);
    delete m_effect;
    m_effect = nullptr;
}

void StdExplosion::EnterWorld()
{
    OEObject::EnterWorld();
    // Both are cleared on entry, so commands 107 and 113 have to come afterwards to last.
    ownerCharacter = 0;
    sourceObject = 0;
    if (effectName) {
        DropEffect();
        m_effect = new FXEvent(effectName, 1.0f, 0.0f);
        m_effect->position = position;
        m_effect->orientation = orientation;
        m_effect->Post(0);
    }
    if (soundName) {
        auto* sound = new ZR3DSoundObject(soundName);
        sound->position = position;
        sound->lastupdate = OENow();
        sound->Post(0);
        sound->Release();  // the scene keeps it until it ends
    }
}

void StdExplosion::LeaveWorld()
{
    OEObject::LeaveWorld();
    if (m_effect && m_effect->m_post != -1) m_effect->Unpost(m_effect->m_post);
}

bool StdExplosion::Tick()
{
    // From the starting 2 the first tick gives 1, which opens the area effect, and the second
    // gives 0, which ends it. A counter of -1 is left alone and never reaches 1.
    if (passCounter > 0) --passCounter;
    if (!m_effect) return true;
    m_effect->position = position;
    m_effect->orientation = orientation;
    return m_effect->finished != 0;
}

void StdExplosion::UpdateLocal()
{
    OEObject::UpdateLocal();
    const bool effectDone = Tick();
    // Waits for both the effect and the area pass, so neither is cut short.
    if (effectDone && passCounter == 0 && IsValid()) RemoveFromWorld();
}

void StdExplosion::UpdateRemote()
{
    OEObject::UpdateRemote();
    Tick();
    // A networked explosion is not removed here, even when its effect has finished.
    if (networked || !IsValid()) return;
    if ((!m_effect && passCounter == 0) || (m_effect && m_effect->finished && passCounter <= 0)) RemoveFromWorld();
}

float StdExplosion::DistanceTo(Object* victim, gvector* closest)
{
    *closest = victim->position;
    if (victim->shape.kind != kShapeOBBTree) return LengthSquared(victim->position - position);
    return OBBTreeClosestPoint(victim->shape.tree, victim->position, victim->GetRotationMatrix(),
                               victim->shape.meshscale, position, closest, kNoBound, nullptr);
}

// At half the radius three quarters remain: a squared distance of 25 with radius2 100 gives 0.75.
float StdExplosion::FallOff(float distance2) const { return std::clamp(1.0f - distance2 / radius2, 0.0f, 1.0f); }

void StdExplosion::Push(Object* other, const gvector& closest, float k)
{
    if (force == 0.0f || other->shape.kind != kShapeOBBTree) return;
    gvector direction = closest - position;
    const float l2 = LengthSquared(direction);
    // Closer than 0.1 the direction to the nearest point is unreliable, so the one to the victim's
    // centre is used. If that coincides too, the direction is zero and no push results.
    if (l2 >= 0.01f) {
        direction = direction * (1.0f / std::sqrt(l2));
    } else {
        direction = other->position - position;
        const float c2 = LengthSquared(direction);
        direction = c2 < 1e-12f ? gvector() : direction * (1.0f / std::sqrt(c2));
    }
    other->ApplyForceAtPoint(direction * (force * k), closest);
}

void StdExplosion::SendDamage(Object* other, int32_t sign)
{
    DamageRecord record;
    record.source = this;
    record.vector = gvector(0.0f, 0.0f, 1.0f);
    record.sign = sign;
    record.batteryDrain = batteryDrain;
    record.type = damageType;
    other->DoCmd(10, &record);
}

void StdExplosion::OnProximity(Object* other, float distance2)
{
    if (passCounter != 1 || !other) return;
    gvector closest = other->position;
    float d2 = distance2;
    // For a mesh the distance is measured again to its nearest point, so a large object can be hit
    // though its centre lies outside the radius.
    if (other->shape.kind == kShapeOBBTree) d2 = DistanceTo(other, &closest);
    if (d2 > radius2) return;
    const float k = 1.0f - d2 / radius2;

    const bool ownExplosion = IsLocal(nodeid);
    const bool localVictim = IsLocal(other->nodeid);
    if (!ownExplosion && localVictim) {
        if (force == 0.0f || other->shape.kind != kShapeOBBTree) return;
        Push(other, closest, k);
        if (IsMine(other)) SendDamage(other, 1);
        return;
    }
    // This case has to come before the test for a local victim below, which would return for
    // another node's ship.
    if (other->classType == 1 && !localVictim && ownExplosion) {
        if (GetEventClient() && MayReportHit(damageAmount, other->nodeid, nodeid))
            SendHitReport(static_cast<uint32_t>(OENow()), other, objectid);
        return;
    }
    if (!localVictim) return;
    Push(other, closest, k);
    if (other->classType == 1) {
        // The server decides the damage to ships.
        SendHitReport(static_cast<uint32_t>(OENow()), other, objectid);
        return;
    }
    SendDamage(other, damageAmount < 0.0f ? -1 : 1);
}

DamageRecord StdExplosion::DamageFor(Object* victim)
{
    DamageRecord record;
    record.source = victim;
    gvector closest;
    const float d2 = DistanceTo(victim, &closest);
    // Only the squares of the components are used later, so it does not matter that the two cases
    // point in opposite senses.
    gvector u = victim->shape.kind == kShapeOBBTree ? closest - victim->position : victim->position - position;
    const float u2 = LengthSquared(u);
    u = u2 >= 1e-5f ? u * (1.0f / std::sqrt(u2)) : gvector(0.0f, 0.0f, 1.0f);
    const float* r = victim->GetRotationMatrix();
    auto dot = [&u](const float* row) { return row[0] * u.x + row[1] * u.y + row[2] * u.z; };
    // The squared components of a unit vector add up to 1, so they split the damage over the
    // victim's axes: (0.6, 0, 0.8) gives 0.36, 0 and 0.64. With k 0.5 and amount 100 the vector is
    // 18, 0 and 32.
    gvector parts(dot(r) * dot(r), dot(r + 3) * dot(r + 3), dot(r + 6) * dot(r + 6));
    const float k = FallOff(d2);
    float amount = damageAmount;
    uint32_t hitPoints = 0;
    // A victim of the explosion's own node takes a share of its hit points instead: 400 points at
    // 0.25 make 100. If command 6 goes unanswered, the plain damage stays.
    if (victim->nodeid == nodeid && selfDamage != 0.0f && victim->DoCmd(6, &hitPoints))
        amount = static_cast<float>(hitPoints) * selfDamage;
    record.vector = parts * (k * amount);
    record.sign = damageAmount < 0.0f ? -1 : 1;
    record.batteryDrain = batteryDrain;
    record.type = damageType;
    return record;
}

int32_t StdExplosion::Do(uint32_t code, va_list args)
{
    switch (code) {
    case 1:
        passCounter = -1;
        return 1;
    case 9: {
        auto* record = va_arg(args, DamageRecord*);
        // The record comes in with the victim as its source and is overwritten whole.
        if (record && record->source) *record = DamageFor(record->source);
        return 1;
    }
    case 81:
        // This affects only later entries into the world; an effect already made plays on.
        effectName = nullptr;
        soundName = nullptr;
        return 1;
    case 107: {
        auto* in = va_arg(args, uint32_t*);
        if (in) ownerCharacter = *in;
        return 1;
    }
    case 108: {
        auto* out = va_arg(args, uint32_t*);
        if (out) *out = ownerCharacter;
        return 1;
    }
    case 113: {
        auto* in = va_arg(args, uint16_t*);
        if (in) sourceObject = *in;
        return 1;
    }
    case 114: {
        auto* out = va_arg(args, uint16_t*);
        if (out) *out = sourceObject;
        return 1;
    }
    default:
        return OEObject::Do(code, args);
    }
}
