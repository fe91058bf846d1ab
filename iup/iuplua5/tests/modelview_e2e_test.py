#!/usr/bin/python3
"""End to end under Xvfb on glcore4: a script's dialog with a model view of the sample shuttle.

The script shows a dialog with an empty, still model view (MODE 1), then loads the shuttle
into it, turns it with iup.SetOrientation, and the test drags on it with the right and the left
mouse button (xdotool). Screenshots of the view's rectangle (found from iup.ProjectPoint of the
model's origin, the view's centre) must show: the model drawn (the rectangle changes when the
model is loaded and is not black), a new picture after iup.SetOrientation, the same picture
after a right-button drag and a new one after a left-button drag. After each input the test
waits for the script's answer (uishots.settle), with the pointer where it was moved, before it
reads the screen or goes on; a failure keeps the screenshots (failed/ in the test's folder).

usage: modelview_e2e_test.py KESTRUNE DRIVERS_DIR PROGRAMRUN_DIR MODELWRITER SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import time

KESTRUNE, DRIVERS, PROGRAMRUN_DIR, MODELWRITER, SOURCE = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import (case, finish, new_folder, start_on_display, start_xvfb, temp_folder, write_files,  # noqa: E402
                        write_sample_models)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uishots import ASK_LUA, keep_shots, settle  # noqa: E402

XDOTOOL = shutil.which("xdotool")
IMPORT = shutil.which("import")
PLUGIN = os.path.join(DRIVERS, "glcore4.so")
W, H = 360, 280

SCRIPT = ASK_LUA + r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
frames = 0
root = "@ROOT@"
local done = {}
-- A step runs once, the first frame after the test wrote its file.
local function on(name, f)
    if not done[name] and frames % 5 == 0 and io.open(root .. "/" .. name) then
        done[name] = true
        f()
        print("did " .. name)
    end
end
function OnIdle()
    frames = frames + 1
    AnswerTest(root)
    if frames == 10 then
        view = iup.modelview{ rastersize = "@W@x@H@", mode = 1 }
        dlg = iup.dialog{ iup.vbox{ view, margin = "20x20" }, title = "Model" }
        dlg:showxy(100, 100)
        print("shown")
    end
    on("load", function()
        view.VALUE = "hxm/shuttle.dfs:shuttle"
        local c = iup.ProjectPoint(view.handle, gvector(0, 0, 0))
        print(string.format("centre %d %d", c:x(), c:y()))
    end)
    -- A quarter turn about the x axis: the ship seen from above.
    on("orient", function() iup.SetOrientation(view.handle, quaternion(0.7071068, 0.7071068, 0, 0)) end)
    on("quit", function() Game.Quit() end)
    if frames > 60000 then Game.Quit() end
end
"""


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def pixels(path):
    from PIL import Image
    return Image.open(path).convert("RGB")


class Run:
    def __init__(self):
        self.work = temp_folder("kestrune-modelview-")
        self.root = new_folder(KESTRUNE, "kestrune-modelview-", PLUGIN)
        # The sample shuttle and its texture, written by the sample data's model part.
        write_sample_models(self.root, MODELWRITER, SOURCE, self.work)
        write_files(self.root, {
            "config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                          "VideoDriver=OpenGL 4 ZRGL driver\n",
            "kr/kr.lua": SCRIPT.replace("@ROOT@", self.root).replace("@W@", str(W)).replace("@H@", str(H)),
        })
        self.xvfb, self.display = start_xvfb()
        self.log = os.path.join(self.root, "errors.log")
        self.stderr = os.path.join(self.root, "stderr.log")
        self.game = start_on_display(self.root, self.display, self.stderr, args=("-t", "16"))
        self.shots = 0

    def wait_log(self, pattern, timeout=120):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            m = re.search(pattern, read(self.log), re.M)
            if m:
                return m
            if self.game.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError("no /%s/ in the log:\n%s\n%s" % (pattern, read(self.log)[-3000:],
                                                            read(self.stderr)[-2000:]))

    def settle(self, pointer=None):
        """Waits for the script's answer: the input sent so far handled and drawn."""
        try:
            settle(self.log, self.root, pointer=pointer, alive=self.game)
        except AssertionError as e:
            raise AssertionError("%s:\n%s\n%s" % (e, read(self.log)[-3000:], read(self.stderr)[-2000:]))

    def step(self, name):
        write_files(self.root, {name: ""})
        self.wait_log("^did %s$" % name)

    def xdo(self, *args):
        subprocess.run([XDOTOOL] + list(args), env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.work, "%02d-%s.png" % (self.shots, name))
        subprocess.run([IMPORT, "-window", "root", path], env=dict(os.environ, DISPLAY=self.display), check=True)
        return path

    def view(self, name, box):
        """The view's rectangle once two screenshots in a row, frames apart, agree (the picture
        has settled)."""
        previous = None
        end = time.monotonic() + 120
        while True:
            self.settle()
            img = pixels(self.shot(name)).crop(box)
            data = list(img.getdata())
            if data == previous:
                return data
            assert time.monotonic() < end, "the view's picture %s does not settle" % name
            previous = data

    def drag(self, button, x0, y0, x1, y1):
        self.xdo("mousemove", str(x0), str(y0))
        self.settle(pointer=(x0, y0))
        self.xdo("mousedown", str(button))
        self.settle()
        for i in range(1, 9):
            x, y = x0 + (x1 - x0) * i // 8, y0 + (y1 - y0) * i // 8
            self.xdo("mousemove", str(x), str(y))
            self.settle(pointer=(x, y))
        self.xdo("mouseup", str(button))
        self.settle()
        # Away from the view, so that the cursor is not in the pictures.
        self.xdo("mousemove", "5", "5")
        self.settle(pointer=(5, 5))

    def close(self):
        try:
            if self.game.poll() is None:
                write_files(self.root, {"quit": ""})
                self.game.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.game.kill()
        self.xvfb.kill()
        self.xvfb.wait()
        return self.game.returncode


def differing(a, b):
    return sum(1 for p, q in zip(a, b) if max(abs(p[i] - q[i]) for i in range(3)) > 24)


@case("a model view shows the shuttle, turns it by script and with a left drag only")
def _():
    if not XDOTOOL or not IMPORT or not shutil.which("Xvfb"):
        return "needs Xvfb, xdotool and ImageMagick"
    r = Run()
    ok = False
    try:
        r.wait_log("^shown$")
        r.xdo("mousemove", "5", "5")
        r.settle(pointer=(5, 5))
        write_files(r.root, {"load": ""})
        m = r.wait_log(r"^centre (\d+) (\d+)$")
        r.wait_log("^did load$")
        cx, cy = int(m.group(1)), int(m.group(2))
        box = (cx - W // 2 + 4, cy - H // 2 + 4, cx + W // 2 - 4, cy + H // 2 - 4)
        loaded = r.view("loaded", box)
        # Not black: a good part of the rectangle is lit.
        bright = sum(1 for p in loaded if max(p) > 40)
        assert bright > len(loaded) // 20, "the view is black (%d lit pixels)" % bright
        # The model is there: the rectangle is not one flat colour.
        assert len(set(loaded)) > 50, "a flat rectangle: %d colours" % len(set(loaded))
        r.step("orient")
        oriented = r.view("oriented", box)
        n = differing(loaded, oriented)
        assert n > len(loaded) // 100, "iup.SetOrientation changed %d pixels" % n
        r.drag(3, cx - 60, cy, cx + 80, cy - 40)
        right = r.view("right-drag", box)
        n = differing(oriented, right)
        assert n < len(loaded) // 500, "a right-button drag changed %d pixels" % n
        r.drag(1, cx - 60, cy, cx + 80, cy - 40)
        left = r.view("left-drag", box)
        n = differing(right, left)
        assert n > len(loaded) // 100, "a left-button drag changed %d pixels" % n
        ok = True
    except Exception as e:
        raise AssertionError("%s (kept in %s)" % (e, keep_shots("modelview", r.root, r.work, r.display)))
    finally:
        code = r.close()
        if ok:
            assert code == 0, "exit status %s:\n%s" % (code, read(r.stderr)[-2000:])


finish()
