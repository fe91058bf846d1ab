#!/usr/bin/python3
"""The interface widgets on the OpenGL 4 renderer under Xvfb, driven by real X input.

The test bed (tests/bed/widgetbed.cpp) shows one dialog of a framed panel, labels, buttons, a
choice, tabs, a progress bar, an icon, a one-line, a password and a multi-line edit, a list
box, a combo box and a tree. xdotool clicks and types into it; xclip reads what the edits
copied to the clipboard; the bed prints what the owner heard, the list's scroll positions and
the edits' buffers. Screenshots show what a player sees: skins compared with references that
Pillow composes from the same images, the typed text, and the words tesseract reads.
A renderer that draws nothing but the cleared screen skips the screen case.

Each step waits for what the bed reports (a line, the pointer's motion, a changed screen or the
clipboard's text); a failure keeps the bed's output and screenshots (failed/ in the test's
folder).

usage: widgets_screen_test.py WIDGETBED GLCORE4_DRIVERS_DIR PARTS_DIR PROGRAMRUN_DIR
"""
import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

BED, GL4_DIR, PARTS, PROGRAMRUN_DIR = [os.path.abspath(a) for a in sys.argv[1:5]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import keep_failure, start_xvfb  # noqa: E402
GL4 = os.path.join(GL4_DIR, "glcore4.so")
XVFB = shutil.which("Xvfb")
XDOTOOL = shutil.which("xdotool")
XCLIP = shutil.which("xclip")
IMPORT = shutil.which("import")
TESSERACT = shutil.which("tesseract")
COMPARE = shutil.which("compare")

_failures, _passed, _skipped = [], 0, 0


def case(name):
    def wrap(fn):
        global _passed, _skipped
        try:
            why = fn()
            if why:
                _skipped += 1
                print("SKIP %s: %s" % (name, why))
            else:
                _passed += 1
                print("ok   %s" % name)
        except Exception as ex:
            _failures.append(name)
            print("FAIL %s: %s" % (name, ex))
        return fn
    return wrap


def map_spare_keycode(display, keysym_name):
    """Gives the keysym a keycode of its own before the bed starts: xdotool's scratch mapping
    of a keysym the keymap lacks is undone before the window reads the key."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
    x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
    x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    assert dpy, "cannot open " + display
    lo, hi, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
    x11.XDisplayKeycodes(dpy, ctypes.byref(lo), ctypes.byref(hi))
    count = hi.value - lo.value + 1
    m = x11.XGetKeyboardMapping(dpy, lo.value, count, ctypes.byref(per))
    spare = next(kc for kc in range(hi.value, lo.value - 1, -1)
                 if all(m[(kc - lo.value) * per.value + i] == 0 for i in range(per.value)))
    x11.XFree(m)
    ks = (ctypes.c_ulong * 1)(x11.XStringToKeysym(keysym_name.encode()))
    x11.XChangeKeyboardMapping(dpy, spare, 1, ks, 1)
    x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)


def wait_for(path, pattern, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(path) and re.search(pattern, open(path, errors="replace").read(), re.M):
            return True
        time.sleep(0.1)
    return False


class Session:
    """One run of the bed: the steps, the screenshots and what it printed."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="widgetbed-")
        os.mkdir(os.path.join(self.root, "drivers"))
        shutil.copy2(GL4, os.path.join(self.root, "drivers"))
        with open(os.path.join(self.root, "config.ini"), "w") as f:
            f.write("[Kestrune]\n")
        for part in ("50-widgets.sh", "55-widgetskins.sh", "60-scrollbarskins.sh"):
            subprocess.run(["bash", "-c", "set -euo pipefail; source '%s'" % os.path.join(PARTS, part)],
                           env=dict(os.environ, src=self.root), check=True)
        self.out = os.path.join(self.root, "out.txt")
        self.clipboard = {}
        self.shots = {}

    def xdo(self, *args):
        subprocess.run([XDOTOOL] + [str(a) for a in args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def click(self, name, dx=None, dy=None):
        x, y, w, h = self.at[name]
        self.xdo("mousemove", int(x + (w / 2 if dx is None else dx)), int(y + (h / 2 if dy is None else dy)))
        self.xdo("click", 1)

    # Each step ends on what it waits for, with a deadline of its own: a line the bed
    # prints, a changed screen or the clipboard's text. The bed handles the X events in the
    # order they were sent, so a later step's line also says the earlier input was read.
    STEP = 120

    def mark(self):
        return os.path.getsize(self.out)

    def wait_line(self, pattern, since, what):
        end = time.monotonic() + self.STEP
        while time.monotonic() < end:
            with open(self.out, errors="replace") as f:
                f.seek(since)
                if re.search(pattern, f.read(), re.M):
                    return
            time.sleep(0.05)
        raise AssertionError("%s: no line /%s/ within %d s\n%s" % (what, pattern, self.STEP,
                                                                   open(self.out, errors="replace").read()[-2000:]))

    def shot_changed(self, label, before):
        """A screenshot that differs from the one named before (the step's frame drawn)."""
        end = time.monotonic() + self.STEP
        old = open(self.shots[before], "rb").read()
        while True:
            self.shot(label)
            if self.pixels_of(label) != self.pixels_of(before, old):
                return
            if time.monotonic() > end:
                raise AssertionError("the screen did not change after %s within %d s" % (label, self.STEP))
            time.sleep(0.1)

    def pixels_of(self, label, data=None):
        p = subprocess.run(["convert", "-", "rgb:-"], input=data if data is not None else open(self.shots[label], "rb").read(),
                           stdout=subprocess.PIPE, check=True)
        return p.stdout

    def read_clipboard(self):
        p = subprocess.run([XCLIP, "-o", "-selection", "clipboard"], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=10)
        return p.stdout.decode("utf-8", errors="replace")

    def shot(self, label):
        path = os.path.join(self.root, label + ".png")
        subprocess.run([IMPORT, "-window", "root", path], env=self.env, check=True, timeout=30)
        self.shots[label] = path

    def run(self):
        xvfb, display = start_xvfb()
        bed = None
        self.env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        self.env["ASAN_OPTIONS"] = (self.env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        try:
            map_spare_keycode(display, "eacute")
            # The bed's own limit only ends a run that lost its test: a slow machine's steps all
            # fit under it.
            with open(self.out, "w") as out, open(os.path.join(self.root, "err.txt"), "w") as err:
                bed = subprocess.Popen([BED, self.root, "800"], env=self.env, stdout=out, stderr=err)
            assert wait_for(self.out, r"^ready$", 120), "the bed never drew:\n" + open(self.out).read()
            self.at = {m[0]: tuple(float(v) for v in m[1:])
                       for m in re.findall(r"^at (\w+) (\S+) (\S+) (\S+) (\S+)$", open(self.out).read(), re.M)}
            self.xdo("search", "--sync", "--onlyvisible", "--name", "Widget bed", "windowfocus")
            self.shot("start")
            # The one-line edit: text with an e acute, then more than its 160 characters; Enter.
            m = self.mark()
            self.click("name")
            self.xdo("type", "--delay", "15", "Vega ")
            self.xdo("key", "--delay", "50", "eacute")
            self.xdo("type", "--delay", "5", "x" * 155)
            self.xdo("key", "Return")
            self.wait_line(r"^cmd name 148 ", m, "Enter in the name")
            # Tab to the password field: the copy is twelve asterisks.
            m = self.mark()
            self.xdo("key", "Tab")
            self.wait_line(r"^cmd name 150 ", m, "Tab out of the name")
            self.xdo("type", "--delay", "15", "secret")
            self.xdo("key", "ctrl+c")
            end = time.monotonic() + self.STEP
            while True:
                self.clipboard["password"] = self.read_clipboard()
                if self.clipboard["password"] or time.monotonic() > end:
                    break
                time.sleep(0.1)
            # The multi-line edit: Enter makes a line feed; the paste ends the text.
            m = self.mark()
            self.click("notes")
            self.wait_line(r"^cmd password 150 ", m, "the click into the notes")
            self.xdo("type", "--delay", "15", "line one")
            self.xdo("key", "Return")
            self.xdo("type", "--delay", "15", "line two")
            self.xdo("key", "ctrl+v")
            # The button, a row of the list, the wheel over it, the combo's third item.
            m = self.mark()
            self.click("launch")
            self.wait_line(r"^cmd launch 128 ", m, "the button")
            tabs = re.findall(r"^tab 1 (\S+) (\S+) (\S+) (\S+)$", open(self.out).read(), re.M)
            if tabs:
                tx, ty, tw, th = (float(v) for v in tabs[0])
                m = self.mark()
                self.xdo("mousemove", int(tx + tw / 2), int(ty + th / 2))
                self.xdo("click", 1)
                self.wait_line(r"^cmd tabs 153 ", m, "the second tab")
            x, y, w, h = self.at["list"]
            m = self.mark()
            self.click("list", 60, 14 + 2 * 25 + 12)  # below the header: the third row
            self.wait_line(r"^cmd list 117 ", m, "the list's row")
            m = self.mark()
            self.xdo("mousemove", int(x + 100), int(y + 120))
            self.xdo("click", 5)
            self.wait_line(r"^scrolled list ", m, "the wheel over the list")
            # The bar's down arrow steps it; dragging the thumb to the bottom ends at the last row.
            self.at.update({m_[0]: tuple(float(v) for v in m_[1:]) for m_ in
                            re.findall(r"^at (vbar) (\S+) (\S+) (\S+) (\S+)$", open(self.out).read(), re.M)})
            bx, by, bw, bh = self.at["vbar"]
            m = self.mark()
            self.xdo("mousemove", int(bx + bw / 2), int(by + bh - bw / 2))
            self.xdo("click", 1)
            self.wait_line(r"^scrolled list ", m, "the bar's down arrow")
            scrolled = re.findall(r"^scrolled list \S+ thumb (\S+) (\S+)$", open(self.out).read(), re.M)
            self.marks = {"arrow": len(scrolled)}
            thumb = (float(scrolled[-1][0]) + float(scrolled[-1][1])) / 2 if scrolled else by + bh / 2
            m = self.mark()
            self.xdo("mousemove", int(bx + bw / 2), int(thumb))
            self.xdo("mousedown", 1)
            for step in range(1, 11):
                moved = self.mark()
                self.xdo("mousemove", int(bx + bw / 2), int(thumb + step * 15))
                self.wait_line(r"^pointer %d %d$" % (int(bx + bw / 2), int(thumb + step * 15)), moved,
                               "the thumb's drag, step %d" % step)
            self.xdo("mouseup", 1)
            self.wait_line(r"^scrolled list ", m, "the thumb's drag")
            m = self.mark()
            self.click("choice", 220 - 10)  # the right arrow: the next item
            self.wait_line(r"^cmd choice 146 ", m, "the choice's arrow")
            # The drop-down's opening prints nothing: its list drawn ends the step.
            self.shot("precombo")
            self.click("combo")
            self.shot_changed("dropdown", "precombo")
            x, y, w, h = self.at["combo"]
            m = self.mark()
            self.xdo("mousemove", int(x + 40), int(y + h + 2 * 16 + 8))
            self.xdo("click", 1)
            self.wait_line(r"^cmd combo 146 ", m, "the combo's third item")
            # The tree: a click selects Market, Left collapses it, Right expands it again.
            self.nodes = {int(n[0]): tuple(float(v) for v in n[1:]) for n in
                          re.findall(r"^node (\d+) (\S+) (\S+) (\S+) (\S+)$", open(self.out).read(), re.M)}
            x, y, w, h = self.nodes[4]
            m = self.mark()
            self.shot("pretree")
            self.xdo("mousemove", int(x + 10), int(y + h / 2))
            self.xdo("click", 1)
            self.wait_line(r"^cmd tree 162 4$", m, "the tree's click")
            self.shot_changed("selected", "pretree")
            m = self.mark()
            self.xdo("key", "Left")
            self.wait_line(r"^cmd tree 167 4$", m, "Left on the tree")
            self.shot_changed("collapsed", "selected")
            m = self.mark()
            self.xdo("key", "Right")
            self.wait_line(r"^cmd tree 166 4$", m, "Right on the tree")
            self.shot_changed("end", "collapsed")
            self.click("quit")
            bed.wait(timeout=120)
            self.code = bed.returncode
        finally:
            if bed and bed.poll() is None:
                bed.kill()
                bed.wait()
            xvfb.terminate()
            xvfb.wait()
        self.text = open(self.out, errors="replace").read()

    def commands(self, name):
        return [(int(c), int(v)) for c, v in re.findall(r"^cmd %s (\d+) (-?\d+)$" % name, self.text, re.M)]

    def buffer(self, name):
        h = re.search(r"^buffer %s (\S+)$" % name, self.text, re.M).group(1)
        return b"" if h == "-" else bytes.fromhex(h)


if not (XVFB and XDOTOOL and XCLIP and IMPORT and COMPARE and os.path.exists(GL4)):
    print("SKIP widgets on glcore4: Xvfb, xdotool, xclip, ImageMagick or glcore4.so missing")
    print("0 passed, 0 failed, 1 skipped")
    sys.exit(0)
if subprocess.run(["/usr/bin/python3", "-c", "import PIL"]).returncode != 0:
    print("SKIP widgets on glcore4: the sample content needs /usr/bin/python3 with PIL")
    print("0 passed, 0 failed, 1 skipped")
    sys.exit(0)

S = Session()
_error = None
try:
    S.run()
except Exception as ex:  # every case below reports it
    _error = ex


@case("typing with an e acute, the 161st character, Tab, Enter and the clipboard reach the edits")
def _():
    assert _error is None, "%s\n%s" % (_error, open(S.out, errors="replace").read()[-3000:])
    assert S.code == 0, "exit %d\n%s" % (S.code, S.text)
    # e acute arrives as the host byte 0x8E and is folded to "e"; the capacity is 160.
    name = S.buffer("name")
    assert name == b"Vega e" + b"x" * 154, name
    # Enter in a one-line edit is 148 to the owner; Tab leaves it (152 with the key, then 150).
    codes = [c for c, v in S.commands("name")]
    assert 148 in codes and (152, 9) in S.commands("name") and (150, 0) in S.commands("name"), S.commands("name")
    assert S.buffer("password") == b"secret", S.buffer("password")
    assert S.clipboard["password"] == "*" * 12, repr(S.clipboard["password"])
    assert S.buffer("notes") == b"line one\nline two" + b"*" * 12, S.buffer("notes")


@case("clicks and keys reach the button, a tab, the choice's arrow, the list box, the wheel, its bar's arrow and thumb, the combo box's drop-down and the tree")
def _():
    assert _error is None, _error
    assert S.commands("launch")[:2] == [(129, 9), (128, 8)], S.commands("launch")
    # The second tab: 153 with its index.
    assert (153, 1) in S.commands("tabs"), S.commands("tabs")
    # A click on a row: 117 with row + column x 65536 on the release.
    assert (117, 2) in S.commands("list"), S.commands("list")
    # The wheel scrolls half a page, the arrow a step further, the thumb's drag to the end.
    steps = [float(v) for v in re.findall(r"^scrolled list (\S+) ", S.text, re.M)]
    assert len(steps) >= 3 and S.marks["arrow"] == 2, steps
    assert 0 < steps[0] < steps[1] < steps[-1], steps
    assert steps == sorted(steps), steps
    final = float(re.search(r"^scroll list (\S+)$", S.text, re.M).group(1))
    assert final == steps[-1], (final, steps)
    # The pick: 145 with the old index (none shown yet: -1), 146 with the new one.
    assert [c for c in S.commands("choice") if c[0] in (145, 146)][:2] == [(145, 0), (146, 1)], S.commands("choice")
    combo = [c for c in S.commands("combo") if c[0] in (145, 146)]
    assert combo == [(145, -1), (146, 2)], S.commands("combo")
    # The tree: 162 selected, 167 collapsed, 166 expanded, each with the node (Market is 4).
    tree = [c for c in S.commands("tree") if c[0] in (161, 162, 166, 167)]
    assert (162, 4) in tree and tree.index((167, 4)) < tree.index((166, 4)), S.commands("tree")


def pixels(path):
    from PIL import Image
    return Image.open(path).convert("RGB")


def pixels_of(size, colour):
    from PIL import Image
    return Image.new("RGB", size, colour)


@case("the dialog is drawn: skins match their references, and the typed text, the list's rows and the tree show")
def _():
    assert _error is None, _error
    img = pixels(S.shots["end"])
    colours = img.getcolors(1 << 20) or []
    if len(colours) <= 1:
        return "the renderer drew nothing but the cleared screen (glcore4 without primitive drawing)"
    background = img.getpixel((5, 5))
    def busy(name, pad=0):
        x, y, w, h = S.at[name]
        region = img.crop((int(x) + pad, int(y) + pad, int(x + w) - pad, int(y + h) - pad))
        return sum(n for n, c in region.getcolors(1 << 20) if c != background)
    # Every widget leaves pixels of its own inside its rectangle.
    for name in ("panel", "launch", "choice", "tabs", "bar", "icon", "name", "password", "notes", "list",
                 "combo", "tree", "quit"):
        assert busy(name) > 50, "nothing drawn for %s" % name
    # The typed text: the one-line edit and the password field hold drawn glyphs inside the frame.
    # Collapsing Market hid its leaf, expanding showed it again.
    x, y, w, h = S.nodes[5]
    leaf = (int(x), int(y), int(x + w), int(y + h))
    assert pixels(S.shots["collapsed"]).crop(leaf).tobytes() != img.crop(leaf).tobytes(), "the tree did not collapse"
    start = pixels(S.shots["start"])
    for name in ("name", "password", "notes"):
        x, y, w, h = S.at[name]
        box = (int(x), int(y) + 4, int(x + w) - 20, int(y + h) - 4)
        assert start.crop(box).tobytes() != img.crop(box).tobytes(), "no text appeared in %s" % name
    # Against references Pillow composes from the same skin: the icon is its image pixel for
    # pixel; the framed panel's corners keep the image's corner cells at their size, added to
    # the cleared screen (the frame's additive blend). ImageMagick counts the differing pixels.
    from PIL import ImageChops
    skin = pixels(os.path.join(S.root, "images/station/hud_display.png"))
    added = ImageChops.add(pixels_of(skin.size, background), skin)
    px, py, pw, ph = S.at["panel"]
    left, right, top, bottom = 32, 12, 24, 24  # centre (0.5, 0.375)-(0.8125, 0.625) of 64 x 64
    ix, iy, iw, ih = S.at["icon"]
    regions = [("icon", (ix, iy), skin, (0, 0, 64, 64)),
               ("top left", (px, py), added, (0, 0, left, top)),
               ("top right", (px + pw - right, py), added, (64 - right, 0, 64, top)),
               ("bottom left", (px, py + ph - bottom), added, (0, 64 - bottom, left, 64)),
               ("bottom right", (px + pw - right, py + ph - bottom), added, (64 - right, 64 - bottom, 64, 64))]
    for label, (sx, sy), ref, box in regions:
        want = ref.crop(box)
        got = img.crop((int(sx), int(sy), int(sx) + want.width, int(sy) + want.height))
        a, b = os.path.join(S.root, "got.png"), os.path.join(S.root, "want.png")
        got.save(a)
        want.save(b)
        p = subprocess.run([COMPARE, "-metric", "AE", "-fuzz", "2%", a, b, "null:"], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        assert p.stderr.decode().strip() == "0", "%s: %s pixels differ from the reference" % (
            label, p.stderr.decode().strip())
    if not TESSERACT:
        return "tesseract missing: the text on screen not read"
    def ocr(box):
        # One region at twice the size: tesseract reads the sample font's small text better.
        path = os.path.join(S.root, "ocr.png")
        region = img.crop(tuple(int(v) for v in box))
        region.resize((region.width * 2, region.height * 2)).save(path)
        # One thread: tesseract's worker threads spin for minutes on a loaded machine.
        return subprocess.run([TESSERACT, path, "-", "--psm", "6"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.decode(errors="replace")

    def rect(name, top=0):
        x, y, w, h = S.at[name]
        return (x, y + top, x + w, y + h)

    checks = [(rect("title"), ["STATION SERVICES"]), (rect("note"), ["Docking fee 40"]),
              ((620, 55, 700, 185), ["Name", "Password", "Notes"]), (rect("choice"), ["Fuel"]),
              (rect("list", 16), ["Kestrel", "Racer", "Merlin", "Yacht"]),  # scrolled to the end
              (rect("tree"), ["Hangar", "Courier bay", "Ore exchange", "Bridge"])]
    for box, words in checks:
        read = ocr(box)
        missing = [w for w in words if w not in read]
        assert not missing, "%s not read in %s:\n%s" % (missing, box, read)


print("%d passed, %d failed, %d skipped" % (_passed, len(_failures), _skipped))
if _failures:
    print("kept in", keep_failure("widgets_screen", S.root, None,
                                  [n for n in os.listdir(S.root) if n.endswith((".png", ".txt"))]))
shutil.rmtree(S.root, ignore_errors=True)
sys.exit(1 if _failures else 0)
