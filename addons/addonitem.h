// The add-on item ("addon", class type 2): a piece of ship equipment in the inventory. It
// names an add-on definition and carries ammunition; while connected to a port of a flown
// ship it owns a live add-on. Its figures (maximum ammunition per unit, grid power and usage)
// come from the live add-on, else from the prototype of the named definition, else 0.
#pragma once

#include "items/inventoryitem.h"

class AddOn;

class AddonItem : public GenericInventoryItem {
public:
    AddonItem(uint32_t typeId, const ParameterTable& params);
    // Copies the add-on name, default location, ammunition and its texts; no live add-on.
    AddonItem(const AddonItem& other);
    ~AddonItem() override;

    using InventoryItemIF::Do;
    uint32_t Do(uint32_t code, va_list args) override;
    ItemRef Clone() override;
    void ReadParameters(const ParameterTable& params) override;
    void Attach() override;
    void Detach() override;
    void SetState(EncodeBuffer& buf) override;
    void GetState(EncodeBuffer& buf) override;
    uint32_t Merge(InventoryItemIF* other, uint32_t n) override;
    ItemRef Split(uint32_t n) override;

    // The live add-on, made on first use as a clone of the named definition's prototype (its
    // item id this item's, its ammunition the item's); null without a prototype.
    AddOn* GetAddOn();
    // Stores the live add-on's ammunition back, releases it and clears it.
    void ReleaseAddOn();
    AddOn* LiveAddOn() const { return m_addOn; }

    // The integer part of the property of the live add-on, else of the prototype; false
    // (and 0) with neither.
    bool Figure(int property, int32_t* out) const;
    // Reload by a: the ammunition up to the maximum, the rest in leftover.
    void Reload(int32_t a, int32_t* leftover);

    const char* m_addOnName = nullptr;
    const char* m_defLoc = nullptr;
    AddOn* m_addOn = nullptr;
    int32_t m_defaultAmmo = -1;
    int32_t m_ammo = -1;
    const char* m_ammoName = nullptr;
    const char* m_ammoDesc = nullptr;
    const char* m_ammoLongDesc = nullptr;
    const char* m_ammoIcon = nullptr;

private:
    void ReadOwnParameters(const ParameterTable& params);
    void SetLiveAmmo();
};

ItemRef CreateAddonItem(uint32_t typeId, const ParameterTable& params);
