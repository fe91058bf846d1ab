#!/usr/bin/python3
"""A bump into another ship as a pilot meets it: the sample folder, the program under Xvfb on
a fixed time step (-t 16) with krpeer --scenario sample, the watching drone held still on the
ship's course, a little to its left (krpeer --watch-at, --watch-phase: on its circle it would go
round on krpeer's wall clock, a world that a loaded machine's slower frames would meet turned and
moved), xdotool at the keyboard.

1. W held from the start: the ship flies at full speed into the drone. A damage event or two
   reach krpeer, and the hull the ship reports afterwards is near what a model of the
   collision damage gives for that speed head on (the approach along the contact's normal,
   two thirds of it, 0.0005 times its cube summed over the axes' whole parts), not a wreck
   from a string of events.
2. W still held: the ship comes back under the keys, its positions in krpeer's log settle on
   a straight path along its heading at its desired speed.
Every wait is on a log line or a screenshot, with a generous limit.

usage: collision_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import case, finish, make_sample_folder, start_xvfb  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert", "tesseract")
WIDTH, HEIGHT = 1024, 768
# The drone's watch: straight ahead of the start, near enough for a short flight; the drone held
# at the -x side of its small circle, nose along the ship's course, its centre 3 m to the left of
# the ship's line: a blow half on.
WATCH = (0.0, 0.0, 160.0)
WATCH_PHASE = -90
HIT_POINTS = 100  # the sample ship's "HitPoints"
WORK = tempfile.mkdtemp(prefix="kestrune-collision-")


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def hull_level(hull, maximum=HIT_POINTS):
    """The status byte's hull level of a ship state."""
    if hull <= 0:
        return 0
    if hull >= maximum:
        return 31
    return hull * 30 // maximum + 1


def collision_damage(closing):
    """The damage of one collision at the given closing speed along one axis: the impact
    vector is two thirds of the approach, each component c becomes 0.0005 c^3, the amount is
    the sum of their whole parts; 5 or less does nothing."""
    c = closing * 2.0 / 3.0
    amount = int(abs(0.0005 * c ** 3))
    return 0 if amount <= 5 else amount


class StepFailed(AssertionError):
    pass


class Game:
    def __init__(self):
        self.root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, self.root)
        self.peer_log = os.path.join(self.root, "krpeer-scenario.log")
        self.peer_err = os.path.join(self.root, "krpeer.err")
        port_file = os.path.join(self.root, "krpeer.port")
        self.peer = subprocess.Popen([KRPEER, "--port-file", port_file, "--scenario", "sample", "--scenario-log",
                                      self.peer_log, "--max-ms", "900000",
                                      "--watch-at", "%g,%g,%g" % WATCH, "--watch-phase", str(WATCH_PHASE)],
                                     stdout=subprocess.DEVNULL, stderr=open(self.peer_err, "w"))
        end = time.monotonic() + 20
        while not read(port_file).endswith("\n"):
            assert self.peer.poll() is None, "krpeer ended at once: " + read(self.peer_err)
            assert time.monotonic() < end, "krpeer wrote no port file"
            time.sleep(0.05)
        port = int(read(port_file))
        config = read(os.path.join(self.root, "config.ini"))
        config = config.replace("[Kestrune]\n", "[Kestrune]\nVideoDriver=OpenGL 4 ZRGL driver\nmultithreaded=0\n", 1)
        config += "\n[Testbed]\nfile=tb/samplegame.lua\nserverport=%d\n" % port
        open(os.path.join(self.root, "config.ini"), "w").write(config)
        open(os.path.join(self.root, "tb", "samplegame.lua"), "w").write('ProcessEvent("START")\nTestbed.GameLoop()\n')
        self.xvfb, self.display = start_xvfb("%dx%dx24" % (WIDTH, HEIGHT))
        env = dict(os.environ, DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        self.game = subprocess.Popen([os.path.join(self.root, "kestrune"), "-t", "16"], cwd="/", env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.shots = ARTEFACTS
        os.makedirs(self.shots, exist_ok=True)
        self.step = "start"

    def log(self):
        return read(os.path.join(self.root, "errors.log"))

    def peer_lines(self):
        return read(self.peer_log).splitlines()

    def fail(self, why):
        shot = self.shot("failed-" + self.step)
        raise StepFailed("step %s: %s (screenshot %s)\n--- errors.log\n%s\n--- krpeer\n%s" % (
            self.step, why, shot, self.log()[-3000:], "\n".join(self.peer_lines()[-40:])))

    def wait(self, what, check, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            got = check()
            if got:
                return got
            if self.game.poll() is not None:
                self.fail("the program ended (status %s) waiting for %s" % (self.game.returncode, what))
            time.sleep(0.1)
        self.fail("no %s within %d s" % (what, timeout))

    def wait_log(self, pattern, timeout=180):
        return self.wait("log line /%s/" % pattern, lambda: re.search(pattern, self.log(), re.M), timeout)

    def wait_peer(self, pattern, timeout=180):
        return self.wait("krpeer line /%s/" % pattern,
                         lambda: [l for l in self.peer_lines() if re.search(pattern, l)], timeout)

    def shot(self, name):
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], capture_output=True)
        return path

    def xdo(self, *args):
        subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def states(self):
        """The player's ship's states at krpeer, in order: (position, velocity, hull level)."""
        out = []
        for l in self.peer_lines():
            m = re.search(r" recv (?:add|update) object=1:1 .*pos=(\S+),(\S+),(\S+) vel=(\S+),(\S+),(\S+) "
                          r"ship=\w+ hull=(\d+)", l)
            if m:
                v = [float(x) for x in m.groups()]
                out.append((tuple(v[0:3]), tuple(v[3:6]), int(v[6])))
        return out

    def damage_events(self):
        return [l for l in self.peer_lines() if re.search(r" recv event target=80000000 GETYPE=7\b", l)]

    def close(self):
        for p in (self.game, self.peer):
            if p.poll() is None:
                p.kill()
                p.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        for f in ("errors.log", "krpeer-scenario.log", "krpeer.err"):
            if os.path.exists(os.path.join(self.root, f)):
                shutil.copy2(os.path.join(self.root, f), os.path.join(self.shots, f))


def login_dialog_shown(g):
    """Whether tesseract reads the login dialog's field labels on the screen."""
    path = g.shot("login")
    big = os.path.join(WORK, "login-read.png")
    subprocess.run(["convert", path, "-colorspace", "gray", "-threshold", "55%", "-negate", "-resize", "300%", big],
                   check=True)
    text = subprocess.run(["tesseract", big, "-", "--psm", "11"], capture_output=True, text=True,
                          env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.upper()
    return "NAME" in text and "PASSWORD" in text


def log_in(g):
    g.step = "login"
    g.wait_log(r"^sample: START$")
    g.wait("the window", lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ".*"],
                                               env=dict(os.environ, DISPLAY=g.display), capture_output=True,
                                               text=True).stdout.split(), 120)
    g.wait("the login dialog", lambda: login_dialog_shown(g), 240)
    g.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
    g.xdo("type", "--delay", "60", "pilot")
    g.xdo("key", "Tab")
    g.xdo("type", "--delay", "60", "secret")
    g.xdo("key", "Return")
    g.wait_peer(r" recv login name=pilot$")
    g.wait_peer(r" send add object=2:3 type=27 drone ")
    g.wait_log(r"^sample: flying$")


def need():
    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        return "missing: " + ", ".join(missing)
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s" % KRPEER
    if not os.path.exists(os.path.join(DRIVERS, "glcore4.so")):
        return "no glcore4.so"


def straight(states):
    """The last eight states lie on a straight line along the ship's heading at more than 40
    units per second: their sideways spread from the line through the first and the last under
    half a unit, and past the drone."""
    if len(states) < 8:
        return False
    last = states[-8:]
    a, b = last[0][0], last[-1][0]
    d = [b[i] - a[i] for i in range(3)]
    n = math.sqrt(sum(x * x for x in d))
    if n < 1:
        return False
    u = [x / n for x in d]
    for p, v, _h in last:
        r = [p[i] - a[i] for i in range(3)]
        t = sum(r[i] * u[i] for i in range(3))
        off = math.sqrt(max(0.0, sum(r[i] * r[i] for i in range(3)) - t * t))
        if off > 0.5:
            return False
        speed = math.sqrt(sum(x * x for x in v))
        along = sum(v[i] * u[i] for i in range(3))
        if speed < 40 or along < 0.99 * speed:
            return False
    return True


@case("full speed into the watching drone: the damage of one blow, control again with W held")
def _():
    why = need()
    if why:
        return why
    g = Game()
    try:
        log_in(g)
        g.step = "1-bump"
        g.xdo("keydown", "w")
        try:
            g.wait("the damage event of the bump", g.damage_events, 1200)
            hit = len(g.states())
            before = [s for s in g.states() if s[0][2] < WATCH[2] - 20]
            speed = max(s[1][2] for s in before)
            print("speed before the bump %.1f" % speed)
            # The hull after the bump: a second and more of states.
            g.wait("states after the bump", lambda: len(g.states()) >= hit + 12, 900)
            g.step = "2-straight"
            # W still held: the ship flies on under control.
            g.wait("the ship past the drone on a straight path",
                   lambda: straight(g.states()[hit:]), 1200)
        finally:
            g.xdo("keyup", "w")
        states = g.states()
        events = g.damage_events()
        level = states[-1][2]
        want = hull_level(HIT_POINTS - collision_damage(speed))
        print("damage events %d, hull level %d, a model of one bump at %.1f gives %d" % (len(events), level, speed,
                                                                                         want))
        g.step = "1-bump"
        # The touch may take a step or two to part the ships (a corner first, then the face):
        # a damage event each, together no more than the one blow head on.
        if not 1 <= len(events) <= 3:
            g.fail("%d damage events for one bump:\n%s" % (len(events), "\n".join(events)))
        # Head on the blow costs the damage of the whole closing speed; a contact whose normal
        # stands off the line of flight costs that of the approach along it, less. Where the
        # touch lands as two contacts their costs add up, but never to the wreck one blow made
        # before.
        if not max(1, want // 2) <= level <= 30:
            g.fail("hull level %d after the bump at %.1f, the damage model gives %d head on" % (level, speed, want))
        g.xdo("key", "Escape")
        g.game.wait(timeout=120)
    finally:
        g.close()


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
