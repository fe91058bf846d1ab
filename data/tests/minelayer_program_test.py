#!/usr/bin/python3
"""The mine layer on the route to Tarn Station, as a pilot meets it: the sample folder, krpeer
--scenario sample --mine-layer 0,20,300 on loopback (an enemy drone waiting beside the route,
which lays a mine 20 m above the start's course 300 m out as the ship comes within 250 m, and
fires a seeker at the ship once that mine's explosion has reached it), the program under Xvfb
on glcore4 with a fixed time step (-t 16) and SDL's disk audio, real keys with xdotool. A
test-bed script logs in at once and answers with "tb:" lines: when the laid mine leaves the
world, the closest and the last distance of the ship it saw; while the seeker is within 480 m
of the ship, a screen dump of the program's own every second frame (up to twenty).

1. W held from the start until krpeer lays the mine: its add is of the player's node, owned by
   the mine layer's character id; the scripts log the mine laid by 2:50 (and give it that node).
2. The ship flies on along the course: the mine arms, takes the ship as its hostile and goes
   off just after the ship's closest approach (the last distance within a metre of the closest,
   inside its 40 m proximity), where it was laid; krpeer logs the explosion announcement with
   the mine layer's character id, the hit report of its area damage on the player's ship, and
   the ship hit by the mine layer's mine.
3. krpeer answers with a seeker of the world's node aimed at the ship (S held from then on
   slows the ship short of the station's zone). The radar's lock warning: in the dumps the
   seeker's blip on the radar blinks (once an enemy missile's yellow dot has shown, it is gone
   in later dumps where its lock colour, red, stands), and the disk audio carries the lock
   beeps (1 kHz) well above what it held before.
Every wait is on a line the program or krpeer writes, with a generous limit.

usage: minelayer_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import subprocess
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import SampleGame, SamplePeer, case, finish, make_sample_folder, sample_missing, temp_folder  # noqa: E402
from samplesteps import flying_window  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert", "identify", "sox")
MINE_AT = (0.0, 20.0, 300.0)
LAYER = "2:50"
# The mine layer's character id: its object id, node << 16 | object.
LAYER_CHAR = 2 * 65536 + 50
WORK = temp_folder("kestrune-minelayer-")

TESTBED = r"""
local tbFrames, tbConnected = 0, false
local tbMines, tbSeekers = {}, {}
local tbPrevIdle = OnIdle
local tbMine = OManager.ObjectNameToType("sample_mine")
local tbSeeker = OManager.ObjectNameToType("sample_missile")
local function tbDistance(a, b)
	local p, q = a:GetPosition(), b:GetPosition()
	return math.sqrt((p:x() - q:x()) ^ 2 + (p:y() - q:y()) ^ 2 + (p:z() - q:z()) ^ 2)
end
function OnIdle(dt)
	if tbPrevIdle then tbPrevIdle(dt) end
	tbFrames = tbFrames + 1
	if tbFrames == 20 and not tbConnected then
		tbConnected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	local ship = game.shipObject and OE.GetObjectByID(game.shipObject)
	local alive = {}
	for _, o in ipairs(OE.GetLocalObjects()) do
		if o:GetObjectType() == tbMine and (o:GetOwnerChar() or 0) ~= 0 then
			local id = o:ID()
			alive[id] = true
			local m = tbMines[id] or { closest = 1e30 }
			tbMines[id] = m
			if ship then
				m.last = tbDistance(o, ship)
				m.closest = math.min(m.closest, m.last)
			end
		end
	end
	for id, m in pairs(tbMines) do
		if not alive[id] and not m.told then
			m.told = true
			print(string.format("tb: laid mine %d gone closest %.3f last %.3f", id % 65536, m.closest, m.last or -1))
		end
	end
	for _, o in ipairs(OE.GetRemoteObjects()) do
		if o:GetObjectType() == tbSeeker and ship then
			local id = o:ID()
			local s = tbSeekers[id] or { frames = 0, dumps = 0 }
			tbSeekers[id] = s
			local d = tbDistance(o, ship)
			if d < 480 then
				s.frames = s.frames + 1
				if s.frames % 2 == 1 and s.dumps < 20 then
					s.dumps = s.dumps + 1
					print(string.format("tb: seeker %d dump %d distance %.1f", id % 65536, s.dumps, d))
					zrinterface.ZRProcessCommand("dump")
				end
			end
		end
	end
end
"""


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "1800000", "--mine-layer", "%g,%g,%g" % MINE_AT])
        super().__init__(root, peer, ARTEFACTS, "minelayer.lua", tb=TESTBED, audio=os.path.join(root, "audio.raw"))


# ---- the disk audio: 32-bit float stereo at 44100 Hz ----
AUDIO_FRAME = 8
AUDIO_RATE = 44100
# The lock sounds' tone (data/parts/30-sound.sh) in a narrow band: the engine's hum, the music
# and the explosions' low noise leave little there.
LOCK_BAND = ("950-1050",)


def audio_at(g):
    """The disk audio's length so far, in seconds."""
    path = os.path.join(g.root, "audio.raw")
    return (os.path.getsize(path) // AUDIO_FRAME) / float(AUDIO_RATE) if os.path.exists(path) else 0.0


def audio_rms(g, start, length):
    """sox's RMS amplitude of the left channel over [start, start + length) s in the lock band."""
    r = subprocess.run(["sox", "-t", "raw", "-e", "floating-point", "-b", "32", "-r", str(AUDIO_RATE), "-c", "2",
                        os.path.join(g.root, "audio.raw"), "-n", "trim", "%.3f" % max(0.0, start), "%.3f" % length,
                        "remix", "1", "sinc"] + list(LOCK_BAND) + ["stat"], capture_output=True, text=True)
    m = re.search(r"RMS\s+amplitude:\s+([\d.]+)", r.stderr)
    if not m:
        g.fail("sox read no RMS from the disk audio: %s" % r.stderr[-500:])
    return float(m.group(1))


# ---- the radar in the dumps ----
def radar_dots(path):
    """The radar display's yellow and red pixels (x, y) in a dump: the display sits at the
    screen's bottom right corner (200x200)."""
    w, h = [int(v) for v in subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                                           check=True).stdout.split()]
    left, top = w - 220, h - 220
    out = subprocess.run(["convert", path, "-crop", "220x220+%d+%d" % (left, top), "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    yellow, red = [], []
    for i in range(0, len(out) - 2, 3):
        r, g, b = out[i], out[i + 1], out[i + 2]
        at = (left + (i // 3) % 220, top + (i // 3) // 220)
        if r > 170 and g > 150 and b < 110:
            yellow.append(at)
        elif r > 170 and g < 90 and b < 90:
            red.append(at)
    return yellow, red


def near(points, at, reach=8):
    return [p for p in points if abs(p[0] - at[0]) <= reach and abs(p[1] - at[1]) <= reach]


@case("the mine layer: its mine at the ship's closest approach, the area damage on the ship, a seeker's lock warning")
def _():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    g = Game()
    try:
        flying_window(g)
        g.wait_peer(r" send add object=%s type=27 mine-layer pos=" % LAYER)
        if re.search(r"^sample: object type \S+ is .* the server says", g.log(), re.M):
            g.fail("the scripts' object types differ from krpeer's")

        g.step = "1-laid"
        laid_re = r" send add object=1:(\d+) type=(\d+) mine owner=%d laid by %s for 1:\d+ at " % (LAYER_CHAR, LAYER)
        g.hold("w", lambda: [l for l in g.peer_lines() if re.search(laid_re, l)], "the mine laid")
        laid = g.wait_peer(laid_re)[0]
        mine = re.search(laid_re, laid).group(1)
        at = [float(v) for v in re.search(r" pos=(\S+)$", laid).group(1).split(",")]
        if max(abs(a - b) for a, b in zip(at, MINE_AT)) > 0.01:
            g.fail("the mine was laid at %s, not at %s" % (at, MINE_AT))
        g.wait_log(r"^sample: mine 1:%s laid by %s$" % (mine, LAYER))

        g.step = "2-mine"
        gone = g.wait_log(r"^tb: laid mine %s gone closest ([\d.]+) last ([\d.]+)$" % mine)
        closest, last = float(gone.group(1)), float(gone.group(2))
        print("the mine saw the ship %.2f m away at its closest, %.2f m at the end" % (closest, last))
        if not (closest <= last <= closest + 1.0 and closest < 40.0):
            g.fail("the mine went off with the ship %.2f m away, its closest %.2f" % (last, closest))
        announced = g.wait_peer(r" recv event target=c0000000 GETYPE=17 explosion object=1:\d+ type=\d+ pos=\S+ "
                                r"value=%d$" % LAYER_CHAR)
        explosion = re.search(r"object=1:(\d+) type=(\d+) pos=(\S+)", announced[-1])
        went = [float(v) for v in explosion.group(3).split(",")]
        if max(abs(a - b) for a, b in zip(went, MINE_AT)) > 0.01:
            g.fail("the mine went off at %s, not where it was laid (%s)" % (went, MINE_AT))
        g.wait_peer(r" recv event target=80000000 GETYPE=23 hit time=\d+ victim=1:1 weapon=1:%s$" % explosion.group(1))
        g.wait_peer(r" player 1:1 hit area damage of explosion 1:%s type=%s$" % (explosion.group(1), explosion.group(2)))
        g.wait_peer(r" player 1:1 hit by the mine of mine-layer %s \(explosion 1:%s " % (LAYER, explosion.group(1)))
        g.wait_log(r"^sample: explosion sample_mine_blast 1:%s at " % explosion.group(1))

        g.step = "3-lock"
        launched = g.wait_peer(r" send add object=2:(\d+) type=\d+ seeker of mine-layer %s target=1:1 " % LAYER)
        seeker = re.search(r"object=2:(\d+) ", launched[0]).group(1)
        # The quietest second and a half in the lock band just before the seeker came.
        incoming = g.wait_log(r"^sample: seeker 2:%s incoming$" % seeker)
        mark = audio_at(g)
        g.xdo("keydown", "s")
        try:
            dumps = []
            for n in range(1, 21):
                told = g.wait_log(r"^tb: seeker %s dump %d distance ([\d.]+)$" % (seeker, n), after=incoming.end())
                dumps.append((float(told.group(1)),
                              os.path.join(g.root, g.wait_log(r"screen dumped to (\S+\.png)", after=told.end()).group(1))))
            g.wait("the disk audio past the seeker's first 2 s", lambda: audio_at(g) > mark + 2.2, 600)
        finally:
            g.xdo("keyup", "s")
        before = min(audio_rms(g, mark - 1.5 - k * 0.5, 1.5) for k in range(3))
        after = max(audio_rms(g, mark + k * 0.25, 0.25) for k in range(8))
        print("lock band: RMS %.5f after the seeker came (its loudest quarter second), %.5f before" % (after, before))
        if not (after > 3 * before and after > 0.01):
            g.fail("no lock beeps in the disk audio: RMS %.5f after, %.5f before" % (after, before))
        # The seeker's blip: yellow (an enemy missile) in some dumps, red (locked on the ship)
        # in its place in the others.
        seen = [(d, path) + radar_dots(path) for d, path in dumps]
        yellow = [s for s in seen if s[2]]
        if not yellow:
            g.fail("no enemy missile's dot on the radar in any dump")
        # Once the dot has shown (the seeker's first frames may show none), a dump without it
        # but with red where it was: the blink's lock phase.
        blinked, ref = [], None
        for d, path, ys, rs in seen:
            if ys:
                ref = ys
                continue
            if not ref:
                continue
            centre = (sum(p[0] for p in ref) / len(ref), sum(p[1] for p in ref) / len(ref))
            if near(rs, centre):
                blinked.append((len(rs), path))
        for i, (d, path, ys, rs) in enumerate(seen):
            print("dump %d: seeker %.1f m, %d yellow, %d red radar pixels" % (i + 1, d, len(ys), len(rs)))
        if not blinked:
            g.fail("the seeker's dot never turned to the lock colour in the dumps")
        shutil.copy2(yellow[0][1], os.path.join(ARTEFACTS, "lock-missile.png"))
        # The dump whose radar shows the most red: the seeker's own red dot beside the drone's.
        shutil.copy2(max(blinked)[1], os.path.join(ARTEFACTS, "lock-warning.png"))
        g.shot("after-lock")
        g.escape(120)
    finally:
        g.close()


finish()
