#!/usr/bin/python3
"""Renderer switches and resource reloads in the running program, as an options screen makes
them: kestrune under Xvfb in a folder with the sample archive as shipped and both renderer
plug-ins (and the sound plug-in), a test-bed script that posts the sample shuttle ahead of the
camera and runs the main loop (Testbed.GameLoop) on the fixed time step; at given frames of its
idle call it switches the renderer (zrinterface.SetVideoDriver), changes a graphics option
(zrinterface.SetVideoOptions), takes a screenshot ("dump") or quits. Every step is logged, and
the test reads the log: no wall-clock waits.

- glcore4 to zrgl and back, single-threaded and through the render proxies: a screenshot on
  each renderer that shows the ship, a clean quit (status 0), config.ini still naming the video
  and audio drivers and the window size, whxm.cfg keeping the player's glow option.
- glcore4 to zrgl and quit on zrgl (the exit after a switch), both threading modes.
- Ten switches in a row: each lands on the renderer asked for, or the log names the one that
  did not start and the one kept.
- Each option that makes the renderer reload its resources (texture resolution, dynamic
  lights, shadows), changed with the ship posted, on both renderers, then 30 drawn frames and a
  clean quit; the ship is still drawn after the change.

- The shuttle broadside on zrgl and on glcore4 (each renderer from the start): the ship's own
  pixels, its hull's texture colours on both (a material whose programs zrgl cannot run falls
  back to its textures, logged once), the flare and beam behind the nozzle on glcore4.
- Behind the nozzle zrgl draws the exhaust (its beam and sparks) as glcore4 does with its glow
  pass off (glcore4's white flare there is the glow pass's bloom, which zrgl does not have).

RENDERSWITCH_SHOT=PATH copies the screenshots to PATH-<case>-<n>.png to review them.

usage: renderswitch_program_test.py KESTRUNE DRIVERS_DIR
"""
import os
import re
import shutil
import subprocess
import sys

KESTRUNE, DRIVERS = [os.path.abspath(a) for a in sys.argv[1:3]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import TESTBED_KR_LUA, XVFB, case, finish, new_folder, run, write_files  # noqa: E402

MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GL4_NAME = "OpenGL 4 ZRGL driver"
ZRGL_NAME = "OpenGL Reference ZRGL driver"
PLUGINS = ("glcore4.so", "zrgl.so", "macsound.so")

# The ship broadside 14 m ahead, lit from the upper left; the steps by frame of the idle call.
SCRIPT = r"""
OManager.DefineEntity("object", "tb_shuttle", "StdObjectClass", "Generic",
    { MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", NoOG = "1" })
local h = math.sqrt(0.5)
local ship = OE.CreateObject("tb_shuttle", { position = gvector(0, 0, 14), orientation = quaternion(h, 0, h, 0) })
if ship then OE.AddToWorld(ship, false) end
print("switch: ship " .. (ship and "added" or "not made"))
zrinterface.AddDirectionalLight(gvector(-0.25, 0.7, -0.6))
zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))
zrinterface.Draw3DScene(true)

local function driver() return zrinterface.GetCurrentVideoDriverName() or "none" end

-- The option of that name set to the 1-based choice given; the others as they are.
local function setoption(name, choice)
    local rows = zrinterface.GetVideoOptions()
    local values, found = {}, false
    for i, row in ipairs(rows) do
        values[i] = row.value
        if row.name == name then values[i] = choice found = true end
    end
    zrinterface.SetVideoOptions(values)
    print("switch: option " .. name .. " " .. tostring(found) .. " on " .. driver())
end

local frame = 0
function OnIdle(dt)
    frame = frame + 1
    local step = STEPS[frame]
    if step then step() end
end
"""

SWITCH = 'function() print("switch: to %s from " .. driver()) zrinterface.SetVideoDriver("%s") end'
DUMP = 'function() zrinterface.ZRProcessCommand("dump") print("") print("switch: dump at " .. frame .. " on " .. driver()) end'
QUIT = 'function() print("switch: quit on " .. driver()) Game.Quit() end'


def option(name, choice):
    return 'function() setoption("%s", %d) end' % (name, choice)


def need():
    if not XVFB:
        return "xvfb-run missing"
    for plugin in PLUGINS[:2]:
        if not os.path.exists(os.path.join(DRIVERS, plugin)):
            return plugin + " missing"
    if not os.path.exists(MEDIA):
        return "no sample archive at %s (data/make_sample_data.sh)" % MEDIA
    return None


def run_steps(name, multithreaded, steps, first=GL4_NAME, extra_config=""):
    """One run of the script with the steps ({frame: Lua function text}) starting on the
    renderer named first; answers (status, log, stdout, stderr, folder). The folder is the
    caller's to remove (its config files and screenshots are read)."""
    root = new_folder(KESTRUNE, "kestrune-switch-%s-" % name)
    try:
        shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
        for plugin in PLUGINS:
            path = os.path.join(DRIVERS, plugin)
            if os.path.exists(path):
                shutil.copy2(path, os.path.join(root, "drivers", plugin))
        table = "STEPS = {\n%s\n}\n" % ",\n".join("    [%d] = %s" % (f, s) for f, s in sorted(steps.items()))
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=%d\nVideoDriver=%s\nxres=1024\n"
                                         "yres=768\n%s[Testbed]\nfile=tb/switch.lua\n"
                                         % (multithreaded, first, extra_config),
                           "kr/kr.lua": TESTBED_KR_LUA,
                           "tb/switch.lua": SCRIPT + table + "Testbed.GameLoop()\n"})
        code, log, out, err = run(root, use_xvfb=True, screen="1024x768x24", timeout=240)
    except BaseException:
        shutil.rmtree(root)
        raise
    return code, log, out, err, root


def ini_values(path, section):
    values, current = {}, None
    if not os.path.exists(path):
        return values
    for line in open(path, errors="replace"):
        line = line.strip()
        m = re.match(r"^\[(.*)\]$", line)
        if m:
            current = m.group(1)
        elif current == section and "=" in line:
            key, value = line.split("=", 1)
            values[key.strip()] = value.strip()
    return values


def load_rgb(path):
    """The screenshot's size and its pixels as bytes (r, g, b per pixel, rows from the top),
    read with ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), data


def ship_pixels(path):
    """How many pixels in the middle of the screenshot (where the ship lies; the test bed's sky
    is black) are lit."""
    w, h, data = load_rgb(path)
    count = 0
    for y in range(h // 4, 3 * h // 4):
        row = data[3 * (y * w + w // 4):3 * (y * w + 3 * w // 4)]
        count += sum(1 for i in range(0, len(row), 3) if row[i] + row[i + 1] + row[i + 2] > 30)
    return count


def keep_shots(root, name):
    saved = os.environ.get("RENDERSWITCH_SHOT")
    if not saved:
        return
    for entry in sorted(os.listdir(root)):
        if re.match(r"^dump\d{4}\.png$", entry):
            shutil.copy2(os.path.join(root, entry), "%s-%s-%s" % (saved, name, entry[4:]))


def detail(code, log, err):
    return "exit %d\n--- errors.log\n%s\n--- stderr\n%s" % (code, log[-6000:], err[-3000:])


@case("glcore4 to zrgl and back, single- and multithreaded: the ship on each renderer, a clean quit, "
      "the settings kept")
def _():
    why = need()
    if why:
        return why
    for mt in (0, 1):
        name = "roundtrip%d" % mt
        steps = {5: SWITCH % (ZRGL_NAME, ZRGL_NAME), 40: DUMP, 45: SWITCH % (GL4_NAME, GL4_NAME), 80: DUMP,
                 85: QUIT}
        code, log, out, err, root = run_steps(name, mt, steps)
        try:
            info = detail(code, log, err)
            assert code == 0, info
            assert "lua error" not in log.lower(), info
            assert "Can't set video driver!" not in log, info
            assert "switch: ship added" in log, info
            dumps = re.findall(r"^switch: dump at \d+ on (.*)$", log, re.M)
            assert dumps == [ZRGL_NAME, GL4_NAME], (dumps, info)
            assert re.search(r"^switch: quit on %s$" % re.escape(GL4_NAME), log, re.M), info
            keep_shots(root, name)
            for shot in ("dump0000.png", "dump0001.png"):
                path = os.path.join(root, shot)
                assert os.path.exists(path), (shot, info)
                count = ship_pixels(path)
                assert count > 2000, (shot, count)
            config = ini_values(os.path.join(root, "config.ini"), "Kestrune")
            for key, value in (("VideoDriver", GL4_NAME), ("xres", "1024"), ("yres", "768")):
                assert config.get(key) == value, (key, config)
            assert config.get("AudioDriver"), config
            cfg = os.path.join(root, "whxm.cfg")
            assert os.path.exists(cfg), info
            assert not re.search(r'^set rglow "0"', open(cfg, errors="replace").read(), re.M), \
                open(cfg, errors="replace").read()
        finally:
            shutil.rmtree(root)


@case("glcore4 to zrgl, then quit on zrgl, single- and multithreaded: status 0 and the settings kept")
def _():
    why = need()
    if why:
        return why
    for mt in (0, 1):
        code, log, out, err, root = run_steps("exit%d" % mt, mt, {5: SWITCH % (ZRGL_NAME, ZRGL_NAME), 42: QUIT})
        try:
            info = detail(code, log, err)
            assert code == 0, info
            assert re.search(r"^switch: quit on %s$" % re.escape(ZRGL_NAME), log, re.M), info
            config = ini_values(os.path.join(root, "config.ini"), "Kestrune")
            for key, value in (("VideoDriver", ZRGL_NAME), ("xres", "1024"), ("yres", "768")):
                assert config.get(key) == value, (key, config, info)
            assert config.get("AudioDriver"), config
        finally:
            shutil.rmtree(root)


NOW = 'function() print("switch: now on " .. driver()) end'


@case("ten switches in a row between glcore4 and zrgl: each lands on the renderer asked for or logs why not")
def _():
    why = need()
    if why:
        return why
    steps, asked = {}, []
    for k in range(10):
        name = ZRGL_NAME if k % 2 == 0 else GL4_NAME
        steps[5 + 10 * k] = SWITCH % (name, name)
        steps[10 + 10 * k] = NOW
        asked.append(name)
    steps[110] = QUIT
    code, log, out, err, root = run_steps("ten", 0, steps)
    try:
        info = detail(code, log, err)
        assert code == 0, info
        landed = re.findall(r"^switch: now on (.*)$", log, re.M)
        assert len(landed) == 10, (landed, info)
        fallbacks = re.findall(r'^Video driver switch: "(.*)" could not be started, running "(.*)"$', log, re.M)
        missed = [(a, l) for a, l in zip(asked, landed) if a != l]
        # A renderer that did not start is named with the one kept.
        assert all(m in fallbacks for m in missed), (missed, fallbacks)
        config = ini_values(os.path.join(root, "config.ini"), "Kestrune")
        assert config.get("VideoDriver") == landed[-1], (config, landed)
    finally:
        shutil.rmtree(root)


# The options whose change makes the renderer unload and reload its resources, with a choice
# other than the default one (rows and choices as the renderers list them, 1-based); zrgl lists
# no light or shadow options.
RELOAD_OPTIONS = {GL4_NAME: (("Texture Resolution", 1), ("Dynamic Lights", 2), ("Shadows (requires Dynamic Lights)", 1)),
                  ZRGL_NAME: (("Texture Resolution", 1),)}


@case("each option that reloads the resources, changed with the ship posted, on glcore4 and zrgl: "
      "30 more frames draw the ship")
def _():
    why = need()
    if why:
        return why
    for first in (GL4_NAME, ZRGL_NAME):
        for mt in (0, 1):
            for index, (name, choice) in enumerate(RELOAD_OPTIONS[first]):
                label = "option%d%s%d" % (index, "gl4" if first == GL4_NAME else "zrgl", mt)
                steps = {10: DUMP, 15: option(name, choice), 46: DUMP, 50: QUIT}
                code, log, out, err, root = run_steps(label, mt, steps, first)
                try:
                    info = "%s on %s mt=%d: %s" % (name, first, mt, detail(code, log, err))
                    assert code == 0, info
                    assert "switch: option %s true on %s" % (name, first) in log, info
                    assert re.search(r"^switch: quit on ", log, re.M), info
                    keep_shots(root, label)
                    before = ship_pixels(os.path.join(root, "dump0000.png"))
                    after = ship_pixels(os.path.join(root, "dump0001.png"))
                    assert before > 2000 and after > before // 2, (before, after, info[:300])
                finally:
                    shutil.rmtree(root)


# The shuttle broadside 14 m ahead (a quarter turn about +y: the nose to +x, the tail and its
# engine node to +x on the screen), lit from the upper left, the effects on (the engine node starts the sample
# exhaust with its flare); 30 frames on the fixed step, a screenshot, quit.
FLIGHT = r"""
OManager.DefineEntity("object", "tb_shuttle", "StdObjectClass", "Generic",
    { MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", NoOG = "1" })
local h = math.sqrt(0.5)
local ship = OE.CreateObject("tb_shuttle", { position = gvector(0, 0, 14), orientation = quaternion(h, 0, h, 0) })
if ship then OE.AddToWorld(ship, false) end
print("flight: ship " .. (ship and "added" or "not made"))
zrinterface.AddDirectionalLight(gvector(-0.25, 0.7, -0.6))
zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))
local drawn = 0
for i = 1, 30 do
    local dt, closing = zrinterface.ZRPoll()
    if closing then break end
    zrinterface.ZRUpdateFrame(dt)
    zrinterface.ZRRenderFrame(dt)
    drawn = i
end
zrinterface.ZRProcessCommand("dump")
print("")
print("flight: " .. drawn .. " frames, dump written")
Game.Quit()
"""


def flight_frame(driver, name, prelude=""):
    """The broadside shuttle on the renderer named, in a 1280 x 720 window, after the Lua
    prelude given: (width, height, pixels, log)."""
    root = new_folder(KESTRUNE, "kestrune-switch-%s-" % name)
    try:
        shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
        for plugin in PLUGINS[:2]:
            shutil.copy2(os.path.join(DRIVERS, plugin), os.path.join(root, "drivers", plugin))
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nVideoDriver=%s\nxres=1280\n"
                                         "yres=720\n[Testbed]\nfile=tb/flight.lua\n" % driver,
                           "kr/kr.lua": TESTBED_KR_LUA, "tb/flight.lua": prelude + FLIGHT})
        code, log, out, err = run(root, use_xvfb=True, screen="1280x720x24", timeout=240)
        info = detail(code, log, err)
        assert code == 0, info
        assert "flight: ship added" in log and "flight: 30 frames, dump written" in log, info
        keep_shots(root, name)
        w, h, data = load_rgb(os.path.join(root, "dump0000.png"))
        return w, h, data, log
    finally:
        shutil.rmtree(root)


# Right behind the nozzle (the broadside ship's tail ends some 917 pixels across, on the axis
# row 360): the exhaust's flare and beam start there, white on glcore4.
NOZZLE_BOX = (920, 352, 960, 368)


@case("the sample shuttle on zrgl as on glcore4: its textured hull colours; the flare behind the nozzle on glcore4")
def _():
    why = need()
    if why:
        return why
    x0, y0, x1, y1 = NOZZLE_BOX
    stats = {}
    # glcore4's glow at its high quality, set here (the highest visual-quality preset, as the
    # first start on a hardware renderer chooses it; a software rasteriser starts lower).
    for driver, label, prelude in ((GL4_NAME, "gl4", "zrinterface.SetVisualQuality(7)\n"), (ZRGL_NAME, "zrgl", "")):
        w, h, data, log = flight_frame(driver, "flight-" + label, prelude)
        lit = colourful = box = white = 0
        for y in range(h):
            for x in range(w):
                i = 3 * (y * w + x)
                r, g, b = data[i], data[i + 1], data[i + 2]
                if x0 <= x < x1 and y0 <= y < y1:
                    box += 1
                    white += min(r, g, b) > 200
                # The hull: the lit pixels left of the nozzle. Its texture has stripes, fins
                # and roundels in colour; an untextured hull is grey-white.
                elif x < x0 and r + g + b > 60:
                    lit += 1
                    colourful += max(r, g, b) - min(r, g, b) > 40
        stats[label] = (lit, colourful, white / box, log)
    gl4, zrgl = stats["gl4"], stats["zrgl"]
    summary = {k: v[:3] for k, v in stats.items()}
    assert gl4[0] > 20000 and gl4[1] > 1000, summary
    # The same ship on the screen (the two renderers light it a little differently) ...
    assert 0.7 * gl4[0] < zrgl[0] < 1.3 * gl4[0], summary
    # ... with the texture's colours on zrgl too.
    assert zrgl[1] > 0.5 * gl4[1], summary
    # glcore4 draws the flare and beam white behind the nozzle. (zrgl draws the exhaust's
    # sparks there but not yet its flare and beam: not asserted.)
    assert gl4[2] > 0.9, summary
    # The material that fell back to its textures is named once.
    assert len(re.findall(r"^FX material 'shuttle': the renderer cannot run its programs", zrgl[3], re.M)) == 1, \
        zrgl[3][-3000:]



def nozzle_box(data, w):
    """The mean grey and the share of white pixels (all channels above 200) in NOZZLE_BOX."""
    x0, y0, x1, y1 = NOZZLE_BOX
    grey = white = 0
    for y in range(y0, y1):
        for x in range(x0, x1):
            i = 3 * (y * w + x)
            grey += (data[i] + data[i + 1] + data[i + 2]) / 3
            white += min(data[i], data[i + 1], data[i + 2]) > 200
    n = (x1 - x0) * (y1 - y0)
    return grey / n, white / n


@case("behind the shuttle's nozzle zrgl draws the exhaust as glcore4 does without its glow pass")
def _():
    # glcore4's white flare and beam behind the nozzle are its glow pass's bloom of the additive
    # exhaust (the flare sprite itself sits at the exhaust point inside the nozzle, behind the
    # hull); zrgl has no glow pass. Without the glow both draw the beam and the sparks there.
    why = need()
    if why:
        return why
    seen = {}
    for driver, label, prelude in ((GL4_NAME, "gl4", 'zrinterface.ZRProcessCommand("set rglow 0")\n'),
                                   (ZRGL_NAME, "zrgl", "")):
        w, h, data, log = flight_frame(driver, "exhaust-" + label, prelude)
        seen[label] = nozzle_box(data, w)
    (gl4, gl4_white), (zrgl, zrgl_white) = seen["gl4"], seen["zrgl"]
    # The sky is black: the box lit by the beam on both, zrgl's within a third of glcore4's.
    assert gl4 > 80 and zrgl > 80, seen
    assert abs(zrgl - gl4) < gl4 / 3, seen
    # Without the glow the box is not white on glcore4 either.
    assert gl4_white < 0.5, seen


finish()
