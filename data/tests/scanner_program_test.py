#!/usr/bin/python3
"""The Kestrel's scanner and the sector's polygon zone as a pilot meets them: the sample folder,
krpeer --scenario sample with the freighter held still ahead of the start point
(--freighter-at) and the watching drone moved out of the view, the program under Xvfb on a
fixed time step (-t 16), xdotool at the keyboard. A test-bed script connects at once (no login
dialog), pins the ship at the start point facing +z, counts what is live (Testbed.CountLive)
and runs the test's commands (tbcmd.lua, answered with "tb[n]: ..." lines).

1. The polygon zone: krpeer adds the n-gon (2:44, type 39, the scripts' "sample_ngon"); the
   count has the n-gon object and its polygon effect live, and a dumped frame shows the amber
   hexagon ahead to the right of the route where nothing of that colour was before it came.
2. The scanner: key 5 selects its weapon group (4, the primary), t selects the freighter; Space held: krpeer
   logs the scanner's beam event naming the freighter and no damage (no hit report, no cut;
   the client's freighter keeps its hull and shield),
   while it is held the count has more scanner fans than before, and a dumped
   frame shows it; Space released: the scanner's "off" event, the fan gone again.
Every wait is on a log line with a generous limit.

usage: scanner_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (TB_COMMANDS_LUA, SampleGame, SamplePeer, case, finish, make_sample_folder,  # noqa: E402
                        sample_missing, temp_folder)
from samplesteps import scan_freighter, scanner_group, select_freighter  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import")
WIDTH, HEIGHT = 1024, 768
FREIGHTER = (0.0, 0.0, 120.0)
WATCH = (300.0, 0.0, -400.0)
WORK = temp_folder("kestrune-scanner-")

TESTBED = TB_COMMANDS_LUA + r"""
local frames, connected, pinned, waitAt = 0, false, false, nil
local tracking, trackMax, scanDump = false, 0, nil
function tbPin() pinned = true return frames end
function tbWait(n) waitAt = frames + n return waitAt end
-- The most scanner fans live at any frame from tbTrack() to tbTracked(); the first frame with
-- more than the storm drone's one (each fan counts twice: posted, and its ship's child) is
-- dumped ten frames on as scanner.png.
function tbTrack() tracking, trackMax = true, 0 return frames end
function tbTracked() tracking = false return trackMax end
-- The freighter's hull and shield as the client holds them.
function tbFreighter()
	local f = beams.freighter and OE.GetObjectByID(beams.freighter)
	if not f then return "gone" end
	return string.format("%.3f %.3f", f:GetHealth(), f:GetShieldStrength())
end
-- The count now, one key or all of them.
function tbCount(key)
	local c = Testbed.CountLive()
	if key then return c[key] or 0 end
	local keys = {}
	for k, n in pairs(c) do keys[#keys + 1] = k .. "=" .. n end
	table.sort(keys)
	return table.concat(keys, " ")
end
function tbDump(name)
	zrinterface.ZRProcessCommand("dump " .. name)
	return frames
end
local prevIdle = OnIdle
function OnIdle(dt)
	if prevIdle then prevIdle(dt) end
	frames = frames + 1
	if frames == 20 and not connected then
		connected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	local o = pinned and game.shipObject and OE.GetObjectByID(game.shipObject)
	if o then o:SetTrajectory{ position = gvector(0, 0, 0), orientation = quaternion(1, 0, 0, 0) } end
	if tracking then
		local n = Testbed.CountLive()["scene:ZRScannerEffect"] or 0
		if n > trackMax then trackMax = n end
		if n > 2 and not scanDump then scanDump = frames + 10 end
	end
	if scanDump and frames == scanDump then
		zrinterface.ZRProcessCommand("dump scanner.png")
		print("\ntb: dumped scanner.png at " .. frames)
	end
	if waitAt and frames >= waitAt then
		print("\ntb: frame " .. waitAt)
		waitAt = nil
	end
	if frames % 5 == 0 then tbTakeCommand() end
end
"""

# krpeer's lines that tell of damage done: a hit report on anything, a beam cut, a beam shot.
DAMAGE = re.compile(r" hit\b| cut by | fired$| destroyed")


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, WORK, ["--max-ms", "3600000", "--freighter-at", "%g,%g,%g" % FREIGHTER,
                                         "--watch-at", "%g,%g,%g" % WATCH, "--watch-phase", "0"])
        super().__init__(root, peer, ARTEFACTS, "scanner.lua", tb=TESTBED, screen="%dx%dx24" % (WIDTH, HEIGHT))

    def dump(self, name):
        """A frame of the program's own, kept beside the screenshots."""
        path = os.path.join(self.root, name)
        self.ask('return tbDump("%s")' % name)
        self.wait("the dump " + name, lambda: os.path.exists(path) and os.path.getsize(path) > 0, 120)
        # The dump is written whole before the next frame: wait for one to pass.
        self.ask("return 1")
        kept = os.path.join(self.shots, name)
        shutil.copy2(path, kept)
        return kept

    def kept(self, name):
        path = os.path.join(self.root, name)
        self.wait("the dump " + name, lambda: os.path.exists(path) and os.path.getsize(path) > 0, 120)
        self.ask("return 1")
        kept = os.path.join(self.shots, name)
        shutil.copy2(path, kept)
        return kept

    def frames(self, n):
        """Waits until the script has drawn n more frames."""
        at = int(self.ask("return tbWait(%d)" % n))
        self.wait_log(r"^tb: frame %d$" % at)

    def fans(self, n):
        """The most scanner fans live at a frame of the next n frames."""
        self.ask("return tbTrack()")
        self.frames(n)
        return int(self.ask("return tbTracked()"))


def amber(path, box):
    """The pixels of the n-gon's amber (red high, green middling, blue low) in the box (x0, x1,
    y0, y1)."""
    import numpy as np
    from PIL import Image
    img = np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)
    x0, x1, y0, y1 = box
    r, g, b = img[y0:y1, x0:x1, 0], img[y0:y1, x0:x1, 1], img[y0:y1, x0:x1, 2]
    return int(((r > 90) & (r > g + 25) & (g > b + 25)).sum())


def green(path, box):
    """The pixels of the scanner's green in the box (x0, x1, y0, y1)."""
    import numpy as np
    from PIL import Image
    img = np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)
    x0, x1, y0, y1 = box
    r, g, b = img[y0:y1, x0:x1, 0], img[y0:y1, x0:x1, 1], img[y0:y1, x0:x1, 2]
    return int(((g > 90) & (g > r + 40) & (g > b + 20)).sum())


def missing():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    try:
        import numpy  # noqa: F401
        import PIL  # noqa: F401
    except ImportError:
        return "numpy or Pillow missing"
    return None


@case("the polygon zone drawn off the route; the scanner's fan on the ship, its beam event and no damage")
def _():
    why = missing()
    if why:
        return why
    g = Game()
    try:
        g.step = "start"
        g.wait_peer(r" send add object=2:44 type=39 ngon corners=6 ")
        g.wait_peer(r" send add object=2:20 type=37 freighter ")
        g.wait_log(r"^sample: flying$")
        g.wait_window(120)
        g.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        g.ask("return tbPin()")

        g.step = "1-ngon"
        if g.ask('return OManager.ObjectNameToType("sample_ngon")') != "39":
            g.fail("the scripts' sample_ngon is not type 39, krpeer's")
        counts = g.ask("return tbCount()")
        print("live: " + counts)
        for key in ("object:NGon", "scene:ZRPolygonEffect"):
            if not re.search(r"(^| )%s=[1-9]" % re.escape(key), counts):
                g.fail("%s is not live: %s" % (key, counts))
        shot = g.dump("ngon.png")
        # The hexagon 160 m to the right, 450 m ahead of the ship at the start: right of the
        # middle of the view, about the horizon.
        right = amber(shot, (WIDTH // 2 + 20, WIDTH, HEIGHT // 6, HEIGHT * 5 // 6))
        left = amber(shot, (0, WIDTH // 2 - 20, HEIGHT // 6, HEIGHT * 5 // 6))
        print("amber pixels: %d right of the middle, %d left" % (right, left))
        if right < 300 or left > right // 10:
            g.fail("the n-gon's polygon is not drawn to the right (%d amber pixels right, %d left)" % (right, left))

        g.step = "2-scanner"
        scanner_group(g)
        select_freighter(g)
        # The storm's drone sweeps its own fan, far off, one scan after another: alone it
        # never makes more than 2.
        before = g.fans(90)
        hull = g.ask("return tbFreighter()")
        g.ask("return tbTrack()")
        at = scan_freighter(g, lambda: g.wait_log(r"^tb: dumped scanner.png at "))
        held = int(g.ask("return tbTracked()"))
        hull_after = g.ask("return tbFreighter()")
        print("the freighter's hull and shield: %s before, %s after" % (hull, hull_after))
        if hull_after != hull:
            g.fail("the scan changed the freighter's hull or shield: %s before, %s after" % (hull, hull_after))
        scan = g.kept("scanner.png")
        # The scan runs for a second and ends by itself; the next 60 frames after 90 more.
        g.frames(90)
        after = g.fans(60)
        print("scanner fans live (the most at a frame): %d before, %d while held, %d after" % (before, held, after))
        if before > 2 or held < 3 or after > 2:
            g.fail("the scanner's fan: %d before, %d while held, %d after" % (before, held, after))
        box = (100, 920, HEIGHT // 3, HEIGHT * 3 // 5)
        fan = green(scan, box) - green(shot, box)
        print("green pixels the fan adds: %d" % fan)
        if fan < 5000:
            g.fail("the scanner's frame shows no fan (%d green pixels more than before)" % fan)
        damage = [l for l in g.peer_lines()[at:] if DAMAGE.search(l)]
        if damage:
            g.fail("damage while scanning:\n" + "\n".join(damage))
        g.xdo("key", "Escape")
        g.game.wait(timeout=120)
    finally:
        g.close()


finish()
