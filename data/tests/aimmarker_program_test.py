#!/usr/bin/python3
"""The aim marker and the target brackets in the sample's chase view, as a pilot meets them: the
sample folder, krpeer --scenario sample on loopback with the watching drone held still ahead and
to the right of the start (--watch-at, --watch-phase), the program under Xvfb on glcore4 with a
fixed time step (-t 16), T pressed with xdotool; on each renderer that is built (glcore4, zrgl).

The ship stays at rest where it starts, in the chase view the sample flies in (the flight camera
option on its third choice, which the HUD's aim marker needs). Once T has selected the watching
drone and the aim distance has eased out to it, a test-bed script logs the camera (its position,
its rows and the aim point the view looks at), the ship's and the drone's positions and dumps
that frame. The camera's projection (75 degrees high, the window's aspect) says where the aim
point and the drone lie on the screen:
- the aim marker (images/station/hud_aimdir.png, a white cross 64 pixels across with a gap in
  the middle) is drawn there: its four arms white, its middle not;
- the target's corner brackets surround the drone's point, at least the least size (2 % of the
  view's height), each corner in the selection colour: the pixels of the default orange that
  turn cyan in a dump three frames on, after radar.SetSelColor (0, 255, 255) (the rest of the
  view stays as it was, but for the other drones going round far off).
Every wait is on a line of the log.

usage: aimmarker_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import shutil
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import (TB_COMMANDS_LUA, SampleGame, SamplePeer, case, finish, make_sample_folder,  # noqa: E402
                        sample_missing, temp_folder)
from samplesteps import HEIGHT, WIDTH, flying_window, image, project  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert")
# The watching drone held still on its small circle's +z side: 25 m to the right of the way,
# 12 m above it, 123 m ahead.
WATCH = (25.0, 12.0, 120.0)
# Frames after the target is selected: the aim distance eases by half the step a frame (0.008 at
# 16 ms), so after 600 frames it is within 1 % of the drone's distance.
EASE_FRAMES = 600
WORK = temp_folder("kestrune-aimmarker-")

TESTBED = r"""
local tbFrames, tbConnected, tbTargetAt, tbDone = 0, false, nil, false
local tbPrevIdle = OnIdle
function OnIdle(dt)
	if tbPrevIdle then tbPrevIdle(dt) end
	tbFrames = tbFrames + 1
	if tbFrames == 20 and not tbConnected then
		tbConnected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	tbTakeCommand()
	if not tbTargetAt and game.TargetName and game.TargetName() == "Drone 1" then tbTargetAt = tbFrames end
	if tbTargetAt and not tbDone and tbFrames == tbTargetAt + EASE then
		tbDone = true
		local c = { Testbed.GetCamera() }
		local ship = game.shipObject and OE.GetObjectByID(game.shipObject)
		local drone = OE.GetObjectByID(2 * 65536 + 3)
		local s, d = ship:GetPosition(), drone:GetPosition()
		print(string.format("tb: view %s ship %.4f %.4f %.4f drone %.4f %.4f %.4f mode %d",
			table.concat(c, " "), s:x(), s:y(), s:z(), d:x(), d:y(), d:z(), Game.GetCameraMode()))
		zrinterface.ZRProcessCommand("dump aim.png")
	elseif tbDone and tbFrames == tbTargetAt + EASE + 1 then
		-- The same frame with the selection colour cyan: the pixels that turn are the brackets'.
		radar.SetSelColor(0, 255, 255)
	elseif tbDone and tbFrames == tbTargetAt + EASE + 3 then
		zrinterface.ZRProcessCommand("dump aim-cyan.png")
	end
end
""".replace("EASE", str(EASE_FRAMES))


def white(p):
    return min(p) > 200


def selection(p):
    """The default selection colour (1, 0.6, 0): orange, blended over the sky."""
    return p[0] > 170 and 70 < p[1] < 200 and p[2] < 90 and p[0] > p[1] + 50


def cyan(p):
    return p[1] > 140 and p[2] > 140 and p[0] < 100


def near(px, x, y, test, reach=3):
    """Whether a pixel within reach of (x, y) passes the test."""
    return any(test(px(x + i, y + j)) for i in range(-reach, reach + 1) for j in range(-reach, reach + 1)
               if 0 <= x + i < WIDTH and 0 <= y + j < HEIGHT)


def chase_view(plugin, driver):
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, plugin + ".so"))
    if why:
        return why
    root = os.path.join(WORK, plugin)
    make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
    peer = SamplePeer(KRPEER, root, ["--max-ms", "1800000", "--watch-at", "%g,%g,%g" % WATCH, "--watch-phase", "0"])
    shots = os.path.join(ARTEFACTS, plugin)
    g = SampleGame(root, peer, shots, "aimmarker.lua", driver=driver, tb=TB_COMMANDS_LUA + TESTBED)
    try:
        flying_window(g)
        g.wait_peer(r" send add object=2:3 type=27 drone ")
        g.step = "select"
        g.select_target("Drone 1", 16, "the watching drone")
        g.step = "dump"
        line = g.wait_log(r"^tb: view (.*) ship (\S+) (\S+) (\S+) drone (\S+) (\S+) (\S+) mode (\d+)$")
        dumped = g.wait_log(r"screen dumped to (\S+\.png)", after=line.end())
        path = os.path.join(shots, "aim.png")
        shutil.copy2(os.path.join(root, dumped.group(1)), path)
        dumped = g.wait_log(r"screen dumped to (\S+-cyan\.png)", after=dumped.end())
        cyan_path = os.path.join(shots, "aim-cyan.png")
        shutil.copy2(os.path.join(root, dumped.group(1)), cyan_path)
        view = [float(v) for v in line.group(1).split()]
        ship = [float(v) for v in line.group(2, 3, 4)]
        drone = [float(v) for v in line.group(5, 6, 7)]
        if line.group(8) != "2":
            g.fail("camera mode %s, not the chase view 2" % line.group(8))
        aim = project(view, [s + a for s, a in zip(ship, view[12:15])])
        target = project(view, drone)
        if not (aim and target):
            g.fail("the aim point or the drone behind the camera: %s" % line.group(0))
        print("aim point at %.1f %.1f, drone at %.1f %.1f" % (aim + target))
        px = image(path)

        g.step = "aim-marker"
        ax, ay = int(round(aim[0])), int(round(aim[1]))
        # The icon's arms run from 8 to 28 pixels out from its middle, the middle is a gap.
        arms = {name: near(px, ax + dx, ay + dy, white) for name, dx, dy in
                (("left", -18, 0), ("right", 18, 0), ("top", 0, -18), ("bottom", 0, 18))}
        if not all(arms.values()):
            g.fail("no aim marker at %d %d: arms %s" % (ax, ay, arms))
        if all(white(px(ax + i, ay + j)) for i in (-1, 0, 1) for j in (-1, 0, 1)):
            g.fail("the aim marker's middle at %d %d is white: not the marker" % (ax, ay))

        g.step = "brackets"
        tx, ty = int(round(target[0])), int(round(target[1]))
        box = 120
        turned = image(cyan_path)
        found = [(x, y) for x in range(max(0, tx - box), min(WIDTH, tx + box))
                 for y in range(max(0, ty - box), min(HEIGHT, ty + box))
                 if selection(px(x, y)) and cyan(turned(x, y))]
        if not found:
            g.fail("no pixel of the selection colour within %d pixels of the drone at %d %d" % (box, tx, ty))
        x0, x1 = min(x for x, _ in found), max(x for x, _ in found)
        y0, y1 = min(y for _, y in found), max(y for _, y in found)
        print("brackets %d..%d x %d..%d" % (x0, x1, y0, y1))
        if not (x0 < tx < x1 and y0 < ty < y1):
            g.fail("the brackets %d..%d x %d..%d do not surround the drone at %d %d" % (x0, x1, y0, y1, tx, ty))
        if y1 - y0 < 0.02 * HEIGHT - 2 or x1 - x0 < 0.02 * WIDTH * HEIGHT / WIDTH - 2:
            g.fail("the brackets %d..%d x %d..%d are below the least size" % (x0, x1, y0, y1))
        corners = {name: near(px, x, y, selection, 1) for name, x, y in
                   (("top left", x0, y0), ("top right", x1, y0), ("bottom left", x0, y1), ("bottom right", x1, y1))}
        if not all(corners.values()):
            g.fail("brackets without all four corners: %s" % corners)
        g.escape(120)
    finally:
        g.close()


for plugin, driver in (("glcore4", "OpenGL 4 ZRGL driver"), ("zrgl", "OpenGL Reference ZRGL driver")):
    case("%s: the chase view's aim marker at the aim point, the target's brackets round the drone" % plugin)(
        lambda plugin=plugin, driver=driver: chase_view(plugin, driver))


finish()
