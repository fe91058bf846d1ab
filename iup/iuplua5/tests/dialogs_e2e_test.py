#!/usr/bin/python3
"""End to end under Xvfb on glcore4: the predefined dialogs and the game's controls run by a
script in the program, driven with xdotool, read with tesseract and from screenshots.

The script opens, one after the other: an alarm answered by a click on "No", by Enter and by
Escape; a list dialog answered by the third item and OK, by Cancel and by a double click; the
data-entry form of iup.Scanf confirmed unchanged; the text editor with typed text, opened by the
script and again from a clicked button of another dialog; then a
dialog with a progress bar at half its value and an axis calibrator whose left dead-zone handle
is dragged past the centre; then a timer of 100 ms that runs for 30 periods and is stopped.

The program runs on a fixed time step (-t 16): the timer's periods are counted in the frames of
the game clock, and a double click is two presses close on it however slow the frames. After
each input the test waits for the script's answer (uishots.settle), with the pointer where it
was moved, before it reads the screen or goes on.

usage: dialogs_e2e_test.py KESTRUNE DRIVERS_DIR PROGRAMRUN_DIR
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

SCRIPT = ASK_LUA + r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
frames = 0
busy = false
function step(name, f)
    print("show " .. name)
    local r = { f() }
    local t = {}
    for i = 1, select("#", unpack(r)) do t[i] = tostring(r[i]) end
    print("result " .. name .. " [" .. table.concat(t, " ") .. "]")
end
function run()
    step("alarm-click", function() return iup.Alarm("Question", "Proceed now?", "Yes", "No") end)
    step("alarm-enter", function() return iup.Alarm("Question", "Proceed now?", "Yes", "No") end)
    step("alarm-escape", function() return iup.Alarm("Question", "Proceed now?", "Yes", "No") end)
    local items = { "alpha", "beta", "gamma", "delta" }
    step("list-ok", function() return iup.ListDialog(1, "Pick", 4, items, 1, 30, 6, { 0, 0, 0, 0 }) end)
    step("list-cancel", function() return iup.ListDialog(1, "Pick", 4, items, 1, 30, 6, { 0, 0, 0, 0 }) end)
    step("list-double", function() return iup.ListDialog(1, "Pick", 4, items, 1, 30, 6, { 0, 0, 0, 0 }) end)
    step("scanf", function() return iup.Scanf("Data\nName %10.20%s\nAge %3.3%d\n", "pilot", 30) end)
    step("gettext", function() return iup.GetText("Note", "hello") end)
    -- The editor again, opened from a button of another (shown, not modal) dialog.
    local open = iup.button{ title = "Open", rastersize = "120x40", action = function()
        step("gettext-button", function() return iup.GetText("Note", "from") end)
        openerDone = true
        return iup.DEFAULT
    end }
    opener = iup.dialog{ iup.vbox{ open, margin = "20x20" }, title = "Opener" }
    opener:showxy(20, 20)
    print("opener button at " .. open.X .. " " .. open.Y .. " " .. open.W .. " " .. open.H)
end
function showControls()
    bar = iup.progressbar{ value = 0.5, rastersize = "400x30", lowercolor = "255 0 0 255", uppercolor = "0 0 255 255" }
    joy = iup.joystick{ rastersize = "400x60", leftsat = -800, leftdead = -100, center = 0, rightdead = 100,
                        rightsat = 800, rawvalue = 300,
                        action = function(self, what, value) print("ACTION " .. what .. " " .. value) end }
    controls = iup.dialog{ iup.vbox{ bar, joy, gap = 20, margin = "20x20" }, title = "Controls" }
    controls:showxy(100, 100)
    print("controls shown")
end

ticks = 0
root = "@ROOT@"
function OnIdle()
    frames = frames + 1
    AnswerTest(root)
    if frames == 5 then print("ready") end
    if frames == 10 and not busy then busy = true run() end
    if openerDone then openerDone = false opener:hide() showControls() end
    if not startTimer and not timer and frames % 10 == 0 and io.open(root .. "/start-timer") then
        startTimer = true
    end
    if startTimer then
        startTimer = false
        timer = iup.timer{ time = 100, action_cb = function()
            ticks = ticks + 1
            if ticks == 30 then timer.RUN = "NO" print("timer stopped at frame " .. frames) stopped = frames end
        end }
        timer.RUN = "YES"
        print("timer started at frame " .. frames)
    end
    if stopped and frames == stopped + 60 then
        print("ticks after stop " .. ticks)
        controls:hide()
        nav = iup.navmap{ rastersize = "800x500",
            mouseover_cb = function(self, key, desc) print("MOUSEOVER " .. key .. " " .. tostring(desc)) end,
            click_cb = function(self, key, status) print("CLICK " .. key .. " [" .. status .. "]") end }
        map = iup.dialog{ nav, title = "Universe" }
        map:showxy(50, 50)
        nav.UNIMAP = "maps/universe.lua"
        print("navmap shown")
    end
    if quitAt and frames >= quitAt then Game.Quit() end
    if not quitAt and nav and frames % 10 == 0 and io.open(root .. "/quit") then quitAt = frames + 2 end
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
        self.work = tempfile.mkdtemp(prefix="kestrune-dialogs-")
        self.root = new_folder(KESTRUNE, "kestrune-dialogs-", PLUGIN)
        self.xvfb, self.display = start_xvfb()
        built = os.path.dirname(KESTRUNE)
        for part in ("maps", "dat", os.path.join("images", "nav_selection.png"),
                     os.path.join("images", "map_universe_bg.png"), os.path.join("textures", "x_gradient_01.jpg")):
            source = os.path.join(built, part)
            target = os.path.join(self.root, part)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.isdir(source):
                shutil.copytree(source, target)
            elif os.path.exists(source):
                shutil.copy2(source, target)
        write_files(self.root, {
            "config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                          "VideoDriver=OpenGL 4 ZRGL driver\n",
            "kr/kr.lua": SCRIPT.replace("@ROOT@", self.root),
        })
        self.log = os.path.join(self.root, "errors.log")
        # The program's standard error (a sanitizer's report) goes with a failed step's message.
        self.stderr = os.path.join(self.root, "stderr.log")
        self.game = start_on_display(self.root, self.display, self.stderr, args=("-t", "16"))
        self.shots = 0

    def xdo(self, *args):
        subprocess.run([XDOTOOL] + list(args), env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def shot(self, name):
        path = os.path.join(self.work, name + ".png")
        subprocess.run([IMPORT, "-window", "root", path], env=dict(os.environ, DISPLAY=self.display), check=True)
        return path

    def words(self, name):
        shot = self.shot(name)
        found = []
        for i, steps in enumerate((["-resize", "300%"], ["-threshold", "70%", "-negate", "-resize", "300%"],
                                   ["-threshold", "90%", "-negate", "-resize", "300%"])):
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
        """Screenshots until tesseract reads the word; its box."""
        end = time.monotonic() + timeout
        seen = []
        while time.monotonic() < end:
            self.shots += 1
            seen = self.words("%s-%d" % (name, self.shots))
            for w in seen:
                if w[0] == text:
                    return w
            time.sleep(0.2)
        raise AssertionError("%r not read on %s: %s" % (text, name, " ".join(w[0] for w in seen)))

    def click_word(self, name, text, clicks=1):
        w = self.find_word(name, text)
        self.xdo("mousemove", str(w[1] + w[3] // 2), str(w[2] + w[4] // 2))
        self.settle(pointer=(w[1] + w[3] // 2, w[2] + w[4] // 2))
        # Without a pause: the clicks of a double click close on the game clock however busy
        # the machine.
        self.xdo("click", "--repeat", str(clicks), "--delay", "0", "1")
        return w

    def click_button(self, name, index, count):
        """Clicks button index (0 first) of a dialog's row of count buttons. The buttons have no
        skin image here: plain white faces whose white titles cannot be read, so the row is
        found as the lowest white block of the screen and split into equal parts."""
        # The same row in two shots in a row, frames apart: the dialog is drawn whole.
        end = time.monotonic() + 120
        row = previous = None
        while True:
            self.settle()
            self.shots += 1
            row = white_block(self.shot("%s-%d" % (name, self.shots)))
            if (row and row == previous) or time.monotonic() > end:
                break
            previous = row
        assert row, "no button row on %s%s" % (name, self.ended())
        x0, x1, y = row
        x = x0 + (x1 - x0) * (2 * index + 1) // (2 * count)
        self.xdo("mousemove", str(x), str(y))
        self.settle(pointer=(x, y))
        self.xdo("click", "1")

    def result(self, name, timeout=120):
        m = wait_for(self.log, r"^result %s \[(.*)\]$" % re.escape(name), timeout)
        assert m, "no result of %s:\n%s%s" % (name, read(self.log)[-3000:], self.ended())
        return m.group(1)

    def ended(self):
        """When the program has ended: its status and standard error."""
        if self.game.poll() is None:
            return ""
        return "\nthe program ended with status %s:\n%s" % (self.game.returncode, read(self.stderr)[-3000:])

    def shown(self, name):
        assert wait_for(self.log, r"^show %s$" % re.escape(name), 120), "%s not shown:\n%s" % (name, read(self.log)[-3000:])
        self.settle()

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


def pixels(path):
    from PIL import Image
    return Image.open(path).convert("RGB")


def bar_fill(path):
    """The widest row of pure red and of pure blue pixels: (red run, blue run, red start)."""
    img = pixels(path)
    w, h = img.size
    px = img.load()
    best = (0, 0, 0)
    for y in range(h):
        red = [x for x in range(w) if px[x, y][0] > 200 and px[x, y][1] < 60 and px[x, y][2] < 60]
        blue = [x for x in range(w) if px[x, y][2] > 200 and px[x, y][0] < 60 and px[x, y][1] < 60]
        if len(red) + len(blue) > best[0] + best[1]:
            best = (len(red), len(blue), red[0] if red else 0)
    return best


def white_block(path):
    """The lowest run of white rows at least 60 pixels wide: (left, right, middle row)."""
    img = pixels(path)
    w, h = img.size
    px = img.load()
    for y in range(h - 1, -1, -1):
        xs = [x for x in range(w) if px[x, y][0] > 240 and px[x, y][1] > 240 and px[x, y][2] > 240]
        if len(xs) >= 60:
            top = y
            while top > 0 and sum(1 for x in xs if px[x, top - 1][0] > 240) >= len(xs) * 0.9:
                top -= 1
            return xs[0], xs[-1], (top + y) // 2
    return None


def calibrator_box(path):
    """The calibrator's left white box (left saturation to left dead-zone edge): its right end
    x and a row inside it."""
    img = pixels(path)
    w, h = img.size
    px = img.load()
    for y in range(h):
        run_start = None
        for x in range(w):
            white = px[x, y][0] > 240 and px[x, y][1] > 240 and px[x, y][2] > 240
            if white and run_start is None:
                run_start = x
            if not white and run_start is not None:
                if 120 <= x - run_start <= 160:  # 700 axis units of 400 pixels: 140
                    return x, y, x - run_start
                run_start = None
    return None


def dialogs():
    for tool, name in ((XDOTOOL, "xdotool"), (IMPORT, "ImageMagick import"), (TESSERACT, "tesseract")):
        if not tool:
            return name + " missing"
    if not os.path.exists(PLUGIN):
        return "glcore4.so missing"
    r = Run()
    try:
        assert wait_for(r.log, r"^ready$", 120), "the main loop never started:\n" + read(r.log)[-3000:]
        r.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        r.shown("alarm-click")
        r.find_word("alarm", "Proceed")
        r.click_button("alarm", 1, 2)
        assert r.result("alarm-click") == "2"
        r.shown("alarm-enter")
        r.find_word("alarm", "Proceed")
        r.xdo("key", "Return")
        assert r.result("alarm-enter") == "1"
        r.shown("alarm-escape")
        r.find_word("alarm", "Proceed")
        r.xdo("key", "Escape")
        assert r.result("alarm-escape") == "2"

        r.shown("list-ok")
        r.click_word("list", "gamma")
        r.click_button("list", 0, 2)
        assert r.result("list-ok") == "2"
        r.shown("list-cancel")
        r.find_word("list", "gamma")
        r.click_button("list", 1, 2)
        assert r.result("list-cancel") == "-1"
        r.shown("list-double")
        r.click_word("list", "beta", clicks=2)
        assert r.result("list-double") == "1"

        r.shown("scanf")
        # The fields sit in a frame without skin: white on white, nothing to read.
        r.click_button("scanf", 0, 2)
        assert r.result("scanf") == "pilot 30", r.result("scanf")

        r.shown("gettext")
        r.xdo("key", "End")
        r.xdo("type", "--delay", "60", "xyz")
        r.settle()
        r.click_button("gettext", 0, 2)
        got = r.result("gettext")
        assert got.startswith("1 ") and "xyz" in got, got

        # Clicked open from the other dialog's button, the editor takes the typed keys too.
        m = wait_for(r.log, r"^opener button at (\d+) (\d+) (\d+) (\d+)$", 120)
        assert m, "no opener:\n" + read(r.log)[-3000:]
        x, y = int(m.group(1)) + int(m.group(3)) // 2, int(m.group(2)) + int(m.group(4)) // 2
        r.settle()
        r.xdo("mousemove", str(x), str(y))
        r.settle(pointer=(x, y))
        r.xdo("click", "1")
        r.shown("gettext-button")
        r.xdo("key", "End")
        r.xdo("type", "--delay", "60", "xyz")
        r.settle()
        r.click_button("gettext-button", 0, 2)
        got = r.result("gettext-button")
        assert got.startswith("1 ") and "fromxyz" in got, got

        assert wait_for(r.log, r"^controls shown$", 120), read(r.log)[-3000:]
        r.settle()
        shot = r.shot("controls")
        red, blue, _ = bar_fill(shot)
        assert red > 100 and blue > 100, "no bar of red and blue parts: %d red, %d blue" % (red, blue)
        assert abs(red - blue) <= 0.05 * (red + blue), "value 0.5 fills %d of %d pixels" % (red, red + blue)
        box = calibrator_box(shot)
        assert box, "the calibrator's white box not found"
        right, y, width = box
        # Press just left of the dead-zone edge, drag 40 pixels right (200 axis units), release.
        r.xdo("mousemove", str(right - 3), str(y))
        r.settle(pointer=(right - 3, y))
        r.xdo("mousedown", "1")
        r.settle()
        for dx in range(4, 44, 4):
            r.xdo("mousemove", str(right - 3 + dx), str(y))
            r.settle(pointer=(right - 3 + dx, y))
        r.xdo("mouseup", "1")
        m = wait_for(r.log, r"^ACTION 5 (-?\d+)$", 120)
        assert m, "no ACTION 5:\n" + read(r.log)[-2000:]
        actions = re.findall(r"^ACTION (\d) (-?\d+)$", read(r.log), re.M)
        firsts = [a for a in actions if a[0] == "5"]
        before = actions[:actions.index(firsts[0])]
        assert before and before[-1][0] == "2" and int(before[-1][1]) > 0, actions
        r.shot("dragged")

        # The timer: started by the script at the next frame after the calibrator.
        open(os.path.join(r.root, "start-timer"), "w").close()
        started = wait_for(r.log, r"^timer started at frame (\d+)$", 120)
        assert started, "the timer did not start:\n" + read(r.log)[-2000:]
        stopped = wait_for(r.log, r"^timer stopped at frame (\d+)$", 300)
        assert stopped, "the timer did not run 30 periods:\n" + read(r.log)[-2000:]
        # 30 periods of 100 ms on the game clock: each at least its time (187.5 frames of 16 ms in
        # all) and at most a frame more (a timer is due at a frame's tick): 217.5 frames.
        frames = int(stopped.group(1)) - int(started.group(1))
        assert 187 <= frames <= 218, "30 periods of 100 ms took %d frames of 16 ms" % frames
        m = wait_for(r.log, r"^ticks after stop (\d+)$", 120)
        assert m and m.group(1) == "30", read(r.log)[-2000:]

        # The universe map: hovering a system reports it, a click reports the click, the
        # arrows move the cursor and wrap.
        assert wait_for(r.log, r"^navmap shown$", 120), read(r.log)[-2000:]
        r.settle()
        varn = r.find_word("navmap", "Varn")
        r.xdo("mousemove", str(varn[1] + varn[3] // 2), str(varn[2] + varn[4] // 2))
        assert wait_for(r.log, r"^MOUSEOVER 1 Varn: a mining outpost$", 120), read(r.log)[-2000:]
        r.xdo("click", "1")
        assert wait_for(r.log, r"^CLICK 1 \[.*\]$", 120), read(r.log)[-2000:]
        r.settle()
        r.shot("navmap-clicked")
        r.xdo("key", "Right")
        assert wait_for(r.log, r"^MOUSEOVER 2 Oshu Drift: contested space$", 120), read(r.log)[-2000:]
        before = read(r.log).count("MOUSEOVER 0 Kestra: the home system")
        r.xdo("key", "Left")   # 1
        r.xdo("key", "Left")   # 0
        r.xdo("key", "Left")   # 29: no item, nothing reported
        r.xdo("key", "Right")  # 0 again
        r.settle()
        text = read(r.log)
        assert text.count("MOUSEOVER 0 Kestra: the home system") == before + 2, text[-2000:]
        open(os.path.join(r.root, "quit"), "w").close()
        assert r.game.wait(timeout=120) == 0, "the program did not end well" + r.ended()
        return None
    except Exception as e:
        raise AssertionError("%s (kept in %s)" % (e, keep_shots("dialogs", r.root, r.work, r.display)))
    finally:
        r.close()


case("predefined dialogs and game controls on glcore4: alarm by click, Enter and Escape; list by item "
     "and OK, Cancel and a double click; the form and the editor; a half-filled progress bar; the "
     "calibrator's dead-zone drag past the centre")(dialogs)
finish()
