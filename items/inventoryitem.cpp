/*
 * Implements the generic inventory item: its texts, volume, mass, quantity and place in a
 * container, together with the registry of live items by type. Constructors enter an item into the
 * registry and the destructor takes it out. Items know their container only by id and reach it
 * through the installed lookup functions. Changes of quantity or container send
 * ITEM_CONTENTS_CHANGED that way, and without a lookup they still take effect but nobody is told.
 */
#include "items/inventoryitem.h"

#include <cerrno>
#include <cstdlib>
#include <set>

#include "oe/paramtable.h"
#include "zr/kernel/zrlog.h"

InventoryItemLookups g_inventoryItemLookups;

ItemRef LookupInventoryItem(uint32_t itemId)
{
    return g_inventoryItemLookups.find ? g_inventoryItemLookups.find(itemId) : ItemRef();
}

ItemRef LookupFirstInventoryItem(uint32_t containerId)
{
    return g_inventoryItemLookups.first ? g_inventoryItemLookups.first(containerId) : ItemRef();
}

ItemRef LookupNextInventoryItem()
{
    return g_inventoryItemLookups.next ? g_inventoryItemLookups.next() : ItemRef();
}

LiveItemsMap& LiveItemsByType()
{
    // Allocated once and never deleted, so items destroyed late in program exit can still take
    // themselves out of it.
    static LiveItemsMap* s_map = new LiveItemsMap;  // lives to program exit
    return *s_map;
}

namespace {

void EnterLive(InventoryItemIF* item, uint32_t typeId)
{
    LiveItemsMap& live = LiveItemsByType();
    // The upper bound as hint puts the new item behind the others of its type, which keeps
    // creation order.
    live.insert(live.upper_bound(typeId), {typeId, item});
}

// Many items share a type, so the pointer decides which entry goes. The type id must be the one
// used on entry; m_typeId therefore has to stay unchanged while the item lives.
void LeaveLive(InventoryItemIF* item, uint32_t typeId)
{
    LiveItemsMap& live = LiveItemsByType();
    auto [it, end] = live.equal_range(typeId);
    for (; it != end; ++it)
        if (it->second == item) {
            live.erase(it);
            return;
        }
}

// "Volume": unsigned decimal (leading white space allowed); 1 without a digit.
uint32_t ReadVolume(const char* text)
{
    if (!text) return 1;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    // Refuses a sign as well, since strtoul would accept "-5" and wrap it to a huge number. "12x"
    // still reads as 12.
    if (*p < '0' || *p > '9') return 1;
    return static_cast<uint32_t>(std::strtoul(p, nullptr, 10));
}

float ReadMass(const char* text)
{
    if (!text) return 0.0f;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    return end == text ? 0.0f : static_cast<float>(v);
}

}  // namespace

InventoryItemIF::~InventoryItemIF() = default;

uint32_t InventoryItemIF::Do(uint32_t code, ...)
{
    va_list args;
    va_start(args, code);
    uint32_t r = Do(code, args);
    va_end(args);
    return r;
}

GenericInventoryItem::GenericInventoryItem(uint32_t typeId, const ParameterTable& params)
{
    ReadGenericParameters(params);
    m_typeId = typeId;
    EnterLive(this, typeId);
}

// The base is default-constructed, so quantity, item id and container start fresh instead of being
// copied. The text pointers are shared with the source.
GenericInventoryItem::GenericInventoryItem(const GenericInventoryItem& o) : InventoryItemIF()
{
    m_lookupKey = o.m_lookupKey;
    m_typeId = o.m_typeId;
    m_classType = o.m_classType;
    m_classSubtype = o.m_classSubtype;
    m_name = o.m_name;
    m_desc = o.m_desc;
    m_longDesc = o.m_longDesc;
    m_icon = o.m_icon;
    m_volume = o.m_volume;
    m_mass = o.m_mass;
    EnterLive(this, m_typeId);
}

GenericInventoryItem::~GenericInventoryItem() { LeaveLive(this, m_typeId); }

void GenericInventoryItem::ReadGenericParameters(const ParameterTable& params)
{
    // Stores the pointers the table returns, without copying the text, so they must be read again
    // before those values go away.
    m_name = params.GetParameter("Name");
    m_desc = params.GetParameter("Desc");
    m_longDesc = params.GetParameter("LongDesc");
    m_icon = params.GetParameter("Icon");
    m_volume = ReadVolume(params.GetParameter("Volume"));
    m_mass = ReadMass(params.GetParameter("Mass"));
}

void GenericInventoryItem::ReadParameters(const ParameterTable& params) { ReadGenericParameters(params); }

ItemRef GenericInventoryItem::Clone() { return ItemRef::New(new GenericInventoryItem(*this)); }

uint32_t GenericInventoryItem::Do(uint32_t code, va_list args)
{
    const char* text = nullptr;
    switch (code) {
    case ITEM_GET_NAME: text = m_name; break;
    case ITEM_GET_DESC: text = m_desc; break;
    case ITEM_GET_LONGDESC: text = m_longDesc; break;
    case ITEM_GET_ICON: text = m_icon; break;
    // Appends to the caller's string instead of handing out a pointer, and so returns before the
    // shared ending below.
    case ITEM_GET_EXTENDED_DESC: {
        std::string* out = va_arg(args, std::string*);
        if (!m_longDesc) return 0;
        if (out) out->append(m_longDesc);
        return 1;
    }
    default: return 0;
    }
    const char** out = va_arg(args, const char**);
    if (out) *out = text;
    return text ? 1 : 0;
}

void GenericInventoryItem::NotifyContainer()
{
    if (m_containerId == 0) return;
    if (ItemRef c = LookupInventoryItem(m_containerId)) c->Do(ITEM_CONTENTS_CHANGED);
}

void GenericInventoryItem::Attach() { NotifyContainer(); }
void GenericInventoryItem::Detach() { NotifyContainer(); }

void GenericInventoryItem::AddQuantity(uint32_t n)
{
    m_quantity += static_cast<double>(n);
    NotifyContainer();
}

void GenericInventoryItem::RemoveQuantity(uint32_t n)
{
    const double d = static_cast<double>(n);
    // Removing more than is there stops at 0 rather than going negative.
    m_quantity = m_quantity < d ? 0.0 : m_quantity - d;
    NotifyContainer();
}

uint32_t GenericInventoryItem::GetQuantity()
{
    // Written as a negated comparison so that NaN also counts as 0. Fractions are cut off: 2.9
    // reports 2.
    if (!(m_quantity > 0.0)) return 0;
    if (m_quantity >= 4294967295.0) return 0xffffffffu;
    return static_cast<uint32_t>(m_quantity);
}

void GenericInventoryItem::SetContainer(uint32_t id)
{
    // The old container is looked up while its id is still known, but told only after the change,
    // when this item already names the new one.
    ItemRef old = m_containerId ? LookupInventoryItem(m_containerId) : ItemRef();
    m_containerId = id;
    if (old) old->Do(ITEM_CONTENTS_CHANGED);
    // The new container and every container above it. A chain that comes back to an id met
    // before (made by a script or a network state) ends there.
    std::set<uint32_t> seen;
    for (uint32_t cur = id; cur != 0;) {
        // With item 5 inside 7 and 7 inside 5, the walk notifies 5 and 7 once and stops on meeting
        // 5 again.
        if (!seen.insert(cur).second) {
            LogPrintf("inventory: container chain of item %u returns to item %u; walk stopped.\n", m_itemId, cur);
            break;
        }
        ItemRef c = LookupInventoryItem(cur);
        if (!c) break;
        c->Do(ITEM_CONTENTS_CHANGED);
        cur = c->GetContainer();
    }
}

uint32_t GenericInventoryItem::Merge(InventoryItemIF* other, uint32_t n)
{
    if (!other || other == this) return 0;
    // Only items of the same type, class and container combine. The other item is left unchanged
    // here, and a refusal returns 0.
    if (other->m_typeId != m_typeId || other->m_classType != m_classType ||
        other->m_classSubtype != m_classSubtype || other->GetContainer() != m_containerId)
        return 0;
    const double added = static_cast<double>(n) * other->m_quantity;
    AddQuantity(added >= 4294967295.0 ? 0xffffffffu : added > 0 ? static_cast<uint32_t>(added) : 0u);
    return n;
}

ItemRef GenericInventoryItem::Split(uint32_t n)
{
    if (n == 0 || GetQuantity() <= n) return ItemRef();
    // Cloned before anything is removed, so a failed clone leaves this item whole.
    ItemRef copy = Clone();
    if (!copy) return copy;
    // The clone already counts 1, so n - 1 is added: splitting 3 from 10 gives a copy of 1 + 2 = 3
    // and leaves 7.
    copy->AddQuantity(n - 1);
    RemoveQuantity(n);
    return copy;
}
