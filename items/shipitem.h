// The ship item ("ship", class type 1): an item that flies as a ship object. Ships cannot be
// stacked. So far the item carries its ship object slot and answers its ship operations as
// "not handled" (no ship object, no ports, no connections) but for its six damage counters; the ports, add-on connections,
// weapon groups, damage and network state come with the ships' own work.
#pragma once

#include "items/inventoryitem.h"

#include <string>
#include <vector>

#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class AddOn;
class Object;

// The ship record that ITEM_GET_SHIP_INFO hands back (a pointer to the item's own record).
struct ShipItemPort {
    std::string name;
    gvector position;
    quaternion orientation;
    int32_t type = 0;  // below 2: a port weapon groups may hold
};
struct ShipItemInfo {
    int32_t primaryGroup = 0, secondaryGroup = 0, tertiaryGroup = 0;
    std::vector<ShipItemPort> ports;
    std::vector<std::vector<int32_t>> weaponGroups;  // port ids per group
    float energy[4] = {};
    AddOn* powerCell = nullptr;
};

class ShipItem : public GenericInventoryItem {
public:
    ShipItem(uint32_t typeId, const ParameterTable& params) : GenericInventoryItem(typeId, params) {}
    ShipItem(const ShipItem& other) : GenericInventoryItem(other) {}  // undamaged, no ship
    ~ShipItem() override;

    using InventoryItemIF::Do;
    // ITEM_GET_DAMAGE and ITEM_SET_DAMAGE on the six damage counters; the rest not handled.
    uint32_t Do(uint32_t code, va_list args) override;
    ItemRef Clone() override;
    uint32_t Merge(InventoryItemIF*, uint32_t) override { return 0; }
    ItemRef Split(uint32_t) override { return ItemRef(); }

    // The ship object this item flies as (one reference held), or null.
    Object* GetShipObject() const { return m_ship; }
    // Lets go of the ship object (one reference released) and clears the companion value.
    void ReleaseShip();

    // The ship operations the scripts reach. Until ships are built: no ship is made (null),
    // there are no ports (-1, nothing found), no default add-ons (null), values 0.
    static Object* CreateShip(InventoryItemRef* item, const gvector& position, const quaternion& orientation,
                              const gvector& velocity, const gvector& angularVelocity);
    void UpdateMass() {}
    int32_t GetPortIDByName(const char*) const { return -1; }
    bool GetGunPortPosition(int32_t, gvector*) const { return false; }
    float GetLaserSpeed(int32_t) const { return 0.0f; }
    float GetLaserLife(int32_t) const { return 0.0f; }
    float GetAutoAimThreshhold(int32_t) const { return 0.0f; }
    const char* GetDefaultEngine() const { return nullptr; }
    const char* GetDefaultPowerCell() const { return nullptr; }
    const char* GetDefaultWeapon() const { return nullptr; }
    void GetGridPowerAndUsage(int32_t* power, int32_t* usage) const
    {
        if (power) *power = 0;
        if (usage) *usage = 0;
    }

    uint32_t m_damage[6] = {};  // one counter per side of the hull
    Object* m_ship = nullptr;
    uint32_t m_shipCompanion = 0;
};

ItemRef CreateShipItem(uint32_t typeId, const ParameterTable& params);
