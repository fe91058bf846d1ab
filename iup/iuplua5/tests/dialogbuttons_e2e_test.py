#!/usr/bin/python3
"""The predefined dialogs' buttons as a player sees them, under Xvfb on glcore4: a program folder
with the sample data's button images (the part script data/parts/62-buttonskins.sh run into it),
a script that opens iup.Alarm, iup.GetText and iup.ListDialog one after the other on the fixed
time step; while each is up a timer writes the frame ("dump") and the button's place, then hides
the dialog. In each frame the button's title must stand out from its face: the face (the
button's most common colour) is neither white nor near the title's colour, and the title's
pixels (those far from the face) are there in the number a short word gives.

usage: dialogbuttons_e2e_test.py KESTRUNE DRIVERS_DIR PROGRAMRUN_DIR SOURCE_DIR
"""
import collections
import os
import re
import shutil
import subprocess
import sys

KESTRUNE, DRIVERS, PROGRAMRUN_DIR, SOURCE = [os.path.abspath(a) for a in sys.argv[1:5]]
sys.path.insert(0, PROGRAMRUN_DIR)
from programrun import case, finish, new_folder, start_on_display, start_xvfb, stop_processes, wait_for, write_files  # noqa: E402,E501

PLUGIN = os.path.join(DRIVERS, "glcore4.so")

# Each step: the dialog's call, and the element name of the button whose face is read.
SCRIPT = r"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\n") io.flush() end
function ProcessEvent(name) end
frames = 0
dumps = 0
function step(name, button, f)
    local t = iup.timer{ time = 400 }
    t.action_cb = function()
        t.RUN = "NO"
        local b = iup.GetHandle(button)
        if not b then print("no button " .. button) return end
        zrinterface.ZRProcessCommand("dump")
        print(string.format("dump %d %s at %s %s %s %s screen %s", dumps, name, tostring(iup.GetAttribute(b, "X")), tostring(iup.GetAttribute(b, "Y")),
            tostring(iup.GetAttribute(b, "W")), tostring(iup.GetAttribute(b, "H")), tostring(iup.GetGlobal("SCREENSIZE"))))
        dumps = dumps + 1
        iup.Hide(iup.GetDialog(b))
    end
    t.RUN = "YES"
    print("result " .. name .. " " .. tostring(f()))
end
function run()
    step("alarm", "IupAlarmButton1", function() return iup.Alarm("Question", "Proceed now?", "Yes", "No") end)
    step("gettext", "IupGetTextOkButton", function() return iup.GetText("Note", "hello") end)
    step("list", "IupListCancelButton", function()
        return iup.ListDialog(1, "Pick", 3, { "alpha", "beta", "gamma" }, 1, 30, 4, { 0, 0, 0 }) end)
    print("all shown")
    Game.Quit()
end
function OnIdle()
    frames = frames + 1
    if frames == 10 then run() end
    if frames > 20000 then Game.Quit() end
end
"""


def luminance(p):
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]


@case("the predefined dialogs' button titles stand out from the button face (alarm, text, list)")
def titles_contrast():
    if not (shutil.which("Xvfb") and os.path.exists(PLUGIN)):
        return "Xvfb or glcore4.so missing"
    try:
        from PIL import Image
    except ImportError:
        return "python3-pil missing"
    root = new_folder(KESTRUNE, "kestrune-dialogbuttons-", PLUGIN)
    write_files(root, {
        "config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                      "VideoDriver=OpenGL 4 ZRGL driver\n",
        "kr/kr.lua": SCRIPT,
    })
    part = os.path.join(SOURCE, "data", "parts", "62-buttonskins.sh")
    subprocess.run(["bash", "-c", "set -euo pipefail; source \"$part\""], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, src=root, out=root, root=SOURCE, part=part))
    xvfb, display = start_xvfb()
    game = None
    try:
        game = start_on_display(root, display, os.path.join(root, "stderr.log"), args=("-t", "16"))
        log = os.path.join(root, "errors.log")
        assert wait_for(log, r"^all shown$", 240, game), "the dialogs did not all show:\n" + open(log).read()[-3000:]
        text = open(log, errors="replace").read()
        assert "lua error" not in text and "no button" not in text, text[-3000:]
        dumps = re.findall(r"^dump (\d+) (\w+) at (\d+) (\d+) (\d+) (\d+) screen (\d+)x(\d+)$", text, re.M)
        assert [d[1] for d in dumps] == ["alarm", "gettext", "list"], text[-3000:]
        for n, name, x, y, w, h, sw, sh in dumps:
            shot = Image.open(os.path.join(root, "dump%04d.png" % int(n))).convert("RGB")
            # The toolkit's screen in the frame's pixels.
            fx, fy = shot.width / float(sw), shot.height / float(sh)
            x0, y0 = int(int(x) * fx), int(int(y) * fy)
            x1, y1 = int((int(x) + int(w)) * fx), int((int(y) + int(h)) * fy)
            # Inside the frame's edge, where only the face and the title lie.
            inset = max(3, (y1 - y0) // 5)
            box = shot.crop((x0 + inset, y0 + inset, x1 - inset, y1 - inset))
            pixels = list(box.getdata())
            assert len(pixels) > 100, "%s: the button is only %d pixels (%s)" % (name, len(pixels), dumps)
            face = collections.Counter(pixels).most_common(1)[0][0]
            title = [p for p in pixels if abs(luminance(p) - luminance(face)) > 90]
            assert luminance(face) < 200, "%s: the face %s is near white" % (name, face)
            assert len(title) > 20, "%s: %d title pixels stand out from the face %s" % (name, len(title), face)
            assert len(title) < len(pixels) // 2, "%s: %d of %d pixels differ from the face %s" % (
                name, len(title), len(pixels), face)
    finally:
        stop_processes(game)
        xvfb.terminate()
        xvfb.wait()


finish()
