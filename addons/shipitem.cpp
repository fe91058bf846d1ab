/*
 * Ties a ship in the inventory to its ship object. m_connections holds an add-on item id for each
 * port and outlives the object; m_aop_array points at the live object's own ports and is null
 * while they are not in use. CreateShip makes the object and mounts the connected add-ons,
 * ReleaseShip empties the ports and drops it, and ConnectAddOn and DisconnectAddOn keep both sides
 * in step. Triggers and controls then go from the item to the add-ons on those ports.
 */
#include "addons/shipitem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "addons/addon.h"
#include "addons/addonitem.h"
#include "oe/objectdef.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"
#include "zr/kernel/zrlog.h"
#include "zr/kernel/zrmalloc.h"

namespace {

ObjectDef* FindShipDef(const char* name)
{
    ObjectManager* om = GetShipServices().objects;
    return name && om ? om->FindObjectDef(name) : nullptr;
}

}  // namespace

AddonItem* AsAddonItem(InventoryItemIF* item)
{
    return item && item->m_classType == kItemClassAddOn ? dynamic_cast<AddonItem*>(item) : nullptr;
}

void UnmountPort(ShipPort& port)
{
    AddOn* old = port.addon;
    if (!old) return;
    // The port may hold the last reference, and the add-on is still read below. Unlike
    // SetPortAddOn, this method also makes the owning item let go of its add-on.
    old->AddRef();
    SetPortAddOn(port, nullptr);
    if (old->m_itemId) {
        ItemRef owner = LookupInventoryItem(old->m_itemId);
        if (AddonItem* a = AsAddonItem(owner.Get()); a && a->LiveAddOn()) a->ReleaseAddOn();
    }
    old->Release();
}

void SetPortAddOn(ShipPort& port, AddOn* addon)
{
    if (port.addon == addon) return;
    if (addon) addon->AddRef();
    AddOn* old = port.addon;
    // A port owns one reference on its add-on. The new pointer is stored before the old add-on is
    // released, so whatever its destruction sets off finds the port already updated.
    port.addon = addon;
    if (old) old->Release();
}

void MountAddonItem(AddonItem* item, ShipPort& port)
{
    AddOn* a = item ? item->GetAddOn() : nullptr;
    if (a) {
        a->m_mount[0] = port.position.x;
        a->m_mount[1] = port.position.y;
        a->m_mount[2] = port.position.z;
    }
    SetPortAddOn(port, a);
}

void ConvertSevenGroupLayout(WeaponGroups& groups)
{
    if (groups.size() < ShipItem::kWeaponGroupCount) groups.resize(ShipItem::kWeaponGroupCount);
    // Groups 5 and 6 move out first because 6 is overwritten by 2 just below. The default ports 2
    // to 8 in groups 0 to 6 end up in 0, 1, 6, 7, 8, 12 and 13. A second run would wipe 12 with
    // the emptied 5, so call it once per fresh layout.
    groups[12] = groups[5];
    groups[13] = groups[6];
    groups[6] = groups[2];
    groups[7] = groups[3];
    groups[8] = groups[4];
    for (int i = 2; i <= 5; ++i) groups[static_cast<size_t>(i)].clear();
}

// ---- construction ----

ShipItem::ShipItem(uint32_t typeId, const ParameterTable& params) : GenericInventoryItem(typeId, params)
{
    // The groups name ports of the ship definition read here, so this order matters.
    ReadShipParameters(params);
    BuildWeaponGroups();
}

// A copy gets the settings but neither the object nor the connections: its ports are sized and
// left at 0, since copied ids would put the same add-on items on two ships.
ShipItem::ShipItem(const ShipItem& o) : GenericInventoryItem(o)
{
    m_shipDef = o.m_shipDef;
    m_color = o.m_color;
    m_overlayIndex = o.m_overlayIndex;
    m_cargo = o.m_cargo;
    m_length = o.m_length;
    m_controlParams = o.m_controlParams;
    m_weaponGroups = o.m_weaponGroups;
    m_groupText = o.m_groupText;
    if (const std::vector<ShipPort>* ports = PrototypePorts()) ResizeConnections(ports->size(), "ShipItem::ShipItem()");
}

ShipItem::~ShipItem() { ReleaseShip(); }

ItemRef ShipItem::Clone() { return ItemRef::New(new ShipItem(*this)); }

void ShipItem::ReadShipParameters(const ParameterTable& params)
{
    m_shipDef = FindShipDef(params.GetParameter("ship"));
    const char* cargo = params.GetParameter("Cargo");
    m_cargo = cargo ? static_cast<int32_t>(std::strtol(cargo, nullptr, 10)) : 0;
    const char* control = params.GetParameter("ControlParams");
    char* end = nullptr;
    const float c = control ? std::strtof(control, &end) : 0.0f;
    m_controlParams = control && end != control ? c : 4.7f;
    const char* length = params.GetParameter("Length");
    end = nullptr;
    const float l = length ? std::strtof(length, &end) : 0.0f;
    m_length = length && end != length ? static_cast<int32_t>(l + 0.5f) : 0;
    m_groupText = params.GetParameter("DefaultWeaponGroups");
}

void ShipItem::ReadParameters(const ParameterTable& params)
{
    GenericInventoryItem::ReadParameters(params);
    ReadShipParameters(params);
    // With a live object the groups stay as they are, so a selected group keeps its ports.
    if (!m_ship) BuildWeaponGroups();
    ReadPorts();
}

void ShipItem::BuildWeaponGroups()
{
    // The text reads like 0=A,B|1=C: entries split by bars, each a group number and then port
    // names. Without text, group 0 gets port 2 and so on up to group 6 with port 8.
    m_weaponGroups.assign(kWeaponGroupCount, {});
    const char* text = m_groupText;
    if (!text) {
        for (int32_t i = 0; i <= 6; ++i) m_weaponGroups[static_cast<size_t>(i)].push_back(i + 2);
    } else {
        std::string all(text);
        size_t at = 0;
        while (at <= all.size()) {
            const size_t bar = all.find('|', at);
            const std::string entry = all.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
            const size_t eq = entry.find('=');
            // An entry without names ends the whole parse, while a group number out of range skips
            // just that entry.
            if (eq == std::string::npos || eq + 1 >= entry.size()) break;
            char* end = nullptr;
            const long group = std::strtol(entry.c_str(), &end, 10);
            if (group < 0 || group >= static_cast<long>(kWeaponGroupCount)) {
                LogPrintf("ShipItem: weapon group %ld of \"%s\" does not exist, entry skipped\n", group, entry.c_str());
            } else {
                std::vector<int32_t>& ports = m_weaponGroups[static_cast<size_t>(group)];
                size_t n = eq + 1;
                while (n <= entry.size()) {
                    const size_t comma = entry.find(',', n);
                    const std::string name =
                        entry.substr(n, comma == std::string::npos ? std::string::npos : comma - n);
                    // An unknown name is kept as -1, which TriggerWeaponGroup skips.
                    ports.push_back(GetPortIDByName(name.c_str()));
                    if (comma == std::string::npos) break;
                    n = comma + 1;
                }
            }
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
    }
    ConvertSevenGroupLayout(m_weaponGroups);
}

// ---- ports ----

std::vector<ShipPort>* ShipItem::PrototypePorts() const
{
    // Command 20 hands out a pointer to the object's own port list, here the prototype's, so there
    // are ports to look up before a ship exists.
    Object* proto = m_shipDef ? m_shipDef->GetPrototype() : nullptr;
    std::vector<ShipPort>* ports = nullptr;
    if (proto && proto->DoCmd(20, &ports)) return ports;
    return nullptr;
}

std::vector<ShipPort>* ShipItem::PortList() const { return m_aop_array ? m_aop_array : PrototypePorts(); }

bool ShipItem::ResizeConnections(size_t count, const char* where)
{
    try {
        m_connections.resize(count, 0u);
        return true;
    } catch (const std::bad_alloc&) {
        LogPrintf("%s: allocation of %d addon ports failed\n", where, static_cast<int>(count));
        return false;
    }
}

int32_t ShipItem::GetPortIDByName(const char* name)
{
    std::vector<ShipPort>* ports = PortList();
    if (!ports || !name) return -1;
    // This lookup also sizes the connections the first time, so a later ConnectAddOn without a
    // ship finds its port in range.
    if (!m_aop_array && m_connections.empty() &&
        !ResizeConnections(ports->size(), "ShipItem::GetPortIDByName():755"))
        return -1;
    for (size_t i = 0; i < ports->size(); ++i)
        if ((*ports)[i].name && std::strcmp((*ports)[i].name, name) == 0) return static_cast<int32_t>(i);
    return -1;
}

void ShipItem::ReadPorts()
{
    const std::vector<ShipPort>* proto = PrototypePorts();
    if (!proto) return;
    const size_t old = m_connections.size();
    if (!ResizeConnections(proto->size(), "ShipItem::ReadParameters()")) return;
    // Only ports added by the resize are touched: growing from 4 to 6 clears 4 and 5, and
    // connections already made stay.
    for (size_t i = old; i < m_connections.size(); ++i) {
        m_connections[i] = 0;
        if (m_aop_array && i < m_aop_array->size()) UnmountPort((*m_aop_array)[i]);
    }
    MountAll(m_connections.size());
}

void ShipItem::MountAll(size_t limit)
{
    if (!m_aop_array) return;
    const size_t n = std::min({limit, m_connections.size(), m_aop_array->size()});
    for (size_t i = 0; i < n; ++i) {
        ShipPort& port = (*m_aop_array)[i];
        if (port.addon || !m_connections[i]) continue;
        ItemRef item = LookupInventoryItem(m_connections[i]);
        if (AddonItem* a = AsAddonItem(item.Get())) MountAddonItem(a, port);
    }
}

void ShipItem::TakeShipPorts()
{
    std::vector<ShipPort>* ports = nullptr;
    // The pointer goes into the ship object and must not outlive it; call this again when the ship
    // changes.
    m_aop_array = m_ship && m_ship->DoCmd(20, &ports) ? ports : nullptr;
}

uint32_t ShipItem::ConnectAddOn(InventoryItemIF* item, int32_t port)
{
    if (port < 0) {
        LogPrintf("ShipItem::ConnectAddOn(): port %d does not exist\n", port);
        return 0;
    }
    const size_t p = static_cast<size_t>(port);
    if (!m_aop_array) {
        // Without live ports the id is only noted; CreateShip mounts it later. The list must
        // already have its size, as it does not grow here.
        if (p >= m_connections.size()) return 0;
        m_connections[p] = item ? item->m_itemId : 0;
        if (item) item->SetContainer(m_itemId);
        return 1;
    }
    if (m_connections.empty() && !ResizeConnections(m_aop_array->size(), "ShipItem::ConnectAddOn():818")) return 0;
    if (p >= m_connections.size()) return 0;
    const uint32_t id = item ? item->m_itemId : 0;
    // Another item on this port loses its container before its id is replaced and can no longer be
    // found here.
    if (m_connections[p] && m_connections[p] != id) {
        ItemRef previous = LookupInventoryItem(m_connections[p]);
        if (previous) previous->SetContainer(0);
    }
    if (!item) {
        m_connections[p] = 0;
        if (p < m_aop_array->size()) SetPortAddOn((*m_aop_array)[p], nullptr);
        return 1;
    }
    // An item sits on one port at a time: moving it from port 3 to 5 clears 3 first.
    for (size_t i = 0; i < m_connections.size(); ++i) {
        if (i == p || m_connections[i] != id) continue;
        m_connections[i] = 0;
        if (i < m_aop_array->size()) SetPortAddOn((*m_aop_array)[i], nullptr);
    }
    m_connections[p] = id;
    if (item->GetContainer() != m_itemId) item->SetContainer(m_itemId);
    if (p < m_aop_array->size()) MountAddonItem(AsAddonItem(item), (*m_aop_array)[p]);
    return 1;
}

uint32_t ShipItem::DisconnectAddOn(InventoryItemIF* item)
{
    AddonItem* a = AsAddonItem(item);
    if (!a) return 0;
    for (size_t i = 0; i < m_connections.size(); ++i) {
        if (m_connections[i] != a->m_itemId) continue;
        // Both the item's own hold and the port's are given up; the answer is 1 even when the item
        // was on no port.
        m_connections[i] = 0;
        a->ReleaseAddOn();
        if (m_aop_array && i < m_aop_array->size()) SetPortAddOn((*m_aop_array)[i], nullptr);
    }
    return 1;
}

uint32_t ShipItem::ReattachAddOn(InventoryItemIF* item)
{
    AddonItem* a = AsAddonItem(item);
    if (!a || !m_aop_array) return 0;
    for (size_t i = 0; i < m_connections.size() && i < m_aop_array->size(); ++i)
        if (m_connections[i] == a->m_itemId && !(*m_aop_array)[i].addon) MountAddonItem(a, (*m_aop_array)[i]);
    return 0;
}

void ShipItem::Detach()
{
    GenericInventoryItem::Detach();
    ClearPorts();
}

void ShipItem::ClearPorts()
{
    if (m_aop_array)
        for (ShipPort& port : *m_aop_array) SetPortAddOn(port, nullptr);
    // m_connections is kept, so the add-ons can be mounted again from their ids.
    m_aop_array = nullptr;
}

// ---- the ship object ----

Object* ShipItem::CreateShip(const gvector& position, const quaternion& orientation, const gvector& velocity,
                             const gvector& angularVelocity)
{
    m_aop_array = nullptr;
    if (m_ship) {
        // An object already valid keeps its place and motion; only one that is not takes the
        // arguments.
        if (!m_ship->IsValid()) {
            m_ship->position = position;
            m_ship->velocity = velocity;
            m_ship->orientation = orientation;
            m_ship->angvelocity = angularVelocity;
        }
        m_ship->InvalidateCaches();
        TakeShipPorts();
        if (m_aop_array)
            for (ShipPort& port : *m_aop_array)
                if (port.addon) port.addon->SetProperty(kAddOnReset, nullptr);
    } else {
        if (!m_shipDef) return nullptr;
        _object state;
        state.position = position;
        state.velocity = velocity;
        state.orientation = orientation;
        state.angvelocity = angularVelocity;
        state.type = static_cast<uint32_t>(m_shipDef->typeId) | 0x8000u;
        Object* ship = m_shipDef->Instantiate(&state);
        if (!ship) {
            std::printf("cannot create ship %u\n", static_cast<unsigned>(m_shipDef->typeId));
            std::fflush(stdout);
            return nullptr;
        }
        // TakeShipPorts and MountAll work through m_ship, so it is set first, and the ports must
        // be known before anything can be mounted. The item keeps the reference; callers get a
        // plain pointer.
        m_ship = ship;
        int32_t color = static_cast<int32_t>(m_color), overlay = static_cast<int32_t>(m_overlayIndex);
        m_ship->DoCmd(79, &color);
        m_ship->DoCmd(116, &overlay);
        TakeShipPorts();
        ZRASSERT(m_aop_array != NULL);
        MountAll(m_connections.size());
    }
    PushDamage();
    m_ship->DoCmd(23, static_cast<Object*>(nullptr));
    UpdateMass();
    return m_ship;
}

Object* ShipItem::CreateShipAtOrigin() { return CreateShip(gvector(), quaternion(), gvector(), gvector()); }

void ShipItem::ReleaseShip()
{
    Object* ship = m_ship;
    if (ship) {
        // Detach may have dropped the port pointer, so it is fetched again while m_ship is still
        // set. The ports are emptied first and m_ship is cleared before RemoveFromWorld, so calls
        // coming back see no ship.
        TakeShipPorts();
        ClearPorts();
        m_ship = nullptr;
        if (ship->IsValid()) ship->RemoveFromWorld();
        ship->Release();
    }
    m_aop_array = nullptr;
    m_shipCompanion = 0;
}

uint32_t ShipItem::GetShipInfo(ShipItemInfo** out)
{
    // One result per thread, shared by all ship items: the next call overwrites it, and its
    // pointers lead into this item and its ship, so copy what must last.
    static thread_local ShipItemInfo info;
    if (!m_ship && !CreateShipAtOrigin()) return 0;
    ZRASSERT(m_ship != NULL);
    ShipPowerInfo power;
    m_ship->DoCmd(17, &power);
    info = ShipItemInfo();
    info.primaryGroup = static_cast<int32_t>(m_selected[0]);
    info.secondaryGroup = static_cast<int32_t>(m_selected[1]);
    info.tertiaryGroup = static_cast<int32_t>(m_selected[2]);
    info.ports = power.ports;
    info.energy[0] = power.energy;
    info.energy[1] = power.fraction;
    info.energy[2] = power.rate;
    info.energy[3] = power.capacity;
    if (power.ports) {
        float best = 0.0f;
        for (const ShipPort& p : *power.ports) {
            if (p.type != kPortPowerCell || !p.addon) continue;
            const float capacity = p.addon->GetProperty(kAddOnEnergyMax);
            // The largest capacity wins and the first on a tie; the null test lets in a cell of
            // capacity 0.
            if (!info.powerCell || capacity > best) {
                info.powerCell = p.addon;
                best = capacity;
            }
        }
    }
    info.weaponGroups = &m_weaponGroups;
    if (out) *out = &info;
    return 1;
}

// ---- weapons and controls ----

const AddOn* ShipItem::PortAddOn(int32_t port) const
{
    if (!m_aop_array || port < 0 || static_cast<size_t>(port) >= m_aop_array->size()) return nullptr;
    return (*m_aop_array)[static_cast<size_t>(port)].addon;
}

void ShipItem::SelectGroup(int selector, uint32_t id)
{
    uint32_t& current = m_selected[selector];
    if (id == current || !m_aop_array || id >= m_weaponGroups.size()) return;
    // The default group can be chosen even when empty, so a way back remains; any other needs an
    // add-on on its first port.
    if (id != static_cast<uint32_t>(kDefaultGroups[selector])) {
        const std::vector<int32_t>& group = m_weaponGroups[id];
        if (group.empty() || !PortAddOn(group.front())) return;
    }
    current = id;
}

void ShipItem::TriggerWeaponGroup(uint32_t selector, bool pressed, const ItemRef& item)
{
    if (selector > 2 || !m_ship || !m_ship->IsValid()) return;
    // A release counts only after a press that got through.
    if (!pressed && !m_triggerHeld[selector]) return;
    const int phase = pressed ? kAddOnFire : kAddOnRelease;
    const uint32_t id = m_selected[selector];
    if (id >= m_weaponGroups.size()) return;
    const std::vector<int32_t> group = m_weaponGroups[id];  // a trigger may change the groups
    for (int32_t port : group) {
        // Tested anew for each port, since a trigger may also take the ports away.
        if (!m_aop_array || port < 0 || static_cast<size_t>(port) >= m_aop_array->size()) continue;
        ShipPort& p = (*m_aop_array)[static_cast<size_t>(port)];
        if (!p.addon || p.type >= 2) continue;
        p.addon->Trigger(phase, item, m_ship);
    }
    m_triggerHeld[selector] = pressed ? 1 : 0;
}

void ShipItem::ApplyControls(const ShipControls* controls, const ItemRef& item)
{
    ShipControls c;
    // Works on a copy, so the caller's values stay as they were; null means default controls.
    if (controls) c = *controls;
    float* axes[6] = {&c.turn[0], &c.turn[1], &c.turn[2], &c.side, &c.vertical, &c.forward};
    for (float* a : axes) *a = *a > 1.0f ? 1.0f : *a < -1.0f ? -1.0f : *a;
    if (m_ship) m_ship->DoCmd(3, &c);
    // Port 0 is taken as the engine and is triggered on each call, whatever the axes say.
    if (m_aop_array && !m_aop_array->empty())
        if (AddOn* engine = m_aop_array->front().addon) engine->Trigger(kAddOnFire, item, m_ship);
}

float ShipItem::GetEngineSpinConst()
{
    AddOn* engine = m_aop_array && !m_aop_array->empty() ? m_aop_array->front().addon : nullptr;
    return engine ? engine->GetProperty(kAddOnTurnConst) : 0.0f;
}

float ShipItem::GetLaserSpeed(int32_t port) const
{
    const AddOn* a = PortAddOn(port);
    return a ? a->m_projectileSpeed : 0.0f;
}

float ShipItem::GetLaserLife(int32_t port) const
{
    const AddOn* a = PortAddOn(port);
    return a ? a->m_projectileLife : 0.0f;
}

float ShipItem::GetAutoAimThreshhold(int32_t port) const
{
    const AddOn* a = PortAddOn(port);
    return a ? a->m_autoAimThreshold : 1.0f;
}

bool ShipItem::GetGunPortPosition(int32_t port, gvector* out) const
{
    const AddOn* a = PortAddOn(port);
    gvector r;
    if (a && m_ship) {
        const float* m = m_ship->GetRotationMatrix();
        const float y = a->m_mount[1], z = a->m_mount[2];
        // Turns the mount into world axes as an offset from the ship, without the ship's position.
        // The mount's x takes no part: with an unrotated ship, (2, 1, 5) gives (0, 1, 5).
        r = gvector(y * m[3] + z * m[6], y * m[4] + z * m[7], y * m[5] + z * m[8]);
    }
    if (out) *out = r;
    return a && m_ship;
}

const char* ShipItem::GetDefaultEngine() const
{
    return m_shipDef ? m_shipDef->GetParameter("EngineObjectType") : nullptr;
}
const char* ShipItem::GetDefaultWeapon() const
{
    return m_shipDef ? m_shipDef->GetParameter("DefaultWeaponType") : nullptr;
}
const char* ShipItem::GetDefaultPowerCell() const
{
    return m_shipDef ? m_shipDef->GetParameter("PowerObjectType") : nullptr;
}

// ---- mass and power ----

void ShipItem::UpdateMass()
{
    std::set<const ShipItem*> visited;
    UpdateMass(visited);
}

bool ShipItem::UpdateMass(std::set<const ShipItem*>& visited)
{
    if (!visited.insert(this).second) return false;  // counted already (a ship inside itself)
    if (!m_ship) {
        // CreateShip already sums the mass with a set of its own, so nothing is left to do.
        CreateShipAtOrigin();
        return m_ship != nullptr;
    }
    float total = m_ship->minMass;
    std::vector<ItemRef> carried;
    for (ItemRef item = LookupFirstInventoryItem(m_itemId); item; item = LookupNextInventoryItem()) {
        if (item->GetContainer() != m_itemId) continue;
        // A quantity below 1 counts as 1, so an item with mass 2 and quantity 0 still adds 2.
        total += std::fabs(static_cast<float>(std::max(item->m_quantity, 1.0)) * item->m_mass);
        // Carried ships wait until the walk is over: their own UpdateMass starts a new lookup, and
        // LookupNextInventoryItem takes no argument to tell two walks apart.
        if (item->m_classType == kItemClassShip) carried.push_back(item);
    }
    for (ItemRef& item : carried) {
        auto* ship = dynamic_cast<ShipItem*>(item.Get());
        if (!ship || !ship->UpdateMass(visited)) continue;
        // The object's mass comes on top of the item's own, added in the loop above.
        if (ship->m_ship) total += std::fabs(ship->m_ship->mass);
    }
    m_ship->SetMass(total);
    return true;
}

void ShipItem::GetGridPowerAndUsage(int32_t* power, int32_t* usage)
{
    if (!m_ship) CreateShipAtOrigin();
    int32_t p = 0, u = 0;
    if (m_aop_array)
        for (ShipPort& port : *m_aop_array) {
            if (!port.addon) continue;
            // Each value is cut to a whole number before it is added: two ports at 1.9 give 2.
            p += static_cast<int32_t>(port.addon->GetProperty(kAddOnGridPower));
            u += static_cast<int32_t>(port.addon->GetProperty(kAddOnGridUsage));
        }
    if (power) *power = p;
    if (usage) *usage = u;
}

ItemRef CreateShipItem(uint32_t typeId, const ParameterTable& params)
{
    return ItemRef::New(new ShipItem(typeId, params));
}
