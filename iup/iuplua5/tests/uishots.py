"""Shared by the toolkit's end-to-end tests under Xvfb: log polling, xdotool, and the words
tesseract reads from screenshots with their boxes."""
import os
import re
import shutil
import subprocess
import time

XDOTOOL = shutil.which("xdotool")
IMPORT = shutil.which("import")
TESSERACT = shutil.which("tesseract")


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def wait_for(path, pattern, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if re.search(pattern, read(path), re.M):
            return True
        time.sleep(0.1)
    return False


def xdo(display, *args):
    subprocess.run([XDOTOOL] + list(args), env=dict(os.environ, DISPLAY=display), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Blank(Exception):
    """The screen holds nothing but black."""


def words(display, folder, name, region=None):
    """Screenshot of the whole screen; the words tesseract reads with their boxes
    [(text, left, top, width, height)] in screen pixels. The shot is read twice, scaled up:
    in grey (dark titles on the light buttons) and thresholded and inverted (the light labels
    on the grey dialog). A region (left, top, width, height) reads only that part."""
    shot = os.path.join(folder, name + ".png")
    subprocess.run([IMPORT, "-window", "root", shot], env=dict(os.environ, DISPLAY=display), check=True)
    top = subprocess.run(["convert", shot, "-colorspace", "Gray", "-format", "%[max]", "info:"],
                         stdout=subprocess.PIPE, check=True).stdout.decode().strip()
    if float(top or 0) == 0:
        raise Blank(name)
    found = []
    x0, y0 = (region[0], region[1]) if region else (0, 0)
    crop = ["-crop", "%dx%d+%d+%d" % (region[2], region[3], x0, y0), "+repage"] if region else []
    for i, steps in enumerate((["-resize", "300%"], ["-threshold", "70%", "-negate", "-resize", "300%"])):
        big = os.path.join(folder, "%s-ocr%d.png" % (name, i))
        subprocess.run(["convert", shot] + crop + ["-colorspace", "Gray"] + steps + [big], check=True)
        # One thread: tesseract's worker threads spin for minutes on a loaded machine.
        out = subprocess.run([TESSERACT, big, "-", "--psm", "11", "tsv"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=True,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1")).stdout.decode(errors="replace")
        for line in out.splitlines()[1:]:
            f = line.split("\t")
            if len(f) >= 12 and f[11].strip():
                found.append((f[11].strip(), x0 + int(f[6]) // 3, y0 + int(f[7]) // 3, int(f[8]) // 3,
                              int(f[9]) // 3))
    return found


def words_until(display, folder, name, seen, deadline=180):
    """Reads the screen again and again until seen(words) holds (the step's frame drawn) or
    the deadline passes; answers the last reading either way (the caller's asserts say what
    was missing). A black screen stops at once."""
    end = time.monotonic() + deadline
    while True:
        found = words(display, folder, name)
        if seen(found) or time.monotonic() > end:
            return found
        time.sleep(0.1)


def find(found, text):
    for w in found:
        if w[0] == text:
            return w
    return None


def text_of(found):
    return " ".join(w[0] for w in found)


# The script's side of settle(): a test script adds this and calls AnswerTest(root) from its
# OnIdle. The test writes a token and a number of frames to the file "ask" of the program
# folder (through a rename, so the script never reads half of it); that many frames (two at the
# least) after the idle call that reads it, when the input the test sent before was handled and
# a frame drawn with it, the script answers
# "answer TOKEN frame F pointer XxY" (the pointer as the toolkit sees it).
ASK_LUA = r"""
testAsk = { frame = 0 }
function AnswerTest(root)
    testAsk.frame = testAsk.frame + 1
    if testAsk.due then
        if testAsk.frame >= testAsk.due then
            print("answer " .. testAsk.token .. " frame " .. testAsk.frame .. " pointer " ..
                  tostring(iup.GetGlobal("CURSORPOS")))
            testAsk.due = nil
        end
        return
    end
    local f = io.open(root .. "/ask")
    if f then
        local token, frames = (f:read("*l") or ""):match("^(%S+) (%d+)$")
        f:close()
        os.remove(root .. "/ask")
        if token then testAsk.token, testAsk.due = token, testAsk.frame + math.max(2, tonumber(frames)) end
    end
end
"""

_asked = [0]


def settle(log, root, timeout=120, pointer=None, alive=None, frames=2):
    """Asks the script (ASK_LUA) for an answer and waits for it: once it is there, the input sent
    before was handled and a frame drawn with it (and the game clock went on by the frames
    given). With pointer (x, y), asks again until the
    toolkit's pointer is there. alive: the program's process (its end stops the wait). Answers
    the game frame of the answer; a missing answer raises, naming what was waited for."""
    end = time.monotonic() + timeout
    while True:
        _asked[0] += 1
        token = "t%d" % _asked[0]
        tmp = os.path.join(root, "ask.tmp")
        with open(tmp, "w") as f:
            f.write("%s %d\n" % (token, frames))
        os.rename(tmp, os.path.join(root, "ask"))
        pattern = re.compile(r"^answer %s frame (\d+) pointer (\S+)$" % token, re.M)
        while True:
            m = pattern.search(read(log))
            if m or time.monotonic() > end or (alive is not None and alive.poll() is not None):
                break
            time.sleep(0.02)
        if not m:
            raise AssertionError("the script did not answer %s within %d s (the program %s)%s" % (
                token, timeout, "ended" if alive is not None and alive.poll() is not None else "runs",
                "" if pointer is None else ", waiting for the pointer at %dx%d" % pointer))
        if pointer is None or m.group(2) == "%dx%d" % pointer:
            return int(m.group(1))
        if time.monotonic() > end:
            raise AssertionError("the pointer is at %s, not %dx%d, after %d s" % (m.group(2), pointer[0],
                                                                                  pointer[1], timeout))


def keep_shots(name, root, work, display=None):
    """Keeps a failed case's evidence beside the test (failed/<name> in CTest's working folder):
    the program folder's log and screenshots, a grab of the display, and the screenshots and
    readings of the work folder. Answers the folder, for the failure's message."""
    from programrun import keep_failure  # the tests put its folder on the path first
    keep = keep_failure(name, root, display)
    for n in sorted(os.listdir(work)) if work and os.path.isdir(work) else ():
        if n.endswith(".png") or n.endswith(".log"):
            shutil.copy2(os.path.join(work, n), os.path.join(keep, n))
    for n in ("stderr.log",):
        if root and os.path.isfile(os.path.join(root, n)):
            shutil.copy2(os.path.join(root, n), os.path.join(keep, n))
    return keep
