/*
 * Launches missile objects from a ship, one step per trigger or as a timed burst that runs on by
 * itself. Trigger starts a burst through FireSequence, which remembers the item and holder; Update
 * then calls FireSequence again when m_nextShot runs out. FireSequence checks ammo, timing and
 * energy, and Launch builds the missile and restarts both timers. The burst owns a reference on
 * its holder, swapped only in Remember; the destructor drops the last one.
 */
#include "addons/missileaddon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oeobjects/ship.h"
#include "zr/kernel/zrlog.h"
#include "zr/math/quaternion.h"
#include "zr/math/vecmath.h"
#include "zr/utils/zrrandom.h"

namespace {
constexpr unsigned kOutOfMissilesMsg = 88;
constexpr unsigned kBadMissileMsg = 89;
constexpr int kDoSetTarget = 23;
constexpr int kDoTarget = 25;
constexpr int kDoSetLauncher = 26;

// "true"-keyed flags: set by "true", cleared by any other text, kept when missing.
void TrueFlag(const AddOnDef& def, const char* key, bool& flag)
{
    if (const char* v = def.parameters.GetParameter(key)) flag = std::strcmp(v, "true") == 0;
}
// "false"-keyed flags: cleared by "false", kept otherwise.
void FalseFlag(const AddOnDef& def, const char* key, bool& flag)
{
    if (const char* v = def.parameters.GetParameter(key))
        if (std::strcmp(v, "false") == 0) flag = false;
}

gvector Rotate(const quaternion& q, const gvector& v)
{
    float m[9];
    QuaternionToMatrix3x3(m, q);
    return MatrixTimesColumn(m, v);
}
}  // namespace

MissileAddOn::MissileAddOn(const char* name, const AddOnDef& def) : AddOn(name, def)
{
    MissileAddOn::ReadParameters(def);
}

// Written out by hand to leave out m_shotsLeft, m_burstItem and m_burstHolder: a clone starts with
// no burst running, and copying the raw holder pointer without a reference would release it twice.
// A new setting must be added to this list or clones lose it.
MissileAddOn::MissileAddOn(const MissileAddOn& o)
    : AddOn(o),
      m_energyUsage(o.m_energyUsage),
      m_delay(o.m_delay),
      m_reload(o.m_reload),
      m_burstNumber(o.m_burstNumber),
      m_burstDelay(o.m_burstDelay),
      m_fireDelay(o.m_fireDelay),
      m_delayVariance(o.m_delayVariance),
      m_launchPush(o.m_launchPush),
      m_spreadLimit(o.m_spreadLimit),
      m_angleLimit(o.m_angleLimit),
      m_nextShot(o.m_nextShot),
      m_burstOffset(o.m_burstOffset),
      m_missiles(o.m_missiles),
      m_maxAmmo(o.m_maxAmmo),
      m_missileType(o.m_missileType),
      m_dualFire(o.m_dualFire),
      m_simultaneous(o.m_simultaneous),
      m_sideToggle(o.m_sideToggle),
      m_homing(o.m_homing),
      m_randomizeDelay(o.m_randomizeDelay),
      m_randomizeFirstDelay(o.m_randomizeFirstDelay)
{
}

MissileAddOn::~MissileAddOn() { Remember(ItemRef(), nullptr); }

void MissileAddOn::Remember(const ItemRef& item, Object* holder)
{
    m_burstItem = item;
    // The new reference is taken before the old one is dropped, so remembering the same holder
    // again cannot destroy it in between.
    if (holder) holder->AddRef();
    if (m_burstHolder) m_burstHolder->Release();
    m_burstHolder = holder;
}

void MissileAddOn::EndBurst()
{
    m_shotsLeft = 0;
    Remember(ItemRef(), nullptr);
}

float MissileAddOn::GaussianTerm(float bound) const
{
    const float g = static_cast<float>(RandomGaussian()) * m_delayVariance;
    // A term beyond half the bound is dropped to 0, not clamped. For a bound of 0.1 the result
    // stays within 0.05 either way, so the delay lies between 0.05 and 0.15.
    return std::fabs(g) <= bound * 0.5f ? g : 0.0f;
}

void MissileAddOn::ReadParameters(const AddOnDef& def)
{
    AddOn::ReadParameters(def);
    m_energyUsage = ReadAddOnFloat(def, "EnergyUsage", 0.0f);
    m_delay = ReadAddOnFloat(def, "Delay", 1.5f);
    m_burstNumber = ReadAddOnInt(def, "BurstNumber", 0);
    m_burstDelay = ReadAddOnFloat(def, "BurstDelay", 0.1f);
    m_fireDelay = ReadAddOnFloat(def, "FireDelay", 0.0f);
    m_delayVariance = ReadAddOnFloat(def, "DelayVariance", 0.1f);
    m_launchPush = ReadAddOnFloat(def, "RandomLaunchMagnitude", 0.0f);
    // Both angles are in radians and kept as cosines, so a missing parameter gives 1.
    m_spreadLimit = std::cos(ReadAddOnFloat(def, "RandomLaunchSpread", 0.0f));
    m_angleLimit = std::cos(ReadAddOnFloat(def, "RandomLaunchAngle", 0.0f));
    const char* offset = def.parameters.GetParameter("BurstOffset");
    m_burstOffset = offset ? gvector(offset) : gvector();
    m_maxAmmo = ReadAddOnInt(def, kMaxAmmoKey, kMaxAmmoDefault);
    const char* type = def.parameters.GetParameter("ObjectType");
    ObjectManager* om = GetShipServices().objects;
    m_missileType = om ? om->ObjectNameToType(type ? type : "PointyMissile") : kNoType;
    TrueFlag(def, "DualFire", m_dualFire);
    FalseFlag(def, "SimultaneousDualFire", m_simultaneous);
    FalseFlag(def, "Homing", m_homing);
    TrueFlag(def, "RandomizeDelay", m_randomizeDelay);
    TrueFlag(def, "RandomizeInitialDelay", m_randomizeFirstDelay);
    m_nextShot = m_burstDelay;
    // The reload must not run out inside a burst, as FireSequence also fires on an expired reload.
    // 20 shots at 0.1 raise a delay of 1.5 to 2; 3 shots leave it at 1.5.
    if (m_burstNumber > 0) m_delay = std::max(m_delay, static_cast<float>(m_burstNumber) * m_burstDelay);
    m_projectileLife = 0.0f;
    m_autoAimThreshold = 0.0f;
    m_projectileSpeed = kProjectileSpeed;
}

void MissileAddOn::Trigger(int phase, ItemRef item, Object* holder)
{
    if (phase == kAddOnFire) FireSequence(item, holder);
}

void MissileAddOn::FireSequence(const ItemRef& itemIn, Object* holderIn)
{
    // The arguments may be the remembered ones, which a burst end drops.
    const ItemRef item = itemIn;
    Object* holder = holderIn;
    if (!holder) return;
    // EndBurst may drop the burst's reference, so this one keeps the holder alive to the end. The
    // single-pass loop below lets every break reach the matching Release.
    holder->AddRef();
    if (m_burstNumber > 0 && m_shotsLeft <= 0 && m_reload <= 0.0f) {
        Remember(item, holder);
        m_shotsLeft = m_burstNumber;
        m_nextShot = m_fireDelay + (m_randomizeFirstDelay ? GaussianTerm(m_fireDelay) : 0.0f);
        m_sideToggle = false;
    }
    do {
        if (m_missiles <= 0) {
            // Each launch sets the reload, so a burst that empties the launcher ends silently; the
            // message comes with the next attempt after the reload.
            if (m_reload <= 0.0f) {
                AddOnMessage(GetLogMessage(kOutOfMissilesMsg));
                m_reload = m_delay;
            }
            EndBurst();
            break;
        }
        if (!((m_shotsLeft > 0 && m_nextShot <= 0.0f) || m_reload <= 0.0f)) break;
        if (!DrawAddOnEnergy(item, holder, m_energyUsage)) {
            AddOnNoEnergy(m_missileType, m_itemId, m_energyUsage);
            m_reload = m_delay;
            EndBurst();
            break;
        }
        const int32_t before = m_missiles;
        if (m_dualFire && m_simultaneous) {
            // One energy draw pays for both sides. With one missile left only the first side
            // fires.
            Launch(holder, !m_sideToggle);
            if (m_missiles > 0) Launch(holder, m_sideToggle);
        } else if (m_dualFire) {
            m_sideToggle = !m_sideToggle;
            Launch(holder, m_sideToggle);
        } else {
            Launch(holder, false);
        }
        // Counted from the ammo itself, because Launch can fail and use none.
        const int32_t used = before - m_missiles;
        ReportAddOnAmmo(item, m_itemId, used > 0 ? static_cast<uint32_t>(used) : 0u);
        // An alternating launcher has fired only its mirrored half here, so the pair does not
        // count yet: a burst of 2 gives 4 missiles in 4 steps.
        if (m_sideToggle) break;
        if (--m_shotsLeft == 0) EndBurst();
    } while (false);
    holder->Release();
}

void MissileAddOn::Update(float t)
{
    m_reload = std::max(0.0f, m_reload - t);
    if (m_burstNumber <= 0 || m_shotsLeft <= 0) return;
    if (m_burstHolder && m_burstHolder->IsValid()) {
        // One call fires at most one step and the overshoot is lost, since Launch sets m_nextShot
        // afresh: with a spacing of 0.1, an update of 0.5 still gives one step.
        m_nextShot -= t;
        if (m_nextShot <= 0.0f) FireSequence(m_burstItem, m_burstHolder);
    } else {
        m_shotsLeft = 0;
    }
}

void MissileAddOn::Launch(Object* holder, bool mirrored)
{
    _object state;
    uint32_t id = 0;
    if (ObjectEngine* engine = GetObjectEngine()) {
        engine->AssignObjectID(id, holder);
        state.time = engine->GetTime();
    }
    state.SetID(id);
    state.type = m_missileType;
    if (m_missileType == kNoType) {
        LogPrintMsg(kBadMissileMsg, kNoType);
        m_reload = 1.0f;
        return;
    }
    if (m_angleLimit != 0.0f) {
        gvector dir;
        RandomVectorOnSphere(dir, 1.0f, m_angleLimit, 1.0f);
        ShortestArcQuaternion(state.orientation, gvector(0.0f, 0.0f, 1.0f), Rotate(holder->orientation, dir));
    } else {
        state.orientation = holder->orientation;
    }
    gvector local(m_mount[0], m_mount[1], m_mount[2]);
    // The offset grows with each shot: in a burst of 3 the remaining count runs 3, 2, 1 and the
    // factor 1, 2, 3. Mirroring comes after it, so the offset is mirrored too.
    if (m_burstNumber > 0) local = local + m_burstOffset * static_cast<float>(m_burstNumber + 1 - m_shotsLeft);
    if (mirrored) local.x = -local.x;
    state.position = Rotate(holder->orientation, local) + holder->position;
    state.velocity = holder->velocity;
    if (m_launchPush != 0.0f) {
        const float m = m_launchPush * (static_cast<float>(std::rand()) / 2147483648.0f);
        gvector push(0.0f, 0.0f, m);
        if (m_spreadLimit != 0.0f) RandomVectorOnSphere(push, m, m_spreadLimit, 1.0f);
        state.velocity = state.velocity + Rotate(holder->orientation, push);
    }
    state.angvelocity = gvector();
    ObjectManager* om = GetShipServices().objects;
    Object* missile = om ? om->CreateObject(&state) : nullptr;
    // Set before the result is known, so a failed creation waits out the delay instead of retrying
    // on the next update.
    m_reload = m_delay;
    m_nextShot = m_burstDelay + (m_randomizeDelay ? GaussianTerm(m_burstDelay) : 0.0f);
    if (!missile) {
        LogPrintfLevel(1, "Error! unable to instantiate missile type %u. %s(%d)\n", m_missileType, "oeobjects/addon",
                       1762);
        return;
    }
    Object* target = nullptr;
    if (m_homing) holder->DoCmd(kDoTarget, &target);
    if (target && target->IsValid()) missile->DoCmd(kDoSetTarget, target);
    missile->DoCmd(kDoSetLauncher, holder);
    // Target and launcher are handed over first, so the missile enters the world with both known.
    missile->AddToWorld(true);
    missile->Release();
    --m_missiles;
}

float MissileAddOn::GetProperty(int code)
{
    switch (code) {
    case kAddOnAmmo: return static_cast<float>(m_missiles);
    case kAddOnMaxAmmo: return static_cast<float>(m_maxAmmo);
    case kAddOnReloadDelay: return m_delay;
    case kAddOnReloadRemaining: return m_reload;
    default: return BaseProperty(code);
    }
}

void MissileAddOn::SetProperty(int code, const void* value)
{
    const auto [i, f] = ReadPropertyValue(value);
    switch (code) {
    case kAddOnAmmo: if (value) m_missiles = std::clamp(i, 0, std::max(0, m_maxAmmo)); break;
    case kAddOnAddAmmo: if (value) m_missiles = std::clamp(m_missiles + i, 0, std::max(0, m_maxAmmo)); break;
    case kAddOnReset:
        m_reload = 0.0f;
        // Also gives back the holder reference, so a reset cuts a running burst short; ammo stays.
        EndBurst();
        break;
    case kAddOnReloadRemaining: if (value) m_reload = f; break;
    default: break;
    }
}
