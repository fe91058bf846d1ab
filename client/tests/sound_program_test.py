#!/usr/bin/python3
"""The program's sound: kestrune with the sound plug-in macsound, its output going to SDL's
disk driver, started in real time under Xvfb; the menu music it plays at start-up must be in
the PCM that the disk driver wrote.

usage: sound_program_test.py KESTRUNE DRIVERS_DIR TESTRENDERER_SO
"""
import array
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KESTRUNE, DRIVERS, TESTRENDERER = [os.path.abspath(a) for a in sys.argv[1:4]]

from programrun import XVFB, case, finish, new_folder, write_files

MACSOUND = os.path.join(DRIVERS, "macsound.so")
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


finish()
