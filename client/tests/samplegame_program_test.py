#!/usr/bin/python3
"""The sample game end to end, as a player meets it: the sample folder made by the sample data
script, the program under Xvfb with SDL's disk audio, krpeer --scenario sample on loopback,
xdotool at the keyboard.

1. The name and password typed, Enter: krpeer logs the login and the ship request; the
   screenshot shows a starry sky (many small bright points on a dark field, counted) and
   tesseract reads the HUD's speed.
2. The accelerate key held: krpeer's log shows the player's positions moving forward, the HUD
   strip at the top reads the speed, the radar display at the bottom right shows the three
   drones' and the station's blips (the freighter and the storm's drone, the other ships
   there, hidden for that look). At the end of the flight T (RadarNext) pressed twice
   selects one target and then another: the scripts log each, the HUD names it.
3. On the way, stopped with the brakes, Space held at the drone that keeps watch ahead: krpeer logs the
   laser's weapon objects and the hits; the screen shows the bolt; the disk audio after the
   press holds the laser's sound (sox: its RMS above 1 kHz well above the music alone before);
   after three hits krpeer logs the drone's removal and the explosion, and the screen shows
   the explosion.
4. Flown on into Tarn Station's zone: krpeer logs the dock request, tesseract reads "Docked at
   Tarn Station", the dock chime is in the disk audio; Enter ("Launch") gives flight again: held keys move the ship on and the turn
   key changes its heading in krpeer's log.
5. Escape: status 0, krpeer logs the disconnect, errors.log holds no script error.
The first run uses glcore4; a second one zrgl for steps 1 and 5, whose screens are compared
with glcore4's (the dialogs and the HUD within the renderers' start-up tolerance, the scene by
its stars and sky). Every wait is on a condition
(a log line, the screen) with a generous limit. The screenshots of each step are kept in
ARTEFACTS_DIR (a failure names its step and keeps its screenshot).

usage: samplegame_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import TB_COMMANDS_LUA, SampleGame, SamplePeer, StepFailed, case, finish, sample_copy, sample_missing  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import", "convert", "tesseract", "sox")
RENDERERS = {"glcore4": "OpenGL 4 ZRGL driver", "zrgl": "OpenGL Reference ZRGL driver"}
WORK = tempfile.mkdtemp(prefix="kestrune-samplegame-")
# The middle of the 1024x768 screen, where the dock dialog opens; the HUD's strip at the top
# edge (speed and target).
CENTRE = (212, 304, 600, 160)
# The station menu that opens when docked, round the middle of the screen.
DOCK = (112, 160, 800, 450)
HUD = (224, 0, 576, 48)
# The strip itself, without the sky round it (where the sector's tumbling rocks differ between runs).
HUD_STRIP = (326, 0, 372, 24)
# The radar display: a 200x200 control at the bottom right corner.
RADAR = (824, 568, 200, 200)


def program_folder():
    """A copy of the sample folder (made once) for one run of the program."""
    return sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)


# The test's commands (see SampleGame.ask), read every fifth frame; the sample logs in
# through its own dialog as a player does.
TESTBED = TB_COMMANDS_LUA + r"""
local tbFrames = 0
local tbIdle = OnIdle
function OnIdle(dt)
	if tbIdle then tbIdle(dt) end
	tbFrames = tbFrames + 1
	if tbFrames % 5 == 0 then tbTakeCommand() end
end
"""
# The sector's ships besides the drones, red ship dots on the radar too: the freighter, which
# goes its slow way left of the route, and the storm's drone far to the left. Where the ship
# comes to rest (which varies with its mass and the machine's load) decides whether their
# dots meet at the display's left rim, so the drones' look hides them (see check_radar).
OTHER_SHIPS = (20, 40)


class Game(SampleGame):
    """krpeer --scenario sample and the program on a display of its own, with SDL's disk audio
    into audio.raw in its folder."""

    def __init__(self, renderer):
        self.renderer = renderer
        root = program_folder()
        peer = SamplePeer(KRPEER, root, ["--max-ms", "3600000"])
        super().__init__(root, peer, os.path.join(ARTEFACTS, renderer), "samplegame.lua", driver=RENDERERS[renderer],
                         tb=TESTBED, audio=os.path.join(root, "audio.raw"))


def star_blocks(path, bright=150):
    """Small bright points on a dark field: the 8x8 blocks (as block column and row) whose
    brightest pixel is above bright while most of the block stays dark; and the screen's
    median grey."""
    from PIL import Image
    img = Image.open(path).convert("L")
    w, h = img.size
    px = img.load()
    points = set()
    for by in range(0, h - 7, 8):
        for bx in range(0, w - 7, 8):
            block = sorted(px[x, y] for y in range(by, by + 8) for x in range(bx, bx + 8))
            if block[-1] > bright and block[32] < 70:
                points.add((bx // 8, by // 8))
    grey = sorted(img.getdata())
    return points, float(grey[len(grey) // 2])


def stars(path):
    """The number of star points (see star_blocks) and the screen's median grey."""
    points, median = star_blocks(path)
    return len(points), median


def stars_shared(a, b):
    """The share of a's bright star points that b shows as at least a dim point in the same
    block or next to it (the renderers filter the star sprites apart, one draws them dimmer)."""
    bright, _m = star_blocks(a)
    dim, _m = star_blocks(b, 90)
    found = sum(1 for (x, y) in bright if any((x + dx, y + dy) in dim for dx in (-1, 0, 1) for dy in (-1, 0, 1)))
    return found / max(1, len(bright))


def same_screens(a, b, region=None):
    """The pixels of two screenshots (or of a region of them) that differ by more than 3% in
    a channel, as ImageMagick's compare counts them (the tolerance of the renderers' start-up
    screen comparison)."""
    if region:
        crop = "%dx%d+%d+%d" % (region[2], region[3], region[0], region[1])
        a, b = a + "[%s]" % crop, b + "[%s]" % crop
    out = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", a, b, "null:"], capture_output=True, text=True)
    return float(out.stderr.split()[0])


def compare_renderers(g, pairs):
    """zrgl's screens against glcore4's (kept by the first case): the dialogs and the HUD strip
    agree pixel for pixel within the start-up comparison's tolerance (3% per channel, at most
    50 pixels); the scene behind them shows its stars at the same places (nine in ten of
    either's bright points at least dimly in the other) and the same darkness of the sky
    within 8 grey levels (the drones and the rocks move between the runs and the two
    renderers round their points apart, so the scene is compared by its stars)."""
    ref = os.path.join(ARTEFACTS, "glcore4")
    for mine, theirs, region in pairs:
        a, b = os.path.join(ref, theirs + ".png"), os.path.join(g.shots, mine + ".png")
        if not os.path.exists(a):
            return "no glcore4 screenshot %s to compare with" % theirs
        if region == "scene":
            (pa, ma), (pb, mb) = stars(a), stars(b)
            ab, ba = stars_shared(a, b), stars_shared(b, a)
            if not (pa > 50 and pb > 50 and ab >= 0.9 and ba >= 0.9 and abs(ma - mb) <= 8):
                g.fail("%s against glcore4's %s: %d/%d star points, %.2f/%.2f of them shared, median %.0f/%.0f"
                       % (mine, theirs, pb, pa, ba, ab, mb, ma))
        else:
            differing = same_screens(a, b, region)
            if differing > 50:
                g.fail("%s against glcore4's %s: %d pixels differ" % (mine, theirs, differing))
AUDIO_FRAME = 8  # the disk audio: 32-bit float stereo at 44100 Hz
AUDIO_RATE = 44100


def audio_at(g):
    """The disk audio's length so far, in seconds."""
    path = os.path.join(g.root, "audio.raw")
    return (os.path.getsize(path) // AUDIO_FRAME) / float(AUDIO_RATE) if os.path.exists(path) else 0.0


def audio_rms(g, start, length, band=("1000",)):
    """sox's RMS amplitude of the left channel of the disk audio over [start, start + length) s,
    in the band given (sox's sinc: by default above 1 kHz, the laser's sweep, where the sample's
    music, its low loop, leaves little)."""
    r = subprocess.run(["sox", "-t", "raw", "-e", "floating-point", "-b", "32", "-r", str(AUDIO_RATE), "-c", "2",
                        os.path.join(g.root, "audio.raw"), "-n", "trim", "%.3f" % max(0.0, start), "%.3f" % length,
                        "remix", "1", "sinc"] + list(band) + ["stat"], capture_output=True, text=True)
    m = re.search(r"RMS\s+amplitude:\s+([\d.]+)", r.stderr)
    if not m:
        g.fail("sox read no RMS from the disk audio: %s" % r.stderr[-500:])
    return float(m.group(1))


def sound_after(g, what, mark, length=1.5, band=("1000",), ends=False, search=None):
    """Whether the disk audio after mark (seconds) is well above the window before it (the
    music and the engine): waits until the writer has passed the window, then compares the two RMS
    values. A short sound (ends) is looked for over search seconds after the mark (length by
    default)."""
    search = search or length
    past = mark + (search + length + 0.7 if ends else length + 0.2)
    g.wait("the disk audio past the %s" % what, lambda: audio_at(g) > past, 600)
    before = audio_rms(g, mark - length, length, band)
    if ends:
        # A short sound (the chime) is over half a second after the window it is looked for
        # in: the quieter of the windows before and after that is what it stands out from.
        before = min(before, audio_rms(g, mark + search + 0.5, length, band))
    # The loudest quarter second after the mark: the audio plays in real time while a loaded
    # machine draws few frames, so the window holds fewer shots the slower the frames, but
    # each sound plays whole at its own level.
    after = max(audio_rms(g, mark + k * 0.25, 0.25, band) for k in range(int(search / 0.25)))
    # Three times: before a sound the flying ship's engine plays too, its hum above 1 kHz as
    # its pitch rises with the speed (a ship at full speed plays it four times faster than at
    # rest): the chime is looked for in a narrow band about its upper tone.
    if not (after > 3 * before and after > 0.01):
        g.fail("no %s in the disk audio: RMS %.5f after (its loudest quarter second), %.5f before" % (
            what, after, before))
    print("%s: RMS %.5f after (its loudest quarter second), %.5f before" % (what, after, before))


def bright_change(before, after, region):
    """Pixels of region (left, top, width, height) at least 80 grey levels brighter in the
    after screenshot than in the before one."""
    from PIL import Image, ImageChops
    box = (region[0], region[1], region[0] + region[2], region[1] + region[3])
    a = Image.open(before).convert("L").crop(box)
    b = Image.open(after).convert("L").crop(box)
    diff = ImageChops.subtract(b, a)
    return sum(1 for v in diff.getdata() if v >= 80)


# Where the view shows what lies ahead of the ship: the screen's middle, and the strip above
# the ship's nose in the chase view where a shot straight ahead flies towards the drone.
AHEAD = (256, 160, 512, 400)
BOLT = (482, 270, 100, 110)


def radar_blips(path):
    """The blips on the radar display: (red ship dots, white station squares), each counted as
    a patch of its colour's pixels, a gap of up to 3 pixels bridged (the station's outline
    drawn over a ship's dot cuts it in two); the disc, its rings and its cross are dim green
    on black."""
    from PIL import Image
    im = Image.open(path).convert("RGB").crop((RADAR[0], RADAR[1], RADAR[0] + RADAR[2], RADAR[1] + RADAR[3]))
    w, h = im.size
    px = im.load()
    kinds = {(x, y): ("red" if r > 150 and g < 90 and b < 90 else "white" if min(r, g, b) > 170 else None)
             for x in range(w) for y in range(h) for r, g, b in [px[x, y]]}
    counts, seen = {"red": 0, "white": 0}, set()
    for start, kind in kinds.items():
        if not kind or start in seen:
            continue
        patch, todo = 0, [start]
        seen.add(start)
        while todo:
            x, y = todo.pop()
            patch += 1
            for n in ((x + dx, y + dy) for dx in range(-3, 4) for dy in range(-3, 4)):
                if n not in seen and kinds.get(n) == kind:
                    seen.add(n)
                    todo.append(n)
        if patch >= 3:
            counts[kind] += 1
    return counts["red"], counts["white"]


def show_other_ships(g, shown):
    """The freighter and the storm's drone shown or hidden (a hidden object has no blip)."""
    for o in OTHER_SHIPS:
        if g.ask("local o = OE.GetObjectByID(2 * 65536 + %d) if not o then return false end o:SetVisibility(%d) "
                 "return true" % (o, 1 if shown else 0)) != "true":
            g.fail("no ship 2:%d to show or hide" % o)


def check_radar(g):
    """Step 2: the three drones (red player-ship dots, none selected yet) and Tarn Station
    (the white station square) on the radar display, the other ships hidden meanwhile. A
    drone that circles over the ship leaves the front display for a while: the look waits."""
    got = []

    def blips():
        got[:] = [radar_blips(g.shot("2-radar"))]
        return got[0] == (3, 1)
    show_other_ships(g, False)
    try:
        g.wait("blips of the three drones and the station on the radar", blips, 600)
    except StepFailed as e:
        raise StepFailed("%s; last seen (ship, station) blips: %s" % (e, got[:1]))
    show_other_ships(g, True)


def cycle_targets(g):
    """T (bound to RadarNext) pressed twice with the brakes held: each press selects the next
    target, which the scripts log and the HUD names; the second is another object."""
    g.step = "2-target"
    names = []
    g.xdo("keydown", "x")
    try:
        for press in (1, 2):
            seen = len(g.log())
            g.xdo("key", "t")
            picked = g.wait("target selected by T press %d" % press,
                            lambda: re.findall(r"^sample: target (.+)$", g.log()[seen:], re.M), 600)[-1]
            if not re.fullmatch(r"Tarn Station|Drone \d", picked) or picked in names:
                g.fail("T press %d selected %r after %s" % (press, picked, names))
            names.append(picked)
            # tesseract may misread the drone's digit; the log tells the drones apart.
            shown = "TARNSTATION" if picked == "Tarn Station" else r"DRONE\w"
            g.wait_text("2-target-%d" % press, ["TARGET" + shown], HUD)
    finally:
        g.xdo("keyup", "x")


def covered(path, region):
    """Whether a good part of region is plain black (a panel over the scene: the sky is never
    that dark)."""
    from PIL import Image
    box = (region[0], region[1], region[0] + region[2], region[1] + region[3])
    px = list(Image.open(path).convert("L").crop(box).getdata())
    return sum(1 for v in px if v < 8) > len(px) // 6


def player_speed(g):
    """The player's ship's forward speed in its last record at krpeer, or None."""
    speeds = [float(m.group(1)) for m in (re.search(r" recv (?:add|update) object=1:1 .*vel=\S+,\S+,(\S+)", l)
                                          for l in g.peer_lines()) if m]
    return speeds[-1] if speeds else None


def fire_at_drone(g):
    """Step 3, on the way to the station: the brakes (pressed by the caller, released here
    after the hits) held until the ship is at rest, then Space at the drone that keeps watch
    ahead on the ship's course."""
    g.step = "3-fire"
    try:
        g.wait("the ship at rest", lambda: abs(player_speed(g) or 99) < 1.0, 600)
        if not g.positions()[-1][2] < 300:
            g.fail("the ship is at z %.1f, past the reach short of the watching drone" % g.positions()[-1][2])
        # Step 2's radar check, now that the ship is at rest short of the drone ahead (at full
        # speed it would reach the drone while the screen is looked at).
        g.step = "2-radar"
        check_radar(g)
        g.step = "3-fire"
        # The watching drone lies a little off the course: selected (T until the HUD names
        # it), the laser aims itself at it.
        for _ in range(6):
            if re.search(r"^sample: target Drone 1$", g.log(), re.M):
                break
            mark = len(g.log())
            g.xdo("key", "t")
            g.wait("the next target", lambda: re.search(r"^sample: target ", g.log()[mark:], re.M), 600)
        if not re.search(r"^sample: target Drone 1$", g.log(), re.M):
            g.fail("T never selected the watching drone")
        before = g.shot("3-before")
        mark = audio_at(g)
        seen = len(g.peer_lines())
        # A short press first: a shot or two, and the screen while they fly (the drone's
        # explosion would cover the same middle of the screen).
        g.xdo("keydown", "space")
        try:
            g.wait("the laser's weapon objects at krpeer", lambda: [
                l for l in g.peer_lines()[seen:] if re.search(r" recv add object=1:\d+ type=21 weapon pos=", l)], 600)
            # The bolts fly straight ahead along the view: their streak lies between the
            # ship's nose and the drone, brighter than the same view at rest before. Shots are
            # taken while the key is held until one shows a bolt (a loaded machine may take
            # its screenshot between two bolts), up to the drone's end. Where a dialog covers
            # that strip (a black panel there) the screenshot is kept without the check.
            brighter, deadline = 0, time.monotonic() + 300
            while True:
                # The drone's end before the shot: its explosion would brighten the strip too.
                gone = [l for l in g.peer_lines() if " explosion pos=" in l]
                if gone:
                    break
                bolt = g.shot("3-bolt")
                brighter = bright_change(before, bolt, BOLT)
                if brighter >= 8 or covered(before, BOLT) or time.monotonic() > deadline:
                    break
        finally:
            g.xdo("keyup", "space")
        if covered(before, BOLT):
            print("step 3-fire: the strip ahead of the ship is covered, the bolt is not looked for")
        elif brighter < 8 or gone:
            g.fail("no bolt on the screen (%d brighter points)%s" % (
                brighter, ", and the drone had gone" if gone else ""))
        # Then Space held until the third hit (the first shots may all miss: a bolt that
        # left while the ship still settled), each a hit report of the player's bolt.
        g.hold("space", lambda: [l for l in g.peer_lines() if l.endswith(" drone 2:3 hit 3 of 3")],
               "three hits on the watching drone", 600)
        g.wait_peer(r" recv event target=80000000 GETYPE=23 hit time=\d+ victim=2:3 weapon=1:\d+$", 600)
    finally:
        g.xdo("keyup", "x")
    g.wait_peer(r" send remove object=2:3 drone destroyed$")
    g.wait_peer(r" send add object=2:\d+ type=29 explosion pos=")
    g.wait_log(r"^sample: ObjectRemove 2:3$")
    g.step = "3-explosion"
    g.wait("the explosion on the screen", lambda: bright_change(before, g.shot("3-explosion"), AHEAD) >= 200, 600)
    sound_after(g, "laser sound", mark)
    g.wait_peer(r" send remove object=2:\d+ explosion$", 600)


def log_in(g):
    g.step = "1-login"
    g.wait_log(r"^sample: START$")
    g.wait_window(600)
    g.wait_text("1-login-dialog", ["NAME", "PASSWORD"])
    # The dialog opens with the keyboard in the Name field; Tab goes to the password.
    g.type_login("pilot", "secret", 60)
    g.wait_peer(r" recv login name=pilot$")
    g.wait_peer(r" recv event target=80000000 GETYPE=200 ship-request$")
    g.wait_peer(r" send add object=2:5 type=27 drone ")
    g.wait_peer(r" recv add object=1:1 type=\d+ pos=0\.000,0\.000,0\.000 ")
    g.wait_log(r"^sample: flying$")
    if re.search(r"^sample: object type ", g.log(), re.M):
        g.fail("the sample object table's types differ from the server's")
    g.step = "1-flying"
    g.wait_text("1-hud", [r"SPEED[0O]", "TARGET"], HUD)
    points, median = stars(g.shot("1-sky"))
    if not (points >= 100 and median < 80):
        g.fail("%d star points, median grey %.0f" % (points, median))


def quit_game(g):
    g.step = "5-escape"
    g.shot("5-before-escape")
    g.escape(600)
    # krpeer serves on (the next login would start a new session): its log has the disconnect.
    g.wait_peer(r" recv disconnect ", 600)
    if "lua error" in g.log():
        g.fail("a script error in errors.log")


def need():
    return sample_missing(TOOLS, KRPEER)


@case("the sample game on glcore4: log in, fly forward, dock at Tarn Station, launch, turn, quit")
def _():
    why = need() or (not os.path.exists(os.path.join(DRIVERS, "glcore4.so")) and "no glcore4.so")
    if why:
        return why
    g = Game("glcore4")
    try:
        log_in(g)

        g.step = "2-forward"
        g.hold("w", lambda: len([p for p in g.positions() if p[2] > 60]) >= 2, "the ship moving forward")
        # The HUD at speed, taken at once; then the brakes on what krpeer reported, before the
        # screen is read: the ship flies on while tesseract reads, the slower the machine the
        # farther.
        at_speed = [g.shot("2-hud-%d" % n) for n in range(3)]
        g.xdo("keydown", "x")
        try:
            forward = g.positions()
            zs = [p[2] for p in forward]
            if not (all(b >= a for a, b in zip(zs, zs[1:])) and all(abs(p[0]) < 0.5 for p in forward)):
                g.fail("not straight ahead: %s" % forward)
            g.read_shots("2-hud", at_speed, [r"SPEED[1-9]\d"], HUD)
        except BaseException:
            g.xdo("keyup", "x")
            raise
        fire_at_drone(g)

        g.step = "4-dock"
        g.hold("w", lambda: [l for l in g.peer_lines() if " dock-request station=00020002" in l],
               "the dock request", 600)
        g.wait_peer(r" send event GETYPE=203 dock-answer docked=1 name=Tarn Station$")
        chime = audio_at(g)
        # tesseract reads "Docked" over the grey dialog as "Dacsked" now and then.
        g.wait_text("4-docked", [r"D\w{1,3}KEDATTARNSTATION", "LAUNCH"], DOCK)
        # The chime's upper tone is 1318.5 Hz. It plays in the frame that takes krpeer's answer:
        # on a loaded machine's slow frames, up to seconds after the answer went.
        sound_after(g, "dock chime", chime - 0.3, 0.8, ("-t", "30", "1250-1390"), ends=True, search=3.0)
        g.xdo("key", "Return")
        g.wait_peer(r" recv event target=80000000 GETYPE=204 launch-request$")
        g.wait_log(r"^sample: launched at ")

        g.step = "4-launched"
        start = len(g.positions())
        # The exit cinematic leaves the ship at full speed on a straight course, which its
        # dead reckoning covers without updates: slowing down shows it under control again.
        g.hold("s", lambda: len(g.positions()) >= start + 3 and g.positions()[-1][2] > g.positions()[start][2] + 20,
               "the ship flying again")
        g.step = "2-turn"
        before = g.positions()[-1]
        g.hold("w", lambda: g.positions()[-1][2] > before[2] + 20, "the ship speeding up again")
        before = g.positions()[-1]
        g.hold("Left", lambda: g.positions()[-1][0] < before[0] - 5, "the heading changing")
        g.shot("2-turned")
        cycle_targets(g)

        quit_game(g)
    finally:
        g.close()


@case("the sample game on zrgl: log in to the starry sector and its HUD, quit; the screens agree with glcore4's")
def _():
    why = need() or (not os.path.exists(os.path.join(DRIVERS, "zrgl.so")) and "no zrgl.so")
    if why:
        return why
    g = Game("zrgl")
    try:
        log_in(g)
        quit_game(g)
        # The same screens as glcore4's: the login dialog over the sky, the HUD strip and the
        # scene at the start of the flight and again before Escape (the ship still at rest).
        g.step = "1-5-renderers"
        return compare_renderers(g, [("1-login-dialog", "1-login-dialog", None), ("1-hud", "1-hud", HUD_STRIP),
                                     ("1-sky", "1-sky", "scene"), ("5-before-escape", "1-hud", HUD_STRIP),
                                     ("5-before-escape", "1-sky", "scene")])
    finally:
        g.close()


try:
    finish()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
