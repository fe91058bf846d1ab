#!/usr/bin/python3
"""End to end under Xvfb: the sample start-up script's login dialog against the loopback game
server krpeer, and a script's menu bar and pop-up menu.

The login: xdotool clicks the Name field and types, clicks the Password field, types and
presses Enter (or clicks "Log in"); krpeer logs the login and the dialog shows its answer,
which tesseract reads from screenshots; the typed password never shows. "Quit" ends the
program with status 0. The menus: the bar shows no separator; the pointer over a pop-up's
submenu entry opens the submenu to its right; a click on its item runs the item's ACTION once
and closes both menus.

Each case runs on the reference renderer zrgl and on glcore4. A renderer whose frames stay
blank (it draws no primitives yet) skips its cases with that reason. The waits are on the
program's log and on what the screen reads; their limits are upper bounds for a slow machine.

usage: ui_e2e_test.py KESTRUNE DRIVERS_DIR KRPEER LOGIN_LUA PROGRAMRUN_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

KESTRUNE, DRIVERS, KRPEER, LOGIN_LUA, PROGRAMRUN_DIR = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import case, finish, new_folder, start_on_display, start_xvfb, write_files  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uishots import Blank, find, read, text_of, wait_for, words_until, xdo  # noqa: E402

XVFB = shutil.which("Xvfb")
XDOTOOL = shutil.which("xdotool")
IMPORT = shutil.which("import")
TESSERACT = shutil.which("tesseract")
# The renderers: plug-in file and the name config.ini gives it.
RENDERERS = {
    "zrgl": (os.path.join(DRIVERS, "zrgl.so"), "OpenGL Reference ZRGL driver"),
    "glcore4": (os.path.join(DRIVERS, "glcore4.so"), "OpenGL 4 ZRGL driver"),
}
PASSWORD = "zebra"  # letters that appear in no text of the dialog

# The start of the sample kr/kr.lua: the log to errors.log; the login dialog follows.
KR_HEAD = r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
frames = 0
function OnIdle()
    frames = frames + 1
    if frames == 5 then print("ready") end
    if frames > 60000 then Game.Quit() end
end
"""

# The test-bed script: raises START (the login dialog) and runs the main loop.
RUN_LUA = 'ProcessEvent("START")\nTestbed.GameLoop()\nprint("testbed: loop ended")\n'


class Peer:
    """krpeer on a free loopback port with the password check."""

    def __init__(self, folder):
        port_file = os.path.join(folder, "port")
        self.err_path = os.path.join(folder, "krpeer.log")
        self.err = open(self.err_path, "w")
        self.proc = subprocess.Popen([KRPEER, "--port-file", port_file, "--login", "accept", "--objects", "0",
                                      "--max-ms", "600000", "--password", PASSWORD],
                                     stdout=subprocess.DEVNULL, stderr=self.err)
        end = time.monotonic() + 10
        while not os.path.exists(port_file) or not read(port_file).endswith("\n"):
            assert self.proc.poll() is None, "krpeer ended at once: %s" % read(self.err_path)
            assert time.monotonic() < end, "krpeer wrote no port file"
            time.sleep(0.02)
        self.port = int(read(port_file))

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


def login_run(renderer, password, submit):
    """One run: the dialog, the typed name and password, the answer read from the screen;
    then Quit. Answers (the words of the screen before typing, of the answer, the exit
    status, errors.log, krpeer's log)."""
    work = tempfile.mkdtemp(prefix="kestrune-login-")
    plugin, driver_name = RENDERERS[renderer]
    root = new_folder(KESTRUNE, "kestrune-login-", plugin)
    peer = Peer(work)
    xvfb, display = start_xvfb()
    game = None
    try:
        write_files(root, {
            "config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\nVideoDriver=%s\n"
                          "[Testbed]\nfile=tb/run.lua\nserverport=%d\n[Sample]\nserver=127.0.0.1\n" % (driver_name, peer.port),
            "kr/kr.lua": KR_HEAD + "\n" + open(LOGIN_LUA).read(),
            "tb/run.lua": RUN_LUA,
        })
        game = start_on_display(root, display)
        log = os.path.join(root, "errors.log")
        assert wait_for(log, r"^ready$", 120), "the main loop never started:\n" + read(log)[-3000:]
        xdo(display, "search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        before = words_until(display, work, "dialog", lambda f: find(f, "Name") and find(f, "Password"))
        name_label, pass_label = find(before, "Name"), find(before, "Password")
        assert name_label and pass_label, "labels not read: %s" % text_of(before)
        # The fields start 84 pixels right of their labels (label width 80, gap 4).
        field_x = str(name_label[1] + 84 + 40)
        xdo(display, "mousemove", field_x, str(name_label[2] + name_label[4] // 2))
        # The program reads the X events in the order they were sent: the typing reaches the
        # field the click before it chose.
        xdo(display, "click", "1")
        xdo(display, "type", "--delay", "60", "pilot")
        xdo(display, "mousemove", field_x, str(pass_label[2] + pass_label[4] // 2))
        xdo(display, "click", "1")
        xdo(display, "type", "--delay", "60", password)
        typed = words_until(display, work, "typed",
                            lambda f: "pilot" in text_of(f), 180)
        if submit == "enter":
            xdo(display, "key", "Return")
        else:
            button = find(typed, "Log")
            assert button, "the Log in button not read: %s" % text_of(typed)
            xdo(display, "mousemove", str(button[1] + 10), str(button[2] + button[4] // 2))
            xdo(display, "click", "1")
        assert wait_for(log, r"^sample: logging in as ", 180), \
            "the dialog's %s did not reach the script's Submit within 180 s:\n%s" % (submit, read(log)[-3000:])
        assert wait_for(log, r"^sample: server says ", 180), "no answer from krpeer:\n" + read(log)[-3000:]
        said = re.search(r"^sample: server says (\S+)", read(log), re.M).group(1)
        answer = words_until(display, work, "answer", lambda f: find(f, "Quit") and said in text_of(f), 180)
        quit_button = find(answer, "Quit")
        assert quit_button, "Quit not read: %s" % text_of(answer)
        xdo(display, "mousemove", str(quit_button[1] + quit_button[3] // 2), str(quit_button[2] + quit_button[4] // 2))
        xdo(display, "click", "1")
        code = game.wait(timeout=180)
        game = None
        return before, typed, answer, code, read(log), read(peer.err_path)
    finally:
        if game is not None:
            game.kill()
            game.wait()
        peer.close()
        xvfb.terminate()
        xvfb.wait()
        if os.environ.get("KR_KEEP"):
            print("kept %s and %s" % (root, work))
        else:
            shutil.rmtree(root, ignore_errors=True)
            shutil.rmtree(work, ignore_errors=True)


def missing():
    for tool, name in ((XVFB, "Xvfb"), (XDOTOOL, "xdotool"), (IMPORT, "ImageMagick import"),
                       (TESSERACT, "tesseract")):
        if not tool:
            return name + " missing"
    built = os.path.dirname(KESTRUNE)
    if not (os.path.isdir(os.path.join(built, "fonts")) and os.path.isdir(os.path.join(built, "lua", "iup"))):
        return "no built fonts and toolkit scripts beside the program (make the sample data)"
    if not os.path.exists(KRPEER):
        return "krpeer missing (build the target krpeer)"
    return None


def check_dialog(before, typed):
    text = text_of(before)
    for label in ("Kestrune", "Name", "Password", "Log", "in", "Quit"):
        assert find(before, label), "%r not read on the dialog: %s" % (label, text)
    # The password field shows asterisks only: the typed name is read from its field, but no
    # three letters in a row of the typed password are read anywhere on the screen.
    shown = text_of(typed)
    assert "pilot" in shown, "the typed name is not shown: %s" % shown
    for i in range(len(PASSWORD) - 2):
        assert PASSWORD[i:i + 3] not in shown.lower(), "typed password letters on the screen: %s" % shown


def attempt(renderer, password, submit):
    """login_run, or the reason to skip."""
    why = missing()
    if why:
        return why
    if not os.path.exists(RENDERERS[renderer][0]):
        return renderer + ".so missing"
    try:
        return login_run(renderer, password, submit)
    except Blank:
        return renderer + " drew nothing: the screen stayed black"


def welcome(renderer):
    got = attempt(renderer, PASSWORD, "enter")
    if isinstance(got, str):
        return got
    before, typed, answer, code, log, peer = got
    check_dialog(before, typed)
    assert "sample: logging in as pilot" in log, log
    assert 'from "pilot"' in peer and "password proof good" in peer, "krpeer's log:\n" + peer
    assert "Welcome to the test server." in log, log
    assert "Welcome to the test server." in text_of(answer), "answer on screen: %s" % text_of(answer)
    assert PASSWORD not in log, "the password reached errors.log"
    assert code == 0, "exit %s\n%s" % (code, log[-3000:])


def refusal(renderer):
    got = attempt(renderer, "zzzzz", "click")
    if isinstance(got, str):
        return got
    before, typed, answer, code, log, peer = got
    assert "sample: logging in as pilot" in log, log
    assert "password proof WRONG" in peer, "krpeer's log:\n" + peer
    assert "Wrong password." in log, log
    assert "Wrong password." in text_of(answer), "answer on screen: %s" % text_of(answer)
    assert code == 0, "exit %s\n%s" % (code, log[-3000:])


for r in ("zrgl", "glcore4"):
    case("login dialog on %s: name and password typed, Enter logs in, the dialog shows the server's welcome; "
         "Quit ends with 0" % r)(lambda r=r: welcome(r))
    case("login dialog on %s: a wrong password clicked with Log in shows the server's refusal" % r)(
        lambda r=r: refusal(r))


# A dialog with a menu bar and, a moment after the start, a pop-up menu with a submenu.
MENU_LUA = r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
frames = 0
function ProcessEvent(name)
    if name ~= "START" then return end
    bar = iup.menu{ iup.item{ title = "File" }, iup.separator{}, iup.item{ title = "Options" } }
    iup.SetHandle("mainbar", bar.handle)
    dlg = iup.dialog{ iup.vbox{ iup.label{ title = "Menu bar above" }, margin = "10x10" }, title = "Menus",
                      menu = "mainbar", rastersize = "300x120" }
    dlg:showxy(100, 100)
    popup = iup.menu{
        iup.item{ title = "Open" }, iup.separator{},
        iup.submenu{ title = "Recent", iup.menu{ iup.item{ title = "first.sav",
            action = function() print("chose first.sav") chosen = frames end } } },
    }
end
function OnIdle()
    frames = frames + 1
    if frames == 5 then print("ready") end
    if frames == 60 then popup:popup(0, 0) print("popped") end
    if chosen and frames > chosen + 30 then Game.Quit() end
    if frames > 60000 then Game.Quit() end
end
"""


class ScriptedRun:
    """The program with one kr/kr.lua on a renderer under a virtual X server of its own;
    cleaned up on leaving (kept with KR_KEEP)."""

    def __init__(self, renderer, name, lua):
        plugin, driver_name = RENDERERS[renderer]
        self.work = tempfile.mkdtemp(prefix="kestrune-%s-" % name)
        self.root = new_folder(KESTRUNE, "kestrune-%s-" % name, plugin)
        self.xvfb, self.display = start_xvfb()
        self.game = None
        self.log = os.path.join(self.root, "errors.log")
        write_files(self.root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                                              "VideoDriver=%s\n" % driver_name,
                                "kr/kr.lua": lua})

    def __enter__(self):
        self.game = start_on_display(self.root, self.display)
        return self

    def wait_exit(self):
        code = self.game.wait(timeout=180)
        self.game = None
        return code

    def __exit__(self, *exc):
        if self.game is not None:
            self.game.kill()
            self.game.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        if os.environ.get("KR_KEEP"):
            print("kept %s and %s" % (self.root, self.work))
        else:
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.work, ignore_errors=True)
        return False


def unusable(renderer):
    """Why a renderer's case cannot run here (None when it can)."""
    why = missing()
    if why:
        return why
    if not os.path.exists(RENDERERS[renderer][0]):
        return renderer + ".so missing"
    return None


def menu_run(renderer):
    why = unusable(renderer)
    if why:
        return why
    with ScriptedRun(renderer, "menu", MENU_LUA) as run:
        assert wait_for(run.log, r"^popped$", 120), "no pop-up:\n" + read(run.log)[-3000:]
        try:
            opened = words_until(run.display, run.work, "popup", lambda f: find(f, "Recent") and find(f, "Open"))
        except Blank:
            return renderer + " drew nothing: the screen stayed black"
        for label in ("Menus", "File", "Options", "Open", "Recent"):
            assert find(opened, label), "%r not read: %s" % (label, text_of(opened))
        assert "------" not in " ".join(w[0] for w in opened if w[2] > 100), "a separator in the bar"
        recent = find(opened, "Recent")
        xdo(run.display, "mousemove", str(recent[1] + 5), str(recent[2] + recent[4] // 2))
        xdo(run.display, "mousemove", str(recent[1] + 8), str(recent[2] + recent[4] // 2 + 1))
        sub = words_until(run.display, run.work, "submenu", lambda f: find(f, "first.sav"), 180)
        first = find(sub, "first.sav")
        assert first, "the submenu did not open: %s" % text_of(sub)
        assert first[1] > recent[1] + recent[3], "the submenu is not right of its entry"
        xdo(run.display, "mousemove", str(first[1] + 5), str(first[2] + first[4] // 2))
        xdo(run.display, "click", "1")
        assert wait_for(run.log, r"^chose first\.sav$", 180), "no ACTION:\n" + read(run.log)[-3000:]
        closed = words_until(run.display, run.work, "closed", lambda f: not find(f, "Recent") and not find(f, "first.sav"), 180)
        assert not find(closed, "Recent") and not find(closed, "first.sav"), \
            "the menus stayed open: %s" % text_of(closed)
        code = run.wait_exit()
        text = read(run.log)
        assert text.count("chose first.sav") == 1, text
        assert code == 0, "exit %s\n%s" % (code, text[-3000:])


# Placement at the pointer and the driver's globals: the test puts the pointer at (510, 410)
# and writes "go"; the script prints the globals and shows a dialog at the pointer (-5, -5);
# after "go2" it hides the dialog and pops a menu up, which opens at the pointer too.
PLACE_LUA = r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
frames = 0
local function exists(name)
    local f = io.open(name, "r")
    if f then f:close() return true end
    return false
end
function ProcessEvent(name)
    if name ~= "START" then return end
    popup = iup.menu{ iup.item{ title = "Alpha" }, iup.item{ title = "Beta" } }
    placed = iup.dialog{ iup.vbox{ iup.label{ title = "Inside" }, margin = "20x20" }, title = "Placed" }
end
function OnIdle()
    frames = frames + 1
    if frames == 5 then print("ready") end
    -- The pointer's motion may reach the game a few frames after "go": wait for it (or give up
    -- after 600 frames and let the test report where the game saw the pointer).
    if step == nil and exists("go") then waited = (waited or 0) + 1 end
    if step == nil and waited and (iup.GetGlobal("CURSORPOS") == "510x410" or waited > 600) then
        step = 1
        print("globals " .. tostring(iup.GetGlobal("SCREENSIZE")) .. " " .. tostring(iup.GetGlobal("CURSORPOS"))
              .. " " .. tostring(iup.GetGlobal("SCREENDEPTH")) .. " " .. tostring(iup.GetGlobal("NOSUCHGLOBAL")))
        placed:showxy(-5, -5)
        print("placed")
    elseif step == 1 and exists("go2") then
        step = 2
        placed:hide()
        popup:popup(0, 0)
        print("popped")
    elseif step == 2 and exists("done") then
        Game.Quit()
    end
    if frames > 60000 then Game.Quit() end
end
"""


def near(word, x, y, tolerance=20):
    return word is not None and abs(word[1] - x) <= tolerance and abs(word[2] - y) <= tolerance


def placement_run(renderer):
    why = unusable(renderer)
    if why:
        return why
    with ScriptedRun(renderer, "place", PLACE_LUA) as run:
        assert wait_for(run.log, r"^ready$", 120), "the main loop never started:\n" + read(run.log)[-3000:]
        # Two motions, so that the game hears the pointer arrive where the test wants it.
        xdo(run.display, "mousemove", "500", "400")
        xdo(run.display, "mousemove", "510", "410")
        open(os.path.join(run.root, "go"), "w").close()
        assert wait_for(run.log, r"^placed$", 180), "no dialog:\n" + read(run.log)[-3000:]
        m = re.search(r"^globals (\S+) (\S+) (\S+) (\S+)$", read(run.log), re.M)
        assert m, "no globals line:\n" + read(run.log)[-3000:]
        assert m.group(1) == "1280x720", m.group(0)
        assert m.group(2) == "510x410", m.group(0)
        assert m.group(3) in ("24", "32"), m.group(0)
        assert m.group(4) == "nil", m.group(0)
        try:
            shown = words_until(run.display, run.work, "placed", lambda f: find(f, "Placed") and find(f, "Inside"))
        except Blank:
            return renderer + " drew nothing: the screen stayed black"
        title = find(shown, "Placed")
        assert near(title, 510, 410), "the dialog's title is not at the pointer: %s" % (title,)
        open(os.path.join(run.root, "go2"), "w").close()
        assert wait_for(run.log, r"^popped$", 180), "no pop-up:\n" + read(run.log)[-3000:]
        opened = words_until(run.display, run.work, "popup", lambda f: find(f, "Alpha") and not find(f, "Placed"))
        first = find(opened, "Alpha")
        assert near(first, 510, 410), "the menu's first entry is not at the pointer: %s (%s)" % (
            first, text_of(opened))
        open(os.path.join(run.root, "done"), "w").close()
        code = run.wait_exit()
        assert code == 0, "exit %s\n%s" % (code, read(run.log)[-3000:])


case("placement on glcore4: a dialog shown at (-5, -5) and a pop-up menu open at the pointer; the driver's "
     "globals SCREENSIZE, CURSORPOS and SCREENDEPTH")(lambda: placement_run("glcore4"))

for r in ("zrgl", "glcore4"):
    case("menus on %s: a bar without separators, a pop-up whose submenu opens under the pointer; "
         "its item runs ACTION once and both close" % r)(lambda r=r: menu_run(r))

finish()
