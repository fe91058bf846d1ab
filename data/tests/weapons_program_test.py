#!/usr/bin/python3
"""The Kestrel's weapon groups as a pilot meets them: the sample folder, krpeer --scenario
sample on loopback with the watching drone held still 50 m ahead of the start (krpeer --watch-at,
--watch-phase: on krpeer's wall clock a moving target would meet a loaded machine's slower
frames faster; the player's first mine wakes it, and it goes round its small circle slowly), the
program under Xvfb on glcore4 with a fixed time step
(-t 16), real keys with xdotool. A test-bed script logs in at once and answers with "tb:" lines:
each seeker's first and 15th frame (with a screen dump of the program's own at each), the
ship turned about once asked to watch for it, and, when a mine leaves the world, the closest and the last distance of the watching drone it saw.

1. 2, 3, 1 select the weapon groups: the scripts log torpedoes, both, then seekers on F.
2. T until the watching drone ahead is the target; F fires a seeker: it goes off by the drone,
   krpeer logs its explosion announcement and a hit report of that explosion's area damage on
   the drone; the dump of the seeker's 15th frame shows its exhaust lit ahead of the ship (the
   guidance lights it after the first frame; the trail lies behind it along the line of sight)
   where the first frame's showed none.
3. The left arrow held until the ship has turned about; G drops a mine: krpeer logs the request
   and drops the mine 20 m behind the ship, towards the drone; the mine
   arms, tracks the watching drone and goes off just after its closest approach (the last
   distance the mine saw within a metre of the closest, inside its 40 m), and krpeer logs the
   explosion and its area damage on the drone.
Every wait is on a line the program or krpeer writes, with a generous limit.

usage: weapons_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import SampleGame, SamplePeer, case, finish, make_sample_folder, sample_missing  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert")
# The watching drone 50 m ahead of the start, held still on its small circle's +z side (nose
# along +x) until the first mine wakes it.
WATCH = (0.0, 0.0, 50.0)
WATCH_PHASE = 0
WORK = tempfile.mkdtemp(prefix="kestrune-weapons-")

TESTBED = r"""
local tbFrames, tbConnected = 0, false
local tbSeen, tbMines = {}, {}
-- Once the first seeker has gone the script watches for the ship turned about.
local tbWatchTurn, tbTurnAsked = false, false
local tbPrevIdle = OnIdle
local tbMissile = OManager.ObjectNameToType("sample_missile")
local tbMine = OManager.ObjectNameToType("sample_mine")
function OnIdle(dt)
	if tbPrevIdle then tbPrevIdle(dt) end
	tbFrames = tbFrames + 1
	if tbFrames == 20 and not tbConnected then
		tbConnected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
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


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "1800000", "--watch-at", "%g,%g,%g" % WATCH,
                                         "--watch-phase", str(WATCH_PHASE)])
        super().__init__(root, peer, ARTEFACTS, "weapongroups.lua", tb=TESTBED)

    def dump_after(self, mark):
        """The file of the first screen dump the log names after mark."""
        found = self.wait_log(r"screen dumped to (\S+\.png)", after=mark)
        return os.path.join(self.root, found.group(1))


def pixels(path, box):
    """The box's (left, top, width, height) pixels as (r, g, b) triples."""
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1]), "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [tuple(out[i:i + 3]) for i in range(0, len(out) - 2, 3)]


def brightened(before, after, box):
    """The pixels of the box that the later dump shows brighter by more than 40 (of 255) in
    each channel: the seeker's additive exhaust and trail (the ship stands still, so the rest
    of the view is the same)."""
    return sum(1 for a, b in zip(pixels(before, box), pixels(after, box)) if all(b[i] > a[i] + 40 for i in range(3)))


@case("the weapon groups: a seeker at a drone, its trail, a mine at the watching drone's closest approach")
def _():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    g = Game()
    try:
        g.step = "login"
        g.wait_log(r"^sample: flying$")
        g.wait_window(120)
        g.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        g.wait_peer(r" send add object=2:3 type=27 drone ")

        g.step = "1-groups"
        for key, want in (("2", "laser, torpedoes, mines"), ("3", "laser, seekers and torpedoes, mines"),
                          ("1", "laser, seekers, mines")):
            mark = len(g.log())
            g.xdo("key", key)
            g.wait_log(r"^sample: weapon groups %s$" % re.escape(want), after=mark)

        g.step = "2-seeker"
        g.select_target("Drone 1", 14, "the watching drone")
        victim = "2:3"
        mark = len(g.log())
        # F held until the first seeker is out (a press shorter than a frame would not be seen).
        g.hold("f", lambda: re.compile(r"^tb: seeker (\d+) frame 1$", re.M).search(g.log(), mark), "a seeker")
        first = g.wait_log(r"^tb: seeker (\d+) frame 1$", after=mark)
        before = g.dump_after(first.end())
        later = g.wait_log(r"^tb: seeker %s frame 15$" % first.group(1), after=first.end())
        during = g.dump_after(later.end())
        announced = g.wait_peer(r" recv event target=c0000000 GETYPE=17 explosion object=1:\d+ ")
        explosion = re.search(r"object=1:(\d+) type=(\d+)", announced[0])
        g.wait_peer(r" drone %s hit \d of 3 area damage of explosion 1:%s type=%s$" % (
            victim, explosion.group(1), explosion.group(2)))
        g.wait_log(r"^sample: explosion sample_missile_blast 1:%s at " % explosion.group(1))
        shutil.copy2(before, os.path.join(ARTEFACTS, "seeker-frame1.png"))
        shutil.copy2(during, os.path.join(ARTEFACTS, "seeker-frame15.png"))
        # The middle of the screen: ahead of the ship in the chase view.
        box = (256, 150, 512, 330)
        fresh = brightened(before, during, box)
        print("%d pixels ahead of the ship brighter than at the seeker's first frame" % fresh)
        if fresh < 150:
            g.fail("no exhaust in the dump of the seeker's 15th frame (%d pixels brighter)" % fresh)

        g.step = "3-mine"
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
        g.shot("after-mine")
        g.escape(120)
    finally:
        g.close()


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
