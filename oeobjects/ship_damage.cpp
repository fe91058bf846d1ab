// The ship in flight: damage and repair, shield, energy, death, the per-tick step, the Do
// commands and the ship's network state.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "whxmnet/complaint.h"
#include "commonlua/luacall.h"
#include "oe/eventbaseclient.h"
#include "oe/objectengine.h"
#include "oeobjects/ship.h"
#include "zr/encode/encodebuffer.h"
#include "zr/encode/quantize.h"
#include "zr/fx/fxevent.h"
#include "zr/fx/fxscanner.h"
#include "zr/kernel/zrlog.h"
#include "zr/supervisor/mesh/meshobject.h"

namespace {

// The integer part of a magnitude, saturated to 32 bits (0 for a non-finite value).
uint32_t IntPart(float v)
{
    // The sign is dropped here, so -7.9 gives 7; callers that need the direction test the sign
    // themselves. The range test must come before the cast, because converting an out-of-range
    // double to uint32_t is undefined.
    const double m = std::fabs(static_cast<double>(v));
    if (!std::isfinite(m)) return 0;
    return m >= 4294967295.0 ? 0xffffffffu : static_cast<uint32_t>(m);
}

// The test subtracts rather than adds, so it cannot wrap itself.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) { return b > 0xffffffffu - a ? 0xffffffffu : a + b; }

bool IsZero(const gvector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

bool Finite(const gvector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const quaternion& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Bits used so far are m_ptr whole bytes plus 7 - m_bit bits of the current byte: m_ptr 3 with
// m_bit 5 means 26 bits used. ReadState relies on this to detect optional fields at the end.
int BitsLeft(const EncodeBuffer& b) { return b.GetBitLength() - (b.m_ptr * 8 + (7 - b.m_bit)); }

constexpr uint32_t kDamageEventKind = 7;
constexpr uint32_t kDamageEventTarget = 0x80000000u;
// Indices into damage.counters, in the order in which a repair works them off: +z, +y, -z, +x, -x,
// -y.
constexpr int kRepairOrder[6] = {1, 5, 0, 2, 3, 4};

}  // namespace

// Packs its arguments into a va_list and calls the base class directly, so codes that StdShip::Do
// also handles, such as 1, do not come back to this class.
int32_t StdShip::BaseDo(uint32_t code, ...)
{
    va_list args;
    va_start(args, code);
    const int32_t r = StdObject::Do(code, args);
    va_end(args);
    return r;
}

bool StdShip::HasExploded() { return exploded != 0; }

void StdShip::QueueStateUpdate()
{
    if (ObjectEngine* oe = GetObjectEngine()) oe->QueueUpdate(this);
}

// The hull percentage sent is the stored one, not one worked out here, which is why ApplyStatus
// updates reportedHullPercent before it calls this.
void StdShip::RaiseHullEvent()
{
    EventBaseClient* client = GetEventClient();
    if (!client) return;
    const localevent::Values v{{nodeid, objectid, reportedHullPercent, static_cast<uint32_t>(shield)}};
    client->LocalGameEvent(9, &v);
}

// Callers check HasExploded and IsOwnNode first. Those that come through Do hold a reference
// meanwhile, since the explosion may give up the last one while this method still uses the
// members.
void StdShip::Die()
{
    ReleaseHeld();
    Explode(0);
    // A ship that stays after its explosion keeps its counters, its hull value and its add-ons;
    // otherwise the damage block goes back to an undamaged hull.
    if (keepAfterExploding) return;
    for (uint32_t& c : damage.counters) c = 0;
    damage.hullMax = damage.hull = hitPoints;
    // The ports are emptied; the reference each held on its add-on goes with it.
    ReleasePortAddOns();
}

// Works only on the node that owns the ship; other nodes learn the hull from the status byte. The
// result is 1 even when the record is ignored, so it does not tell the caller whether anything
// changed.
int32_t StdShip::ApplyDamage(const DamageRecord* record)
{
    // These conditions stop repairs as well as damage: an invulnerable ship cannot be repaired
    // through this path either.
    if (!record || HasExploded() || !IsOwnNode() || IsZero(record->vector) || invulnerableTime > 0.0f ||
        shape.kind == kShapeNone)
        return 1;
    gvector v = record->vector;
    // The range test also guards the array index. Type 4 and repairs pass unscaled.
    if (record->sign == 1 && record->type >= 0 && record->type <= 2) v = v * damageModifiers[record->type];
    // Each component is cut to its integer part before the sum: (10.7, -4.2, 0) gives 14, while
    // (0.9, 0.9, 0.9) gives 0 and is ignored. Three saturated parts can exceed 32 bits, hence the
    // 64-bit sum.
    const uint64_t amount64 = uint64_t(IntPart(v.x)) + IntPart(v.y) + IntPart(v.z);
    const uint32_t amount = amount64 > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(amount64);
    // Light collisions, up to 5 points after scaling, have no effect; other types count from 1
    // point.
    if (amount == 0 || (amount <= 5 && record->type == 0)) return 1;
    Object* source = record->source;

    if (record->sign == 1) {
        const int32_t* friendly = GetShipServices().friendlyFire;
        // Without the setting, or with it at 0, a teammate's hit ends here, before the last
        // attacker is recorded and before the shield is touched.
        if (source && (!friendly || *friendly == 0) && IsTeammate(source->nodeid, nodeid)) return 1;
        // A hit without a source, or from a source of class type 0, is booked to the ship's own
        // node. The attacker type below still comes from the source if there is one.
        const Object* attacker = (!source || source->classType == 0) ? this : source;
        lastAttackerNode = attacker->nodeid;
        lastAttackerType = source ? (source->type & ~0x8000u) : 0;
        // Raised before the shield is applied, so a hit that the shield absorbs completely is
        // announced too.
        if (EventBaseClient* client = GetEventClient()) {
            // Passed as a whole 16-byte record: the fourth value is 0.
            const localevent::Values hit{{lastAttackerNode, source ? source->objectid : 0u, 1u, 0u}};
            client->LocalGameEvent(10, &hit);
        }
        // The shield takes the hit first and only the excess reaches the hull, with its direction
        // kept. With shield 25 and vector (60, -40, 0) the amount is 100 and the result -75, so
        // the vector is scaled by 0.75 to (45, -30, 0). If shield and amount are equal the vector
        // becomes zero and the shield is gone.
        if (shield > 0) {
            const int64_t result = int64_t(shield) - int64_t(amount);
            if (result < 1) {
                v = v * static_cast<float>(static_cast<double>(-result) / static_cast<double>(amount));
                shield = 0;
                TakeBubbleOutOfScene();
            } else {
                v = gvector();
                shield = static_cast<int32_t>(result);
                FlashBubble();
            }
        }
        // While the parent has any shield, the carried ship's hull takes nothing. This comes after
        // the ship's own shield has paid, and the parent's shield is only queried, not reduced.
        int32_t parentShield = 0;
        if (parent && parent->DoCmd(95, &parentShield) && parentShield > 0) v = gvector();
        // The sign of each component chooses the counter and IntPart drops it, so the counters
        // grow on both sides of an axis independently.
        auto add = [this](int counter, float c) { damage.counters[counter] = SaturatingAdd(damage.counters[counter], IntPart(c)); };
        if (v.x > 0) add(2, v.x);
        if (v.x < 0) add(3, v.x);
        if (v.y < 0) add(4, v.y);
        if (v.y > 0) add(5, v.y);
        if (v.z < 0) add(0, v.z);
        if (v.z > 0) add(1, v.z);
    } else {
        // A repair uses only the size of the vector, not its direction. With 30 in counter 1 and
        // 40 in counter 5, a repair of 50 clears counter 1 and leaves 20 in counter 5. What is
        // left after the last counter is lost.
        uint32_t left = amount;
        for (int c : kRepairOrder) {
            const uint32_t take = std::min(left, damage.counters[c]);
            damage.counters[c] -= take;
            left -= take;
            if (left == 0) break;
        }
    }
    // The hull is always derived anew from hitPoints and the counters. Since the counters may add
    // up to more than hitPoints, a repair must first work off that excess: 3500 against 3000,
    // repaired by 400, still gives hull 0.
    int64_t sum = 0;
    for (uint32_t c : damage.counters) sum += c;
    const int64_t hull = int64_t(hitPoints) - sum;
    damage.hull = hull > 0 ? static_cast<uint32_t>(hull) : 0;

    // The event carries the vector that remained after the shields but the amount from before
    // them, so a receiver can see an absorbed hit as a zero vector with a non-zero amount.
    if (EventBaseClient* client = GetEventClient()) {
        EventBuf event(32);
        event.BeginWrite();
        event.PutUInt8(kDamageEventKind, enctbl::GETYPE);
        event.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, v);
        event.PutBool(record->sign == 1);
        event.PutUInt16(lastAttackerNode, enctbl::UID);
        event.PutUInt16(static_cast<uint16_t>(lastAttackerType), enctbl::OTYPE);
        event.PutUInt32(amount, enctbl::NONE);
        event.PutUInt16(objectid, enctbl::OID);
        // Stays 0 when there is no source or the source does not answer code 108.
        uint32_t character = 0;
        if (!source || !source->DoCmd(108, &character)) character = 0;
        event.PutUInt32(character, enctbl::NONE);
        event.EndWrite();
        event.BeginRead();
        client->SendGameEvent(&event, kDamageEventTarget);
    }
    QueueStateUpdate();
    // A ship with another genericType, or one that is not valid, stays at hull 0 without
    // exploding.
    if (genericType == 0 && damage.hull == 0 && !HasExploded() && IsOwnNode() && valid) Die();
    ShowDamageEffects();
    return 1;
}

void StdShip::OnCollision(Object* other, gvector& impact, gvector& second, gvector& normal, gvector& point)
{
    StdObject::OnCollision(other, impact, second, normal, point);
    // Collision damage is left to the owning node. Elsewhere only the bubble flashes, and the
    // parent is told with scratch vectors so that its handling cannot alter the caller's impact
    // and second.
    if (!IsOwnNode()) {
        if (shield > 0) FlashBubble();
        if (parent) {
            gvector a, b;
            parent->OnCollision(other, a, b, normal, point);
        }
        return;
    }
    // The cube keeps the sign, so the direction survives, and it makes gentle contact harmless: a
    // component of 20 gives about 4, which ApplyDamage drops as a light collision, while 30 gives
    // 13.5, counted as 13.
    auto cube = [](float c) { return 0.0005f * c * c * c; };
    DamageRecord r;
    r.source = other;
    r.vector = gvector(cube(impact.x), cube(impact.y), cube(impact.z));
    r.sign = 1;
    r.batteryDrain = 0.0f;
    r.type = 0;
    ApplyDamage(&r);
}

// A shield that has fallen to 0 does not come back by itself; it must be set again first. The
// negated comparison also turns away a t that is not a number.
void StdShip::RegenerateShield(float t)
{
    if (shield <= 0 || shield >= shieldMax || !(t > 0.0f)) return;
    // The shield is a whole number, so the gain is rounded up: rate 10 over 0.05 s is 0.5 and
    // counts as 1. Rounded down, short ticks would never add anything. The cap is applied in
    // double, before the cast.
    const double gain = std::ceil(static_cast<double>(shieldRegenRate) * static_cast<double>(t));
    const double next = std::min(static_cast<double>(shield) + gain, static_cast<double>(shieldMax));
    const int32_t before = shield;
    shield = static_cast<int32_t>(next);
    // Without a rate nothing changes, and the scripts hear nothing (rather than every tick).
    if (shield != before) RaiseHullEvent();
}

void StdShip::SetShield(int32_t value)
{
    // The inner max keeps the bounds in order, which std::clamp requires. The maximum has to be
    // set before the value: with shieldMax 0, any value ends as 0.
    const int32_t v = std::clamp(value, 0, std::max(shieldMax, 0));
    if (v == shield) return;
    if (v < shield) FlashBubble();
    shield = v;
    QueueStateUpdate();
}

// The block is taken as it is, without checking the hull against the counters. The next
// ApplyDamage that takes effect computes the hull again from the counters and hitPoints.
void StdShip::SetDamageBlock(const ShipDamageBlock& block)
{
    damage = block;
    // Before the ship is valid the block is merely stored: no death and no network update.
    if (valid) {
        if (damage.hull == 0 && !HasExploded() && IsOwnNode()) Die();
        QueueStateUpdate();
    }
    ShowDamageEffects();
}

void StdShip::PowerCellFigures(float* rate, float* capacity) const
{
    *rate = 0.0f;
    *capacity = 0.0f;
    const ShipServices& s = GetShipServices();
    if (!s.getProperty) return;
    // Lets the first cell set the figures instead of competing with the initial 0, so a single
    // cell with rate -2 really yields -2.
    bool any = false;
    for (const ShipPort& p : ports) {
        if (p.type != kPortPowerCell || !p.addon) continue;
        float r = 0.0f, c = 0.0f;
        s.getProperty(p.addon, 8, &r);
        s.getProperty(p.addon, 7, &c);
        *rate = any ? std::max(*rate, r) : r;
        *capacity = any ? std::max(*capacity, c) : c;
        any = true;
    }
}

void StdShip::UpdateEnergy(float t)
{
    float rate, capacity;
    PowerCellFigures(&rate, &capacity);
    // Without power cells rate and capacity are both 0, so the stored energy drops to 0 on the
    // next tick. The lower bound is applied last and therefore also wins over a negative capacity.
    energy += rate * t;
    if (energy > capacity) energy = capacity;
    if (energy < 0.0f) energy = 0.0f;
}

void StdShip::UpdateLocal()
{
    const float t = OEStep();
    // Done before the base step, so that the motion is never computed with a mass below the
    // minimum.
    if (mass < minMass) SetMass(2.0f * minMass);
    StdObject::UpdateLocal();
    // May end slightly below 0, which is why the tests ask for > 0 rather than != 0.
    if (invulnerableTime > 0.0f) invulnerableTime -= t;
    if (!HasExploded()) {
        // The ship's reference keeps the held object in memory after it has left the world, so it
        // can still be asked here and is then let go.
        if (heldObject && !heldObject->IsValid()) ReleaseHeld();
        if (const auto update = GetShipServices().update) {
            for (const ShipPort& p : ports)
                if (p.addon) update(p.addon, t);
        }
        RegenerateShield(t);
        UpdateEnergy(t);
    }
    // Measured after the base step, so Do code 11 reports the speed reached in this tick.
    speed = Length(velocity);
    // Braking with no thrust and no turbo brings the ship to a complete stop below 0.4 instead of
    // letting it creep on. Turning does not prevent this.
    if (controls.brake > 0.0f && controls.side == 0.0f && controls.vertical == 0.0f && controls.forward == 0.0f &&
        controls.turbo == 0.0f && speed < 0.4f) {
        speed = 0.0f;
        velocity = gvector();
    }
    for (ShipDamageEffect& e : damageEffects)
        if (e.shown && e.event) e.event->SetEmitterVelocity(velocity);
    // The bubble is shown only briefly: once its clock passes 2 it leaves the scene.
    if (shieldBubble && shieldBubble->m_clock > 2.0f) TakeBubbleOutOfScene();
}

// A remote copy runs only its engine and its shield. Energy, the other add-ons and the
// invulnerable time are left to the owning node.
void StdShip::UpdateRemote()
{
    const float t = OEStep();
    StdObject::UpdateRemote();
    if (!HasExploded()) {
        if (AddOn* engine = EngineAddOn()) {
            const ShipServices& s = GetShipServices();
            // ApplyStatus changes the controls without telling the engine, so they are handed over
            // on every tick, before the engine's update.
            if (s.setProperty) s.setProperty(engine, 13, &controls);
            if (s.update) s.update(engine, t);
        }
        RegenerateShield(t);
    }
    for (ShipDamageEffect& e : damageEffects)
        if (e.shown && e.event) e.event->SetEmitterVelocity(velocity);
    if (shieldBubble && shieldBubble->m_clock > 2.0f) TakeBubbleOutOfScene();
}

void StdShip::ApplyColor(int32_t index)
{
    // Stored even if there is no scene object or no palette entry. WriteState sends it as one
    // byte, so only 0 to 255 reach other nodes unchanged.
    colorIndex = index;
    if (ZRMeshObject* scene = GetSceneObject()) {
        if (const float* c = GetShipPaletteColor(index)) std::memcpy(scene->m_color, c, sizeof scene->m_color);
    }
}

// Each code fixes the type of its argument, and va_arg cannot check it, so the caller must pass
// exactly that pointer type. A case that has read its argument can no longer hand args to the base
// class; code 1 therefore goes through BaseDo.
int32_t StdShip::Do(uint32_t code, va_list args)
{
    const ShipServices& s = GetShipServices();
    switch (code) {
    case 1: {
        void* flag = va_arg(args, void*);
        // A null flag hides the ship, any other pointer shows it.
        if (!flag && shieldBubble && shieldBubble->parent) TakeBubbleOutOfScene();
        if (flag) {
            ShowDamageEffects();
        } else {
            for (ShipDamageEffect& e : damageEffects) {
                if (e.shown) {
                    // The effect only leaves the scene and stays in the list, still owned by the
                    // ship. Clearing shown also stops the tick from passing it the velocity.
                    if (e.event && e.event->parent) e.event->parent->RemoveChild(e.event);
                    e.shown = 0;
                }
            }
        }
        BaseDo(1, flag);
        if (AddOn* engine = EngineAddOn(); engine && s.setProperty) s.setProperty(engine, 11, flag);
        return 1;
    }
    case 2: {
        auto** out = va_arg(args, ShipControls**);
        // The caller gets the ship's live controls, and the result is 0 even when the pointer was
        // filled in.
        if (out) *out = &controls;
        return 0;
    }
    case 3: {
        const auto* in = va_arg(args, const ShipControls*);
        if (in) controls = *in;
        if (AddOn* engine = EngineAddOn(); engine && s.setProperty) s.setProperty(engine, 13, &controls);
        return 1;
    }
    case 6: {
        auto* out = va_arg(args, uint32_t*);
        if (out) *out = hitPoints;
        return 1;
    }
    case 7: {
        auto** out = va_arg(args, ShipDamageBlock**);
        if (out) *out = &damage;
        return 1;
    }
    case 8: {
        auto** out = va_arg(args, float**);
        if (out) *out = damageModifiers;
        return 1;
    }
    case 10: {
        // A death can take the last reference of the world: the ship stays alive to the end.
        const bool hold = m_refcount > 0;
        // A ship whose count is 0 is not held, because the matching Release would bring the count
        // back to 0.
        if (hold) AddRef();
        const int32_t r = ApplyDamage(va_arg(args, const DamageRecord*));
        if (hold) Release();
        return r;
    }
    case 11: {
        auto* out = va_arg(args, uint32_t*);
        // Floats go out as their bit pattern in a uint32_t, so 1.0 arrives as 0x3f800000 and the
        // caller must reinterpret it, not convert it.
        if (out) *out = FloatBits(speed);
        return 1;
    }
    case 14: {
        const bool hold = m_refcount > 0;
        if (hold) AddRef();
        if (valid) QueueStateUpdate();
        // Kills the ship whatever its hull, shield or invulnerable time, but only on its own node.
        if (!HasExploded() && IsOwnNode()) Die();
        if (hold) Release();
        return 1;
    }
    case 17: {
        auto* info = va_arg(args, ShipPowerInfo*);
        if (!info) return 1;
        float rate, capacity;
        PowerCellFigures(&rate, &capacity);
        info->ports = &ports;
        info->energy = energy;
        // The capacity test avoids a division by zero. Energy 30 of 120 gives 0.25.
        info->fraction = (capacity == 0.0f || ports.empty()) ? 0.0f : energy / capacity;
        info->rate = rate;
        info->capacity = capacity;
        return 1;
    }
    case 18: {
        const auto* amount = va_arg(args, const float*);
        // All or nothing: 0 means too little energy and nothing taken. Written as a negated >= so
        // that an amount that is not a number is refused.
        if (!amount || !(energy >= *amount)) return 0;
        energy -= *amount;
        return 1;
    }
    case 19:
    case 118: {
        auto* out = va_arg(args, uint32_t*);
        float value = 0.0f;
        AddOn* engine = EngineAddOn();
        // Code 19 reads engine property 14, code 118 property 21. The value stays 0 if the engine
        // does not fill it in.
        if (engine && s.getProperty) s.getProperty(engine, code == 19 ? 14 : 21, &value);
        if (out) *out = engine ? FloatBits(value) : 0u;
        return 1;
    }
    case 20: {
        auto** out = va_arg(args, std::vector<ShipPort>**);
        if (out) *out = &ports;
        return 1;
    }
    case 21: {
        auto** out = va_arg(args, std::vector<ShipExhaustPoint>**);
        if (out) *out = &exhaustPoints;
        return 1;
    }
    case 22: {
        auto** out = va_arg(args, std::vector<ZRMeshNode*>**);
        if (out) *out = &unassignedNodes;
        return 1;
    }
    case 23: {
        Object* object = va_arg(args, Object*);
        if (HasExploded()) return 1;
        // The new object is referenced before the old one is released; if both are the same
        // object, the other order could destroy it. A null object simply empties the slot.
        if (object) object->AddRef();
        ReleaseHeld();
        heldObject = object;
        return 1;
    }
    case 25: {
        auto** out = va_arg(args, Object**);
        if (out) *out = heldObject;
        return 1;
    }
    case 30: {
        auto* out = va_arg(args, uint16_t*);
        if (out) *out = lastAttackerNode;
        return 1;
    }
    case 31: {
        const auto* id = va_arg(args, const uint32_t*);
        if (!id) return 1;
        // The node comes from the id itself, so it is recorded even when the object is not known
        // here; the type is then 0.
        lastAttackerNode = IDNode(*id);
        ObjectEngine* oe = GetObjectEngine();
        Object* o = oe ? oe->GetObjectByID(*id) : nullptr;
        lastAttackerType = o ? (o->type & ~0x8000u) : 0;
        return 1;
    }
    case 32: {
        auto* out = va_arg(args, uint16_t*);
        if (out) *out = static_cast<uint16_t>(lastAttackerType);
        return 1;
    }
    case 58: {
        const auto* in = va_arg(args, const ShipDamageBlock*);
        if (!in) return 1;
        const bool hold = m_refcount > 0;
        if (hold) AddRef();
        SetDamageBlock(*in);
        if (hold) Release();
        return 1;
    }
    case 76: {
        const auto* in = va_arg(args, const float*);
        // Replaces the remaining time instead of adding to it.
        if (in) invulnerableTime = *in;
        return 1;
    }
    case 77: {
        auto* out = va_arg(args, uint32_t*);
        if (out) *out = FloatBits(invulnerableTime);
        return 1;
    }
    case 79: {
        const auto* in = va_arg(args, const int32_t*);
        if (in) ApplyColor(*in);
        return 1;
    }
    case 80: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = colorIndex;
        return 1;
    }
    case 92: {
        const auto* at = va_arg(args, const gvector*);
        ScannerOn(at);
        scannerOn = 1;
        QueueStateUpdate();
        return 1;
    }
    case 93:
        // Only the flag is cleared. StatusByte looks at the scene, so bit 7 stays set as long as
        // the sweep is still there.
        scannerOn = 0;
        QueueStateUpdate();
        return 1;
    case 94: {
        const auto* in = va_arg(args, const int32_t*);
        if (in) SetShield(*in);
        return 1;
    }
    case 95: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = shield;
        return 1;
    }
    case 96: {
        const auto* in = va_arg(args, const int32_t*);
        if (!in) return 1;
        shieldMax = std::max(*in, 0);
        // Lowering the maximum cuts the shield at once; raising it does not fill the shield.
        if (shield > shieldMax) shield = shieldMax;
        return 1;
    }
    case 97: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = shieldMax;
        return 1;
    }
    case 98: {
        const auto* in = va_arg(args, const int32_t*);
        if (in) shieldRegenRate = std::max(*in, 0);
        return 1;
    }
    case 99: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = shieldRegenRate;
        return 1;
    }
    // Accepted without effect and kept from the base class.
    case 100:
        return 1;
    case 105:
    case 122: {
        auto* out = va_arg(args, int32_t*);
        if (out) *out = code == 105 ? scriptValue1 : scriptValue2;
        return 1;
    }
    case 106:
    case 123: {
        const auto* in = va_arg(args, const int32_t*);
        if (in) (code == 106 ? scriptValue1 : scriptValue2) = *in;
        return 1;
    }
    default:
        return StdObject::Do(code, args);
    }
}

// ---- network state --------------------------------------------------------------------------

uint32_t StdShip::HullLevel(uint32_t hull, uint32_t hullMax)
{
    // Level 31 is kept for a full hull and 0 for a destroyed one; anything between is spread over
    // 1 to 30. With a maximum of 3000, hull 1 gives 1, 1500 gives 16 and 2999 gives 30.
    if (hullMax == 0 || hull >= hullMax) return 31;
    if (hull == 0) return 0;
    return static_cast<uint32_t>(uint64_t(hull) * 30u / hullMax + 1u);
}

uint32_t StdShip::HullFromLevel(uint32_t level, uint32_t hullMax)
{
    if (level == 0) return 0;
    if (level >= 31) return hullMax;
    // Only an approximation of the sender's hull: of 3000, level 16 gives 1500, and level 30, sent
    // for 2999, gives 2812.
    return static_cast<uint32_t>(uint64_t(level) * hullMax / 32u);
}

uint32_t StdShip::HullPercent(uint32_t hull, uint32_t hullMax)
{
    if (hullMax == 0) return 100;
    // Rounded down, so 2999 of 3000 is 99 and only a full hull reports 100.
    return static_cast<uint32_t>(uint64_t(hull) * 100u / hullMax);
}

uint8_t StdShip::StatusByte() const
{
    // Bit 0 is forward thrust, bit 1 turbo, bits 2 to 6 the hull level and bit 7 the scanner.
    // Forward 1, no turbo, hull 1500 of 3000 and no scanner give 1 + (16 << 2) = 65.
    uint32_t b = 0;
    if (controls.forward > 0.25f) b |= 1u;
    if (controls.turbo != 0.0f) b |= 2u;
    b |= HullLevel(damage.hull, damage.hullMax) << 2;
    if (ScannerInScene()) b |= 0x80u;
    return static_cast<uint8_t>(b);
}

void StdShip::ApplyStatus(uint8_t status, int32_t shieldValue)
{
    controls.turbo = (status & 2u) ? 1.0f : 0.0f;
    // One bit cannot carry the real thrust: a receiver uses 0.4 for anything up to 0.25, including
    // 0.
    controls.forward = (status & 1u) ? 1.0f : 0.4f;
    const bool shieldChanged = shieldValue != shield;
    if (shieldChanged) {
        // The flash comes first, so a shield that drops to 0 ends without a bubble.
        if (shieldValue < shield) FlashBubble();
        if (shieldValue == 0) TakeBubbleOutOfScene();
        shield = shieldValue;
    }
    damage.hull = HullFromLevel((status >> 2) & 31u, damage.hullMax);
    const uint32_t percent = HullPercent(damage.hull, damage.hullMax);
    // Scripts hear only of real changes. The percentage must be stored before the event is raised,
    // because the event sends the stored value.
    if (GetEventClient() && (shieldChanged || percent != reportedHullPercent)) {
        reportedHullPercent = percent;
        RaiseHullEvent();
    }
    if (status & 0x80u) ScannerOn(nullptr);
    scannerOn = (status & 0x80u) ? 1 : 0;
    ShowDamageEffects();
}

void StdShip::WriteState(EncodeBuffer& buf)
{
    MarkStateSent();
    buf.PutUInt32(static_cast<uint32_t>(OENow()), enctbl::TIMER);
    buf.PutVector3f(position, enctbl::POSITION_E);
    // The choice is not transmitted. Both sides derive it from the shape's radius, so they need
    // the same shape, and ReadState must read the same fields in the same order with the same
    // tables and bit counts.
    if (IsLargeShip()) {
        buf.PutVector3f(velocity, enctbl::VELOCITY_E);
        buf.PutUnitQuat4f(orientation, enctbl::ORIENTATION);
        buf.PutVector3f(angvelocity, enctbl::ANGVELOCITY_E);
    } else {
        // What dead reckoning compares against is what the receivers get.
        buf.PutVectorQ3f(enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8, velocity, &reference.velocity);
        buf.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, orientation, &reference.orientation);
        buf.PutVectorQ3f(enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8, angvelocity, &reference.angvelocity);
    }
    buf.PutUInt8(StatusByte(), enctbl::SHIPFLAGS);
    buf.PutUInt8(static_cast<uint8_t>(colorIndex), enctbl::NONE);
    buf.PutBool(parent != nullptr);
    if (parent) {
        // Only the object id is sent; the receiver adds this ship's node, so the parent must
        // belong to the same node.
        buf.PutUInt16(parent->objectid, enctbl::OID);
        buf.PutVector3f(attachOffset, enctbl::POSITION_E);
        buf.PutUnitQuatQ4f(enctbl::ORIENTATION, 7, relOrientation);
    }
    uint32_t shieldByte = 0;
    // Sent as a share of 255: 50 of 200 becomes 63, which the receiver turns back into 49. The
    // receiver therefore needs the same shieldMax.
    if (shieldMax != 0) shieldByte = static_cast<uint32_t>(std::clamp<int64_t>(int64_t(shield) * 255 / shieldMax, 0, 255));
    buf.PutUInt8(static_cast<uint8_t>(shieldByte), enctbl::NONE);
    int32_t skin = 0;
    BaseDo(117, &skin);
    buf.PutUInt8(static_cast<uint8_t>(skin), enctbl::NONE);
}

void StdShip::ReadState(EncodeBuffer& buf)
{
    _object_position s;
    s.time = static_cast<int32_t>(buf.GetUInt32(enctbl::TIMER));
    buf.GetVector3f(s.position, enctbl::POSITION_E);
    if (IsLargeShip()) {
        buf.GetVector3f(s.velocity, enctbl::VELOCITY_E);
        buf.GetUnitQuat4f(s.orientation, enctbl::ORIENTATION);
        buf.GetVector3f(s.angvelocity, enctbl::ANGVELOCITY_E);
    } else {
        buf.GetVectorQ3f(s.velocity, enctbl::VELOCITY_E, enctbl::DIRECTION, 8, 8);
        buf.GetUnitQuatQ4f(s.orientation, enctbl::ORIENTATION, 7);
        buf.GetVectorQ3f(s.angvelocity, enctbl::ANGVELOCITY_E, enctbl::DIRECTION, 5, 8);
    }
    const uint8_t status = buf.GetUInt8(enctbl::SHIPFLAGS);
    const int32_t color = buf.GetUInt8(enctbl::NONE);
    const bool attached = buf.GetBool();
    uint16_t parentObject = 0;
    gvector offset;
    quaternion relative;
    if (attached) {
        parentObject = buf.GetUInt16(enctbl::OID);
        buf.GetVector3f(offset, enctbl::POSITION_E);
        buf.GetUnitQuatQ4f(relative, enctbl::ORIENTATION, 7);
    }
    // Shield and skin may be absent from the buffer. The shield then counts as full and the skin
    // is left alone.
    const bool hasShield = BitsLeft(buf) > 0;
    const uint32_t shieldByte = hasShield ? buf.GetUInt8(enctbl::NONE) : 0;
    const bool hasSkin = BitsLeft(buf) > 0;
    const int32_t skin = hasSkin ? buf.GetUInt8(enctbl::NONE) : 0;

    // Everything has been read by now but nothing applied, so a rejected state leaves the ship as
    // it was.
    if (!IsStateFinite(s) || !Finite(offset) || !Finite(relative)) {
        LogComplaint("weird: ship %d:%d state with a number that is not finite, ignored\n", nodeid, objectid);
        // An update is ignored; a ship that never had a state is not taken into the world.
        m_stateRejected = !hasState;
        return;
    }

    if (color != colorIndex) ApplyColor(color);
    // The age of the state, used at the end to make up the shield regeneration since it was sent.
    const float age = SecondsSince(s.time);
    ApplyState(s);
    if (m_stateRejected) return;

    ObjectEngine* oe = GetObjectEngine();
    if (!attached) {
        if (parent) parent->RemoveChild(this);
    } else {
        // A different parent is dropped first, so that the ship can join the new one below. If the
        // parent is unchanged, the received offset is not applied. If the parent is not known
        // here, the ship is registered as an orphan under its id.
        const uint32_t parentId = MakeID(nodeid, parentObject);
        if (parent && parent->GetID() != parentId) parent->RemoveChild(this);
        Object* p = oe ? oe->GetObjectByID(parentId) : nullptr;
        if (parentId == GetID() || (p && IsAncestorOf(p))) {
            // A ship cannot ride on itself or on what it carries.
            LogComplaint("weird: ship %d:%d attached to %d:%d, which it carries\n", nodeid, objectid, nodeid,
                      parentObject);
        } else if (p && !parent)
            p->AddChild(this, offset, relative);
        else if (!p && oe)
            oe->AddOrphan(this, parentId);
    }
    const int32_t shieldValue =
        hasShield ? static_cast<int32_t>(int64_t(shieldByte) * shieldMax / 255) : shieldMax;
    if (hasSkin) {
        int32_t current = 0;
        BaseDo(117, &current);
        if (skin != current) BaseDo(116, &skin);
    }
    ApplyStatus(status, shieldValue);
    // Must follow ApplyStatus, which sets the shield this starts from: rate 10 and an age of 0.5 s
    // add 5 points. A received 0 stays 0.
    RegenerateShield(age);
}

// Each call moves the reference on by one step, the way receivers extrapolate the last state, so
// it must be called once per tick.
float StdShip::DeadReckoningError()
{
    const float t = OEStep();
    reference.position += reference.velocity * t;
    reference.orientation.Integrate(reference.angvelocity * t);
    quaternion current = orientation;
    // Receivers of a small ship get the orientation only at 7-bit precision. Comparing the
    // quantized value keeps that rounding from counting as error.
    if (!IsLargeShip())
        QuantizeUnitQuat(&current.x, &current.y, &current.z, &current.w, 7, orientation.x, orientation.y, orientation.z,
                         orientation.w);
    const gvector dp = reference.position - position;
    const float dx = reference.orientation.x - current.x, dy = reference.orientation.y - current.y;
    const float dz = reference.orientation.z - current.z, dw = reference.orientation.w - current.w;
    const float dq2 = dx * dx + dy * dy + dz * dz + dw * dw;
    // radius2 turns the rotation error into one comparable with distance: with radius2 100, a dq2
    // of 0.01 weighs as much as a position error of 1. The step factor weighs the error by how
    // long it lasts.
    return t * (LengthSquared(dp) + shape.radius2 * dq2);
}
