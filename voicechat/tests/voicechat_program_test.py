#!/usr/bin/python3
"""Voice chat through the running program kestrune, with our stand-in voice library in its
drivers/ folder.

The events: a test-bed script initialises voice chat, connects and, once connected, changes
the channel; its "VoiceChaton..." globals print what they receive, which must be the stand-in's
script of a connection followed by the own move to the new channel, each event raised from a
frame of the main loop. With glcore4 under Xvfb (and strace: the library is opened by its full
path without a change of the working directory).

The broken library: drivers/zrvc.so lacking one name. The start-up script loads voice chat
before it shows the sample login dialog: errors.log holds the failure line byte for byte and
the dialog comes up all the same (read from a screenshot with tesseract).

usage: voicechat_program_test.py KESTRUNE DRIVERS_DIR LACKS_ONE_SO LOGIN_LUA PROGRAMRUN_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

KESTRUNE, DRIVERS, LACKS_ONE, LOGIN_LUA, PROGRAMRUN_DIR = [os.path.abspath(a) for a in sys.argv[1:6]]
sys.path.insert(0, PROGRAMRUN_DIR)
import programrun  # noqa: E402
from programrun import (STRACE, XVFB, case, expect_in_order, finish, keep_failure, new_folder, start_xvfb,
                        wait_for, write_files)  # noqa: E402

GLCORE4 = os.path.join(DRIVERS, "glcore4.so")
STANDIN = os.path.join(DRIVERS, "zrvc.so")
CONVERT = shutil.which("convert")
TESSERACT = shutil.which("tesseract")

KR_LUA = r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
"""

# Each step waits on the event that ends the one before (the stand-in raises them on threads
# of its own, whose pace is the machine's): the channel change once connected, the disconnect
# once the own move to the new channel is heard, the end once the disconnection is.
EVENTS_SCRIPT = r"""
frames = 0
local function say(fmt, ...) print(string.format("vc[%d]: " .. fmt, frames, ...)) end
local movedAway, leaving, disconnected = false, false, false
function VoiceChatonConnectStatusChangeEvent(status, err)
    say("status %d %d", status, err)
    if status == 0 and leaving then disconnected = true end
end
function VoiceChatonNewChannelEvent(id, parent) say("channel %d %d", id, parent) end
function VoiceChatonNewChannelCreatedEvent(id, parent, by) say("created %d %d %d", id, parent, by) end
function VoiceChatonClientMoveEvent(client, from, to, vis)
    say("move %d %d %.0f %d", client, from, to, vis)
    if client == 1 and from == 2 then movedAway = true end
end
function VoiceChatonTalkStatusChangeEvent(status, client) say("talk %d %d", status, client) end
say("initialize %d", VoiceChat.Initialize())
say("connect %d", VoiceChat.Connect("Pilot", "Wing", "", "", "voice.example"))
local changed
function OnIdle()
    frames = frames + 1
    if not changed and VoiceChat.IsConnected() then
        changed = true
        say("change %d", VoiceChat.ChangeChannel("", 1, -1))
    end
    if movedAway and not leaving then
        leaving = true
        say("own id %s", tostring(VoiceChat.GetClientID()))
        VoiceChat.Disconnect()
    end
    if disconnected then
        VoiceChat.Uninitialize()
        say("uninitialised, connected %s", tostring(VoiceChat.IsConnected()))
        Game.Quit()
    elseif frames > 6000 then
        -- (At 60 frames a second at most: 100 s or more for the stand-in's threads.)
        say("giving up")
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


@case("glcore4 under Xvfb: the stand-in's events reach the script's VoiceChaton... globals from the frames")
def _():
    if not XVFB or not os.path.exists(GLCORE4):
        return "Xvfb or glcore4.so missing"
    root = new_folder(KESTRUNE, "kestrune-voicechat-", GLCORE4)
    try:
        shutil.copy2(STANDIN, os.path.join(root, "drivers", "zrvc.so"))
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                                         "[Testbed]\nfile=tb/run.lua\n",
                           "kr/kr.lua": KR_LUA, "tb/run.lua": EVENTS_SCRIPT})
        # (Under strace where there is one: the library is opened by its full path, and the
        # working directory, which is the whole process's, never changes for it.)
        trace = os.path.join(root, "trace.txt") if STRACE else None
        code, log, out, err = programrun.run(root, use_xvfb=True, timeout=240, trace=trace, trace_calls="chdir,openat")
        assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
        if trace:
            lines = open(trace).readlines()
            assert [l for l in lines if re.search(r'openat\(.*"%s", ' % re.escape(os.path.join(root, "drivers", "zrvc.so")), l)], \
                "the library not opened by its full path"
            chdirs = [l for l in lines if "chdir(" in l]
            assert len(chdirs) == 1 and 'chdir("%s")' % root in chdirs[0], "working directory changes: %s" % chdirs
        assert "giving up" not in log, "the events a step waits on did not all come within 6000 frames\n" + log
        assert "lua error" not in log, log
        events = r"^vc\[(\d+)\]: "
        expect_in_order(log, [
            r"^initClientLib returned 0$",
            events + r"initialize 0$",
            events + r"connect 0$",
            events + r"status 1 0$",
            events + r"status 2 0$",
            events + r"channel 1 0$",
            events + r"created 2 0 1$",
            events + r"move 1 0 2 0$",
            events + r"move 2 0 2 0$",
            events + r"talk 1 2$",
            events + r"talk 0 2$",
            events + r"move 1 2 8589934591 0$",
            events + r"own id 1$",
            events + r"status 0 0$",
            events + r"uninitialised, connected false$",
        ])
        assert re.search(events + r"change 0$", log, re.M), log
        # Every event was raised by the frame pump, once the main loop ran.
        for m in re.finditer(r"^vc\[(\d+)\]: (status|channel|created|move|talk) ", log, re.M):
            assert int(m.group(1)) >= 1, m.group(0)
    finally:
        shutil.rmtree(root, ignore_errors=True)


# The start of kr/kr.lua for the login dialog: voice chat loaded first; "ready" once the main
# loop runs; ten frames after the dialog is up, the program dumps the screen itself (menu.png)
# and says so; a file "quit" in the program folder ends it.
LOGIN_HEAD = r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
print("voice chat load " .. VoiceChat.Load())
frames = 0
local shownAt
function OnIdle()
    frames = frames + 1
    if frames == 5 then print("ready") end
    if not shownAt and login and login.dialog then shownAt = frames end
    if shownAt and frames == shownAt + 10 then
        zrinterface.ZRProcessCommand("dump menu.png")
        print("dumped menu.png")
    end
    if frames % 10 == 0 then
        local f = io.open("quit", "r")
        if f then f:close() Game.Quit() end
    end
    if frames > 60000 then Game.Quit() end
end
"""


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def screen_words(shot, folder):
    """The words tesseract reads on a screenshot (grey, scaled up; then thresholded and inverted)."""
    words = []
    for i, steps in enumerate((["-resize", "300%"], ["-threshold", "70%", "-negate", "-resize", "300%"])):
        big = os.path.join(folder, "menu-ocr%d.png" % i)
        subprocess.run(["convert", shot, "-colorspace", "Gray"] + steps + [big], check=True)
        out = subprocess.run([TESSERACT, big, "-", "--psm", "11"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True).stdout.decode(errors="replace")
        words += out.split()
    return words


@case("a voice library lacking a name: the failure line byte for byte, and the login dialog all the same")
def _():
    for tool, name in ((XVFB, "Xvfb"), (CONVERT, "ImageMagick"), (TESSERACT, "tesseract")):
        if not tool:
            return name + " missing"
    if not os.path.exists(GLCORE4):
        return "glcore4.so missing"
    root = new_folder(KESTRUNE, "kestrune-voicechat-", GLCORE4)
    work = tempfile.mkdtemp(prefix="kestrune-voicechat-shots-")
    xvfb, display = start_xvfb()
    game = None
    try:
        shutil.copy2(LACKS_ONE, os.path.join(root, "drivers", "zrvc.so"))
        write_files(root, {
            "config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                          "[Testbed]\nfile=tb/run.lua\n",
            "kr/kr.lua": LOGIN_HEAD + "\n" + open(LOGIN_LUA).read(),
            "tb/run.lua": 'ProcessEvent("START")\nTestbed.GameLoop()\n',
        })
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        game = subprocess.Popen([os.path.join(root, "kestrune"), "-t", "16"], cwd="/", env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log_path = os.path.join(root, "errors.log")
        # Upper bounds for a slow machine: each wait ends on the line the program writes.
        if not wait_for(log_path, r"^ready$", 240, game):
            raise AssertionError("the main loop never started (exit %s):\n%s" % (game.poll(), read(log_path)[-3000:]))
        log = read(log_path)
        line = ("Error looking up function pointers: failed 1 times, first fail is ts3client_requestFileInfo "
                "(and lib is current (3)!)\nvoice chat load 1\n")
        assert line in log, log
        # The dialog, as the program itself wrote the screen ten frames after showing it.
        if not wait_for(log_path, r"^dumped menu\.png$", 240, game):
            raise AssertionError("the dialog was never shown and dumped (exit %s):\n%s" % (
                game.poll(), read(log_path)[-3000:]))
        words = screen_words(os.path.join(root, "menu.png"), work)
        assert "Name" in words and "Password" in words and "Quit" in words, "dialog not read: %s" % words
        write_files(root, {"quit": ""})
        try:
            code = game.wait(timeout=120)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within 120 s of the quit file:\n" + read(log_path)[-3000:])
        assert code == 0, "exit %d:\n%s" % (code, read(log_path)[-3000:])
        game = None
        assert "lua error" not in read(log_path), read(log_path)
    except AssertionError as e:
        raise AssertionError("%s\n(errors.log and the dump kept in %s)" % (
            e, keep_failure("voicechat-login", root, display if game and game.poll() is None else None)))
    finally:
        if game is not None:
            game.kill()
            game.wait()
        xvfb.terminate()
        xvfb.wait()
        if os.environ.get("KR_KEEP"):
            print("kept %s and %s" % (root, work))
        else:
            shutil.rmtree(root, ignore_errors=True)
            shutil.rmtree(work, ignore_errors=True)


finish()
