#!/usr/bin/python3
"""krpeer's object scenarios against kestrune on glcore4 under Xvfb.

A test-bed script defines a ship, a missile, a laser bolt, a power-up and their items, logs
in and names their type ids to krpeer in a game event (211); krpeer (--scenario ship, weapon
or powerup) then plays its side and logs every record it sends and decodes (--scenario-log):

- ship: krpeer adds a ship of another node (hull level 16, shield byte 128, colour 3) and
  keeps updating it; the script's LocalGameEvent gets kind 9 with the ship's ids, 50 % and the
  shield 128 × 200 / 255; the ship follows krpeer's updates in the client's world and shows
  on the screen. A game event brings a ship item state (6 connections, 18 groups, 70000 damage
  on side 0) that the script applies with the item's SetState and reads back. The script's own
  controlled ship reaches krpeer, decoded (hull level 31, positions that follow the ship's),
  and after the script sets its item's damage an update with a lower hull level arrives.
- weapon: krpeer adds a ship of another node ahead; the script fires a networked missile at
  it. krpeer decodes the missile's add (position and velocity as fired) and the hit report,
  whose bits equal the fields coded again (23, state time, node 2, victim 1, missile id); the
  missile's explosion is made locally.
- laser (krpeer's weapon scenario): the controlled ship's item has a laser on its "Small Port"
  (the port a ship gets with -o) in weapon group 0; the fire key (xdotool, bound to +Shoot2)
  triggers the group, and krpeer decodes the bolt's add at the muzzle with the aim velocity
  computed by hand.
- powerup: the script puts two power-ups of its own in the world; krpeer decodes their adds
  (item type, quantity) and flies a ship of another node through the first: the script's
  LocalGameEvent gets kind 2 with the item type, quantity and ids; the second, with a
  "Timeout" of 0.5 s, gives kind 3 with its id.

Every wait is on a condition (a line of the script's log or of krpeer's log), with a time
limit.

usage: krpeer_scenarios_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR KRPEER
"""
import math
import os
import re
import shutil
import subprocess
import sys
import time

KESTRUNE, GL4_DIR, KRPEER = [os.path.abspath(a) for a in sys.argv[1:4]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import INVENTORY_LUA, OWN_NODE_LUA, TESTBED_KR_LUA, case, finish, new_folder, start_krpeer, start_on_display, start_xvfb, stop_processes, wait_for, write_files  # noqa: E402

XVFB = shutil.which("Xvfb")
XDOTOOL = shutil.which("xdotool")
MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GL4 = os.path.join(GL4_DIR, "glcore4.so")

OBJECT_TABLE = r"""
OManager.DefineEntity("object", "pk_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "800",
    MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", HitPoints = "30", ShieldMaxStrength = "200" })
-- (With the sample's effect the sparks stay until it has played, long enough for the script to
-- see them however long its frames take.)
OManager.DefineEntity("object", "pk_sparks", "StdExplosionClass", "Generic", { areaeffectradius = "1",
    ExplosionVisualType = "SampleExplosion" })
OManager.DefineEntity("object", "pk_missile", "StdMissileClass", "Weapon", { Radius = "2", Mass = "20",
    UseOBBLine = "true", TimeOut = "8", Damage = "5", Explosion = "pk_sparks" })
OManager.DefineEntity("object", "pk_bolt", "StdMissileClass", "Weapon", { Radius = "1", UseOBBLine = "true",
    TimeOut = "2", Explosion = "pk_sparks" })
OManager.DefineEntity("item", "pk_cargo", "flag", "1", { Name = "Cargo", Volume = "1" })
OManager.DefineEntity("object", "pk_powerup", "PowerUpClass", "Generic", { Radius = "4", MeshName = "shuttle",
    MeshFile = "hxm/shuttle.dfs", ItemType = "pk_cargo", Timeout = "300" })
OManager.DefineEntity("object", "pk_flash", "PowerUpClass", "Generic", { Radius = "4", ItemType = "pk_cargo",
    Timeout = "0.5" })
OManager.DefineEntity("item", "pk_ship_item", "ship", "0", { Name = "Ship", ship = "pk_ship", Volume = "0" })
OManager.AddAddonDef("pk_laser", { Type = "0", Class = "Weapon", ObjectType = "pk_bolt", Delay = "0.5",
    Velocity = "100", EnergyUsage = "0", GridUsage = "0" })
OManager.DefineEntity("item", "pk_laser_item", "addon", "0", { Name = "Laser", AddOn = "pk_laser", DefLoc = "Small Port" })
"""

KR_LUA = TESTBED_KR_LUA

# What every scenario's script shares: the inventory look-ups, the own node, the types event,
# the local events printed, and the end once the test writes "done". SCENARIO(frames) runs
# every frame after the login and the own node.
COMMON = INVENTORY_LUA + r"""
function ProcessEvent(e) end
function own(item, id)
    item:SetID(id, 1)
    items[item:ID()] = item
    order[#order + 1] = item
    return item
end
function LocalGameEvent(kind, a, b, c, d)
    print(string.format("local: kind %s %s %s %s %s", tostring(kind), tostring(a), tostring(b), tostring(c), tostring(d)))
end
local T = function(name) return OManager.ObjectNameToType(name) end
-- The scenario waits for the own node.
""" + OWN_NODE_LUA + r"""
local frames, readyAt, doneAt = 0, nil, nil
function OnIdle(dt)
    frames = frames + 1
    if not readyAt and zrnet.IsConnected() and node then
        readyAt = frames
        zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
        local e = EventBuffer()
        e:BeginWrite()
        e:PutUInt8(211, 2)
        for _, name in ipairs({ "pk_ship", "pk_missile", "pk_bolt", "pk_powerup" }) do e:PutUInt16(T(name), 0) end
        e:EndWrite()
        zrnet.SendGameEvent(e, 0x80000000)
        print(string.format("types: ship %d missile %d bolt %d powerup %d sparks %d cargo %d", T("pk_ship"),
            T("pk_missile"), T("pk_bolt"), T("pk_powerup"), T("pk_sparks"), InvManager.InventoryItemToType("pk_cargo")))
        print("script: ready")
    end
    if readyAt and not doneAt then SCENARIO(frames - readyAt, own) end
    if readyAt and not doneAt and io.open("done", "r") then
        doneAt = frames
        print("script: done")
        zrnet.Disconnect(0)
    end
    if doneAt and frames >= doneAt + 10 then Game.Quit() end
    if frames > 30000 then print("script: giving up") Game.Quit() end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""

SHIP = r"""
local REMOTE = 2 * 65536 + 1
local remoteItem, ship, shipObject, damaged, pendingOwn
local function ports(item, g)
    local t = {}
    for p in pairs(item:GetWeaponGroup(g)) do t[#t + 1] = p end
    table.sort(t)
    return table.concat(t, ",")
end
function GameEvent(buf, source, extra)
    buf:BeginRead()
    if buf:GetUInt8(2) ~= 210 then return end
    local state = EventBuffer()
    buf:GetPacket(state, 12)
    state:BeginRead()
    remoteItem = own(InventoryItem({ itemtype = InvManager.InventoryItemToType("pk_ship_item") }), 7)
    remoteItem:SetState(state)
    print("ship: item damage " .. table.concat({ remoteItem:GetDamage() }, " "))
    print(string.format("ship: item groups %d: %s | %s | %s", remoteItem:GetNumWeaponGroups(), ports(remoteItem, 0),
        ports(remoteItem, 1), ports(remoteItem, 17)))
    -- The state again, as the item writes it, and read back by a second item.
    local again = EventBuffer()
    again:BeginWrite()
    remoteItem:GetState(again)
    again:EndWrite()
    again:BeginRead()
    local copy = own(InventoryItem({ itemtype = InvManager.InventoryItemToType("pk_ship_item") }), 8)
    copy:SetState(again)
    print("ship: copy damage " .. table.concat({ copy:GetDamage() }, " "))
    -- The scene without a backdrop: what is lit is the world's objects.
    zrinterface.Draw3DScene(true)
    pendingOwn = true
end
-- The player's own ship, flying on, so that its states reach the server.
local function makeOwn()
    ship = own(InventoryItem({ itemtype = InvManager.InventoryItemToType("pk_ship_item") }), 1)
    -- (Given a spin, which flight control then takes out: its states differ from the straight
    -- line the server would extrapolate, and reach it.)
    shipObject = ship:CreateShip(gvector(0, -10, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 6), true, nil,
        gvector(0, 0.2, 0))
    Game.SetControlledShip(ship, 5000, 5000, 5000)
    if Game.SetCameraMode then Game.SetCameraMode(1) end
    print("ship: own " .. tostring(shipObject))
end
local shotAt
function SCENARIO(n, own)
    local remote = OE.GetObjectByID(REMOTE)
    if remote and n % 15 == 0 then
        local p = remote:GetPosition()
        print(string.format("ship: remote at %.3f %.3f %.3f", p:x(), p:y(), p:z()))
    end
    local mine = shipObject and OE.GetObjectByID(shipObject)
    if mine and n % 5 == 0 then
        local p = mine:GetPosition()
        print(string.format("ship: own at %.3f %.3f %.3f", p:x(), p:y(), p:z()))
    end
    -- The screen with the remote ship ahead of the camera (at the origin, looking along +z
    -- while there is no controlled ship), then the own ship.
    if remote and pendingOwn and not shotAt then shotAt = n + 10 end
    if shotAt and n == shotAt then
        zrinterface.ZRProcessCommand("dump shown.png")
        print("")
    end
    if shotAt and n == shotAt + 2 then
        pendingOwn = false
        makeOwn()
    end
    if mine and not damaged and io.open("damage", "r") then
        damaged = true
        ship:SetDamage(12)
        print("ship: damaged " .. table.concat({ ship:GetDamage() }, " "))
    end
end
"""

WEAPON = r"""
local REMOTE = 2 * 65536 + 1
local missile, exploded
function SCENARIO(n, own)
    local remote = OE.GetObjectByID(REMOTE)
    if remote and not missile then
        missile = OE.CreateObject("pk_missile", { position = gvector(0, 0, 0), velocity = gvector(0, 0, 150) })
        print(string.format("weapon: missile %s %s", tostring(OE.AddToWorld(missile, true)), tostring(missile:ObjectID())))
    end
    if missile and not exploded then
        for _, o in ipairs(OE.GetLocalObjects()) do
            if o:GetObjectType() == OManager.ObjectNameToType("pk_sparks") then
                exploded = true
                local p = o:GetPosition()
                print(string.format("weapon: explosion at %.3f %.3f %.3f", p:x(), p:y(), p:z()))
            end
        end
    end
end
"""

# The laser on the "Small Port" a ship has with -o (0, 0, 5 in the ship's frame), in weapon
# group 0, which the fire key (+Shoot2) triggers for the controlled ship.
LASER = r"""
local ship, laser, shipObject, port, seen
function SCENARIO(n, own)
    if not ship then
        ship = own(InventoryItem({ itemtype = InvManager.InventoryItemToType("pk_ship_item") }), 1)
        laser = own(InventoryItem({ itemtype = InvManager.InventoryItemToType("pk_laser_item") }), 2)
        shipObject = ship:CreateShip(gvector(0, -10, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
        port = ship:GetPortIDByName("Small Port")
        print(string.format("laser: port %s connected %s group %s", tostring(port), tostring(ship:ConnectItemToPort(laser, port)),
            tostring(ship:SetWeaponGroup(0, 1, { port }))))
        Game.SetControlledShip(ship, 5000, 5000, 5000)
        Game.SetInputMode(true)
        Game.EnableInput()
        print("laser: ready")
    end
    for _, o in ipairs(OE.GetLocalObjects()) do
        if not seen and o:GetObjectType() == OManager.ObjectNameToType("pk_bolt") then
            seen = true
            local s = OE.GetObjectByID(shipObject)
            local t = s:GetTrajectory()
            local p, v, m = t.position, t.velocity, ship:GetGunPortPosition(port)
            print(string.format("laser: bolt %d ship %.4f %.4f %.4f vel %.4f %.4f %.4f muzzle %.4f %.4f %.4f", o:ObjectID(),
                p:x(), p:y(), p:z(), v:x(), v:y(), v:z(), m:x(), m:y(), m:z()))
        end
    end
end
"""

POWERUP = r"""
local made
function SCENARIO(n, own)
    if not made then
        made = true
        local p = OE.CreateObject("pk_powerup", { position = gvector(0, 0, 100) })
        local q = OE.CreateObject("pk_flash", { position = gvector(60, 0, 0) })
        print(string.format("powerup: touch %s %d %d", tostring(OE.AddToWorld(p, true)), p:Node(), p:ObjectID()))
        print(string.format("powerup: flash %s %d %d", tostring(OE.AddToWorld(q, true)), q:Node(), q:ObjectID()))
    end
end
"""


def text(path):
    return open(path, errors="replace").read() if os.path.exists(path) else "(no %s)" % os.path.basename(path)


class Run:
    """krpeer with the scenario and the program with the script, on a display of their own."""

    def __init__(self, scenario, script, args=(), files=None):
        self.peer, port, self.peer_dir = start_krpeer(
            KRPEER, "krpeer-%s-" % scenario,
            ["--objects", "0", "--max-ms", "150000", "--scenario", scenario, "--scenario-log", "{dir}/scenario"])
        self.peer_log = os.path.join(self.peer_dir, "scenario")
        self.root = new_folder(KESTRUNE, "kestrune-%s-" % scenario, GL4)
        shutil.copy2(MEDIA, os.path.join(self.root, "media.tlb"))
        self.xvfb, display = start_xvfb("1024x768x24")
        write_files(self.root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                                              "[Testbed]\nfile=tb/run.lua\nserverport=%d\n" % port,
                                "kr/kr.lua": KR_LUA, "tb/run.lua": OBJECT_TABLE + script + COMMON})
        write_files(self.root, files or {})
        self.display = display
        self.log_path = os.path.join(self.root, "errors.log")
        # On the wall clock, not on the fixed step: krpeer times the states of its ships on its
        # own wall clock, and with -t 16 the program's clock runs at 16 ms a frame, however
        # fast or slow its frames come, ahead of or behind krpeer's.
        self.game = start_on_display(self.root, display, args=args)

    def log(self):
        return text(self.log_path)

    def detail(self):
        return "\n--- errors.log\n%s\n--- krpeer\n%s" % (self.log()[-5000:], text(self.peer_log)[-5000:])

    def wait_game(self, pattern, timeout=90):
        m = wait_for(self.log_path, pattern, timeout)
        assert m, "no /%s/ in the script's log%s" % (pattern, self.detail())
        return m

    def wait_peer(self, pattern, timeout=60):
        m = wait_for(self.peer_log, pattern, timeout)
        assert m, "no /%s/ in krpeer's log%s" % (pattern, self.detail())
        return m

    def finish(self):
        """The script disconnects and quits; both must end well."""
        open(os.path.join(self.root, "done"), "w").close()
        self.game.wait(timeout=60)
        self.peer.wait(timeout=30)
        assert self.game.returncode == 0, "exit %s%s" % (self.game.returncode, self.detail())
        assert "lua error" not in self.log(), self.detail()
        self.wait_peer(r"recv disconnect", 5)

    def close(self):
        stop_processes(self.game, self.peer)
        self.xvfb.terminate()
        self.xvfb.wait()
        if os.environ.get("KR_KEEP"):
            print("kept", self.root, self.peer_dir)
        else:
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.peer_dir, ignore_errors=True)


def missing():
    if not (XVFB and os.path.exists(GL4)):
        return "Xvfb or glcore4.so missing"
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s" % KRPEER
    if not os.path.exists(MEDIA):
        return "no sample archive at %s (data/make_sample_data.sh)" % MEDIA
    return None


def vec(text):
    return [float(v) for v in text.split(",")]


@case("ship: a ship of another node stays and follows its updates; the ship item state; the own ship's states at krpeer")
def _():
    why = missing()
    if why:
        return why
    run = Run("ship", SHIP)
    try:
        m = run.wait_game(r"^types: ship (\d+) ")
        ship_type = int(m.group(1))
        # The hull event of the remote ship: level 16 of 32 of 30 points is 15, 50 %; the shield
        # byte 128 of a maximum of 200 is 128 * 200 / 255 = 100.4, 100 in whole points.
        run.wait_game(r"^local: kind 9 2 1 50 100$")
        # The ship item state as sent: 70000 on side 0 and the groups' ports.
        m = run.wait_game(r"^ship: item damage (.*)$")
        assert m.group(1).split() == ["70000", "0", "0", "0", "0", "0", "70000"], m.group(0) + run.detail()
        m = run.wait_game(r"^ship: item groups (\d+): (\S*) \| (\S*) \| (\S*)$")
        assert m.groups() == ("18", "0,3", "1,4", "2,4"), m.group(0) + run.detail()
        m = run.wait_game(r"^ship: copy damage (.*)$")
        assert m.group(1).split()[0] == "70000", m.group(0) + run.detail()
        # The remote ship stays in the world across krpeer's updates, and moves with them.
        run.wait_peer(r"send update object=2:1 .*\n(.*\n)*.*send update object=2:1 .*\n(.*\n)*.*send update object=2:1 ")
        sends = r"^(\d+) send (?:add|update) object=2:1 .* pos=([-\d.]+),[-\d.]+,([-\d.]+)"

        def sent():
            return [(int(ms), float(x)) for ms, x, _ in re.findall(sends, text(run.peer_log), re.M)]
        second = sent()[1][1]
        # (The script prints every 15 frames: on a loaded machine that may be seconds.)
        end = time.monotonic() + 120
        while time.monotonic() < end:
            seen = [float(x) for x in re.findall(r"^ship: remote at ([-\d.]+) ", run.log(), re.M)]
            if seen and seen[-1] > second:
                break
            time.sleep(0.1)
        # Not ahead of krpeer's ship: krpeer times its states on its wall clock, and the
        # program's clock (the one it moves the ship on from the last state it got) starts
        # after krpeer's and runs at the same rate, so the ship the script printed is at most
        # where krpeer's ship was when the line was printed (give or take an engine step). The
        # second update krpeer logs after the script's log was read was made after that.
        known = len(sent())
        end = time.monotonic() + 60
        while len(sent()) < known + 2 and time.monotonic() < end:
            time.sleep(0.1)
        assert len(sent()) >= known + 2, "krpeer sends no more states%s" % run.detail()
        later = sent()[known + 1]
        assert seen and seen[-1] > second and max(seen) <= later[1] + 0.2, \
            "the remote ship follows x %s → %s, krpeer's later at %s%s" % (sent()[:3], seen[-3:], later, run.detail())
        assert "recv remove" not in text(run.peer_log)
        # The own ship: its add and updates decode as a ship of full hull with positions the
        # script's own log shows.
        # (A ship made from an item has bit 15 of its type set.)
        own_type = ship_type | 0x8000
        m = run.wait_peer(r"recv add object=(\d+) type=%d bits=\d+ ship=\w+ time=\d+ hull=31 " % own_type)
        own_id = m.group(1)
        run.wait_peer(r"recv update object=%s type=%d .* hull=31 " % (own_id, own_type), 120)
        # The window shows the remote ship: the screenshot is not one flat colour.
        shot = os.path.join(run.root, "shown.png")
        end = time.monotonic() + 120
        while not os.path.exists(shot) and time.monotonic() < end:
            time.sleep(0.1)
        from PIL import Image
        # Away from the pointer in the top left corner, on a black sky: the lit ships.
        image = Image.open(shot).convert("L")
        lit = sum(1 for v in image.crop((64, 64, image.width, image.height)).getdata() if v > 40)
        assert lit > 50, "%d lit pixels in the screenshot" % lit
        open(os.path.join(run.root, "damage"), "w").close()
        run.wait_game(r"^ship: damaged ")
        m = run.wait_peer(r"recv update object=%s type=%d .* hull=(\d|1\d|2\d|30) " % (own_id, own_type))
        lowered = int(m.group(1))
        assert lowered < 31, m.group(0)
        updates = [(int(t), vec(p), vec(v)) for t, p, v in re.findall(
            r"recv (?:add|update) object=%s .* time=(\d+) .* pos=(\S+) vel=(\S+)" % own_id, text(run.peer_log))]
        own_z = [float(z) for z in re.findall(r"^ship: own at \S+ \S+ (\S+)$", run.log(), re.M)]
        assert len(updates) >= 3 and own_z, run.detail()
        t0, p0, v0 = updates[0]
        assert p0 == [0, -10, 0] and v0 == [0, 0, 6], "made at its start: %s" % (updates[0],)
        # The ship flies straight at 6 a second: each state on that line at its own time, and
        # within the stretch the script saw the ship cover.
        for t, p, v in updates:
            assert all(math.isfinite(x) for x in p + v), (t, p, v)
            expected = 6.0 * (t - t0) / 1000.0
            assert abs(p[2] - expected) < 0.5 and abs(p[0]) < 0.01 and abs(p[1] + 10) < 0.01, \
                "krpeer's %s at %d ms, not at z %.2f%s" % (p, t, expected, run.detail())
            assert p[2] <= max(own_z) + 6.0, (p, max(own_z))
        assert len({t for t, _, _ in updates}) >= 3, "states at three times: %s" % updates[:5]
        run.finish()
    finally:
        run.close()


@case("weapon: a networked missile fired at a ship of another node: its add and hit report at krpeer, its explosion local")
def _():
    why = missing()
    if why:
        return why
    run = Run("weapon", WEAPON)
    try:
        m = run.wait_game(r"^types: ship (\d+) missile (\d+) ")
        missile_type = int(m.group(2))
        m = run.wait_game(r"^weapon: missile true (\d+)$")
        missile_id = m.group(1)
        m = run.wait_peer(r"recv add object=(\d+) type=%d bits=\d+ missile time=(\d+) pos=(\S+) vel=(\S+)" % missile_type)
        assert m.group(1) == missile_id, m.group(0)
        added_at = int(m.group(2))
        assert max(abs(v) for v in vec(m.group(3))) < 3.0, "fired from the origin: " + m.group(0)
        v = vec(m.group(4))
        assert abs(v[0]) < 0.5 and abs(v[1]) < 0.5 and abs(v[2] - 150) < 0.1, "fired along +z at 150: " + m.group(0)
        m = run.wait_peer(r"recv event target=80000000 hit time=(\d+) node=(\d+) victim=(\d+) weapon=(\d+) exact=(\d)")
        assert m.group(2, 3, 4, 5) == ("2", "1", missile_id, "1"), m.group(0) + run.detail()
        assert int(m.group(1)) >= added_at, m.group(0)
        m = run.wait_game(r"^weapon: explosion at (\S+) (\S+) (\S+)$")
        z = float(m.group(3))
        assert 90 < z < 125, "at the ship ahead: " + m.group(0)
        run.finish()
    finally:
        run.close()


@case("laser: the fire key triggers the controlled ship's weapon group: the bolt's add at krpeer at the muzzle with the aim velocity")
def _():
    why = missing()
    if why:
        return why
    if not XDOTOOL:
        return "xdotool missing"
    run = Run("weapon", LASER, args=["-o"], files={"whxm.cfg": "bind f +Shoot2\n"})
    try:
        m = run.wait_game(r"^types: ship \d+ missile \d+ bolt (\d+) ")
        bolt_type = int(m.group(1))
        m = run.wait_game(r"^laser: port (\d+) connected (\S+) group (\S+)$")
        assert m.group(2, 3) == ("true", "true"), m.group(0) + run.detail()
        run.wait_game(r"^laser: ready$")
        env = dict(os.environ, DISPLAY=run.display)
        bolt = r"^laser: bolt (\d+) ship (\S+) (\S+) (\S+) vel (\S+) (\S+) (\S+) muzzle (\S+) (\S+) (\S+)$"
        # The key is pressed again while no bolt shows: on a loaded machine the window may
        # take the focus (or the game its input) only after the first press.
        m = None
        deadline = time.time() + 90
        while not m and time.time() < deadline:
            subprocess.run([XDOTOOL, "search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus"], env=env,
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([XDOTOOL, "keydown", "f"], env=env, check=True)
            try:
                m = wait_for(run.log_path, bolt, 10)
            finally:
                subprocess.run([XDOTOOL, "keyup", "f"], env=env)
        assert m, "no /%s/ in the script's log%s" % (bolt, run.detail())
        bolt_id = m.group(1)
        ship_p = [float(v) for v in m.group(2, 3, 4)]
        ship_v = [float(v) for v in m.group(5, 6, 7)]
        muzzle = [float(v) for v in m.group(8, 9, 10)]
        # By hand: the port 5 ahead of the ship's centre (the ship's orientation is the
        # start's: the gun port's offset is (0, 0, 5) in the world's axes too), the shot along
        # the ship's forward at the laser's 100 plus the ship's own velocity.
        assert math.dist(muzzle, [0, 0, 5]) < 1e-3, m.group(0)
        muzzle = [ship_p[i] + muzzle[i] for i in range(3)]
        m = run.wait_peer(r"recv add object=%s type=%d bits=\d+ bolt time=\d+ pos=(\S+) vel=(\S+)" % (bolt_id, bolt_type))
        pos, vel = vec(m.group(1)), vec(m.group(2))
        aim = [ship_v[0], ship_v[1], ship_v[2] + 100]
        assert math.dist(vel, aim) < 0.2, "bolt velocity %s, by hand %s" % (vel, aim)
        # Sent when it was made, or a step later at most (the bolt then flew on).
        assert abs(pos[0] - muzzle[0]) < 1e-3 and abs(pos[1] - muzzle[1]) < 1e-3, (pos, muzzle)
        assert -1e-3 <= pos[2] - muzzle[2] <= 0.1 * 106, (pos, muzzle)
        run.finish()
    finally:
        run.close()


@case("powerup: a ship of another node touching a power-up raises kind 2; a short Timeout raises kind 3")
def _():
    why = missing()
    if why:
        return why
    run = Run("powerup", POWERUP)
    try:
        m = run.wait_game(r"^types: ship \d+ missile \d+ bolt \d+ powerup (\d+) sparks \d+ cargo (\d+)$")
        powerup_type, cargo = int(m.group(1)), int(m.group(2))
        touch = run.wait_game(r"^powerup: touch true (\d+) (\d+)$")
        node, object_id = int(touch.group(1)), int(touch.group(2))
        flash = run.wait_game(r"^powerup: flash true (\d+) (\d+)$")
        m = run.wait_peer(r"recv add object=%d type=%d bits=\d+ powerup time=\d+ item=(\d+) quantity=(\d+) pos=(\S+)" %
                          (object_id, powerup_type))
        assert (int(m.group(1)), int(m.group(2))) == (cargo, 1), m.group(0)
        assert vec(m.group(3)) == [0, 0, 100], m.group(0)
        # Kind 3: the power-up's 32-bit id (node high, object low), then zeros.
        flash_id = int(flash.group(1)) << 16 | int(flash.group(2))
        run.wait_game(r"^local: kind 3 %d 0 0 0$" % flash_id, 30)
        # Kind 2: item type, quantity, then the ship's node and the power-up's id packed
        # without gaps (node in the low half of the third value, the id's object half in its
        # high half, the id's node half in the fourth value, two zero bytes above it).
        m = run.wait_game(r"^local: kind 2 (\d+) (\d+) (\d+) (\d+)$", 60)
        values = [int(v) for v in m.groups()]
        assert values == [cargo, 1, 2 | object_id << 16, node], "%s%s" % (values, run.detail())
        assert len(re.findall(r"^local: kind 3 ", run.log(), re.M)) == 1, run.detail()
        run.finish()
    finally:
        run.close()


finish()
