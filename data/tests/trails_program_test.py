#!/usr/bin/python3
"""The seeker's smoke trail and the mine's blinking light in dumped frames, as a pilot meets
them: the sample folder, krpeer --scenario sample on loopback with the watching drone held still
ahead of the start and high above its way (--watch-at, --watch-phase), the program under Xvfb on
glcore4 with a fixed time step (-t 16), real keys with xdotool. A test-bed script answers with
"tb:" lines: the camera (Testbed.GetCamera) and what it looks at for each dump it makes.

1. T until the watching drone is the target; F fires a seeker, which turns towards it across the
   view. At the seeker's first frame and at its 60th the script dumps the frame and logs the
   camera and the seeker's path so far. Through the camera's projection (75 degrees high, the
   window's aspect) the path's points lie on the screen: along the path, away from the seeker's
   own glow, the 60th frame's dump is brighter than the first one's (the ship stands still and
   the rest of the view is the same): the trail it leaves.
2. G drops a mine behind the ship; the left arrow held until the ship has turned about, the mine
   lies ahead. The script dumps 24 frames six frames apart (2.3 s, more than one and a half of
   the light's periods) and logs where the mine's light node lies: round its projection the dumps
   show the red flash, then none, then the flash again.
Every wait is on a line the program or krpeer writes, with a generous limit.

usage: trails_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import math
import os
import re
import shutil
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import SampleGame, SamplePeer, case, finish, make_sample_folder, sample_missing, temp_folder  # noqa: E402
from samplesteps import HEIGHT, WIDTH, flying_window, image, project  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert")
# The watching drone held still ahead and high above the way: the seeker climbs up across the view.
WATCH = (0.0, 60.0, 160.0)
TRAIL_FRAME = 60
MINE_DUMPS, MINE_EVERY = 24, 6
# The mine model's light node above its hub.
LIGHT_NODE = (0.0, 1.8, 0.0)
WORK = temp_folder("kestrune-trails-")

TESTBED = r"""
local tbFrames, tbConnected = 0, false
local tbSeen, tbPath = {}, {}
local tbMineSeen = {}
local tbTurnWatch, tbTurnAsked, tbTurnedAt = false, false, nil
local tbMineDumps = 0
local tbPrevIdle = OnIdle
local tbMissile = OManager.ObjectNameToType("sample_missile")
local tbMine = OManager.ObjectNameToType("sample_mine")
local function tbCamera() return table.concat({ Testbed.GetCamera() }, " ") end
local function tbXYZ(o)
	local p = o:GetPosition()
	return string.format("%.4f %.4f %.4f", p:x(), p:y(), p:z())
end
function OnIdle(dt)
	if tbPrevIdle then tbPrevIdle(dt) end
	tbFrames = tbFrames + 1
	if tbFrames == 20 and not tbConnected then
		tbConnected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	local ship = tbTurnWatch and game.shipObject and OE.GetObjectByID(game.shipObject)
	if ship then
		local q = ship:GetOrientation()
		local z = 1 - 2 * (q:x() * q:x() + q:y() * q:y())
		if z < -0.97 then
			tbTurnWatch, tbTurnedAt = false, tbFrames
			print(string.format("tb: turned about %.3f", z))
		end
	end
	for _, o in ipairs(OE.GetLocalObjects()) do
		local t, id = o:GetObjectType(), o:ID()
		if t == tbMissile then
			tbSeen[id] = (tbSeen[id] or 0) + 1
			tbPath[id] = tbPath[id] or {}
			table.insert(tbPath[id], tbXYZ(o))
			if tbSeen[id] == 1 or tbSeen[id] == TRAIL then
				print(string.format("tb: seeker %d frame %d camera %s path %s", id, tbSeen[id], tbCamera(),
					table.concat(tbPath[id], " ")))
				zrinterface.ZRProcessCommand(string.format("dump seeker-%d.png", tbSeen[id]))
			end
		elseif t == tbMine then
			tbMineSeen[id] = (tbMineSeen[id] or 0) + 1
			local since = tbTurnedAt and tbFrames - tbTurnedAt - 30
			if since and since >= 0 and since % EVERY == 0 and tbMineDumps < DUMPS then
				tbMineDumps = tbMineDumps + 1
				local q = o:GetOrientation()
				print(string.format("tb: mine %d dump %d frame %d camera %s at %s turn %.5f %.5f %.5f %.5f", id % 65536,
					tbMineDumps, tbMineSeen[id], tbCamera(), tbXYZ(o), q:x(), q:y(), q:z(), q:w()))
				zrinterface.ZRProcessCommand(string.format("dump mine-%d.png", tbMineDumps))
			end
		end
	end
	if next(tbSeen) and not tbTurnAsked then
		local flying = false
		for id in pairs(tbSeen) do
			if OE.GetObjectByID(id) then flying = true end
		end
		if not flying then
			tbTurnAsked = true
			print("tb: seekers gone")
		end
	end
	if tbTurnAsked and not tbTurnedAt and next(tbMineSeen) then tbTurnWatch = true end
end
""".replace("TRAIL", str(TRAIL_FRAME)).replace("EVERY", str(MINE_EVERY)).replace("DUMPS", str(MINE_DUMPS))


def turned(q, v):
    """The node offset v in world axes for the orientation q (x, y, z, w): v's components along
    the rows of the orientation's matrix."""
    x, y, z, w = q
    rows = ((1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)),
            (2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)),
            (2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)))
    return [v[0] * rows[0][i] + v[1] * rows[1][i] + v[2] * rows[2][i] for i in range(3)]


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "1800000", "--watch-at", "%g,%g,%g" % WATCH,
                                         "--watch-phase", "0"])
        super().__init__(root, peer, ARTEFACTS, "trails.lua", tb=TESTBED)

    def dump(self, name, after):
        """The dump of that name once the log says it is written, copied beside the screenshots."""
        self.wait_log(r"screen dumped to %s" % re.escape(name), after=after)
        path = os.path.join(ARTEFACTS, name)
        shutil.copy2(os.path.join(self.root, name), path)
        return path


def numbers(text):
    return [float(v) for v in text.split()]


@case("the seeker's smoke trail and the mine's blinking light in dumped frames")
def _():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    g = Game()
    try:
        flying_window(g)
        g.wait_peer(r" send add object=2:3 type=27 drone ")

        g.step = "1-trail"
        g.select_target("Drone 1", 16, "the watching drone")
        mark = len(g.log())
        g.hold("f", lambda: re.compile(r"^tb: seeker \d+ frame 1 ", re.M).search(g.log(), mark), "a seeker")
        first = g.wait_log(r"^tb: seeker (\d+) frame 1 camera (.*) path (.*)$", after=mark)
        before = image(g.dump("seeker-1.png", first.end()))
        later = g.wait_log(r"^tb: seeker %s frame %d camera (.*) path (.*)$" % (first.group(1), TRAIL_FRAME),
                           after=first.end())
        after = image(g.dump("seeker-%d.png" % TRAIL_FRAME, later.end()))
        view, path = numbers(later.group(1)), numbers(later.group(2))
        points = [path[i:i + 3] for i in range(0, len(path), 3)]
        head = project(view, points[-1])
        if not head:
            g.fail("the seeker behind the camera at its frame %d" % TRAIL_FRAME)
        # The path's points from its fifth frame on, on the screen at least 40 pixels from the
        # seeker's glow. A point is lit when a pixel within 4 of it is brighter than before by
        # more than 30 in each channel; it is the trail's when it is lit and the two points 8 m
        # to either side of the path (across the line of sight, clear of the ribbon and the
        # glowing points) are not both lit: a change of the whole view there, such as the
        # planet's light, is no trail.
        def cross(a, b):
            return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]

        def lit(m):
            x, y = int(m[0]), int(m[1])
            return any(all(after(x + i, y + j)[c] > before(x + i, y + j)[c] + 30 for c in range(3))
                       for i in range(-4, 5) for j in range(-4, 5) if 0 <= x + i < WIDTH and 0 <= y + j < HEIGHT)

        def inside(m):
            return m and 4 <= m[0] < WIDTH - 4 and 4 <= m[1] < HEIGHT - 4

        far, trail = 0, 0
        for i in range(4, len(points) - 1):
            m = project(view, points[i])
            if not inside(m) or math.hypot(m[0] - head[0], m[1] - head[1]) <= 40:
                continue
            d = [b - a for a, b in zip(points[i - 1], points[i + 1])]
            side = cross(d, [p - c for p, c in zip(points[i], view[0:3])])
            n = math.sqrt(sum(v * v for v in side))
            if n < 1e-6:
                continue
            sides = [project(view, [p + k * 8.0 * v / n for p, v in zip(points[i], side)]) for k in (1, -1)]
            if not all(inside(o) for o in sides):
                continue
            far += 1
            if lit(m) and not all(lit(o) for o in sides):
                trail += 1
        print("the seeker's head at %.0f %.0f; %d of %d points of its path on the screen lit apart from "
              "their sides" % (head[0], head[1], trail, far))
        if far < 10:
            g.fail("only %d points of the seeker's path on the screen away from its glow" % far)
        if trail < 0.6 * far:
            g.fail("no smoke trail: %d of %d points of the seeker's path lit" % (trail, far))
        # The young smoke right behind the seeker, 12 to 40 pixels from its head (past its small
        # glow): most of the pixels round each of those points brighter (the ribbon's fresh end
        # lit, not only its older part).
        young = []
        for p in points[4:]:
            m = project(view, p)
            if inside(m) and 12 <= math.hypot(m[0] - head[0], m[1] - head[1]) <= 40:
                x, y = int(m[0]), int(m[1])
                young.append(sum(1 for i in range(-4, 5) for j in range(-4, 5)
                                 if all(after(x + i, y + j)[c] > before(x + i, y + j)[c] + 30 for c in range(3))))
        print("the young smoke behind the seeker: %s of 81 pixels brighter" % young)
        if len(young) < 3 or sum(1 for n in young if n >= 60) < 0.8 * len(young):
            g.fail("the smoke right behind the seeker is not lit: %s of 81 pixels brighter" % young)

        g.step = "2-mine"
        g.wait_log(r"^tb: seekers gone$")
        seen = len(g.peer_lines())
        g.hold("g", lambda: [l for l in g.peer_lines()[seen:] if " GETYPE=133 mine-drop item=1008 count=1 " in l],
               "the mine drop")
        g.wait_peer(r" send add object=1:(\d+) type=\d+ mine item=1008 pos=", after=seen)
        mark = len(g.log())
        g.hold("Left", lambda: re.compile(r"^tb: turned about ", re.M).search(g.log(), mark), "the ship turned about")
        counts = []
        for n in range(1, MINE_DUMPS + 1):
            line = g.wait_log(r"^tb: mine \d+ dump %d frame (\d+) camera (.*) at (\S+ \S+ \S+) turn (.*)$" % n,
                              after=mark)
            px = image(g.dump("mine-%d.png" % n, line.end()))
            view, at, q = numbers(line.group(2)), numbers(line.group(3)), numbers(line.group(4))
            light = project(view, [a + o for a, o in zip(at, turned(q, LIGHT_NODE))])
            if not light:
                g.fail("the mine behind the camera in dump %d" % n)
            x, y = int(light[0]), int(light[1])
            red = sum(1 for i in range(-30, 31) for j in range(-30, 31)
                      if 0 <= x + i < WIDTH and 0 <= y + j < HEIGHT and
                      (lambda p: p[0] > 110 and p[0] > p[1] + 60 and p[0] > p[2] + 60)(px(x + i, y + j)))
            counts.append(red)
            print("mine dump %d (its frame %s): light at %.0f %.0f, %d red pixels round it" % (
                n, line.group(1), light[0], light[1], red))
        # The runs of dumps with the flash (red pixels round the light) and without.
        runs = []
        for red in counts:
            on = red >= 40
            if not runs or runs[-1][0] != on:
                runs.append([on, 0])
            runs[-1][1] += 1
        flashes = [n for on, n in runs if on]
        print("the mine's light: %s" % " ".join("%s x%d" % ("on" if on else "off", n) for on, n in runs))
        if len(flashes) < 2:
            g.fail("the mine's light did not blink twice in %d dumps: red pixels %s" % (MINE_DUMPS, counts))
        if max(counts) < 200 or any(n > 5 for n in flashes):
            g.fail("the mine's flashes are not short bright ones: red pixels %s" % counts)
        g.escape(120)
    finally:
        g.close()


finish()
