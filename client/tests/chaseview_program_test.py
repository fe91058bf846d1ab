#!/usr/bin/python3
"""The sample game's chase view with and without a target, as a pilot meets it: the sample
folder made by the sample data script, the program under Xvfb on the fixed time step (-t 16),
krpeer --scenario sample on loopback, T pressed with xdotool.

The ship stays at rest where it starts. A test-bed script logs in through the sample's own
login, and once the ship flies in the aiming chase view it dumps a frame ("dump", at a frame
count) without a target; then T (RadarNext) selects one, and when the aim distance has eased
out to the target (some 600 frames) the frame is dumped again. Each is dumped as the pilot
sees it (*-scene.png) and, a few frames on, with the sector's backdrop taken down and lights
from all sides, where the ship is the largest lit region (the HUD strip and the radar left
out). In both the ship lies wholly inside the frame, and its place on the screen moves by no
more than keeping its sphere inside the view allows: with a target the view turns from the
ship towards the far aim point only that far.
Run on each renderer that is built (glcore4, zrgl). Every wait is on a line of the log.

usage: chaseview_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import math
import os
import re
import shutil
import subprocess
import sys

import numpy as np
from scipy import ndimage

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (case, errors_log, finish, make_sample_folder, start_krpeer, start_xvfb,  # noqa: E402
                        stop_processes, temp_folder, wait_for, xdo)

TOOLS = ("Xvfb", "xdotool", "convert")
RENDERERS = {"glcore4": "OpenGL 4 ZRGL driver", "zrgl": "OpenGL Reference ZRGL driver"}
WIDTH, HEIGHT = 1024, 768
# The HUD's strip at the top edge and the radar display at the bottom right corner: left out
# when the ship's pixels are looked for.
HUD = (0, 0, WIDTH, 48)
RADAR = (824, 568, 200, 200)
# Frames after the target is selected: the aim distance eases by half the step a frame
# (0.008 at 16 ms), so after 600 frames it is within 1 % of the target's distance.
EASE_FRAMES = 600

SCRIPT = r"""
ProcessEvent("START")
local frames, submitted, flyingAt, targetAt, done = 0, false, nil, nil, false
local function report(tag)
    local c = { Testbed.GetCamera() }
    local o = game.shipObject and OE.GetObjectByID(game.shipObject)
    local p = o and o:GetPosition()
    print(string.format("chaseview: %s frame %d mode %d cam %.4f %.4f %.4f fwd %.5f %.5f %.5f ship %.4f %.4f %.4f radius %.3f target %s",
        tag, frames, Game.GetCameraMode(), c[1], c[2], c[3], c[10], c[11], c[12],
        p and p:x() or 0, p and p:y() or 0, p and p:z() or 0, o and o:GetRadius() or 0,
        tostring(game.TargetName())))
end
local sampleOnIdle = OnIdle
function OnIdle(dt)
    if sampleOnIdle then sampleOnIdle(dt) end
    frames = frames + 1
    if not submitted and login and login.dialog and login.name then
        submitted = true
        login.name.VALUE = "pilot"
        login.Submit()
        return
    end
    if done then return end
    if not flyingAt and game.ship and game.hud and Game.GetCameraMode() == 2 then
        flyingAt = frames
    end
    -- Each frame twice: as the pilot sees it, then with the sector's backdrop taken down for a
    -- moment (the sky, the planet and the rocks), where only the ship and the HUD are lit.
    local function frame(at, tag)
        if frames == at then
            report(tag)
            zrinterface.ZRProcessCommand("dump " .. tag .. "-scene.png")
        elseif frames == at + 1 then
            -- Lights from all sides in place of the backdrop's: every face of the ship lit.
            zrinterface.UninitializeLevelGfx()
            for _, d in ipairs({ { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0, 0, -1 }, { 1, 0, 0 }, { -1, 0, 0 } }) do
                zrinterface.AddDirectionalLight(gvector(d[1], d[2], d[3]))
            end
        elseif frames == at + 3 then
            report(tag .. "-bare")
            zrinterface.ZRProcessCommand("dump " .. tag .. ".png")
            zrinterface.InitializeLevelGfx(5, 0)
            return true
        end
    end
    if flyingAt and frame(flyingAt + 120, "notarget") then
        print("chaseview: dumped notarget")
    end
    if flyingAt and frames > flyingAt + 130 and not targetAt and game.TargetName() then
        targetAt = frames
    end
    if targetAt and frame(targetAt + EASE, "target") then
        print("chaseview: dumped target")
        done = true
        zrnet.Disconnect(0)
        Game.Quit()
    end
    if frames > 60000 then print("chaseview: giving up") Game.Quit() end
end
Testbed.GameLoop()
""".replace("EASE", str(EASE_FRAMES))

LINE = re.compile(r"^chaseview: ([\w-]+) frame (\d+) mode (\d) cam (\S+) (\S+) (\S+) fwd (\S+) (\S+) (\S+) "
                  r"ship (\S+) (\S+) (\S+) radius (\S+) target (.*)$", re.M)


def missing():
    for tool in TOOLS:
        if not shutil.which(tool):
            return "%s missing" % tool
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s" % KRPEER
    return None


def ship_region(path):
    """The ship's pixels in a dump: the largest connected region of lit pixels (the sky's stars
    are single points, the HUD marks thin lines), the HUD strip and the radar left out. Answers
    (the region's bounding box left, top, right, bottom; its centroid x, y; its size)."""
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    assert len(raw) == WIDTH * HEIGHT * 3, "dump %s is not %dx%d" % (path, WIDTH, HEIGHT)
    img = np.frombuffer(raw, dtype=np.uint8).reshape(HEIGHT, WIDTH, 3).astype(np.int32)
    lit = img.max(axis=2) > 4
    for x, y, w, h in (HUD, RADAR):
        lit[y:y + h, x:x + w] = False
    # Gaps of a pixel or two between the model's faces closed first (on a frame widened by
    # its own edge rows, so that a region touching the edge still does).
    lit = ndimage.binary_closing(np.pad(lit, 3, mode="edge"), iterations=2)[3:-3, 3:-3]
    labels, count = ndimage.label(lit)
    assert count, "nothing lit in %s" % path
    sizes = ndimage.sum(lit, labels, range(1, count + 1))
    biggest = int(np.argmax(sizes)) + 1
    ys, xs = np.nonzero(labels == biggest)
    return (xs.min(), ys.min(), xs.max(), ys.max()), (xs.mean(), ys.mean()), int(sizes[biggest - 1])


def run(renderer):
    plugin = {"glcore4": "glcore4.so", "zrgl": "zrgl.so"}[renderer]
    if not os.path.exists(os.path.join(DRIVERS, plugin)):
        return "no %s" % plugin
    work = temp_folder("kestrune-chaseview-")
    root = make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, os.path.join(work, "program"))
    peer, port, _ = start_krpeer(KRPEER, "krpeer-chaseview-",
                                        ["--scenario", "sample", "--scenario-log", "{dir}/scenario.log",
                                         "--max-ms", "3600000"])
    xvfb, display = start_xvfb("%dx%dx24" % (WIDTH, HEIGHT))
    game = None
    shots = os.path.join(ARTEFACTS, renderer)
    try:
        config = open(os.path.join(root, "config.ini")).read()
        config = config.replace("[Kestrune]\n", "[Kestrune]\nVideoDriver=%s\nmultithreaded=0\n" % RENDERERS[renderer], 1)
        config += "\n[Testbed]\nfile=tb/chaseview.lua\nserverport=%d\n" % port
        open(os.path.join(root, "config.ini"), "w").write(config)
        open(os.path.join(root, "tb", "chaseview.lua"), "w").write(SCRIPT)
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        game = subprocess.Popen([os.path.join(root, "kestrune"), "-t", "16"], cwd="/", env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log_path, log = errors_log(root)

        def detail():
            return "\n--- errors.log\n%s" % log()[-4000:]
        assert wait_for(log_path, r"^chaseview: (dumped notarget|giving up)$", 300, game), \
            "no frame without a target" + detail()
        # The keyboard to the program's window, then T: the next target.
        xdo(display, "search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        xdo(display, "key", "t")
        assert wait_for(log_path, r"^chaseview: (dumped target|giving up)$", 300, game), \
            "no frame with a target" + detail()
        game.wait(timeout=60)
        text = log()
        assert "lua error" not in text, detail()
        lines = {m.group(1): m for m in LINE.finditer(text)}
        assert set(lines) >= {"notarget", "target", "notarget-bare", "target-bare"}, detail()
        assert lines["notarget"].group(14) == "nil", "a target before T: " + lines["notarget"].group(14)
        assert lines["target"].group(14) != "nil", "no target after T" + detail()
        tags = ("notarget", "notarget-bare", "target", "target-bare")
        for tag in tags:
            assert lines[tag].group(3) == "2", "%s: camera mode %s" % (tag, lines[tag].group(3))
        # The ship held still: the frames show it from the same place, and each bare frame
        # from where its scene was dumped.
        cams = [np.array([float(lines[t].group(i)) for i in range(4, 7)]) for t in tags]
        ships = [np.array([float(lines[t].group(i)) for i in range(10, 13)]) for t in tags]
        fwds = [np.array([float(lines[t].group(i)) for i in range(7, 10)]) for t in tags]
        assert np.linalg.norm(fwds[1] - fwds[0]) < 1e-3 and np.linalg.norm(fwds[3] - fwds[2]) < 1e-3, fwds
        assert max(np.linalg.norm(p - ships[0]) for p in ships) < 0.5, "the ship moved: %s" % ships
        assert max(np.linalg.norm(c - cams[0]) for c in cams) < 0.5, "the camera moved: %s" % cams

        os.makedirs(shots, exist_ok=True)
        found = {}
        for tag in ("notarget", "target"):
            path = os.path.join(root, tag + ".png")
            assert os.path.exists(path), "no %s.png%s" % (tag, detail())
            for name in (tag + ".png", tag + "-scene.png"):
                shutil.copy2(os.path.join(root, name), os.path.join(shots, name))
            found[tag] = ship_region(path)
        for tag, (box, centre, size) in found.items():
            left, top, right, bottom = box
            # A ship some two radii away fills a good part of the view.
            assert size > 8000, "%s: the ship's region is %d pixels (%s)" % (tag, size, box)
            assert left > 2 and top > 2 and right < WIDTH - 3 and bottom < HEIGHT - 3, \
                "%s: the ship's pixels reach the frame's edge: box %s (screens in %s)" % (tag, box, shots)
        # The sphere kept inside the vertical field: the view turns from the ship by at most
        # half the field less the sphere's half angle; without a target it looks just ahead of
        # the ship. The ship's centre on the screen (focal length from the 75 degree field)
        # moves by at most the difference of the two angles' tangents, with a margin for
        # the region's centroid not being the centre.
        radius = float(lines["target"].group(13))
        d = 2 * radius
        distance = math.hypot(d, d / 3)
        half = math.radians(75 / 2)
        most = half - math.asin(radius / distance)
        below = math.atan2(d / 3, d)
        before = below - math.atan2(d / 3, d + 5)
        focal = (HEIGHT / 2) / math.tan(half)
        allowed = focal * (math.tan(max(most, before)) - math.tan(before))
        moved = math.hypot(found["target"][1][0] - found["notarget"][1][0],
                           found["target"][1][1] - found["notarget"][1][1])
        print("%s: the ship's centre moved %.0f pixels with a target (at most %.0f); boxes %s, %s" % (
            renderer, moved, allowed, found["notarget"][0], found["target"][0]))
        assert moved <= allowed + 25, "the ship moved %.0f pixels on the screen with a target (at most %.0f): %s -> %s" % (
            moved, allowed, found["notarget"], found["target"])
        assert game.returncode == 0, "exit %s%s" % (game.returncode, detail())
    finally:
        stop_processes(game, peer)
        xvfb.terminate()
        xvfb.wait()
    return None


for name in RENDERERS:
    @case("the chase view keeps the stationary ship in the frame with and without a target (%s)" % name)
    def _(name=name):
        why = missing()
        return why or run(name)


finish()
