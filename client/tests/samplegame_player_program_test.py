#!/usr/bin/python3
"""The sample game as a new player meets it, case by case: each case has its own program folder
(a copy of the sample folder made by the sample data script), its own krpeer --scenario sample
and its own X display; the program runs with a fixed time step (-t 16), the keyboard is
xdotool's, and every wait is on a line of the program's log or of krpeer's scenario log (the
screen is read where only the screen can say it).

- a wrong password, then the right one, against one krpeer: the second login flies; the
  program quits, starts again and logs in once more to the same krpeer;
- the server lost while flying (krpeer stopped): the dialog says so, with "Log in" and
  "Quit"; "Log in" goes back to the login dialog;
- the laser's rounds counting down on the HUD strip, docked at Tarn Station: the ship at rest
  at krpeer while the dialog is up, and the rounds refilled;
- a drone's end (three hit reports sent by a test script): the explosion's flash on the screen.

usage: samplegame_player_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (SampleGame, SamplePeer, StepFailed, case, finish, read_text as read,  # noqa: E402
                        sample_copy, sample_missing)

TOOLS = ("Xvfb", "xdotool", "import", "convert", "tesseract")
WORK = tempfile.mkdtemp(prefix="kestrune-sampleplayer-")
PASSWORD = "letmein"
# The middle of the 1024x768 screen, where the dialogs open.
CENTRE = (212, 234, 600, 300)


def program_folder():
    """A copy of the sample folder (made once) for one run of the program."""
    return sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)


Failed = StepFailed


class Server(SamplePeer):
    """krpeer --scenario sample with the password, its scenario log in a folder of its own."""

    def __init__(self, folder):
        super().__init__(KRPEER, folder, ["--password", PASSWORD, "--max-ms", "3600000"])


class Game(SampleGame):
    """The program of a sample folder on a display of its own, aimed at the server."""

    timeout = 600

    def __init__(self, name, server, xvfb=None, tb="", audio=False):
        self.name, self.server = name, server
        root = program_folder()
        self.audio = os.path.join(root, "audio.raw")
        super().__init__(root, server, os.path.join(ARTEFACTS, name), "sampleplayer.lua", tb=tb,
                         audio=self.audio if audio else None, xvfb=xvfb, own_peer=False)

    def evidence(self):
        return "\n--- krpeer's standard error\n%s" % read(self.server.err)[-2000:]

    def log_in(self, password=PASSWORD, name="pilot", shown=1):
        """Waits for the login dialog (the shown-th time), types the name (when given) and the
        password and presses Enter."""
        self.step = "login"
        self.wait("the login dialog", lambda: len(re.findall(r"^sample: login shown$", self.log(), re.M)) >= shown)
        self.wait_window(600)
        self.type_login(name, password, 40)

    def quit(self):
        self.step = "quit"
        self.escape(600)
        if "lua error" in self.log():
            self.fail("a script error in errors.log")

    def close(self):
        super().close()
        shutil.rmtree(self.root, ignore_errors=True)


def need():
    return sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))


def server_folder(name):
    folder = os.path.join(WORK, name + "-server")
    os.mkdir(folder)
    return folder


def flying(g, count=1):
    g.wait("the ship flying", lambda: len(re.findall(r"^sample: flying$", g.log(), re.M)) >= count)


@contextlib.contextmanager
def flying_game(name, **options):
    """A krpeer of the case's own and the program (with the Game options given) logged in to it
    and flying: (the game, the server); both stopped at the end."""
    server = Server(server_folder(name))
    g = Game(name, server, **options)
    try:
        g.log_in()
        flying(g)
        yield g, server
    finally:
        g.close()
        server.stop()


@case("a wrong password, then the right one, against one krpeer; quit, start again, log in again")
def _():
    why = need()
    if why:
        return why
    server = Server(server_folder("retry"))
    g = Game("retry", server)
    try:
        g.log_in(password="wrong")
        g.step = "refused"
        g.wait_log(r"^sample: server says Wrong password\.$")
        if [l for l in server.lines() if " recv login " in l]:
            g.fail("krpeer logged a login for the wrong password")
        # The password field, emptied, has the keyboard: the right password typed.
        g.xdo("type", "--delay", "40", PASSWORD)
        g.xdo("key", "Return")
        g.step = "retried"
        g.wait_peer(r" recv login name=pilot$")
        flying(g)
        g.quit()
        g.wait_peer(r" recv disconnect ")
    finally:
        g.close()
    # The same krpeer takes the next session of a new start of the program.
    seen = len(server.lines())
    again = Game("retry-again", server)
    try:
        again.log_in()
        again.step = "second session"
        again.wait_peer(r" recv login name=pilot$", after=seen)
        again.wait_peer(r" recv event target=80000000 GETYPE=200 ship-request$", after=seen)
        flying(again)
        again.quit()
        if server.process.poll() is not None:
            again.fail("krpeer ended after the second session (status %s)" % server.process.returncode)
    finally:
        again.close()
        server.stop()


@case("the server lost while flying: the dialog says so with Log in and Quit; Log in shows the login again")
def _():
    why = need()
    if why:
        return why
    with flying_game("lost") as (g, server):
        g.step = "stopped"
        server.process.send_signal(signal.SIGTERM)
        server.process.wait(timeout=30)
        g.wait_log(r"^sample: server lost: The server is shutting down\.$")
        g.wait_text("lost", [r"CONNECTIONTOTHESERVERLOST", r"LOGIN", r"QUIT"], CENTRE)
        g.xdo("key", "Return")
        g.wait_log(r"^sample: logging in again$")
        g.wait("the login dialog again", lambda: len(re.findall(r"^sample: login shown$", g.log(), re.M)) >= 2)
        if "lua error" in g.log():
            g.fail("a script error in errors.log")


@case("the laser's rounds count down on the HUD; docked, the ship stays at rest and the rounds are refilled")
def _():
    why = need()
    if why:
        return why
    with flying_game("dock") as (g, server):
        g.step = "rounds"
        g.wait_log(r"^sample: ammunition 50$")
        g.hold("space", lambda: re.search(r"^sample: ammunition 4[0-5]$", g.log(), re.M), "rounds spent")
        g.wait_text("hud", [r"AMMO4\d"], (224, 0, 576, 48))
        g.step = "dock"
        g.hold("w", lambda: [l for l in server.lines() if " dock-request station=00020002" in l], "the dock request")
        g.wait_peer(r" send event GETYPE=206 item-state item=1003 ammo=50$")
        g.wait_log(r"^sample: docked at Tarn Station$")
        g.wait_log(r"^sample: ammunition 50$", after=g.log().index("sample: docked at"))
        # While the dialog is up: the HUD's speed is 0, and what krpeer hears of the ship from
        # the dock answer on stays at one place (a ship flying on sends its state as it goes).
        answer = [i for i, l in enumerate(server.lines()) if " dock-answer " in l][0]
        g.wait_text("docked-hud", [r"SPEED[0O](?!\d)"], (224, 0, 576, 48))
        g.wait("the docked ship's state at krpeer", lambda: g.positions(answer), 600)
        seen = len(server.lines())
        g.wait("krpeer's drone updates while docked", lambda: len(server.lines()) > seen + 12, 600)
        # The first may have left before the ship was held.
        still = g.positions(answer)[1:]
        if still and max(abs(a - b) for p in still for a, b in zip(p, still[0])) > 0.5:
            g.fail("the docked ship moves at krpeer: %s" % still)
        g.wait_text("hud", [r"AMMO50"], (224, 0, 576, 48))
        g.xdo("key", "Return")
        g.wait_log(r"^sample: launched at ")
        g.quit()


HITS_TB = r"""
-- Once the ship flies and the drones are there: three hit reports on the watching drone (2:3),
-- as three of the laser's bolts would send them, one every 30 frames.
local hitsIdle = OnIdle
local frames, sent = 0, 0
function OnIdle(dt)
    if hitsIdle then hitsIdle(dt) end
    if game and game.shipObject and game.names[2 * 65536 + 3] then frames = frames + 1 end
    if sent < 3 and frames >= 60 + 30 * sent then
        sent = sent + 1
        local e = EventBuffer()
        e:BeginWrite()
        e:PutUInt8(23, 2)
        e:PutUInt32(sent, 16)
        e:PutUInt16(2, 7)
        e:PutUInt16(3, 8)
        e:PutUInt16(40 + sent, 8)
        e:EndWrite()
        zrnet.SendGameEvent(e, 0x80000000)
        print("test: hit report " .. sent)
    end
end
"""


# Where the watching drone shows in the chase view, above and right of the ship's nose (the
# ship's white hull and its exhaust glow below it are left out).
DRONE_VIEW = (430, 150, 670, 340)


def bright_points(path):
    """The pixels at least 235 grey where the watching drone shows."""
    from PIL import Image
    return sum(1 for v in Image.open(path).convert("L").crop(DRONE_VIEW).getdata() if v >= 235)


@case("a drone's end: its explosion flashes over the scene")
def _():
    why = need()
    if why:
        return why
    with flying_game("flash", tb=HITS_TB) as (g, server):
        g.step = "before"
        g.wait_log(r"^test: hit report 2$")
        before = bright_points(g.shot("before"))
        g.step = "flash"
        g.wait_peer(r" send add object=2:\d+ type=29 explosion pos=")
        # The flash fades within 1.2 s of game time: shots until one shows it.
        best = 0
        for i in range(40):
            best = max(best, bright_points(g.shot("flash-%02d" % i)))
            if best > before + 150:
                break
            if [l for l in server.lines() if l.endswith(" explosion") and " send remove " in l]:
                break
        if best <= before + 150:
            g.fail("no flash: %d bright pixels at most, %d before" % (best, before))
        g.quit()


@case("a selected drone: the HUD strip gives its distance")
def _():
    why = need()
    if why:
        return why
    with flying_game("target") as (g, server):
        g.wait_log(r"^sample: ObjectAdd 2:5 ")
        g.step = "select"
        # The cycle takes the station, the drones and the power-up in the order they lie ahead,
        # then none: more presses than there are targets.
        g.select_target("Drone 1", 16, "the watching drone")
        # Some 400 m ahead (tesseract may read the 1 of "Drone 1" as l or I). A remote drone
        # has no hull figures for the scripts (its damage block is the owner's), so no HULL.
        g.wait_text("target", [r"TARGETDRONE\w(3|4)\d\dM"], (200, 0, 624, 30))
        g.quit()


AUDIO_FRAME, AUDIO_RATE = 8, 44100  # the disk audio: 32-bit float stereo


def audio_at(g):
    return (os.path.getsize(g.audio) // AUDIO_FRAME) / float(AUDIO_RATE) if os.path.exists(g.audio) else 0.0


def band_rms(g, start, length):
    """sox's RMS amplitude of the disk audio's left channel over [start, start + length) s in the
    band 600 Hz to 4 kHz."""
    r = subprocess.run(["sox", "-t", "raw", "-e", "floating-point", "-b", "32", "-r", str(AUDIO_RATE), "-c", "2",
                        g.audio, "-n", "trim", "%.3f" % start, "%.3f" % length, "remix", "1", "sinc", "600-4000",
                        "stat"], capture_output=True, text=True)
    m = re.search(r"RMS\s+amplitude:\s+([\d.]+)", r.stderr)
    if not m:
        g.fail("sox read no RMS: %s" % r.stderr[-300:])
    return float(m.group(1))


@case("the engine's sound rises with the thrust (W held) in the disk audio")
def _():
    why = need() or (not shutil.which("sox") and "no sox")
    if why:
        return why
    with flying_game("engine", audio=True) as (g, server):
        g.step = "idle"
        g.wait("a second of audio in flight", lambda: audio_at(g) > 0)
        start = audio_at(g)
        g.wait("the idle engine's audio", lambda: audio_at(g) > start + 1.6, 600)
        idle = band_rms(g, start + 0.3, 1.2)
        g.step = "thrust"
        seen = len(server.lines())
        g.xdo("keydown", "w")
        try:
            # Near its full speed (80): the engine's sound plays some four times faster.
            g.wait("the ship at speed", lambda: [p for p in g.positions(seen) if p[2] > 250], 900)
            mark = audio_at(g)
            g.wait("the audio at speed", lambda: audio_at(g) > mark + 1.4, 600)
        finally:
            g.xdo("keyup", "w")
        loud = band_rms(g, mark, 1.2)
        # Only the own engine is heard here: the sample's engine sound fades with the distance
        # over 100 m, so the drones' engines some 200-500 m away are silent. (At the default
        # distance scale they played as loud as the own, and on a loaded machine, whose game
        # clock runs behind krpeer's, its drones' dead reckoning raced them at well past their
        # full speed: their pitch, not the own thrust, filled the band.) The band at speed has
        # measured 7 to 12 times the band at rest, quiet and at load 40.
        if not (loud > 3 * idle and loud > 0.005):
            g.fail("the engine's band %.5f at speed, %.5f at rest" % (loud, idle))
        g.quit()


@case("the README's config.ini example is the file the sample data ships")
def _():
    readme = read(os.path.join(SOURCE, "README.md"))
    m = re.search(r"As the sample\s+data ships it:\n\n((?:    .*\n|\n)+?)\n(?! )", readme)
    assert m, "no config.ini example in the README"
    example = "\n".join(l[4:] for l in m.group(1).rstrip("\n").split("\n")) + "\n"
    root = program_folder()
    try:
        shipped = read(os.path.join(root, "config.ini"))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    assert example == shipped, "README:\n%s\nshipped:\n%s" % (example, shipped)


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
