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

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import SampleGame, SamplePeer, case, finish, make_sample_folder, sample_missing  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert", "tesseract")
WIDTH, HEIGHT = 1024, 768
# The drone's watch: straight ahead of the start, near enough for a short flight; the drone held
# at the -x side of its small circle, nose along the ship's course, its centre 3 m to the left of
# the ship's line: a blow half on.
WATCH = (0.0, 0.0, 160.0)
WATCH_PHASE = -90
HIT_POINTS = 100  # the sample ship's "HitPoints"
WORK = tempfile.mkdtemp(prefix="kestrune-collision-")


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


class Game(SampleGame):
    timeout = 600

    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "3600000",
                                         "--watch-at", "%g,%g,%g" % WATCH, "--watch-phase", str(WATCH_PHASE)])
        super().__init__(root, peer, ARTEFACTS, "samplegame.lua", screen="%dx%dx24" % (WIDTH, HEIGHT))

    def damage_events(self):
        return [l for l in self.peer_lines() if re.search(r" recv event target=80000000 GETYPE=7\b", l)]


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
    g.wait_window(120)
    g.wait("the login dialog", lambda: login_dialog_shown(g), 240)
    g.type_login("pilot", "secret", 60)
    g.wait_peer(r" recv login name=pilot$")
    g.wait_peer(r" send add object=2:3 type=27 drone ")
    g.wait_log(r"^sample: flying$")


def need():
    return sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))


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
