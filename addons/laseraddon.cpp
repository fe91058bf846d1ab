/*
 * Turns trigger presses into projectile objects. A plain laser fires straight from Trigger; one
 * with power levels only records the press there, and Update builds up charge while presses keep
 * arriving, then calls Fire once an update finds none. Fire takes energy and ammunition, picks the
 * type, works out muzzle, aim and spread, creates the shot and starts the reload that Update
 * counts down. Trigger must therefore run between updates for as long as the button is held, or
 * the gap counts as a release.
 */
#include "addons/laseraddon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "addons/addonmanager.h"
#include "items/inventoryitem.h"
#include "oe/eventbaseclient.h"
#include "oe/object.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "oeobjects/ship.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"
#include "zr/math/quaternion.h"

LaserSettings& GetLaserSettings()
{
    static LaserSettings settings;
    return settings;
}

namespace {
constexpr int kDoTarget = 25;
constexpr int kDoSetLauncher = 26;
constexpr int kDoLauncherId = 47;
constexpr int kDoProjectileLife = 73;
constexpr int kDoAimCone = 115;

ObjectManager* Objects() { return GetShipServices().objects; }

// Vectors shorter than 0.001 (squared length below 1e-6) become zero, which avoids dividing by a
// length near zero.
gvector UnitOrZero(const gvector& v)
{
    const float l2 = LengthSquared(v);
    return l2 < 1e-6f ? gvector() : v * (1.0f / std::sqrt(l2));
}

gvector Rotate(const quaternion& q, const gvector& v)
{
    float m[9];
    QuaternionToMatrix3x3(m, q);
    return MatrixTimesColumn(m, v);
}

float RandUnit() { return static_cast<float>(std::rand()) / 2147483648.0f; }

// Each space ends a word, so "a  b" gives "a", "" and "b", and an empty text gives one empty word.
// The result is never empty.
std::vector<std::string> SplitAtSpaces(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    words.push_back(word);
    return words;
}

}  // namespace

LaserAddOn::LaserAddOn(const char* name, const AddOnDef& def) : AddOn(name, def)
{
    LaserAddOn::ReadParameters(def);
}

// The press state (held, charging, latch, item and holder) is not copied, so a clone starts with
// no press and no counted holder, though it does take over the charge.
LaserAddOn::LaserAddOn(const LaserAddOn& o)
    : AddOn(o),
      m_energyUsage(o.m_energyUsage),
      m_alternate(o.m_alternate),
      m_delay(o.m_delay),
      m_reload(o.m_reload),
      m_inaccuracy(o.m_inaccuracy),
      m_objectType(o.m_objectType),
      m_velocity(o.m_velocity),
      m_autoAim(o.m_autoAim),
      m_ammo(o.m_ammo),
      m_maxAmmo(o.m_maxAmmo),
      m_types(o.m_types),
      m_powerLevels(o.m_powerLevels),
      m_charge(o.m_charge),
      m_chargeRate(o.m_chargeRate),
      m_fireOnEmpty(o.m_fireOnEmpty),
      m_hasPowerLevels(o.m_hasPowerLevels)
{
}

// Drops the reference to the last press's holder.
LaserAddOn::~LaserAddOn() { Remember(ItemRef(), nullptr); }

void LaserAddOn::Remember(const ItemRef& item, Object* holder)
{
    m_pressItem = item;
    // The new holder is counted before the old one is released: a held button passes the same
    // object again and again, and releasing first could destroy it.
    if (holder) holder->AddRef();
    if (m_pressHolder) m_pressHolder->Release();
    m_pressHolder = holder;
}

void LaserAddOn::ReadParameters(const AddOnDef& def)
{
    AddOn::ReadParameters(def);
    m_reload = 0.0f;
    // A laser with limited ammunition starts empty and cannot fire until SetProperty gives it
    // some.
    m_ammo = 0;
    m_charge = 0.0f;
    m_hasPowerLevels = m_held = m_charging = m_emptyLatch = false;
    m_types.clear();
    m_powerLevels.clear();

    m_energyUsage = ReadAddOnFloat(def, "EnergyUsage", 0.0f);
    m_alternate = ReadAddOnInt(def, "Alternate", 0);
    m_delay = ReadAddOnFloat(def, "Delay", 0.15f);
    m_inaccuracy = ReadAddOnFloat(def, "Inaccuracy", 0.0f);
    m_velocity = ReadAddOnFloat(def, "Velocity", 150.0f);
    m_autoAim = ReadAddOnFloat(def, "AutoAimThreshhold", 0.995f);
    m_maxAmmo = ReadAddOnInt(def, kMaxAmmoKey, kMaxAmmoDefault);
    // ChargeRate and FireOnEmpty keep their present values when the key is missing or empty, while
    // the keys above fall back to fixed defaults.
    const char* rate = def.parameters.GetParameter("ChargeRate");
    if (rate && *rate) m_chargeRate = ReadAddOnFloat(def, "ChargeRate", m_chargeRate);
    const char* onEmpty = def.parameters.GetParameter("FireOnEmpty");
    if (onEmpty && *onEmpty) m_fireOnEmpty = ReadAddOnInt(def, "FireOnEmpty", m_fireOnEmpty);

    ObjectManager* om = Objects();
    auto typeOf = [om](const char* name) { return om ? om->ObjectNameToType(name) : kNoType; };
    const char* typeText = def.parameters.GetParameter("ObjectType");
    if (typeText) {
        for (const std::string& word : SplitAtSpaces(typeText)) m_types.push_back(typeOf(word.c_str()));
        // Power levels need both a space in ObjectType and a PowerLevels key; without the latter
        // the flag is cleared again below.
        if (std::strchr(typeText, ' ')) m_hasPowerLevels = true;
    }
    const char* levels = def.parameters.GetParameter("PowerLevels");
    if (levels) {
        for (const std::string& word : SplitAtSpaces(levels)) m_powerLevels.push_back(std::atoi(word.c_str()));
    } else {
        m_hasPowerLevels = false;
    }
    // Several names without levels fire the first listed type; its prototype gives the life.
    uint32_t reference = typeText ? (m_types.empty() ? kNoType : m_types.front()) : typeOf("StdLaser");
    m_objectType = reference;
    Object* prototype = nullptr;
    if (om && reference != kNoType)
        if (ObjectDef* d = om->GetObjectDef(reference)) prototype = d->GetPrototype();
    // The life stays 0 when the type is unknown or has no prototype.
    float life = 0.0f;
    if (prototype) prototype->DoCmd(kDoProjectileLife, &life);
    m_projectileLife = life;
    // The inherited copies of the threshold and speed must match the laser's own; SetProperty also
    // writes both.
    m_autoAimThreshold = m_autoAim;
    m_projectileSpeed = m_velocity;
}

void LaserAddOn::Trigger(int phase, ItemRef item, Object* holder)
{
    if (phase != kAddOnFire) return;
    if (!m_hasPowerLevels) {
        Fire(item, holder);
        return;
    }
    // Firing is left to Update, which sees the press through m_held.
    Remember(item, holder);
    m_held = true;
}

void LaserAddOn::Update(float t)
{
    m_reload = std::max(0.0f, m_reload - t);
    // A press made during the reload stays in m_held and is handled by the first update after it
    // ends.
    if (m_reload > 0.0f || !m_hasPowerLevels) return;
    if (m_held) {
        m_held = false;
        if (m_emptyLatch) return;
        m_charging = true;
        // Charging stops once the last level is reached, but the final step may overshoot it. At
        // rate 80 and 0.05 s each update adds 4, so with a last level of 80 a charge of 78 ends at
        // 82. The same amount is drawn as energy, on top of the EnergyUsage that Fire takes.
        if (!m_powerLevels.empty() && m_charge < static_cast<float>(m_powerLevels.back())) {
            const float amount = t * m_chargeRate;
            if (DrawAddOnEnergy(m_pressItem, m_pressHolder, amount)) {
                m_charge += amount;
            } else if (m_fireOnEmpty) {
                Fire(m_pressItem, m_pressHolder);
                m_charging = false;
                // The latch keeps a button that is still down from starting a new charge; only an
                // update without a press clears it.
                m_emptyLatch = true;
            }
        }
        return;
    }
    if (m_charging) {
        Fire(m_pressItem, m_pressHolder);
        m_charging = false;
    } else {
        m_emptyLatch = false;
    }
}

void LaserAddOn::Fire(const ItemRef& item, Object* holder)
{
    // Ammunition counts only when the maximum is above 0, so the default of -1 means unlimited.
    if (m_reload > 0.0f || (m_maxAmmo > 0 && m_ammo <= 0) || !holder) return;
    if (!DrawAddOnEnergy(item, holder, m_energyUsage)) {
        AddOnNoEnergy(m_objectType, m_itemId, m_energyUsage);
        return;
    }
    if (m_maxAmmo > 0) {
        --m_ammo;
        ReportAddOnAmmo(item, m_itemId, 1);
    }
    _object state;
    uint32_t id = 0;
    if (ObjectEngine* engine = GetObjectEngine()) engine->AssignObjectID(id, holder);
    state.SetID(id);

    uint32_t type = m_objectType;
    if (m_hasPowerLevels) {
        // A charged shot belongs to the holder of the last press. Another holder, one no longer
        // valid or an empty charge ends the attempt and resets the charge.
        if (m_pressHolder != holder || !holder->IsValid() || m_charge == 0.0f) {
            m_charge = 0.0f;
            return;
        }
        const size_t n = m_powerLevels.size();
        size_t count = 0;
        while (count < n && m_charge > static_cast<float>(m_powerLevels[count])) ++count;
        // Counts the levels the charge exceeds and limits the index to the last level, then to the
        // last type. With levels 20, 40, 80 and three types, a charge of 20 gives index 0, 30
        // gives index 1, and 90 exceeds all three and is brought back from 3 to 2.
        size_t index = n == 0 ? 0 : (count >= n ? n - 1 : count);
        if (index >= m_types.size()) index = m_types.empty() ? 0 : m_types.size() - 1;
        type = m_types.empty() ? kNoType : m_types[index];
        m_charge = 0.0f;
    }
    if (type == kNoType) {
        LogPrintMsg(87, type);
        // The one-second reload keeps a held button from logging the message on every trigger.
        m_reload = 1.0f;
        return;
    }

    const float* rot = holder->GetRotationMatrix();
    const gvector muzzle = MatrixTimesColumn(rot, gvector(m_mount[0], m_mount[1], m_mount[2])) + holder->position;
    const gvector forward(rot[2], rot[5], rot[8]);
    gvector aim = forward;

    const int32_t* autoaim = GetLaserSettings().autoaim;
    if (!autoaim || *autoaim != 0) {
        Object* target = nullptr;
        holder->DoCmd(kDoTarget, &target);
        if (target && target != holder && target->IsValid()) {
            gvector d = target->position - muzzle;
            if (m_velocity > 0.0f) {
                // Lead is found by refining the flight distance: r is the target's relative
                // movement per unit the projectile flies. For a target 300 ahead crossing at 15
                // with projectile speed 150, r is 0.1 sideways; l0 is 300, l1 about 301.5, and the
                // final aim point lies about 30.15 to the side. A speed of 0 or less skips this,
                // which also avoids the division by zero.
                const gvector r = (target->velocity - holder->velocity) * (1.0f / m_velocity);
                const float l0 = Length(d);
                const float l1 = Length(d + r * l0);
                const float l2 = Length(d + r * l1);
                d = d + r * l2;
            }
            d = UnitOrZero(d);
            // The threshold is the cosine of the largest angle off the nose: 0.995 allows about
            // 5.7 degrees. Beyond it the shot goes straight ahead.
            if (DotProduct(d, forward) > m_autoAim) {
                float cone = 0.0f;
                const quaternion mountQ(m_mountOrientation[0], m_mountOrientation[1], m_mountOrientation[2],
                                        m_mountOrientation[3]);
                // A holder that does not answer the cone command leaves the forward test as the
                // only limit.
                if (!holder->DoCmd(kDoAimCone, &cone) ||
                    DotProduct(d, Rotate(mountQ, gvector(0.0f, 0.0f, 1.0f))) > cone)
                    aim = d;
            }
        }
    }

    if (m_inaccuracy != 0.0f) {
        gvector v;
        v.x = 1.0f - 2.0f * RandUnit();
        v.y = 1.0f - 2.0f * RandUnit();
        v.z = 1.0f - 2.0f * RandUnit();
        // The random direction is scaled to a random length of at most m_inaccuracy. It then turns
        // the rotation that carries +z onto the aim, so the shot scatters around the aim and not
        // around the ship's nose.
        v = UnitOrZero(v) * (RandUnit() * m_inaccuracy);
        quaternion q;
        ShortestArcQuaternion(q, gvector(0.0f, 0.0f, 1.0f), aim);
        q.Integrate(v);
        aim = Rotate(q, gvector(0.0f, 0.0f, 1.0f));
    }

    state.position = muzzle;
    ShortestArcQuaternion(state.orientation, gvector(0.0f, 0.0f, 1.0f), aim);
    // The shot inherits the holder's velocity, which is why the lead above uses relative velocity.
    // A ship flying at 40 along its aim launches a 150 projectile at 190.
    state.velocity = aim * m_velocity + holder->velocity;
    state.angvelocity = gvector();
    state.type = type;
    if (ObjectEngine* engine = GetObjectEngine()) state.time = engine->GetTime();
    ObjectManager* om = Objects();
    Object* shot = om ? om->CreateObject(&state) : nullptr;
    // Without a shot neither the reload nor the barrel switch happens, so the next trigger may try
    // again.
    if (!shot) return;
    int32_t launcher = 0;
    if (holder->DoCmd(kDoLauncherId, &launcher) != 0) shot->DoCmd(kDoSetLauncher, holder);
    shot->AddToWorld(true);
    // Gives up the reference held here; the shot must not be used after this.
    shot->Release();
    m_reload = m_delay;
    // Mirrors the mount across the ship's centre line: a shot from x = 2 is followed by one from x
    // = -2.
    if (m_alternate) m_mount[0] = -m_mount[0];
}

float LaserAddOn::GetProperty(int code)
{
    switch (code) {
    case kAddOnAmmo: return static_cast<float>(m_ammo);
    case kAddOnMaxAmmo: return static_cast<float>(m_maxAmmo);
    case kAddOnReloadDelay: return m_delay;
    case kAddOnAutoAimThreshold: return m_autoAim;
    case kAddOnProjectileSpeed: return m_velocity;
    case kAddOnReloadRemaining: return m_reload;
    default: return BaseProperty(code);
    }
}

// A null value is ignored except by the reset, which needs none. Ammunition is capped at the
// maximum: 90 plus 20 with a maximum of 100 gives 100. With the default maximum of -1 the stored
// count ends up at -1 or less, which Fire does not look at.
void LaserAddOn::SetProperty(int code, const void* value)
{
    const auto [i, f] = ReadPropertyValue(value);
    switch (code) {
    case kAddOnAmmo: if (value) m_ammo = std::min(i, m_maxAmmo); break;
    case kAddOnAddAmmo: if (value) m_ammo = std::min(m_ammo + i, m_maxAmmo); break;
    case kAddOnReset: m_reload = 0.0f; break;
    case kAddOnAutoAimThreshold: if (value) m_autoAim = m_autoAimThreshold = f; break;
    case kAddOnProjectileSpeed: if (value) m_velocity = m_projectileSpeed = f; break;
    case kAddOnReloadRemaining: if (value) m_reload = f; break;
    default: break;
    }
}
