/*
 * Gives Lua scripts a handle type for inventory items and an InvManager table for item
 * definitions. A handle holds one counted reference to an item record, and most methods fetch the
 * item through Item(), then read a field or send the item a numbered command through Do, whose
 * result decides what goes back to the script. Ship and add-on methods first narrow the item by
 * its class type and answer nothing or a neutral value for other kinds. Items made here come from
 * the shared InventoryItemManager, so the item kinds must be registered before scripts create any.
 * OpenLuaInventory puts the class and the table into a Lua state and installs the lookups.
 */
#include "client/engine/inventorylua.h"

#include <cstdarg>
#include <cstdint>
#include <string>

#include "addons/addon.h"
#include "addons/addonitem.h"
#include "addons/shipitem.h"
#include "commonlua/luacall.h"
#include "commonlua/luaeventbuffer.h"
#include "commonlua/luamath.h"
#include "client/engine/oelua.h"
#include "items/inventoryitem.h"
#include "items/inventoryitemmanager.h"
#include "items/itemkinds.h"
#include "oe/object.h"
#include "oe/objectengine.h"
#include "oe/paramtable.h"
#include "oeobjects/ship.h"
#include "zr/kernel/zrlog.h"

// Ties each kind name to its creation function and class constant. AsShip and AsAddon compare
// against these same constants before casting, so a kind registered under another constant would
// no longer be recognised by the ship or add-on methods.
void RegisterInventoryItemKinds(InventoryItemManager& items)
{
    items.RegisterItemKind("ship", CreateShipItem, kItemClassShip);
    items.RegisterItemKind("addon", CreateAddonItem, kItemClassAddOn);
    items.RegisterItemKind("flag", CreateGenericInventoryItem, kItemClassFlag);
    items.RegisterItemKind("storage", CreateStorageItem, kItemClassStorage);
    items.RegisterItemKind("mission", CreateMissionItem, kItemClassMission);
    items.RegisterItemKind("generalitem", CreateGeneralItem, kItemClassGeneral);
}

// Also the tag by which ToInventoryItemRef recognises its own userdata, so the name counts for
// more than display.
const char LuaInventoryItem::className[] = "InventoryItem";

// The included list is expanded by the macro into a name and a member pointer, so each entry there
// needs a member function of exactly that name. GetHP and GetMaxHP are second names for the
// ammunition getters, and the null pair ends the table.
const Luna<LuaInventoryItem>::RegType LuaInventoryItem::methods[] = {
#define KR_INVENTORY_METHOD(name) {#name, &LuaInventoryItem::name},
#include "client/engine/inventorylua_methods.inc"
#undef KR_INVENTORY_METHOD
    {"GetHP", &LuaInventoryItem::GetAmmo},
    {"GetMaxHP", &LuaInventoryItem::GetMaxAmmo},
    {nullptr, nullptr},
};

namespace {

InventoryItemManager* Items() { return GetInventoryItemManager(); }

// Never raises an error: a missing or non-numeric argument counts as 0. Lua's number test also
// accepts numeric strings, so "12" gives 12.
uint32_t ToU32(lua_State* L, int index) { return lua_isnumber(L, index) ? LuaNumberToUInt32(lua_tonumber(L, index)) : 0; }

// Returns the count of pushed values, so a method can end with this call as its own return value.
int PushNumber(lua_State* L, double v)
{
    lua_pushnumber(L, v);
    return 1;
}

// Null text pushes nothing and returns 0. A caller that owes the script a nil must push it itself,
// as GetItemTypeName does.
int PushText(lua_State* L, const char* text)
{
    if (!text) return 0;
    lua_pushstring(L, text);
    return 1;
}

// A text command: the text when handled and not null; else the fallback (null: nothing).
int TextCommand(lua_State* L, InventoryItemIF* item, uint32_t code, const char* fallback = nullptr)
{
    const char* text = nullptr;
    if (item->Do(code, &text) && text) return PushText(L, text);
    return PushText(L, fallback);
}

// Packs its arguments into a va_list, the form Object::Do takes. The compiler can't check the
// arguments against the code, so the caller must pass exactly the types that command reads.
int32_t ObjectDo(Object* object, uint32_t code, ...)
{
    va_list args;
    va_start(args, code);
    int32_t r = object->Do(code, args);
    va_end(args);
    return r;
}

// The class type is compared before the cast, so a null item, an item of another class and an
// object of another C++ type all give null. Callers may therefore pass Item() without a check.
ShipItem* AsShip(InventoryItemIF* item)
{
    return item && item->m_classType == kItemClassShip ? dynamic_cast<ShipItem*>(item) : nullptr;
}

AddonItem* AsAddon(InventoryItemIF* item)
{
    return item && item->m_classType == kItemClassAddOn ? dynamic_cast<AddonItem*>(item) : nullptr;
}

// The ship record of a ship item (ITEM_GET_SHIP_INFO), or null.
const ShipItemInfo* ShipInfo(InventoryItemIF* item)
{
    // Starts as null, so a command that is handled without writing a record still yields null. The
    // item itself must not be null here.
    ShipItemInfo* info = nullptr;
    if (!item->Do(ITEM_GET_SHIP_INFO, &info)) return nullptr;
    return info;
}

// The port-to-item array (ITEM_GET_SHIP_CONNECTIONS answers its length).
uint32_t Connections(InventoryItemIF* item, const uint32_t** ports)
{
    uint32_t* array = nullptr;
    uint32_t n = item->Do(ITEM_GET_SHIP_CONNECTIONS, &array);
    *ports = array;
    // The length counts only when an array came with it, so callers may index below the returned
    // number without testing the pointer.
    return array ? n : 0;
}

// Fills a new item from the constructor table at index (the state buffer already checked).
void FillItem(lua_State* L, InventoryItemIF* item, int index, LuaEncodeBuffer* state)
{
    // Reads one key as a 32-bit number and pops it again, leaving the stack as it was. A key that
    // is absent or not a number gives 0.
    auto field = [&](const char* key) {
        lua_getfield(L, index, key);
        const uint32_t v = ToU32(L, -1);
        lua_pop(L, 1);
        return v;
    };
    // Read apart from the helper above, which would reduce the quantity to a 32-bit integer.
    lua_getfield(L, index, "quantity");
    item->m_quantity = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    item->m_itemId = field("itemid");
    item->m_lookupKey = field("ownerid");
    item->m_containerId = field("containerid");
    // A missing or empty buffer leaves the item in the state it was created with. Otherwise the
    // state is applied after the ids and quantity, with the reading bracketed by the base class's
    // own BeginRead and EndRead.
    if (state && state->GetLength() > 0) {
        state->EncodeBuffer::BeginRead();
        item->SetState(*state);
        state->EncodeBuffer::EndRead();
    }
}

}  // namespace

// ---- construction and life --------------------------------------------------------------

LuaInventoryItem::LuaInventoryItem(lua_State* L)
{
    // Called without a table, the constructor makes no item; a script can fill the handle later
    // with Create.
    if (!lua_istable(L, 1)) return;
    // Every argument is checked before anything is taken: an error raised here leaves
    // nothing behind.
    lua_getfield(L, 1, "state");
    // The buffer stays on the Lua stack until FillItem has read it, which keeps the garbage
    // collector from freeing it in between.
    LuaEncodeBuffer* state = lua_isnil(L, -1) ? nullptr : CheckEventBuffer(L, lua_gettop(L));
    lua_getfield(L, 1, "itemtype");
    const uint32_t type = ToU32(L, -1);
    lua_pop(L, 1);
    ItemRef item = Items()->CreateItem(type);
    if (!item) {
        lua_pop(L, 1);
        return;
    }
    FillItem(L, item.Get(), 1, state);
    lua_pop(L, 1);
    // Hands the local reference over to the handle without another AddRef; the handle's Release
    // gives it back.
    m_ref = item.Detach();
}

// Takes a reference of its own, so the caller keeps the one it holds and must still release it.
LuaInventoryItem::LuaInventoryItem(InventoryItemRef* ref) : m_ref(ref)
{
    if (m_ref) m_ref->AddRef();
}

LuaInventoryItem::~LuaInventoryItem() { LuaInventoryItem::Release(); }

// Drops the handle's reference and leaves the handle empty. A second call, such as the
// destructor's after a script's Destroy, finds null and does nothing.
void LuaInventoryItem::Release()
{
    if (InventoryItemRef* r = m_ref) {
        // Cleared before the release, so code that runs during it finds this handle already empty.
        m_ref = nullptr;
        r->Release();
    }
}

// A handle is empty in two ways: it has no record, or its record no longer has an item. Both give
// null here, so methods need a single test.
InventoryItemIF* LuaInventoryItem::Item() const { return m_ref ? m_ref->m_item : nullptr; }

// A record without an item becomes nil rather than an empty handle, so scripts can test the result
// directly.
void PushInventoryItem(lua_State* L, InventoryItemRef* ref)
{
    if (!ref || !ref->m_item) {
        lua_pushnil(L);
        return;
    }
    Luna<LuaInventoryItem>::push(L, ref);
}

// Raises no error: a value that is not an InventoryItem gives null, and so does a userdata whose
// object has not been constructed. No reference is added here, so a caller that keeps the record
// must take its own.
InventoryItemRef* ToInventoryItemRef(lua_State* L, int index)
{
    if (!IsLuaUserdataOf(L, index, LuaInventoryItem::className)) return nullptr;
    auto* holder = static_cast<Luna<LuaInventoryItem>::Holder*>(lua_touserdata(L, index));
    return holder->constructed ? holder->object()->Ref() : nullptr;
}

namespace {
// The item of the InventoryItem argument at index (the standard argument error for any other
// value); null for an empty handle.
InventoryItemIF* CheckItemArg(lua_State* L, int index) { return Luna<LuaInventoryItem>::check(L, index)->Item(); }
}  // namespace

// ---- identity, quantity and state ------------------------------------------------------

#define ITEM_OR_NIL                          \
    InventoryItemIF* item = Item();          \
    if (!item) {                             \
        lua_pushnil(L);                      \
        return 1;                            \
    }
// Both macros declare item for the rest of the method and return early on an empty handle: this
// one with no value, ITEM_OR_NIL with a single nil. They expand to several statements, so neither
// can be the body of an if without braces.
#define ITEM_OR_NOTHING              \
    InventoryItemIF* item = Item();  \
    if (!item) return 0;

int LuaInventoryItem::GetItemType(lua_State* L) { ITEM_OR_NIL return PushNumber(L, item->m_typeId); }
int LuaInventoryItem::GetItemTypeName(lua_State* L)
{
    ITEM_OR_NIL
    if (!PushText(L, Items()->ItemTypeToName(item->m_typeId))) lua_pushnil(L);
    return 1;
}
int LuaInventoryItem::GetClassType(lua_State* L) { ITEM_OR_NIL return PushNumber(L, item->m_classType); }
int LuaInventoryItem::GetClassSubType(lua_State* L) { ITEM_OR_NIL return PushNumber(L, item->m_classSubtype); }
int LuaInventoryItem::ID(lua_State* L) { ITEM_OR_NIL return PushNumber(L, item->m_itemId); }
int LuaInventoryItem::GetContainer(lua_State* L) { ITEM_OR_NIL return PushNumber(L, item->m_containerId); }
int LuaInventoryItem::GetQuantity(lua_State* L) { ITEM_OR_NIL return PushNumber(L, item->m_quantity); }

// The second argument goes to the lookup key, the field the constructor fills from "ownerid".
// Leaving it out sets that key to 0 instead of keeping the old one.
int LuaInventoryItem::SetID(lua_State* L)
{
    ITEM_OR_NOTHING
    item->m_itemId = ToU32(L, 1);
    item->m_lookupKey = ToU32(L, 2);
    return 0;
}

// Goes through the item's own SetContainer, where FillItem writes the field directly. Without an
// argument nothing changes; an argument that is not a number means container 0.
int LuaInventoryItem::SetContainer(lua_State* L)
{
    ITEM_OR_NOTHING
    if (lua_gettop(L) >= 1) item->SetContainer(ToU32(L, 1));
    return 0;
}

// The sign picks the direction: 3 adds 3 and -2 removes 2. An empty handle returns before the
// number is checked, so it raises no argument error.
int LuaInventoryItem::IncrementQuantity(lua_State* L)
{
    ITEM_OR_NOTHING
    const double n = luaL_checknumber(L, 1);
    if (n >= 1)
        item->AddQuantity(LuaNumberToUInt32(n));
    else
        item->RemoveQuantity(LuaNumberToUInt32(-n));
    return 0;
}

// Mirror of IncrementQuantity: 3 removes 3 and -2 adds 2.
int LuaInventoryItem::DecrementQuantity(lua_State* L)
{
    ITEM_OR_NOTHING
    const double n = luaL_checknumber(L, 1);
    if (n >= 1)
        item->RemoveQuantity(LuaNumberToUInt32(n));
    else
        item->AddQuantity(LuaNumberToUInt32(-n));
    return 0;
}

// Merges up to the given count from the other item into this one and answers how many the merge
// reports, or nothing when that is 0. The argument is checked first, so a wrong value raises an
// error even on an empty handle.
int LuaInventoryItem::Stack(lua_State* L)
{
    InventoryItemIF* other = CheckItemArg(L, 1);
    // A missing count means 1, not the 0 that ToU32 alone would give.
    const uint32_t count = lua_isnumber(L, 2) ? ToU32(L, 2) : 1;
    InventoryItemIF* item = Item();
    if (!item || !other) return 0;
    const uint32_t merged = item->Merge(other, count);
    return merged >= 1 ? PushNumber(L, merged) : 0;
}

int LuaInventoryItem::Unstack(lua_State* L)
{
    ITEM_OR_NOTHING
    ItemRef part = item->Split(ToU32(L, 1));
    if (!part) return 0;
    // The pushed handle takes its own reference, so the split-off item outlives the local one that
    // ends with this method.
    PushInventoryItem(L, part.Record());
    return 1;
}

// The new item is made before the old reference is dropped. When no item can be made the handle
// ends up empty; the old item is not kept.
int LuaInventoryItem::Create(lua_State* L)
{
    ItemRef item = Items()->CreateItem(ToU32(L, 1));
    Release();
    m_ref = item.Detach();
    return 0;
}

// Gives up only this handle's reference. Other handles on the same record keep their item.
int LuaInventoryItem::Destroy(lua_State*)
{
    Release();
    return 0;
}

int LuaInventoryItem::SetState(lua_State* L)
{
    // The buffer is checked ahead of the handle, so a wrong argument raises an error even when the
    // handle is empty.
    LuaEncodeBuffer* buf = CheckEventBuffer(L, 1);
    ITEM_OR_NOTHING
    item->SetState(*buf);
    return 0;
}

int LuaInventoryItem::GetState(lua_State* L)
{
    LuaEncodeBuffer* buf = CheckEventBuffer(L, 1);
    ITEM_OR_NOTHING
    item->GetState(*buf);
    return 0;
}

// Looks the key up by the item's type, so items of one type share the answer.
int LuaInventoryItem::GetParameter(lua_State* L)
{
    ITEM_OR_NOTHING
    return PushText(L, Items()->GetParameter(item->m_typeId, lua_tostring(L, 1)));
}

int LuaInventoryItem::GetVolume(lua_State* L) { ITEM_OR_NOTHING return PushNumber(L, item->m_volume); }
// The value passes through ToU32, so a missing argument sets the volume to 0.
int LuaInventoryItem::SetVolume(lua_State* L)
{
    ITEM_OR_NOTHING
    item->m_volume = ToU32(L, 1);
    return 0;
}

// A ship item brings its mass up to date first and then answers with the mass of its ship object.
// Other items, and ships without an object, answer with the stored field.
int LuaInventoryItem::GetMass(lua_State* L)
{
    ITEM_OR_NOTHING
    if (ShipItem* ship = AsShip(item)) {
        ship->UpdateMass();
        if (Object* object = ship->GetShipObject()) return PushNumber(L, object->mass);
    }
    return PushNumber(L, item->m_mass);
}

// Writes the stored field only; GetMass reads the ship object's mass instead when a ship item has
// one. A missing argument means 0, but a non-numeric one raises an error, unlike in the setters
// built on ToU32.
int LuaInventoryItem::SetMass(lua_State* L)
{
    ITEM_OR_NOTHING
    item->m_mass = static_cast<float>(luaL_optnumber(L, 1, 0));
    return 0;
}

// ---- texts and trade --------------------------------------------------------------------

int LuaInventoryItem::GetName(lua_State* L) { ITEM_OR_NOTHING return TextCommand(L, item, ITEM_GET_NAME); }
int LuaInventoryItem::GetDesc(lua_State* L) { ITEM_OR_NOTHING return TextCommand(L, item, ITEM_GET_DESC); }
// The long descriptions pass a fallback, so the script gets a string even if the item supplies
// none; the other texts return nothing then.
int LuaInventoryItem::GetLongDesc(lua_State* L) { ITEM_OR_NOTHING return TextCommand(L, item, ITEM_GET_LONGDESC, ""); }
int LuaInventoryItem::GetIcon(lua_State* L) { ITEM_OR_NOTHING return TextCommand(L, item, ITEM_GET_ICON); }
int LuaInventoryItem::GetAmmoName(lua_State* L) { ITEM_OR_NOTHING return TextCommand(L, item, ITEM_GET_AMMO_NAME); }
int LuaInventoryItem::GetAmmoDesc(lua_State* L) { ITEM_OR_NOTHING return TextCommand(L, item, ITEM_GET_AMMO_DESC); }
int LuaInventoryItem::GetAmmoLongDesc(lua_State* L)
{
    ITEM_OR_NOTHING
    return TextCommand(L, item, ITEM_GET_AMMO_LONGDESC, "");
}
int LuaInventoryItem::GetAmmoIcon(lua_State* L) { ITEM_OR_NOTHING return TextCommand(L, item, ITEM_GET_AMMO_ICON); }

int LuaInventoryItem::GetExtendedDesc(lua_State* L)
{
    ITEM_OR_NOTHING
    std::string text;
    // Clears whatever a command may have written before reporting that it did not handle the
    // request. A live item therefore yields a string in every case.
    if (!item->Do(ITEM_GET_EXTENDED_DESC, &text)) text.clear();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

namespace {
// Checks the text before the handle, so a missing argument is an error even for an empty handle.
// True means the item took the text; no value means an empty handle or an unhandled command.
int SetTextCommand(lua_State* L, InventoryItemIF* item, uint32_t code)
{
    const char* text = luaL_checkstring(L, 1);
    if (!item || !item->Do(code, text)) return 0;
    lua_pushboolean(L, 1);
    return 1;
}

// A command that stores a 32-bit value: the number when handled, else nothing.
int IntCommand(lua_State* L, InventoryItemIF* item, uint32_t code)
{
    int32_t v = 0;
    if (!item->Do(code, &v)) return 0;
    return PushNumber(L, v);
}
}  // namespace

int LuaInventoryItem::SetName(lua_State* L) { return SetTextCommand(L, Item(), ITEM_SET_NAME); }
int LuaInventoryItem::SetDesc(lua_State* L) { return SetTextCommand(L, Item(), ITEM_SET_DESC); }
int LuaInventoryItem::SetLongDesc(lua_State* L) { return SetTextCommand(L, Item(), ITEM_SET_LONGDESC); }
int LuaInventoryItem::SetIcon(lua_State* L) { return SetTextCommand(L, Item(), ITEM_SET_ICON); }

int LuaInventoryItem::GetPrice(lua_State* L) { ITEM_OR_NOTHING return IntCommand(L, item, ITEM_GET_PRICE); }
// Answers true only if the item handles the command, so a script can tell a stored price from a
// kind of item that takes none.
int LuaInventoryItem::SetPrice(lua_State* L)
{
    ITEM_OR_NOTHING
    if (!item->Do(ITEM_SET_PRICE, static_cast<int32_t>(ToU32(L, 1)))) return 0;
    lua_pushboolean(L, 1);
    return 1;
}

int LuaInventoryItem::GetColor(lua_State* L) { ITEM_OR_NOTHING return IntCommand(L, item, ITEM_GET_COLOR); }
// The command's result is dropped, so unlike SetPrice this gives the script no sign of an item
// that ignores it.
int LuaInventoryItem::SetColor(lua_State* L)
{
    ITEM_OR_NOTHING
    item->Do(ITEM_SET_COLOR, static_cast<int32_t>(ToU32(L, 1)));
    return 0;
}
int LuaInventoryItem::GetOverlayIndex(lua_State* L) { ITEM_OR_NOTHING return IntCommand(L, item, ITEM_GET_OVERLAY_INDEX); }
int LuaInventoryItem::SetOverlayIndex(lua_State* L)
{
    ITEM_OR_NOTHING
    item->Do(ITEM_SET_OVERLAY_INDEX, static_cast<int32_t>(ToU32(L, 1)));
    return 0;
}

// Answers nil when the item has no such command, where IntCommand would return nothing. The value
// is unsigned, so numbers from 2147483648 up stay positive.
int LuaInventoryItem::GetStorageLocation(lua_State* L)
{
    ITEM_OR_NIL
    uint32_t v = 0;
    if (!item->Do(ITEM_GET_STORAGE_LOCATION, &v)) {
        lua_pushnil(L);
        return 1;
    }
    return PushNumber(L, v);
}
int LuaInventoryItem::SetStorageLocation(lua_State* L)
{
    ITEM_OR_NOTHING
    const uint32_t v = ToU32(L, 1);
    // This command takes the address of the value, while the price and colour setters pass theirs
    // by value.
    item->Do(ITEM_SET_STORAGE_LOCATION, &v);
    return 0;
}

// A handled command with null text counts as no data, so both cases give nil.
int LuaInventoryItem::GetMissionData(lua_State* L)
{
    ITEM_OR_NIL
    const char* text = nullptr;
    if (!item->Do(ITEM_GET_DATA, &text) || !text) {
        lua_pushnil(L);
        return 1;
    }
    return PushText(L, text);
}
int LuaInventoryItem::SetMissionData(lua_State* L)
{
    ITEM_OR_NOTHING
    item->Do(ITEM_SET_DATA, lua_tostring(L, 1));
    return 0;
}

// Answers for ship items only; other classes get nothing, whatever parameters their type has.
int LuaInventoryItem::GetMeshName(lua_State* L)
{
    ITEM_OR_NOTHING
    if (item->m_classType != kItemClassShip) return 0;
    return PushText(L, Items()->GetParameter(item->m_typeId, "MeshName"));
}

// ---- condition, cargo and ammunition ----------------------------------------------------

int LuaInventoryItem::GetDamage(lua_State* L)
{
    ITEM_OR_NOTHING
    uint32_t part[6] = {};
    // The result is not tested: an item that doesn't handle the command leaves the parts at 0, and
    // the script still gets seven numbers.
    item->Do(ITEM_GET_DAMAGE, &part[0], &part[1], &part[2], &part[3], &part[4], &part[5]);
    uint64_t sum = 0;
    for (uint32_t p : part) {
        sum += p;
        lua_pushnumber(L, p);
    }
    // The seventh value is the sum, added up in 64 bits because six 32-bit parts can exceed 32
    // bits, then capped at 0xffffffff. Parts 1, 2, 3, 0, 0, 0 end with 6.
    lua_pushnumber(L, static_cast<double>(sum > 0xffffffffu ? 0xffffffffu : sum));
    return 7;
}

// Only the last argument is read, as the total, so the seven results of GetDamage can be passed
// back as they are. The separate parts are not restored: the total is spread evenly again.
int LuaInventoryItem::SetDamage(lua_State* L)
{
    ITEM_OR_NOTHING
    const uint32_t total = ToU32(L, lua_gettop(L));
    uint32_t part[6];
    for (uint32_t& p : part) p = total / 6;
    // The remainder goes to the first part so that the sum stays exact: 20 becomes 5, 3, 3, 3, 3,
    // 3.
    part[0] += total % 6;
    item->Do(ITEM_SET_DAMAGE, &part[0], &part[1], &part[2], &part[3], &part[4], &part[5]);
    return 0;
}

// The vector is checked before the handle, and its components are copied to a plain array of three
// floats, the form the command takes.
int LuaInventoryItem::GiveDamage(lua_State* L)
{
    const gvector& v = CheckGVector(L, 1);
    ITEM_OR_NOTHING
    float point[3] = {v.x, v.y, v.z};
    item->Do(ITEM_GIVE_DAMAGE, point, static_cast<int32_t>(ToU32(L, 2)));
    return 0;
}

int LuaInventoryItem::Heal(lua_State*)
{
    if (InventoryItemIF* item = Item()) item->Do(ITEM_HEAL);
    return 0;
}

int LuaInventoryItem::GetAmmo(lua_State* L) { ITEM_OR_NOTHING return IntCommand(L, item, ITEM_GET_CURRENT); }
int LuaInventoryItem::GetMaxAmmo(lua_State* L) { ITEM_OR_NOTHING return IntCommand(L, item, ITEM_GET_MAXIMUM); }

// Without an argument no command is sent at all, which differs from sending 0.
int LuaInventoryItem::TakeAmmo(lua_State* L)
{
    ITEM_OR_NOTHING
    if (lua_gettop(L) >= 1) item->Do(ITEM_TAKE_AMMO, static_cast<int32_t>(ToU32(L, 1)));
    return 0;
}

// Answers the number the command writes to leftover, so 0 is a real result; nil stands for an
// empty handle or an unhandled command.
int LuaInventoryItem::RepReload(lua_State* L)
{
    ITEM_OR_NIL
    int32_t leftover = 0;
    if (!item->Do(ITEM_REPAIR_RELOAD, static_cast<int32_t>(ToU32(L, 1)), &leftover)) {
        lua_pushnil(L);
        return 1;
    }
    return PushNumber(L, leftover);
}

namespace {
// Starts at -1 so that a real answer of 0 can be told from no answer. The sign of the value
// decides, not the command's result.
int CargoCommand(lua_State* L, InventoryItemIF* item, uint32_t code)
{
    int32_t v = -1;
    item->Do(code, &v);
    return v < 0 ? 0 : PushNumber(L, v);
}
}  // namespace

int LuaInventoryItem::GetMaxCargo(lua_State* L) { ITEM_OR_NOTHING return CargoCommand(L, item, ITEM_GET_MAX_CARGO); }
int LuaInventoryItem::GetCurCargo(lua_State* L) { ITEM_OR_NOTHING return CargoCommand(L, item, ITEM_GET_CUR_CARGO); }

int LuaInventoryItem::DrainEnergy(lua_State* L)
{
    ITEM_OR_NOTHING
    item->Do(ITEM_DRAIN_ENERGY, static_cast<double>(static_cast<float>(luaL_optnumber(L, 1, 0))));
    return 0;
}

// ---- ship items and their ports ---------------------------------------------------------

int LuaInventoryItem::CreateShip(lua_State* L)
{
    const int args = lua_gettop(L);
    const gvector& position = CheckGVector(L, 1);
    const quaternion& orientation = CheckQuaternion(L, 2);
    const gvector& velocity = CheckGVector(L, 3);
    // Networked is the default only when the argument is left out. An explicit nil in fourth place
    // counts as false, which matters to a script that passes nil just to reach the parent
    // argument.
    const bool networked = args >= 4 ? lua_toboolean(L, 4) != 0 : true;
    Object* parent = nullptr;
    if (args >= 5 && !lua_isnil(L, 5)) parent = Luna<LuaOEObject>::check(L, 5)->Get();
    gvector angular;
    if (args >= 6 && !lua_isnil(L, 6)) angular = CheckGVector(L, 6);
    InventoryItemIF* item = Item();
    // Tested after all arguments, so an argument error is raised before any ship is created.
    if (!AsShip(item)) return 0;
    Object* ship = AsShip(item)->CreateShip(position, orientation, velocity, angular);
    if (!ship) {
        LogPrintf("LuaInventoryItem: Failed to create ship!\n");
        return 0;
    }
    // An object that is already valid gets no new id and is not added to the world again; only its
    // id is returned.
    if (!ship->IsValid()) {
        if (ObjectEngine* engine = GetObjectEngine()) {
            // A free id on the engine's own node (the new ship has no node of its own yet).
            uint32_t id = MakeID(engine->GetNodeID(), 0);
            engine->AssignObjectID(id, nullptr);
            ship->SetID(id);
        }
        // The id, this type bit and the parent are all settled before AddToWorld, so the object
        // enters the world complete.
        if (!networked) ship->type &= ~0x8000u;
        if (parent) parent->AddChild(ship, position, orientation);
        ship->AddToWorld(networked);
    }
    return PushNumber(L, ship->GetID());
}

int LuaInventoryItem::DestroyShip(lua_State*)
{
    ShipItem* ship = AsShip(Item());
    if (!ship) return 0;
    // The object leaves the world while the ship item still has it; ReleaseShip follows in every
    // case, even without an object or with one that is not valid.
    if (Object* object = ship->GetShipObject())
        if (object->IsValid()) object->RemoveFromWorld();
    ship->ReleaseShip();
    return 0;
}

// Answers node id and object id as two values, where CreateShip answers the single number of
// GetID. Without a ship object nothing is returned.
int LuaInventoryItem::GetShipObjectID(lua_State* L)
{
    ShipItem* ship = AsShip(Item());
    Object* object = ship ? ship->GetShipObject() : nullptr;
    if (!object) return 0;
    lua_pushnumber(L, object->nodeid);
    lua_pushnumber(L, object->objectid);
    return 2;
}

int LuaInventoryItem::GetDefaultEngine(lua_State* L)
{
    ShipItem* ship = AsShip(Item());
    return ship ? PushText(L, ship->GetDefaultEngine()) : 0;
}
int LuaInventoryItem::GetDefaultPowerCell(lua_State* L)
{
    ShipItem* ship = AsShip(Item());
    return ship ? PushText(L, ship->GetDefaultPowerCell()) : 0;
}
int LuaInventoryItem::GetDefaultWeapon(lua_State* L)
{
    ShipItem* ship = AsShip(Item());
    return ship ? PushText(L, ship->GetDefaultWeapon()) : 0;
}

int LuaInventoryItem::GetPortIDByName(lua_State* L)
{
    ShipItem* ship = AsShip(Item());
    return ship ? PushNumber(L, ship->GetPortIDByName(lua_tostring(L, 1))) : 0;
}

namespace {
// Ports count from 0, so a record with 5 ports accepts 0 to 4, and a missing argument means port
// 0. The pointer leads into the ship's own array and holds only as long as that array is
// unchanged.
const ShipPort* PortAt(InventoryItemIF* item, lua_State* L, int index)
{
    const ShipItemInfo* info = item ? ShipInfo(item) : nullptr;
    const uint32_t port = ToU32(L, index);
    return info && info->ports && port < info->ports->size() ? &(*info->ports)[port] : nullptr;
}
}  // namespace

int LuaInventoryItem::GetPortType(lua_State* L)
{
    const ShipPort* port = PortAt(Item(), L, 1);
    return port ? PushNumber(L, port->type) : 0;
}

int LuaInventoryItem::GetPortInfo(lua_State* L)
{
    const ShipPort* port = PortAt(Item(), L, 1);
    if (!port) return 0;
    lua_createtable(L, 0, 4);
    PushGVector(L, port->position);
    lua_setfield(L, -2, "position");
    lua_pushstring(L, port->name ? port->name : "");
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, port->type);
    lua_setfield(L, -2, "type");
    PushQuaternion(L, port->orientation);
    lua_setfield(L, -2, "orientation");
    return 1;
}

int LuaInventoryItem::GetItemIDAtPort(lua_State* L)
{
    ITEM_OR_NOTHING
    const uint32_t* ports = nullptr;
    const uint32_t n = Connections(item, &ports);
    const uint32_t port = ToU32(L, 1);
    // An entry of 0 marks a port with no item, which gives the same empty answer as a port out of
    // range.
    if (port >= n || ports[port] == 0) return 0;
    return PushNumber(L, ports[port]);
}

// Searches from port 0 upwards, so the lowest matching port is the answer.
int LuaInventoryItem::GetPortIDOfItem(lua_State* L)
{
    ITEM_OR_NOTHING
    const uint32_t* ports = nullptr;
    const uint32_t n = Connections(item, &ports);
    const uint32_t id = ToU32(L, 1);
    for (uint32_t i = 0; i < n; ++i)
        if (ports[i] == id) return PushNumber(L, i);
    return 0;
}

// Counts every entry of the connection array, whether or not an item sits there. A length of 0 is
// reported as nil, not as a number.
int LuaInventoryItem::GetNumAddonPorts(lua_State* L)
{
    ITEM_OR_NIL
    const uint32_t* ports = nullptr;
    const uint32_t n = Connections(item, &ports);
    if (n == 0) {
        lua_pushnil(L);
        return 1;
    }
    return PushNumber(L, n);
}

// Builds a set rather than a list: ports 2 and 5 give a table with true under the keys 2 and 5. A
// group out of range, or an item without a ship record, gives an empty table.
int LuaInventoryItem::GetWeaponGroup(lua_State* L)
{
    ITEM_OR_NOTHING
    const ShipItemInfo* info = ShipInfo(item);
    const uint32_t group = ToU32(L, 1);
    lua_newtable(L);
    if (info && group < info->weaponGroups->size())
        for (int32_t port : (*info->weaponGroups)[group]) {
            lua_pushboolean(L, 1);
            lua_rawseti(L, -2, port);
        }
    return 1;
}

// Replaces a group inside the ship's own record, which is why the const of ShipInfo is cast away.
// False means there is no ship record or no such group; ports that are refused do not change the
// answer true.
int LuaInventoryItem::SetWeaponGroup(lua_State* L)
{
    ITEM_OR_NOTHING
    auto* info = const_cast<ShipItemInfo*>(ShipInfo(item));
    const uint32_t group = ToU32(L, 1);
    if (!info || group >= info->weaponGroups->size()) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const uint32_t count = ToU32(L, 2);
    std::vector<int32_t>& ports = (*info->weaponGroups)[group];
    // With no port array the count is 0, so the range test below rejects each port before the
    // array is touched.
    const size_t portCount = info->ports ? info->ports->size() : 0;
    // Emptied before the third argument is looked at, so anything but a table there leaves the
    // group empty and still answers true.
    ports.clear();
    if (lua_istable(L, 3))
        for (uint32_t i = 1; i <= count; ++i) {
            lua_rawgeti(L, 3, static_cast<int>(i));
            const uint32_t port = ToU32(L, -1);
            lua_pop(L, 1);
            // Ports 0 and 1 are refused, as are ports past the end and those of type 2 or higher.
            // With 5 ports and port 2 of type 0, the list 1, 2, 9 keeps just 2. A count beyond the
            // table's end reads nil, which becomes 0 and is skipped too. Repeated ports are kept.
            if (port <= 1 || port >= portCount || (*info->ports)[port].type >= 2) continue;
            ports.push_back(static_cast<int32_t>(port));
        }
    lua_pushboolean(L, 1);
    return 1;
}

namespace {
// The member pointer selects which group number to read, letting the three getters below share the
// null handling. An item without a ship record answers 0.
int ShipRecordNumber(lua_State* L, InventoryItemIF* item, int32_t ShipItemInfo::*field)
{
    const ShipItemInfo* info = item ? ShipInfo(item) : nullptr;
    return PushNumber(L, info ? info->*field : 0);
}
}  // namespace

int LuaInventoryItem::GetNumWeaponGroups(lua_State* L)
{
    ITEM_OR_NOTHING
    const ShipItemInfo* info = ShipInfo(item);
    return PushNumber(L, info ? static_cast<double>(info->weaponGroups->size()) : 0);
}
int LuaInventoryItem::GetPrimaryWeaponGroupID(lua_State* L)
{
    ITEM_OR_NOTHING
    return ShipRecordNumber(L, item, &ShipItemInfo::primaryGroup);
}
int LuaInventoryItem::GetSecondaryWeaponGroupID(lua_State* L)
{
    ITEM_OR_NOTHING
    return ShipRecordNumber(L, item, &ShipItemInfo::secondaryGroup);
}
int LuaInventoryItem::GetTertiaryWeaponGroupID(lua_State* L)
{
    ITEM_OR_NOTHING
    return ShipRecordNumber(L, item, &ShipItemInfo::tertiaryGroup);
}

int LuaInventoryItem::GetGunPortPosition(lua_State* L)
{
    ShipItem* ship = AsShip(Item());
    if (!ship) return 0;
    gvector v;
    ship->GetGunPortPosition(static_cast<int32_t>(ToU32(L, 1)), &v);
    PushGVector(L, v);
    return 1;
}

namespace {
// The add-on's own value for add-on items, the port's for ship items.
int ProjectileValue(lua_State* L, InventoryItemIF* item, float AddOn::*field, float (ShipItem::*atPort)(int32_t) const)
{
    // An add-on item has one value and ignores the argument; a ship item takes its port from
    // argument 1. An add-on item without an add-on answers 0, and items of other classes return
    // nothing.
    if (AddonItem* addon = AsAddon(item)) {
        AddOn* a = addon->GetAddOn();
        return PushNumber(L, a ? a->*field : 0.0f);
    }
    if (ShipItem* ship = AsShip(item)) return PushNumber(L, (ship->*atPort)(static_cast<int32_t>(ToU32(L, 1))));
    return 0;
}
}  // namespace

int LuaInventoryItem::GetLaserSpeed(lua_State* L)
{
    return ProjectileValue(L, Item(), &AddOn::m_projectileSpeed, &ShipItem::GetLaserSpeed);
}
int LuaInventoryItem::GetLaserLife(lua_State* L)
{
    return ProjectileValue(L, Item(), &AddOn::m_projectileLife, &ShipItem::GetLaserLife);
}
int LuaInventoryItem::GetAutoAimThreshhold(lua_State* L)
{
    return ProjectileValue(L, Item(), &AddOn::m_autoAimThreshold, &ShipItem::GetAutoAimThreshhold);
}

namespace {
// Answers a number in every case: v stays 0 for an item that is not a ship, for a ship without an
// object and for a command that writes nothing.
int ShipSpeed(lua_State* L, InventoryItemIF* item, uint32_t code)
{
    ShipItem* ship = AsShip(item);
    Object* object = ship ? ship->GetShipObject() : nullptr;
    float v = 0.0f;
    if (object) ObjectDo(object, code, &v);
    return PushNumber(L, v);
}
}  // namespace

int LuaInventoryItem::GetShipSpeed(lua_State* L) { ITEM_OR_NOTHING return ShipSpeed(L, item, 11); }
int LuaInventoryItem::GetMaxShipSpeed(lua_State* L) { ITEM_OR_NOTHING return ShipSpeed(L, item, 19); }

int LuaInventoryItem::GetEnergy(lua_State* L)
{
    ITEM_OR_NOTHING
    const ShipItemInfo* info = ShipInfo(item);
    // Four numbers come back even without a ship record, as zeros, so a script can unpack them
    // without a test.
    for (int i = 0; i < 4; ++i) lua_pushnumber(L, info ? info->energy[i] : 0.0f);
    return 4;
}

// The maximum is a property of the power cell in the ship record; without a record or a cell the
// answer is 0.
int LuaInventoryItem::GetMaxEnergy(lua_State* L)
{
    ITEM_OR_NOTHING
    const ShipItemInfo* info = ShipInfo(item);
    AddOn* cell = info ? info->powerCell : nullptr;
    return PushNumber(L, cell ? cell->GetProperty(kAddOnEnergyMax) : 0.0f);
}

// Ships answer through their own method, add-ons through two separate commands. Both numbers start
// at 0, so other classes and unhandled commands still give two values.
int LuaInventoryItem::GetGridPowerAndUsage(lua_State* L)
{
    ITEM_OR_NOTHING
    int32_t power = 0, usage = 0;
    if (ShipItem* ship = AsShip(item)) {
        ship->GetGridPowerAndUsage(&power, &usage);
    } else if (item->m_classType == kItemClassAddOn) {
        item->Do(ITEM_GET_GRID_POWER, &power);
        item->Do(ITEM_GET_GRID_USAGE, &usage);
    }
    lua_pushnumber(L, power);
    lua_pushnumber(L, usage);
    return 2;
}

namespace {
// Shared by connecting and disconnecting; only the port command gets the extra port argument,
// hence the two forms of the call. A script sees false when the item refuses and no value when its
// own handle is empty.
int ConnectCommand(lua_State* L, InventoryItemIF* item, uint32_t code, bool withPort)
{
    InventoryItemIF* other = CheckItemArg(L, 1);
    if (!item) return 0;
    const int32_t port = withPort ? static_cast<int32_t>(ToU32(L, 2)) : 0;
    const uint32_t r = withPort ? item->Do(code, other, port) : item->Do(code, other);
    lua_pushboolean(L, r != 0);
    return 1;
}
}  // namespace

int LuaInventoryItem::ConnectItemToDefLoc(lua_State* L) { return ConnectCommand(L, Item(), ITEM_CONNECT_TO_DEFLOC, false); }
int LuaInventoryItem::ConnectItemToPort(lua_State* L) { return ConnectCommand(L, Item(), ITEM_CONNECT_TO_PORT, true); }
int LuaInventoryItem::DisconnectItem(lua_State* L) { return ConnectCommand(L, Item(), ITEM_DISCONNECT_ITEM, false); }

// ---- add-on items -----------------------------------------------------------------------

int LuaInventoryItem::Use(lua_State* L)
{
    AddonItem* addon = AsAddon(Item());
    const int32_t n = static_cast<int32_t>(ToU32(L, 1));
    // The target is optional, but a value that is not an InventoryItem raises an error. The check
    // comes before the class test, so it applies even if this item is not an add-on.
    InventoryItemRef* target = lua_isnoneornil(L, 2) ? nullptr : Luna<LuaInventoryItem>::check(L, 2)->Ref();
    if (!addon) return 0;
    AddOn* a = addon->GetAddOn();
    if (!a) return 0;
    // Only a ship target supplies an object to Trigger. For another target the item is passed with
    // a null object.
    ShipItem* ship = target ? AsShip(target->m_item) : nullptr;
    a->Trigger(n, ItemRef::Share(target), ship ? ship->GetShipObject() : nullptr);
    return 0;
}

// Answers a boolean even for an empty handle or another class. The test is on the locked-on
// property, so true means a value above 0 there.
int LuaInventoryItem::IsBeingUsed(lua_State* L)
{
    AddonItem* addon = AsAddon(Item());
    AddOn* a = addon ? addon->LiveAddOn() : nullptr;
    lua_pushboolean(L, a && a->GetProperty(kAddOnLockedOn) > 0.0f);
    return 1;
}

#undef ITEM_OR_NIL
#undef ITEM_OR_NOTHING

// ---- InvManager -------------------------------------------------------------------------

namespace {

// Arguments are the type id or nil, name, class name, generic type and a parameter table. Answers
// the new id, or nil when the manager refuses; too few arguments or a missing name return nothing.
int InvAddObjectDef(lua_State* L)
{
    if (lua_gettop(L) < 5) return 0;
    const uint32_t type = lua_isnil(L, 1) ? InventoryItemManager::kNoType : ToU32(L, 1);
    // The header points at strings owned by Lua, which stay valid because the arguments remain on
    // the stack during the whole call.
    DefinitionRecord header;
    header.name = lua_tostring(L, 2);
    header.className = lua_tostring(L, 3);
    header.genericType = lua_tostring(L, 4);
    ParameterTable table;
    if (lua_istable(L, 5)) {
        lua_pushnil(L);
        while (lua_next(L, 5) != 0) {
            lua_pushvalue(L, -2);  // a copy, so that tostring does not change the key
            const char* key = lua_tostring(L, -1);
            const char* value = lua_tostring(L, -2);
            // Pairs whose key or value is neither a string nor a number have no text and are
            // skipped.
            if (key && value) table.SetParameter(key, value);
            // Removes the copy and the value but leaves the original key, which lua_next needs to
            // find the following pair.
            lua_pop(L, 2);
        }
    }
    if (!header.name) return 0;
    const uint32_t id = Items()->AddItemDef(header, table, type);
    if (id == InventoryItemManager::kNoType)
        lua_pushnil(L);
    else
        lua_pushnumber(L, id);
    return 1;
}

// An unknown type gives nil. Otherwise the pushed handle holds its own reference beside the local
// one.
int InvGetPrototype(lua_State* L)
{
    ItemRef proto = Items()->GetPrototype(ToU32(L, 1));
    PushInventoryItem(L, proto.Record());
    return 1;
}

// Gives one result per argument, with nil for an unknown type or a non-number, so results line up
// with arguments by position.
int InvTypeToName(lua_State* L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        const char* name = lua_isnumber(L, i) ? Items()->ItemTypeToName(ToU32(L, i)) : nullptr;
        if (name)
            lua_pushstring(L, name);
        else
            lua_pushnil(L);
    }
    return n;
}

// A number is looked up by its text: the arguments "a", 12, true search for "a" and "12" and give
// nil in third place.
int InvToType(lua_State* L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        const int t = lua_type(L, i);
        uint32_t id = InventoryItemManager::kNoType;
        if (t == LUA_TSTRING || t == LUA_TNUMBER) {
            // Converts a copy, because lua_tostring would turn a number argument itself into a
            // string on the stack.
            lua_pushvalue(L, i);
            id = Items()->ItemNameToType(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        if (id == InventoryItemManager::kNoType)
            lua_pushnil(L);
        else
            lua_pushnumber(L, id);
    }
    return n;
}

int InvGetParameter(lua_State* L) { return PushText(L, Items()->GetParameter(ToU32(L, 1), lua_tostring(L, 2))); }

const luaL_Reg kInvManager[] = {
    {"AddObjectDef", InvAddObjectDef},
    {"GetInventoryItemPrototype", InvGetPrototype},
    {"InventoryItemTypeToName", InvTypeToName},
    {"InventoryItemToType", InvToType},
    {"GetInventoryItemParameter", InvGetParameter},
    {nullptr, nullptr},
};

}  // namespace

// To be called once the Lua state exists and before scripts use items. luaL_register leaves the
// InvManager table on the stack, so the pop restores the balance.
void OpenLuaInventory(lua_State* L)
{
    Luna<LuaInventoryItem>::Register(L);
    luaL_register(L, "InvManager", kInvManager);
    lua_pop(L, 1);
    InstallInventoryItemLookups();
}

// Hands the handle reader and the three item searches to other code as function pointers, so that
// code can reach inventory items without calling these functions by name. Repeating the call
// stores the same pointers again.
void InstallInventoryItemLookups()
{
    SetLuaInventoryItemReader(ToInventoryItemRef);
    g_inventoryItemLookups.find = FindInventoryItem;
    g_inventoryItemLookups.first = GetFirstInventoryItem;
    g_inventoryItemLookups.next = GetNextInventoryItem;
}
