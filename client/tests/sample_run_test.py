#!/usr/bin/python3
"""The sample program folder as a new player meets it.

The sample data script runs from a clean copy of its sources into a build-like folder (its
tools taken from that folder); the program then starts there under a virtual X server of its
own with glcore4 (and zrgl for the intro bar): the intro bar during the game logo, the login
dialog (read with tesseract) on its starry sky, SIGTERM and SIGINT at the login, a first start without
config.ini, a login that gets no answer and is cancelled, the focus ring of the focused button,
a demo's screen transitions and a fast-forwarded playback against a normal one, and the set-up
messages (an unknown VideoDriver, no X display, no renderer plug-in, a folder that cannot be
written).
Every wait has a deadline and ends on what it waits for: a log line, a window, a screenshot.

usage: sample_run_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER
"""
import contextlib
import hashlib
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER = [os.path.abspath(a) for a in sys.argv[1:6]]

from programrun import XVFB, case, finish, start_xvfb

HAVE_TOOLS = all(shutil.which(t) for t in ("import", "convert", "tesseract", "xdotool", "Xvfb"))
WORK = tempfile.mkdtemp(prefix="kestrune-sample-")


def tree_digest(root):
    out = {}
    for d, _, files in os.walk(root):
        for f in files:
            p = os.path.join(d, f)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, root)] = hashlib.sha256(fh.read()).hexdigest()
    return out


def build_like(name, tools=True):
    """A folder laid out like a build folder: the two tools where a build puts them."""
    out = os.path.join(WORK, name)
    os.makedirs(out)
    if tools:
        for tool, path in (("tlbtool", TLBTOOL), ("modelwriter", MODELWRITER)):
            os.makedirs(os.path.join(out, "tools", tool))
            os.symlink(path, os.path.join(out, "tools", tool, tool))
    return out


def source_copy():
    tree = os.path.join(WORK, "tree")
    if not os.path.isdir(tree):
        shutil.copytree(os.path.join(SOURCE, "data"), os.path.join(tree, "data"),
                        ignore=shutil.ignore_patterns("src", "__pycache__"))
        # The script's own tools that run from the source (the collision-mesh writer).
        shutil.copytree(os.path.join(SOURCE, "tools", "obbwriter"), os.path.join(tree, "tools", "obbwriter"),
                        ignore=shutil.ignore_patterns("__pycache__", "tests"))
    return tree


def make_sample(out, env=None):
    e = {k: v for k, v in os.environ.items() if k not in ("TLBTOOL", "MODELWRITER")}
    e.update(env or {})
    return subprocess.run([os.path.join(source_copy(), "data", "make_sample_data.sh"), out], cwd=WORK, env=e,
                          capture_output=True, text=True)


_program = None


def program_folder():
    """The sample folder with the program and its plug-ins: made once, copied per case."""
    global _program
    if _program is None:
        _program = build_like("program")
        r = make_sample(_program)
        assert r.returncode == 0, r.stderr
        shutil.copy2(KESTRUNE, os.path.join(_program, "kestrune"))
        os.mkdir(os.path.join(_program, "drivers"))
        for so in ("glcore4.so", "zrgl.so", "macsound.so"):
            if os.path.exists(os.path.join(DRIVERS, so)):
                shutil.copy2(os.path.join(DRIVERS, so), os.path.join(_program, "drivers", so))
    root = tempfile.mkdtemp(prefix="run-", dir=WORK)
    os.rmdir(root)
    shutil.copytree(_program, root, symlinks=True)
    return root


def set_key(root, section, key, value):
    path = os.path.join(root, "config.ini")
    text = open(path).read()
    if re.search(r"^%s=.*$" % re.escape(key), text, re.M):
        text = re.sub(r"^%s=.*$" % re.escape(key), "%s=%s" % (key, value), text, flags=re.M)
    else:
        text = text.replace("[%s]\n" % section, "[%s]\n%s=%s\n" % (section, key, value), 1)
    open(path, "w").write(text)


def testbed_folder(name, script):
    """A program folder whose single-threaded game runs the test bed's tb/NAME.lua."""
    root = program_folder()
    set_key(root, "Kestrune", "multithreaded", "0")
    with open(os.path.join(root, "config.ini"), "a") as f:
        f.write("\n[Testbed]\nfile=tb/%s.lua\n" % name)
    os.makedirs(os.path.join(root, "tb"), exist_ok=True)
    with open(os.path.join(root, "tb", name + ".lua"), "w") as f:
        f.write(script)
    return root


def log_of(root):
    path = os.path.join(root, "errors.log")
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def wait_for(what, check, deadline):
    """Polls check() until it answers something true or the deadline (seconds) passes."""
    end = time.monotonic() + deadline
    while True:
        got = check()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError("no %s within %d s" % (what, deadline))
        time.sleep(0.1)


class Running:
    """The program under its own X server; started from another directory."""

    def __init__(self, root, args=(), env=None, display=True):
        self.root = root
        self.xvfb, self.display = start_xvfb() if display else (None, None)
        e = dict(os.environ)
        e.update({"LIBGL_ALWAYS_SOFTWARE": "1", "SDL_AUDIODRIVER": "disk",
                  "SDL_DISKAUDIOFILE": os.path.join(root, "audio.raw")})
        e["ASAN_OPTIONS"] = (e.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        e.pop("DISPLAY", None)
        if self.display:
            e["DISPLAY"] = self.display
        e.update(env or {})
        self.env = e
        self.p = subprocess.Popen([os.path.join(root, "kestrune")] + list(args), cwd="/", env=e,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def log(self):
        return log_of(self.root)

    def wait_log(self, pattern, deadline=240):
        return wait_for("log line /%s/" % pattern, lambda: re.search(pattern, self.log(), re.M), deadline)

    def shot(self, name):
        path = os.path.join(self.root, name)
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       capture_output=True)
        return path

    def text(self, name):
        """The screen read by tesseract, twice: the light text on the grey dialog as dark on
        white, then the dark button titles (both scaled up: the interface font is small)."""
        return self.read(self.shot(name))

    def read(self, path):
        """A screenshot taken before, read as text() reads the screen."""
        out = ""
        for i, steps in enumerate((["-threshold", "75%", "-negate"], [])):
            big = "%s.%d.png" % (path, i)
            subprocess.run(["convert", path, "-colorspace", "gray"] + steps + ["-resize", "300%", big], check=True)
            out += subprocess.run(["tesseract", big, "-", "--psm", "11"], capture_output=True, text=True,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout
        return out

    def wait_text(self, words, deadline=240):
        found = []

        def seen():
            t = self.text("screen.png")
            found[:] = [t]
            return all(w.lower() in t.lower() for w in words)
        try:
            return wait_for("screen text %s" % words, seen, deadline)
        except AssertionError:
            raise AssertionError("screen never read %s within %d s; last: %r\n%s" % (
                words, deadline, found[:1], self.log()[-2000:]))

    def window(self):
        r = subprocess.run(["xdotool", "search", "--name", "^Kestrune$"], capture_output=True, text=True,
                           env=dict(self.env, DISPLAY=self.display))
        return r.stdout.split()[0] if r.stdout.split() else None

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "60"] + list(keys), check=True,
                       env=dict(self.env, DISPLAY=self.display))

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True,
                       env=dict(self.env, DISPLAY=self.display))

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "60", text], check=True, env=dict(self.env, DISPLAY=self.display))

    def end(self, timeout=600):
        # An upper bound for a loaded machine: a demo plays on the real clock.
        try:
            out, err = self.p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.p.kill()
            out, err = self.p.communicate()
            raise AssertionError("the program did not end within %d s\n%s" % (timeout, self.log()[-2000:]))
        finally:
            if self.xvfb:
                self.xvfb.terminate()
                self.xvfb.wait()
        self.stderr = err.decode(errors="replace")
        return self.p.returncode

    def kill(self):
        if self.p.poll() is None:
            self.p.kill()
        self.end()


@contextlib.contextmanager
def started(root, args=(), **kw):
    """The program running for the block; killed when the block did not end it."""
    run = Running(root, args, **kw)
    try:
        yield run
    finally:
        if run.p.poll() is None:
            run.kill()


def quit_by_sigterm(run):
    run.p.send_signal(signal.SIGTERM)
    code = run.end()
    assert code == 0, "exit %d after SIGTERM\n%s" % (code, run.log()[-2000:])


def signal_pending(pid, sig):
    """Whether the signal waits for delivery to the process (its shared pending set, read
    from /proc; a process gone has none)."""
    try:
        status = open("/proc/%d/status" % pid).read()
    except OSError:
        return False
    m = re.search(r"^ShdPnd:\s*([0-9a-f]+)$", status, re.M)
    return bool(m and int(m.group(1), 16) & (1 << (int(sig) - 1)))


def _readable(s):
    import select
    return bool(select.select([s], [], [], 0)[0])


def at_login(run):
    """Waits for the login dialog: the sample's line, the window, and its words on screen."""
    run.wait_log(r"^sample: (START|STARTDEMOMODE\w*)$")
    wait_for("the window", run.window, 30)
    run.wait_text(["Name", "Password"])


@case("the sample data script writes only below its folder, takes the tools from there, and packs the shuttle")
def _():
    tree = source_copy()
    before = tree_digest(tree)
    out = build_like("made")
    r = make_sample(out)
    assert r.returncode == 0, r.stderr
    assert tree_digest(tree) == before, "the source copy changed"
    listing = subprocess.run([TLBTOOL, "list", os.path.join(out, "media.tlb")], capture_output=True, text=True,
                             check=True).stdout
    for name in ("hxm/shuttle.dfs", "kr/kr.lua", "images/station/progressbar.png"):
        assert name in listing, listing
    assert not os.path.exists(os.path.join(out, ".sample-src")), "the staging folder stays"
    # Without the tools in that folder (and no variables): the script names the missing one
    # and makes no archive.
    bare = build_like("bare", tools=False)
    r = make_sample(bare)
    assert r.returncode != 0 and "no tlbtool at %s/tools/tlbtool/tlbtool" % bare in r.stderr, r.stderr
    assert not os.path.exists(os.path.join(bare, "media.tlb"))
    half = build_like("half", tools=False)
    r = make_sample(half, {"TLBTOOL": TLBTOOL})
    assert r.returncode != 0 and "no modelwriter at %s/tools/modelwriter/modelwriter" % half in r.stderr, r.stderr
    assert not os.path.exists(os.path.join(half, "media.tlb"))
    assert tree_digest(tree) == before


def need_gl():
    if not HAVE_TOOLS:
        return "ImageMagick, tesseract, xdotool or Xvfb missing"
    if not os.path.exists(os.path.join(DRIVERS, "glcore4.so")):
        return "glcore4.so missing"
    return None


def bar_mean(path, rect):
    x, y, w, h = rect
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-format",
                          "%[fx:mean]", "info:"], capture_output=True, text=True, check=True).stdout
    return float(out)


@case("the intro's game logo carries the progress bar below it (glcore4 and zrgl, real time; the headset's panel)")
def _():
    why = need_gl()
    if why:
        return why
    for driver in ("OpenGL 4 ZRGL driver", "OpenGL Reference ZRGL driver"):
        if driver.startswith("OpenGL Ref") and not os.path.exists(os.path.join(DRIVERS, "zrgl.so")):
            continue
        root = program_folder()
        set_key(root, "Kestrune", "VideoDriver", driver)
        # 1280 x 720 (the server's screen): a 1024 x 512 logo at its size, centred; the bar
        # 780 x 38.4 right below it, at (250, 616).
        with started(root) as run:
            run.wait_log(r"^sample: START$")
            shots = []

            def bar_seen():
                path = run.shot("intro%03d.png" % len(shots))
                shots.append(path)
                inside = bar_mean(path, (260, 620, 760, 30))
                below = bar_mean(path, (260, 660, 760, 40))
                return inside > 0.02 and below == 0.0
            wait_for("the bar under the logo (%s)" % driver, bar_seen, 60)
            at_login(run)
            quit_by_sigterm(run)
        shutil.rmtree(root)
    # The simulated headset: the cards and the bar are laid out for the 800 x 500 interface
    # on the panel in front of the viewer, which fills the window: the bar 338.5 x 22.2 of
    # those pixels below the logo (711 x 356 at (44, 72)), some 1.08 screen pixels each.
    root = program_folder()
    set_key(root, "Kestrune", "fakevrmode", "1")
    with started(root) as run:
        run.wait_log(r"^sample: START$")
        shots = []

        def vr_bar_seen():
            path = run.shot("vr%03d.png" % len(shots))
            shots.append(path)
            return (bar_mean(path, (470, 559, 340, 14)) > 0.02 and bar_mean(path, (470, 600, 340, 40)) == 0.0
                    and bar_mean(path, (260, 620, 760, 30)) == 0.0)
        wait_for("the bar under the logo on the headset's panel", vr_bar_seen, 60)
        quit_by_sigterm(run)
    shutil.rmtree(root)


@case("SIGTERM and SIGINT at the login dialog end the program with status 0 and config.ini written")
def _():
    why = need_gl()
    if why:
        return why
    for sig in (signal.SIGTERM, signal.SIGINT):
        root = program_folder()
        with started(root, ["-t", "16"]) as run:
            at_login(run)
            assert "VideoDriver=" not in open(os.path.join(root, "config.ini")).read()
            run.p.send_signal(sig)
            began = time.monotonic()
            code = run.end(timeout=120)
            assert code == 0, "signal %d: exit %d\n%s" % (sig, code, run.log()[-2000:])
            assert time.monotonic() - began < 120
            assert "VideoDriver=OpenGL 4 ZRGL driver" in open(os.path.join(root, "config.ini")).read()
            assert "sample: " in run.log() and "Ending game thread." in run.log(), run.log()[-1500:]
        shutil.rmtree(root)
    # A second signal ends it at once, whatever the game does (here: still starting up).
    root = program_folder()
    with started(root) as run:
        run.wait_log(r"^archive returned")
        run.p.send_signal(signal.SIGINT)
        # The second one once the kernel has handed the first to the program's handler (two
        # pending at once would be one).
        wait_for("the first SIGINT taken", lambda: not signal_pending(run.p.pid, signal.SIGINT), 60)
        run.p.send_signal(signal.SIGINT)
        code = run.end(timeout=120)
        assert code == -signal.SIGINT, "exit %d" % code
    shutil.rmtree(root)


@case("a first start without config.ini reaches the login dialog (the tutorial's demo mode leads there)")
def _():
    why = need_gl()
    if why:
        return why
    root = program_folder()
    os.remove(os.path.join(root, "config.ini"))
    with started(root, ["-t", "16"]) as run:
        at_login(run)
        assert "sample: STARTDEMOMODETUTORIAL" in run.log(), run.log()[-1500:]
        quit_by_sigterm(run)
    shutil.rmtree(root)


def sky_pixels(path):
    """Counts of the login sky in a screenshot: star pixels (light grey, the stars' own
    colour) and pixels of the sky box's deep blue field (the empty screen is black)."""
    from PIL import Image
    img = Image.open(path).convert("RGB")
    stars = field = 0
    for r, g, b in img.getdata():
        if r > 90 and abs(r - g) < 12 and abs(g - b) < 12 and r < 250:
            stars += 1
        elif 20 < b < 120 and b > r + 8 and b > g + 8:
            field += 1
    return stars, field


def focus_ring(path):
    """The count and the mean x of the pixels of the sample buttons' amber focus ring (warm
    and saturated: not the blue sky, the grey dialog, the titles nor the yellow, red and
    green marks of a marked sky box)."""
    from PIL import Image
    img = Image.open(path).convert("RGB")
    w = img.width
    n = sx = 0
    for i, (r, g, b) in enumerate(img.getdata()):
        if r > 180 and 90 < g < r - 35 and b < 130 and r - b > 100:
            n += 1
            sx += i % w
    return n, (sx / n if n else None)


def marked_corners(path):
    """The centres (x, y) of the sky box's red, green and yellow corner marks in a screenshot
    (None for a colour not seen), from pixels of those saturated colours."""
    from PIL import Image
    img = Image.open(path).convert("RGB")
    w = img.width
    sums = {"red": [0, 0, 0], "green": [0, 0, 0], "yellow": [0, 0, 0]}
    for i, (r, g, b) in enumerate(img.getdata()):
        key = None
        if r > 180 and g < 90 and b < 90:
            key = "red"
        elif g > 160 and r < 90 and b < 110:
            key = "green"
        elif r > 180 and g > 160 and b < 90:
            key = "yellow"
        if key:
            s = sums[key]
            s[0] += i % w
            s[1] += i // w
            s[2] += 1
    return {k: (v[0] / v[2], v[1] / v[2]) if v[2] > 400 else None for k, v in sums.items()}


def marked_sky_archive(root):
    """Puts media2.tlb into the program folder: the login's sky box faces ("SampleSkybox01",
    textures/sampleskybox01_*.dds) again, each a plain deep blue field with a small marked
    colour in each corner (red top left, green top right, blue bottom left, yellow bottom
    right), so a picture shows which face lies where and which way up. A later archive's
    entries replace the earlier ones of the same name."""
    from PIL import Image, ImageDraw
    stage = tempfile.mkdtemp(prefix="sky-", dir=WORK)
    try:
        os.mkdir(os.path.join(stage, "textures"))
        size, m = 256, 16
        corners = ((255, 40, 40), (40, 220, 60), (60, 90, 255), (240, 220, 40))
        names = []
        for face in ("up", "dn", "ft", "rt", "bk", "lf"):
            img = Image.new("RGB", (size, size), (16, 18, 42))
            draw = ImageDraw.Draw(img)
            for (x0, y0), c in zip(((0, 0), (size - m, 0), (0, size - m), (size - m, size - m)), corners):
                draw.rectangle([x0, y0, x0 + m - 1, y0 + m - 1], fill=c)
            png = os.path.join(stage, "textures", "sampleskybox01_%s.png" % face)
            img.save(png)
            name = "textures/sampleskybox01_%s.dds" % face
            subprocess.run(["convert", png, "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0",
                            os.path.join(stage, name)], check=True)
            names.append(name)
        subprocess.run([TLBTOOL, "create", os.path.join(root, "media2.tlb"), "--method", "stored"] + names,
                       cwd=stage, check=True, capture_output=True)
    finally:
        shutil.rmtree(stage)


@case("the login dialog sits on a starry sky: stars and the plain sky box around it, no marks, the dialog still read")
def _():
    why = need_gl()
    if why:
        return why
    root = program_folder()
    # On the fixed time step: the intro cards before the login go by on the game clock.
    with started(root, ["-t", "16"]) as run:
        at_login(run)
        seen = []

        def sky_seen():
            path = run.shot("sky%03d.png" % len(seen))
            stars, field = sky_pixels(path)
            seen.append((stars, field))
            return stars > 200 and field > 1280 * 720 // 2
        try:
            wait_for("the starry sky", sky_seen, 60)
        except AssertionError:
            raise AssertionError("no starry sky; star and field pixels: %s" % seen[-3:])
        # The shipped sky box carries no marks: no patch of their saturated colours anywhere.
        marks = marked_corners(run.shot("sky%03d.png" % len(seen)))
        assert not any(marks.values()), "marks on the shipped login sky: %s" % marks
        run.wait_text(["Name", "Password"])
        quit_by_sigterm(run)
    shutil.rmtree(root)


@case("the login sky box's faces lie where the cube's directions put them (a marked sky box of the test's own)")
def _():
    why = need_gl()
    if why:
        return why
    root = program_folder()
    marked_sky_archive(root)
    # On the fixed time step: the intro cards before the login go by on the game clock.
    with started(root, ["-t", "16"]) as run:
        at_login(run)
        seen = []

        def marks_seen():
            marks = marked_corners(run.shot("sky%03d.png" % len(seen)))
            seen.append(marks)
            return all(marks.values())
        try:
            wait_for("the marked sky box", marks_seen, 60)
        except AssertionError:
            raise AssertionError("corner marks not all seen: %s" % seen[-3:])
        # The login looks along (0.28, 0.23, 0.93): into the corner of the +X, +Y and +Z
        # faces, which carry their red (top left), yellow (bottom right) and green (top right)
        # marks there: green on the +Z face to the left, red on the +X face to the right,
        # yellow on the +Y face above them, all in the upper right of the screen.
        marks = seen[-1]
        assert marks["green"][0] < marks["red"][0], marks
        assert marks["yellow"][1] < marks["green"][1] and marks["yellow"][1] < marks["red"][1], marks
        assert all(x > 640 and y < 360 for x, y in marks.values()), marks
        run.wait_text(["Name", "Password"])
        quit_by_sigterm(run)
    shutil.rmtree(root)


# The sample's own start (the login dialog at START) under the test bed, whose script has the
# program dump the screen ten frames after the login's "Logging in..." went up.
NO_ANSWER_LUA = r"""
local sampleOnIdle, seen, frames = OnIdle, nil, 0
function OnIdle(dt)
    if sampleOnIdle then sampleOnIdle(dt) end
    frames = frames + 1
    if not seen and login.result and login.result.TITLE == "Logging in..." then seen = frames end
    if seen and frames == seen + 10 then
        zrinterface.ZRProcessCommand("dump logging.png")
        print("tb: dumped logging.png")
    end
end
ProcessEvent("START")
Testbed.GameLoop()
"""


@case("a login that gets no answer: 'No answer from <server> yet' after 5 s, Cancel ends it; Escape asks 'Quit?';"
      " a click on the sky takes the keyboard from the fields")
def _():
    why = need_gl()
    if why:
        return why
    # A silent server: a bound UDP port on a loopback address of its own that never answers.
    silent = None
    for last in range(2, 250):
        address = "127.42.%d.%d" % (os.getpid() % 250, last)
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            s.bind((address, 21141))
            silent = s
            break
        except OSError:
            s.close()
    if not silent:
        return "no loopback address free for the silent server"
    root = testbed_folder("noanswer", NO_ANSWER_LUA)
    set_key(root, "Sample", "server", address)
    with silent, started(root, ["-t", "16"]) as run:
        at_login(run)
        run.type("pilot")
        run.keys("Tab")
        run.type("secret")
        run.keys("Return")
        run.wait_log(r"^sample: logging in as pilot$", 20)
        wait_for("the login datagram", lambda: silent.recvfrom(2048, socket.MSG_DONTWAIT) if _readable(silent) else None,
                 20)
        # "Logging in..." stands for 5 s of game time only: the script has the program dump the
        # screen while it does, and that file is read. (The Cancel button shown beside it is
        # pressed below.)
        run.wait_log(r"^tb: dumped logging\.png$", 120)
        assert "logging in" in run.read(os.path.join(root, "logging.png")).lower(), \
            "the screen dumped while the login was under way does not read 'Logging in'"
        run.wait_log(r"^sample: no answer from %s yet$" % re.escape(address), 30)
        # The address itself is in the log line above: the reader can take a digit of it for another.
        run.wait_text(["No answer from", "yet"], 60)
        # Cancel: the first button after "Log in" in the row of buttons.
        run.keys("Tab", "Tab", "space")
        run.wait_log(r"^sample: login cancelled$", 10)
        run.wait_text(["Login cancelled"], 60)
        assert "Newnection" not in run.log()
        # Escape asks first; Escape again stays.
        run.keys("Escape")
        run.wait_log(r"^sample: Quit\?$", 10)
        # (The dialog's "Stay" button, focused under its amber ring, reads poorly; the second
        # Escape below answers it.)
        run.wait_text(["Quit?"], 60)
        run.keys("Escape")
        run.wait_log(r"^sample: staying$", 10)
        # The name field has the keyboard again; a click on the sky takes it away: what is typed
        # then fills no field, and Enter presses "Log in" with the name as it was.
        run.click(60, 660)
        run.wait_log(r"^sample: keyboard left the fields$", 10)
        run.type("zz")
        run.keys("Return")
        wait_for("the second login", lambda: len(re.findall(r"^sample: logging in as", run.log(), re.M)) >= 2, 20)
        assert "sample: logging in as pilotzz" not in run.log(), "the click left the keyboard in the name field"
        quit_by_sigterm(run)
    shutil.rmtree(root)


@case("the login dialog's focused button wears the focus ring; it follows the focus")
def _():
    why = need_gl()
    if why:
        return why
    root = program_folder()
    with started(root, ["-t", "16"]) as run:
        at_login(run)
        # The name field has the keyboard and the pointer is over the sky: no ring.
        subprocess.run(["xdotool", "mousemove", "60", "660"], check=True, env=dict(run.env, DISPLAY=run.display))
        before, _x = focus_ring(run.shot("fields.png"))
        # A click on the sky gives the keyboard to "Log in", left in the row of buttons.
        run.click(60, 660)
        run.wait_log(r"^sample: keyboard left the fields$", 20)
        login = wait_for("the ring on Log in", lambda: (lambda r: r if r[0] > before + 150 else None)(
            focus_ring(run.shot("login.png"))), 60)
        # Tab: "Quit" (right of it; "Cancel" is hidden) takes the focus and the ring.
        run.keys("Tab")
        quit = wait_for("the ring on Quit", lambda: (lambda r: r if r[0] > before + 150 and r[1] > login[1] + 60
                                                     else None)(focus_ring(run.shot("quit.png"))), 60)
        print("focus ring: %d pixels with a field focused, %d at x %.0f on Log in, %d at x %.0f on Quit"
              % (before, login[0], login[1], quit[0], quit[1]))
        quit_by_sigterm(run)
    shutil.rmtree(root)


FADE_LUA = r"""
-- A grey dialog over the black scene, then a recorded (empty) demo played with its screen
-- transitions: the screen falls to black and comes back, at the start and at the end.
local d = iup.dialog{ iup.vbox{ iup.label{ title = "Backdrop" }, margin = "200x150" }, title = "Backdrop" }
d:show()
print("tb: dialog shown")
Game.StartRecording("fade.rec")
Game.StopRecording()
-- The playback starts once the test has seen the lit dialog (it writes the file "go"), so
-- that a loaded machine's slow screenshots cannot miss the screen before the fall to black.
local n, played = 0, nil
function OnIdle()
    n = n + 1
    if not played and n >= 40 then
        local go = io.open("go", "r")
        if go then
            go:close()
            played = n
            print("tb: playing")
            Game.StartPlayback("fade.rec", 2, false, 0, false)
            print("tb: started")
        end
    elseif played and n == played + 360 then
        print("tb: done")
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


@case("a demo's playback: the screen falls to black over its transitions and comes back")
def _():
    why = need_gl()
    if why:
        return why
    root = testbed_folder("fade", FADE_LUA)
    means = []
    shown = None
    with started(root, ["-t", "16"]) as run:
        wait_for("the window", run.window, 60)
        end = time.monotonic() + 90
        while not re.search(r"^tb: done$", run.log(), re.M) and time.monotonic() < end:
            path = run.shot("fade.png")
            means.append(bar_mean(path, (0, 0, 1280, 720)))
            # Two screenshots after the dialog was shown hold it: then the playback may start.
            if shown is None and re.search(r"^tb: dialog shown$", run.log(), re.M):
                shown = len(means)
            if shown is not None and len(means) >= shown + 2 and not os.path.exists(os.path.join(root, "go")):
                open(os.path.join(root, "go"), "w").close()
        assert run.end() == 0, run.log()[-2000:]
    lit = max(means)
    assert lit > 0, "nothing drawn: %s" % means
    # Lit (the dialog, over whatever sky the sample shows), then black, then lit again (the
    # demo's screens, or the dialog back): at least one sample far darker than the brightest
    # before it and the brightest after it.
    # Only the samples from the dialog on count (the intro cards fade too).
    assert shown is not None, run.log()[-2000:]
    after = means[shown:]
    dips = [i for i in range(1, len(after) - 1)
            if after[i] < 0.1 * min(max(after[:i]), max(after[i + 1:]))]
    assert dips, "no fall to black between lit screens: %s" % ["%.3f" % m for m in means]
    shutil.rmtree(root)


FAST_FORWARD_LUA = r"""
-- A recorded demo played twice: normally, then fast-forwarded by K frames of the fixed step.
-- 1.024 s: whole 64 ms fast-forward steps (the last step may run past a length that is not a
-- multiple of 64), and a single-precision value that truncates to 1024 ms.
-- The scene holds the sample ship drifting across the view; the recording's event records are
-- of a kind playback skips, written every 100 ms so that the demo lasts. At the same demo
-- time in both playbacks (and once later in the normal one) the program dumps the screen.
local K, J, STEP = 64, 40, 16
OManager.DefineEntity("object", "tb_mover", "StdObjectClass", "Generic",
    { MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", NoOG = "1" })
-- One light for the whole run (a playback's start does not take the scene's lights away).
zrinterface.AddDirectionalLight(gvector(-0.25, 0.7, -0.6))
local function view()
    zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))
end
view()
local mover = OE.CreateObject("tb_mover", { position = gvector(-9, 0, 30), velocity = gvector(6, 0, 0) })
OE.AddToWorld(mover, false)
Game.StartRecording("ff.rec")
Game.StopRecording()
local function u32(v)
    local b = {}
    for i = 1, 4 do b[i] = string.char(v % 256) v = math.floor(v / 256) end
    return table.concat(b)
end
local f = io.open("ff.rec", "rb")
local h = f:read(4)
f:close()
local start = h:byte(1) + h:byte(2) * 256 + h:byte(3) * 65536 + h:byte(4) * 16777216
f = io.open("ff.rec", "ab")
for t = 100, 20000, 100 do f:write(u32(2), u32(start + t), u32(99)) end
f:close()
print("tb: recorded from " .. start)

local function hold(name)
    zrinterface.ZRProcessCommand("dump " .. name .. ".png")
    print(string.format("tb: hold %s at %d", name, zrmisc.GetGameTime() - start))
end
local plan = {
    { ff = 0, holds = { [K + J] = "normal", [K + J + 30] = "later" } },
    { ff = K * STEP / 1000, holds = { [J] = "forwarded" } },
}
local phase, n, wait = 0, 0, 10
function OnIdle()
    n = n + 1
    if phase == 0 or (plan[phase] and n > K + J + 40) then
        if n < wait then return end
        phase = phase + 1
        n = 0
        local p = plan[phase]
        if not p then
            print("tb: done")
            Game.Quit()
            return
        end
        Game.StartPlayback("ff.rec", 0, true, p.ff, false)
        view()
        print("tb: playing " .. phase .. " fast-forward " .. p.ff)
        return
    end
    local name = plan[phase].holds[n]
    if name then hold(name) end
end
Testbed.GameLoop()
"""


@case("a fast-forwarded playback's frame equals the normal playback's at the same demo time")
def _():
    why = need_gl()
    if why:
        return why
    root = testbed_folder("fastforward", FAST_FORWARD_LUA)
    shots, times = {}, {}
    with started(root, ["-t", "16"]) as run:
        # (Upper bounds for a slow machine: the frames are counted on the game clock.)
        for name in ("normal", "later", "forwarded"):
            m = run.wait_log(r"^tb: hold %s at (-?\d+)$" % name, 300)
            times[name] = int(m.group(1))
            shots[name] = os.path.join(root, "%s.png" % name)
        run.wait_log(r"^tb: done$", 300)
        assert run.end() == 0, run.log()[-2000:]
    assert times["normal"] == times["forwarded"], times

    from PIL import Image, ImageChops

    def difference(a, b):
        d = ImageChops.difference(Image.open(shots[a]).convert("RGB"), Image.open(shots[b]).convert("RGB"))
        return sum(1 for p in d.getdata() if max(p) > 24)

    lit = sum(1 for p in Image.open(shots["normal"]).convert("RGB").getdata() if max(p) > 40)
    assert lit > 500, "the ship is not on the screen (%d lit pixels)" % lit
    same = difference("normal", "forwarded")
    moved = difference("normal", "later")
    print("frames at demo time %d: %d pixels differ (normal, fast-forwarded), %d after 30 more frames"
          % (times["normal"], same, moved))
    assert moved > 300, "the ship did not move between the normal frames: %d" % moved
    assert same * 20 < moved, "the fast-forwarded frame differs: %d pixels (moved: %d)" % (same, moved)
    shutil.rmtree(root)


@case("set-up messages: an unknown VideoDriver (logged, kept), no X display, no renderer plug-in, an unwritable folder")
def _():
    why = need_gl()
    if why:
        return why
    # An unknown driver name: one line naming it and the driver taken; the user's text stays.
    root = program_folder()
    set_key(root, "Kestrune", "VideoDriver", "Imaginary ZRGL driver")
    with started(root, ["-t", "16"]) as run:
        at_login(run)
        assert re.search(r'config\.ini: VideoDriver=Imaginary ZRGL driver names no driver in drivers/; using '
                         r'"OpenGL 4 ZRGL driver"\.', run.log()), run.log()[-2000:]
        quit_by_sigterm(run)
    assert "VideoDriver=Imaginary ZRGL driver" in open(os.path.join(root, "config.ini")).read()
    # No X display: the window layer says why before the fatal line.
    run = Running(root, ["-t", "16"], display=False)
    code = run.end()
    assert code == 255, code
    err = run.stderr
    assert re.search(r"^window layer: .*DISPLAY", err, re.M) and "Fatal Error: Couldn't open window." in err, err
    assert err.index("window layer:") < err.index("Fatal Error")
    # No renderer plug-in.
    shutil.rmtree(os.path.join(root, "drivers"))
    os.mkdir(os.path.join(root, "drivers"))
    run = Running(root, ["-t", "16"])
    code = run.end()
    assert code == 255, code
    assert "no renderer plug-in in drivers/\nFatal Error: Couldn't open window." in run.stderr, run.stderr
    # A folder that cannot be written: one line on standard error at the start.
    if os.geteuid() != 0:
        os.chmod(root, 0o555)
        try:
            run = Running(root, ["-t", "16"], display=False)
            run.end()
            assert run.stderr.startswith("cannot write errors.log in the program folder; settings will not be saved\n") \
                or run.stderr.startswith("cannot write in the program folder; settings will not be saved\n"), run.stderr
        finally:
            os.chmod(root, 0o755)
    shutil.rmtree(root)


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
