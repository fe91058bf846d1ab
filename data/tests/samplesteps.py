"""The steps a pilot takes in the sample game that several program tests share (each on a
client/tests/programrun.py SampleGame against krpeer --scenario sample, real keys with
xdotool, waits on the lines the program and krpeer write), the test-bed scripts' pieces they
rest on, and the table of what a run of the sample reaches by the test bed's count."""
import math
import os
import re
import subprocess

# ---- the test-bed count (Testbed.CountLive) ----

# The keys (class names) of what the sample's sector shows a pilot who flies about it and into
# the storm: extend the table as the sample grows.
SECTOR_LIVE = [
    # game objects
    "object:StdShip", "object:StationObject", "object:GenericZoneObject", "object:NavPointObject",
    "object:PowerUpObject", "object:BeamFence", "object:StdExplosion", "object:StdMissile", "object:FixedObject",
    "object:NGon",
    # scene objects: meshes, the storm's fog volume, the background, its particle fields,
    # effect events, the scanner's fan, the polygon zone's polygon, the fences' lines, trail
    # lines and the engines' trails, beams and flares
    "scene:ZRMeshObject", "fogvolume:ZRMeshObject", "scene:Background", "scene:ParticleField", "scene:FXEvent",
    "scene:ZRScannerEffect", "scene:ZRPolygonEffect", "scene:ZRTexturedLine", "scene:ZRTrailLine", "scene:ExhaustObj",
    "scene:ExhaustTexLine", "scene:FlareObj",
    # emitters
    "emitter:FXParticleEmitter", "emitter:FXPlanarEmitter", "emitter:FXMultiEmitter", "emitter:FXEventEmitter",
    "emitter:FXTrailEmitter", "emitter:FXContinuousTrailEmitter", "emitter:FXContinuousFlareEmitter",
    "emitter:FXContinuousTexLineEmitter",
    # particle kinds
    "particles:FXSpriteParticles", "particles:FXSphereParticles", "particles:FXCylinderParticles",
    "particles:FXPlaneParticles", "particles:FXTextureLineParticles",
]

# The largest count of each key over the run: tbCountLive() (from the script's OnIdle) takes
# the count of the frame; tbLiveText() answers "key=n" pairs, sorted.
COUNT_LUA = r"""
tbLive = {}
function tbCountLive()
	for k, n in pairs(Testbed.CountLive()) do
		if n > (tbLive[k] or 0) then tbLive[k] = n end
	end
end
function tbLiveText()
	local keys = {}
	for k, n in pairs(tbLive) do keys[#keys + 1] = k .. "=" .. n end
	table.sort(keys)
	return table.concat(keys, " ")
end
"""


def live_counts(g):
    """The largest counts so far (COUNT_LUA's), by key."""
    return {k: int(n) for k, n in (kv.split("=") for kv in g.ask("return tbLiveText()").split())}


# ---- the weapon groups: seekers, torpedoes, mines ----

# What the weapon steps watch for, by tbWatchWeapons() called from the script's OnIdle each
# frame after the sample's own: each seeker's first and 15th frame ("tb: seeker <id> frame
# <n>", with a screen dump of the program's own at each), "tb: seekers gone" once the first
# seekers have all gone, then the ship turned about ("tb: turned about <z>"), and, when a mine
# leaves the world, the closest and the last distance of the watching drone (2:3) it saw.
WEAPONS_WATCH_LUA = r"""
local tbSeen, tbMines = {}, {}
-- Once the first seeker has gone the script watches for the ship turned about.
local tbWatchTurn, tbTurnAsked = false, false
local tbMissile = OManager.ObjectNameToType("sample_missile")
local tbMine = OManager.ObjectNameToType("sample_mine")
function tbWatchWeapons()
	local ship = tbWatchTurn and game.shipObject and OE.GetObjectByID(game.shipObject)
	if ship then
		-- The ship's forward axis along z: the third row of its orientation's matrix.
		local q = ship:GetOrientation()
		local z = 1 - 2 * (q:x() * q:x() + q:y() * q:y())
		if z < -0.97 then
			tbWatchTurn = false
			print(string.format("tb: turned about %.3f", z))
		end
	end
	local drone = OE.GetObjectByID(2 * 65536 + 3)
	local alive = {}
	for _, o in ipairs(OE.GetLocalObjects()) do
		local t, id = o:GetObjectType(), o:ID()
		if t == tbMissile then
			tbSeen[id] = (tbSeen[id] or 0) + 1
			if tbSeen[id] == 1 or tbSeen[id] == 15 then
				print(string.format("tb: seeker %d frame %d", id, tbSeen[id]))
				zrinterface.ZRProcessCommand("dump")
			end
		elseif t == tbMine then
			alive[id] = true
			local m = tbMines[id] or { closest = 1e30 }
			tbMines[id] = m
			if drone then
				local a, b = o:GetPosition(), drone:GetPosition()
				m.last = math.sqrt((a:x() - b:x()) ^ 2 + (a:y() - b:y()) ^ 2 + (a:z() - b:z()) ^ 2)
				m.closest = math.min(m.closest, m.last)
			end
		end
	end
	if next(tbSeen) and not tbTurnAsked then
		local flying = false
		for id in pairs(tbSeen) do
			if OE.GetObjectByID(id) then flying = true end
		end
		if not flying then
			tbTurnAsked, tbWatchTurn = true, true
			print("tb: seekers gone")
		end
	end
	for id, m in pairs(tbMines) do
		if not alive[id] and not m.told then
			m.told = true
			print(string.format("tb: mine %d gone closest %.3f last %.3f", id % 65536, m.closest, m.last or -1))
		end
	end
end
"""


def dump_after(g, mark):
    """The file of the first screen dump the log names after mark."""
    found = g.wait_log(r"screen dumped to (\S+\.png)", after=mark)
    return os.path.join(g.root, found.group(1))


def weapon_groups(g):
    """2, 3, 1 select the weapon groups: the scripts log torpedoes, both, then seekers on F."""
    for key, want in (("2", "laser, torpedoes, mines"), ("3", "laser, seekers and torpedoes, mines"),
                      ("1", "laser, seekers, mines")):
        mark = len(g.log())
        g.xdo("key", key)
        g.wait_log(r"^sample: weapon groups %s$" % re.escape(want), after=mark)


def fire_seeker(g, victim="2:3"):
    """T until the watching drone is the target; F held until a seeker is out: krpeer logs its
    explosion announcement and the area damage's hit report on the drone, the scripts the
    explosion. Answers the screen dumps of the seeker's first and 15th frame."""
    g.select_target("Drone 1", 14, "the watching drone")
    mark = len(g.log())
    # F held until the first seeker is out (a press shorter than a frame would not be seen).
    g.hold("f", lambda: re.compile(r"^tb: seeker (\d+) frame 1$", re.M).search(g.log(), mark), "a seeker")
    first = g.wait_log(r"^tb: seeker (\d+) frame 1$", after=mark)
    before = dump_after(g, first.end())
    later = g.wait_log(r"^tb: seeker %s frame 15$" % first.group(1), after=first.end())
    during = dump_after(g, later.end())
    announced = g.wait_peer(r" recv event target=c0000000 GETYPE=17 explosion object=1:\d+ ")
    explosion = re.search(r"object=1:(\d+) type=(\d+)", announced[0])
    g.wait_peer(r" drone %s hit \d of 3 area damage of explosion 1:%s type=%s$" % (
        victim, explosion.group(1), explosion.group(2)))
    g.wait_log(r"^sample: explosion sample_missile_blast 1:%s at " % explosion.group(1))
    return before, during


def drop_mine(g):
    """Once the seekers have gone: the left arrow held until the ship has turned about; G drops
    a mine: krpeer logs the request and drops the mine 20 m behind the ship, towards the
    watching drone; the mine goes off just after the drone's closest approach (the last
    distance the mine saw within a metre of the closest, inside its 40 m), where it was
    dropped, and krpeer logs the explosion and its area damage on the drone."""
    mark = g.wait_log(r"^tb: seekers gone$").end()
    g.hold("Left", lambda: re.compile(r"^tb: turned about ", re.M).search(g.log(), mark), "the ship turned about")
    # krpeer drops the mine behind the ship's last state it has: a state sent after the turn
    # (the ship at rest sends one when its heading has moved on from the last one sent).
    turned = len(g.peer_lines())
    g.wait_peer(r" recv update object=1:1 ", after=turned)
    seen = len(g.peer_lines())
    g.hold("g", lambda: [l for l in g.peer_lines()[seen:] if " GETYPE=133 mine-drop item=1008 count=1 " in l],
           "the mine drop")
    g.wait_peer(r" recv event target=80000000 GETYPE=133 mine-drop item=1008 count=1 type=\d+$", after=seen)
    drop = g.wait_peer(r" send add object=1:(\d+) type=\d+ mine item=1008 pos=", after=seen)
    mine = re.search(r"object=1:(\d+) ", drop[0]).group(1)
    gone = g.wait_log(r"^tb: mine %s gone closest ([\d.]+) last ([\d.]+)$" % mine)
    closest, last = float(gone.group(1)), float(gone.group(2))
    print("the mine saw the drone %.2f m away at its closest, %.2f m at the end" % (closest, last))
    if not (closest <= last <= closest + 1.0 and closest < 40.0):
        g.fail("the mine went off with the drone %.2f m away, its closest %.2f" % (last, closest))
    dropped = [float(v) for v in re.search(r" pos=(\S+)", drop[0]).group(1).split(",")]
    announced = g.wait_peer(r" recv event target=c0000000 GETYPE=17 explosion object=1:\d+ type=\d+ pos=\S+ value=0$",
                            after=seen)
    explosion = re.search(r"object=1:(\d+) type=(\d+) pos=(\S+)", announced[-1])
    at = [float(v) for v in explosion.group(3).split(",")]
    if max(abs(a - b) for a, b in zip(at, dropped)) > 0.01:
        g.fail("the mine went off at %s, not where it was dropped (%s)" % (at, dropped))
    g.wait_peer(r" drone 2:3 hit \d of 3 area damage of explosion 1:%s type=%s$" % (
        explosion.group(1), explosion.group(2)), after=seen)
    g.wait_log(r"^sample: explosion sample_mine_blast 1:%s at " % explosion.group(1))


# ---- the beams, the scanner and the freighter (2:20) ----

def beams_group(g):
    """4 selects the beams' weapon group (the beam gun on Space, the lightning on f, the
    locking beam on g)."""
    mark = len(g.log())
    g.xdo("key", "4")
    g.wait_log(r"^beams: weapon groups 3 9 15$", after=mark)


def select_freighter(g):
    """T walks every object the radar lists (the station, the drones, the power-up, the fences,
    the storm's drone, the derelict and the hulk) before the freighter."""
    g.select_target("Freighter Hale", 30, "the freighter")


def lightning(g, struck=None):
    """f held: the lightning strikes the selected freighter (krpeer logs the beam game event
    naming it); struck(), when given, runs while it is held (answered); released, krpeer logs
    the beam's end."""
    at = len(g.peer_lines())
    out = None
    g.xdo("keydown", "f")
    try:
        g.wait_peer(r" lightning on item=1012 struck=2:20 freighter$", after=at)
        if struck:
            out = struck()
    finally:
        g.xdo("keyup", "f")
    g.wait_peer(r" beam off item=1012$", after=at)
    return out


def lock(g):
    """g locks the locking beam onto the freighter (held: the press locks, the release keeps
    the lock; it lets go when the freighter goes). Answers krpeer's line count before."""
    lock_at = len(g.peer_lines())
    g.hold("g", lambda: [l for l in g.peer_lines()[lock_at:] if re.search(r" lock on item=1013 struck=2:20 freighter$", l)],
           "the locking beam's lock on the freighter")
    return lock_at


def cut_freighter(g, lock_at):
    """Space held: the beam cuts the freighter (krpeer logs each cut of 40: five take its 200
    hit points) until it is destroyed and its wreck added; the scripts see it go, and the
    locking beam lets go of it (krpeer's line count lock_at was before the lock)."""
    at = len(g.peer_lines())
    g.hold("space", lambda: [l for l in g.peer_lines()[at:] if " freighter destroyed" in l],
           "the freighter destroyed by the beam")
    cuts = [l for l in g.peer_lines()[at:] if re.search(r" freighter 2:20 cut by beam 1:\d+ damage=40 ", l)]
    print("%d cuts:\n%s" % (len(cuts), "\n".join(cuts)))
    if len(cuts) != 5:
        g.fail("%d beam cuts took the freighter's 200 hit points, not 5 of 40" % len(cuts))
    g.wait_peer(r" send add object=2:21 type=38 freighter wreck ", after=at)
    g.wait_log(r"^beams: freighter 2:20 gone$")
    g.wait_peer(r" beam off item=1013$", after=lock_at)


def scanner_group(g):
    """5 selects the scanner's weapon group (4, the primary; the secondary and tertiary groups
    the ship item keeps in its range)."""
    mark = len(g.log())
    g.xdo("key", "5")
    g.wait_log(r"^beams: weapon groups 4 \d+ \d+$", after=mark)


def scan_freighter(g, held=None):
    """Space held with the scanner's group selected and the freighter the target: krpeer logs
    the scanner's beam event naming the freighter; held(), when given, runs while it is held;
    released, the scanner's "off" event. Answers krpeer's line count before."""
    at = len(g.peer_lines())
    g.xdo("keydown", "space")
    try:
        g.wait_peer(r" scanner on item=1014 struck=2:20 freighter$", after=at)
        if held:
            held()
    finally:
        g.xdo("keyup", "space")
    g.wait_peer(r" beam off item=1014$", after=at)
    return at


# ---- the program started ----

def flying_window(g, step="login", line=r"^sample: flying$"):
    """The step begun: the program's log line (the sample flying, or the line given) and its
    window up and focused, for the keys that follow."""
    g.step = step
    g.wait_log(line)
    g.wait_window(600)
    g.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")


# ---- docked at Tarn Station: the menu's keyboard focus ----

# The test bed's side of a run that docks at once: tbDocked, called each frame, logs in at the
# 20th frame and asks to dock as soon as the ship flies; tbFocusLine logs a line for each change
# of the keyboard's focus while the station's menu is open ("tb: focus <class> <x>,<y>
# <title>"). A script calls both from its OnIdle.
DOCKED_TB_LUA = r"""
local tbFrames, tbConnected, tbDocking, tbFocus = 0, false, false, nil
-- A focused element's class, place and title for the focus lines ("none" for the tab bar, the
-- one focus of the menu that is no element of its own).
function tbDescribe(h)
	if not h then return "none" end
	local title = iup.GetAttribute(h, "TITLE") or ""
	return iup.GetType(h) .. " " .. iup.GetAttribute(h, "X") .. "," .. iup.GetAttribute(h, "Y") .. " " .. title
end
function tbDocked()
	tbFrames = tbFrames + 1
	if tbFrames == 20 and not tbConnected then
		tbConnected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	if game.shipObject and not tbDocking then
		tbDocking = true
		local e = EventBuffer() e:BeginWrite() e:PutUInt8(202, 2) e:PutUInt32(2 * 65536 + 2, 0) e:EndWrite()
		zrnet.SendGameEvent(e, 0x80000000)
	end
end
function tbFocusLine()
	if station.dialog then
		local now = tbDescribe(iup.GetFocus())
		if now ~= tbFocus then
			tbFocus = now
			print("tb: focus " .. now)
		end
	else
		tbFocus = nil
	end
end
"""


class FocusLines:
    """A SampleGame's reading of the focus lines of DOCKED_TB_LUA."""

    def focus_lines(self):
        return re.findall(r"^tb: focus (.*)$", self.log(), re.M)

    def press(self, key):
        """The key pressed; waits for the focus to change and answers the newly focused control."""
        seen = len(self.focus_lines())
        self.xdo("key", key)
        return self.wait("the focus moved by %s" % key, lambda: self.focus_lines()[seen:] and
                         self.focus_lines()[-1])


def focused_control(focus):
    """A focus line without the control's place: class and title."""
    parts = focus.split(" ", 2)
    return " ".join([parts[0]] + [t for t in parts[2:] if t])


# ---- the program's dumps ----

# The sample's screen and its chase camera's field of view (degrees).
WIDTH, HEIGHT = 1024, 768
FOV = 75.0


def project(view, point):
    """The screen pixel (x, y) of a world point through the camera of the logged view (position,
    rows right, up, forward), or None behind it."""
    cam, rows = view[0:3], (view[3:6], view[6:9], view[9:12])
    rel = [p - c for p, c in zip(point, cam)]
    x, y, z = (sum(r[i] * rel[i] for i in range(3)) for r in rows)
    if z <= 0:
        return None
    cot = 1.0 / math.tan(math.radians(FOV) / 2)
    nx, ny = x * cot / (WIDTH / HEIGHT) / z, y * cot / z
    return WIDTH * (0.5 + 0.5 * nx), HEIGHT * (0.5 - 0.5 * ny)


def image(path):
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    assert len(raw) == WIDTH * HEIGHT * 3, "dump %s is not %dx%d" % (path, WIDTH, HEIGHT)
    return lambda x, y: tuple(raw[3 * (y * WIDTH + x):3 * (y * WIDTH + x) + 3])
