// The ship item's damage, commands, description and network state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "addons/addon.h"
#include "addons/addonitem.h"
#include "addons/addonmanager.h"
#include "addons/shipitem.h"
#include "oe/objectdef.h"
#include "oeobjects/ship.h"
#include "zr/encode/encodebuffer.h"
#include "zr/kernel/zrlog.h"

namespace {

// The read position is a byte index plus a bit number that counts down from 7, so m_ptr 3 with
// m_bit 7 means 24 bits read and with m_bit 4 means 27. SetState uses the difference to tell
// whether the optional tail is present.
int UnreadBits(const EncodeBuffer& b) { return b.GetBitLength() - (b.m_ptr * 8 + (7 - b.m_bit)); }

// Removes a from the counters in the given order: a side above a loses a and the repair ends,
// otherwise the side is emptied and a loses its value.
void RepairCounters(uint32_t* counters, const int (&order)[6], uint32_t a)
{
    // With the order 0, 1, ... and counters 5 and 10, a repair of 8 empties side 0, carries 3 on
    // and leaves side 1 at 7.
    for (int side : order) {
        if (a == 0) return;
        uint32_t& c = counters[side];
        // An equal value takes the path below: the side is emptied, a becomes 0 and the next round
        // returns.
        if (c > a) {
            c -= a;
            return;
        }
        a -= c;
        c = 0;
    }
}

uint64_t Sum(const uint32_t* counters)
{
    // The total is 64 bits wide because six full 32-bit counters would wrap a 32-bit sum and make
    // a wrecked hull look whole.
    uint64_t s = 0;
    for (int i = 0; i < 6; ++i) s += counters[i];
    return s;
}

// |v| truncated toward zero, as an unsigned counter step (saturated).
uint32_t Whole(float v)
{
    // Truncation comes before the absolute value, so -3.9 gives 3 and anything between -1 and 1
    // gives 0.
    const float a = std::fabs(std::trunc(v));
    // The comparison is negated so that NaN also lands in the first branch, where it becomes 0;
    // infinity and values from 2^32 up saturate. The cast is thus reached only with values that
    // fit.
    return !(a < 4294967296.0f) ? (std::isnan(a) ? 0u : 0xffffffffu) : static_cast<uint32_t>(a);
}

// The attribute lets the compiler check arguments against literal formats; formats fetched with
// GetLogMessage are not literal and must match their arguments by hand.
void Appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& out, const char* format, ...)
{
    // One call appends at most 4095 characters; vsnprintf cuts the rest. Text of unknown length,
    // such as the long description, is therefore appended directly.
    char piece[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    out += piece;
}

int32_t IntegerPart(float v)
{
    // NaN is the one value unequal to itself. It and the two limits below are handled first
    // because casting a float outside the int32 range is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---- damage ----

void ShipItem::PushDamage()
{
    // Without a ship object the item's own counters are the only record, and there is nothing to
    // update.
    if (!m_ship) return;
    ShipDamageBlock block;
    std::copy(m_damage, m_damage + 6, block.counters);
    // Starts at 0 so that a command that stores nothing yields a hull of 0 instead of an undefined
    // value.
    uint32_t max = 0;
    m_ship->DoCmd(6, &max);
    const uint64_t sum = Sum(m_damage);
    block.hullMax = max;
    // A maximum of 500 with 120 damage over all sides leaves 380. Damage at or above the maximum
    // gives 0, since the unsigned subtraction would wrap.
    block.hull = sum < max ? static_cast<uint32_t>(max - sum) : 0u;
    m_ship->DoCmd(58, &block);
}

void ShipItem::Repair(uint32_t amount)
{
    ShipDamageBlock* block = nullptr;
    // Command 7 hands out a pointer to the ship's damage block. When there is one its counters are
    // the authority: they are repaired first, copied to the item, and PushDamage then works out
    // the hull again.
    if (m_ship && m_ship->DoCmd(7, &block) && block) {
        static constexpr int kShipOrder[6] = {1, 5, 0, 2, 3, 4};
        RepairCounters(block->counters, kShipOrder, amount);
        std::copy(block->counters, block->counters + 6, m_damage);
        PushDamage();
    } else if (m_shipDef) {
        // The side order differs from the one used with a ship, so a partial repair may leave its
        // remaining damage on other sides. A repair that covers the total empties all six either
        // way.
        static constexpr int kItemOrder[6] = {0, 1, 2, 3, 4, 5};
        RepairCounters(m_damage, kItemOrder, amount);
    }
}

void ShipItem::GiveDamage(const float* v, int32_t mode)
{
    if (!v) return;
    // Mode -1 turns the vector into a repair: the signs are ignored and the whole parts added, so
    // (3.9, -2, 0) repairs 5.
    if (mode == -1) {
        const uint64_t a = static_cast<uint64_t>(Whole(v[0])) + Whole(v[1]) + Whole(v[2]);
        Repair(static_cast<uint32_t>(std::min<uint64_t>(a, 0xffffffffu)));
        return;
    }
    // Damage goes to the ship's block when there is one, else to the item's counters, which need a
    // definition. With neither, the hit is dropped.
    ShipDamageBlock* block = nullptr;
    uint32_t* counters = nullptr;
    if (m_ship && m_ship->DoCmd(7, &block) && block)
        counters = block->counters;
    else if (m_shipDef)
        counters = m_damage;
    if (!counters) return;
    // Adds in 64 bits and saturates, so a counter near its top cannot wrap round to light damage.
    auto add = [&](int side, float value) {
        const uint64_t s = static_cast<uint64_t>(counters[side]) + Whole(value);
        counters[side] = static_cast<uint32_t>(std::min<uint64_t>(s, 0xffffffffu));
    };
    // The sign on each axis picks the side, and up to three sides are hit at once: (-12.7, 0, 4)
    // adds 12 to side 2 and 4 to side 0. Zero and NaN fail both comparisons and add nothing.
    if (v[0] < 0) add(2, v[0]);
    if (v[0] > 0) add(3, v[0]);
    if (v[1] < 0) add(5, v[1]);
    if (v[1] > 0) add(4, v[1]);
    if (v[2] < 0) add(1, v[2]);
    if (v[2] > 0) add(0, v[2]);
    // The block was edited in place, so its hull must be brought back in line with its counters,
    // and the item's copy with both. Damage added straight to m_damage needs neither step.
    if (block && counters == block->counters) {
        const uint64_t sum = Sum(block->counters);
        block->hull = sum < block->hullMax ? static_cast<uint32_t>(block->hullMax - sum) : 0u;
        std::copy(block->counters, block->counters + 6, m_damage);
    }
}

void ShipItem::Heal()
{
    // Both records are cleared; a ship left damaged would bring its counters back into the item at
    // the next Repair or GiveDamage.
    ShipDamageBlock* block = nullptr;
    if (m_ship && m_ship->DoCmd(7, &block) && block) {
        std::fill(block->counters, block->counters + 6, 0u);
        block->hull = block->hullMax;
    }
    std::fill(m_damage, m_damage + 6, 0u);
}

uint32_t ShipItem::HitPointMaximum(int32_t* out)
{
    int32_t v = 0;
    // A live ship's figure wins over the definition's "HitPoints" text. Only an item with neither
    // returns 0, and then *out keeps its old value.
    if (m_ship) {
        uint32_t max = 0;
        m_ship->DoCmd(6, &max);
        v = static_cast<int32_t>(max);
    } else if (m_shipDef) {
        const char* hp = m_shipDef->GetParameter("HitPoints");
        v = hp ? static_cast<int32_t>(std::strtol(hp, nullptr, 10)) : 0;
    } else {
        return 0;
    }
    if (out) *out = v;
    return 1;
}

uint32_t ShipItem::HitPoints(int32_t* out)
{
    // Unlike the maximum, this succeeds in every case and stores 0 when neither a damage block nor
    // a "HitPoints" value exists.
    uint32_t v = 0;
    ShipDamageBlock* block = nullptr;
    if (m_ship && m_ship->DoCmd(7, &block) && block) {
        v = block->hull;
    } else if (const char* hp = m_shipDef ? m_shipDef->GetParameter("HitPoints") : nullptr) {
        const uint64_t max = std::strtoul(hp, nullptr, 10), sum = Sum(m_damage);
        v = sum < max ? static_cast<uint32_t>(max - sum) : 0u;
    }
    if (out) *out = static_cast<int32_t>(v);
    return 1;
}

uint32_t ShipItem::CargoInUse()
{
    // With id 0 the container test below would match items that are in no container.
    if (m_itemId == 0) return 0;
    double total = 0;
    // The next-item call takes no argument, so the position of the walk is kept outside this
    // method; do not start another walk inside the loop.
    for (ItemRef item = LookupFirstInventoryItem(m_itemId); item; item = LookupNextInventoryItem()) {
        if (item->GetContainer() != m_itemId) continue;
        // An add-on mounted on a port is also contained in the ship but takes no cargo room. A
        // spare one in the hold is counted.
        if (item->m_classType == kItemClassAddOn &&
            std::find(m_connections.begin(), m_connections.end(), item->m_itemId) != m_connections.end())
            continue;
        // A stack counts by its units: 10 pieces of volume 3 take 30. The sum is a double so that
        // large stacks cannot overflow before the cap below.
        total += static_cast<double>(item->GetQuantity()) * item->m_volume;
    }
    return total >= 4294967295.0 ? 0xffffffffu : static_cast<uint32_t>(total);
}

// ---- the description ----

void ShipItem::Describe(std::string& out)
{
    int32_t max = 0, current = 0;
    // The figures come through Do, so a derived class that overrides these commands also changes
    // the text. When either fails, the hit point line is left out.
    if (Do(ITEM_GET_MAXIMUM, &max) && Do(ITEM_GET_CURRENT, &current))
        Appendf(out, GetLogMessage(256), static_cast<unsigned>(current), static_cast<unsigned>(max));
    int32_t capacity = 0, used = 0;
    if (Do(ITEM_GET_MAX_CARGO, &capacity) && Do(ITEM_GET_CUR_CARGO, &used)) {
        out += "\n";
        if (used != 0)
            Appendf(out, GetLogMessage(258), static_cast<unsigned>(used), static_cast<unsigned>(capacity));
        else
            Appendf(out, GetLogMessage(257), static_cast<unsigned>(capacity));
    }
    unsigned small = 0, large = 0;
    // Ports are counted on the definition's prototype, so describing an item does not create its
    // ship object.
    if (const std::vector<ShipPort>* ports = PrototypePorts())
        for (const ShipPort& p : *ports) {
            if (p.type == kPortSmallWeapon) ++small;
            if (p.type == kPortLargeWeapon) ++large;
        }
    if (small && large)
        Appendf(out, "\nWeapons: %u Small, %u Large", small, large);
    else if (small)
        Appendf(out, "\nWeapons: %u Small", small);
    else if (large)
        Appendf(out, "\nWeapons: %u Large", large);
    else
        out += "\nWeapons: None";
    const char* massText = m_shipDef ? m_shipDef->GetParameter("Mass") : nullptr;
    // The definition's figure is scaled to kilograms: "12.5" shows as 12500 kg. A missing text, a
    // result below 1 or one too large for 32 bits shows as Unknown.
    const double mass = massText ? std::strtod(massText, nullptr) * 1000.0 : 0.0;
    const unsigned kg = mass >= 1.0 && mass < 4294967296.0 ? static_cast<unsigned>(mass) : 0u;
    if (kg)
        Appendf(out, "\nMass: %u kg", kg);
    else
        out += "\nMass: Unknown";
    if (m_length > 0) Appendf(out, "\nLength: %d m", m_length);
    if (m_volume != 0) Appendf(out, "\nVolume (as cargo): %u cu", m_volume);
    const char* engineName = GetDefaultEngine();
    // These figures are those of the ship's default engine prototype, not of the engine now
    // mounted. An unknown engine leaves the block out.
    if (AddOn* engine = engineName ? GetAddOnManager()->GetPrototype(engineName) : nullptr) {
        out += "\n";
        Appendf(out,
                "Thrust: %d N\nMax Speed: %d m/s\nSpin torque: %.1f Nm\nTurbo Thrust: %d N\nTurbo max speed: %d "
                "m/s\nTurbo energy: %d/sec",
                IntegerPart(engine->GetProperty(kAddOnThrust)), IntegerPart(engine->GetProperty(kAddOnMaxSpeed)),
                engine->GetProperty(kAddOnTurnConst) / 1000.0, IntegerPart(engine->GetProperty(kAddOnTurboThrust)),
                IntegerPart(engine->GetProperty(kAddOnTurboMaxSpeed)),
                IntegerPart(engine->GetProperty(kAddOnTurboEnergy)));
    }
    if (m_longDesc && *m_longDesc) {
        std::string text(m_longDesc);
        // Definitions write a line break as '|'.
        std::replace(text.begin(), text.end(), '|', '\n');
        out += "\n\n";
        out += text;
    }
}

// ---- the commands ----

uint32_t ShipItem::Do(uint32_t code, va_list args)
{
    // Each case must take its arguments in the order the caller passed them and with their
    // promoted types, because a va_list carries no type information.
    switch (code) {
    case ITEM_DRAIN_ENERGY: {
        // A float passed through variable arguments arrives as a double; reading it as float would
        // be undefined.
        const float amount = static_cast<float>(va_arg(args, double));
        return m_ship ? static_cast<uint32_t>(m_ship->DoCmd(18, &amount)) : 0u;
    }
    case ITEM_SYNC_AMMO: {
        const uint32_t id = va_arg(args, uint32_t);
        if (ItemRef item = LookupInventoryItem(id)) item->Do(ITEM_SYNC_AMMO, id);
        return 0;
    }
    case ITEM_DETACH_ADDON:
    case ITEM_DISCONNECT_ITEM: return DisconnectAddOn(va_arg(args, InventoryItemIF*));
    case ITEM_GET_MAXIMUM:
    case ITEM_GET_MAX_HP: return HitPointMaximum(va_arg(args, int32_t*));
    case ITEM_GET_CURRENT: return HitPoints(va_arg(args, int32_t*));
    case ITEM_GET_EXTENDED_DESC: {
        if (std::string* out = va_arg(args, std::string*)) Describe(*out);
        return 1;
    }
    case ITEM_REPAIR_RELOAD: {
        const int32_t amount = va_arg(args, int32_t);
        int32_t* leftover = va_arg(args, int32_t*);
        Repair(static_cast<uint32_t>(amount));
        // The whole amount counts as used, even when it exceeded the damage.
        if (leftover) *leftover = 0;
        return 1;
    }
    case ITEM_GET_SHIP_CONNECTIONS: {
        uint32_t** out = va_arg(args, uint32_t**);
        if (!out) return 0;
        // An empty list means the ports are not known yet. A ship object is made at the origin
        // just to learn how many there are, and the item keeps it.
        if (m_connections.empty()) {
            if (!m_ship) CreateShipAtOrigin();
            if (!m_ship) {
                *out = m_connections.data();
                return 0;
            }
            TakeShipPorts();
            if (m_aop_array &&
                !ResizeConnections(m_aop_array->size(), "ShipItem::Do(ITEM_GET_SHIP_CONNECTIONS):368"))
                return 0;
        }
        *out = m_connections.data();
        // The caller gets a pointer into m_connections with this count, valid only until the list
        // is resized.
        return static_cast<uint32_t>(m_connections.size());
    }
    case ITEM_GET_SHIP_INFO: return GetShipInfo(va_arg(args, ShipItemInfo**));
    case ITEM_GIVE_DAMAGE: {
        // The pointer is read in a statement of its own: two va_arg reads inside one argument list
        // could run in either order.
        const float* v = va_arg(args, const float*);
        GiveDamage(v, va_arg(args, int32_t));
        return 1;
    }
    case ITEM_HEAL: Heal(); return 1;
    case ITEM_CONNECT_TO_DEFLOC: {
        InventoryItemIF* item = va_arg(args, InventoryItemIF*);
        const char* loc = nullptr;
        // Only an add-on item that names a default location can go on; the name is then looked up
        // among this ship's ports, and an unknown one refuses the connection.
        if (!AsAddonItem(item) || !item->Do(ITEM_GET_DEFLOC, &loc) || !loc) return 0;
        const int32_t port = GetPortIDByName(loc);
        return port < 0 ? 0u : ConnectAddOn(item, port);
    }
    case ITEM_CONNECT_TO_PORT: {
        InventoryItemIF* item = va_arg(args, InventoryItemIF*);
        const int32_t port = va_arg(args, int32_t);
        return AsAddonItem(item) ? ConnectAddOn(item, port) : 0u;
    }
    case ITEM_GET_MAX_CARGO: {
        if (int32_t* out = va_arg(args, int32_t*)) *out = m_cargo;
        return 1;
    }
    case ITEM_GET_CUR_CARGO: {
        if (int32_t* out = va_arg(args, int32_t*)) *out = static_cast<int32_t>(CargoInUse());
        return 1;
    }
    case ITEM_ADD_CARGO: m_cargo += va_arg(args, int32_t); return 0;
    case ITEM_REMOVE_CARGO: m_cargo -= va_arg(args, int32_t); return 0;
    case ITEM_SET_COLOR: {
        int32_t v = va_arg(args, int32_t);
        // The item keeps the value as well, so that it stays known without a ship object and
        // GetState can send it.
        m_color = static_cast<uint32_t>(v);
        if (m_ship) m_ship->DoCmd(79, &v);
        return 0;
    }
    case ITEM_GET_COLOR: {
        if (int32_t* out = va_arg(args, int32_t*)) *out = static_cast<int32_t>(m_color);
        return 0;
    }
    case ITEM_REATTACH_ADDON: return ReattachAddOn(va_arg(args, InventoryItemIF*));
    case ITEM_GET_DAMAGE:
    case ITEM_SET_DAMAGE: {
        for (uint32_t& part : m_damage) {
            uint32_t* p = va_arg(args, uint32_t*);
            // A null pointer leaves that side alone, but its place in the argument list is still
            // used up, so callers pass six.
            if (!p) continue;
            if (code == ITEM_GET_DAMAGE)
                *p = part;
            else
                part = *p;
        }
        if (code == ITEM_GET_DAMAGE) return 1;
        PushDamage();
        return 0;
    }
    case ITEM_CONTENTS_CHANGED: UpdateMass(); return 0;
    case ITEM_GET_GRID_POWER:
    case ITEM_GET_GRID_USAGE: {
        int32_t power = 0, usage = 0;
        GetGridPowerAndUsage(&power, &usage);
        if (int32_t* out = va_arg(args, int32_t*)) *out = code == ITEM_GET_GRID_POWER ? power : usage;
        return 1;
    }
    case ITEM_SET_OVERLAY_INDEX: {
        int32_t v = va_arg(args, int32_t);
        m_overlayIndex = static_cast<uint32_t>(v);
        if (m_ship) m_ship->DoCmd(116, &v);
        return 0;
    }
    case ITEM_GET_OVERLAY_INDEX: {
        if (int32_t* out = va_arg(args, int32_t*)) *out = static_cast<int32_t>(m_overlayIndex);
        return 0;
    }
    default: return GenericInventoryItem::Do(code, args);
    }
}

// ---- the network state ----

void ShipItem::GetState(EncodeBuffer& buf)
{
    GenericInventoryItem::GetState(buf);
    // Damage is sent capped to 16 bits here and in full near the end. A side with 70000 goes out
    // as 65535, which tells the reader to take the full value. The write order must match SetState
    // step by step.
    for (uint32_t d : m_damage) buf.PutUInt16(static_cast<uint16_t>(std::min<uint32_t>(d, 0xffff)), 0);
    for (int i = 0; i < 3; ++i) buf.PutUInt8(0, 0);
    buf.PutUInt32(static_cast<uint32_t>(m_connections.size()), 0);
    for (uint32_t id : m_connections) buf.PutUInt32(id, 0);
    buf.PutUInt8(static_cast<uint8_t>(m_weaponGroups.size()), 0);
    for (const std::vector<int32_t>& group : m_weaponGroups) {
        buf.PutUInt8(static_cast<uint8_t>(group.size()), 0);
        // The count byte holds only the low 8 bits of the size, so the loop writes just as many
        // entries: a group of 300 sends 44 and 44 values. Otherwise the reader would lose its
        // place.
        for (size_t k = 0; k < (group.size() & 0xff); ++k) buf.PutUInt8(static_cast<uint8_t>(group[k]), 0);
    }
    buf.PutUInt8(static_cast<uint8_t>(m_color), 0);
    for (uint32_t d : m_damage) buf.PutUInt32(d, 0);
    buf.PutUInt8(static_cast<uint8_t>(m_overlayIndex), 0);
}

void ShipItem::SetState(EncodeBuffer& buf)
{
    GenericInventoryItem::SetState(buf);
    for (uint32_t& d : m_damage) d = buf.GetUInt16(0);
    for (int i = 0; i < 3; ++i) buf.GetUInt8(0);
    const uint32_t n = buf.GetUInt32(0);
    // A count above 128 ends the reading here; connections, groups, colour and overlay keep their
    // values.
    if (n > kMaxStateConnections) {
        LogPrintf("ShipItem::SetState(): %u addon port connections requested?!#!\n", n);
        return;
    }
    // The number of ports stays the item's own and is not taken from the sender.
    const size_t count = m_connections.size();
    if (!ResizeConnections(count, "ShipItem::SetState():152")) return;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = buf.GetUInt32(0);
        // The id is read before this test, so surplus ids are consumed and the fields after them
        // stay aligned. An unchanged id leaves its mounted add-on untouched.
        if (i >= count || id == m_connections[i]) continue;
        m_connections[i] = id;
        // Without a port list only the id is recorded.
        if (!m_aop_array || i >= m_aop_array->size()) continue;
        ShipPort& port = (*m_aop_array)[i];
        ItemRef item = LookupInventoryItem(id);
        if (!item) {
            SetPortAddOn(port, nullptr);
            continue;
        }
        AddonItem* a = AsAddonItem(item.Get());
        if (!a) continue;
        AddOn* fresh = a->GetAddOn();
        // Another add-on on the port is taken off first, so that its owner lets it go before the
        // new one is mounted.
        if (port.addon != fresh) UnmountPort(port);
        MountAddonItem(a, port);
    }
    // Ports beyond the sent count are freed, so a sender with 3 connections empties ports 3 and up
    // here.
    for (size_t i = n; i < count; ++i) {
        m_connections[i] = 0;
        if (m_aop_array && i < m_aop_array->size()) UnmountPort((*m_aop_array)[i]);
    }
    const uint32_t g = buf.GetUInt8(0);
    // A count of 0 keeps the present groups.
    if (g) {
        WeaponGroups groups(g);
        for (std::vector<int32_t>& group : groups) {
            const uint32_t k = buf.GetUInt8(0);
            for (uint32_t j = 0; j < k; ++j) group.push_back(buf.GetUInt8(0));
        }
        // Fewer than 18 groups means the seven-group layout, which is rearranged before it
        // replaces the item's groups.
        if (g <= 17) ConvertSevenGroupLayout(groups);
        m_weaponGroups = std::move(groups);
    }
    m_color = buf.GetUInt8(0);
    // The tail is optional. Fewer than 8 unread bits can only be the padding of the last byte, and
    // the 16-bit damage then stands.
    if (UnreadBits(buf) >= 8) {
        for (uint32_t& d : m_damage) {
            const uint32_t full = buf.GetUInt32(0);
            // The full value is read for each side to keep the position, but replaces only a
            // capped one: 300 stays, 65535 becomes 70000.
            if (d == 0xffff) d = full;
        }
        if (UnreadBits(buf) >= 1) m_overlayIndex = buf.GetUInt8(0);
    }
    // Runs last, when the counters are final, so the ship object gets the damage with any full
    // values in place.
    PushDamage();
}
