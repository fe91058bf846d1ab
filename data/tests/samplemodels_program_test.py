#!/usr/bin/python3
"""The sample sector's derelict and hulk, and the sample's shipped demo, as a player meets them:
the sample folder made by the sample data script (with krpeer, which writes the demo), the
program under Xvfb on the fixed time step (-t 16), krpeer --scenario sample on loopback.

1. Logged in (the test-bed script connects), krpeer sends the derelict (hxm/derelict.hxm, the
   old model format) and the hulk (hxm/hulk.dfs, the chunked format's older chunks with a
   progressive-mesh description and a sub-object); the scripts log both arriving, the model
   readers log no error for them (a model that cannot be read would be drawn as a white
   placeholder sphere), and the program's own screen dumps of the start view, taken with both,
   with the derelict hidden and with the hulk hidden too, show that each one drew pixels of
   its colours (the derelict's rust and orange, the hulk's green) on its side of the course.
2. The shipped demo tarn.rec is the one krpeer --write-demo writes; "kestrune -t 16 -d tarn.rec"
   plays it (the scripts log the derelict and the hulk arriving from its scene), logs the
   benchmark line, logs the demo ship's last position, which is the recorded flight's last
   position, and quits with status 0.
3. A flight recorded live: F9 (xdotool) starts recording, W speeds the ship up, the brakes (X)
   stop it (krpeer gets its states at rest) and some 5 s of game time later F9 stops the
   recording; "-d flight.rec" plays it back with its benchmark line and logs the demo ship's
   last position, which is the one krpeer last got from the flight.

Every wait is on a log line (krpeer's or the program's) with a generous limit. The dumps and
logs are kept in ARTEFACTS_DIR.

usage: samplemodels_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import (TB_COMMANDS_LUA, SampleGame, SamplePeer, case, finish, read_text as read, sample_copy, sample_env,  # noqa: E402
                        sample_missing, start_xvfb, temp_folder)
from samplesteps import flying_window  # noqa: E402

TOOLS = ("Xvfb",)
KEYS = ("Xvfb", "xdotool")
# The sample data script writes the demo with this krpeer.
os.environ["KRPEER"] = KRPEER

# Connects at once, then runs the test's commands (tbcmd.lua: an id line, then a chunk),
# answering each with "tb[<id>]: <ok> <result>".
TESTBED = TB_COMMANDS_LUA + r"""
local frames = 0
tbFrames = 0
local tbIdle = OnIdle
function OnIdle(dt)
	if tbIdle then tbIdle(dt) end
	frames = frames + 1
	tbFrames = frames
	if frames == 20 then zrnet.Connect("127.0.0.1", "Pilot", "") end
	if frames % 5 == 0 then tbTakeCommand() end
end
"""

WORK = tempfile.mkdtemp(prefix="kestrune-samplemodels-")


def need():
    return sample_missing(TOOLS, KRPEER)


def program_folder():
    """A fresh copy of the sample folder (made once)."""
    return sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)


class Game(SampleGame):
    def __init__(self, root, shots):
        self.peer_dir = temp_folder("kestrune-samplemodels-peer-")
        # The watching drone held still, so that only what the test hides changes the view.
        peer = SamplePeer(KRPEER, self.peer_dir, ["--max-ms", "3600000", "--watch-phase", "0"], log_name="scenario.log",
                          timeout=10)
        super().__init__(root, peer, shots, "samplemodels.lua", tb=TESTBED)

    def dump(self, name):
        """The program's own screen dump at a frame of the script's, kept as name.png."""
        pattern = r"screen dumped to (dump\d+\.png)"
        before = len(re.findall(pattern, self.log()))
        self.ask('zrinterface.ZRProcessCommand("dump") return true')
        made = self.wait("the dump of " + name, lambda: len(re.findall(pattern, self.log())) > before and
                         os.path.join(self.root, re.findall(pattern, self.log())[before]))
        self.wait("the file " + made, lambda: os.path.exists(made) and os.path.getsize(made) > 0)
        kept = os.path.join(self.shots, name + ".png")
        shutil.move(made, kept)
        return kept

    def close(self):
        super().close()
        shutil.rmtree(self.peer_dir, ignore_errors=True)


def drawn(shown, hidden, colour):
    """The pixels of the dump shown that the dump hidden (the same view with one object hidden)
    does not have and that are of the colour given, in the band of rows below the course (the
    circling drones, which move between the dumps, fly higher): their count and their mean x."""
    from PIL import Image
    a = Image.open(shown).convert("RGB")
    b = Image.open(hidden).convert("RGB").load()
    w, h = a.size
    pa = a.load()
    xs = [x for y in range(h // 3, h * 4 // 5) for x in range(w) if pa[x, y] != b[x, y] and colour(*pa[x, y])]
    return len(xs), (sum(xs) / float(len(xs)) if xs else -1)


def warm(r, g, b):
    """The derelict's rust and orange strips."""
    return r > g + 10 and r > b + 30


def green(r, g, b):
    """The hulk's green body and mast."""
    return g > r + 15 and g > b + 15


def Length(v):
    return sum(c * c for c in v) ** 0.5


def play(root, demo, artefacts):
    """The program of the sample folder run with "-t 16 -d demo" on a display of its own: its
    log (kept in ARTEFACTS_DIR/artefacts) once it has ended with status 0."""
    errors = os.path.join(root, "errors.log")
    if os.path.exists(errors):
        os.remove(errors)
    xvfb, display = start_xvfb("1024x768x24")
    try:
        p = subprocess.run([os.path.join(root, "kestrune"), "-t", "16", "-d", demo], cwd="/",
                           env=sample_env(display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=1200)
    finally:
        xvfb.terminate()
        xvfb.wait()
    log = read(errors)
    os.makedirs(os.path.join(ARTEFACTS, artefacts), exist_ok=True)
    open(os.path.join(ARTEFACTS, artefacts, "playback.log"), "w").write(log)
    assert p.returncode == 0, (p.returncode, log[-3000:])
    assert re.search(r"^sample: playing the demo$", log, re.M), log[-3000:]
    assert "lua error" not in log, log[-3000:]
    return log


@case("the derelict (old model format) and the hulk (progressive mesh, older chunks) load and show")
def _():
    why = need()
    if why:
        return why
    g = Game(program_folder(), os.path.join(ARTEFACTS, "models"))
    try:
        g.step = "login"
        g.wait_log(r"^sample: flying")
        g.step = "models"
        g.wait_peer(r" send add object=2:42 type=30 derelict ")
        g.wait_peer(r" send add object=2:43 type=31 hulk ")
        g.wait_log(r"^sample: Derelict added at -45,-15,160$")
        g.wait_log(r"^sample: Hulk added at 45,-15,160$")
        log = g.log()
        for bad in (r"^Error: .*(derelict|hulk)", r"description dropped", r"Couldn't find", r"Can't load",
                    r"object type sample_\w+ is"):
            if re.search(bad, log, re.M | re.I):
                g.fail("the log says /%s/" % bad)
        # The start view with both, then with the derelict hidden, then with the hulk hidden
        # too (the ship at rest at the start, the watching drone held still): what each one's
        # hiding takes away is that model, drawn in its colours on its side of the course.
        both = g.dump("both")
        g.ask("OE.GetObjectByID(2 * 65536 + 42):SetVisibility(0) return true")
        g.ask("return true")
        no_derelict = g.dump("no-derelict")
        g.ask("OE.GetObjectByID(2 * 65536 + 43):SetVisibility(0) return true")
        g.ask("return true")
        neither = g.dump("neither")
        n, x = drawn(both, no_derelict, warm)
        if n < 300 or not x < 512:
            g.fail("the derelict's pixels: %d, their mean x %.0f" % (n, x))
        n, x = drawn(no_derelict, neither, green)
        if n < 300 or not x > 512:
            g.fail("the hulk's pixels: %d, their mean x %.0f" % (n, x))
    finally:
        g.close()


@case("the shipped demo tarn.rec plays with its benchmark line and ends where its flight ended")
def _():
    why = need()
    if why:
        return why
    root = program_folder()
    shipped = os.path.join(root, "tarn.rec")
    assert os.path.exists(shipped), "the sample ships no tarn.rec"
    here = temp_folder("kestrune-samplemodels-demo-")
    written = os.path.join(here, "tarn.rec")
    out = subprocess.run([KRPEER, "--write-demo", written], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert open(written, "rb").read() == open(shipped, "rb").read(), "the shipped demo is not krpeer's"
    m = re.search(r"last position (\S+),(\S+),(\S+)$", out.stdout.strip())
    assert m, out.stdout
    last = [float(v) for v in m.groups()]

    log = play(root, "tarn.rec", "demo")
    assert re.search(r"^sample: playing the demo$", log, re.M), log[-3000:]
    # The demo's scene holds the derelict and the hulk.
    assert re.search(r"^sample: Derelict added at -45,-15,160$", log, re.M), log[-3000:]
    assert re.search(r"^sample: Hulk added at 45,-15,160$", log, re.M), log[-3000:]
    b = re.search(r'^"tarn\.rec"\t(\d+)\t16$', log, re.M)
    assert b, log[-3000:]
    at = re.search(r"^sample: demo ship at (\S+),(\S+),(\S+)$", log[b.end():], re.M)
    assert at, log[-3000:]
    got = [float(v) for v in at.groups()]
    assert max(abs(a - c) for a, c in zip(got, last)) < 0.5, ("the playback ends at", got, "the flight at", last)
    assert re.search(r"^sample: demo ended$", log[b.end():], re.M), log[-3000:]
    assert "lua error" not in log, log[-3000:]


@case("a flight recorded with F9 plays back to where the recorded ship came to rest")
def _():
    why = sample_missing(KEYS, KRPEER)
    if why:
        return why
    root = program_folder()
    g = Game(root, os.path.join(ARTEFACTS, "recorded"))
    try:
        flying_window(g, "login", r"^sample: flying")
        g.step = "record"
        g.xdo("key", "F9")
        g.wait_log(r"^sample: recording flight\.rec$")
        start = len(g.states())
        g.hold("w", lambda: len(g.states()) >= start + 3 and Length(g.states()[-1][1]) > 5, "the ship flying on")
        # The brakes held: the ship stops (krpeer gets its state at rest), and the recording
        # goes on some 5 s of game time more, longer than a remote ship takes to settle on a
        # state; then F9 stops it with the brakes still held.
        g.xdo("keydown", "x")
        try:
            g.wait("the ship at rest", lambda: len(g.states()) > start + 3 and Length(g.states()[-1][1]) < 0.05)
            frames = int(g.ask("return tbFrames"))
            g.wait("some 5 s of game time at rest", lambda: int(g.ask("return tbFrames")) > frames + 300)
            g.xdo("key", "F9")
            g.wait_log(r"^sample: recording stopped$")
        finally:
            g.xdo("keyup", "x")
        last = g.states()[-1][0]
        g.xdo("key", "Escape")
        g.wait("the program's end", lambda: g.game.poll() is not None)
        assert g.game.returncode == 0, g.game.returncode
    finally:
        g.close()
    if Length(last) < 5:
        raise AssertionError("the ship did not fly: it rests at %r" % (last,))
    log = play(root, "flight.rec", "recorded")
    b = re.search(r'^"flight\.rec"\t(\d+)\t16$', log, re.M)
    assert b, log[-3000:]
    at = re.search(r"^sample: demo ship at (\S+),(\S+),(\S+)$", log[b.end():], re.M)
    assert at, log[-3000:]
    got = [float(v) for v in at.groups()]
    # The played ship carries its last state's speed (below 0.05 m/s, the brakes' last creep)
    # over the some 5 s of the recording after it: a quarter of a metre at most.
    assert max(abs(a - c) for a, c in zip(got, last)) < 0.5, ("the playback ends at", got, "the flight at", last)
    assert re.search(r"^sample: demo ended$", log[b.end():], re.M), log[-3000:]


shutil.rmtree(WORK, ignore_errors=True)
finish()
