#!/usr/bin/python3
"""End to end: real X input into kestrune on glcore4 under Xvfb, the user file across runs.

usage: input_e2e_test.py KESTRUNE GLCORE4_DRIVERS_DIR TESTRENDERER_SO PROGRAMRUN_DIR
"""
import configparser
import os
import re
import shutil
import subprocess
import sys

KESTRUNE, GL4_DIR, TESTRENDERER, PROGRAMRUN_DIR = [os.path.abspath(a) for a in sys.argv[1:5]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import STRACE, case, finish, keep_failure, new_folder, run, start_xvfb, wait_for, write_files  # noqa: E402

XVFB = shutil.which("Xvfb")
XDOTOOL = shutil.which("xdotool")
GL4 = os.path.join(GL4_DIR, "glcore4.so")

# The start-up script: writes every input event it hears to errors.log; when the file "hold"
# appears it holds the game thread until "release" does (the events sent meanwhile all come in
# one frame, at one game time, however slowly the machine sends them); once a pressed button
# has been held for 1100 ms of game time (past the 1001 ms of a long press) it says so, and the
# test releases the button then; on the long press it gives the input to the game
# (Game.SetInputMode), and once the alias bound in whxm.cfg has run (it sets doKeyRamp) it
# quits.
KR_LUA = r"""
frames = 0
gamemode = false
local pressedAt, held, holding = nil, 0, false
local function exists(name) local f = io.open(name, "r") if f then f:close() return true end return false end
function OnKey(key, pressed, flags)
    print(string.format("onkey %d %s %x", key, tostring(pressed), flags))
end
function OnMouseButton(button, x, y, flags)
    print(string.format("onbutton %x %x", button, flags))
    if button % 2 == 1 then pressedAt = zrmisc.GetGameTime() else pressedAt = nil end
    if button == 8 and flags >= 0x1000000 and not gamemode then
        gamemode = true
        Game.SetInputMode(true)
        print("game mode")
    end
end
function OnIdle(dt)
    frames = frames + 1
    if frames == 3 then print("ready") end
    if not holding and exists("hold") then
        holding = true
        print("holding")
        io.flush()
        local limit = os.time() + 300
        while not exists("release") and os.time() < limit do os.execute("sleep 0.02") end
        print("released")
    end
    if pressedAt and zrmisc.GetGameTime() - pressedAt >= 1100 then
        held = held + 1
        print("held " .. held)
        pressedAt = nil
    end
    if gamemode and Game.GetCVar("doKeyRamp") == 1 then
        print("alias ran")
        Game.Quit()
    end
    if frames > 60000 then print("giving up") Game.Quit() end
end
"""

WHXM = "alias marker \"set doKeyRamp 1\"\nbind k marker\nbind F1 +Shoot2\nbind '\"' +Turbo\n"


def xdo(display, *args):
    subprocess.run([XDOTOOL] + list(args), env=dict(os.environ, DISPLAY=display), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@case("keys, a double click and a long press (1.1 s of game time) reach the scripts; then a bound key runs its alias")
def _():
    if not (XVFB and XDOTOOL and os.path.exists(GL4)):
        return "Xvfb, xdotool or glcore4.so missing"
    root = new_folder(KESTRUNE, "kestrune-input-", GL4)
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n",
                       "kr/kr.lua": KR_LUA, "whxm.cfg": WHXM})
    xvfb, display = start_xvfb()
    game = None
    log = os.path.join(root, "errors.log")

    def text():
        return open(log, errors="replace").read() if os.path.exists(log) else "(no errors.log)"

    def reached(pattern, what, limit=120):
        # An upper bound for a slow machine; the wait ends as soon as the program reports it.
        if not wait_for(log, pattern, limit, game):
            raise AssertionError("%s: /%s/ not reported within %d s (exit %s)\n%s" % (
                what, pattern, limit, game.poll(), text()[-3000:]))
    try:
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        # In a sanitizer build: the system's GL stack keeps allocations in libraries that are
        # unloaded with the plug-in, which the leak checker can no longer name.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        game = subprocess.Popen([os.path.join(root, "kestrune"), "-t", "16"], cwd="/", env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reached(r"^ready$", "the main loop never started", 240)
        xdo(display, "search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        # (The server takes the events in the order sent: each xdotool run ends once they are.)
        xdo(display, "mousemove", "200", "150")
        # The key and the double click sent while the script holds the game: they come in one
        # frame, within the double click's 500 ms of game time whatever xdotool's pace.
        write_files(root, {"hold": ""})
        reached(r"^holding$", "the script never held the game")
        xdo(display, "key", "a")
        xdo(display, "click", "--repeat", "2", "--delay", "120", "1")
        write_files(root, {"release": ""})
        reached(r"^released$", "the script never let the game go on")
        # The button held until the script has seen it down for 1.1 s of game time.
        xdo(display, "mousedown", "1")
        reached(r"^held 1$", "the long press never lasted 1.1 s of game time")
        xdo(display, "mouseup", "1")
        reached(r"^game mode$", "the long press did not give the input to the game")
        xdo(display, "key", "k")
        try:
            game.wait(timeout=120)
        except subprocess.TimeoutExpired:
            raise AssertionError("the bound key's alias never ended the program within 120 s\n" + text()[-3000:])
        log_text = text()
        assert game.returncode == 0, "exit %d\n%s" % (game.returncode, log_text)
        events = re.findall(r"^(onkey .*|onbutton .*|game mode|alias ran)$", log_text, re.M)
        assert events[:2] == ["onkey 97 true 0", "onkey 97 false 0"], events
        buttons = [e for e in events if e.startswith("onbutton")]
        assert buttons[:4] == ["onbutton 9 0", "onbutton 8 0", "onbutton 800009 0", "onbutton 8 0"], buttons
        assert buttons[4] == "onbutton 9 0" and buttons[5] == "onbutton 8 1000000", buttons
        assert events[-2:] == ["game mode", "alias ran"], events
        assert not any(e.startswith("onkey 107") for e in events), "the bound key went to the game"
        # The user file was saved at the end with its alias, binds and variables.
        saved = open(os.path.join(root, "whxm.cfg")).read()
        assert saved.startswith('alias marker "set doKeyRamp 1"\n'), saved
        assert 'bind "k" marker\n' in saved and "bind F1 +Shoot2\n" in saved and "bind '\"' +Turbo\n" in saved, saved
        assert 'set doKeyRamp "1"\n' in saved, saved
    except AssertionError as e:
        raise AssertionError("%s\n(errors.log kept in %s)" % (
            e, keep_failure("input-keys", root, display if game and game.poll() is None else None)))
    finally:
        if game and game.poll() is None:
            game.kill()
            game.wait()
        xvfb.terminate()
        xvfb.wait()
    shutil.rmtree(root)


QUIT_LUA = "frames = 0\nfunction OnIdle() frames = frames + 1 if frames >= 3 then Game.Quit() end end\n"


@case("whxm.cfg saved, read back by a fresh run and saved byte-identical; strace shows the rename")
def _():
    root = new_folder(KESTRUNE, "kestrune-input-", TESTRENDERER)
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Mouse]\nsensitivity=8\n",
                       "kr/kr.lua": QUIT_LUA,
                       "whxm.cfg": WHXM + "bind F2 \"not yet a command\"\nbind MOUSEX +LookX\n"})
    code, log, out, err = run(root)
    assert code == 0, log
    first = open(os.path.join(root, "whxm.cfg")).read()
    assert 'bind F2 "not yet a command"\n' in first, first
    assert "bind MOUSEX +LookX\n" in first, first
    code, log, out, err = run(root)
    second = open(os.path.join(root, "whxm.cfg")).read()
    assert first == second, "%s\n----\n%s" % (first, second)
    # Python's configparser reads the settings the input manager wrote.
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read(os.path.join(root, "config.ini"))
    assert ini["Mouse"]["sensitivity"] == "8" and ini["Mouse"]["mlook"] == "1", dict(ini["Mouse"])
    assert ini["Accel"]["sensitivity"] == "100" and ini["Accel"]["centerangleCustom"] == "-45", dict(ini["Accel"])
    if not STRACE:
        return "strace missing"
    trace = os.path.join(root, "trace.txt")
    run(root, trace=trace, trace_calls="openat,rename,renameat,renameat2")
    calls = open(trace).read()
    m = re.search(r'rename(?:at2?)?\([^"]*"([^"]*whxm\.cfg\.[^"]+)",[^"]*"([^"]*whxm\.cfg)"', calls)
    assert m, "no rename of a temporary file over whxm.cfg:\n" + "\n".join(
        l for l in calls.splitlines() if "whxm" in l)
    assert os.path.dirname(m.group(1)) == os.path.dirname(m.group(2)), m.groups()
    assert not re.search(r'openat\([^"]*"[^"]*whxm\.cfg", [^)]*O_TRUNC', calls), "whxm.cfg truncated in place"
    assert open(os.path.join(root, "whxm.cfg")).read() == second
    shutil.rmtree(root)


@case("a read-only folder keeps the old whxm.cfg")
def _():
    setpriv = shutil.which("setpriv")
    if os.geteuid() != 0 or not setpriv:
        return "needs root and setpriv to run as another user"
    root = new_folder(KESTRUNE, "kestrune-input-", TESTRENDERER)
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\n",
                       "kr/kr.lua": QUIT_LUA, "whxm.cfg": "bind F1 +Shoot2\n# the user's own line\n",
                       "errors.log": ""})
    os.chmod(os.path.join(root, "errors.log"), 0o666)
    os.chmod(os.path.join(root, "whxm.cfg"), 0o644)
    os.chmod(root, 0o555)
    try:
        code, log, out, err = run(root, prefix=[setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"])
        assert open(os.path.join(root, "whxm.cfg")).read() == "bind F1 +Shoot2\n# the user's own line\n"
        assert not [n for n in os.listdir(root) if n.startswith("whxm.cfg.")], os.listdir(root)
        assert "Can't save whxm.cfg" in log, log
    finally:
        os.chmod(root, 0o755)
    shutil.rmtree(root)


finish()
