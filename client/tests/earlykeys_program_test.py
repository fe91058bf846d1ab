#!/usr/bin/python3
"""Keys typed before the login dialog has appeared, in the sample program folder under Xvfb on
glcore4 (the fixed time step): as soon as the program's window exists, xdotool types into it
what a player in a hurry types (the login with Tab and Enter, Escape, Enter, Space and the
flight keys). None of them may end the program: the log says "sample: login shown", and a click
on the sky after the keys (logged by the sample as the keyboard leaving the fields, so every
key before it has been taken) finds the program still running. An early Escape may land as the
login appears and ask "Quit?" over it; the last case makes that certain (Escape once the login
is shown) and types the login on: its Tab and Enter must answer "Stay", not press "Quit".

usage: earlykeys_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER
"""
import os
import re
import shutil
import subprocess
import sys
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (case, finish, keep_failure, make_sample_folder, start_on_display, start_xvfb,  # noqa: E402
                        stop_processes, temp_folder, wait_for)

HAVE = all(shutil.which(t) for t in ("Xvfb", "xdotool")) and os.path.exists(os.path.join(DRIVERS, "glcore4.so"))

# What is typed at once, as xdotool commands: (name, [[command, arguments...], ...]).
TYPED = [
    ("the login with Tab and Enter", [["type", "--delay", "20", "pilot"], ["key", "Tab"],
                                       ["type", "--delay", "20", "secret"], ["key", "Return"]]),
    ("Escape", [["key", "Escape"]]),
    ("Escape twice", [["key", "Escape"], ["key", "Escape"]]),
    ("Enter and Space", [["key", "Return"], ["key", "space"], ["key", "Return"]]),
    ("the flight keys", [["type", "--delay", "20", "wasdqefgxvc"], ["key", "Tab"]]),
]

_folder = None


def sample_folder():
    """The sample folder, made once; each case runs a copy of its own."""
    global _folder
    if _folder is None:
        _folder = make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER,
                                     os.path.join(temp_folder("kestrune-earlykeys-"), "sample"))
    return _folder


def window_of(display, game, timeout=120):
    """The program's window id once it exists (None when the program ended first)."""
    env = dict(os.environ, DISPLAY=display)
    end = time.monotonic() + timeout
    while time.monotonic() < end and game.poll() is None:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env, capture_output=True, text=True).stdout.split()
        if found:
            return found[0]
        time.sleep(0.02)
    return None


def xdo(display, *args):
    subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=display), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def early_keys(name, commands, after_login=False):
    if not HAVE:
        return "Xvfb, xdotool or glcore4.so missing"
    root = os.path.join(temp_folder("kestrune-earlykeys-run-"), "program")
    shutil.copytree(sample_folder(), root, symlinks=True)
    config = open(os.path.join(root, "config.ini")).read()
    # The shipped settings (rendering on its own thread, as a player starts), on glcore4.
    config = config.replace("[Kestrune]\n", "[Kestrune]\nVideoDriver=OpenGL 4 ZRGL driver\n", 1)
    open(os.path.join(root, "config.ini"), "w").write(config)
    log = os.path.join(root, "errors.log")
    xvfb, display = start_xvfb("1024x768x24")
    game = None
    try:
        game = start_on_display(root, display, os.path.join(root, "stderr.log"), args=("-t", "16"))
        deadline = time.monotonic() + 300
        window = window_of(display, game)
        assert window, "no window (status %s)" % game.poll()
        early = os.path.exists(log) and re.search(r"^sample: login shown$", open(log, errors="replace").read(), re.M)
        xdo(display, "windowfocus", "--sync", window)
        if not after_login:
            for command in commands:
                xdo(display, *command)
        shown = wait_for(log, r"^sample: login shown$", 240, game)
        assert shown, "no login dialog; the program ended with status %s" % game.poll()
        if after_login:
            # Escape at the login: "Quit?" over it, then the login typed on.
            xdo(display, "key", "Escape")
            assert wait_for(log, r"^sample: Quit\?$", 120, game), "no Quit? (status %s)" % game.poll()
            for command in commands:
                xdo(display, *command)
            assert wait_for(log, r"^sample: staying$", 120, game), \
                "the login typed on did not answer Stay (status %s)" % game.poll()
        # A press on the sky, after every key: once the sample has logged it, the keys have
        # all been taken. With "Quit?" still up (an odd number of Escapes landed) the press is
        # not logged: Escape answers Stay first.
        xdo(display, "mousemove", "--window", window, "20", "20")
        xdo(display, "click", "1")
        pattern = r"^sample: (keyboard left the fields|Quit\?|staying)$"
        taken = None
        while game.poll() is None and not taken:
            lines = re.findall(pattern, open(log, errors="replace").read(), re.M)
            if lines and lines[-1] == "keyboard left the fields":
                taken = True
            elif lines and lines[-1] == "Quit?":
                count = len(lines)
                xdo(display, "key", "Escape")
                assert wait_for(log, r"(?s)(^sample: (keyboard left the fields|Quit\?|staying)$.*){%d}" % (count + 1),
                                120, game), "Escape did not answer Stay (status %s)" % game.poll()
                xdo(display, "click", "1")
            else:
                time.sleep(0.05)
            assert time.monotonic() < deadline, "the press on the sky was not logged"
        assert taken and game.poll() is None, "the program ended (status %s) after the keys" % game.poll()
        text = open(log, errors="replace").read()
        assert "lua error" not in text, text[-3000:]
        if early:
            print("note %s: the keys came after the login dialog" % name)
    except Exception as ex:
        keep = keep_failure(name, root, display)
        tail = open(log, errors="replace").read()[-3000:] if os.path.exists(log) else "(no errors.log)"
        raise AssertionError("%s (kept in %s)\n--- errors.log\n%s" % (ex, keep, tail))
    finally:
        stop_processes(game)
        xvfb.terminate()
        xvfb.wait()


for label, typed in TYPED:
    case("keys typed before the login dialog do not end the program: %s" % label)(
        lambda label=label, typed=typed: early_keys(label, typed))


@case("an Escape landed as the login appears, then the login typed on: Tab and Enter answer Stay, not Quit")
def escape_then_login():
    return early_keys("escape then login", TYPED[0][1], after_login=True)

finish()
