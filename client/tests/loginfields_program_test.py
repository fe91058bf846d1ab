#!/usr/bin/python3
"""The sample's login fields as a player types into them with the keyboard, on glcore4 and
zrgl: the sample folder made by the sample data script, the program under Xvfb on the fixed
time step (-t 16), every wait on what the program or krpeer reports.

The name "Zoë" reaches the field and the login as "Zoe" (the field keeps the letters of the
host's text, accents folded to their base letters, and the login name is ASCII). The password
is longer than the field's 64 characters and holds a sharp s and an e with diaeresis at
characters 63 and 64: the field keeps "?" and "e" for them and drops the rest, so krpeer, told
that 64-character password, accepts the login. A character the program dropped shifts the
rest into the first 64, the proof differs and the login is refused.

usage: loginfields_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER
"""
import os
import re
import shutil
import sys
from ctypes import CDLL, POINTER, byref, c_char_p, c_int, c_ulong, c_void_p
from ctypes.util import find_library

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER = [os.path.abspath(a) for a in sys.argv[1:7]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (ConfigProgram, case, finish, read_text as read, sample_copy, set_keys,  # noqa: E402
                        start_krpeer, temp_folder, wait_for)

RENDERERS = {"glcore4": "OpenGL 4 ZRGL driver", "zrgl": "OpenGL Reference ZRGL driver"}
WORK = temp_folder("kestrune-loginfields-")

# What is typed, and what the fields hold of it.
NAME_TYPED, NAME_HELD = "Zoë", "Zoe"
PASSWORD_HEAD = "".join("abcdefghijklmnopqrstuvwxyz0123456789"[(i * 7) % 36] for i in range(62))
PASSWORD_TYPED = PASSWORD_HEAD + "ßë" + "past64chars"
PASSWORD_HELD = PASSWORD_HEAD + "?e"


def program_folder():
    """A copy of the sample folder (made once by the sample data script)."""
    return sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)


def missing():
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            return "%s missing" % tool
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s" % KRPEER
    return None


def bind_keysyms(display, keysyms):
    """Gives each keysym a spare keycode of the display's keyboard for good, so that xdotool
    types those characters with a key that stays as it is; xdotool's own way (a keycode mapped
    for the one key and mapped back at once) races with the program's reading of the keyboard
    map, and the program may read the key after the map went back."""
    x11 = CDLL(find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = c_void_p
    x11.XOpenDisplay.argtypes = [c_char_p]
    x11.XGetKeyboardMapping.restype = POINTER(c_ulong)
    x11.XGetKeyboardMapping.argtypes = [c_void_p, c_int, c_int, POINTER(c_int)]
    x11.XChangeKeyboardMapping.argtypes = [c_void_p, c_int, c_int, POINTER(c_ulong), c_int]
    x11.XDisplayKeycodes.argtypes = [c_void_p, POINTER(c_int), POINTER(c_int)]
    x11.XFree.argtypes = [c_void_p]
    x11.XSync.argtypes = [c_void_p, c_int]
    x11.XCloseDisplay.argtypes = [c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    assert dpy, "cannot open display %s" % display
    try:
        low, high, per = c_int(), c_int(), c_int()
        x11.XDisplayKeycodes(dpy, byref(low), byref(high))
        table = x11.XGetKeyboardMapping(dpy, low.value, high.value - low.value + 1, byref(per))
        spare = [low.value + i for i in range(high.value - low.value, -1, -1)
                 if not any(table[i * per.value + j] for j in range(per.value))]
        x11.XFree(table)
        assert len(spare) >= len(keysyms), "no spare keycodes on %s" % display
        for code, keysym in zip(spare, keysyms):
            x11.XChangeKeyboardMapping(dpy, code, 1, (c_ulong * 1)(keysym), 1)
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


@case("typed with the keyboard, \"Zoë\" logs in as \"Zoe\" and an over-long password with \"ß\" and \"ë\" "
      "is held as its first 64 characters, which krpeer accepts (glcore4 and zrgl)")
def _():
    why = missing()
    if why:
        return why
    assert len(PASSWORD_HELD) == 64 and len(PASSWORD_TYPED) > 64
    tried = 0
    for renderer, driver in RENDERERS.items():
        if not os.path.exists(os.path.join(DRIVERS, renderer + ".so")):
            continue
        tried += 1
        peer, port, folder = start_krpeer(KRPEER, "kestrune-loginfields-peer-",
                                          ["--scenario", "sample", "--scenario-log", "{dir}/scenario.log",
                                           "--password", PASSWORD_HELD, "--max-ms", "3600000"])
        root = program_folder()
        set_keys(root, "Kestrune", VideoDriver=driver, multithreaded="0")
        set_keys(root, "Sample", server="127.0.0.1", port=str(port))
        # e with diaeresis and sharp s on keys of their own
        run = ConfigProgram(root, prepare=lambda display: bind_keysyms(display, [0x0EB, 0x0DF]))
        try:
            run.wait_log(r"^sample: login shown$")
            run.type_login(NAME_TYPED, PASSWORD_TYPED)
            said = run.wait_log(r"^sample: logging in as (.*)$")
            assert said.group(1) == NAME_HELD, "%s: the name field held %r" % (renderer, said.group(1))
            answer = run.wait_log(r"^sample: server says (.*)$").group(1)
            assert re.search(r"[Ww]elcome", answer), "%s: the password was refused: %r\n%s" % (
                renderer, answer, run.log()[-2000:])
            scenario = os.path.join(folder, "scenario.log")
            m = wait_for(scenario, r" recv login name=(.*)$", 60, peer)
            assert m and m.group(1) == NAME_HELD, "%s: krpeer logged:\n%s" % (renderer, read(scenario))
            run.quit()
        finally:
            run.close()
            if peer.poll() is None:
                peer.kill()
                peer.wait()
    if not tried:
        return "no renderer plug-in in %s" % DRIVERS


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
