// The item kinds with a state of their own besides the ship and the add-on item:
//   StorageItem ("storage", 4): a cargo hold whose capacity grows with the stack, with a
//     storage location and a free data text; cannot be stacked.
//   MissionItem ("mission", 5): one data text for the mission scripts; cannot be stacked.
//   GeneralItem ("generalitem", 0): texts, price, volume and mass given per item (by the
//     scripts and the network state) rather than by the definition.
// The "flag" kind is a plain GenericInventoryItem.
#pragma once

#include "items/inventoryitem.h"

class StorageItem : public GenericInventoryItem {
public:
    StorageItem(uint32_t typeId, const ParameterTable& params);
    StorageItem(const StorageItem& other);
    ~StorageItem() override;

    using InventoryItemIF::Do;
    uint32_t Do(uint32_t code, va_list args) override;
    ItemRef Clone() override;
    void ReadParameters(const ParameterTable& params) override;
    void SetState(EncodeBuffer& buf) override;
    void GetState(EncodeBuffer& buf) override;
    uint32_t Merge(InventoryItemIF*, uint32_t) override { return 0; }
    ItemRef Split(uint32_t) override { return ItemRef(); }

    // cargo + (q - 1) x purchase amount for a quantity q of at least 1.
    int32_t Capacity() const;
    // GetQuantity x volume summed over the items the scripts list in this one.
    int32_t CargoInUse();

    uint32_t m_storageLocation = 0;
    char* m_storagedata = nullptr;
    int32_t m_cargo = -1;
    int32_t m_purchaseAmount = 0;

private:
    void ReadOwnParameters(const ParameterTable& params);
};

class MissionItem : public GenericInventoryItem {
public:
    MissionItem(uint32_t typeId, const ParameterTable& params) : GenericInventoryItem(typeId, params) {}
    MissionItem(const MissionItem& other) : GenericInventoryItem(other) {}
    ~MissionItem() override;

    using InventoryItemIF::Do;
    uint32_t Do(uint32_t code, va_list args) override;
    ItemRef Clone() override;
    void SetState(EncodeBuffer& buf) override;
    void GetState(EncodeBuffer& buf) override;
    uint32_t Merge(InventoryItemIF*, uint32_t) override { return 0; }
    ItemRef Split(uint32_t) override { return ItemRef(); }

    char* m_missiondata = nullptr;
};

class GeneralItem : public GenericInventoryItem {
public:
    GeneralItem(uint32_t typeId, const ParameterTable& params);
    GeneralItem(const GeneralItem& other);
    ~GeneralItem() override;

    using InventoryItemIF::Do;
    uint32_t Do(uint32_t code, va_list args) override;
    ItemRef Clone() override;
    void ReadParameters(const ParameterTable&) override {}
    void SetState(EncodeBuffer& buf) override;
    void GetState(EncodeBuffer& buf) override;
    uint32_t Merge(InventoryItemIF* other, uint32_t n) override;
    ItemRef Split(uint32_t n) override;

    char* m_data = nullptr;
    char* m_ownName = nullptr;
    char* m_ownDesc = nullptr;
    char* m_ownLongDesc = nullptr;
    char* m_ownIcon = nullptr;
    int32_t m_price = 0;

private:
    void ClearOwnTexts();
    // Replaces the own copy and points the text reference at it (null clears both).
    static void SetOwnText(char*& own, const char*& ref, const char* text);
};

// The strings of the item network states: data texts up to this length, general texts up to
// the other.
inline constexpr int kMissionDataMax = 16383;
inline constexpr int kGeneralTextMax = 1023;

// The creators the client registers with the kinds.
ItemRef CreateGenericInventoryItem(uint32_t typeId, const ParameterTable& params);
ItemRef CreateStorageItem(uint32_t typeId, const ParameterTable& params);
ItemRef CreateMissionItem(uint32_t typeId, const ParameterTable& params);
ItemRef CreateGeneralItem(uint32_t typeId, const ParameterTable& params);
