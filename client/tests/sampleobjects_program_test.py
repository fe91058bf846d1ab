#!/usr/bin/python3
"""The sample sector's objects as a player meets them: the sample folder made by the sample data
script, the program under Xvfb on the fixed time step (-t 16), krpeer --scenario sample on
loopback, xdotool at the keyboard.

1. Logged in: krpeer sends the nav point "Beacon Tarn", the four beam fences framing it and
   the ore power-up on the route (the client adds each); the
   HUD marks the nav point with its name and its distance (tesseract reads both), and the
   nav strip at the top right corner names it with its distance from the ship.
2. The accelerate key held along the route: krpeer logs the ship's path through the power-up,
   its removal and the item's grant; the scripts log the ore reaching the player's items.
3. V (ViewToggle) cycles the camera from the chase view through the far chase view, the orbit
   and the free look to the cockpit view and back (the scripts log each mode): the cockpit
   view draws the desktop cockpit's frame of struts, the other views do not.
4. F9 starts and stops recording the flight into flight.rec in the program's folder; the
   program run again with "-d flight.rec" plays it back and logs the benchmark line.

Every wait is on a log line (krpeer's or the program's) or on the screen, with a generous limit.
The screenshots are kept in ARTEFACTS_DIR (a failure names its step and keeps its screenshot).

usage: sampleobjects_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (SampleGame, SamplePeer, case, finish, read_text as read, sample_copy, sample_env,  # noqa: E402
                        start_xvfb, temp_folder)

TOOLS = ("Xvfb", "xdotool", "import", "convert", "tesseract")
# The nav strip at the top right corner.
NAV = (704, 0, 320, 40)
# The login dialog in the middle of the 1024x768 screen.
LOGIN = (212, 304, 600, 160)
# Round the nav point's HUD marker as the start point sees it (ahead, a little right and up).
MARKER = (480, 276, 160, 40)


class Game(SampleGame):
    """krpeer --scenario sample and the sample program on a display of its own, in the folder
    root (a fresh sample folder)."""

    def __init__(self, root, shots):
        self.peer_dir = temp_folder("kestrune-sampleobjects-peer-")
        peer = SamplePeer(KRPEER, self.peer_dir, ["--max-ms", "3600000"], log_name="scenario.log", timeout=10)
        super().__init__(root, peer, shots, "sampleobjects.lua")

    def log_in(self):
        self.step = "login"
        self.wait_log(r"^sample: START$", 240)
        self.wait_window(60)
        self.wait("the login dialog", lambda: all(w in self.text("login", LOGIN) for w in ("PASSWORD", "QUIT")), 240)
        self.type_login("pilot", "secret", 60)
        self.wait_log(r"^sample: flying", 240)

    def close(self):
        super().close()
        shutil.rmtree(self.peer_dir, ignore_errors=True)


WORK = tempfile.mkdtemp(prefix="kestrune-sampleobjects-")


def program_folder():
    """A fresh copy of the sample folder (made once)."""
    return sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)


def struts(path):
    """The shares of grey pixels (the cockpit's untextured struts) in the middle of the screen's
    centre post and of its header: a strip down the middle and one across the top."""
    from PIL import Image
    px = Image.open(path).convert("RGB").load()

    def grey(x0, x1, y0, y1):
        n = sum(1 for y in range(y0, y1) for x in range(x0, x1)
                if max(px[x, y]) - min(px[x, y]) < 20 and 70 < px[x, y][0] < 190)
        return n / float((x1 - x0) * (y1 - y0))
    return grey(506, 516, 200, 300), grey(300, 700, 105, 125)


def need():
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        return "missing " + ", ".join(missing)
    return None


@case("the nav point and the power-up on the route")
def _():
    why = need()
    if why:
        return why
    g = Game(program_folder(), os.path.join(ARTEFACTS, "navpowerup"))
    try:
        g.log_in()
        g.step = "world"
        g.wait_peer(r" send add object=2:6 type=14 navpoint name=Beacon Tarn ")
        g.wait_peer(r" send add object=2:7 type=16 powerup item=ore quantity=5 ")
        # The four beams of the fence round the nav point reach the client's world.
        for fence in range(8, 12):
            g.wait_peer(r" send add object=2:%d type=15 fence pos=" % fence)
            g.wait_log(r"^sample: ObjectAdd 2:%d type 15$" % fence)
        assert not re.search(r"^sample: (object|item) type .* here", g.log(), re.M), g.log()
        # The HUD's marker: the nav point's name, and its distance below it in metres (the
        # station's mast behind the name's first letters makes them hard to read).
        g.step = "marker"
        seen = []
        g.wait("the nav point's marker with its name and distance",
               lambda: seen.append(g.text("navpoint", MARKER)) or re.search(r"CONTARN.{0,8}?\d{3}M", seen[-1]), 120)
        # The nav strip names the nav point with its distance from the ship.
        g.step = "hud"
        g.wait_log(r"^sample: nav NAV Beacon Tarn \d+M$")
        g.wait("the HUD's nav text", lambda: re.search(r"NAVBEACONTARN\d{3}M", g.text("nav", NAV)), 120)
        # Along the route: the ship's path through the power-up collects it.
        g.step = "collect"
        g.hold("w", lambda: [l for l in g.peer_lines() if " powerup 2:7 collected by 1:1 item=ore quantity=5" in l],
               "the power-up collected")
        g.wait_peer(r" send remove object=2:7 powerup collected")
        g.wait_peer(r" send event GETYPE=215 item-grant item=1005 name=ore quantity=5")
        g.wait_log(r"^sample: collected Ore x5$")
        # Along the course, up to the power-up at z 150 within the ship's and its radii.
        path = g.positions()
        assert path[-1][2] >= 150 - 16 and all(abs(p[0]) < 1 and abs(p[1]) < 1 for p in path), path[-5:]
        assert not re.search(r"lua error", g.log()), g.log()
    finally:
        g.close()


@case("V cycles the views to the cockpit")
def _():
    why = need()
    if why:
        return why
    g = Game(program_folder(), os.path.join(ARTEFACTS, "views"))
    try:
        g.log_in()
        g.step = "chase"
        g.wait_log(r"^sample: camera 2$")
        g.wait_log(r"^sample: nav NAV ")
        chase = g.shot("chase")
        # The chase view (2), the far chase view (3), the orbit (4), the free look (5), then
        # the cockpit (1) and round again.
        for mode in (3, 4, 5, 1, 2):
            g.step = "view-%d" % mode
            before = g.log().count("sample: camera ")
            g.xdo("key", "v")
            g.wait("camera mode %d" % mode, lambda: g.log().count("sample: camera ") > before, 60)
            last = re.findall(r"^sample: camera (\S+)$", g.log(), re.M)[-1]
            assert last == str(mode), "V gave camera mode %s, not %d" % (last, mode)
            shot = g.shot("view-%d" % mode)
            # The cockpit's frame: its centre post down the middle and its header across the
            # top, grey where the other views show the sky and the ship.
            post, header = struts(shot)
            if mode == 1:
                assert post > 0.9 and header > 0.9, "no cockpit frame in the cockpit view: %.2f %.2f" % (post, header)
            else:
                assert post < 0.5 and header < 0.5, "a cockpit frame in view %d: %.2f %.2f" % (mode, post, header)
        post, header = struts(chase)
        assert post < 0.5 and header < 0.5, (post, header)
    finally:
        g.close()


@case("F9 records a demo of the flight; -d plays it back with its benchmark line")
def _():
    why = need()
    if why:
        return why
    root = program_folder()
    g = Game(root, os.path.join(ARTEFACTS, "demo"))
    try:
        g.log_in()
        g.step = "record"
        g.wait_log(r"^sample: nav NAV ")
        g.xdo("key", "F9")
        g.wait_log(r"^sample: recording flight\.rec$")
        start = len(g.positions())
        g.hold("w", lambda: len(g.positions()) >= start + 3, "the ship flying on")
        g.xdo("key", "F9")
        g.wait_log(r"^sample: recording stopped$")
        g.xdo("key", "Escape")
        g.wait("the program's end", lambda: g.game.poll() is not None, 120)
        assert g.game.returncode == 0, g.game.returncode
    finally:
        g.close()
    demo = os.path.join(root, "flight.rec")
    assert os.path.getsize(demo) > 12, "no demo recorded"
    # The header: the start time, the sector, the own node (1), then the scene's two blocks.
    import struct
    data = open(demo, "rb").read()
    _start, _sector, node = struct.unpack_from("<IIH", data)
    assert node == 1, node
    os.remove(os.path.join(root, "errors.log"))
    xvfb, display = start_xvfb("1024x768x24")
    try:
        p = subprocess.run([os.path.join(root, "kestrune"), "-t", "16", "-d", "flight.rec"], cwd="/",
                           env=sample_env(display),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    finally:
        xvfb.terminate()
        xvfb.wait()
    log = read(os.path.join(root, "errors.log"))
    open(os.path.join(ARTEFACTS, "demo", "playback.log"), "w").write(log)
    assert p.returncode == 0, (p.returncode, log[-3000:])
    assert re.search(r"^sample: playing the demo$", log, re.M), log[-3000:]
    # The benchmark line: the demo's name in double quotes, the wall-clock milliseconds and
    # the fixed step, separated by tabs; then the scripts' end.
    m = re.search(r'^"flight\.rec"\t(\d+)\t16$', log, re.M)
    assert m, log[-3000:]
    assert re.search(r"^sample: demo ended$", log[m.end():], re.M), log[-3000:]
    assert "lua error" not in log, log[-3000:]


shutil.rmtree(WORK, ignore_errors=True)
finish()
