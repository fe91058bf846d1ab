#!/usr/bin/python3
"""A player mans a turret: kestrune on glcore4 under Xvfb against the loopback game server krpeer.

A test-bed script defines a ship, a blaster gun and its "Blaster01" item the way the sample
data does, logs in, makes the ship and seats the player in a Blaster01 turret on it
(Game.EnterTurret). Game.GetTurretObjectID must name the ship and Game.GetTurretHealth answer
its hull and shield. xdotool holds the key bound to +Shoot2; every shot is an object of the
bolt type that the client sends to krpeer, whose record log (--records) carries the engine
time of each: the shots must leave at the gun's reload spacing (0.5 s, rounded up to the
engine's step). While still seated the script records a short demo; it then stands up
(Game.LeaveTurret, camera mode 1: no turret any more), plays the demo back (seated again on the
recorded ship, in the seat view) and ends it (camera mode 1, not seated). Every wait is on a
condition (a line of the script's log or of krpeer's record log), with a time limit.

usage: turret_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR KRPEER
"""
import os
import re
import shutil
import sys
import time

KESTRUNE, GL4_DIR, KRPEER = [os.path.abspath(a) for a in sys.argv[1:4]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (INVENTORY_LUA, TESTBED_KR_LUA, case, end_run, errors_log, finish, new_folder,  # noqa: E402
                        start_krpeer, start_on_display, start_xvfb, testbed_config, testbed_run_missing, wait_for,
                        write_files, xdo)

MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GL4 = os.path.join(GL4_DIR, "glcore4.so")

RELOAD_MS = 500

OBJECT_TABLE = r"""
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", NoOG = "1" })
OManager.DefineEntity("object", "tb_bolt", "StdObjectClass", "Weapon", { Radius = "1", Mass = "1", NoOG = "1" })
OManager.AddAddonDef("tb_blaster", { Type = "0", Class = "Weapon", ObjectType = "tb_bolt", Delay = "0.5",
    Velocity = "400", GridUsage = "0" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
OManager.DefineEntity("item", "Blaster01", "addon", "0", { Name = "Blaster turret", AddOn = "tb_blaster",
    DefLoc = "Turret Port" })
"""

KR_LUA = TESTBED_KR_LUA

WHXM = "bind f +Shoot2\n"

SCRIPT = INVENTORY_LUA + r"""
local ship, shipObject = nil, nil
function ProcessEvent(e) end
DemoStuff = { InitPlayback = function() end }

-- The camera mode, while the scripts' camera functions are there ("-" otherwise).
local function mode() return Game.GetCameraMode and tostring(Game.GetCameraMode()) or "-" end
local function all(...)
    local t = {}
    for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
    return table.concat(t, " ")
end

local frames, readyAt, phase, phaseAt = 0, nil, nil, 0
function OnIdle(dt)
    frames = frames + 1
    if not readyAt and zrnet.IsConnected() then
        ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
        ship:SetID(1, 1)
        items[ship:ID()] = ship
        order = { ship }
        shipObject = ship:CreateShip(gvector(0, -4, 24), quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
        zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
        Game.SetInputMode(true)
        Game.EnableInput()
        local object = OE.GetObjectByID(shipObject)
        print("turret: seated before " .. select('#', Game.GetTurretObjectID()))
        Game.EnterTurret(InvManager.InventoryItemToType("Blaster01"), object, -1)
        if Game.SetCameraMode then Game.SetCameraMode(6) end
        print("turret: id " .. all(Game.GetTurretObjectID()) .. " ship " .. object:Node() .. " " .. object:ObjectID())
        print("turret: health " .. all(Game.GetTurretHealth()))
        print("turret: ready")
        readyAt = frames
    end
    if readyAt and not phase and io.open("done", "r") then
        -- A short recording while seated.
        Game.StartRecording("seated.rec")
        phase, phaseAt = "recording", frames
    end
    if phase == "recording" and frames >= phaseAt + 10 then
        Game.StopRecording()
        Game.LeaveTurret()
        if Game.SetCameraMode then Game.SetCameraMode(1) end
        print("turret: left " .. select('#', Game.GetTurretObjectID()) .. " mode " .. mode())
        Game.StartPlayback("seated.rec", 0, false)
        print("turret: playback id " .. all(Game.GetTurretObjectID()) .. " mode " .. mode())
        phase, phaseAt = "playing", frames
    end
    if phase == "playing" and frames >= phaseAt + 10 then
        Game.EndPlayback()
        print("turret: ended " .. select('#', Game.GetTurretObjectID()) .. " mode " .. mode())
        zrnet.Disconnect(0)
        phase, phaseAt = "quitting", frames
    end
    if phase == "quitting" and frames >= phaseAt + 10 then Game.Quit() end
    if frames > 20000 then print("turret: giving up") Game.Quit() end
end
zrnet.Connect("127.0.0.1", "gunner", "secret", 0)
Testbed.GameLoop()
"""


def shot_times(path, bolt_type):
    """The engine times (ms) of the bolts the client added, from krpeer's record log."""
    if not os.path.exists(path) or bolt_type is None:
        return []
    out = []
    for line in open(path).read().splitlines():
        m = re.match(r"^\d+ add object=\d+ type=(\d+) .* time=(\d+) ", line)
        if m and int(m.group(1)) == bolt_type:
            out.append(int(m.group(2)))
    return out


@case("a player seated in a Blaster01 turret fires it at the reload spacing, stands up, and a seated demo plays seated")
def _():
    missing = testbed_run_missing(KESTRUNE, GL4, KRPEER, keys=True)
    if missing:
        return missing
    peer, port, peer_dir = start_krpeer(KRPEER, "krpeer-turret-", ["--objects", "0", "--max-ms", "90000", "--records", "{dir}/records"])
    records_path = os.path.join(peer_dir, "records")
    root = new_folder(KESTRUNE, "kestrune-turret-", GL4)
    shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
    xvfb, display = start_xvfb("1024x768x24")
    game = None
    try:
        write_files(root, {"config.ini": testbed_config("tb/turret.lua", port),
                           "kr/kr.lua": KR_LUA, "whxm.cfg": WHXM,
                           "tb/turret.lua": OBJECT_TABLE + SCRIPT})
        game = start_on_display(root, display)
        log_path, log = errors_log(root)
        assert wait_for(log_path, r"^turret: ready$", 120), "never ready:\n" + log()[-4000:]
        # The bolt's type: the first object the client adds beside the ship is a bolt.
        xdo(display, "search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        xdo(display, "keydown", "f")
        ship_add = wait_for(records_path, r"^\d+ add object=\d+ type=(\d+) ", 20)
        assert ship_add, "the ship never reached krpeer"
        ship_type = int(ship_add.group(1))

        def bolts():
            types = [int(t) for t in re.findall(r"^\d+ add object=\d+ type=(\d+) ", open(records_path).read(), re.M)]
            others = sorted({t for t in types if t != ship_type})
            return shot_times(records_path, others[0] if others else None)
        end = time.monotonic() + 30
        while len(bolts()) < 5 and time.monotonic() < end:
            time.sleep(0.05)
        xdo(display, "keyup", "f")
        times = bolts()
        assert len(times) >= 5, "shots at krpeer: %s\n%s" % (times, open(records_path).read()[-3000:])
        gaps = [b - a for a, b in zip(times, times[1:])]
        # Held down, the gun fires at each step its reload has run out in.
        assert all(RELOAD_MS <= g <= RELOAD_MS + 100 for g in gaps), "gaps %s" % gaps
        assert len(set(gaps)) == 1, "one spacing: %s" % gaps
        open(os.path.join(root, "done"), "w").close()
        game.wait(timeout=60)
        peer.wait(timeout=30)
        text = log()
        detail = "\n--- errors.log\n%s" % text[-6000:]
        assert game.returncode == 0, "exit %s%s" % (game.returncode, detail)
        assert "lua error" not in text, detail
        assert "turret: seated before 0" in text, detail
        m = re.search(r"^turret: id (\d+) (\d+) ship (\d+) (\d+)$", text, re.M)
        assert m and (m.group(1), m.group(2)) == (m.group(3), m.group(4)), "the turret names the ship" + detail
        m = re.search(r"^turret: health (\S+) (\S+) (\S+) (\S+)$", text, re.M)
        assert m, "four health values" + detail
        # (The camera modes are checked once the scripts' camera functions are there.)
        assert re.search(r"^turret: left 0 mode (1|-)$", text, re.M), detail
        m = re.search(r"^turret: playback id (\d+) (\d+) mode (6|-)$", text, re.M)
        assert m, "the demo plays seated" + detail
        seated = re.search(r"^turret: id (\d+) (\d+) ", text, re.M)
        assert (m.group(1), m.group(2)) == seated.groups(), "on the recorded ship" + detail
        assert re.search(r"^turret: ended 0 mode (1|-)$", text, re.M), detail
    finally:
        end_run((game, peer), xvfb, (root, peer_dir))


finish()
