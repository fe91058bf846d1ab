#!/usr/bin/python3
"""The program kestrune with the reference renderer zrgl under Xvfb.

Each case lays out a program folder (a copy of the executable, drivers/ with zrgl and, where
asked, glcore4, config.ini, a start-up script kr/kr.lua), starts the program from another
directory and reads errors.log, the exit status and the driver's own files.

usage: program_test.py KESTRUNE DRIVERS_DIR PROGRAMRUN_DIR
"""
import os
import re
import shutil
import subprocess
import sys

KESTRUNE, DRIVERS, RUNDIR = [os.path.abspath(a) for a in sys.argv[1:4]]
sys.path.insert(0, RUNDIR)

from programrun import XVFB, case, expect_in_order, finish, new_folder, run, write_files  # noqa: E402

ZRGL = os.path.join(DRIVERS, "zrgl.so")
GL4 = os.path.join(DRIVERS, "glcore4.so")

KR_LUA = r"""
frames = 0
function ProcessEvent(e, extra)
    print("event " .. tostring(e))
end
function OnIdle(dt)
    frames = frames + 1
    if SWITCH_AT and SWITCH_AT[frames] then
        print("switching to " .. SWITCH_AT[frames])
        zrinterface.SetVideoDriver(SWITCH_AT[frames])
    end
    if frames >= QUIT_AFTER then
        print("quitting after " .. frames .. " frames")
        Game.Quit()
    end
end
"""

REF = "OpenGL Reference ZRGL driver"
GL4NAME = "OpenGL 4 ZRGL driver"


def make_folder(config, with_gl4=False, quit_after=5, extra_lua=""):
    root = new_folder(KESTRUNE, "kestrune-zrgl-", ZRGL)
    if with_gl4:
        shutil.copy2(GL4, os.path.join(root, "drivers", "glcore4.so"))
    write_files(root, {"config.ini": config,
                       "kr/kr.lua": "QUIT_AFTER = %d\n%s\n%s" % (quit_after, extra_lua, KR_LUA)})
    return root


def read(root, name):
    path = os.path.join(root, name)
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def need():
    if not XVFB:
        return "xvfb-run missing"
    if not os.path.exists(ZRGL):
        return "zrgl.so missing"
    return None


@case("zrgl named in config.ini: found, single-threaded by its name, frames, a clean exit")
def _():
    why = need()
    if why:
        return why
    root = make_folder("[Kestrune]\nfirsttime=0\nVideoDriver=%s\n" % REF)
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r'Found driver: "%s"\.  Type 5, Version 138\.0\.' % REF,
                          r"^Using singlethreaded rendering\.$", r"^event START$", r"^quitting after 5 frames$"])
    info = read(root, "openglinfo.log")
    assert "Renderer: llvmpipe" in info and "Using ARB_vertex_buffer_object." in info, info
    assert re.search(r"^viewport: \d+x\d+, \(diff = 0x0\), screen=\d+x\d+$", info, re.M), info
    assert "glGetError" not in read(root, "openglerr.log"), read(root, "openglerr.log")
    # The settings section the driver keeps, written back in full.
    cfg = read(root, "config.ini")
    assert re.search(r"^\[refgl\]\nversion=3\nillummap=1\n", cfg, re.M), cfg
    shutil.rmtree(root)


@case("both renderers installed: the key picks zrgl (single-threaded), without it glcore4 wins by priority")
def _():
    why = need()
    if why:
        return why
    if not os.path.exists(GL4):
        return "glcore4.so missing"
    root = make_folder("[Kestrune]\nfirsttime=0\nVideoDriver=%s\n" % REF, with_gl4=True)
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^Using singlethreaded rendering\.$", r"^quitting after 5 frames$"])
    assert re.search(r"^VideoDriver=%s$" % re.escape(REF), read(root, "config.ini"), re.M)
    with open(os.path.join(root, "config.ini"), "w") as f:
        f.write("[Kestrune]\nfirsttime=0\n")
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^Using multithreaded rendering\.$", r"^quitting after 5 frames$"])
    shutil.rmtree(root)


@case("zrinterface.SetVideoDriver: glcore4 to zrgl and back while the frames go on")
def _():
    why = need()
    if why:
        return why
    if not os.path.exists(GL4):
        return "glcore4.so missing"
    lua = 'SWITCH_AT = { [3] = "%s", [8] = "%s" }' % (REF, GL4NAME)
    root = make_folder("[Kestrune]\nfirsttime=0\nmultithreaded=0\nVideoDriver=%s\n" % GL4NAME, with_gl4=True,
                       quit_after=12, extra_lua=lua)
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^Using singlethreaded rendering\.$", r"^switching to %s$" % REF,
                          r"^switching to %s$" % GL4NAME, r"^quitting after 12 frames$"])
    assert "Can't set video driver" not in log, log
    # zrgl opened its display (its info log holds the probe) and glcore4 is the one kept.
    assert "Vendor: " in read(root, "openglinfo.log"), read(root, "openglinfo.log")
    assert re.search(r"^VideoDriver=%s$" % re.escape(GL4NAME), read(root, "config.ini"), re.M)
    shutil.rmtree(root)


TESTBED = r"""
frames = 0
function OnIdle(dt)
    frames = frames + 1
    if frames >= 10 then Game.Quit() end
end
print("testbed: running")
Testbed.GameLoop()
print("testbed: " .. frames .. " frames")
"""


@case("zrgl runs a test-bed script: its main loop, the frames, a clean exit")
def _():
    why = need()
    if why:
        return why
    root = make_folder("[Kestrune]\nfirsttime=0\nVideoDriver=%s\n[Testbed]\nfile=tb/run.lua\n" % REF)
    write_files(root, {"tb/run.lua": TESTBED})
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^Using singlethreaded rendering\.$", r"^testbed: running$", r"^testbed: 10 frames$"])
    assert "lua error" not in log.lower(), log
    shutil.rmtree(root)


@case("zrgl: a screenshot of the running program shows its full-screen window, cleared")
def _():
    why = need()
    if why:
        return why
    if not shutil.which("import"):
        return "ImageMagick missing"
    # The grab is taken from inside the run, at frame 20.
    root = make_folder("[Kestrune]\nfirsttime=0\nVideoDriver=%s\n" % REF, quit_after=40)
    with open(os.path.join(root, "kr", "kr.lua"), "a") as f:
        f.write("local base = OnIdle\nfunction OnIdle(dt) base(dt) if frames == 20 then "
                "os.execute('import -window root shot.png') end end\n")
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    shot = os.path.join(root, "shot.png")
    assert os.path.exists(shot), log
    info = subprocess.run(["convert", shot, "-format", "%w %h %[fx:maxima.r] %[fx:maxima.g]", "info:"],
                          capture_output=True, text=True).stdout
    # Nothing is drawn yet: the whole screen is the window, cleared to black.
    assert info == "1280 720 0 0", info
    keep = os.environ.get("ZRGL_SHOT")
    if keep:
        shutil.copy2(shot, keep)
    shutil.rmtree(root)


SAMPLE_PARTS = ("media.tlb", "kr", "lua", "dat", "cfg", "shaders", "textures", "fonts", "images", "input")


SHOT_LUA = r"""
local frames, sampleOnIdle = 0, OnIdle
function OnIdle(dt)
    if sampleOnIdle then sampleOnIdle(dt) end
    frames = frames + 1
    if frames == 120 then
        zrinterface.ZRProcessCommand("dump shot.png")
        print("")
        print("shot: dumped")
    elseif frames > 120 then
        Game.Quit()
    end
end
ProcessEvent("START")
Testbed.GameLoop()
"""


def sample_shot(plugin, driver, prefix):
    """Runs the sample start-up (the login dialog) with the plug-in at a fixed time step; the
    program dumps its screen at frame 120 and quits; answers (folder, screenshot path)."""
    built = os.path.dirname(KESTRUNE)
    root = new_folder(KESTRUNE, prefix, plugin)
    for part in SAMPLE_PARTS:
        src, dst = os.path.join(built, part), os.path.join(root, part)
        if os.path.isdir(src):
            shutil.rmtree(dst, ignore_errors=True)
            shutil.copytree(src, dst)
        elif os.path.exists(src):
            shutil.copy2(src, dst)
    # The sample's start-up as the program raises it, from a test-bed script whose frame hook
    # (after the sample's own) has the program dump the screen at a frame of the game clock,
    # once the dialog has settled, and then quit.
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nVideoDriver=%s\n[Sample]\nserver=127.0.0.1\n"
                                     "[Testbed]\nfile=tb/shot.lua\n" % driver,
                       "tb/shot.lua": SHOT_LUA})
    shot = os.path.join(root, "shot.png")
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0 and re.search(r"^shot: dumped$", log, re.M), "exit %d, no dump\n%s\n%s" % (code, log, err)
    assert os.path.exists(shot), read(root, "errors.log")
    return root, shot


def need_sample():
    why = need()
    if why:
        return why
    if not os.path.exists(os.path.join(os.path.dirname(KESTRUNE), "media.tlb")):
        return "no sample data beside the program (data/make_sample_data.sh)"
    for tool in ("import", "convert", "compare", "tesseract"):
        if not shutil.which(tool):
            return tool + " missing"
    return None


@case("zrgl: the sample start-up screen shows the login dialog Kestrune, centred, with its labels")
def _():
    why = need_sample()
    if why:
        return why
    root, shot = sample_shot(ZRGL, REF, "kestrune-zrgl-sample-")
    keep = os.environ.get("ZRGL_SAMPLE_SHOT")
    if keep:
        shutil.copy2(shot, keep)
    # The dialog: its bounding box centred on the screen. The screen around it is the login's
    # starry sky, so the box is that of the dialog's grey body, grown up over its blue title bar.
    from PIL import Image
    img = Image.open(shot).convert("RGB")
    px = img.load()
    grey = [(i % img.width, i // img.width) for i, p in enumerate(img.getdata()) if p == (128, 128, 128)]
    assert grey, "no grey dialog body"
    x0, x1 = min(p[0] for p in grey), max(p[0] for p in grey)
    y0, y1 = min(p[1] for p in grey), max(p[1] for p in grey)
    while y0 > 0 and px[(x0 + x1) // 2, y0 - 1][2] > 120 and px[(x0 + x1) // 2, y0 - 1][0] < 40:
        y0 -= 1
    box = [x1 - x0 + 1, y1 - y0 + 1, x0, y0]
    w, h, x, y = box
    assert 150 <= w <= 400 and 80 <= h <= 300, box
    assert abs((x + w / 2) - 640) <= 2 and abs((y + h / 2) - 360) <= 2, box
    # The title bar blue and the grey body.
    colours = subprocess.run(["convert", shot, "-format", "%%[pixel:p{%d,%d}] %%[pixel:p{%d,%d}]"
                              % (x + w // 2, y + 4, x + w // 2, y + h - 6), "info:"],
                             capture_output=True, text=True).stdout.split()
    assert colours[0].startswith("srgb(0,0,1") and colours[1] == "srgb(128,128,128)", colours
    # Its texts read back.
    big = os.path.join(root, "dialog.png")
    subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-scale", "300%", big],
                   check=True)
    # Read as it stands and, for the light title on the blue bar, in grey thresholded and inverted.
    text = subprocess.run(["tesseract", big, "-"], capture_output=True, text=True,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
    light = os.path.join(root, "dialog-light.png")
    subprocess.run(["convert", big, "-colorspace", "Gray", "-threshold", "70%", "-negate", light], check=True)
    text += subprocess.run(["tesseract", light, "-"], capture_output=True, text=True,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
    for word in ("Kestrune", "Name", "Pass"):
        assert word in text, text
    assert "glGetError" not in read(root, "openglerr.log"), read(root, "openglerr.log")
    shutil.rmtree(root)


@case("zrgl and glcore4 show the same sample start-up screen")
def _():
    why = need_sample()
    if why:
        return why
    if not os.path.exists(GL4):
        return "glcore4.so missing"
    ref_root, ref_shot = sample_shot(ZRGL, REF, "kestrune-zrgl-same-")
    gl4_root, gl4_shot = sample_shot(GL4, GL4NAME, "kestrune-gl4-same-")
    # Both grabs are the settled dialog; the renderers may round a few edge pixels apart.
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", ref_shot, gl4_shot, "null:"],
                         capture_output=True, text=True)
    differing = float(out.stderr.split()[0])
    assert differing <= 50, "%s pixels differ" % out.stderr
    shutil.rmtree(ref_root)
    shutil.rmtree(gl4_root)


finish()
