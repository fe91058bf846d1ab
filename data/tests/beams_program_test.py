#!/usr/bin/python3
"""The Kestrel's beams, the freighter and the turret seat as a pilot meets them: the sample
folder, krpeer --scenario sample with the freighter held still ahead of the start point
(--freighter-at: on its circle it would go round on krpeer's wall clock) and the watching drone
moved out of the view, the program under Xvfb on a fixed time step (-t 16), xdotool at the
keyboard. A test-bed script connects at once (no login dialog) and dumps a frame of the
program's own when the test asks for one (a file tbdump naming it) or when a beam is live.

1. Key 4 selects the beams' weapon group; t selects the freighter; f held: the lightning
   strikes it (krpeer logs the beam game event naming the freighter) and a dumped frame shows
   the arcs between the ship and the freighter. g locks the locking beam onto the freighter
   (krpeer logs its beam event).
2. y takes the freighter's turret seat (the ship is alongside it); Space fires the turret
   (krpeer logs the shot's add near the turret's seat on the freighter's roof); y leaves it.
3. Space held: the beam cuts the freighter (krpeer logs each cut with its damage) until it is
   destroyed and its wreck added; the locking beam lets go of its target (krpeer logs the
   event with "off"); a dumped frame shows the beam's line from the nose to the freighter.
4. y takes the Kestrel's own turret seat (the freighter is gone); Space fires it; y leaves.
Every wait is on a log line with a generous limit.

usage: beams_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import SampleGame, SamplePeer, case, finish, make_sample_folder, sample_missing  # noqa: E402
from samplesteps import beams_group, cut_freighter, lightning, lock, select_freighter  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "compare")
WIDTH, HEIGHT = 1024, 768
# The freighter 120 m ahead of the start point (its hull from 85 m to 161 m, short of the ore
# power-up at 150 m on the same line, which would stop the beam), near enough to be alongside;
# the watching drone far behind the start, out of the view.
FREIGHTER = (0.0, 0.0, 120.0)
WATCH = (300.0, 0.0, -400.0)
FREIGHTER_SEAT = (0.0, 16.0, 120.0)  # the turret's seat on its roof
WORK = tempfile.mkdtemp(prefix="kestrune-beams-")

TESTBED = r"""
local frames, connected, beamSeen = 0, false, nil
local beamType = OManager.ObjectNameToType("beam_basic")
local prevIdle = OnIdle
local function dump(name)
	zrinterface.ZRProcessCommand("dump " .. name)
	print("tb: dumped " .. name .. " at frame " .. frames)
end
function OnIdle(dt)
	if prevIdle then prevIdle(dt) end
	frames = frames + 1
	if frames == 20 and not connected then
		connected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	-- The first beam, a few frames after it entered the world (its line drawn).
	if not beamSeen then
		for _, o in ipairs(OE.GetLocalObjects()) do
			if o:GetObjectType() == beamType then beamSeen = frames end
		end
	elseif beamSeen > 0 and frames == beamSeen + 4 then
		beamSeen = -1
		dump("beam.png")
	end
	local f = io.open("tbdump")
	if f then
		local name = f:read("*l")
		f:close()
		os.remove("tbdump")
		if name then dump(name) end
	end
end
"""


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "1800000", "--freighter-at", "%g,%g,%g" % FREIGHTER,
                                         "--watch-at", "%g,%g,%g" % WATCH, "--watch-phase", "0"])
        super().__init__(root, peer, ARTEFACTS, "beams.lua", tb=TESTBED, screen="%dx%dx24" % (WIDTH, HEIGHT))

    def dump(self, name):
        """A frame of the program's own, dumped at the frame the test bed reads the request."""
        mark = len(self.log())
        open(os.path.join(self.root, "tbdump"), "w").write(name + "\n")
        self.wait_log(r"^tb: dumped %s " % re.escape(name), after=mark)
        return self.kept(name)

    def kept(self, name):
        path = os.path.join(self.root, name)
        self.wait("the dump " + name, lambda: os.path.exists(path) and os.path.getsize(path) > 0, 120)
        shutil.copy2(path, os.path.join(self.shots, name))
        return path

    def peer_mark(self):
        return len(self.peer_lines())


def changed_pixels(path, reference, box, fuzz="25%"):
    """The number of pixels in the box (x0, x1, y0, y1) that differ from the reference frame's
    by more than fuzz."""
    x0, x1, y0, y1 = box
    crop = "%dx%d+%d+%d" % (x1 - x0, y1 - y0, x0, y0)
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, path + "[%s]" % crop, reference + "[%s]" % crop,
                        "null:"], capture_output=True, text=True)
    return int(float(r.stderr.split()[0]))


def seat(g, whose, near):
    """y takes the seat (the scripts name whose turret), Space fires it, krpeer logs the shot's
    add within 30 m of near; y leaves the seat."""
    mark = len(g.log())
    g.xdo("key", "y")
    g.wait_log(r"^beams: turret seat taken: %s turret of " % whose, after=mark)
    at = g.peer_mark()
    # Seated, only the turret fires: its laser bolts' adds.
    shot = g.hold("space", lambda: [l for l in g.peer_lines()[at:] if re.search(r" recv add object=1:\d+ type=21 weapon ", l)],
                  "the turret's shot at krpeer")
    m = re.search(r"pos=(\S+),(\S+),(\S+)", shot[0])
    p = [float(v) for v in m.groups()]
    d = sum((p[i] - near[i]) ** 2 for i in range(3)) ** 0.5
    print("%s turret shot at %s, %.1f m from the seat" % (whose, p, d))
    if d > 30:
        g.fail("the %s turret's shot left %.1f m from its seat" % (whose, d))
    g.shot("seat-" + whose)
    mark = len(g.log())
    g.xdo("key", "y")
    g.wait_log(r"^beams: turret seat left$", after=mark)


@case("the lightning strikes the freighter, the turret seats fire, the beam cuts the freighter to its wreck")
def _():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    g = Game()
    try:
        g.step = "start"
        g.wait_peer(r" send add object=2:20 type=37 freighter ")
        g.wait_log(r"^sample: flying$")
        g.wait_window(120)
        g.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")

        g.step = "1-lightning"
        beams_group(g)
        select_freighter(g)
        # The view before any beam: the freighter ahead, selected.
        g.dump("before.png")
        arcs = lightning(g, lambda: g.dump("lightning.png"))

        # G locks the locking beam onto the freighter; it lets go when the freighter goes
        # (step 3).
        g.step = "1-lock"
        lock_at = lock(g)
        g.dump("lock.png")

        g.step = "2-freighter-seat"
        seat(g, "freighter", FREIGHTER_SEAT)

        g.step = "3-beam"
        cut_freighter(g, lock_at)
        beam = g.kept("beam.png")
        wreck = g.dump("wreck.png")

        g.step = "4-own-seat"
        seat(g, "own", (0.0, 1.2, 0.0))

        # The frames: the beam's line and the lightning's arcs run up the middle of the view
        # from the ship's nose to the freighter's stern; before firing that strip held the
        # freighter's hull and the ship only.
        before = os.path.join(g.root, "before.png")
        box = (WIDTH // 2 - 10, WIDTH // 2 + 10, HEIGHT // 4, HEIGHT // 2 + 20)
        # The beam's line is broad and bright; the lightning's arcs are thin (a tenth of a metre)
        # and pale against the hull, and wander at random about the line (one wandered out of
        # the 20 pixels of the beam's strip): a smaller change counts for them, in a strip of 80.
        arcs_box = (WIDTH // 2 - 40, WIDTH // 2 + 40, HEIGHT // 4, HEIGHT // 2 + 20)
        counts = {"beam": changed_pixels(beam, before, box), "lightning": changed_pixels(arcs, before, arcs_box, "10%"),
                  "wreck": changed_pixels(wreck, before, box)}
        print("pixels changed in the middle strip against the frame before: %s" % counts)
        g.step = "frames"
        if counts["beam"] < 40:
            g.fail("the beam's frame shows no line up the middle: %s" % counts)
        if counts["lightning"] < 40:
            g.fail("the lightning's frame shows no arcs up the middle: %s" % counts)
        g.xdo("key", "Escape")
        g.game.wait(timeout=120)
    finally:
        g.close()


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
