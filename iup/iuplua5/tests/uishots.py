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
