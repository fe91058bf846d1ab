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
import shutil
import subprocess
import sys
import tempfile

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import SampleGame, SamplePeer, case, finish, make_sample_folder, sample_missing  # noqa: E402
from samplesteps import WEAPONS_WATCH_LUA, drop_mine, flying_window, fire_seeker, weapon_groups  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert")
# The watching drone 50 m ahead of the start, held still on its small circle's +z side (nose
# along +x) until the first mine wakes it.
WATCH = (0.0, 0.0, 50.0)
WATCH_PHASE = 0
WORK = tempfile.mkdtemp(prefix="kestrune-weapons-")

TESTBED = WEAPONS_WATCH_LUA + r"""
local tbFrames, tbConnected = 0, false
local tbPrevIdle = OnIdle
function OnIdle(dt)
	if tbPrevIdle then tbPrevIdle(dt) end
	tbFrames = tbFrames + 1
	if tbFrames == 20 and not tbConnected then
		tbConnected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	tbWatchWeapons()
end
"""


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "1800000", "--watch-at", "%g,%g,%g" % WATCH,
                                         "--watch-phase", str(WATCH_PHASE)])
        super().__init__(root, peer, ARTEFACTS, "weapongroups.lua", tb=TESTBED)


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
        flying_window(g)
        g.wait_peer(r" send add object=2:3 type=27 drone ")

        g.step = "1-groups"
        weapon_groups(g)

        g.step = "2-seeker"
        before, during = fire_seeker(g)
        shutil.copy2(before, os.path.join(ARTEFACTS, "seeker-frame1.png"))
        shutil.copy2(during, os.path.join(ARTEFACTS, "seeker-frame15.png"))
        # The middle of the screen: ahead of the ship in the chase view.
        box = (256, 150, 512, 330)
        fresh = brightened(before, during, box)
        print("%d pixels ahead of the ship brighter than at the seeker's first frame" % fresh)
        if fresh < 150:
            g.fail("no exhaust in the dump of the seeker's 15th frame (%d pixels brighter)" % fresh)

        g.step = "3-mine"
        drop_mine(g)
        g.shot("after-mine")
        g.escape(120)
    finally:
        g.close()


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
