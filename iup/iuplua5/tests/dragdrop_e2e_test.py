#!/usr/bin/python3
"""End to end under Xvfb on glcore4: a script's drag and drop from a list onto a canvas and
onto a model view of the sample shuttle, with real X input (xdotool) and the game's own cursor
read from screenshots.

The script shows a dialog with a list of 24 items (it scrolls) and a canvas (which draws nothing: it is found
where the script reports it). The list's
begindrag_cb starts a drag of a Lua table with the allowed effects 6; the canvas answers 4 on
enter and over; the list's querycontinuedrag_cb drops on the release of the button. The first
drop answers 4 (the source hears 4), the second 8, which shares no bit with 6 (the source hears
1). A model view of the sample shuttle beside them answers the same way with its own
callbacks ("MV" lines): 2 on its first drop, 16 (no shared bit) on its second. Every drag
callback prints a line; the test checks their order, that the dropped value is the very table
given to iup.DoDragDrop, and that the cursor shows the drag image of effect 4 while the pointer
is over the canvas and the normal image after the drop. After each input the test waits for
the script's answer (uishots.settle), with the pointer where it was moved, before it reads the
screen or goes on; a failure keeps the screenshots (failed/ in the test's folder).

usage: dragdrop_e2e_test.py KESTRUNE DRIVERS_DIR PROGRAMRUN_DIR MODELWRITER SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import time

KESTRUNE, DRIVERS, PROGRAMRUN_DIR, MODELWRITER, SOURCE = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import (case, expect_in_order, finish, new_folder, start_on_display, start_xvfb,  # noqa: E402
                        temp_folder, write_files, write_sample_models)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uishots import ASK_LUA, keep_shots, settle  # noqa: E402

XDOTOOL = shutil.which("xdotool")
IMPORT = shutil.which("import")
TESSERACT = shutil.which("tesseract")
PLUGIN = os.path.join(DRIVERS, "glcore4.so")

SCRIPT = ASK_LUA + r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
frames = 0
round = 0
local function say(s) print("DND " .. s) end
function build()
    list = iup.list{ rastersize = "260x160",
        begindrag_cb = function(self, item)
            round = round + 1
            payload = { item = item }
            say("begindrag " .. item)
            iup.DoDragDrop(payload, self.handle, 6)
        end,
        givefeedback_cb = function(self, effect) say("feedback " .. effect) return 0 end,
        querycontinuedrag_cb = function(self, first, keys)
            local release = keys % 2 == 0
            say("query " .. first .. " " .. (release and "release" or "press"))
            if release then return 2 end
            return 1
        end,
        dragresult_cb = function(self, effect) say("result " .. effect) end,
    }
    target = iup.canvas{ rastersize = "260x160",
        dragenter_cb = function(self, data, x, y, keys, effects)
            say("enter " .. tostring(rawequal(data, payload)) .. " " .. effects)
            return 4
        end,
        dragover_cb = function(self, x, y, keys, effects) say("over " .. effects) return 4 end,
        dragleave_cb = function(self) say("leave") end,
        drop_cb = function(self, data, x, y, keys, effects)
            say("drop " .. tostring(rawequal(data, payload)) .. " " .. data.item .. " " .. effects)
            if round == 1 then return 4 end
            return 8
        end,
    }
    -- The model view's drops: 2 on the first, 16 (no bit shared with 6) on the second.
    viewDrops = 0
    view = iup.modelview{ rastersize = "260x160",
        dragenter_cb = function(self, data, x, y, keys, effects)
            say("MV enter " .. tostring(rawequal(data, payload)) .. " " .. effects)
            return 2
        end,
        dragover_cb = function(self, x, y, keys, effects) say("MV over " .. effects) return 2 end,
        dragleave_cb = function(self) say("MV leave") end,
        drop_cb = function(self, data, x, y, keys, effects)
            viewDrops = viewDrops + 1
            say("MV drop " .. tostring(rawequal(data, payload)) .. " " .. data.item .. " " .. effects)
            if viewDrops == 1 then return 2 end
            return 16
        end,
    }
    -- More items than the list shows: only a list that scrolls takes the capture that begins
    -- a drag.
    local items = { "alpha", "beta", "gamma" }
    for i = 4, 24 do items[i] = "item" .. i end
    for i, item in ipairs(items) do iup.SetAttribute(list.handle, tostring(i), item) end
    dlg = iup.dialog{ iup.hbox{ list, target, view; gap = 60, margin = "20x20" }, title = "Drag" }
    dlg:showxy(100, 100)
    view.VALUE = "hxm/shuttle.dfs:shuttle"
    print("drag shown")
    shown = frames
end
function place()
    local function at(e)
        return iup.GetAttribute(e.handle, "X") .. " " .. iup.GetAttribute(e.handle, "Y") .. " " ..
               iup.GetAttribute(e.handle, "W") .. " " .. iup.GetAttribute(e.handle, "H")
    end
    print("target at " .. at(target))
    print("list at " .. at(list))
    print("view at " .. at(view))
end
root = "@ROOT@"
function OnIdle()
    frames = frames + 1
    AnswerTest(root)
    if frames == 5 then print("ready") end
    if frames == 10 then build() end
    if shown and frames == shown + 5 then place() end
    if quitAt and frames >= quitAt then Game.Quit() end
    if not quitAt and frames % 10 == 0 and io.open(root .. "/quit") then quitAt = frames + 2 end
    if frames > 60000 then Game.Quit() end
end
"""


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def wait_for(path, pattern, timeout, start=0):
    """The first match of the pattern in the file's text from offset start on, waiting for it."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        m = re.search(pattern, read(path)[start:], re.M)
        if m:
            return m
        time.sleep(0.02)
    return None


def pixels(path):
    from PIL import Image
    return Image.open(path).convert("RGB")


def yellow_near(path, x, y, size=40):
    """How many pixels of the effect-4 badge's yellow lie just below and right of (x, y)."""
    img = pixels(path)
    px = img.load()
    n = 0
    for yy in range(y, min(img.size[1], y + size)):
        for xx in range(x, min(img.size[0], x + size)):
            r, g, b = px[xx, yy]
            if r > 170 and g > 120 and b < 110 and r > b + 80:
                n += 1
    return n


class Run:
    def __init__(self):
        self.work = temp_folder("kestrune-dnd-")
        self.root = new_folder(KESTRUNE, "kestrune-dnd-", PLUGIN)
        self.xvfb, self.display = start_xvfb()
        built = os.path.dirname(KESTRUNE)
        images = os.path.join(built, "images")
        os.makedirs(os.path.join(self.root, "images"), exist_ok=True)
        if os.path.isdir(images):
            for name in os.listdir(images):
                if name.startswith("int_mouse_"):
                    shutil.copy2(os.path.join(images, name), os.path.join(self.root, "images", name))
        # The sample shuttle for the model view, written by the sample data's model part.
        write_sample_models(self.root, MODELWRITER, SOURCE, self.work)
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

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.work, "%s-%d.png" % (name, self.shots))
        subprocess.run([IMPORT, "-window", "root", path], env=dict(os.environ, DISPLAY=self.display), check=True)
        return path

    def words(self, shot, name):
        found = []
        for i, steps in enumerate((["-resize", "300%"], ["-threshold", "70%", "-negate", "-resize", "300%"])):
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
            raise AssertionError("%s:\n%s%s" % (e, self.dnd(), self.ended()))

    def find_word(self, text, timeout=180):
        end = time.monotonic() + timeout
        seen = []
        while time.monotonic() < end:
            shot = self.shot("find")
            seen = self.words(shot, "find-%d" % self.shots)
            for w in seen:
                if w[0] == text:
                    return w
            time.sleep(0.2)
        raise AssertionError("%r not read: %s%s" % (text, " ".join(w[0] for w in seen), self.ended()))

    def place(self, name, timeout=120):
        """The screen rectangle (x0, y0, x1, y1) of a control, as the script printed it."""
        m = wait_for(self.log, r"^%s at (-?\d+) (-?\d+) (\d+) (\d+)$" % name, timeout)
        assert m, "no place of %s:\n%s%s" % (name, read(self.log)[-2000:], self.ended())
        x, y, w, h = (int(v) for v in m.groups())
        return x, y, x + w, y + h

    def drag(self, word, box, entered=r"^DND enter ", start=0):
        """Presses on the word, moves in steps to the middle of the box and screenshots there
        with the button held; releases. Answers the screenshot."""
        x0, y0 = word[1] + word[3] // 2, word[2] + word[4] // 2
        x1, y1 = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        self.xdo("mousemove", str(x0), str(y0))
        self.settle(pointer=(x0, y0))
        self.xdo("mousedown", "1")
        self.settle()
        steps = 20
        for i in range(1, steps + 1):
            x, y = x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps
            self.xdo("mousemove", str(x), str(y))
            self.settle(pointer=(x, y))
        assert wait_for(self.log, entered, 120, start), "no enter on the target:\n" + self.dnd() + self.ended()
        self.settle()
        held = self.shot("held")
        self.xdo("mouseup", "1")
        return held, (x1, y1)

    def dnd(self):
        return "\n".join(line for line in read(self.log).splitlines() if line.startswith("DND "))

    def ended(self):
        if self.game.poll() is None:
            return ""
        return "\nthe program ended with status %s:\n%s" % (self.game.returncode, read(self.stderr)[-3000:])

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


def collapsed(lines):
    """The lines with runs of the same line (the over and feedback of each motion) kept once."""
    out = []
    for line in lines:
        if not out or out[-1] != line:
            out.append(line)
    return out


def dragdrop():
    for tool, name in ((XDOTOOL, "xdotool"), (IMPORT, "ImageMagick import"), (TESSERACT, "tesseract")):
        if not tool:
            return name + " missing"
    if not os.path.exists(PLUGIN):
        return "glcore4.so missing"
    r = Run()
    try:
        assert wait_for(r.log, r"^ready$", 120), "the main loop never started:\n" + read(r.log)[-3000:]
        r.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        assert wait_for(r.log, r"^drag shown$", 120), read(r.log)[-3000:]
        box = r.place("target")
        alpha = r.find_word("alpha")

        # The first drag: the canvas takes it with 4, and the source hears 4.
        held, (px, py) = r.drag(alpha, box)
        assert wait_for(r.log, r"^DND result ", 120), "no result:\n" + r.dnd() + r.ended()
        log = r.dnd()
        expect_in_order(log, [r"^DND begindrag 1$", r"^DND feedback 1$", r"^DND enter true 6$", r"^DND feedback 4$",
                              r"^DND query 0 release$", r"^DND drop true 1 6$", r"^DND result 4$"])
        lines = collapsed(log.splitlines())
        drop = lines.index("DND drop true 1 6")
        assert "DND leave" not in lines, "the drop target is not left:\n" + log
        assert lines[drop + 1:] == ["DND result 4"], lines
        assert all(line in ("DND over 6", "DND feedback 4") for line in lines[lines.index("DND enter true 6") + 1:drop - 1]), lines
        assert yellow_near(held, px, py) >= 8, "the cursor over the canvas does not show the image of effect 4"
        r.settle()
        after = r.shot("dropped")
        assert yellow_near(after, px, py) == 0, "the cursor is not the normal one after the drop"

        # The second drag: the canvas answers 8, which shares no bit with 6: the source hears 1.
        start = len(read(r.log))
        beta = r.find_word("beta")
        r.drag(beta, box)
        assert wait_for(r.log, r"^DND result 1$", 120), "no result 1:\n" + r.dnd() + r.ended()
        second = "\n".join(line for line in read(r.log)[start:].splitlines() if line.startswith("DND "))
        expect_in_order(second, [r"^DND begindrag 2$", r"^DND enter true 6$", r"^DND query 0 release$",
                                 r"^DND drop true 2 6$", r"^DND result 1$"])

        # Onto the model view: its own callbacks answer; its 2 reaches the source, its 16
        # (no bit shared with 6) becomes 1. Leaving the canvas on the way gives its leave first.
        view = r.place("view")
        for n, (word, answer) in enumerate(((r.find_word("gamma"), 2), (r.find_word("alpha"), 1))):
            start = len(read(r.log))
            r.drag(word, view, entered=r"^DND MV enter ", start=start)
            assert wait_for(r.log, r"^DND result %d$" % answer, 120, start), "no result %d:\n" % answer + r.dnd() + r.ended()
            got = "\n".join(line for line in read(r.log)[start:].splitlines() if line.startswith("DND "))
            item = (3, 1)[n]
            expect_in_order(got, [r"^DND begindrag %d$" % item, r"^DND enter true 6$", r"^DND leave$",
                                  r"^DND MV enter true 6$", r"^DND feedback 2$", r"^DND query 0 release$",
                                  r"^DND MV drop true %d 6$" % item, r"^DND result %d$" % answer])
            lines = collapsed(got.splitlines())
            assert "DND MV leave" not in lines, "the model view, the drop target, is left:\n" + got
            assert "DND drop true %d 6" % item not in lines, "the canvas got the drop:\n" + got

        # The view shows the shuttle: its rectangle is lit and not one flat colour.
        # (The pointer is moved off it first; the picture is read until it shows the model.)
        r.xdo("mousemove", "5", "5")
        r.settle(pointer=(5, 5))
        end = time.monotonic() + 120
        while True:
            inside = list(pixels(r.shot("view")).crop((view[0] + 4, view[1] + 4, view[2] - 4, view[3] - 4)).getdata())
            bright = sum(1 for p in inside if max(p) > 40)
            colours = len(set(inside))
            if (bright > len(inside) // 20 and colours > 50) or time.monotonic() > end:
                break
            r.settle()
        assert bright > len(inside) // 20, "the model view is black (%d lit pixels)" % bright
        assert colours > 50, "the model view is one flat rectangle: %d colours" % colours

        open(os.path.join(r.root, "quit"), "w").close()
        assert r.game.wait(timeout=120) == 0, r.ended()
        return None
    except Exception as e:
        raise AssertionError("%s (kept in %s)" % (e, keep_shots("dragdrop", r.root, r.work, r.display)))
    finally:
        r.close()


case("drag and drop from a list onto a canvas and onto a model view of the sample shuttle on glcore4: "
     "the callbacks in order, the very table dropped, the drag cursor of effect 4, and an answer "
     "sharing no bit with the effects giving 1")(dragdrop)
finish()
