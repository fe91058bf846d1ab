// The scripts' inventory: the class InventoryItem, a handle that shares one counted
// reference to an engine item (or none), and the table InvManager over the item definitions.
//
//   InventoryItem () -> an empty handle
//   InventoryItem {itemtype =, itemid =, ownerid =, containerid =, quantity =, state =}
//       -> a new item of that type, filled from the table (empty for an unknown type)
//   item:GetName () ... item:SetMass (m)     the item's identity, texts, quantity, ammunition,
//                                            cargo, damage, ship ports and network state
//   InvManager.AddObjectDef (typeid|nil, name, classname, generictype, params) -> typeid|nil
//   InvManager.GetInventoryItemPrototype (typeid) -> InventoryItem|nil
//   InvManager.InventoryItemTypeToName (typeid, ...) -> name|nil, ...
//   InvManager.InventoryItemToType (name, ...) -> typeid|nil, ...
//   InvManager.GetInventoryItemParameter (typeid, key) -> text or nothing
//
// The engine's item queries (FindInventoryItem, GetFirstInventoryItem, GetNextInventoryItem)
// receive items from the scripts in these handles.
#pragma once

#include <lua.hpp>

#include "commonlua/luna.h"
#include "items/itemhandle.h"

class InventoryItemIF;
class InventoryItemManager;

// Registers the item kinds with their classes: "ship" 1, "addon" 2, "flag" 3, "storage" 4,
// "mission" 5 and "generalitem" 0.
void RegisterInventoryItemKinds(InventoryItemManager& items);

class LuaInventoryItem {
public:
    static const char className[];
    static const Luna<LuaInventoryItem>::RegType methods[];

    // InventoryItem() or InventoryItem(t).
    explicit LuaInventoryItem(lua_State* L);
    // A handle sharing the record (one more count); null makes an empty handle.
    explicit LuaInventoryItem(InventoryItemRef* ref);
    virtual ~LuaInventoryItem();
    LuaInventoryItem(const LuaInventoryItem&) = delete;
    LuaInventoryItem& operator=(const LuaInventoryItem&) = delete;

    // Drops the reference; the handle becomes empty.
    virtual void Release();

    InventoryItemRef* Ref() const { return m_ref; }
    InventoryItemIF* Item() const;

#define KR_INVENTORY_METHOD(name) int name(lua_State* L);
#include "client/engine/inventorylua_methods.inc"
#undef KR_INVENTORY_METHOD

private:
    InventoryItemRef* m_ref = nullptr;
};

// Registers the class InventoryItem, then the table InvManager, and installs the items'
// script lookups.
void OpenLuaInventory(lua_State* L);
// The items' script lookups: FindInventoryItem, GetFirstInventoryItem and GetNextInventoryItem
// over InventoryItem handles.
void InstallInventoryItemLookups();

// Pushes nil for an empty reference, otherwise a new InventoryItem sharing it.
void PushInventoryItem(lua_State* L, InventoryItemRef* ref);
// The record of the InventoryItem at index (no count added); null for an empty handle or any
// other value. Never raises.
InventoryItemRef* ToInventoryItemRef(lua_State* L, int index);
