/*
 * Runs a beam lock from a four-state button. Trigger turns presses and releases into BeginLock and
 * EndLock; BeginLock checks target and range and takes references to holder and target, and Update
 * tests whether the lock can go on. m_locked and m_button are separate, because a lock can end
 * while the button is still held down. EndLock clears the lock, drops the objects and reports the
 * beam off.
 */
#include "addons/triggeraddon.h"

#include <cmath>
#include <cstring>

#include "oe/eventbaseclient.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "oeobjects/fence.h"
#include "oeobjects/ship.h"
#include "zr/collide/obbdistance.h"
#include "zr/encode/encodebuffer.h"
#include "zr/math/quaternion.h"

namespace {
constexpr int kDoTarget = 25;
constexpr int kDoEnergy = 18;
constexpr int kDoSetLifetime = 1;

void Drop(Object*& o, bool removeFromWorld)
{
    if (!o) return;
    // Leave the world before the release, which may give up the last reference and with it the
    // object.
    if (removeFromWorld && o->IsValid()) o->RemoveFromWorld();
    o->Release();
    o = nullptr;
}

gvector Muzzle(Object* holder, const float* mount)
{
    // The mount is an offset in the holder's own frame, so it is rotated before the holder's
    // position is added.
    return MatrixTimesColumn(holder->GetRotationMatrix(), gvector(mount[0], mount[1], mount[2])) + holder->position;
}
}  // namespace

float DistanceToMesh(Object* target, const gvector& point, gvector* closest)
{
    const bool mesh = target->shape.kind == kShapeOBBTree || target->shape.kind == kShapeLine;
    return OBBTreeClosestPoint(mesh ? target->shape.tree : nullptr, target->position, target->GetRotationMatrix(),
                               target->shape.meshscale, point, closest, 1e30f, nullptr);
}

TriggerAddOn::TriggerAddOn(const char* name, const AddOnDef& def) : AddOn(name, def)
{
    // Runs after the member initialisers, which would otherwise put the defaults back over the
    // values read.
    TriggerAddOn::ReadParameters(def);
}

// Copies no counted pointer, so a clone never releases a reference it did not take.
TriggerAddOn::TriggerAddOn(const TriggerAddOn& o)
    : AddOn(o),
      m_energyUsage(o.m_energyUsage),
      m_range2(o.m_range2),
      m_effectType(o.m_effectType),
      m_beamEffect(o.m_beamEffect),
      m_distanceExceeded(o.m_distanceExceeded),
      m_distanceFail(o.m_distanceFail),
      m_targetDisappeared(o.m_targetDisappeared),
      m_targetFail(o.m_targetFail)
{
}

TriggerAddOn::~TriggerAddOn()
{
    if (m_button == kUnlocking) m_button = kIdle;
    else if (m_button == kLocking) m_button = m_target ? kLockedReleased : kIdle;
    ReleaseAll();
}

void TriggerAddOn::ReleaseAll()
{
    Drop(m_holder, false);
    Drop(m_target, false);
    Drop(m_effect, false);
    Drop(m_beam, false);
}

void TriggerAddOn::ReadParameters(const AddOnDef& def)
{
    AddOn::ReadParameters(def);
    m_energyUsage = ReadAddOnFloat(def, "EnergyUsage", 0.0f);
    const float range = ReadAddOnFloat(def, "Range", -1.0f);
    // Kept squared to compare with DistanceToMesh without a root. Range 100 gives 10000; a missing
    // Range reads as -1 and gives 1.
    m_range2 = range * range;
    const char* effect = def.parameters.GetParameter("Effect");
    ObjectManager* om = GetShipServices().objects;
    m_effectType = effect && om ? om->ObjectNameToType(effect) : kNoType;
    // These strings are kept as bare pointers, so the storage behind them must outlive this add-on
    // and its clones.
    m_beamEffect = def.parameters.GetParameter("BeamEffect");
    m_distanceExceeded = def.parameters.GetParameter("DistanceExceededStr");
    m_distanceFail = def.parameters.GetParameter("DistanceFailStr");
    m_targetDisappeared = def.parameters.GetParameter("TargetDisappearedStr");
    m_targetFail = def.parameters.GetParameter("TargetFailStr");
}

void TriggerAddOn::SendBeamEvent(bool on, const Object* target) const { SendAddOnBeamEvent(m_itemId, on, target); }

void TriggerAddOn::PlaceEffect(Object* effect) const
{
    const gvector muzzle = Muzzle(m_holder, m_mount);
    gvector d = m_beam->position - muzzle;
    const float l2 = LengthSquared(d);
    // A beam object sitting on the muzzle gives no direction; the zero vector then avoids a
    // division by zero.
    d = l2 < 1e-6f ? gvector() : d * (1.0f / std::sqrt(l2));
    effect->position = muzzle;
    ShortestArcQuaternion(effect->orientation, gvector(0.0f, 0.0f, 1.0f), d);
    effect->InvalidateCaches();
}

void TriggerAddOn::Trigger(int phase, ItemRef, Object* holder)
{
    switch (phase) {
    case kAddOnFire:
        // The state moves to kLocking even if BeginLock then refuses. A full cycle is press,
        // kLocking; release, kLockedReleased; press, kUnlocking; release, kIdle.
        if (!m_locked && m_button == kIdle) {
            m_button = kLocking;
            BeginLock(holder);
        } else if (m_button == kLockedReleased) {
            m_button = kUnlocking;
            EndLock();
        }
        break;
    case kAddOnRelease:
        // A refused lock leaves m_target null, so the release returns to idle and the next press
        // tries again.
        if (m_button == kUnlocking) m_button = kIdle;
        else if (m_button == kLocking) m_button = m_target ? kLockedReleased : kIdle;
        break;
    case kAddOnCancelLock:
        if (m_locked) {
            // If the locking press is still held, kUnlocking waits for its release; until then a
            // further press event starts no lock.
            m_button = m_button == kLocking ? kUnlocking : kIdle;
            EndLock();
        }
        break;
    case kAddOnShowLock: {
        // PlaceEffect reads both m_holder and m_beam, so a lock without a beam object shows no
        // effect.
        if (!m_locked || m_effectType == kNoType || !m_beam || !m_holder) break;
        _object state;
        uint32_t id = 0;
        if (ObjectEngine* engine = GetObjectEngine()) {
            engine->AssignObjectID(id, m_holder);
            state.time = engine->GetTime();
        }
        state.SetID(id);
        state.type = m_effectType;
        ObjectManager* om = GetShipServices().objects;
        Object* effect = om ? om->CreateObject(&state) : nullptr;
        if (!effect) break;
        PlaceEffect(effect);
        int32_t forever = -1;
        effect->DoCmd(kDoSetLifetime, &forever);
        effect->AddToWorld(true);
        effect->dynamic = true;
        Drop(m_effect, true);  // a second effect replaces the first
        m_effect = effect;     // the creation reference
        break;
    }
    default:
        break;
    }
}

void TriggerAddOn::BeginLock(Object* holder)
{
    if (m_locked || m_itemId == 0 || !holder) return;
    Object* target = nullptr;
    holder->DoCmd(kDoTarget, &target);
    if (!target || !target->IsValid()) {
        AddOnMessage(m_targetFail);
        return;
    }
    gvector closest = target->position;
    const float d = DistanceToMesh(target, holder->position, &closest);
    // Strict here, while Update ends the lock only above m_range2: with Range 100, a squared
    // distance of 10000 cannot start a lock but does keep one.
    if (m_range2 > d) {
        holder->AddRef();
        m_holder = holder;
        m_locked = 1;
        SendBeamEvent(true, target);
        target->AddRef();
        m_target = target;
        ObjectManager* om = GetShipServices().objects;
        if (m_beamEffect && om)
            m_beam = CreateBeamObject(*om, m_beamEffect, closest, gvector(m_mount[0], m_mount[1], m_mount[2]), holder,
                                      nullptr);
    } else {
        AddOnMessage(target->IsValid() ? m_distanceFail : m_targetFail);
    }
}

void TriggerAddOn::LetGo(const char* text)
{
    AddOnMessage(text);
    m_button = kIdle;
    EndLock();
}

void TriggerAddOn::Update(float t)
{
    if (!m_locked || !m_holder) return;
    // A vanished holder ends the lock without a text; a lost target or an exceeded range goes
    // through LetGo, which reports it.
    if (!m_holder->IsValid()) {
        m_button = kIdle;
        EndLock();
        return;
    }
    if (!m_target || !m_target->IsValid()) {
        LetGo(m_targetDisappeared);
        return;
    }
    if (DistanceToMesh(m_target, m_holder->position, nullptr) > m_range2) {
        LetGo(m_distanceExceeded);
        return;
    }
    if (m_effect && m_beam) PlaceEffect(m_effect);
    // Usage is per second: EnergyUsage 20 over 0.05 seconds gives 1. A zero result from the holder
    // ends the lock.
    float amount = t * m_energyUsage;
    if (!m_holder->DoCmd(kDoEnergy, &amount)) LetGo(nullptr);
}

void TriggerAddOn::EndLock()
{
    if (!m_locked) return;
    // Once this is cleared, a repeated EndLock returns at once, so the off event goes out at most
    // once per lock.
    m_locked = 0;
    Drop(m_holder, false);
    Drop(m_target, false);
    Drop(m_effect, true);
    Drop(m_beam, true);
    if (m_itemId != 0) SendBeamEvent(false, nullptr);
}

float TriggerAddOn::GetProperty(int code)
{
    if (code == kAddOnAmmo) return -1.0f;
    if (code == kAddOnLockedOn) return m_locked ? 1.0f : 0.0f;
    return BaseProperty(code);
}

void TriggerAddOn::SetProperty(int code, const void*)
{
    if (code == kAddOnReset) {
        m_button = kIdle;
        EndLock();
    }
}
