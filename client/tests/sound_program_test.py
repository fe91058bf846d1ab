#!/usr/bin/python3
"""The program's sound: kestrune with the sound plug-in macsound, its output going to SDL's
disk driver, started in real time under Xvfb; the menu music it plays at start-up must be in
the PCM that the disk driver wrote. A test-bed script plays a SoundEffect, pauses, resumes
and stops it with a fade; sox measures the segments, their pitch and the fade in the PCM.
Logged in to the loopback server krpeer, a controlled ship in the cockpit view carries the
listener: a looping tone beside it is louder in the channel of the camera's side it lies on,
and its pitch (numpy's FFT) follows the Doppler shift of the ship's velocity.

usage: sound_program_test.py KESTRUNE DRIVERS_DIR TESTRENDERER_SO [KRPEER]
"""
import array
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KESTRUNE, DRIVERS, TESTRENDERER = [os.path.abspath(a) for a in sys.argv[1:4]]
# The loopback game server (the listener case's login), beside the program's build.
KRPEER = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else ""

from programrun import INVENTORY_LUA, XVFB, case, finish, new_folder, start_krpeer, stop_processes, write_files

MACSOUND = os.path.join(DRIVERS, "macsound.so")
# The sample archive beside the program (the sample shuttle's mesh).
MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GLCORE4 = os.path.join(DRIVERS, "glcore4.so")
TOOLS = [shutil.which(t) for t in ("sox", "oggenc", "oggdec")]

KR_LUA = """
function ProcessEvent(e, extra) print("event " .. tostring(e)) end
function OnIdle(dt) end
"""


def floats(path):
    a = array.array("f")
    with open(path, "rb") as f:
        a.frombytes(f.read())
    return a


def first_above(samples, level, step=2):
    for i in range(0, len(samples), step):
        if abs(samples[i]) > level:
            return i // step
    return None


@case("the menu music plays at start-up through macsound into SDL's disk output")
def _():
    if not XVFB or not all(TOOLS) or not os.path.exists(MACSOUND):
        return "xvfb-run, sox, oggenc, oggdec or macsound.so missing"
    renderer = GLCORE4 if os.path.exists(GLCORE4) else TESTRENDERER
    root = new_folder(KESTRUNE, "kestrune-sound-", renderer)
    shutil.copy2(MACSOUND, os.path.join(root, "drivers", "macsound.so"))
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nAudioDriver=Mac sound driver\n",
                       "kr/kr.lua": KR_LUA})
    tmp = tempfile.mkdtemp(prefix="kestrune-music-")
    os.makedirs(os.path.join(root, "music"))
    wav = os.path.join(tmp, "menu.wav")
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", "4", "sine", "220",
                    "sine", "330", "vol", "0.35", "fade", "0.1", "4", "0.5"], check=True)
    ogg = os.path.join(root, "music", "menu.ogg")
    subprocess.run(["oggenc", "-Q", "-q", "3", "-o", ogg, wav], check=True)
    ref_raw = os.path.join(tmp, "ref.raw")
    subprocess.run(["oggdec", "-Q", "-R", "-o", ref_raw, ogg], check=True)
    ref16 = array.array("h")
    with open(ref_raw, "rb") as f:
        ref16.frombytes(f.read())
    ref = [s / 32768.0 for s in ref16]

    pcm_path = os.path.join(root, "out.raw")
    env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=pcm_path)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    # Real time (the music starts only then), killed once the music has had time to play:
    # the intro screens alone would take some 16 seconds.
    p = subprocess.Popen([XVFB, "-a", "-s", "-screen 0 1280x720x24", os.path.join(root, "kestrune")],
                         cwd="/", env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         start_new_session=True)
    # The music starts after the first intro screen: read the output as it grows until two
    # seconds of it have been written.
    deadline = time.time() + 60
    pcm = array.array("f")
    start = None
    while time.time() < deadline and p.poll() is None:
        time.sleep(0.5)
        if not os.path.exists(pcm_path):
            continue
        with open(pcm_path, "rb") as f:
            f.seek(len(pcm) * 4)
            data = f.read()
        old = len(pcm)
        pcm.frombytes(data[:len(data) // 8 * 8])
        if start is None:
            found = first_above(pcm[old:], 0.01)
            start = None if found is None else old // 2 + found
        if start is not None and len(pcm) // 2 > start + 44100 * 2 + 4410:
            break
    try:
        os.killpg(p.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    out = p.communicate(timeout=30)[0].decode(errors="replace")
    log = open(os.path.join(root, "errors.log"), errors="replace").read() \
        if os.path.exists(os.path.join(root, "errors.log")) else ""
    assert "Mac sound driver" in log + out, "the plug-in was not found:\n%s\n%s" % (log, out)
    assert "sound driver initialized." in log + out, "no start of the sound driver:\n%s\n%s" % (log, out)
    assert os.path.exists(pcm_path), "no disk output:\n%s\n%s" % (log, out)

    pcm = floats(pcm_path)
    a = start
    b = first_above(ref, 0.01)
    assert a is not None, "the disk output is silent (%d frames):\n%s" % (len(pcm) // 2, log)
    n = 44100 * 2  # two seconds of stereo frames
    assert len(pcm) >= 2 * (a + n), "only %d frames of output" % (len(pcm) // 2)
    best = None
    for lag in range(-3, 4):
        worst = 0.0
        for i in range(0, 2 * n, 7):
            j = 2 * (b + lag) + i
            if j < 0 or j >= len(ref):
                continue
            worst = max(worst, abs(pcm[2 * a + i] - ref[j]))
        best = worst if best is None else min(best, worst)
    assert best < 2e-3, "the output differs from the decoded music by up to %g" % best
    shutil.rmtree(root)
    shutil.rmtree(tmp)


def sox_stat(raw, start, length, channel=1):
    """sox's statistics of one channel (1 left, 2 right) of [start, start + length) seconds of
    the disk output (32-bit float stereo at 44100 Hz): {name: value}."""
    r = subprocess.run(["sox", "-t", "raw", "-e", "floating-point", "-b", "32", "-r", "44100", "-c", "2", raw,
                        "-n", "trim", "%.4f" % start, "%.4f" % length, "remix", str(channel), "stat"],
                       capture_output=True, text=True, check=True)
    out = {}
    for line in r.stderr.splitlines():
        m = re.match(r"^(.*?):\s+(-?[\d.]+)$", line.strip())
        if m:
            out[re.sub(r"\s+", " ", m.group(1))] = float(m.group(2))
    return out


def runs(samples, level, min_gap):
    """The [first, last] frame spans of the left channel above level, split where it stays
    at or below level for min_gap frames or more."""
    spans, start, last = [], None, None
    for i in range(0, len(samples), 2):
        if abs(samples[i]) > level:
            f = i // 2
            if start is None:
                start = f
            elif f - last > min_gap:
                spans.append((start, last))
                start = f
            last = f
    if start is not None:
        spans.append((start, last))
    return spans


# The script plays the sweep, pauses it after 0.6 s of game time, resumes it 0.5 s later
# where it was (Play(-1)), stops it with a 500 ms fade 0.6 s after that, and quits a second
# later. The times it acted at are printed.
EFFECT_SCRIPT = r"""
local frames, t, stage, at, s = 0, 0, 0, 0, nil
local function mark(what)
    at = t
    print(string.format("testbed: %s %.4f playing %s", what, t, tostring(s:IsPlaying())))
end
function OnIdle(dt)
    frames = frames + 1
    t = t + dt
    if stage == 0 and frames >= 30 then
        print("testbed: defined " .. tostring(zrsound.ZRLoadSound{soundname = "sweep", filename = "sounds/sweep.wav"}))
        s = SoundEffect("sweep")
        s:Play()
        stage = 1 mark("play")
    elseif stage == 1 and t >= at + 0.6 then
        s:Pause()
        stage = 2 mark("pause")
    elseif stage == 2 and t >= at + 0.5 then
        s:Play(-1)
        stage = 3 mark("resume")
    elseif stage == 3 and t >= at + 0.6 then
        s:Stop(500)
        stage = 4 mark("stop")
    elseif stage == 4 and t >= at + 1.0 then
        stage = 5 mark("end")
        Game.Quit()
    elseif frames > 5000 then
        print("testbed: giving up")
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


def run_on_disk_audio(root):
    """Runs the program of root under Xvfb until it quits (at most 150 s), its sound going to
    SDL's disk output. Answers the exit status, errors.log, the program's output and the path of
    the raw samples."""
    pcm_path = os.path.join(root, "out.raw")
    env = dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=pcm_path)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    p = subprocess.Popen([XVFB, "-a", "-s", "-screen 0 1280x720x24", os.path.join(root, "kestrune")],
                         cwd="/", env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        out = p.communicate(timeout=150)[0].decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out = p.communicate()[0].decode(errors="replace")
    log_path = os.path.join(root, "errors.log")
    log = open(log_path, errors="replace").read() if os.path.exists(log_path) else ""
    return p.returncode, log, out, pcm_path


@case("a SoundEffect played, paused, resumed and stopped with a 500 ms fade, measured by sox in the disk output")
def _():
    if not XVFB or not TOOLS[0] or not os.path.exists(MACSOUND):
        return "xvfb-run, sox or macsound.so missing"
    renderer = GLCORE4 if os.path.exists(GLCORE4) else TESTRENDERER
    root = new_folder(KESTRUNE, "kestrune-effect-", renderer)
    shutil.copy2(MACSOUND, os.path.join(root, "drivers", "macsound.so"))
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                                     "AudioDriver=Mac sound driver\n[Testbed]\nfile=tb/run.lua\n",
                       "kr/kr.lua": KR_LUA, "tb/run.lua": EFFECT_SCRIPT})
    # A 3 s mono sweep from 200 to 2200 Hz: its pitch tells where in the sound a segment is.
    os.makedirs(os.path.join(root, "sounds"))
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", os.path.join(root, "sounds", "sweep.wav"),
                    "synth", "3", "sine", "200-2200", "vol", "0.5"], check=True)
    status, log, out, pcm_path = run_on_disk_audio(root)
    detail = "\n--- errors.log\n%s\n--- output\n%s" % (log, out)
    assert status == 0, "exit %s%s" % (status, detail)
    assert "sound driver initialized." in log + out, detail
    assert "testbed: defined true" in log and "giving up" not in log, detail
    marks = dict((m.group(1), (float(m.group(2)), m.group(3))) for m in
                 re.finditer(r"^testbed: (\w+) ([\d.]+) playing (\w+)$", log, re.M))
    assert sorted(marks) == ["end", "pause", "play", "resume", "stop"], detail
    # A paused voice counts as playing; one that faded out does not.
    assert [marks[k][1] for k in ("play", "pause", "resume", "stop", "end")] == \
        ["true", "true", "true", "true", "false"], marks
    played = marks["pause"][0] - marks["play"][0]
    paused = marks["resume"][0] - marks["pause"][0]
    resumed = marks["stop"][0] - marks["resume"][0]

    pcm = floats(pcm_path)
    spans = runs(pcm, 1e-4, int(0.2 * 44100))
    assert len(spans) == 2, "expected two sounding spans, got %s" % [(a / 44100, b / 44100) for a, b in spans]
    (a1, b1), (a2, b2) = spans
    rate = 44100.0
    # The lengths sox reads from the spans, against the script's game time (a frame or two
    # and an audio buffer of difference, more when a loaded machine delays the disk writer;
    # a fade of 50 ms in place of 500 would still be far outside).
    first = sox_stat(pcm_path, a1 / rate, (b1 - a1 + 1) / rate)
    second = sox_stat(pcm_path, a2 / rate, (b2 - a2 + 1) / rate)
    tol = 0.15
    assert abs(first["Length (seconds)"] - played) < tol, (first, played)
    assert abs((a2 - b1) / rate - paused) < tol, ((a2 - b1) / rate, paused)
    assert abs(second["Length (seconds)"] - (resumed + 0.5)) < tol, (second, resumed)
    # The second span goes on where the first stopped: its pitch is the sweep's after the
    # first span's length, not its start again (both read by sox from the sound file too).
    def pitch(path, start, args=()):
        r = subprocess.run(["sox"] + list(args) + [path, "-n", "trim", "%.4f" % start, "0.1"] +
                           (["remix", "1"] if args else []) + ["stat"], capture_output=True, text=True, check=True)
        return float(re.search(r"Rough\s+frequency:\s+(\d+)", r.stderr).group(1))
    raw = ("-t", "raw", "-e", "floating-point", "-b", "32", "-r", "44100", "-c", "2")
    wav = os.path.join(root, "sounds", "sweep.wav")
    f1, f2 = pitch(pcm_path, a1 / rate + 0.05, raw), pitch(pcm_path, a2 / rate + 0.05, raw)
    want1, want2 = pitch(wav, 0.05), pitch(wav, first["Length (seconds)"] + 0.05)
    assert abs(f1 - want1) < 25 and abs(f2 - want2) < 25, (f1, want1, f2, want2)
    assert want2 - want1 > 80, (want1, want2)
    # Full level until the fade, then a straight fall to silence over the last 0.5 s: the RMS
    # of 0.1 s windows ending 0.4, 0.3, 0.2 and 0.1 s before the end follows the ramp.
    end = (b2 + 1) / rate
    full = sox_stat(pcm_path, end - 0.7, 0.15)["RMS amplitude"]
    assert abs(full - 0.5 / 2 ** 0.5) < 0.05, full
    for k, gain in ((4, 0.7), (3, 0.5), (2, 0.3)):
        w = sox_stat(pcm_path, end - 0.1 * k, 0.1)["RMS amplitude"] / full
        assert abs(w - gain) < 0.08, "fade window %d: %.3f of full, expected %.2f" % (k, w, gain)
    shutil.rmtree(root)


# The listener through the camera: a controlled ship in camera mode 1 (the cockpit view, so
# the camera and the listener sit at the ship with its axes) and a standard object far along
# +x whose looping sound is a 500 Hz tone. Each phase holds the ship's orientation and
# velocity for two seconds of game time: facing +z (the tone on its right), turned half round
# about its up axis (the tone on its left), flying towards the tone, flying away from it, and
# flying towards it again while a cinematic runs (the listener's velocity is then zero). The
# script prints each phase's start and, half-way through, the camera record and the ship's
# velocity.
LISTENER_SCRIPT = r"""
-- The camera's cockpit view follows the ship's scene object: the sample shuttle's mesh.
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", NoOG = "1" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
OManager.DefineEntity("object", "tb_hum", "StdObjectClass", "Generic", { SoundLoop = "hum", NoOG = "1" })
""" + INVENTORY_LUA + r"""

local plan = {
    { name = "ahead", q = { 1, 0, 0, 0 }, v = 0 },
    { name = "turned", q = { 0, 0, 1, 0 }, v = 0 },
    { name = "towards", q = { 1, 0, 0, 0 }, v = 200 },
    { name = "away", q = { 1, 0, 0, 0 }, v = -200 },
    { name = "cinematic", q = { 1, 0, 0, 0 }, v = 200, cinematic = true },
}
-- The sample archive's menu music falls silent: the tone starts alone, a second later.
Game.SetCVar("snd_musicvolume", 0)
local HOLD = 2.0
local frames, t, phase, at, shipObject, reported = 0, 0, 0, 0, nil, false
local function hold(row)
    local o = OE.GetObjectByID(shipObject)
    local s = o:GetTrajectory()
    local before = s.velocity
    s.velocity = gvector(row.v, 0, 0)
    s.angvelocity = gvector(0, 0, 0)
    s.orientation = quaternion(row.q[1], row.q[2], row.q[3], row.q[4])
    o:SetTrajectory(s)
    return before
end
function OnIdle(dt)
    frames = frames + 1
    t = t + dt
    if frames > 20000 then print("listener: giving up") Game.Quit() return end
    if not shipObject and zrnet.IsConnected() and t > 1 then
        print("listener: defined " .. tostring(zrsound.ZRLoadSound{ soundname = "hum", filename = "sounds/hum.wav",
            loop = 0, biasdist = 100000 }))
        local ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
        ship:SetID(1, 1)
        items[ship:ID()] = ship
        order = { ship }
        shipObject = ship:CreateShip(gvector(0, 0, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
        Game.SetControlledShip(ship, 5000, 5000, 5000)
        zrinterface.SetMouseLookMode(false)
        local hum = OE.CreateObject("tb_hum", { position = gvector(3000, 0, 0) })
        if hum then OE.AddToWorld(hum, false) end
        print(string.format("listener: hum %.4f made %s", t, tostring(hum ~= nil)))
        frames, phase, at = 2, 1, t
        print(string.format("listener: %s start %.4f", plan[1].name, t))
        return
    end
    if phase == 0 then return end
    if frames == 3 then Game.SetCameraMode(1, nil, false) end
    local row = plan[phase]
    local before = hold(row)
    if not reported and t >= at + HOLD / 2 then
        reported = true
        local c = { Testbed.GetCamera() }
        local parts = {}
        for i = 1, 12 do parts[i] = string.format("%.5f", c[i]) end
        print(string.format("listener: %s mid %.4f cam %s velocity %.4f %.4f %.4f cinematic %s", row.name, t,
            table.concat(parts, " "), before:x(), before:y(), before:z(), tostring(Game.IsCinematicRunning())))
    end
    if t >= at + HOLD then
        if row.cinematic then Game.StopCinematic() end
        phase, at, reported = phase + 1, t, false
        if not plan[phase] then
            print(string.format("listener: end %.4f", t))
            zrnet.Disconnect(0)
            Game.Quit()
            return
        end
        if plan[phase].cinematic then Game.StartCinematic(2) end
        print(string.format("listener: %s start %.4f", plan[phase].name, t))
    end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


def peak_frequency(samples, rate=44100.0):
    """The frequency of the strongest line of a mono signal: numpy's FFT over a Hann window,
    the peak refined by a parabola through the log magnitudes of its bin and its neighbours."""
    import numpy as np
    x = np.asarray(samples, dtype=float)
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    k = int(np.argmax(spectrum[1:-1])) + 1
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-12)
    return (k + 0.5 * (a - c) / (a - 2 * b + c)) * rate / len(x)


def listener_case(np, renderer, port):
    root = new_folder(KESTRUNE, "kestrune-listener-", renderer)
    shutil.copy2(MACSOUND, os.path.join(root, "drivers", "macsound.so"))
    shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                                     "AudioDriver=Mac sound driver\n[Testbed]\nfile=tb/run.lua\nserverport=%d\n" % port,
                       "kr/kr.lua": KR_LUA, "tb/run.lua": LISTENER_SCRIPT})
    tone = 500.0
    os.makedirs(os.path.join(root, "sounds"))
    # Four seconds hold a whole number of periods: the loop has no seam.
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-b", "16", "-c", "1", os.path.join(root, "sounds", "hum.wav"),
                    "synth", "4", "sine", "%g" % tone, "vol", "0.5"], check=True)
    status, log, out, pcm_path = run_on_disk_audio(root)
    detail = "\n--- errors.log\n%s\n--- output\n%s" % (log[-6000:], out[-3000:])
    assert status == 0, "exit %s%s" % (status, detail)
    assert "listener: defined true" in log and "made true" in log and "giving up" not in log, detail
    assert re.search(r"^listener: end ", log, re.M), detail
    starts = dict((m.group(1), float(m.group(2))) for m in re.finditer(r"^listener: (\w+) start ([\d.]+)$", log, re.M))
    mids = {}
    for m in re.finditer(r"^listener: (\w+) mid \S+ cam ((?:\S+ ){12})velocity (\S+) (\S+) (\S+) cinematic (\w+)$",
                         log, re.M):
        cam = np.array([float(x) for x in m.group(2).split()])
        mids[m.group(1)] = {"pos": cam[:3], "right": cam[3:6], "velocity": np.array([float(m.group(i)) for i in (3, 4, 5)]),
                            "cinematic": m.group(6) == "true"}
    names = ["ahead", "turned", "towards", "away", "cinematic"]
    assert sorted(starts) == sorted(names) and sorted(mids) == sorted(names), (starts, sorted(mids), detail)
    rate = 44100.0

    pcm = floats(pcm_path)
    # The audio's clock: the turn is where the tone moves from the right channel to the left
    # (the first 10 ms block after which the left is the louder by far); the phases lie
    # around it at the game times the script printed.
    lr = np.asarray(pcm, dtype=np.float64)[:len(pcm) // 882 * 882].reshape(-1, 441, 2)
    level = np.sqrt((lr ** 2).mean(axis=1))
    swapped = np.nonzero((level[:, 0] > 0.1) & (level[:, 0] > 4 * level[:, 1]))[0]
    assert len(swapped), "the tone never moved to the left channel (%d frames of output)%s" % (len(pcm) // 2, detail)
    turn = swapped[0] * 441 / rate
    source = np.array([3000.0, 0.0, 0.0])
    measured = {}
    for name in names:
        # The middle of the phase, clear of its edges by half a second either side (the disk
        # writer and the game clock may drift apart by a frame or an audio buffer).
        begin = turn + starts[name] - starts["turned"] + 0.5
        left = sox_stat(pcm_path, begin, 1.0, 1)["RMS amplitude"]
        right = sox_stat(pcm_path, begin, 1.0, 2)["RMS amplitude"]
        i = int(begin * rate)
        mono = [pcm[2 * j] + pcm[2 * j + 1] for j in range(i, i + int(rate))]
        measured[name] = (left, right, peak_frequency(mono))

        mid = mids[name]
        to = source - mid["pos"]
        to /= np.linalg.norm(to)
        # The listener's velocity: the ship's in the cockpit view, none during a cinematic.
        if name == "cinematic":
            assert mid["cinematic"], "no cinematic ran in its phase"
            listener = np.zeros(3)
        else:
            listener = mid["velocity"]
            close_rows = np.dot(mid["right"], [-1, 0, 0] if name == "turned" else [1, 0, 0])
            assert close_rows > 0.999, "%s: the camera's right row %s" % (name, mid["right"])
        # The source stands still: the pitch rises by the speed the listener closes in with,
        # over the speed of sound (3000 by default).
        want = tone * max(0.0, 1.0 + np.dot(to, listener) / 3000.0)
        got = measured[name][2]
        assert abs(got - want) < 1.5, "%s: pitch %.2f Hz, want %.2f Hz (velocity %s)%s" % (
            name, got, want, listener, "" if name == "cinematic" else "")
    (l1, r1, _), (l2, r2, _) = measured["ahead"], measured["turned"]
    # On the right of the camera, then after the half turn on its left: the sides swap.
    assert r1 > 0.05 and r1 > 3 * l1, "facing +z: left %.4f right %.4f" % (l1, r1)
    assert l2 > 0.05 and l2 > 3 * r2, "turned: left %.4f right %.4f" % (l2, r2)
    assert abs(l2 - r1) < 0.1 * r1 and abs(r2 - l1) < 0.1 * r1 + 1e-3, (measured["ahead"], measured["turned"])
    # The ship really flew (some 200 units a second, a shift of several per cent, up towards the
    # tone and down away from it), and during the cinematic as well.
    for name in ("towards", "away", "cinematic"):
        assert abs(mids[name]["velocity"][0]) > 150, (name, mids[name]["velocity"])
    assert measured["towards"][2] > tone * 1.05 and measured["away"][2] < tone * 0.95, measured
    shutil.rmtree(root)


@case("the listener follows the camera: the channel balance turns with the ship, the Doppler pitch follows its velocity")
def _():
    if not XVFB or not TOOLS[0] or not os.path.exists(MACSOUND):
        return "xvfb-run, sox or macsound.so missing"
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s" % KRPEER
    try:
        import numpy as np
    except ImportError:
        return "python3-numpy missing"
    if not os.path.exists(MEDIA):
        return "no sample archive at %s (data/make_sample_data.sh)" % MEDIA
    renderer = GLCORE4 if os.path.exists(GLCORE4) else TESTRENDERER
    # The controlled ship flies in a game: the loopback server takes the login.
    peer, port, peer_dir = start_krpeer(KRPEER, "krpeer-listener-", ["--objects", "0", "--max-ms", "120000"])
    try:
        listener_case(np, renderer, port)
    finally:
        stop_processes(peer)
        shutil.rmtree(peer_dir, ignore_errors=True)


finish()
