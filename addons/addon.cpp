/*
 * Keeps the registry of living add-ons, the state their kinds have in common, and the helpers
 * those kinds use to read parameters, draw energy and send events. Construction and copying both
 * end by filing the add-on under its name pointer, and the destructor takes that same entry out,
 * so m_name must not change without refiling. The event helpers fetch the event client on each
 * call and do nothing when there is none.
 */
#include "addons/addon.h"

#include <cstdlib>
#include <cstring>

#include "addons/addonmanager.h"
#include "items/inventoryitem.h"
#include "oe/eventbaseclient.h"
#include "oe/object.h"
#include "oe/objectengine.h"
#include "oe/whxmobject.h"
#include "zr/encode/encodebuffer.h"

LiveAddOnMap& LiveAddOns()
{
    static LiveAddOnMap* s_map = new LiveAddOnMap;  // lives to program exit
    return *s_map;
}

PropertyValue ReadPropertyValue(const void* value)
{
    PropertyValue v;
    if (value) {
        // Both members are filled from the same four bytes, so just one is meaningful and the
        // caller picks it by property code: the float 1.0 also shows up as i = 1065353216.
        std::memcpy(&v.i, value, sizeof v.i);
        std::memcpy(&v.f, value, sizeof v.f);
    }
    return v;
}

int32_t ReadAddOnInt(const AddOnDef& def, const char* key, int32_t fallback)
{
    const char* text = def.parameters.GetParameter(key);
    if (!text) return fallback;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Trailing text is ignored: "12abc" gives 12, while "abc" leaves end at text and gives the
    // fallback.
    return end == text ? fallback : static_cast<int32_t>(v);
}

float ReadAddOnFloat(const AddOnDef& def, const char* key, float fallback)
{
    const char* text = def.parameters.GetParameter(key);
    if (!text) return fallback;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    return end == text ? fallback : static_cast<float>(v);
}

bool DrawAddOnEnergy(const ItemRef& item, Object* holder, float amount)
{
    // An item that refuses is final; the holder is asked only when the handle is empty.
    if (InventoryItemIF* it = item.Get()) return it->Do(3, static_cast<double>(amount)) != 0;
    return holder && holder->DoCmd(18, &amount) != 0;
}

AddOn::AddOn(const char* name, const AddOnDef& def) : m_name(name)
{
    // The derived part does not exist yet, so only the base parameters can be read here; a kind
    // reads its own in its constructor, as EngineAddOn does.
    AddOn::ReadParameters(def);
    LiveAddOns().emplace(m_name, this);
}

void AddOn::CopyBase(const AddOn& o)
{
    m_name = o.m_name;
    m_icon = o.m_icon;
    m_gridPower = o.m_gridPower;
    m_gridUsage = o.m_gridUsage;
    for (int i = 0; i < 3; ++i) m_mount[i] = o.m_mount[i];
    m_projectileLife = o.m_projectileLife;
    m_autoAimThreshold = o.m_autoAimThreshold;
    m_projectileSpeed = o.m_projectileSpeed;
    for (int i = 0; i < 4; ++i) m_mountOrientation[i] = o.m_mountOrientation[i];
    // Has to follow the copy of m_name, which is the key the destructor searches by.
    LiveAddOns().emplace(m_name, this);
}

AddOn::~AddOn()
{
    LiveAddOnMap& live = LiveAddOns();
    auto [it, end] = live.equal_range(m_name);
    // Add-ons of one definition share a key, so the entry is picked by its pointer. The erase ends
    // the walk because it invalidates the iterator.
    for (; it != end; ++it)
        if (it->second == this) {
            live.erase(it);
            return;
        }
}

void AddOn::ReadParameters(const AddOnDef& def)
{
    m_gridPower = ReadAddOnInt(def, "GridPower", 0);
    m_gridUsage = ReadAddOnInt(def, "GridUsage", 0);
    m_icon = def.parameters.GetParameter("Icon");
}

void AddOn::Release()
{
    if (--m_refCount == 0) delete this;
}

float AddOn::BaseProperty(int code) const
{
    if (code == kAddOnGridPower) return static_cast<float>(m_gridPower);
    if (code == kAddOnGridUsage) return static_cast<float>(m_gridUsage);
    return 0.0f;
}

void SendAddOnEvent(uint8_t code, std::initializer_list<uint32_t> values)
{
    EventBaseClient* sender = WHXMObject::GetEventClient();
    if (!sender) return;
    EventBuf event(32);
    event.BeginWrite();
    event.PutUInt8(code, enctbl::GETYPE);
    for (uint32_t v : values) event.PutUInt32(v, enctbl::NONE);
    event.EndWrite();
    event.BeginRead();  // the sender reads it from its start
    sender->SendGameEvent(&event, kAddOnEventTarget);
}

void SendAddOnBeamEvent(uint32_t itemId, bool on, const Object* struck)
{
    EventBaseClient* sender = WHXMObject::GetEventClient();
    if (!sender) return;
    const ObjectEngine* engine = GetObjectEngine();
    EventBuf event(32);
    event.BeginWrite();
    event.PutUInt8(kAddOnBeamEvent, enctbl::GETYPE);
    event.PutUInt32(engine ? static_cast<uint32_t>(engine->GetTime()) : 0u, enctbl::TIMER);
    event.PutUInt32(itemId, enctbl::NONE);
    event.PutBool(on);
    // With the beam on but nothing struck, the event ends after the flag.
    if (on && struck) {
        event.PutUInt16(struck->nodeid, enctbl::UID);
        event.PutUInt16(struck->objectid, enctbl::OID);
    }
    event.EndWrite();
    event.BeginRead();
    sender->SendGameEvent(&event, kAddOnEventTarget);
}

void ReportAddOnAmmo(const ItemRef& item, uint32_t itemId, uint32_t used)
{
    if (InventoryItemIF* it = item.Get()) it->Do(4, itemId);
    if (used) SendAddOnEvent(kAddOnAmmoEvent, {itemId, used});
}

void AddOnNoEnergy(uint32_t type, uint32_t itemId, float energy)
{
    EventBaseClient* sender = WHXMObject::GetEventClient();
    if (!sender) return;
    // The step through int32_t keeps negative amounts defined: 7.9 becomes 7, and -2.5 becomes -2
    // and then wraps to unsigned.
    localevent::Values v{{type, itemId, static_cast<uint32_t>(static_cast<int32_t>(energy)), 0}};
    sender->LocalGameEvent(12, &v);
}

void AddOnMessage(const char* text)
{
    EventBaseClient* sender = WHXMObject::GetEventClient();
    if (!sender || !text) return;
    localevent::Text t{text};
    sender->LocalGameEvent(11, &t);
}
