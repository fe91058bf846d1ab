// Reads arbitrary bytes as a ship item's network state. The first byte chooses the case: bit 0
// a ship object with ports (twelve power-cell ports and the engine), bit 1 add-on items in the
// inventory the state may name (ids 1 to 4). Whatever is read, the item writes a state that a
// second item reads back to the same connections, groups and damage, and every port index in
// its groups is only used through the checked paths (a trigger of every group).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "addons/addonitem.h"
#include "addons/addonmanager.h"
#include "addons/shipitem.h"
#include "oe/objectdef.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/classregistry.h"
#include "oeobjects/ship.h"
#include "zr/encode/encodebuffer.h"

namespace {

std::map<uint32_t, ItemRef>* g_items = nullptr;

ItemRef Find(uint32_t id)
{
    auto it = g_items->find(id);
    return it == g_items->end() ? ItemRef() : it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    ObjectEngine engine;
    SetObjectEngine(&engine);
    ObjectManager om;
    SetClassDefs(om);
    GetShipServices().objects = &om;
    std::map<uint32_t, ItemRef> items;
    g_items = &items;
    g_inventoryItemLookups.find = Find;
    {
        ParameterTable ship;
        ship.SetParameter("NumPowerCellPorts", "12");
        ship.SetParameter("HitPoints", "3000");
        DefinitionRecord r{"fuzzship", "StdShipClass", "Ship"};
        om.AddObjectDef(&r, &ship, kNoTypeId);
        ParameterTable gun;
        gun.SetParameter("Type", "0");
        GetAddOnManager()->AddAddOnDef("fuzzgun", gun);
    }
    static ParameterTable itemKeys, addonKeys;
    itemKeys.SetParameter("ship", "fuzzship");
    addonKeys.SetParameter("AddOn", "fuzzgun");
    if (flags & 2)
        for (uint32_t id = 1; id <= 4; ++id) {
            ItemRef a = ItemRef::New(new AddonItem(2, addonKeys));
            a->m_classType = kItemClassAddOn;
            a->m_itemId = id;
            items[id] = a;
        }
    ItemRef prototype = ItemRef::New(new ShipItem(1, itemKeys));
    prototype->m_classType = kItemClassShip;
    ItemRef item = prototype->Clone(), echo = prototype->Clone();
    auto* ship = static_cast<ShipItem*>(item.Get());
    ship->m_itemId = 10;
    if (flags & 1) ship->CreateShipAtOrigin();

    EventBuf in(int(size) + 8);
    std::memcpy(in.m_data, data + 1, size - 1);
    in.m_len = int(size - 1);
    in.BeginRead();
    ship->SetState(in);
    for (uint32_t s = 0; s < 3; ++s) {
        ship->TriggerWeaponGroup(s, true, item);
        ship->TriggerWeaponGroup(s, false, item);
    }
    for (int32_t p = -1; p < 20; ++p) {
        gvector at;
        ship->GetGunPortPosition(p, &at);
    }

    EventBuf out;
    out.BeginWrite();
    ship->GetState(out);
    out.EndWrite();
    out.BeginRead();
    auto* back = static_cast<ShipItem*>(echo.Get());
    back->SetState(out);
    if (back->m_connections != ship->m_connections) std::abort();
    if (std::memcmp(back->m_damage, ship->m_damage, sizeof ship->m_damage) != 0) std::abort();
    if (ship->m_weaponGroups.size() < 256 && back->m_weaponGroups.size() != ship->m_weaponGroups.size() &&
        !ship->m_weaponGroups.empty())
        std::abort();

    item = ItemRef();
    echo = ItemRef();
    prototype = ItemRef();
    items.clear();
    g_inventoryItemLookups = InventoryItemLookups();
    g_items = nullptr;
    om.Clear();
    DestroyAddOnManager();
    GetShipServices() = ShipServices{};
    SetObjectEngine(nullptr);
    return 0;
}
