#!/usr/bin/python3
"""The inventory in the running program: a test-bed script under Xvfb (glcore4) defines items
through InvManager and through the object table's "item" sections, makes, stacks and unstacks
them, fills a cargo hold through its own item iteration and quits with status 0 only when every
check held (each failed check is printed to errors.log).

usage: inventory_testbed_test.py KESTRUNE GLCORE4_DRIVERS_DIR
"""
import os
import shutil
import sys

KESTRUNE, GL4_DIR = [os.path.abspath(a) for a in sys.argv[1:3]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from programrun import TESTBED_KR_LUA, XVFB, case, finish, new_folder, run, write_files  # noqa: E402

OBJECT_TABLE = r"""
OManager.DefineEntity("object", "tb_shuttle", "StdShipClass", "Ship", { Radius = "12", Mass = "800" })
OManager.AddAddonDef("tb_gun", { Type = "0", MaxAmmo = "10", GridPower = "2", GridUsage = "5" })
OManager.DefineEntity("item", "tb_hold", "storage", "0", { Name = "Hold", Cargo = "100", PurchaseAmount = "50" })
OManager.DefineEntity("item", "tb_gun_item", "addon", "0", { AddOn = "tb_gun", DefaultAmmoQuantity = "10" })
"""

KR_LUA = TESTBED_KR_LUA

SCRIPT = r"""
local failed = 0
local function check(what, got, want)
    if got ~= want then
        failed = failed + 1
        print(string.format("inventory check failed: %s: got %s, want %s", what, tostring(got), tostring(want)))
    end
end

check("hash of abc", InvManager.AddObjectDef(nil, "abc", "generalitem", "0", {}), 0xe86e1ed9)
check("built-in generalitem", InvManager.InventoryItemToType("generalitem"), 0x95988f8f)
local ore = InvManager.AddObjectDef(nil, "tb_ore", "flag", "1", { Name = "Ore", Volume = "3" })
local hold = InvManager.InventoryItemToType("tb_hold")
local gun = InvManager.InventoryItemToType("tb_gun_item")
check("item section loaded", type(hold), "number")

-- Items made, stacked and unstacked, against a hand table of quantities.
local a = InventoryItem({ itemtype = ore, itemid = 11, quantity = 4 })
local b = InventoryItem({ itemtype = ore, itemid = 12, quantity = 6 })
local steps = {
    { "stack 6 onto 4", function() return a:Stack(b) end, 1, 10 },
    { "unstack 3", function() local p = a:Unstack(3) return p:GetQuantity() end, 3, 7 },
    { "unstack all", function() return a:Unstack(7) end, nil, 7 },
    { "increment -2", function() a:IncrementQuantity(-2) end, nil, 5 },
    { "decrement -5", function() a:DecrementQuantity(-5) end, nil, 10 },
}
for _, s in ipairs(steps) do
    check(s[1] .. " result", s[2](), s[3])
    check(s[1] .. " quantity", a:GetQuantity(), s[4])
end

-- Add-on items split their rounds.
local guns = InventoryItem({ itemtype = gun, quantity = 5 })
guns:TakeAmmo(0)
check("gun rounds", guns:GetAmmo(), 10)
check("gun maximum", guns:GetMaxAmmo(), 50)
check("reload leftover", guns:RepReload(45), 5)
local two = guns:Unstack(2)
check("rounds moved", two:GetAmmo(), 20)
check("rounds left", guns:GetAmmo(), 30)
check("grid", select(2, guns:GetGridPowerAndUsage()), 5)

-- A cargo hold holds what the script's iteration yields inside it.
local c = InventoryItem({ itemtype = hold, quantity = 3 })
c:SetID(100, 1)
local inventory = { c }
for i, q in ipairs({ 4, 2, 5 }) do
    local it = InventoryItem({ itemtype = ore, quantity = q })
    it:SetID(100 + i, 1)
    it:SetContainer(i < 3 and 100 or 0)
    inventory[#inventory + 1] = it
end
function FindInventoryItem(id) for _, it in ipairs(inventory) do if it:ID() == id then return it end end end
local cursor
function GetFirstInventoryItem() cursor = 1 return inventory[cursor] end
function GetNextInventoryItem() cursor = cursor + 1 return inventory[cursor] end
check("hold capacity", c:GetMaxCargo(), 200)
check("cargo in use", c:GetCurCargo(), (4 + 2) * 3)

print(string.format("inventory test bed: %d checks failed", failed))
Game.Quit(failed == 0 and 0 or 3)
"""


@case("inventory test bed under Xvfb: definitions, stacks, add-on rounds and cargo, status 0")
def inventory_testbed():
    if not XVFB:
        return "no Xvfb"
    root = new_folder(KESTRUNE, "kestrune-inventory-", os.path.join(GL4_DIR, "glcore4.so"))
    try:
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\n[Testbed]\nfile=tb/inventory.lua\n",
                           "kr/kr.lua": KR_LUA, "lua/datagen/makeobjtable_direct.lua": OBJECT_TABLE,
                           "tb/inventory.lua": SCRIPT})
        code, log, out, err = run(root, ["-v", "1"], use_xvfb=True, timeout=120)
        assert "inventory test bed: 0 checks failed" in log, log + err
        assert "lua error" not in log, log
        assert code == 0, "status %d\n%s" % (code, log)
    finally:
        shutil.rmtree(root, ignore_errors=True)


finish()
