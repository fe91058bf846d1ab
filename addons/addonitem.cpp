/*
 * Keeps the ammunition of an inventory stack in step with the live add-on that the item may own. A
 * negative m_ammo means the item keeps no count, and the ammunition commands, merging, splitting
 * and state transfer then leave it alone; otherwise it is the total for the whole stack. Changes
 * made by the item are pushed through SetLiveAmmo, while rounds used by the add-on come back
 * through ITEM_SYNC_AMMO, GetState or ReleaseAddOn. Limits are the per-unit figure times the
 * quantity, worked out in 64 bits and clamped when stored.
 */
#include "addons/addonitem.h"

#include <algorithm>
#include <cstdlib>

#include "addons/addon.h"
#include "addons/addonmanager.h"
#include "oe/paramtable.h"
#include "zr/encode/encodebuffer.h"

namespace {
int32_t ReadDefaultAmmo(const char* text)
{
    // A missing or non-numeric text gives -1, the "no count" state, whereas "0" gives a counted
    // but empty item.
    if (!text) return -1;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end == text ? -1 : static_cast<int32_t>(v);
}

int32_t Clamp32(int64_t v)
{
    // Two units of 2000000000 rounds make 4000000000, which is stored as 2147483647 instead of
    // wrapping to a negative number that would read as "no count".
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

ItemRef CreateAddonItem(uint32_t typeId, const ParameterTable& params)
{
    return ItemRef::New(new AddonItem(typeId, params));
}

AddonItem::AddonItem(uint32_t typeId, const ParameterTable& params) : GenericInventoryItem(typeId, params)
{
    ReadOwnParameters(params);
    m_ammo = m_defaultAmmo;
}

// m_addOn is left out on purpose: the item owns one reference, and a copied pointer would be
// released by both destructors. The copy makes its own add-on in GetAddOn.
AddonItem::AddonItem(const AddonItem& o)
    : GenericInventoryItem(o),
      m_addOnName(o.m_addOnName),
      m_defLoc(o.m_defLoc),
      m_defaultAmmo(o.m_defaultAmmo),
      m_ammo(o.m_ammo),
      m_ammoName(o.m_ammoName),
      m_ammoDesc(o.m_ammoDesc),
      m_ammoLongDesc(o.m_ammoLongDesc),
      m_ammoIcon(o.m_ammoIcon)
{
}

AddonItem::~AddonItem()
{
    if (AddOn* a = m_addOn) {
        m_addOn = nullptr;
        a->Release();
    }
}

ItemRef AddonItem::Clone() { return ItemRef::New(new AddonItem(*this)); }

void AddonItem::ReadOwnParameters(const ParameterTable& params)
{
    m_addOnName = params.GetParameter("AddOn");
    m_defLoc = params.GetParameter("DefLoc");
    m_defaultAmmo = ReadDefaultAmmo(params.GetParameter("DefaultAmmoQuantity"));
    m_ammoName = params.GetParameter("AmmoName");
    m_ammoDesc = params.GetParameter("AmmoDesc");
    m_ammoLongDesc = params.GetParameter("AmmoLongDesc");
    m_ammoIcon = params.GetParameter("AmmoIcon");
}

void AddonItem::ReadParameters(const ParameterTable& params)
{
    GenericInventoryItem::ReadParameters(params);
    ReadOwnParameters(params);
    // New parameters can lower the ammunition of a stack but do not refill it: with a default of
    // 10 and 3 units, 45 rounds become 30 and 20 stay 20. Only an item of quantity 0 starts again
    // from the default.
    const uint32_t q = GetQuantity();
    if (q == 0) {
        m_ammo = m_defaultAmmo;
    } else {
        const int64_t cap = static_cast<int64_t>(m_defaultAmmo) * q;
        if (cap < m_ammo) m_ammo = Clamp32(cap);
    }
}

bool AddonItem::Figure(int property, int32_t* out) const
{
    const AddOn* a = m_addOn ? m_addOn : GetAddOnManager()->GetPrototype(m_addOnName);
    if (!a) {
        *out = 0;
        return false;
    }
    // Converting a float outside the int32_t range is undefined, so the limits are tested first.
    // 2147483647.0f is really 2147483648, hence the >= comparison.
    const float v = const_cast<AddOn*>(a)->GetProperty(property);
    *out = v >= 2147483647.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(v);
    return true;
}

void AddonItem::SetLiveAmmo()
{
    if (m_addOn) {
        const int32_t ammo = m_ammo;
        m_addOn->SetProperty(kAddOnAmmo, &ammo);
    }
}

AddOn* AddonItem::GetAddOn()
{
    if (m_addOn) return m_addOn;
    AddOn* proto = GetAddOnManager()->GetPrototype(m_addOnName);
    if (!proto) return nullptr;
    // Clone returns with a count of 1, which becomes this item's reference, so no AddRef is
    // needed. The prototype itself is not handed out, since it is shared by the items that name
    // the definition.
    m_addOn = proto->Clone();
    m_addOn->m_itemId = m_itemId;
    SetLiveAmmo();
    return m_addOn;
}

void AddonItem::ReleaseAddOn()
{
    AddOn* a = m_addOn;
    if (!a) return;
    // The ammunition must be read before Release, which may destroy the add-on. An engine answers
    // -1 here, so its item stays without a count.
    m_ammo = static_cast<int32_t>(a->GetProperty(kAddOnAmmo));
    m_addOn = nullptr;
    a->Release();
}

void AddonItem::Reload(int32_t a, int32_t* leftover)
{
    int32_t left = a;
    if (m_ammo >= 0) {
        int32_t perUnit = 0;
        Figure(kAddOnMaxAmmo, &perUnit);
        // With 10 rounds per unit, 2 units and 15 rounds, a reload of 8 makes 23: the stack ends
        // at 20 and 3 are left over. An item without a count takes nothing and returns the full
        // amount.
        const int64_t max = static_cast<int64_t>(perUnit) * GetQuantity();
        const int64_t total = static_cast<int64_t>(m_ammo) + a;
        if (total > max) {
            m_ammo = Clamp32(max);
            left = Clamp32(total - max);
        } else {
            m_ammo = Clamp32(total);
            left = 0;
        }
        SetLiveAmmo();
    }
    if (leftover) *leftover = left;
}

uint32_t AddonItem::Do(uint32_t code, va_list args)
{
    switch (code) {
    case ITEM_SYNC_AMMO:
        if (m_addOn) m_ammo = static_cast<int32_t>(m_addOn->GetProperty(kAddOnAmmo));
        return 0;
    case ITEM_RELOAD:
    case ITEM_REPAIR_RELOAD: {
        // The amount is fetched in its own statement because the order in which function arguments
        // are evaluated is not fixed, and va_arg must follow the caller's order.
        const int32_t a = va_arg(args, int32_t);
        Reload(a, va_arg(args, int32_t*));
        return 1;
    }
    case ITEM_TAKE_AMMO: {
        const int32_t a = va_arg(args, int32_t);
        if (m_ammo >= 0) {
            // Stopping at 0 matters beyond tidiness: 3 rounds less 5 would give -2, and the item
            // would then count as having no ammunition count at all.
            m_ammo = Clamp32(std::max<int64_t>(0, static_cast<int64_t>(m_ammo) - a));
            SetLiveAmmo();
        }
        return 0;
    }
    case ITEM_GET_MAXIMUM:
    case ITEM_GET_MAX_CARGO: {
        int32_t* out = va_arg(args, int32_t*);
        // No count is a valid answer, -1 with result 1; result 0 is kept for an item with neither
        // a live add-on nor a prototype, and out is then not written.
        if (m_ammo < 0) {
            if (out) *out = -1;
            return 1;
        }
        int32_t perUnit = 0;
        if (!Figure(kAddOnMaxAmmo, &perUnit)) return 0;
        if (out) *out = Clamp32(static_cast<int64_t>(perUnit) * GetQuantity());
        return 1;
    }
    case ITEM_GET_CURRENT:
    case ITEM_GET_CUR_CARGO:
        if (int32_t* out = va_arg(args, int32_t*)) *out = m_ammo;
        return 1;
    case ITEM_GET_AMMO_NAME:
    case ITEM_GET_AMMO_DESC:
    case ITEM_GET_AMMO_LONGDESC:
    case ITEM_GET_AMMO_ICON: {
        const char* t = code == ITEM_GET_AMMO_NAME   ? m_ammoName
                        : code == ITEM_GET_AMMO_DESC ? m_ammoDesc
                        : code == ITEM_GET_AMMO_LONGDESC ? m_ammoLongDesc
                                                          : m_ammoIcon;
        if (const char** out = va_arg(args, const char**)) *out = t;
        return t ? 1 : 0;
    }
    case ITEM_GET_DEFLOC:
        if (const char** out = va_arg(args, const char**)) *out = m_defLoc;
        return 1;
    case ITEM_GET_GRID_POWER:
    case ITEM_GET_GRID_USAGE: {
        int32_t v = 0;
        // The result of Figure is not needed: without an add-on or prototype v is 0, and the
        // command still answers 1.
        Figure(code == ITEM_GET_GRID_POWER ? kAddOnGridPower : kAddOnGridUsage, &v);
        if (int32_t* out = va_arg(args, int32_t*)) *out = v;
        return 1;
    }
    default: return GenericInventoryItem::Do(code, args);
    }
}

void AddonItem::Attach()
{
    if (m_containerId == 0) return;
    ItemRef c = LookupInventoryItem(m_containerId);
    // Only a ship is asked to connect the add-on; other containers get neither command from here.
    if (!c || c->m_classType != kItemClassShip) return;
    // The cast fixes the pointer type that passes through the variable arguments, where no
    // conversion to the base class would happen.
    c->Do(ITEM_REATTACH_ADDON, static_cast<InventoryItemIF*>(this));
    c->Do(ITEM_CONTENTS_CHANGED);
}

void AddonItem::Detach()
{
    if (m_containerId == 0) return;
    ItemRef c = LookupInventoryItem(m_containerId);
    if (!c) return;
    c->Do(ITEM_DETACH_ADDON, static_cast<InventoryItemIF*>(this));
    c->Do(ITEM_CONTENTS_CHANGED);
}

uint32_t AddonItem::Merge(InventoryItemIF* other, uint32_t n)
{
    const uint32_t r = GenericInventoryItem::Merge(other, n);
    // The base class decides whether the stacks may merge; after a refusal the ammunition must
    // stay as it was.
    if (r && m_ammo >= 0) {
        const auto* o = static_cast<const AddonItem*>(other);  // same type: the same kind
        m_ammo = Clamp32(static_cast<int64_t>(m_ammo) + static_cast<int64_t>(n) * o->m_ammo);
    }
    return r;
}

ItemRef AddonItem::Split(uint32_t n)
{
    ItemRef copy = GenericInventoryItem::Split(n);
    if (copy && m_ammo >= 0) {
        int32_t perUnit = 0;
        if (AddOn* proto = GetAddOnManager()->GetPrototype(m_addOnName))
            perUnit = static_cast<int32_t>(proto->GetProperty(kAddOnMaxAmmo));
        // The split-off units are filled first: with 10 rounds per unit and 2 units split off, 25
        // rounds divide into 20 moved and 5 kept, and 12 into 12 and 0.
        const int32_t moved = Clamp32(std::min<int64_t>(static_cast<int64_t>(perUnit) * n, m_ammo));
        m_ammo -= moved;
        static_cast<AddonItem*>(copy.Get())->m_ammo = moved;
    }
    return copy;
}

void AddonItem::GetState(EncodeBuffer& buf)
{
    // Nothing is written without a count, and SetState reads nothing under the same test, so both
    // ends must agree on whether the item has one or the following reads shift.
    if (m_ammo < 0) return;
    if (m_addOn) m_ammo = static_cast<int32_t>(m_addOn->GetProperty(kAddOnAmmo));
    const uint32_t q = GetQuantity();
    int32_t perUnit = 0;
    Figure(kAddOnMaxAmmo, &perUnit);
    // A quantity of 0 counts as one unit here.
    const int64_t max = static_cast<int64_t>(q ? q : 1) * perUnit;
    if (m_ammo > max) m_ammo = Clamp32(max);
    buf.PutInt32(m_ammo, enctbl::NONE);
}

void AddonItem::SetState(EncodeBuffer& buf)
{
    if (m_ammo < 0) return;
    int32_t ammo = buf.GetInt32(enctbl::NONE);
    int32_t perUnit = 0;
    Figure(kAddOnMaxAmmo, &perUnit);
    const int64_t max = static_cast<int64_t>(GetQuantity()) * perUnit;
    // A received count out of range, negative ones included, is replaced by the full load: with a
    // maximum of 20, both 35 and -1 give 20.
    if (ammo > max || ammo < 0) ammo = Clamp32(max);
    m_ammo = ammo;
    SetLiveAmmo();
}
