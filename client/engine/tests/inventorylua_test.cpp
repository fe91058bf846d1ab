// The scripts' InventoryItem class and InvManager table on the real item store and add-on
// manager, in the client's Lua state.
#include "client/engine/inventorylua.h"

#include <gtest/gtest.h>

#include <string>

#include "addons/addonmanager.h"
#include "client/engine/clientengine.h"
#include "client/lua/luatables.h"
#include "commonlua/luacall.h"
#include "commonlua/luastate.h"
#include "items/inventoryitem.h"
#include "items/inventoryitemmanager.h"
#include "items/itemkinds.h"
#include "oe/objectdef.h"

namespace {

// The chunk leaves each returned type id in a global (ship, gun, hold, ore, gem) for the tests to
// use. Only ore asks for its own id, 77, which several tests write as a literal. The numbers feed
// later expectations: ore's Volume gives the cargo sums, hold's Cargo and PurchaseAmount the
// storage limit, and gun's 40 of 50 rounds the reload results.
const char kDefinitions[] = R"LUA(
OManager.AddAddonDef("gun", { Type = "0", MaxAmmo = "50", GridPower = "3", GridUsage = "4" })
ship = InvManager.AddObjectDef(nil, "shuttle", "ship", "0", { Name = "Shuttle", MeshName = "shuttle" })
gun = InvManager.AddObjectDef(nil, "gun_item", "addon", "0", { AddOn = "gun", DefaultAmmoQuantity = "40",
    AmmoLongDesc = "Cells", Name = "Gun" })
hold = InvManager.AddObjectDef(nil, "hold", "storage", "0", { Cargo = "100", PurchaseAmount = "50" })
ore = InvManager.AddObjectDef(77, "ore", "flag", "1", { Name = "Ore", Volume = "3", Desc = "Raw" })
gem = InvManager.AddObjectDef(nil, "gem", "generalitem", "0", {})
)LUA";

// Every test gets a new Lua state and rebuilt definitions, but the managers and g_luaState are
// process-wide, so TearDown has to undo them or the next test would start with leftovers.
class InventoryLuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterInventoryItemKinds(*GetInventoryItemManager());
        L = CreateClientLuaState();
        g_luaState = L;  // the engine's queries call into it
        // Taken before the definitions run, so any prototype built from here on counts as growth
        // that PrototypesBuilt must account for.
        baseline = InventoryItemRefsInUse();
        ASSERT_EQ(0, luaL_dostring(L, kDefinitions)) << lua_tostring(L, -1);
    }
    // The order matters. Closing the state finalises the remaining handles, so the reference count
    // is compared only after that, and the managers go last because PrototypesBuilt still looks
    // the definitions up.
    void TearDown() override
    {
        g_luaState = nullptr;
        CloseLuaState(L);
        EXPECT_EQ(InventoryItemRefsInUse(), baseline + PrototypesBuilt()) << "every handle's count was released";
        DestroyInventoryItemManager();
        DestroyAddOnManager();
        DestroyObjectManager();
    }
    // Prototypes hold references that are no leak, so they are allowed for one by one. A test that
    // defines another item and has its prototype built must add the name here, or the check in
    // TearDown fails. "abc" comes from a single test; elsewhere its lookup adds nothing.
    size_t PrototypesBuilt()
    {
        size_t n = 0;
        for (const char* name : {"shuttle", "gun_item", "hold", "ore", "gem", "abc"}) {
            const InventoryItemDef* def = GetInventoryItemManager()->FindDef(GetInventoryItemManager()->ItemNameToType(name));
            n += def && def->prototype;
        }
        return n;
    }
    // Evaluates an expression list and joins all results with commas. No result at all gives an
    // empty string while nil gives "nil", and tests that must tell the two apart wrap the call in
    // select('#', ...). The stack has to be empty on entry, since everything on it is printed, and
    // it is emptied again on both exits.
    std::string Eval(const char* code)
    {
        std::string chunk = std::string("return ") + code;
        // A syntax error and a runtime error both leave their message on top of the stack, so one
        // branch serves both.
        if (luaL_loadstring(L, chunk.c_str()) || lua_pcall(L, 0, LUA_MULTRET, 0)) {
            std::string e = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "error: " + e;
        }
        std::string out;
        for (int i = 1; i <= lua_gettop(L); ++i) {
            if (i > 1) out += ",";
            // Lua's own tostring is used because lua_tostring returns a null pointer for nil and
            // booleans, which could not be appended to the string.
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            lua_call(L, 1, 1);
            out += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        lua_settop(L, 0);
        return out;
    }
    // The ASSERT leaves only this helper, not the calling test, which goes on after a failed chunk
    // with the failure recorded.
    void Run(const char* code) { ASSERT_EQ(0, luaL_dostring(L, code)) << lua_tostring(L, -1); }

    lua_State* L = nullptr;
    size_t baseline = 0;
};

TEST_F(InventoryLuaTest, AnEmptyHandleAnswersNothing)
{
    EXPECT_EQ(Eval("InventoryItem():GetItemType()"), "nil");
    EXPECT_EQ(Eval("select('#', InventoryItem():GetName())"), "0");
    EXPECT_EQ(Eval("select('#', InventoryItem({ itemtype = 12345 }):GetQuantity())"), "1") << "an unknown type: empty";
    EXPECT_EQ(Eval("InventoryItem({ itemtype = 12345 }):GetQuantity()"), "nil");
    EXPECT_EQ(Eval("InventoryItem():IsBeingUsed()"), "false");
}

TEST_F(InventoryLuaTest, InvManagerDefinitionsAndLookups)
{
    // The id is above 2147483647, so this also shows that ids reach the scripts as unsigned
    // numbers.
    EXPECT_EQ(Eval("InvManager.AddObjectDef(nil, 'abc', 'generalitem', '0', {})"), "3899530969");  // 0xe86e1ed9
    // Each argument yields exactly one result, with nil holding the place of one that names no
    // item, so results line up with arguments.
    EXPECT_EQ(Eval("InvManager.InventoryItemToType('abc', 5)"), "3899530969,nil");
    EXPECT_EQ(Eval("select('#', InvManager.InventoryItemToType('a', 5))"), "2");
    EXPECT_EQ(Eval("InvManager.InventoryItemToType({}, 'ore')"), "nil,77");
    EXPECT_EQ(Eval("InvManager.InventoryItemTypeToName(77, 1, ore)"), "ore,nil,ore");
    EXPECT_EQ(Eval("InvManager.GetInventoryItemParameter(77, 'Volume')"), "3");
    EXPECT_EQ(Eval("select('#', InvManager.GetInventoryItemParameter(77, 'Nothing'))"), "0");
    EXPECT_EQ(Eval("select('#', InvManager.AddObjectDef(nil, 'short'))"), "0");
    EXPECT_EQ(Eval("InvManager.GetInventoryItemPrototype(77):GetName()"), "Ore");
    // An unknown type answers a single nil here, whereas a missing parameter above answers no
    // value at all.
    EXPECT_EQ(Eval("InvManager.GetInventoryItemPrototype(4)"), "nil");
    EXPECT_EQ(Eval("InvManager.GetInventoryItemPrototype(77):ID()"), "0");
}

TEST_F(InventoryLuaTest, ConstructionFillsTheItemAndReadsItsState)
{
    Run(R"(
        buf = EventBuffer()
        buf:BeginWrite()
        buf:PutUInt32(4242, 0)
        buf:EndWrite()
        h = InventoryItem({ itemtype = hold, itemid = 7.9, ownerid = 3, containerid = 2, quantity = 2.5, state = buf })
    )");
    // The item id 7.9 is cut to 7, while the quantity keeps its fraction.
    EXPECT_EQ(Eval("h:GetItemType() == hold, h:ID(), h:GetContainer(), h:GetQuantity(), h:GetClassType()"),
              "true,7,2,2.5,4");
    EXPECT_EQ(Eval("h:GetStorageLocation()"), "4242");
    // The limit grows with the quantity: 100 + (2.5 - 1) x 50 = 175.
    EXPECT_EQ(Eval("h:GetItemTypeName(), h:GetMaxCargo()"), "hold,175");
    EXPECT_EQ(Eval("InventoryItem({ itemtype = ore }):GetQuantity()"), "0") << "no quantity given: 0";
}

TEST_F(InventoryLuaTest, AConstructorThatRaisesLeavesNothingBehind)
{
    const size_t before = InventoryItemRefsInUse();
    EXPECT_NE(Eval("InventoryItem({ itemtype = ore, state = 5 })").find("EventBuffer expected"), std::string::npos);
    // A full collection runs the finaliser of any abandoned handle first, so the counts below show
    // only what would really stay behind.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(InventoryItemRefsInUse(), before) << "no item was made";
    EXPECT_EQ(LiveItemsByType().count(77), 0u);
}

TEST_F(InventoryLuaTest, DamageQuantitiesAndTexts)
{
    Run("s = InventoryItem({ itemtype = ship, quantity = 1 }) s:SetDamage(100)");
    // The last value is the total and the six before it are equal shares, the first also taking
    // the remainder: 100 / 6 is 16 with 4 left, so 20 and five times 16.
    EXPECT_EQ(Eval("s:GetDamage()"), "20,16,16,16,16,16,100");
    EXPECT_EQ(Eval("s:GetMeshName()"), "shuttle");
    Run("s:SetDamage(1, 2, 4294967295)");
    // With three arguments the last one is the total. The largest 32-bit value splits without
    // overflow: six times 715827882 leaves 3, which goes to the first share.
    EXPECT_EQ(Eval("s:GetDamage()"), "715827885,715827882,715827882,715827882,715827882,715827882,4294967295");

    // Negative amounts work in reverse, 5 - 3 = 2 here and 2 + 3 = 5 below, and taking 9 from 5
    // stops at 0.
    Run("o = InventoryItem({ itemtype = ore, quantity = 5 }) o:IncrementQuantity(-3)");
    EXPECT_EQ(Eval("o:GetQuantity()"), "2");
    Run("o:DecrementQuantity(-3)");
    EXPECT_EQ(Eval("o:GetQuantity()"), "5");
    Run("o:DecrementQuantity(9)");
    EXPECT_EQ(Eval("o:GetQuantity()"), "0");

    // Texts the definition lacks come back as empty strings, but a missing icon returns no value.
    EXPECT_EQ(Eval("o:GetLongDesc(), o:GetExtendedDesc(), o:GetAmmoLongDesc()"), ",,");
    EXPECT_EQ(Eval("select('#', o:GetIcon()), o:GetName(), o:GetDesc()"), "0,Ore,Raw");
    EXPECT_EQ(Eval("InventoryItem({ itemtype = gun }):GetAmmoLongDesc()"), "Cells");
}

TEST_F(InventoryLuaTest, WeaponGroupsNeedTheShipRecord)
{
    // The ship item has no ship record yet: the group cannot be set.
    Run("s = InventoryItem({ itemtype = ship })");
    // Without the record the calls still answer quietly: false, zeros, nil or no value, and no
    // error is raised.
    EXPECT_EQ(Eval("s:SetWeaponGroup(0, 3, {0, 1, 5})"), "false");
    EXPECT_EQ(Eval("s:GetNumWeaponGroups(), s:GetNumAddonPorts()"), "0,nil");
    EXPECT_EQ(Eval("s:GetEnergy()"), "0,0,0,0");
    EXPECT_EQ(Eval("select('#', s:GetShipObjectID())"), "0");
}

TEST_F(InventoryLuaTest, ShipItemStatesRoundTripThroughTheScripts)
{
    // Damage above 16 bits goes in the full block of the state.
    Run("s = InventoryItem({ itemtype = ship }) s:SetDamage(1, 2, 420000) "
        "buf = EventBuffer() buf:BeginWrite() s:GetState(buf) buf:EndWrite() "
        "t = InventoryItem({ itemtype = ship }) buf:BeginRead() t:SetState(buf)");
    // The new item t can have this damage only from the buffer: 420000 / 6 = 70000 with no
    // remainder.
    EXPECT_EQ(Eval("t:GetDamage()"), "70000,70000,70000,70000,70000,70000,420000");
}

TEST_F(InventoryLuaTest, StackUnstackAndGeneralItemTexts)
{
    // Stacking makes a 4 + 3 = 7, and taking 5 off leaves 2. Asking for those last 2 is the whole
    // stack, so Unstack returns nothing.
    Run(R"(
        a = InventoryItem({ itemtype = ore, quantity = 4 })
        b = InventoryItem({ itemtype = ore, quantity = 3 })
        merged = a:Stack(b)
        part = a:Unstack(5)
        none = select('#', a:Unstack(2))
        g = InventoryItem({ itemtype = gem, quantity = 3 })
        named = g:SetName('Ruby')
        g:SetPrice(120)
        g:SetMissionData('lot 7')
        g2 = g:Unstack(1)
    )");
    EXPECT_EQ(Eval("merged, a:GetQuantity(), part:GetQuantity(), part:GetContainer(), none"), "1,2,5,0,0");
    // Stack does not touch the quantity of the item it merged in.
    EXPECT_EQ(Eval("b:GetQuantity()"), "3");
    // The part split off a general item carries over its name, price and mission data.
    EXPECT_EQ(Eval("named, g2:GetName(), g2:GetPrice(), g2:GetMissionData(), g:GetQuantity()"), "true,Ruby,120,lot 7,2");
    EXPECT_EQ(Eval("select('#', a:SetName('x'))"), "0") << "only general items take a name";
    EXPECT_NE(Eval("a:Stack(5)").find("InventoryItem expected"), std::string::npos);
}

TEST_F(InventoryLuaTest, AddOnItemsReloadAndReportTheirAddOn)
{
    Run("w = InventoryItem({ itemtype = gun, quantity = 1 })");
    EXPECT_EQ(Eval("w:GetAmmo(), w:GetMaxAmmo(), w:GetHP(), w:GetMaxHP()"), "40,50,40,50");
    // Results are evaluated from left to right, so GetAmmo sees the reload: 40 + 30 is capped at
    // 50 and the 20 that did not fit are returned.
    EXPECT_EQ(Eval("w:RepReload(30), w:GetAmmo()"), "20,50");
    Run("w:TakeAmmo(45)");
    EXPECT_EQ(Eval("w:GetAmmo(), w:GetGridPowerAndUsage()"), "5,3,4");
    EXPECT_EQ(Eval("InventoryItem({ itemtype = ore }):GetGridPowerAndUsage()"), "0,0");
    Run("buf = EventBuffer() buf:BeginWrite() w:GetState(buf) buf:EndWrite() "
        "w2 = InventoryItem({ itemtype = gun, quantity = 1 }) buf:BeginRead() w2:SetState(buf)");
    // A new gun starts with 40 rounds, so 5 shows that the state was read.
    EXPECT_EQ(Eval("w2:GetAmmo()"), "5");
    // A laser add-on without "Velocity" fires at its default speed.
    EXPECT_EQ(Eval("w:GetLaserSpeed(), w:IsBeingUsed()"), "150,false");
}

TEST_F(InventoryLuaTest, TheEngineFindsScriptItemsAndCountsCargoThroughTheScripts)
{
    // These globals are what the engine calls to look up and walk the inventory. The iterator
    // ignores its container argument and hands out every item, so the cargo count has to skip item
    // 13 in container 99 by itself; including it would add 9 x 3 = 27.
    Run(R"(
        inventory = {}
        function add(item, id, container) item:SetID(id, 1) item:SetContainer(container or 0) inventory[#inventory + 1] = item end
        add(InventoryItem({ itemtype = hold, quantity = 1 }), 10)
        add(InventoryItem({ itemtype = ore, quantity = 4 }), 11, 10)
        add(InventoryItem({ itemtype = ore, quantity = 2 }), 12, 10)
        add(InventoryItem({ itemtype = ore, quantity = 9 }), 13, 99)
        function FindInventoryItem(id)
            for _, it in ipairs(inventory) do if it:ID() == id then return it end end
            if id == 666 then return "not an item" end
            if id == 667 then error("broken") end
        end
        local cursor
        function GetFirstInventoryItem(container) cursor = 1 return inventory[1] end
        function GetNextInventoryItem() cursor = cursor + 1 return inventory[cursor] end
    )");
    EXPECT_EQ(Eval("inventory[1]:GetCurCargo()"), "18") << "4 x 3 + 2 x 3";
    ItemRef found = FindInventoryItem(12);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->m_itemId, 12u);
    // A script result of the wrong type and a script error both come back as an empty reference,
    // and the check below shows that neither leaves anything on the Lua stack.
    EXPECT_FALSE(FindInventoryItem(666));
    EXPECT_FALSE(FindInventoryItem(667));
    EXPECT_EQ(lua_gettop(L), 0);
    // The item outlives its handle through the reference the engine holds.
    Run("inventory = {} collectgarbage()");
    EXPECT_EQ(found->m_itemId, 12u);
}

}  // namespace

namespace {

TEST_F(InventoryLuaTest, TheControlledShipIsTheScriptsShipItem)
{
    Run("s = InventoryItem({ itemtype = ship }) Game.SetControlledShip(s, 5000)");
    ASSERT_NE(GetControlledShip(), nullptr);
    EXPECT_EQ(GetControlledShip()->m_item->m_classType, 1u);
    EXPECT_EQ(GetControlledShip()->m_count, 2) << "the handle's count and the client's";
    Run("Game.SetControlledShip(InventoryItem())");
    EXPECT_EQ(GetControlledShip(), nullptr) << "an empty handle holds no ship";
    // Once s is collected the client's count is the last one, so passing nil has to release the
    // item; TearDown's count would show it if it stayed.
    Run("Game.SetControlledShip(s) s = nil collectgarbage() Game.SetControlledShip(nil)");
    EXPECT_EQ(GetControlledShip(), nullptr);
}

}  // namespace
