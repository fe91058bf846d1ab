#!/usr/bin/python3
"""A first start of the sample: the sample folder made by the sample data script without its
config.ini, the program under Xvfb on its real clock (the intro's cards play in real time).

The intro's first card (the maker's, its gold title) shows on the screen; the scripts hear the
tutorial's demo mode event and show the login; ended with SIGTERM, the program writes a
config.ini with the input defaults (mouse look on) and still no firsttime line of its own.

usage: firststart_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import (case, finish, read_text, sample_copy, start_on_display, start_xvfb,  # noqa: E402
                        stop_processes, temp_folder)

WORK = temp_folder("kestrune-firststart-")
LIMIT = 600


def gold_points(path):
    """The pixels of the maker's card's title colour (235, 200, 120)."""
    from PIL import Image
    return sum(1 for r, g, b in Image.open(path).convert("RGB").getdata()
               if abs(r - 235) < 30 and abs(g - 200) < 30 and abs(b - 120) < 40)


@case("a first start without config.ini: the intro's cards, the tutorial's demo mode event, the login; "
      "the written config.ini has mouse look on")
def _():
    for tool in ("Xvfb", "import"):
        if not shutil.which(tool):
            return tool + " missing"
    if not os.path.exists(os.path.join(DRIVERS, "glcore4.so")):
        return "glcore4.so missing"
    root = sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)
    os.remove(os.path.join(root, "config.ini"))
    xvfb, display = start_xvfb("1024x768x24")
    game = start_on_display(root, display)
    log = os.path.join(root, "errors.log")
    try:
        end = time.monotonic() + LIMIT
        seen = 0
        while seen <= 500:
            assert time.monotonic() < end, "no card seen; errors.log:\n" + read_text(log)[-2000:]
            assert game.poll() is None, "the program ended: %s\n%s" % (game.returncode, read_text(log)[-2000:])
            assert not re.search(r"^sample: login shown$", read_text(log), re.M), \
                "the login came without the maker's card (%d card pixels at most)" % seen
            shot = os.path.join(WORK, "card.png")
            subprocess.run(["import", "-display", display, "-window", "root", shot], capture_output=True)
            if os.path.exists(shot):
                seen = max(seen, gold_points(shot))
        while not re.search(r"^sample: login shown$", read_text(log), re.M):
            assert time.monotonic() < end and game.poll() is None, "no login; errors.log:\n" + read_text(log)[-2000:]
            time.sleep(0.1)
        text = read_text(log)
        assert re.search(r"^sample: STARTDEMOMODETUTORIAL$", text, re.M), text[-2000:]
        game.send_signal(signal.SIGTERM)
        assert game.wait(timeout=LIMIT) == 0, "status %s" % game.returncode
        config = read_text(os.path.join(root, "config.ini"))
        mouse = re.search(r"^\[Mouse\]\n((?:[^\[].*\n?)*)", config, re.M)
        assert mouse and re.search(r"^mlook=1$", mouse.group(1), re.M), config
        assert "firsttime" not in config, config
    finally:
        stop_processes(game)
        xvfb.terminate()
        xvfb.wait()


finish()
