#!/usr/bin/python3
"""The sample's sector beyond the way to the station, as a player meets it: the sample folder
made by the sample data script, krpeer --scenario sample on loopback, the program under Xvfb on
glcore4 with a fixed time step (-t 16). A test-bed script starts the sample, logs in, and runs
the test's commands (tbcmd.lua, answered with "tb[n]: ..." lines): it pins the player's ship at
a place and heading (the chase camera behind it) and takes the program's own screen dumps at
given frames. Every wait is on a line the program or krpeer writes.

1. The lowest background detail ("Off", rHiRezBK 0: nothing baked, the sky box not drawn) and
   the lowest visual preset's (2: the far sky box and nebula baked into the cube): stars at
   both, the deep blue field only from the baked faces.
2. A drone's explosion (the sample's explosion object, placed ahead): the shock sphere and the
   flat shock ring (a cylinder) in the shield's blue, 0.3 s in; at 0.85 s the sphere is gone
   and the ring, seen from just above its plane, is a wide flat band.
3. The storm region: outside it the sky is the sector's; flown into it the storm's fog, sky
   and ambient fade in (the scripts log "storm entered" and, ten seconds on, "storm full"):
   the screen takes the storm's grey tint, the stars are gone, and the drone that krpeer
   keeps beyond the fog shows as the sensor pass's grey outline where it stands.
4. The test-bed count (Testbed.CountLive, every tenth frame): each game-object class, scene
   object class, emitter and particle kind of the table SECTOR_LIVE (samplesteps.py) was
   live at some frame of the run.

usage: storm_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER
"""
import os
import re
import shutil
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER = [os.path.abspath(a) for a in sys.argv[1:7]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (TB_COMMANDS_LUA, SampleGame, SamplePeer, case, finish, sample_copy,  # noqa: E402
                        sample_missing, temp_folder)
from samplesteps import COUNT_LUA, SECTOR_LIVE, live_counts  # noqa: E402

# The run's folder, removed when the run ends (KR_KEEP keeps it).
WORK = temp_folder("kestrune-storm-")
W, H = 1024, 768
# Where the storm's drone (krpeer's, at (-1000, 10, 300)) shows, 490 m ahead to the right of the
# ship pinned at (-1200, 0, -150) facing +z, behind it the chase camera.
DRONE = (slice(235, 280), slice(690, 780))

TESTBED = TB_COMMANDS_LUA + COUNT_LUA + r"""
local frames, connected, pin, dumpAt, waitAt = 0, false, nil, {}, nil
function tbPin(x, y, z) pin = gvector(x, y, z) return frames end
function tbFrames() return frames end
-- A screen dump at each of the frames given (counted from now).
function tbDumps(...)
	for _, n in ipairs({...}) do dumpAt[frames + n] = true end
	return frames
end
function tbWait(n) waitAt = frames + n return waitAt end
local prevIdle = OnIdle
function OnIdle(dt)
	if prevIdle then prevIdle(dt) end
	frames = frames + 1
	if frames == 20 and not connected then
		connected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	local o = pin and game.shipObject and OE.GetObjectByID(game.shipObject)
	if o then o:SetTrajectory{ position = pin, orientation = quaternion(1, 0, 0, 0) } end
	if frames % 10 == 0 then tbCountLive() end
	if dumpAt[frames] then
		dumpAt[frames] = nil
		zrinterface.ZRProcessCommand("dump")
		print("\ntb: dump at " .. frames)
	end
	if waitAt and frames >= waitAt then
		print("\ntb: frame " .. waitAt)
		waitAt = nil
	end
	if frames % 5 == 0 then tbTakeCommand() end
end
"""


class Run(SampleGame):
    def __init__(self, work):
        root = sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, work)
        peer = SamplePeer(KRPEER, work, args=["--max-ms", "3600000"])
        super().__init__(root, peer, os.path.join(work, "shots"), "storm.lua", tb=TESTBED)

    def frames(self, n):
        """Waits until the script has drawn n more frames."""
        at = int(self.ask("return tbWait(%d)" % n))
        self.wait_log(r"^tb: frame %d$" % at)

    def dumps(self, name, *frames):
        """Screen dumps at the frames given (from now on), kept as name-<i>.png."""
        pattern = r"screen dumped to (dump\d+\.png)"
        before = len(re.findall(pattern, self.log()))
        self.ask("return tbDumps(%s)" % ", ".join(str(f) for f in frames))
        self.wait("the dumps of " + name, lambda: len(re.findall(pattern, self.log())) >= before + len(frames))
        out = []
        for i, made in enumerate(re.findall(pattern, self.log())[before:before + len(frames)]):
            path = os.path.join(self.root, made)
            self.wait("the file " + made, lambda: os.path.exists(path) and os.path.getsize(path) > 0)
            kept = os.path.join(self.shots, "%s-%d.png" % (name, i))
            shutil.move(path, kept)
            out.append(kept)
        return out


def pixels(path):
    import numpy as np
    from PIL import Image
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)


def stars_and_field(path):
    """Of a sector dump: the small bright points in its upper third (bright in red and green,
    which the sky box's field is not) and the share of its pixels in the field's deep blue."""
    img = pixels(path)
    r, g, b = img[..., 0], img[..., 1], img[..., 2]
    top = slice(0, H // 3)
    stars = int(((r[top] > 90) & (g[top] > 90)).sum())
    field = float(((b > 20) & (b < 120) & (b > r + 8) & (b > g + 8)).mean())
    return stars, field


def blue(img):
    """The shock waves' pixels: the shield material's blue, well above red and green."""
    r, g, b = img[..., 0], img[..., 1], img[..., 2]
    return (b > 90) & (b > r + 40) & (b > g + 15)


def missing():
    why = sample_missing(("Xvfb", "xdotool", "import"), KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    try:
        import numpy  # noqa: F401
        import PIL  # noqa: F401
    except ImportError:
        return "numpy or Pillow missing"
    return None


@case("the sample's sector: lowest background detail, the explosion's shock waves, the storm's fog and sensor"
      " outline, and the count of what was live")
def _():
    why = missing()
    if why:
        return why
    g = Run(os.path.join(WORK, "run"))
    try:
        g.wait_log(r"^sample: flying$")
        g.wait_log(r"^sample: storm cloud placed$")
        g.wait_peer(r" send add object=2:40 type=27 storm-drone scanning ")

        # 1. Away from the planet's side, looking along +z: stars at the lowest detail (the
        # sky box not drawn), and baked faces under them at the lowest visual preset's.
        g.step = "1-detail"
        g.ask("return tbPin(0, 0, -200)")
        for quality, baked in ((0, False), (2, True)):
            g.ask('zrinterface.ZRProcessCommand("set rHiRezBK %d") return true' % quality)
            shot, = g.dumps("detail%d" % quality, 30)
            stars, field = stars_and_field(shot)
            if stars < 30:
                g.fail("quality %d: %d star pixels (%s)" % (quality, stars, shot))
            if baked and field < 0.5 or not baked and field > 0.05:
                g.fail("quality %d: the sky box's field covers %.2f of the screen (%s)" % (quality, field, shot))

        # 2. An explosion 150 m ahead (the sample's drone explosion, made by the script), its
        # ring's axis turned upright: before it, 0.3 s and 0.85 s in.
        g.step = "2-explosion"
        g.ask("return tbPin(600, 0, 0)")
        g.frames(30)
        before, = g.dumps("explosion-before", 1)
        g.ask('local o = OE.CreateObject("sample_explosion", { position = gvector(600, 0, 150), '
              'orientation = quaternion(0.7071068, 0.7071068, 0, 0) }) OE.AddToWorld(o, false) return o ~= nil')
        early, late = g.dumps("explosion", 18, 51)
        # Blue pixels that the explosion brightened, in a window about it (above the ship, to
        # the right of the planet's middle, whose bands turn meanwhile).
        window = (slice(150, 380), slice(250, 780))
        b0 = pixels(before)[window]

        def waves(shot):
            img = pixels(shot)[window]
            return blue(img) & (img.sum(axis=2) - b0.sum(axis=2) > 60)
        grown = waves(early)
        if grown.sum() < 2000:
            g.fail("no shock wave 0.3 s in: %d blue pixels (%s)" % (grown.sum(), early))
        ring = waves(late)
        if ring.sum() < 300:
            g.fail("no shock ring 0.85 s in: %d blue pixels (%s)" % (ring.sum(), late))
        # Its band: the rows holding a quarter of the fullest row's pixels or more (the glow
        # round it fainter), and its width along the fullest rows.
        rows = ring.sum(axis=1)
        tall = int((rows >= rows.max() / 4).sum())
        full = int(rows.argmax())
        xs = ring[max(0, full - 2):full + 3].nonzero()[1]
        wide = int(xs.max() - xs.min())
        if wide < 3 * tall or wide < 200:
            g.fail("the ring is not a wide flat band: %d by %d pixels (%s)" % (wide, tall, late))

        # The laser fired there (Space held): krpeer logs its bolts.
        g.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        g.hold("space", lambda: [l for l in g.peer_lines() if re.search(r" recv add object=1:\d+ type=21 ", l)],
               "the laser's bolt at krpeer")

        # 3. The storm: south of it, outside, then inside (650 m from its centre, the drone
        # 490 m ahead to the right, beyond the fog's end at 350 m).
        g.step = "3-storm"
        g.ask("return tbPin(-1200, 0, -350)")
        g.frames(30)
        outside, = g.dumps("storm-outside", 1)
        mark = len(g.log())
        g.ask("return tbPin(-1200, 0, -150)")
        g.wait_log(r"^sample: storm entered$", after=mark)
        g.wait_log(r"^sample: storm full$", after=mark)
        shots = g.dumps("storm", *range(1, 200, 20))
        # Then the same with the storm range (300 m) short of the fog's end: no sensor pass.
        g.ask("Game.SetControlledShip(game.ship, 5000, 300, 5000) return true")
        plain = g.dumps("storm-nosensor", *range(1, 100, 20))
        g.ask("Game.SetControlledShip(game.ship, 5000, 800, 5000) return true")
        out = pixels(outside)
        if float(((out[..., 2] > out[..., 0] + 8)).mean()) < 0.5:
            g.fail("outside the storm the sky is not the sector's blue (%s)" % outside)

        def outline(img):
            """The sensor outline's pixels about the drone (right of the middle, up): light
            neutral grey, far above the fog round it."""
            r, gr, b = img[..., 0], img[..., 1], img[..., 2]
            grey = (r >= 100) & (abs(r - gr) <= 12) & (abs(b - r) <= 14)
            return int(grey[DRONE].sum())
        outlined = []
        for shot in shots + plain:
            img = pixels(shot)
            r, gr, b = img[..., 0], img[..., 1], img[..., 2]
            # The storm's tint over the sky above the ship (its grey banks in the fog colour
            # 0.25, 0.25, 0.28; the HUD's strip left out): grey, blue just above red, no stars.
            sky = slice(30, H // 2)
            tinted = (abs(r - gr) <= 4) & (b - r >= 0) & (b - r <= 12) & (r >= 30) & (r <= 90)
            if tinted[sky].mean() < 0.8:
                g.fail("the storm's tint covers only %.2f of the sky (%s)" % (tinted[sky].mean(), shot))
            if ((r[30:H // 3] > 150) & (gr[30:H // 3] > 150)).sum() > 20:
                g.fail("stars in the storm (%s)" % shot)
            outlined.append(outline(img))
        if max(outlined[:len(shots)]) < 20:
            g.fail("no sensor outline about the storm's drone: %s (%s)" % (outlined, ", ".join(shots)))
        if max(outlined[len(shots):]) > 0:
            g.fail("outline pixels without the sensor pass: %s (%s)" % (outlined, ", ".join(plain)))

        # 4. The count.
        g.step = "4-count"
        live = live_counts(g)
        absent = [k for k in SECTOR_LIVE if live.get(k, 0) < 1]
        if absent:
            g.fail("never live: %s\nlive: %s" % (", ".join(absent), " ".join(sorted(live))))
        if re.search(r"lua error", g.log(), re.I):
            g.fail("a script error")
        g.escape(120)
    finally:
        g.close()


finish()
