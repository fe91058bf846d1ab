#!/usr/bin/python3
"""The scene test-bed scripts of the sample data (tb/scene.lua, tb/effects.lua) under Xvfb
with glcore4.

The script and the sample ship are made by their sample-data parts into a program folder;
the program runs the script single-threaded and multithreaded (game thread and render
thread through the render proxies), each run writing a screenshot with the console command
"dump". The two screenshots must be identical, the background must be the clear colour and,
when the ship's model was made, it must cover the middle of the screen, its lit side brighter
than its other side, and the screenshot must equal the stored one (scene_testbed/scene.png
beside this script; SCENE_TESTBED_SHOT=PATH copies the new screenshot there to review it).
These runs, and the glow's and the shadows' below, have the effects off (set rDoEffects 0): the
sample exhaust that the ship's engine node starts has random points that follow the frames'
real times.

With the effects on and off, the exhaust's flare must fill a white disc around the engine
node's projected point, what the exhaust adds must gather round that point and nothing away
from it may change (EXHAUST_TESTBED_SHOT=PATH copies both screenshots there to review them).

With the glow option on and off (set rglow 0), the light on the tall fin's top must show a
halo on the dark background around it that goes with the option, and nothing away from the
ship may change (GLOW_TESTBED_SHOT=PATH copies both screenshots there to review them).

With the shadows on and off (set rdoshadows 0), the tall fin's shadow must darken the upper
right of the hull, nothing may get brighter and the background, the hull's lit upper left and
the fin itself must stay as they are (SHADOW_TESTBED_SHOT=PATH copies both screenshots there).

tb/oe.lua checks the scripts' object engine in the running program: every name of OE,
OManager and OEObject is a function, an empty scene dump, a box over the sample collision mesh
moved and read back; its exit status says whether all held.

A start-up case runs the program with the same sample content on glcore4 and on zrgl, single-
and multithreaded, and reads the check of the installed hooks: only the hooks left unset on
purpose may be named.

tb/effects.lua shows the sample beacon, whose mast's node tag starts the sample fountain: the
screenshot must show bright sparks only inside the projected cone of the fountain (with
some spread for the sprites' size), some of them well above the mast (EFFECTS_TESTBED_SHOT=PATH
copies the screenshot there to review it; the reviewed one is scene_testbed/effects.png).

tb/collision.lua shows the sample ship with its collision tree: started with "-o" the centre
of the screen must be pure red (the first collision mesh's hue), without it the model's colour
(COLLISION_TESTBED_SHOT=PATH copies both screenshots to PATH.png and PATH-o.png). That program
folder has no sample archive, so that no sample definition makes a collision mesh before it.

The radar's HUD: a script through the main loop (Testbed.GameLoop, so that the frame render
draws the overlays), logged in to krpeer's radar scenario, flies a controlled ship in the
cockpit view with two ships of the other nodes and a navigation point ahead, shows the radar
(radar.ShowRadar), selects one ship (radar.SetRadarSelection) in a green selection colour
(radar.SetSelColor) and shows an iup.radar control in FRONT mode in a HUD dialog. The green
pixels must frame the view axis with four drawn corners and open side middles, their rectangle
within 2 pixels of a numpy projection of the ship's collision tree (the corner brackets; with
rTargetBoxMode 1 the wireframe box's edges run through); the control's blips
must lie where a numpy model of the radar's placement puts them, in their types' default
colours at the model's intensity, with nothing else on the control; and tesseract must read
the nav point's name and its distance in metres under its marker (RADAR_TESTBED_SHOT=PATH
copies the screenshots to PATH.png and PATH-box.png, and the scaled text crops beside them).

usage: scene_testbed_test.py KESTRUNE DRIVERS_DIR DATA_PARTS_DIR [MODELWRITER [KRPEER]]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

KESTRUNE, DRIVERS, PARTS = [os.path.abspath(a) for a in sys.argv[1:4]]
MODELWRITER = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
# The loopback game server of the radar scene.
KRPEER = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else ""
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from programrun import (INVENTORY_LUA, OWN_NODE_LUA, TESTBED_KR_LUA, XVFB, case, expect_in_order, finish, new_folder, run,  # noqa: E402
                        start_krpeer, stop_processes, write_files)  # noqa: E402

GL4 = os.path.join(DRIVERS, "glcore4.so")
# The reviewed screenshot of the scene.
STORED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scene_testbed", "scene.png")

KR_LUA = TESTBED_KR_LUA

# The pointer is moved into the bottom right corner before the frames, so that the cursor
# never lies over the scene. The ship's engine node starts the sample exhaust, whose glowing
# points are random and follow the frames' real times: the screenshots compared pixel for pixel
# (with each other and with the stored one) are taken with the effects off (EFFECTS_OFF), the
# exhaust has a case of its own.
PRELUDE = "TESTBED_FRAMES = 20\nos.execute('xdotool mousemove 1279 719')\n"
EFFECTS_OFF = "zrinterface.ZRProcessCommand('set rDoEffects 0')\n"


def sample_parts(root, names):
    """Runs sample-data parts with their output folder set to the program folder."""
    env = dict(os.environ)
    if MODELWRITER:
        env["MODELWRITER"] = MODELWRITER
    for name in names:
        # $root is the source tree (the folder above data/parts).
        script = 'root=%s; src=%s; out=%s; set -e; . "%s"' % (os.path.dirname(os.path.dirname(PARTS)), root, root,
                                                               os.path.join(PARTS, name))
        subprocess.run(["bash", "-c", script], check=True, env=env)


# What these pictures were taken with on glcore4, set explicitly (a software rasteriser starts
# with fewer): ten dynamic lights and the shadows (stored in the driver's settings), and the
# glow at its high quality (the highest visual-quality preset, as the first start on a
# hardware renderer chooses it).
GL4_SETTINGS = "[gl4]\nnumdynamiclights=10\ndoshadows=1\n"
GL4_GLOW = "zrinterface.SetVisualQuality(7)\n"


def make_folder(multithreaded, name="scene", models=("60-models.sh",), prelude=PRELUDE, with_media=True, plugin=GL4):
    root = new_folder(KESTRUNE, "kestrune-%s-" % name, plugin)
    # The built sample content (shaders, effect tables, textures) when it was made.
    media = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
    if with_media and os.path.exists(media):
        shutil.copy2(media, os.path.join(root, "media.tlb"))
    parts = ["70-scenetestbed.sh"]
    if MODELWRITER and os.path.exists(MODELWRITER):
        parts = list(models) + parts
    sample_parts(root, parts)
    script = os.path.join(root, "tb", name + ".lua")
    with open(script) as f:
        body = f.read()
    # Under a name of its own: the archive's copy of the script would be found first.
    gl4 = plugin == GL4
    with open(os.path.join(root, "tb", name + "_run.lua"), "w") as f:
        f.write((GL4_GLOW if gl4 else "") + prelude + body)
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=%d\n[Testbed]\nfile=tb/%s_run.lua\n%s"
                       % (multithreaded, name, GL4_SETTINGS if gl4 else ""), "kr/kr.lua": KR_LUA})
    return root


def pixel(path, x, y):
    out = subprocess.run(["convert", path, "-format", "%%[fx:int(255*p{%d,%d}.r)] %%[fx:int(255*p{%d,%d}.g)] "
                          "%%[fx:int(255*p{%d,%d}.b)]" % (x, y, x, y, x, y), "info:"],
                         capture_output=True, text=True, check=True).stdout
    return tuple(int(v) for v in out.split())


def half_means(path):
    """The mean grey level of the lit (non-background) pixels of the left and the right half."""
    grey = subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8", "gray:-"],
                          capture_output=True, check=True).stdout
    width = 1280
    sums, counts = [0, 0], [0, 0]
    for i, v in enumerate(grey):
        if v > 8:
            side = 0 if i % width < width // 2 else 1
            sums[side] += v
            counts[side] += 1
    assert counts[0] and counts[1], counts
    return sums[0] / counts[0], sums[1] / counts[1]


def need():
    if not XVFB:
        return "xvfb-run missing"
    if not os.path.exists(GL4):
        return "glcore4.so missing"
    for tool in ("xdotool", "compare", "convert"):
        if not shutil.which(tool):
            return tool + " missing"
    return None


# The hooks left unset on purpose (the client's start-up check names them with "(optional)"):
# none, now that the pointer ray is the aim's gaze.
OPTIONAL_HOOKS = set()


@case("start-up on glcore4 and zrgl, single- and multithreaded: every hook installed")
def _():
    if not XVFB:
        return "xvfb-run missing"
    media = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
    if not os.path.exists(media):
        return "no sample data (data/make_sample_data.sh)"
    for plugin in ("glcore4.so", "zrgl.so"):
        if not os.path.exists(os.path.join(DRIVERS, plugin)):
            return plugin + " missing"
        for mt in (0, 1):
            root = new_folder(KESTRUNE, "kestrune-hooks-", os.path.join(DRIVERS, plugin))
            shutil.copy2(media, os.path.join(root, "media.tlb"))
            write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=%d\n"
                                             "[Testbed]\nfile=tb/hooks_start.lua\n" % mt,
                               "kr/kr.lua": KR_LUA, "tb/hooks_start.lua": 'print("testbed: started")\n'})
            code, log, out, err = run(root, use_xvfb=True, timeout=120)
            what = "%s %s" % (plugin, "multithreaded" if mt else "single-threaded")
            assert code == 0, "%s: exit %d\n%s\n%s" % (what, code, log, err)
            expect_in_order(log, [r"^Using %s rendering\.$" % ("multithreaded" if mt else "singlethreaded"),
                                  r"^testbed: started$"])
            lines = re.findall(r"^hook not installed: (.*)$", log, re.M)
            missing = [line for line in lines if not line.endswith(" (optional)")]
            assert not missing, "%s: %s\n%s" % (what, missing, log)
            optional = {line[:-len(" (optional)")] for line in lines}
            assert optional == OPTIONAL_HOOKS, "%s: %s" % (what, sorted(optional ^ OPTIONAL_HOOKS))
            shutil.rmtree(root)


@case("tb/oe.lua: every OE, OManager and OEObject name a function, an empty scene dump, a box moved and read back")
def _():
    if not XVFB or not os.path.exists(GL4):
        return "xvfb-run or glcore4.so missing"
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: the sample collision meshes cannot be made"
    root = new_folder(KESTRUNE, "kestrune-oe-", GL4)
    sample_parts(root, ["60-models.sh", "65-collision.sh", "72-oetestbed.sh"])
    assert os.path.getsize(os.path.join(root, "hxm", "box.obb")) > 100
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/oe.lua\n",
                       "kr/kr.lua": KR_LUA})
    code, log, out, err = run(root, use_xvfb=True, timeout=120)
    assert "testbed: FAILED" not in log, log
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^Using singlethreaded rendering\.$", r"^testbed: oe all held$"])
    assert "lua error" not in log.lower(), log
    assert "default OBB" not in log, log
    assert os.path.getsize(os.path.join(root, "oe_scene.dmp")) == 14
    shutil.rmtree(root)


@case("tb/scene.lua: the same screenshot single-threaded and through the render proxies")
def _():
    why = need()
    if why:
        return why
    shots, logs = [], []
    keep = tempfile.mkdtemp(prefix="kestrune-scene-shots-")
    for mt in (0, 1):
        root = make_folder(mt, prelude=PRELUDE + EFFECTS_OFF)
        code, log, out, err = run(root, use_xvfb=True, timeout=120)
        assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
        expect_in_order(log, [r"^Using %s rendering\.$" % ("multithreaded" if mt else "singlethreaded"),
                              r"testbed: ship ", r"testbed: 20 frames, dump written$"])
        assert "lua error" not in log.lower(), log
        if os.path.exists(os.path.join(root, "media.tlb")):
            # The sample shader list is registered at start-up: the shadow pass is set up.
            assert "Creating 2048x2048 shadowmap." in log, log
            assert "Error registering shader" not in out, out
        shot = os.path.join(root, "dump0000.png")
        assert os.path.exists(shot), log
        copy = os.path.join(keep, "scene-%d.png" % mt)
        shutil.copy2(shot, copy)
        shots.append(copy)
        logs.append(log)
        shutil.rmtree(root)
    ae = subprocess.run(["compare", "-metric", "AE", shots[0], shots[1], "null:"], capture_output=True, text=True)
    assert ae.stderr.strip() == "0", "pixels differ: %s (%s)" % (ae.stderr, keep)
    # The corners are the clear colour.
    for x, y in ((2, 2), (1277, 2), (2, 600)):
        assert pixel(shots[0], x, y) == (0, 0, 0), (x, y, pixel(shots[0], x, y))
    if MODELWRITER and os.path.exists(MODELWRITER):
        # The ship is a game object: its definition's mesh is posted when it enters the world.
        assert "testbed: ship added" in logs[0], logs[0]
        # The ship sits on the camera's axis, so it covers the projected centre; the half facing
        # the light (from the left) is brighter on average than the other one.
        centre = pixel(shots[0], 640, 360)
        assert centre != (0, 0, 0), centre
        # The tall fin stands above the hull, the small ones below it angle away from the
        # screen's middle column.
        column = [pixel(shots[0], 640, y) for y in (170, 200, 250, 300)]
        assert all(p != (0, 0, 0) for p in column), column
        column = [pixel(shots[0], 640, y) for y in range(420, 561, 20)]
        assert all(p == (0, 0, 0) for p in column), column
        left, right = half_means(shots[0])
        assert left > right, (left, right)
        ae = subprocess.run(["compare", "-metric", "AE", shots[0], STORED, "null:"], capture_output=True, text=True)
        assert ae.stderr.strip() == "0", "differs from %s: %s (%s)" % (STORED, ae.stderr, keep)
    else:
        print("  (no model writer: the ship has no mesh, background checks only)")
    saved = os.environ.get("SCENE_TESTBED_SHOT")
    if saved:
        shutil.copy2(shots[0], saved)
    shutil.rmtree(keep)


def fin_light_window():
    """Where the light on the tall fin's top lies on the screen, with room for its halo: the
    box spans 0.2 m across and 0.25 m up from 2.6 m over the axis, 8.5 m ahead of the camera
    (projected as fountain_model() does)."""
    import math
    focal = 360 / math.tan(math.radians(30))
    z = 14 - 5.5
    left, right = 640 - focal * 0.1 / z, 640 + focal * 0.1 / z
    top, bottom = 360 - focal * 2.85 / z, 360 - focal * 2.6 / z
    return left, right, top, bottom


def need_sample_data():
    why = need()
    if why:
        return why
    if not os.path.exists(os.path.join(os.path.dirname(KESTRUNE), "media.tlb")):
        return "no sample data (data/make_sample_data.sh)"
    return None


def need_ship():
    """Why the sample ship's scene cannot run here (no sample data, no model writer), or None."""
    why = need_sample_data()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no ship"
    return None


def scene_shot(prelude, keep=None):
    """One single-threaded run of tb/scene.lua after prelude: its screenshot as an RGB image
    (copied to keep when given)."""
    from PIL import Image
    root = make_folder(0, prelude=prelude)
    code, log, out, err = run(root, use_xvfb=True, timeout=120)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"testbed: 20 frames, dump written$"])
    shot = os.path.join(root, "dump0000.png")
    assert os.path.exists(shot), log
    if keep:
        shutil.copy2(shot, keep)
    image = Image.open(shot).convert("RGB")
    shutil.rmtree(root)
    return image


@case("tb/scene.lua: the light on the fin's top glows: a halo around it that set rglow 0 removes")
def _():
    why = need_ship()
    if why:
        return why
    saved = os.environ.get("GLOW_TESTBED_SHOT")
    glow = scene_shot(PRELUDE + EFFECTS_OFF, saved)
    plain = scene_shot(PRELUDE + EFFECTS_OFF + "zrinterface.ZRProcessCommand('set rglow 0')\n",
                       saved and saved.replace(".png", "-off.png"))
    left, right, top, bottom = fin_light_window()
    # Without glow the light is drawn in its own colour (cyan: more blue than red; the fin's
    # top end hides the middle of its lower part) and nothing shows above it or beside it;
    # the halo lies on the dark background around it, within a few blur widths, and nowhere
    # else away from the ship.
    r, g, b = plain.getpixel((int(left) + 3, int(top) + 3))
    assert b > r + 40 and g > r, (r, g, b)
    halo = far = 0
    for y in range(0, 330):
        for x in range(500, 780):
            if plain.getpixel((x, y)) != (0, 0, 0) or max(glow.getpixel((x, y))) <= 20:
                continue
            near = left - 25 <= x <= right + 25 and top - 25 <= y <= bottom + 25
            halo += near
            far += not near
    assert halo > 300, halo
    assert far == 0, far
    # Above the light, where nothing is drawn, the halo is brighter nearer the light.
    x = 640
    above = [max(glow.getpixel((x, int(top) - d))) for d in (7, 13, 19)]
    assert above[0] > above[1] > above[2], above
    assert all(plain.getpixel((x, int(top) - d)) == (0, 0, 0) for d in (7, 13, 19))


def engine_node_point():
    """Where the shuttle's engine node lies on the screen: the ship stands unturned at (0, 0, 14),
    its node 6.1 m behind its centre (-z), projected like the scene's camera (at the origin,
    along +z, +y up, +x on the screen's right, 60 degrees of vertical field of view, 1280 x 720
    pixels)."""
    import numpy as np
    focal = 360 / np.tan(np.radians(30))
    node = np.array([0.0, 0.0, 14.0]) + np.array([0.0, 0.0, -6.1])
    camera = np.array([[focal, 0, 640], [0, -focal, 360], [0, 0, 1]])
    x, y, w = camera @ node
    return x / w, y / w, focal, node[2]


@case("tb/scene.lua: the engine node's tag starts the sample exhaust: its flare at the node's projected point")
def _():
    why = need_ship()
    if why:
        return why
    import numpy as np
    saved = os.environ.get("EXHAUST_TESTBED_SHOT")
    lit = np.asarray(scene_shot(PRELUDE, saved), dtype=int)
    # With the effects off the event's flare, beam and trail are unposted: only the hull.
    plain = np.asarray(scene_shot(PRELUDE + EFFECTS_OFF, saved and saved.replace(".png", "-off.png")), dtype=int)
    px, py, focal, depth = engine_node_point()
    gain = (lit - plain).sum(axis=2)
    # The exhaust is drawn additively in its blue-white colour: it only adds light.
    assert gain.min() >= -8, gain.min()
    bright = gain > 60
    ys, xs = np.nonzero(bright)
    assert len(xs) > 200, len(xs)
    # The flare (1.5 m across at the node's depth) is centred on the node's projected point: it
    # fills a disc around it with white (the nozzle's glow in the middle of it is white without
    # the exhaust already), and the exhaust's added pixels gather round it (the trail's random
    # points, on their way from the node towards the camera, move their centre a little).
    half = 0.75 * focal / depth
    yy, xx = np.mgrid[0:720, 0:1280]
    disc = (xx - px) ** 2 + (yy - py) ** 2 <= (0.5 * half) ** 2
    white = lit.min(axis=2) > 200
    assert white[disc].all(), (disc.sum(), white[disc].sum())
    assert bright[disc].sum() > 0.25 * disc.sum(), (disc.sum(), bright[disc].sum())
    # Within the flare's reach (the trail's points that fly out of it and the light its flare
    # throws on the wings and fins left out).
    near = (np.abs(xx - px) <= 1.5 * half) & (np.abs(yy - py) <= 1.5 * half)
    cx, cy = xx[bright & near].mean(), yy[bright & near].mean()
    assert abs(cx - px) < 0.3 * half and abs(cy - py) < 0.3 * half, ((cx, cy), (px, py), half)
    # It adds its blue-white colour: blue at least as much as red.
    assert (lit - plain)[bright][:, 2].sum() >= (lit - plain)[bright][:, 0].sum()
    # Nothing changes far from the flare's square (the beam and the trail's points run from the
    # node towards the camera, on the same point of the screen).
    far = np.ones(gain.shape, dtype=bool)
    far[max(0, int(py - 3 * half)):int(py + 3 * half) + 1, max(0, int(px - 3 * half)):int(px + 3 * half) + 1] = False
    assert np.abs(gain[far]).max() <= 8, np.abs(gain[far]).max()


@case("tb/scene.lua: the tall fin's shadow darkens the upper right of the hull; set rdoshadows 0 removes it")
def _():
    why = need_ship()
    if why:
        return why
    saved = os.environ.get("SHADOW_TESTBED_SHOT")
    shadowed = scene_shot(PRELUDE + EFFECTS_OFF, saved).convert("L")
    plain = scene_shot(PRELUDE + EFFECTS_OFF + "zrinterface.ZRProcessCommand('set rdoshadows 0')\n",
                       saved and saved.replace(".png", "-off.png")).convert("L")
    # The light comes from above, a little from the screen's left and from behind the camera:
    # the fin (column 640) throws its shadow down the hull's upper right, the top of the tail's
    # ring beside it on the screen's right (rows 300-350). The hull's upper left faces the light
    # with nothing in between, and nothing is drawn on the background: both stay as they are.
    # A shadow only ever takes light away.
    darker = brighter = background = upper_left = 0
    for y in range(720):
        for x in range(1280):
            a, b = plain.getpixel((x, y)), shadowed.getpixel((x, y))
            if a == b:
                continue
            brighter += b > a
            background += a == 0
            upper_left += x < 618 and y < 350
            darker += 645 <= x < 700 and 300 <= y < 350 and a - b > 10
    assert brighter == 0 and background == 0, (brighter, background)
    assert upper_left == 0, upper_left
    assert darker > 100, darker
    # The fin itself, lit from its left, keeps its colour (within the rounding of the blur's
    # edge at its foot).
    assert all(abs(plain.getpixel((x, y)) - shadowed.getpixel((x, y))) <= 4
               for x in range(630, 651) for y in range(160, 300))


@case("tb/scene.lua: the shadow map icons of rshowshadowmaps 1, none with set rdoshadows 0")
def _():
    why = need_sample_data()
    if why:
        return why
    corners = []
    for extra in ("", "zrinterface.ZRProcessCommand('set rdoshadows 0')\n"):
        # The atlas's icon covers the upper left corner (half the atlas's size, from the origin).
        shot = scene_shot(PRELUDE + "zrinterface.ZRProcessCommand('set rshowshadowmaps 1')\n" + extra)
        corners.append(shot.getpixel((2, 2)))
    assert corners[0] != (0, 0, 0), corners
    assert corners[1] == (0, 0, 0), corners


@case("tb/collision.lua: with -o the ship's collision tree is drawn in flat red, without it the model")
def _():
    why = need()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no ship and no collision tree"
    centres = {}
    for args in ((), ("-o",)):
        root = make_folder(0, "collision", ("60-models.sh", "65-collision.sh"), with_media=False)
        code, log, out, err = run(root, args=args, use_xvfb=True, timeout=120)
        assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
        expect_in_order(log, [r"testbed: hull added", r"testbed: 20 frames, dump written$"])
        assert "lua error" not in log.lower(), log
        assert "Error loading OBBTree" not in log, log
        shot = os.path.join(root, "dump0000.png")
        assert os.path.exists(shot), log
        # The ship lies on the camera's axis: its projected centre is the screen's.
        centres[args] = pixel(shot, 640, 360)
        saved = os.environ.get("COLLISION_TESTBED_SHOT")
        if saved:
            shutil.copy2(shot, saved + ("-o.png" if args else ".png"))
        shutil.rmtree(root)
    # The first collision mesh made has hue 0: pure red, lit or not; the model is grey and red.
    red, green, blue = centres[("-o",)]
    assert red > 0 and green == 0 and blue == 0, centres
    model = centres[()]
    assert model != (0, 0, 0) and (model[1] > 0 or model[2] > 0), centres


def grey_pixels(path):
    """The screenshot as rows of grey levels (0..255)."""
    grey = subprocess.run(["convert", path, "-colorspace", "gray", "-depth", "8", "gray:-"],
                          capture_output=True, check=True).stdout
    return [grey[y * 1280:(y + 1) * 1280] for y in range(720)]


def fountain_model():
    """Where the fountain's sparks can be on the screen: its cone from the mast's top,
    projected like the scene's camera (at the origin, along +z, +y up, +x on the screen's
    right, 60 degrees of vertical field of view, 1280 x 720 pixels). The beacon stands at
    (0, -6, 24), its top node at 6 m: the sparks leave (0, 0, 24) upward within 10 degrees
    at 5 to 7 m/s for at most 1.6 s (11.2 m)."""
    import math
    focal = 360 / math.tan(math.radians(30))

    def project(x, y, z):
        return 640 + focal * x / z, 360 - focal * y / z

    apex = project(0, 0, 24)
    top_y = project(0, 11.2, 24)[1]
    spread = math.tan(math.radians(10))
    return apex, top_y, spread, focal


def check_fountain(multithreaded):
    """One run of tb/effects.lua and the screenshot against the fountain's cone."""
    root = make_folder(multithreaded, "effects", ("20-effects.sh", "60-models.sh"),
                       "TESTBED_FRAMES = 90\n" + PRELUDE.split("\n", 1)[1])
    code, log, out, err = run(root, use_xvfb=True, timeout=120)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^Using %s rendering\.$" % ("multithreaded" if multithreaded else "singlethreaded"),
                          r"testbed: beacon added", r"testbed: 90 frames, dump written$"])
    assert "lua error" not in log.lower(), log
    assert "Unspecified Type" not in log, log
    shot = os.path.join(root, "dump0000.png")
    assert os.path.exists(shot), log
    saved = os.environ.get("EFFECTS_TESTBED_SHOT")
    if saved:
        shutil.copy2(shot, saved if not multithreaded else saved.replace(".png", "-mt.png"))
    rows = grey_pixels(shot)
    (ax, ay), top_y, spread, focal = fountain_model()
    # Sprites are up to 0.9 m wide: that much around the cone (and around the beacon, which
    # spans 1.2 m to each side of its axis and 6 m below the apex; its foot's near edge, 1.2 m
    # nearer than the axis, is the lowest and widest on the screen) is allowed.
    margin = focal * 0.9 / 24
    near = 24 - 1.2
    beacon_half, beacon_bottom = focal * 1.2 / near + 2, ay + focal * 6 / near + 2
    inside = bright = high = 0
    outside = []
    for y in range(720):
        for x in range(1280):
            v = rows[y][x]
            if v <= 40:
                continue
            if y < ay:
                height = (ay - y) / focal  # metres above the apex, per metre of distance
                in_cone = abs(x - ax) <= height * spread * focal + margin and y >= top_y - margin
            else:
                in_cone = abs(x - ax) <= max(margin, beacon_half) and y <= beacon_bottom
            if not in_cone:
                outside.append((x, y, v))
            elif y < ay - 5:
                inside += 1
                bright += v > 200
                high += y < ay - 0.5 * (ay - top_y)
    assert not outside, outside[:20]
    assert inside > 1000 and bright > 200, (inside, bright)
    # The sparks reach well above the mast's top.
    assert high > 100, high
    shutil.rmtree(root)


@case("tb/effects.lua: the node tag starts the fountain, whose sparks fill its cone, also through the proxies")
def _():
    why = need()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no beacon"
    for mt in (0, 1):
        check_fountain(mt)



@case("tb/sector.lua: the sample sector background around its ringed planet, then the storm's fog colour over all")
def _():
    why = need()
    if why:
        return why
    root = make_folder(0, name="sector", models=())
    if not os.path.exists(os.path.join(root, "media.tlb")):
        shutil.rmtree(root)
        return "no sample data built"
    code, log, out, err = run(root, use_xvfb=True, timeout=180)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"testbed: sector 20 frames, dump written$", r"testbed: storm 20 frames, dump written$"])
    assert "lua error" not in log.lower(), log
    sector, storm = os.path.join(root, "dump0000.png"), os.path.join(root, "dump0001.png")
    saved = os.environ.get("SECTOR_TESTBED_SHOT")
    if saved:
        shutil.copy2(sector, saved)
        shutil.copy2(storm, saved.replace(".png", "-storm.png"))
    from PIL import Image
    img = Image.open(sector).convert("RGB")
    # The planet fills the middle: lit, banded blue-grey, nothing like the dark sky.
    r, g, b = img.getpixel((640, 360))
    assert b > 60 and r + g + b > 150, (r, g, b)
    # The ring crosses the sky on both sides of the planet and below it: warm grey dust
    # where the sky beside it (further out) is dark.
    def dusty(x0, y0, x1, y1):
        px = [img.getpixel((x, y)) for x in range(x0, x1) for y in range(y0, y1)]
        return sum(1 for p in px if p[0] > 80 and abs(p[0] - p[2]) < 40) / len(px)
    for box in ((350, 380, 400, 440), (860, 380, 920, 440), (600, 540, 680, 590)):
        assert dusty(*box) > 0.4, (box, dusty(*box))
    assert dusty(150, 380, 200, 440) < 0.05, dusty(150, 380, 200, 440)
    # Around it the sky: mostly dark, and stars.
    stars = sum(1 for p in img.getdata() if p[0] > 120 and abs(p[0] - p[1]) < 15 and abs(p[1] - p[2]) < 15)
    assert stars > 100, stars
    # In the storm only the storm sky shows: its grey cloud banks (150 to 255 of 255) in the
    # storm fog colour (0.25, 0.25, 0.28), with the storm's soft puffs (brighter) drifting in
    # it; the corners hold the tinted grey of the banks.
    img = Image.open(storm).convert("RGB")
    for x, y in ((5, 5), (5, 700), (1270, 700), (100, 600)):
        r, g, b = img.getpixel((x, y))
        assert 34 <= r <= 67 and abs(r - g) <= 3 and 0 <= b - r <= 10, ((x, y), (r, g, b))
    shutil.rmtree(root)


def sky_and_planet(path):
    """Of a sector screenshot: the star pixels above the planet and its ring (bright in red
    and green: the sky's field is dark in both), the pixels of the sky box's deep blue field,
    and how rough the planet's face is (the mean step between horizontal neighbours in grey
    over a square in its middle; its smooth bands step by well under 1)."""
    import numpy as np
    from PIL import Image
    img = np.asarray(Image.open(path).convert("RGB"), dtype=np.int16)
    r, g, b = img[..., 0], img[..., 1], img[..., 2]
    stars = int(((r[:150] > 90) & (g[:150] > 90)).sum())
    field = int(((b > 20) & (b < 120) & (b > r + 8) & (b > g + 8)).sum())
    grey = np.asarray(Image.open(path).convert("L"), dtype=float)[260:460, 540:740]
    return stars, field, float(np.abs(np.diff(grey, axis=1)).mean())


@case("tb/sector.lua at every background detail of the options (0, 3, 4, 6) on glcore4 and zrgl: stars at each,"
      " the sky box's field from the baked faces or live above the lowest, the planet's face smooth")
def _():
    why = need()
    if why:
        return why
    zrgl = os.path.join(DRIVERS, "zrgl.so")
    for plugin in [GL4] + ([zrgl] if os.path.exists(zrgl) else []):
        for quality in (0, 3, 4, 6):
            root = make_folder(0, name="sector", models=(), plugin=plugin,
                               prelude=PRELUDE + "zrinterface.ZRProcessCommand('set rHiRezBK %d')\n" % quality)
            if not os.path.exists(os.path.join(root, "media.tlb")):
                shutil.rmtree(root)
                return "no sample data built"
            code, log, out, err = run(root, use_xvfb=True, timeout=180)
            assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
            expect_in_order(log, [r"testbed: sector 20 frames, dump written$"])
            stars, field, rough = sky_and_planet(os.path.join(root, "dump0000.png"))
            what = (os.path.basename(plugin), quality, stars, field, rough)
            assert stars > 200, what
            # The lowest detail draws no sky box (nothing is baked there); above it the field
            # fills most of the screen.
            if quality == 0:
                assert field < 1280 * 720 // 20, what
            else:
                assert field > 1280 * 720 // 2, what
            # The atmosphere's inner shell on the planet's surface must not break it into blocks.
            assert rough < 1.2, what
            shutil.rmtree(root)


# The radar's HUD over the scene, logged in to krpeer (--scenario radar): the player's ship
# (a controlled ship at the origin facing +z, in the cockpit view), two ships of the other nodes
# 2 and 3 and a navigation point of node 2 (radar type 8, "Beacon Kappa") that krpeer adds
# ahead of it, the radar shown, the ship of node 2 selected in a green selection colour,
# node 3 friendly (status 3) and a HUD dialog in the bottom left corner with an iup.radar
# control in FRONT mode over a plain background image. The frame render of the main loop
# (Testbed.GameLoop) draws the target's corner brackets (rTargetBoxMode 1: the wireframe box),
# the nav-point marker with its name and distance, and the control its blips. The script logs
# the camera and the player's ship's position for the models below.
RADAR_SCRIPT = r"""
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "800",
	MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
OManager.DefineEntity("object", "tb_nav", "NavPointClass", "Generic", { RadarBlip = "8", HUDicon = "0", radius = "0" })
""" + INVENTORY_LUA + r"""
local T = function(name) return OManager.ObjectNameToType(name) end
-- The player's ship is made once the own node is known.
""" + OWN_NODE_LUA + r"""
local SELECTED, NAV = 2 * 65536 + 1, 2 * 65536 + 2
local frames, ready, shipObject, selectedAt, doneAt = 0, false, nil, nil, nil
function OnIdle(dt)
	frames = frames + 1
	if frames > 2000 then print("testbed: giving up") zrnet.Disconnect(0) Game.Quit() return end
	if not ready and zrnet.IsConnected() and node and OE.GetID() == node then
		ready = true
		zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
		local e = EventBuffer()
		e:BeginWrite()
		e:PutUInt8(211, 2)
		for _, name in ipairs({ "tb_ship", "tb_ship", "tb_ship", "tb_ship", "tb_nav" }) do e:PutUInt16(T(name), 0) end
		e:EndWrite()
		zrnet.SendGameEvent(e, 0x80000000)
		local ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
		ship:SetID(1, 1)
		items[ship:ID()] = ship
		order = { ship }
		shipObject = ship:CreateShip(gvector(0, 0, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
		Game.SetControlledShip(ship, 5000, 5000, 5000)
		zrinterface.SetMouseLookMode(false)
		-- The field of view of the models below (the cockpit view takes the option's).
		zrinterface.ZRProcessCommand("set fov 60")
		Game.SetCameraMode(1, nil, false)
		radar.ShowRadar()
		radar.SetSelColor(0, 255, 0)
		radar.SetFriendlyStatus(3, false, 3, 0)
		local display = iup.radar{ rastersize = "200x200", type = "FRONT", image = "images/tb_radarbg.png" }
		local d = iup.dialog{ iup.vbox{ display, margin = "0x0" }, border = "NO", menubox = "NO", resize = "NO",
			maxbox = "NO", minbox = "NO", bgcolor = "0 0 0" }
		d:showxy(iup.LEFT, iup.BOTTOM)
		print("testbed: ready")
		return
	end
	if not ready then return end
	-- The ship of node 2 is selectable once the radar has sighted it.
	if not selectedAt then
		if OE.GetObjectByID(SELECTED) then radar.SetRadarSelection(2, 1) end
		local node, id = radar.GetRadarSelectionID()
		if node == 2 and id == 1 and OE.GetObjectByID(NAV) and OE.GetObjectByID(3 * 65536 + 1) then
			selectedAt = frames
			print("testbed: selected " .. tostring(node) .. ":" .. tostring(id))
		end
		return
	end
	if frames == selectedAt + 20 and not doneAt then
		local c = { Testbed.GetCamera() }
		local parts = {}
		for i = 1, 12 do parts[i] = string.format("%.6f", c[i]) end
		local p = OE.GetObjectByID(shipObject):GetTrajectory().position
		print(string.format("testbed: camera %s ship %.6f %.6f %.6f", table.concat(parts, " "), p:x(), p:y(), p:z()))
		zrinterface.ZRProcessCommand("dump")
		print("testbed: dump written")
		doneAt = frames
		zrnet.Disconnect(0)
	end
	if doneAt and frames >= doneAt + 5 then Game.Quit() end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""

# The control's background image: plain, so that the control's rectangle and its blips stand
# out in the screenshot.
RADAR_BACKGROUND = (40, 40, 110)
# The control's blips by the radar model's rules: (node, object) -> (type, colour, intensity
# rule); ships of other nodes are player ships faded against the range + 500 m (sighted from
# the own node), the node-3 ship friendly (status 3: type 4), the node-2 ship of no status
# (type 5) and, selected, with a second blip of type 0 of full intensity; the navigation point
# has its explicit type 8 at full intensity. The default colours and sizes of the types.
BLIP_TYPES = {0: ((1, 0, 0), 256 / 15), 4: ((0, 1, 0), 512 / 75), 5: ((1, 0, 0), 512 / 75), 8: ((1, 1, 1), 512 / 75)}
RADAR_OBJECTS = {"selected": ((0, 0, 45), [5, 0]), "friend": ((-50, 15, 60), [4]), "nav": ((300, -100, 400), [8])}
NAV_NAME = "Beacon Kappa"
RANGE = 5000.0


def radar_blip_model(camera, ship):
    """The blips of the FRONT control as the model puts them: per object its types (drawn
    in type order) and the point in the control's unit frame (0..1 right and down from the
    top-left), with its intensity."""
    import numpy as np
    rows = np.array(camera[3:12]).reshape(3, 3)  # right, up, forward
    blips = {}
    for name, (position, types) in RADAR_OBJECTS.items():
        d = np.array(position, float) - np.array(ship)
        h = np.linalg.norm(d)
        dx, dy, dz = rows @ (d / h)
        if dz < 0:
            continue
        faded = (np.clip(RANGE + 500 - h, 200, RANGE + 500) - 200) / (RANGE + 500 - 200)
        blips[name] = [(t, (0.5 + 0.425 * dx, 0.5 - 0.425 * dy),
                        1.0 if (t == 0 or name == "nav") else faded) for t in types]
    return blips


def nav_marker_model(camera, ship):
    """Where the nav point's marker lies on the 1280x720 screen (60° vertical field of view;
    projected from the radar's viewer, the player's ship, along the camera's axes) and the
    distance text under its name: the whole metres from the player's ship."""
    import numpy as np
    rows = np.array(camera[3:12]).reshape(3, 3)
    c = rows @ (np.array(RADAR_OBJECTS["nav"][0], float) - np.array(ship))
    focal = 360 / np.tan(np.radians(30))
    x, y = 640 + focal * c[0] / c[2], 360 - focal * c[1] / c[2]
    distance = np.linalg.norm(np.array(RADAR_OBJECTS["nav"][0], float) - np.array(ship))
    return x, y, "%dm" % int(distance)


def radar_shot(prelude, keep=None):
    """The radar scene after prelude against krpeer's radar scenario: (screenshot as an RGB
    image, the camera's 12 numbers, the ship's position)."""
    from PIL import Image
    root = make_folder(0, "collision", ("60-models.sh", "65-collision.sh"))
    os.makedirs(os.path.join(root, "images"), exist_ok=True)
    Image.new("RGB", (64, 64), RADAR_BACKGROUND).save(os.path.join(root, "images", "tb_radarbg.png"))
    write_files(root, {"tb/collision_run.lua": prelude + RADAR_SCRIPT})
    peer, port, peer_dir = start_krpeer(KRPEER, "krpeer-radar-", ["--scenario", "radar", "--scenario-log",
                                                                 "{dir}/scenario.log", "--max-ms", "150000"])
    try:
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\n"
                           "[Testbed]\nfile=tb/collision_run.lua\nserverport=%d\n" % port})
        code, log, out, err = run(root, use_xvfb=True, timeout=150)
        stop_processes(peer)
        path = os.path.join(peer_dir, "scenario.log")
        scenario = open(path, errors="replace").read() if os.path.exists(path) else ""
        detail = "%s\n%s\n--- krpeer\n%s" % (log, err, scenario)
        assert code == 0, "exit %d\n%s" % (code, detail)
        assert "lua error" not in log.lower() and "giving up" not in log, detail
        expect_in_order(log, [r"testbed: selected 2:1$", r"testbed: camera ", r"testbed: dump written$"])
        m = re.search(r"^testbed: camera ((?:\S+ ){12})ship (\S+) (\S+) (\S+)$", log, re.M)
        camera = [float(v) for v in m.group(1).split()]
        ship = [float(m.group(i)) for i in (2, 3, 4)]
        shot = os.path.join(root, "dump0000.png")
        assert os.path.exists(shot), log
        if keep:
            shutil.copy2(shot, keep)
        image = Image.open(shot).convert("RGB")
        tree = read_obb_nodes(os.path.join(root, "hxm", "shuttle.obb"))
    finally:
        stop_processes(peer)
        shutil.rmtree(peer_dir, ignore_errors=True)
        shutil.rmtree(root, ignore_errors=True)
    return image, camera, ship, tree


def read_obb_nodes(path):
    """The nodes of a collision tree file as obbwriter writes it: (centre, the three axes
    scaled by the half-extents, first child, second child), a child of 0xffff meaning none."""
    import struct
    data = open(path, "rb").read()
    _, verts, tris, count = struct.unpack_from("<4I", data, 0)
    at = 16 + 12 * verts + 6 * tris
    nodes = []
    for i in range(count):
        v = struct.unpack_from("<12f2H", data, at + 52 * i)
        nodes.append((v[0:3], (v[3:6], v[6:9], v[9:12]), v[12], v[13]))
    return nodes


def bracket_model(camera, target, tree):
    """The corner brackets' rectangle in screen pixels (x0, y0, x1, y1) for a target at rest
    at target (not turned, scale 1): the projected centre and the eight corners of the tree's
    nodes at depth 3 (the first and second levels only lead there), seen from the camera."""
    import numpy as np
    rows = np.array(camera[3:12]).reshape(3, 3)
    rel = np.array(target, float) - np.array(camera[:3])
    focal = 360 / np.tan(np.radians(30))

    def project(p):
        c = rows @ p
        return 640 + focal * c[0] / c[2], 360 - focal * c[1] / c[2]
    points = [project(rel)]

    def walk(index, depth):
        centre, axes, a, b = tree[index]
        if depth < 3:
            if a != 0xffff:
                walk(a, depth + 1)
                walk(b, depth + 1)
            return
        for s1 in (-1, 1):
            for s2 in (-1, 1):
                for s3 in (-1, 1):
                    corner = np.array(centre) + s1 * np.array(axes[0]) + s2 * np.array(axes[1]) + s3 * np.array(axes[2])
                    points.append(project(corner + rel))
    walk(0, 1)
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def control_rect(image):
    """The radar control's rectangle on the screen: the bounding box of its background's
    pixels (x0, y0, x1, y1, exclusive ends)."""
    import numpy as np
    a = np.asarray(image).astype(int)
    r, g, b = RADAR_BACKGROUND
    mask = (abs(a[..., 0] - r) <= 12) & (abs(a[..., 1] - g) <= 12) & (abs(a[..., 2] - b) <= 12)
    ys, xs = np.nonzero(mask)
    assert len(xs) > 10000, len(xs)
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def check_blips(image, camera, ship):
    """The control's blips where the model puts them, in their types' colours, and nothing of
    a blip colour anywhere else on the control."""
    import numpy as np
    x0, y0, x1, y1 = control_rect(image)
    # 200x200 pixels asked for (a pixel of slack for the edge's filtering).
    assert abs((x1 - x0) - 200) <= 1 and abs((y1 - y0) - 200) <= 1, (x0, y0, x1, y1)
    w, h = x1 - x0, y1 - y0
    a = np.asarray(image).astype(float)
    bg = np.array(RADAR_BACKGROUND, float)
    blips = radar_blip_model(camera, ship)
    assert set(blips) == {"selected", "friend", "nav"}, blips
    claimed = np.zeros(a.shape[:2], bool)
    yy, xx = np.ogrid[:a.shape[0], :a.shape[1]]
    for name, shown in blips.items():
        # The type drawn last covers the point's middle: its colour over the background at
        # its intensity (the plain blip's dot is opaque white in the middle). The pixels of
        # that colour around the model's point must be centred on it.
        t, (u, v), alpha = max(shown)
        colour = np.array(BLIP_TYPES[t][0], float) * 255
        want = colour * alpha + bg * (1 - alpha)
        px, py = x0 + u * w, y0 + v * h
        size = max(BLIP_TYPES[k][1] for k, _, _ in shown)
        around = (xx - px) ** 2 + (yy - py) ** 2 <= (size / 2 + 8) ** 2
        ys, xs = np.nonzero(around & (np.abs(a - want).max(axis=2) <= 60))
        assert len(xs) >= 4, (name, t, (px, py), len(xs), a[int(py), int(px)], want)
        # (Pixel centres lie at +0.5.)
        cx, cy = xs.mean() + 0.5, ys.mean() + 0.5
        assert np.hypot(cx - px, cy - py) <= 1.5, (name, t, (px, py), (cx, cy))
        # The middle pixel itself takes the colour.
        assert np.abs(a[int(py), int(px)] - want).max() <= 40, (name, t, a[int(py), int(px)], want)
        claimed |= (xx - px) ** 2 + (yy - py) ** 2 <= (size / 2 + 2) ** 2
    # The selected ship's target blip (type 0, 17 pixels: a ring round a dot) shows its red
    # ring outside the type-5 dot (6.8 pixels) that covers its middle.
    t, (u, v), _ = blips["selected"][0]
    px, py = x0 + u * w, y0 + v * h
    ring = [(px + r * np.cos(q), py + r * np.sin(q)) for r in (5.6, 6.2) for q in np.linspace(0, 2 * np.pi, 16, False)]
    reds = sum(1 for x, y in ring if a[int(round(y)), int(round(x)), 0] > 150 and a[int(round(y)), int(round(x)), 1] < 90)
    assert reds >= 8, reds
    # No blip colour on the control away from the model's points (the background image only).
    inner = np.zeros(a.shape[:2], bool)
    inner[y0 + 2:y1 - 2, x0 + 2:x1 - 2] = True
    off = inner & ~claimed & (np.abs(a - bg).max(axis=2) > 40)
    assert off.sum() == 0, (off.sum(), np.argwhere(off)[:10].tolist())


def check_nav_text(image, camera, ship, keep=None):
    """tesseract reads the nav point's name and its distance under its marker (the region
    cropped and scaled up by ImageMagick first)."""
    x, y, distance = nav_marker_model(camera, ship)
    size = 32  # the marker's half-size (the wormhole icon size)
    assert 150 < x < 1130 and 100 < y < 600, (x, y)
    scratch = tempfile.mkdtemp(prefix="kestrune-navtext-")
    try:
        crop = os.path.join(scratch, "crop.png")
        image.crop((int(x - 150), int(y + size + 1), int(x + 150), int(y + size + 52))).save(crop)
        big = os.path.join(scratch, "big.png")
        subprocess.run(["convert", crop, "-colorspace", "gray", "-negate", "-resize", "400%", "-threshold", "60%", big],
                       check=True)
        if keep:
            shutil.copy2(big, keep)
        text = subprocess.run(["tesseract", big, "-", "--psm", "6"], capture_output=True, text=True,
                              check=True).stdout
    finally:
        shutil.rmtree(scratch)
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    assert len(lines) >= 2 and lines[0] == NAV_NAME and lines[1] == distance, (lines, distance)


@case("radar.ShowRadar against krpeer's ships: green brackets round the selected one (rTargetBoxMode 1 the box), "
      "the control's blips where the model puts them, the nav point's name and distance read by tesseract")
def _():
    why = need()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no hull and no collision tree"
    if not os.path.exists(KRPEER):
        return "no krpeer at %s" % KRPEER
    if not os.path.exists(os.path.join(os.path.dirname(KESTRUNE), "media.tlb")):
        return "no sample data (data/make_sample_data.sh)"
    if not shutil.which("tesseract"):
        return "tesseract missing"
    saved = os.environ.get("RADAR_TESTBED_SHOT")
    for mode in (0, 1):
        image, camera, ship, tree = radar_shot("os.execute('xdotool mousemove 1279 719')\n"
                                         "zrinterface.ZRProcessCommand('set rTargetBoxMode %d')\n" % mode,
                                         saved and saved + ("-box.png" if mode else ".png"))
        # The selection colour's pixels: their bounding rectangle holds the selected ship
        # (ahead, on the view axis); looked for in the middle of the screen, away from the
        # radar control's green blip and the nav point's green marker below on the right.
        green = {(x, y) for y in range(100, 420) for x in range(300, 800)
                 for r, g, b in [image.getpixel((x, y))] if g > 120 and r < 90 and b < 90}
        assert len(green) > 100, (mode, len(green))
        x0, x1 = min(x for x, _ in green), max(x for x, _ in green)
        y0, y1 = min(y for _, y in green), max(y for _, y in green)
        assert x0 < 640 < x1 and y0 < 360 < y1, (mode, x0, y0, x1, y1)
        assert x1 - x0 > 100 and y1 - y0 > 40, (mode, x0, y0, x1, y1)

        def near(x, y, d=3):
            return any((x + i, y + j) in green for i in range(-d, d + 1) for j in range(-d, d + 1))
        # Every corner of the rectangle is drawn.
        for corner in ((x0, y0), (x1, y0), (x0, y1), (x1, y1)):
            assert near(*corner), (mode, corner)
        if mode == 0:
            # The brackets' rectangle is the projection of the ship's collision tree.
            want = bracket_model(camera, RADAR_OBJECTS["selected"][0], tree)
            assert max(abs(g - w) for g, w in zip((x0, y0, x1 + 1, y1 + 1), want)) <= 2, ((x0, y0, x1, y1), want)
        # The brackets leave the middle of each side open; the box's top and bottom edges run
        # through (looked at beside the aim marker, which covers the middle).
        mx, my = (x0 + x1) // 2 - 40, (y0 + y1) // 2
        middle = [near(mx, y0), near(mx, y1), near(x0, my), near(x1, my)]
        if mode == 0:
            assert not any(middle), middle
        else:
            assert middle[0] and middle[1], middle
        check_blips(image, camera, ship)
        check_nav_text(image, camera, ship, saved and saved + ("-nav-box.png" if mode else "-nav.png"))

finish()
