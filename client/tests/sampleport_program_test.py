#!/usr/bin/python3
"""The sample's login port and the program's window, as a player sets them in config.ini: the
sample folder made by the sample data script, the program under Xvfb on the fixed time step
(-t 16), every wait on what the program or krpeer reports.

1. [Sample] port: a value that is not a port is refused at "Log in" with a line and sends
   nothing; without one the login goes to the game server's port 21141 (a silent UDP socket
   there, on a loopback address of its own); set to krpeer's port, the login reaches krpeer.
2. The window: xres/yres 800x600 with the renderer's window mode on a 1280x1024 screen give an
   800x600 window, a dumped frame of 800x600, and config.ini keeps 800x600 after the quit
   (glcore4 and zrgl). Resized from outside (xdotool), the window shows the whole frame
   scaled into it: the login dialog's title bar stays in the middle of the grabbed window.

usage: sampleport_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER
"""
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import sys
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER = [os.path.abspath(a) for a in sys.argv[1:7]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (ConfigProgram, case, finish, read_text as read, sample_copy, set_keys,  # noqa: E402
                        start_krpeer, temp_folder, wait_for)

RENDERERS = {"glcore4": ("OpenGL 4 ZRGL driver", "gl4"), "zrgl": ("OpenGL Reference ZRGL driver", "refgl")}
WORK = temp_folder("kestrune-sampleport-")


def program_folder():
    """A copy of the sample folder (made once by the sample data script)."""
    return sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)


def missing():
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            return "%s missing" % tool
    if not os.path.exists(os.path.join(DRIVERS, "glcore4.so")):
        return "glcore4.so missing"
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s" % KRPEER
    return None


def windowed_folder(driver, section):
    """A sample folder whose program opens an 800x600 window on the renderer given (its
    config.ini section given: the reference renderer reads it only at its version)."""
    root = program_folder()
    set_keys(root, "Kestrune", VideoDriver=driver, multithreaded="0", xres="800", yres="600", bpp="32")
    set_keys(root, section, windowmode="1", **({"version": "3"} if section == "refgl" else {}))
    return root


def silent_server():
    """A bound UDP socket on port 21141 of a loopback address of its own that never answers, or
    None when none is free."""
    for last in range(2, 250):
        address = "127.43.%d.%d" % (os.getpid() % 250, last)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.bind((address, 21141))
            return s, address
        except OSError:
            s.close()
    return None, None


def readable(s):
    return bool(select.select([s], [], [], 0)[0])


def wait_for_datagram(s, run, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end and run.p.poll() is None:
        if select.select([s], [], [], 0.1)[0]:
            return s.recvfrom(2048)
    return None


@case("[Sample] port: a value that is not a port is refused with a line and sends nothing; "
      "without one the login goes to 21141")
def _():
    why = missing()
    if why:
        return why
    silent, address = silent_server()
    if not silent:
        return "no loopback address free for the silent server"
    root = program_folder()
    set_keys(root, "Kestrune", VideoDriver=RENDERERS["glcore4"][0], multithreaded="0")
    set_keys(root, "Sample", server=address, port="70000")
    run = ConfigProgram(root)
    try:
        run.wait_log(r"^sample: login shown$")
        run.type_login("pilot", "secret")
        run.wait_log(r"^sample: config\.ini: \[Sample\] port=70000 is not a port from 1 to 65535$")
        assert "sample: logging in as" not in run.log(), run.log()[-2000:]
        assert not readable(silent), "a login went out with a port that is not one"
        # The port removed (the scripts read config.ini at each login): Enter in the password
        # field logs in again, to the game server's port.
        set_keys(root, "Sample", port=None)
        run.xdo("key", "Return")
        run.wait_log(r"^sample: logging in as pilot$")
        assert wait_for_datagram(silent, run), "no login datagram at %s:21141" % address
        run.quit()
    finally:
        run.close()
        silent.close()


@case("[Sample] port set to krpeer's port: the login reaches krpeer and its welcome is shown")
def _():
    why = missing()
    if why:
        return why
    peer, port, folder = start_krpeer(KRPEER, "kestrune-sampleport-peer-",
                                      ["--scenario", "sample", "--scenario-log", "{dir}/scenario.log",
                                       "--max-ms", "3600000"])
    root = program_folder()
    set_keys(root, "Kestrune", VideoDriver=RENDERERS["glcore4"][0], multithreaded="0")
    set_keys(root, "Sample", server="127.0.0.1", port=str(port))
    run = ConfigProgram(root)
    try:
        run.wait_log(r"^sample: login shown$")
        run.type_login("pilot", "secret")
        m = wait_for(os.path.join(folder, "scenario.log"), r" recv login name=pilot$", 120, peer)
        assert m, "krpeer on port %d saw no login:\n%s\n%s" % (port, read(os.path.join(folder, "scenario.log")),
                                                             run.log()[-2000:])
        run.wait_log(r"^sample: server says .*[Ww]elcome")
        run.quit()
    finally:
        run.close()
        if peer.poll() is None:
            peer.kill()
            peer.wait()


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG: %s" % path
    return struct.unpack(">II", head[16:24])


# A test-bed run of the sample's start: the login as the player meets it, a frame dumped once
# the login is shown and some frames have run, then the run goes on until the test quits it.
DUMP_LUA = r"""
local frames, dumped = 0, false
local previous = OnIdle
function OnIdle(dt)
    if previous then previous(dt) end
    frames = frames + 1
    if frames == 30 and not dumped then
        dumped = true
        zrinterface.ZRProcessCommand("dump start.png")
        print("sizes: dumped start.png")
    end
end
ProcessEvent("START")
Testbed.GameLoop()
"""


def modes_said(text):
    """The lines of a log that tell the mode chosen and the window's size."""
    return "\n".join(l for l in text.splitlines()
                     if not l.startswith("Extension") and re.search(r"res |mode|exact match|\d+\) \d+x", l))


def window_size(run, window):
    out = run.xdo("getwindowgeometry", window)
    m = re.search(r"Geometry: (\d+)x(\d+)", out)
    assert m, out
    return int(m.group(1)), int(m.group(2))


@case("xres/yres 800x600 in a window on a 1280x1024 screen: the window, a dumped frame and config.ini after "
      "the quit are 800x600 (glcore4 and zrgl)")
def _():
    why = missing()
    if why:
        return why
    for renderer, (driver, section) in RENDERERS.items():
        if not os.path.exists(os.path.join(DRIVERS, renderer + ".so")):
            continue
        root = windowed_folder(driver, section)
        set_keys(root, "Testbed", file="tb/sizes.lua")
        os.makedirs(os.path.join(root, "tb"), exist_ok=True)
        open(os.path.join(root, "tb", "sizes.lua"), "w").write(DUMP_LUA)
        run = ConfigProgram(root)
        try:
            run.wait_log(r"^sizes: dumped start\.png$")
            size = window_size(run, run.window())
            assert size == (800, 600), "%s: the window is %dx%d\n%s\n%s" % (
                (renderer,) + size + (modes_said(run.log()), modes_said(read(os.path.join(root, section + "info.log")) +
                                                                      read(os.path.join(root, "openglinfo.log")))))
            shot = os.path.join(root, "start.png")
            assert png_size(shot) == (800, 600), "%s: the dumped frame is %dx%d" % ((renderer,) + png_size(shot))
            run.quit()
            config = read(os.path.join(root, "config.ini"))
            for key, value in (("xres", "800"), ("yres", "600")):
                assert re.search(r"^%s=%s$" % (key, value), config, re.M), \
                    "%s: config.ini after the quit:\n%s" % (renderer, config)
        finally:
            run.close()


def title_bar_centre(display, window, path):
    """The centre of the login dialog's title bar (its deep blue, #0000B2) in a grab of the
    window, or None when none is seen."""
    subprocess.run(["import", "-display", display, "-window", window, path], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    width, height = png_size(path)
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    xs, ys = [], []
    for i in range(0, min(len(rgb), width * height * 3), 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if b > 150 and r < 40 and g < 40:
            xs.append((i // 3) % width)
            ys.append((i // 3) // width)
    if len(xs) < 200:
        return None
    return (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2


@case("a window resized from outside shows the whole frame scaled into it (the login dialog stays in the "
      "middle), larger and then wider (the frame letterboxed) (glcore4 and zrgl)")
def _():
    why = missing()
    if why:
        return why
    if not (shutil.which("import") and shutil.which("convert")):
        return "ImageMagick missing"
    for renderer, (driver, section) in RENDERERS.items():
        if not os.path.exists(os.path.join(DRIVERS, renderer + ".so")):
            continue
        root = windowed_folder(driver, section)
        info = os.path.join(root, "glcore4info.log" if renderer == "glcore4" else "openglinfo.log")
        run = ConfigProgram(root)
        try:
            run.wait_log(r"^sample: login shown$")
            window = run.window()
            # The dialog in the middle of the 800x600 window first.
            for w, h in ((800, 600), (1024, 768), (1200, 600)):
                if (w, h) != (800, 600):
                    run.xdo("windowsize", "--sync", window, str(w), str(h))
                if (w, h) == (1024, 768):
                    # The driver says when its frame goes off screen to be scaled.
                    assert wait_for(info, r"^viewport: 800x600, .*screen=1024x768$", 60, run.p), \
                        "%s: no scaled frame for the 1024x768 window:\n%s" % (renderer, modes_said(read(info)))
                assert window_size(run, window) == (w, h), window_size(run, window)
                shot = os.path.join(root, "window-%dx%d.png" % (w, h))
                seen = []

                # The bar's middle lies at 0.4 of the frame's height, in the middle of its width;
                # a frame drawn unscaled at the window's corner, or an old one, puts it elsewhere.
                def centred():
                    c = title_bar_centre(run.display, window, shot)
                    seen.append(c)
                    return c and abs(c[0] - w / 2) < 16 and abs(c[1] / h - 0.4) < 0.04
                end = time.monotonic() + 90
                while not centred():
                    assert time.monotonic() < end and run.p.poll() is None, \
                        "%s: in the %dx%d window the dialog's title bar is centred at %s, not (%d, %d)" % (
                            renderer, w, h, seen[-1], w // 2, int(0.4 * h))
                    time.sleep(0.2)
            run.quit()
        finally:
            run.close()


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
