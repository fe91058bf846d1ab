// The ship item ("ship", class type 1): a ship in the inventory. It names the object
// definition of its ship, records which add-on item sits on each of the ship's ports, holds
// the ship's weapon groups and the selected primary, secondary and tertiary groups, keeps the
// hull damage per side and, once flown or inspected, owns the live ship object (a StdShip).
// Connecting an add-on item to a port mounts that item's live add-on on the ship's port; the
// item passes flight controls and trigger presses on and sums the ship's mass from what it
// carries. Ships cannot be stacked.
//
// shipitem.cpp: parameters, weapon groups, ports and connections, the ship object, controls
// and mass. shipitem_state.cpp: damage, the item commands, the description and the network
// state.
#pragma once

#include <set>
#include <vector>

#include "items/inventoryitem.h"
#include "zr/math/gvector.h"
#include "zr/math/quaternion.h"

class AddOn;
class AddonItem;
class Object;
class ObjectDef;
struct ShipControls;
struct ShipDamageBlock;
struct ShipPort;

using WeaponGroups = std::vector<std::vector<int32_t>>;

// The record ITEM_GET_SHIP_INFO fills: the three selected groups, then what the ship object
// tells of its ports and energy, then the item's weapon groups (the scripts may edit them).
struct ShipItemInfo {
    int32_t primaryGroup = 0, secondaryGroup = 0, tertiaryGroup = 0;
    const std::vector<ShipPort>* ports = nullptr;
    float energy[4] = {};  // energy, fraction of the capacity, recharge rate, capacity
    AddOn* powerCell = nullptr;  // the cell that gives the capacity, or null
    WeaponGroups* weaponGroups = nullptr;
};

class ShipItem : public GenericInventoryItem {
public:
    static constexpr uint32_t kWeaponGroupCount = 18;
    static constexpr uint32_t kMaxStateConnections = 128;
    static constexpr int32_t kDefaultGroups[3] = {0, 6, 12};

    ShipItem(uint32_t typeId, const ParameterTable& params);
    // Definition, colour, skin, cargo, length, control parameter and groups copied; no damage,
    // default selections, no ship object, every port free.
    ShipItem(const ShipItem& other);
    ~ShipItem() override;

    using InventoryItemIF::Do;
    uint32_t Do(uint32_t code, va_list args) override;
    ItemRef Clone() override;
    void ReadParameters(const ParameterTable& params) override;
    void Detach() override;
    uint32_t Merge(InventoryItemIF*, uint32_t) override { return 0; }
    ItemRef Split(uint32_t) override { return ItemRef(); }
    void SetState(EncodeBuffer& buf) override;
    void GetState(EncodeBuffer& buf) override;

    // ---- ports and connections ----
    // Index of the port of that name, or -1.
    int32_t GetPortIDByName(const char* name);
    // 1 when connected (or freed, without an item), 0 when refused.
    uint32_t ConnectAddOn(InventoryItemIF* item, int32_t port);
    uint32_t DisconnectAddOn(InventoryItemIF* item);
    uint32_t ReattachAddOn(InventoryItemIF* item);
    const std::vector<uint32_t>& Connections() const { return m_connections; }

    // ---- the ship object ----
    // The ship object (kept by the item), or null when the definition cannot make one.
    Object* CreateShip(const gvector& position, const quaternion& orientation, const gvector& velocity,
                       const gvector& angularVelocity);
    Object* CreateShipAtOrigin();
    uint32_t GetShipInfo(ShipItemInfo** out);
    Object* GetShipObject() const { return m_ship; }
    // Takes the add-ons off the ship's ports and releases the ship object.
    void ReleaseShip();

    // ---- weapons and controls ----
    void SetPrimaryWeaponGroupID(uint32_t id) { SelectGroup(0, id); }
    void SetSecondaryWeaponGroupID(uint32_t id) { SelectGroup(1, id); }
    void SetTertiaryWeaponGroupID(uint32_t id) { SelectGroup(2, id); }
    uint32_t SelectedGroup(int selector) const { return m_selected[selector]; }
    void TriggerWeaponGroup(uint32_t selector, bool pressed, const ItemRef& item);
    // Six axes clamped to [-1, 1] and two more values; null: all zero.
    void ApplyControls(const ShipControls* controls, const ItemRef& item);
    float GetEngineSpinConst();
    float GetLaserSpeed(int32_t port) const;
    float GetLaserLife(int32_t port) const;
    float GetAutoAimThreshhold(int32_t port) const;
    // The mount offset of the port's add-on in world axes (its y and z parts); false and
    // (0, 0, 0) without one.
    bool GetGunPortPosition(int32_t port, gvector* out) const;
    const char* GetDefaultEngine() const;
    const char* GetDefaultPowerCell() const;
    const char* GetDefaultWeapon() const;

    // ---- mass, power and damage ----
    void UpdateMass();
    void GetGridPowerAndUsage(int32_t* power, int32_t* usage);
    // Hands the item's damage to the ship object (its maximum and the remaining hull).
    void PushDamage();
    void Repair(uint32_t amount);

    ObjectDef* m_shipDef = nullptr;
    uint32_t m_damage[6] = {};
    uint32_t m_selected[3] = {0, 6, 12};
    std::vector<uint32_t> m_connections;  // item id per port, 0 free; its size is the port count
    WeaponGroups m_weaponGroups;
    int32_t m_cargo = 0;
    int32_t m_length = 0;
    std::vector<ShipPort>* m_aop_array = nullptr;
    Object* m_ship = nullptr;  // one reference held
    float m_controlParams = 4.7f;
    uint32_t m_color = 0;
    uint32_t m_overlayIndex = 0;
    uint8_t m_triggerHeld[3] = {};
    uint32_t m_shipCompanion = 0;  // the scripts' value kept with the ship object
    const char* m_groupText = nullptr;  // "DefaultWeaponGroups" (the definition's value)

private:
    void ReadShipParameters(const ParameterTable& params);
    void ClearPorts();
    void BuildWeaponGroups();
    void ReadPorts();
    // The ship object's port list, else the definition prototype's (null without either).
    std::vector<ShipPort>* PortList() const;
    std::vector<ShipPort>* PrototypePorts() const;
    bool ResizeConnections(size_t count, const char* where);
    // The ship's port list into m_aop_array (ship command 20).
    void TakeShipPorts();
    void MountAll(size_t limit);
    void SelectGroup(int selector, uint32_t id);
    const AddOn* PortAddOn(int32_t port) const;
    bool UpdateMass(std::set<const ShipItem*>& visited);
    uint32_t HitPointMaximum(int32_t* out);
    uint32_t HitPoints(int32_t* out);
    void GiveDamage(const float* v, int32_t mode);
    void Heal();
    uint32_t CargoInUse();
    void Describe(std::string& out);
};

// Port-level helpers shared with the state reader.
// Puts the item's live add-on (made on first use) on the port: mount point and one reference.
void MountAddonItem(AddonItem* item, ShipPort& port);
// Sets the port's mounted add-on (one reference held by the port; the old one released).
void SetPortAddOn(ShipPort& port, AddOn* addon);
// Takes the port's add-on off; the add-on item that owns it (by its item id) lets it go.
void UnmountPort(ShipPort& port);
// The item as an add-on item (class type 2), or null.
AddonItem* AsAddonItem(InventoryItemIF* item);
// The converted layout: 12←5, 13←6, 6←2, 7←3, 8←4, then 2-5 emptied (the list has 18 groups).
void ConvertSevenGroupLayout(WeaponGroups& groups);

ItemRef CreateShipItem(uint32_t typeId, const ParameterTable& params);
