/*
 * Keeps a beam running from press to release. Each fire trigger pays energy, asks the holder for
 * its target, moves the line and applies damage; the first one also reports the strike, shows the
 * line and, without damage, starts the scanner. m_active marks a running beam, and Stop undoes all
 * of this when the button is released or the energy runs out. The line is built only when an
 * add-on is cloned, so one made from a definition runs without it.
 */
#include "addons/lightningaddon.h"

#include <cmath>

#include "oe/object.h"
#include "oe/objectengine.h"
#include "oeobjects/segmenttest.h"
#include "oeobjects/ship.h"
#include "zr/fx/fxlines.h"
#include "zr/supervisor/core/supervisor.h"
#include "zr/supervisor/core/zrmaterial.h"

namespace {
constexpr int kDoDamage = 10;
constexpr int kDoTarget = 25;
constexpr int kDoScannerOn = 92;
constexpr int kDoScannerOff = 93;
constexpr uint32_t kTextureFlags = 1;
}  // namespace

LightningAddOn::LightningAddOn(const char* name, const AddOnDef& def) : AddOn(name, def)
{
    LightningAddOn::ReadParameters(def);
}

LightningAddOn::LightningAddOn(const LightningAddOn& o)
    : AddOn(o),
      m_energyUsage(o.m_energyUsage),
      m_damageType(o.m_damageType),
      m_batteryDrain(o.m_batteryDrain),
      m_damage(o.m_damage),
      m_range(o.m_range),
      m_texture(o.m_texture)
{
    // Without a texture there is neither line nor material, so later code has to test m_line
    // before using it.
    if (!m_texture) return;
    if (g_supervisor) {
        m_material = g_supervisor->GetMaterial(nullptr);
        m_material->diffuse = gcolor(1.0f, 1.0f, 1.0f, 1.0f);
        m_material->flags = kLineMaterialFlags;
        m_material->textures[0] = g_supervisor->GetTexture(m_texture, kTextureFlags);
    }
    const gvector mount(m_mount[0], m_mount[1], m_mount[2]);
    // Both ends start at the mount point; Fire sets the real ones once it has a valid target.
    m_line = new ZRLightningLine(m_material, mount, mount, kLinePoints, kLineWidth, kLineJitter);
}

LightningAddOn::~LightningAddOn()
{
    // Stop comes first because it still uses the line, and the material is released only after the
    // line that was built with it is gone. Stop does nothing for an inactive beam, so the line and
    // scanner are also closed separately; both calls are harmless when repeated.
    Stop();
    HideLine();
    delete m_line;
    m_line = nullptr;
    if (m_material && g_supervisor) g_supervisor->ReleaseMaterial(m_material);
    m_material = nullptr;
    EndScanner();
}

void LightningAddOn::ReadParameters(const AddOnDef& def)
{
    AddOn::ReadParameters(def);
    m_energyUsage = ReadAddOnFloat(def, "EnergyUsage", 0.0f);
    m_damageType = ReadAddOnInt(def, "DamageType", 2);
    m_batteryDrain = ReadAddOnFloat(def, "BatteryDrain", 0.0f);
    m_damage = ReadAddOnFloat(def, "Damage", 0.0f);
    m_range = ReadAddOnFloat(def, "Range", 0.0f);
    m_texture = def.parameters.GetParameter("LightningTexture");
}

void LightningAddOn::Trigger(int phase, ItemRef item, Object* holder)
{
    if (phase == kAddOnFire)
        Fire(item, holder);
    else if (phase == kAddOnRelease)
        Stop();
}

void LightningAddOn::ShowLine()
{
    // An m_post of -1 means the line is not posted. The test prevents posting it twice, and
    // HideLine passes the stored value back to take it down.
    if (m_line && m_line->m_post == -1) m_line->Post(0);
}

void LightningAddOn::HideLine()
{
    if (m_line && m_line->m_post != -1) m_line->Unpost(m_line->m_post);
}

void LightningAddOn::StartScanner(Object* holder)
{
    // Counting the new holder before releasing the old one keeps the object alive when both are
    // the same.
    holder->AddRef();
    if (m_scannerHolder) m_scannerHolder->Release();
    m_scannerHolder = holder;
    const gvector mount(m_mount[0], m_mount[1], m_mount[2]);
    // The pointer leads to a local variable and is valid only during this call.
    holder->DoCmd(kDoScannerOn, &mount);
}

void LightningAddOn::EndScanner()
{
    if (!m_scannerHolder) return;
    // The command is sent while the reference is still held; clearing the pointer afterwards makes
    // a second call do nothing.
    m_scannerHolder->DoCmd(kDoScannerOff);
    m_scannerHolder->Release();
    m_scannerHolder = nullptr;
}

void LightningAddOn::Fire(const ItemRef& item, Object* holder)
{
    if (!holder) return;
    // A scanner draws its energy once per activation.
    if (m_active && m_damage == 0.0f) return;
    const float tick = OEStep();
    // A damaging beam pays by time: with EnergyUsage 30 and a step of 0.05 s it draws 1.5 per
    // tick, or 30 per second. A scanner pays the full 30 at once.
    const float amount = m_damage != 0.0f ? m_energyUsage * tick : m_energyUsage;
    if (!DrawAddOnEnergy(item, holder, amount)) {
        // Running out of energy acts like letting go of the button, so the line, event and scanner
        // all end together.
        Trigger(kAddOnRelease, ItemRef(), holder);
        return;
    }
    Object* target = nullptr;
    holder->DoCmd(kDoTarget, &target);
    if (!target) {
        // With item id 0 a beam needs a target and stops without one; otherwise it stays active
        // and searches straight ahead once.
        if (m_itemId == 0) {
            Trigger(kAddOnRelease, ItemRef(), holder);
            return;
        }
        if (m_active) return;
        m_active = 1;
        if (SendStrike(holder, nullptr, m_itemId, m_range) && m_line) ShowLine();
        if (m_damage == 0.0f) StartScanner(holder);
        return;
    }
    if (!target->IsValid()) {
        // An invalid target takes no damage and leaves the line's ends where they were, but the
        // beam counts as active.
        if (!m_active) ShowLine();
        m_active = 1;
        return;
    }
    // Set on every tick so that the line follows both ships as they move.
    if (m_line) m_line->SetEndpoints(holder->position, target->position);
    if (m_damage != 0.0f) {
        const gvector u = Normalize(target->position - holder->position);
        DamageRecord record;
        record.source = holder;
        record.vector = gvector(u.x * u.x, u.y * u.y, u.z * u.z) * (tick * m_damage);
        record.sign = m_damage > 0.0f ? 1 : -1;
        record.batteryDrain = m_batteryDrain;
        record.type = m_damageType;
        target->DoCmd(kDoDamage, &record);
    }
    // Everything above repeats each tick; what follows happens once per activation.
    if (m_active) return;
    if (m_itemId == 0) {
        ShowLine();
        m_active = 1;
        return;
    }
    if (m_damage == 0.0f) StartScanner(holder);
    SendStrike(holder, target, m_itemId, m_range);
    ShowLine();
    m_active = 1;
}

// A given target is reported without a range check; the range matters only for the search. If
// nothing is found, or the target is the holder itself, no event is sent and the result is null.
Object* LightningAddOn::SendStrike(Object* holder, Object* given, uint32_t itemId, float range)
{
    Object* struck = given;
    if (!struck) {
        const float* r = holder->GetRotationMatrix();
        const gvector end = holder->position + gvector(r[6], r[7], r[8]) * range;
        struck = FindFirstObjectOnSegment(holder, holder->position, end, nullptr, kSegmentRadius);
        if (!struck) return nullptr;
    } else if (given == holder) {
        return nullptr;
    }
    SendAddOnBeamEvent(itemId, true, struck);
    return struck;
}

void LightningAddOn::Stop()
{
    // Makes repeated releases harmless: the off event goes out once per activation, and only for a
    // nonzero item id.
    if (!m_active) return;
    m_active = 0;
    if (m_itemId != 0) SendAddOnBeamEvent(m_itemId, false, nullptr);
    HideLine();
    EndScanner();
}

void LightningAddOn::Update(float)
{
    // The counted reference keeps the object alive, so it can still be asked whether it is valid.
    if (m_scannerHolder && !m_scannerHolder->IsValid()) EndScanner();
}

float LightningAddOn::GetProperty(int code)
{
    if (code == kAddOnAmmo) return -1.0f;
    return BaseProperty(code);
}

void LightningAddOn::SetProperty(int code, const void*)
{
    if (code == kAddOnReset) Stop();
}
