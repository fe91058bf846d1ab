#!/usr/bin/python3
"""The options screens' tables in the running program (glcore4 and zrgl under Xvfb, the sound
plug-in into SDL's dummy output), through test-bed scripts that

- read the graphics table, choose "Medium" background detail, write it back and bind F5 to
  +Shoot2; the saved user configuration holds both, and a fresh run finds the binding;
- list the video drivers with the current one's position, and read the audio table after
  out-of-range volumes (clamped and stored back);
- put text on the clipboard that xclip reads, and read xclip's text back;
- show a captcha in a dialog image, which tesseract reads from a screen dump; the answer in
  upper case passes the check once;
- read the pointer at (100, 200) of the 1280x1024 window as fractions of the window, and the
  Shift key while typing into a focused edit;
- in simulated VR with head fly on, drag with the head-look button (xdotool): the input
  manager's HeadFlightTurn leaves 0 during the drag and returns to it after.

usage: options_program_test.py KESTRUNE DRIVERS_DIR
"""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import threading
import time

KESTRUNE, DRIVERS = [os.path.abspath(a) for a in sys.argv[1:3]]

import programrun
from programrun import XVFB, case, expect_in_order, finish, new_folder, write_files

GL4 = os.path.join(DRIVERS, "glcore4.so")
ZRGL = os.path.join(DRIVERS, "zrgl.so")
MACSOUND = os.path.join(DRIVERS, "macsound.so")

KR_LUA = b"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\\n") io.flush() end
"""


def missing():
    if not XVFB:
        return "xvfb-run missing"
    for p in (GL4, ZRGL, MACSOUND):
        if not os.path.exists(p):
            return p + " missing"
    return None


def make_folder(script, extra=""):
    root = new_folder(KESTRUNE, "kestrune-options-", GL4)
    for p in (ZRGL, MACSOUND):
        shutil.copy2(p, os.path.join(root, "drivers", os.path.basename(p)))
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=30\n" + extra +
                                     "VideoDriver=OpenGL 4 ZRGL driver\n[Testbed]\nfile=tb/run.lua\n",
                       "kr/kr.lua": KR_LUA, "tb/run.lua": script})
    return root


def in_folder(script, check, extra=""):
    """Runs check(root) on a fresh program folder with the test-bed script (extra: more
    [Kestrune] lines); a reason to skip when a tool or plug-in is missing."""
    why = missing()
    if why:
        return why
    root = make_folder(script, extra)
    try:
        check(root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return None


@contextlib.contextmanager
def running(script, extra=""):
    """The program started in a fresh folder on an X server of its own, while the block
    talks to it (extra: more [Kestrune] lines): yields (folder, environment, process, a
    reader of errors.log)."""
    xvfb, display = programrun.start_xvfb("1280x1024x24")
    root = make_folder(script, extra)
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
    # As programrun.run does on a display: the system's GL stack keeps allocations the leak
    # checker of a sanitizer build can neither name nor suppress.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    p = subprocess.Popen([os.path.join(root, "kestrune"), "-v", "1", "-t", "16"], cwd="/", env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log_path = os.path.join(root, "errors.log")

    def log():
        return open(log_path, errors="replace").read() if os.path.exists(log_path) else ""

    try:
        yield root, env, p, log
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)


def set_script(root, script):
    write_files(root, {"tb/run.lua": script})


def run(root, env=None):
    code, log, out, err = programrun.run(root, ["-v", "1"], env=env, use_xvfb=True, screen="1280x1024x24",
                                         timeout=180)
    assert code == 0, "exit %d\n--- errors.log\n%s\n--- stderr\n%s" % (code, log, err)
    assert "Lua error" not in log and "lua error" not in log, log
    return log


FIVE = r"^testbed: binds (.*,)?F5(,.*)?$"

QUIT_LATER = r"""
local frames = 0
function OnIdle()
    frames = frames + 1
    if frames == 3 then Game.Quit() end
end
Testbed.GameLoop()
"""

SET_SCRIPT = r"""
local values = {}
for i, row in ipairs(zrinterface.GetGraphicsOptions()) do
    values[i] = row.value
    if row.name == "Background Detail" then
        for c = 1, #row do if row[c] == "Medium" then values[i] = c end end
    end
end
zrinterface.SetGraphicsOptions(values)
print("testbed: background " .. zrinterface.GetGraphicsOptions()[1].value)
print("testbed: bound " .. tostring(zrinterface.BindCommand(zrinterface.GetInputCodeByName("F5"), "+Shoot2")))
print("testbed: binds " .. table.concat(zrinterface.GetBindsForCommand("+Shoot2"), ","))
""" + QUIT_LATER

READ_SCRIPT = r"""
print("testbed: binds " .. table.concat(zrinterface.GetBindsForCommand("+Shoot2"), ","))
print("testbed: background " .. zrinterface.GetGraphicsOptions()[1].value)
""" + QUIT_LATER


@case("a chosen background detail and an F5 binding are saved and found again by a fresh run")
def _():
    def check(root):
        log = run(root)
        # The default bindings may give +Shoot2 inputs of their own; F5 is among them now.
        expect_in_order(log, [r"^testbed: background 3$", r"^testbed: bound true$", FIVE])
        cfg = open(os.path.join(root, "whxm.cfg"), errors="replace").read()
        assert re.search(r'^set rHiRezBK "?4"?$', cfg, re.M), cfg
        assert re.search(r'^bind F5 "?\+Shoot2"?$', cfg, re.M | re.I), cfg
        set_script(root, READ_SCRIPT)
        log = run(root)
        expect_in_order(log, [FIVE, r"^testbed: background 3$"])
    return in_folder(SET_SCRIPT, check)


DRIVERS_SCRIPT = r"""
local v = {zrinterface.GetVideoDrivers()}
print("testbed: video " .. table.concat(v, "|"))
print("testbed: current " .. tostring(zrinterface.GetCurrentVideoDriverName()))
local a = {zrinterface.GetAudioDrivers()}
print("testbed: audio " .. table.concat(a, "|"))
Game.SetCVar("snd_musicvolume", 1.5)
Game.SetCVar("snd_volume", 0.35)
local t = zrinterface.GetAudioOptions()
print("testbed: audio options " .. t[1].name .. "=" .. t[1].value .. " " .. t[2].name .. "=" .. t[2].value ..
      " " .. t[2][t[2].value] .. " " .. #t[3])
print("testbed: stored " .. Game.GetCVar("snd_musicvolume") .. " " .. Game.GetCVar("snd_volume"))
zrinterface.SetAudioOptions({6, 1, 1})
print("testbed: set " .. Game.GetCVar("snd_volume") .. " " .. Game.GetCVar("snd_musicvolume") .. " " ..
      Game.GetCVar("snd_performAudioLimiting"))
local vo = zrinterface.GetVideoOptions()
print("testbed: video options " .. (vo and #vo or "none"))
if vo then
    local values = {}
    for i, row in ipairs(vo) do values[i] = row.value end
    zrinterface.SetVideoOptions(values, true)
    print("testbed: video options set, first " .. vo[1].name .. " " .. zrinterface.GetVideoOptions()[1].value)
end
""" + QUIT_LATER


@case("the driver lists name both renderers and the current one's place; the audio table clamps the volumes")
def _():
    def check(root):
        log = run(root)
        m = re.search(r"^testbed: video (.*)$", log, re.M)
        assert m, log
        names = m.group(1).split("|")
        current = re.search(r"^testbed: current (.*)$", log, re.M).group(1)
        assert len(names) == 3, names
        assert set(names[:2]) == {"OpenGL 4 ZRGL driver", "OpenGL Reference ZRGL driver"}, names
        assert names[int(names[2]) - 1] == current == "OpenGL 4 ZRGL driver", (names, current)
        audio = re.search(r"^testbed: audio (.*)$", log, re.M).group(1).split("|")
        assert len(audio) == 2 and audio[1] == "1", audio
        expect_in_order(log, [r"^testbed: audio options Sound Effect Volume=4 Music Volume=11 ----------\| 10 2$",
                              r"^testbed: stored 1 0\.3[45]",
                              r"^testbed: set 0\.5 0 0$"])
    return in_folder(DRIVERS_SCRIPT, check)


HEADLOOK_SCRIPT = r"""
print("testbed: subplatform " .. Subplatform)
OVR.SetHeadMouseLookMode(3)
print("testbed: head look " .. OVR.GetHeadMouseLookMode())
OVR.SetHeadMouseLookMode(1)
print("testbed: head look " .. OVR.GetHeadMouseLookMode())
OVR.EnableHeadFlyMode(1)
print("testbed: head fly " .. OVR.IsHeadFlyModeEnabled())
""" + QUIT_LATER


@case("in simulated VR the head-look mode 3 reads back as 3, other modes as set; head fly turns on")
def _():
    def check(root):
        log = run(root)
        expect_in_order(log, [r"^testbed: subplatform SimulatedVR$", r"^testbed: head look 3$",
                              r"^testbed: head look 1$", r"^testbed: head fly 1$"])
    return in_folder(HEADLOOK_SCRIPT, check, "fakevrmode=1\n")


HEADFLY_SCRIPT = r"""
Game.SetInputMode(true)  -- flying: the game takes the input
OVR.SetHeadFlySensitivity(1, 1, 1)
OVR.SetHeadFlyDeadzone(0, 0, 0)
OVR.EnableHeadFlyMode(1)
print("testbed: head fly " .. OVR.IsHeadFlyModeEnabled())
local last, frames = nil, 0
function OnIdle()
    frames = frames + 1
    local turn = Testbed.GetCommandValue("HeadFlightTurn")
    if turn ~= last then
        print("testbed: turn " .. tostring(turn))
        last = turn
    end
    if frames == 5 then print("testbed: ready") end
    local f = io.open("go", "rb")
    if f then
        f:close()
        Game.Quit()
    elseif frames > 100000 then
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


@case("in simulated VR with head fly on, a drag with the head-look button (+VRLook) turns the ship's HeadFlightTurn")
def _():
    why = missing()
    if why:
        return why
    if not shutil.which("xdotool"):
        return "xdotool missing"
    with running(HEADFLY_SCRIPT, "fakevrmode=1\n") as (root, env, p, log):
        end = time.monotonic() + 180

        def xdo(*args):
            subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True, timeout=20)

        def turns():
            return [int(v) for v in re.findall(r"^testbed: turn (-?\d+)$", log(), re.M)]

        while time.monotonic() < end and "testbed: ready" not in log() and p.poll() is None:
            time.sleep(0.1)
        assert "testbed: ready" in log(), "the script never said ready within 180 s\n" + log()
        assert turns() == [0], log()
        # The right button holds +VRLook in simulated VR: dragging right turns the head (the
        # window takes the pointer only with the focus).
        xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        xdo("mousemove", "--sync", 640, 512)
        xdo("mousedown", 3)
        moved = 0
        while time.monotonic() < end and not any(t != 0 for t in turns()) and p.poll() is None:
            if moved < 400:
                xdo("mousemove_relative", "--", 20, 0)
                moved += 20
            time.sleep(0.05)
        during = turns()
        xdo("mouseup", 3)
        # Released, the head (head-look mode 0) looks ahead again: no turn.
        while time.monotonic() < end and turns()[-1] != 0 and p.poll() is None:
            time.sleep(0.05)
        after = turns()[-1]
        open(os.path.join(root, "go"), "w").close()
        p.wait(timeout=60)
        text = log()
        assert "testbed: head fly 1" in text, text
        assert any(t != 0 for t in during), ("no turn reported during the drag", during, text)
        assert after == 0, ("the turn did not return to 0 after the release", turns(), text)
        assert p.returncode == 0, text


POINTER_SCRIPT = r"""
local edit = iup.text{ value = "", size = "120x" }
local d = iup.dialog{ iup.vbox{ edit, margin = "10x10" }, title = "Keys" }
d:show()
iup.SetFocus(edit)
local frames = 0
function OnIdle()
    frames = frames + 1
    if frames == 5 then print("testbed: ready") end
    local f = io.open("probe", "rb")
    if f then
        f:close()
        os.remove("probe")
        local x, y = zrinterface.GetMousePosition()
        print(string.format("testbed: pointer %.6f %.6f shift %s", x or -1, y or -1,
                            tostring(zrinterface.IsShiftKeyDown())))
    end
    f = io.open("go", "rb")
    if f then
        f:close()
        Game.Quit()
    elseif frames > 100000 then
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


@case("the pointer at (100, 200) of a 1280x1024 window reads as fractions of it; Shift held over a focused edit")
def _():
    why = missing()
    if why:
        return why
    if not shutil.which("xdotool"):
        return "xdotool missing"
    with running(POINTER_SCRIPT) as (root, env, p, log):
        end = time.monotonic() + 180

        def xdo(*args):
            subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True, timeout=20)

        def probe(count):
            open(os.path.join(root, "probe"), "w").close()
            while time.monotonic() < end and p.poll() is None:
                found = re.findall(r"^testbed: pointer (\S+) (\S+) shift (\w+)$", log(), re.M)
                if len(found) >= count:
                    return float(found[-1][0]), float(found[-1][1]), found[-1][2]
                time.sleep(0.05)
            raise AssertionError("no answer to probe %d\n%s" % (count, log()))

        while time.monotonic() < end and "testbed: ready" not in log() and p.poll() is None:
            time.sleep(0.1)
        assert "testbed: ready" in log(), "the script never said ready within 180 s\n" + log()
        xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        xdo("mousemove", "--sync", 100, 200)
        # The pointer reaches the cursor widget with the next frames: ask until it is there.
        n, x, y = 0, -1.0, -1.0
        while time.monotonic() < end and (abs(x - 100 / 1280) > 1e-4 or abs(y - 200 / 1024) > 1e-4):
            n += 1
            x, y, shift = probe(n)
        assert abs(x - 100 / 1280) < 1e-4 and abs(y - 200 / 1024) < 1e-4, (x, y)
        assert shift == "false", shift
        # A key typed with Shift held goes to the focused edit; the modifier state still
        # follows it.
        xdo("keydown", "shift")
        xdo("key", "a")
        while time.monotonic() < end and shift != "true":
            n += 1
            x, y, shift = probe(n)
        xdo("keyup", "shift")
        assert shift == "true", log()
        xdo("key", "b")
        while time.monotonic() < end and shift != "false":
            n += 1
            x, y, shift = probe(n)
        assert shift == "false", log()
        open(os.path.join(root, "go"), "w").close()
        p.wait(timeout=60)
        assert p.returncode == 0, log()


CLIP_SCRIPT = r"""
zrinterface.SetClipboardText("kestrune clip 1")
print("testbed: clip set")
local frames = 0
function OnIdle()
    frames = frames + 1
    local f = io.open("go", "rb")
    if f then
        f:close()
        print("testbed: clip read [" .. tostring(zrinterface.GetClipboardText()) .. "]")
        Game.Quit()
    elseif frames > 20000 then
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


@case("the clipboard: set text is read by xclip, xclip's text is read by the script")
def _():
    why = missing()
    if why:
        return why
    if not shutil.which("xclip"):
        return "xclip missing"
    with running(CLIP_SCRIPT) as (root, env, p, log):
        end = time.monotonic() + 180
        while time.monotonic() < end and "testbed: clip set" not in log():
            time.sleep(0.1)
        got = ""
        while time.monotonic() < end:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True,
                               timeout=10)
            got = r.stdout.decode(errors="replace")
            if got == "kestrune clip 1":
                break
            time.sleep(0.2)
        assert got == "kestrune clip 1", "xclip never read the script's text within 180 s: %r" % got
        # xclip keeps serving its selection in the background until another client takes it.
        setter = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        setter.communicate(b"from xclip 2", timeout=10)
        open(os.path.join(root, "go"), "w").close()
        p.wait(timeout=60)
        expect_in_order(log(), [r"^testbed: clip set$", r"^testbed: clip read \[from xclip 2\]$"])
        assert p.returncode == 0, log()


CAPTCHA_SCRIPT = r"""
-- Up to three captchas (an OCR misreading of one letter makes a new one): each is shown, dumped,
-- and checked with the answer the test writes.
local label = iup.label{ image = zrinterface.GetCaptcha(360, 120, 56) }
print("testbed: captcha _captchaImg")
local d = iup.dialog{ iup.vbox{ label, margin = "10x10" }, title = "Captcha" }
d:show()
local n, round, at = 0, 1, 30
function OnIdle()
    n = n + 1
    if n == at then
        zrinterface.ZRProcessCommand("dump")
        print("testbed: dumped " .. round)
    end
    local f = io.open("answer" .. round, "rb")
    if f then
        local text = f:read("*a")
        f:close()
        local first = zrinterface.CheckCaptcha(text:upper())
        print("testbed: check " .. round .. " " .. tostring(first) .. " " .. tostring(zrinterface.CheckCaptcha(text)))
        if first or round == 3 then
            Game.Quit()
        else
            round, at = round + 1, n + 30
            zrinterface.GetCaptcha(360, 120, 56)
        end
    elseif n > 30000 then
        Game.Quit()
    end
end
Testbed.GameLoop()
"""

ALPHABET = "2345689abcdefghikmnopqrstuvwxyz"


@case("a captcha shown in a dialog image reads as six characters of its alphabet; the check passes once")
def _():
    why = missing()
    if why:
        return why
    if not shutil.which("tesseract") or not shutil.which("convert"):
        return "tesseract or ImageMagick missing"
    with running(CAPTCHA_SCRIPT) as (root, env, p, log):
        end = time.monotonic() + 300
        readings = []
        for round in (1, 2, 3):
            shot = os.path.join(root, "dump%04d.png" % (round - 1))
            while time.monotonic() < end and not ("testbed: dumped %d" % round in log() and os.path.exists(shot)):
                if p.poll() is not None:
                    break
                time.sleep(0.2)
            if not os.path.exists(shot):
                break
            # (The script names the dump once the program has written it whole.)
            # The dialog is centred: the label's middle, dark text on light and enlarged, as one line.
            page = os.path.join(root, "captcha-page.png")
            subprocess.run(["convert", shot, "-gravity", "center", "-crop", "330x100+0+10", "+repage", "-negate",
                            "-resize", "200%", page], check=True, timeout=600)
            # One thread: tesseract's worker threads spin for minutes on a loaded machine.
            r = subprocess.run(["tesseract", page, "-", "--psm", "7", "-c", "tessedit_char_whitelist=" + ALPHABET],
                               capture_output=True, timeout=600, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
            text = r.stdout.decode(errors="replace").strip()
            readings.append(text)
            if os.environ.get("KR_KEEP_SHOT"):
                shutil.copy2(shot, os.environ["KR_KEEP_SHOT"])
            answer = text if re.fullmatch(r"[%s]{6}" % ALPHABET, text) else "??????"
            with open(os.path.join(root, "answer.tmp"), "w") as f:
                f.write(answer)
            os.rename(os.path.join(root, "answer.tmp"), os.path.join(root, "answer%d" % round))
            while time.monotonic() < end and "testbed: check %d " % round not in log() and p.poll() is None:
                time.sleep(0.2)
            if re.search(r"^testbed: check %d true false$" % round, log(), re.M):
                break
        p.wait(timeout=60)
        text = log()
        assert re.search(r"^testbed: check \d true false$", text, re.M), (readings, text)
        assert not re.search(r"^testbed: check \d \w+ true$", text, re.M), text
        assert p.returncode == 0, text


finish()
