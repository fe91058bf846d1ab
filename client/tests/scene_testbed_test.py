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
draws the overlays) shows the radar (radar.ShowRadar), selects the hull with its collision
tree ahead (radar.SetRadarSelection) in a green selection colour (radar.SetSelColor): the
green pixels must frame the view axis with four drawn corners and open side middles (the
corner brackets); with rTargetBoxMode 1 the wireframe box's edges run through
(RADAR_TESTBED_SHOT=PATH copies both screenshots to PATH.png and PATH-box.png).

usage: scene_testbed_test.py KESTRUNE DRIVERS_DIR DATA_PARTS_DIR [MODELWRITER]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

KESTRUNE, DRIVERS, PARTS = [os.path.abspath(a) for a in sys.argv[1:4]]
MODELWRITER = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from programrun import TESTBED_KR_LUA, XVFB, case, expect_in_order, finish, new_folder, run, write_files  # noqa: E402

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


def make_folder(multithreaded, name="scene", models=("60-models.sh",), prelude=PRELUDE, with_media=True):
    root = new_folder(KESTRUNE, "kestrune-%s-" % name, GL4)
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
    with open(os.path.join(root, "tb", name + "_run.lua"), "w") as f:
        f.write(prelude + body)
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=%d\n[Testbed]\nfile=tb/%s_run.lua\n"
                       % (multithreaded, name), "kr/kr.lua": KR_LUA})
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
    why = need_sample_data()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no ship"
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
    why = need_sample_data()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no ship"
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
    why = need_sample_data()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no ship"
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
    # In the storm only the storm sky shows, in the storm fog colour (0.25, 0.25, 0.28), with
    # the storm's soft puffs (brighter) drifting in it; the corners hold the plain colour.
    img = Image.open(storm).convert("RGB")
    for x, y in ((5, 5), (5, 700), (1270, 700), (100, 600)):
        r, g, b = img.getpixel((x, y))
        assert abs(r - 64) <= 3 and abs(g - 64) <= 3 and abs(b - 71) <= 3, ((x, y), (r, g, b))
    shutil.rmtree(root)


# The radar's HUD over the scene: the frame render of the main loop (Testbed.GameLoop) with
# the radar shown and the hull selected draws the target's corner brackets in the selection
# colour; rTargetBoxMode 1 draws the wireframe box instead.
RADAR_SCRIPT = r"""
OManager.DefineEntity("object", "tb_hull", "StdObjectClass", "Generic",
	{ MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs" })
local hull = OE.CreateObject("tb_hull", { position = gvector(0, 0, 40) })
if hull then OE.AddToWorld(hull, false) end
zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
radar.ShowRadar()
radar.SetSelColor(0, 255, 0)
local frames = 0
function OnIdle(dt)
	frames = frames + 1
	if frames == 3 then
		radar.SetRadarSelection(hull)
		local node, id = radar.GetRadarSelectionID()
		print("testbed: selected " .. tostring(node) .. ":" .. tostring(id))
	end
	if frames == 20 then
		zrinterface.ZRProcessCommand("dump")
		print("testbed: dump written")
		Game.Quit()
	end
end
Testbed.GameLoop()
"""


def radar_shot(prelude):
    root = make_folder(0, "collision", ("60-models.sh", "65-collision.sh"), with_media=False)
    write_files(root, {"tb/collision_run.lua": prelude + RADAR_SCRIPT})
    code, log, out, err = run(root, use_xvfb=True, timeout=120)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"testbed: selected \d+:\d+$", r"testbed: dump written$"])
    assert "lua error" not in log.lower(), log
    shot = os.path.join(root, "dump0000.png")
    assert os.path.exists(shot), log
    return root, shot


@case("radar.ShowRadar with the hull selected: green corner brackets around it; rTargetBoxMode 1 the box")
def _():
    why = need()
    if why:
        return why
    if not (MODELWRITER and os.path.exists(MODELWRITER)):
        return "no model writer: no hull and no collision tree"
    from PIL import Image
    saved = os.environ.get("RADAR_TESTBED_SHOT")
    for mode in (0, 1):
        root, shot = radar_shot("zrinterface.ZRProcessCommand('set rTargetBoxMode %d')\n" % mode)
        if saved:
            shutil.copy2(shot, saved + ("-box.png" if mode else ".png"))
        image = Image.open(shot).convert("RGB")
        shutil.rmtree(root)
        # The selection colour's pixels: their bounding rectangle holds the hull (ahead, on
        # the view axis).
        green = {(x, y) for y in range(720) for x in range(1280)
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
        # The brackets leave the middle of each side open; the box's top and bottom edges run
        # through (looked at beside the aim marker, which covers the middle).
        mx, my = (x0 + x1) // 2 - 40, (y0 + y1) // 2
        middle = [near(mx, y0), near(mx, y1), near(x0, my), near(x1, my)]
        if mode == 0:
            assert not any(middle), middle
        else:
            assert middle[0] and middle[1], middle

finish()
