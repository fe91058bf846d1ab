#!/usr/bin/python3
"""End to end under Xvfb on glcore4: placements at the mouse pointer and the driver's globals,
in the program, driven with xdotool and read with tesseract.

The pointer is moved to (510, 410); then the script prints iup.GetGlobal of "SCREENSIZE",
"CURSORPOS" and "SCREENDEPTH", opens a menu with popup(0, 0) (a menu always opens at the
pointer), which a click away from it closes, and shows a dialog with showxy(-5, -5) (-5: at the pointer).
The menu's first entry and the dialog's title must be read next to the pointer. After each
input the test waits for the script's answer (uishots.settle), with the pointer where it was
moved, before it goes on.

usage: popup_e2e_test.py KESTRUNE DRIVERS_DIR PROGRAMRUN_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

KESTRUNE, DRIVERS, PROGRAMRUN_DIR = [os.path.abspath(a) for a in sys.argv[1:4]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import case, finish, new_folder, start_on_display, start_xvfb, write_files  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uishots import ASK_LUA, keep_shots, settle  # noqa: E402

XDOTOOL = shutil.which("xdotool")
IMPORT = shutil.which("import")
TESSERACT = shutil.which("tesseract")
PLUGIN = os.path.join(DRIVERS, "glcore4.so")
POINTER = (510, 410)

SCRIPT = ASK_LUA + r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
frames = 0
root = "@ROOT@"
function OnIdle()
    frames = frames + 1
    AnswerTest(root)
    if frames == 5 then print("ready") end
    if not menu and frames % 5 == 0 and io.open(root .. "/go") then
        for _, name in ipairs({ "SCREENSIZE", "CURSORPOS", "SCREENDEPTH" }) do
            print("global " .. name .. " [" .. tostring(iup.GetGlobal(name)) .. "]")
        end
        menu = iup.menu{ iup.item{ title = "Options" }, iup.item{ title = "Quit" } }
        menu:popup(0, 0)
        print("menu shown")
    end
    if menu and not dlg and frames % 5 == 0 and io.open(root .. "/dialog") then
        dlg = iup.dialog{ iup.label{ title = "Ready" }, title = "Hangar", rastersize = "300x120" }
        dlg:showxy(-5, -5)
        print("dialog shown")
    end
    if quitAt and frames >= quitAt then Game.Quit() end
    if not quitAt and dlg and frames % 5 == 0 and io.open(root .. "/quit") then quitAt = frames + 2 end
    if frames > 60000 then Game.Quit() end
end
"""


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def wait_for(path, pattern, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        m = re.search(pattern, read(path), re.M)
        if m:
            return m
        time.sleep(0.02)
    return None


class Run:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="kestrune-popup-")
        self.root = new_folder(KESTRUNE, "kestrune-popup-", PLUGIN)
        self.xvfb, self.display = start_xvfb()
        write_files(self.root, {
            "config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                          "VideoDriver=OpenGL 4 ZRGL driver\n",
            "kr/kr.lua": SCRIPT.replace("@ROOT@", self.root),
        })
        self.log = os.path.join(self.root, "errors.log")
        self.stderr = os.path.join(self.root, "stderr.log")
        self.game = start_on_display(self.root, self.display, self.stderr, args=("-t", "16"))
        self.shots = 0

    def xdo(self, *args):
        subprocess.run([XDOTOOL] + list(args), env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def words(self, name):
        shot = os.path.join(self.work, name + ".png")
        subprocess.run([IMPORT, "-window", "root", shot], env=dict(os.environ, DISPLAY=self.display), check=True)
        found = []
        for i, steps in enumerate((["-resize", "300%"], ["-negate", "-resize", "300%"],
                                   ["-threshold", "70%", "-negate", "-resize", "300%"])):
            big = os.path.join(self.work, "%s-ocr%d.png" % (name, i))
            subprocess.run(["convert", shot, "-colorspace", "Gray"] + steps + [big], check=True)
            # One thread: tesseract's worker threads spin for minutes on a loaded machine.
            out = subprocess.run([TESSERACT, big, "-", "--psm", "11", "tsv"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, check=True,
                                 env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.decode(errors="replace")
            for line in out.splitlines()[1:]:
                f = line.split("\t")
                if len(f) >= 12 and f[11].strip():
                    found.append((f[11].strip(), int(f[6]) // 3, int(f[7]) // 3, int(f[8]) // 3, int(f[9]) // 3))
        return found

    def settle(self, pointer=None):
        """Waits for the script's answer: the input sent so far handled and drawn."""
        try:
            settle(self.log, self.root, pointer=pointer, alive=self.game)
        except AssertionError as e:
            raise AssertionError("%s:\n%s%s" % (e, read(self.log)[-3000:], self.ended()))

    def find_word(self, name, text, timeout=180):
        """Screenshots until tesseract reads the word; its box (word, left, top, width, height)."""
        end = time.monotonic() + timeout
        seen = []
        while time.monotonic() < end:
            self.shots += 1
            seen = self.words("%s-%d" % (name, self.shots))
            for w in seen:
                if w[0] == text:
                    return w
            time.sleep(0.2)
        raise AssertionError("%r not read on %s: %s%s" % (text, name, " ".join(w[0] for w in seen), self.ended()))

    def ended(self):
        if self.game.poll() is None:
            return ""
        return "\nthe program ended with status %s:\n%s" % (self.game.returncode, read(self.stderr)[-3000:])

    def touch(self, name):
        open(os.path.join(self.root, name), "w").close()

    def close(self):
        if self.game.poll() is None:
            self.game.kill()
        self.game.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        if os.environ.get("KR_KEEP"):
            print("kept %s and %s" % (self.root, self.work))
        else:
            shutil.rmtree(self.root, ignore_errors=True)
            shutil.rmtree(self.work, ignore_errors=True)


@case("the globals, a menu popped up and a dialog shown at -5, -5: both at the pointer")
def _():
    for tool, name in ((XDOTOOL, "xdotool"), (IMPORT, "ImageMagick import"), (TESSERACT, "tesseract")):
        if not tool:
            return name + " missing"
    if not os.path.exists(PLUGIN):
        return "glcore4.so missing"
    r = Run()
    try:
        assert wait_for(r.log, r"^ready$", 120), "the main loop never started:\n" + read(r.log)[-3000:]
        r.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        px, py = POINTER
        r.xdo("mousemove", str(px), str(py))
        r.settle(pointer=POINTER)
        r.touch("go")
        assert wait_for(r.log, r"^menu shown$", 180), read(r.log)[-3000:] + r.ended()
        globals_ = dict(re.findall(r"^global (\w+) \[(.*)\]$", read(r.log), re.M))
        assert globals_.get("SCREENSIZE") == "1280x720", globals_
        assert globals_.get("CURSORPOS") == "%dx%d" % POINTER, globals_
        assert re.fullmatch(r"(16|24|32)", globals_.get("SCREENDEPTH", "")), globals_
        # The menu opens at the pointer: its first entry just below and right of it.
        word, x, y, w, h = r.find_word("menu", "Options")
        assert abs(x - px) <= 20 and abs(y - py) <= 20, ((x, y), POINTER)
        # A click away from it closes the menu; the pointer goes back for the dialog.
        r.xdo("mousemove", "100", "100")
        r.settle(pointer=(100, 100))
        r.xdo("click", "1")
        r.settle()
        r.xdo("mousemove", str(px), str(py))
        r.settle(pointer=POINTER)
        r.touch("dialog")
        assert wait_for(r.log, r"^dialog shown$", 180), read(r.log)[-3000:] + r.ended()
        # The dialog's top left corner at the pointer: its title in the title bar there.
        word, x, y, w, h = r.find_word("dialog", "Hangar")
        assert 0 <= x - px <= 40 and 0 <= y - py <= 25, ((x, y), POINTER)
        r.touch("quit")
        end = time.monotonic() + 120
        while r.game.poll() is None and time.monotonic() < end:
            time.sleep(0.1)
        assert r.game.returncode is not None, "the program did not quit on the quit file" + r.ended()
        assert r.game.returncode == 0, "status %s%s" % (r.game.returncode, r.ended())
        assert "lua error" not in read(r.log), read(r.log)[-3000:]
    except Exception as e:
        raise AssertionError("%s (kept in %s)" % (e, keep_shots("popup", r.root, r.work, r.display)))
    finally:
        r.close()


finish()
