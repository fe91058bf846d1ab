// Inventory items: the item interface, the numbered item commands, the generic item every
// kind builds on, the process-wide registry of live items by type, and the script lookups
// through which items find their containers.
//
// Every item is an instance of an item definition (inventoryitemmanager.h): the definition's
// prototype is built from its parameters, and every other item is a Clone of the prototype.
// The four texts of a generic item point at the definition's parameter values (never copied);
// when a definition's parameters are replaced every live item of its type reads them again.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>

#include "items/itemhandle.h"

class EncodeBuffer;
class ParameterTable;

// The item commands (InventoryItemIF::Do). A code an item does not handle answers 0 and
// changes nothing. An argument named "add-on item" is a plain InventoryItemIF*; an argument
// ending in * is where the item stores its answer.
enum ItemCommand : uint32_t {
    ITEM_DRAIN_ENERGY = 3,           // double amount
    ITEM_SYNC_AMMO = 4,              // u32 item id
    ITEM_DETACH_ADDON = 5,           // add-on item
    ITEM_RELOAD = 6,                 // s32 amount, s32* leftover
    ITEM_TAKE_AMMO = 7,              // s32 amount
    ITEM_GET_MAXIMUM = 8,            // s32*
    ITEM_GET_CURRENT = 9,            // s32*
    ITEM_GET_NAME = 10,              // const char**
    ITEM_GET_DESC = 11,              // const char**
    ITEM_GET_LONGDESC = 12,          // const char**
    ITEM_GET_EXTENDED_DESC = 13,     // std::string* to append to
    ITEM_GET_ICON = 14,              // const char**
    ITEM_GET_AMMO_NAME = 15,         // const char**
    ITEM_GET_AMMO_DESC = 16,         // const char**
    ITEM_GET_AMMO_LONGDESC = 17,     // const char**
    ITEM_GET_AMMO_ICON = 18,         // const char**
    ITEM_GET_DEFLOC = 19,            // const char**
    ITEM_REPAIR_RELOAD = 20,         // s32 amount, s32* leftover
    ITEM_GET_MAX_HP = 21,            // s32*
    ITEM_GET_SHIP_CONNECTIONS = 22,  // u32**
    ITEM_GET_SHIP_INFO = 23,         // record*
    ITEM_GIVE_DAMAGE = 24,           // three floats*, s32
    ITEM_HEAL = 25,
    ITEM_CONNECT_TO_DEFLOC = 26,     // add-on item
    ITEM_CONNECT_TO_PORT = 27,       // add-on item, s32 port
    ITEM_DISCONNECT_ITEM = 28,       // add-on item
    ITEM_GET_MAX_CARGO = 29,         // s32*
    ITEM_GET_CUR_CARGO = 30,         // s32*
    ITEM_ADD_CARGO = 31,             // s32
    ITEM_REMOVE_CARGO = 32,          // s32
    ITEM_GET_STORAGE_LOCATION = 33,  // u32*
    ITEM_SET_STORAGE_LOCATION = 34,  // u32*
    ITEM_GET_DATA = 35,              // const char**
    ITEM_SET_DATA = 36,              // const char*
    ITEM_SET_NAME = 37,              // const char*
    ITEM_SET_DESC = 38,              // const char*
    ITEM_SET_LONGDESC = 39,          // const char*
    ITEM_SET_ICON = 40,              // const char*
    ITEM_GET_PRICE = 41,             // s32*
    ITEM_SET_PRICE = 42,             // s32
    ITEM_SET_COLOR = 43,             // s32
    ITEM_GET_COLOR = 44,             // s32*
    ITEM_REATTACH_ADDON = 45,        // add-on item
    ITEM_GET_DAMAGE = 46,            // six u32*
    ITEM_SET_DAMAGE = 47,            // six u32*
    ITEM_CONTENTS_CHANGED = 48,
    ITEM_GET_GRID_POWER = 49,        // s32*
    ITEM_GET_GRID_USAGE = 50,        // s32*
    ITEM_SET_OVERLAY_INDEX = 51,     // s32
    ITEM_GET_OVERLAY_INDEX = 52,     // s32*
};

// The kind numbers (an item's class type).
enum ItemClassType : uint32_t {
    kItemClassGeneral = 0,
    kItemClassShip = 1,
    kItemClassAddOn = 2,
    kItemClassFlag = 3,
    kItemClassStorage = 4,
    kItemClassMission = 5,
};

class InventoryItemIF {
public:
    // The command with its arguments in a variable argument list.
    virtual uint32_t Do(uint32_t code, va_list args) = 0;
    virtual ~InventoryItemIF();
    virtual ItemRef Clone() = 0;
    virtual void ReadParameters(const ParameterTable& params) = 0;
    virtual void Attach() = 0;
    virtual void Detach() = 0;
    virtual void AddQuantity(uint32_t n) = 0;
    virtual void RemoveQuantity(uint32_t n) = 0;
    virtual uint32_t GetQuantity() = 0;
    virtual void SetContainer(uint32_t id) = 0;
    virtual uint32_t GetContainer() = 0;
    virtual void SetState(EncodeBuffer& buf) = 0;
    virtual void GetState(EncodeBuffer& buf) = 0;
    virtual uint32_t Merge(InventoryItemIF* other, uint32_t n) = 0;
    virtual ItemRef Split(uint32_t n) = 0;

    // The front every caller uses: the code, then the command's arguments (32-bit integers,
    // pointers and the one double of ITEM_DRAIN_ENERGY).
    uint32_t Do(uint32_t code, ...);

    // Fields every kind carries (the generic item's; see GenericInventoryItem).
    double m_quantity = 1.0;
    uint32_t m_lookupKey = 0;  // the scripts' owner id
    uint32_t m_itemId = 0;
    uint32_t m_typeId = 0;
    uint32_t m_classType = 0;
    uint32_t m_classSubtype = 0;
    uint32_t m_containerId = 0;
    uint32_t m_volume = 1;
    float m_mass = 0.0f;
    const char* m_name = nullptr;
    const char* m_desc = nullptr;
    const char* m_longDesc = nullptr;
    const char* m_icon = nullptr;
};

class GenericInventoryItem : public InventoryItemIF {
public:
    // A prototype: quantity 1, ids 0, the six parameters read, entered into LiveItemsByType.
    GenericInventoryItem(uint32_t typeId, const ParameterTable& params);
    // A copy: identity, texts, volume and mass copied; quantity 1, no container, item id 0.
    GenericInventoryItem(const GenericInventoryItem& other);
    GenericInventoryItem& operator=(const GenericInventoryItem&) = delete;
    ~GenericInventoryItem() override;

    using InventoryItemIF::Do;
    uint32_t Do(uint32_t code, va_list args) override;
    ItemRef Clone() override;
    void ReadParameters(const ParameterTable& params) override;
    void Attach() override;
    void Detach() override;
    void AddQuantity(uint32_t n) override;
    void RemoveQuantity(uint32_t n) override;
    uint32_t GetQuantity() override;
    void SetContainer(uint32_t id) override;
    uint32_t GetContainer() override { return m_containerId; }
    void SetState(EncodeBuffer&) override {}
    void GetState(EncodeBuffer&) override {}
    uint32_t Merge(InventoryItemIF* other, uint32_t n) override;
    ItemRef Split(uint32_t n) override;

protected:
    // Sends ITEM_CONTENTS_CHANGED to the container, when the lookup finds it.
    void NotifyContainer();
    // The generic texts, volume and mass from the parameters.
    void ReadGenericParameters(const ParameterTable& params);
};

// Every live item of every kind (prototypes and copies), by type id, in creation order
// within a type.
using LiveItemsMap = std::multimap<uint32_t, InventoryItemIF*>;
LiveItemsMap& LiveItemsByType();

// The scripts' item lookups (installed by the client with its script state; without them
// every lookup finds nothing).
struct InventoryItemLookups {
    ItemRef (*find)(uint32_t itemId) = nullptr;
    ItemRef (*first)(uint32_t containerId) = nullptr;
    ItemRef (*next)() = nullptr;
};
extern InventoryItemLookups g_inventoryItemLookups;
ItemRef LookupInventoryItem(uint32_t itemId);
ItemRef LookupFirstInventoryItem(uint32_t containerId);
ItemRef LookupNextInventoryItem();
