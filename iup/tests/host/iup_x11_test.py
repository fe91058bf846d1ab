#!/usr/bin/python3
"""End to end: toolkit dialogs made through the C interface, drawn by a renderer plug-in in a
window under Xvfb, with real X input from xdotool.

After each input and command the test waits for the host's answer to "sync" (the input
handled and a frame drawn with it, the pointer where it was moved) before it grabs the screen or
goes on; a failure names what was not reached and keeps the folder with the grabs.

usage: iup_x11_test.py HOST DRIVER_SO SOURCE_DIR REFERENCE_PNG
(with KR_UPDATE_REFERENCE=1 the grab is written to REFERENCE_PNG instead of compared)
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HOST, DRIVER, SOURCE, REFERENCE = [os.path.abspath(a) for a in sys.argv[1:5]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import keep_failure, start_xvfb  # noqa: E402
XVFB = shutil.which("Xvfb")
XDOTOOL = shutil.which("xdotool")
IMPORT = shutil.which("import")
COMPARE = shutil.which("compare")
CONVERT = shutil.which("convert")

failures = []


def check(cond, text):
    if os.environ.get("KR_TRACE"):
        print("%.2f check %s" % (time.monotonic(), text))
    if not cond:
        failures.append(text)
        print("FAIL " + text)


class Host:
    def __init__(self, folder, display):
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        # Under the address sanitizer: the system GL's allocations are reported from modules
        # that are unloaded by then (no frame names to suppress); the host's memory errors
        # still stop it.
        if "ASAN_OPTIONS" in env or "LSAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        self.display = display
        self.p = subprocess.Popen([HOST], cwd=folder, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=open(os.path.join(folder, "host.err"), "w"), text=True, bufsize=1)
        self.lines = queue.Queue()
        self.log = []  # every line read so far
        self.pos = 0  # the first line expect() has not looked at
        self.syncs = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            self.lines.put(line.rstrip("\n"))
            if os.environ.get("KR_TRACE"):
                print("%.2f %s" % (time.monotonic(), line.rstrip()))
        self.lines.put(None)

    def send(self, command):
        self.p.stdin.write(command + "\n")
        self.p.stdin.flush()

    def _pull(self, end):
        """Reads the next line of the host into the log; False at the end time or its end."""
        try:
            line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
        except queue.Empty:
            return False
        if line is None:
            self.lines.put(None)
            return False
        self.log.append(line)
        return True

    def expect(self, text, timeout=120):
        """Waits for the next line that starts with text; answers it (None on time-out)."""
        end = time.monotonic() + timeout
        while True:
            while self.pos < len(self.log):
                line = self.log[self.pos]
                self.pos += 1
                if line.startswith(text) and not line.startswith("synced "):
                    return line
            if not self._pull(end):
                return None

    def sync(self, pointer=None, timeout=120):
        """Waits for the host's answer to "sync": the input sent so far handled and drawn. With
        pointer (x, y), asks again until the host saw the pointer there. Answers whether it
        came (a failed check names what was waited for)."""
        end = time.monotonic() + timeout
        while True:
            self.syncs += 1
            token = "s%d" % self.syncs
            self.send("sync " + token)
            # Looked for apart from expect(): the lines before the answer stay for it.
            first, line = len(self.log), None
            while line is None:
                line = next((n for n in self.log[first:] if n.startswith("synced %s " % token)), None)
                if line is None and not self._pull(end):
                    break
            if line is None:
                check(False, "no answer to sync %s%s" % (token, "" if pointer is None else
                                                         " with the pointer at %d %d" % pointer))
                return False
            if pointer is None or line.split()[-2:] == [str(pointer[0]), str(pointer[1])]:
                return True
            if time.monotonic() > end:
                check(False, "the pointer is at %s, not %d %d" % (line.split()[-2:], pointer[0], pointer[1]))
                return False

    def geometry(self):
        self.send("geometry")
        rects = {}
        while True:
            line = self.expect("")
            if line is None or line == "geometry done":
                return rects
            part = line.split()
            if part[0] == "rect":
                rects[part[1]] = [int(v) for v in part[2:6]]
            elif part[0] == "inset":
                rects["inset"] = [int(v) for v in part[1:3]]

    def xdo(self, *args):
        subprocess.run([XDOTOOL] + [str(a) for a in args], env=dict(os.environ, DISPLAY=self.display), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.sync(pointer=(int(args[1]), int(args[2])) if args[0] == "mousemove" else None)

    def click(self, x, y):
        self.xdo("mousemove", x, y)
        self.xdo("mousedown", 1)
        self.xdo("mouseup", 1)

    def drag(self, x0, y0, x1, y1):
        self.xdo("mousemove", x0, y0)
        self.xdo("mousedown", 1)
        self.xdo("mousemove", (x0 + x1) // 2, (y0 + y1) // 2)
        self.xdo("mousemove", x1, y1)
        self.xdo("mouseup", 1)


def centre(r):
    return r[0] + r[2] // 2, r[1] + r[3] // 2


def pixel(png, x, y):
    out = subprocess.run([CONVERT, png, "-format", "%%[fx:int(255*p{%d,%d}.r)] %%[fx:int(255*p{%d,%d}.g)] "
                          "%%[fx:int(255*p{%d,%d}.b)]" % (x, y, x, y, x, y), "info:"],
                         capture_output=True, text=True).stdout.split()
    return [int(v) for v in out]


def main():
    for tool in (XVFB, XDOTOOL, IMPORT, COMPARE, CONVERT):
        if not tool:
            print("SKIP: Xvfb, xdotool or ImageMagick missing")
            return 0
    folder = tempfile.mkdtemp(prefix="iupx11")
    os.mkdir(os.path.join(folder, "drivers"))
    shutil.copy2(DRIVER, os.path.join(folder, "drivers"))
    # The widgets' sample fonts and images, made by the project's own data script.
    made = subprocess.run(["bash", "-c", "set -euo pipefail; source '%s'" % os.path.join(SOURCE, "data", "parts", "50-widgets.sh")],
                          env=dict(os.environ, src=folder), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if made.returncode != 0:
        print("SKIP: the sample fonts need /usr/bin/python3 with PIL")
        return 0
    with open(os.path.join(folder, "config.ini"), "w") as f:
        f.write("[Kestrune]\nxres=1280\nyres=720\nbpp=32\n")
    xvfb, display = start_xvfb()
    host = Host(folder, display)
    try:
        check(host.expect("ready") is not None, "the host did not start: %s" % host.log)

        # A click on OK runs its ACTION; Return runs the default button's.
        host.send("popup")
        host.sync()
        g = host.geometry()
        check("ok" in g and "dialog" in g, "no geometry: %s" % g)
        d = g["dialog"]
        check(d[0] == 200 and d[1] == 100, "the popup is placed at 200, 100: %s" % d)
        # The controls lie at the dialog, its inset and their layout: the OK button inside the
        # client area.
        ox, oy = d[0] + g["inset"][0], d[1] + g["inset"][1]
        check(ox <= g["ok"][0] < d[0] + d[2] and oy <= g["ok"][1] < d[1] + d[3], "OK outside the dialog: %s" % g)

        # The grab: the dialog against the kept reference, and probes at layout rectangles.
        shot = os.path.join(folder, "shot.png")
        subprocess.run([IMPORT, "-window", "root", shot], env=dict(os.environ, DISPLAY=display), check=True)
        crop = os.path.join(folder, "dialog.png")
        subprocess.run([CONVERT, shot, "-crop", "%dx%d+%d+%d" % (d[2], d[3], d[0], d[1]), "+repage", crop],
                       check=True)
        if os.environ.get("KR_UPDATE_REFERENCE"):
            shutil.copy2(crop, REFERENCE)
        else:
            r = subprocess.run([COMPARE, "-metric", "AE", "-fuzz", "2%", crop, REFERENCE, "null:"],
                               capture_output=True, text=True)
            differing = r.stderr.strip().split()[0] if r.stderr.strip() else "?"
            # The text field's caret blinks: a few dozen pixels may differ.
            check(differing.replace(".", "").isdigit() and float(differing) < 200,
                  "the dialog differs from the reference in %s pixels" % differing)
        title = pixel(shot, d[0] + 30, d[1] + 6)
        check(title[2] > 150 and title[0] < 30, "the title bar is blue: %s" % title)
        client = pixel(shot, d[0] + 6, d[1] + d[3] - 8)
        check(abs(client[0] - client[1]) < 4 and abs(client[1] - client[2]) < 4 and client[0] > 60,
              "the client area is grey: %s" % client)
        outside = pixel(shot, d[0] + d[2] + 20, d[1] + 20)
        check(outside == [0, 0, 63] or outside[2] > outside[0], "outside the dialog is the clear colour: %s" % outside)

        host.click(*centre(g["ok"]))
        check(host.expect("ACTION ok") is not None, "the click on OK")
        host.xdo("key", "Return")
        check(host.expect("ACTION ok") is not None, "Return runs DEFAULTENTER")

        # Dragging the title bar moves the dialog by the pointer's delta.
        host.drag(d[0] + 60, d[1] + 8, d[0] + 160, d[1] + 58)
        g2 = host.geometry()
        check(g2.get("dialog", [0, 0])[:2] == [d[0] + 100, d[1] + 50], "title drag: %s -> %s" % (d, g2.get("dialog")))
        check(g2["ok"][0] == g["ok"][0] + 100 and g2["ok"][1] == g["ok"][1] + 50, "the controls follow the dialog")
        d = g2["dialog"]
        # The left edge dragged past the minimum: the right edge stays.
        right = d[0] + d[2]
        host.drag(d[0] + 1, d[1] + d[3] // 2, d[0] + 600, d[1] + d[3] // 2)
        g3 = host.geometry()
        check(g3["dialog"][2] == 8 + 40 and g3["dialog"][0] + g3["dialog"][2] == right,
              "left edge past the minimum: %s, right edge %d" % (g3["dialog"], right))

        # Escape: DEFAULTESC's ACTION answers -3; the popup returns after the hiding frame.
        host.xdo("key", "Escape")
        check(host.expect("ACTION cancel") is not None, "Escape runs DEFAULTESC")
        check(host.expect("HIDE_CB") is not None, "the dialog is hidden")
        check(host.expect("popup returned") is not None, "the popup returns")

        # The close box: CLOSE_CB -1 keeps the dialog, -2 closes it.
        host.send("popup")
        host.sync()
        g = host.geometry()
        host.click(*centre(g["closebox"]))
        check(host.expect("CLOSE_CB -1") is not None, "close box, first press")
        host.click(*centre(g["closebox"]))
        check(host.expect("CLOSE_CB -2") is not None, "close box, second press")
        check(host.expect("popup returned") is not None, "the close box ends the popup")

        # Nested popups return innermost first.
        host.send("nested")
        host.sync()
        g = host.geometry()
        host.click(*centre(g["ok"]))
        check(host.expect("ACTION ok") is not None, "outer OK")
        host.sync()
        g = host.geometry()
        check("secondok" in g, "the inner dialog is mapped: %s" % g)
        host.click(*centre(g["secondok"]))
        check(host.expect("ACTION secondok") is not None, "inner OK")
        line = host.expect("inner popup returned")
        check(line is not None, "the inner popup returns first")
        host.xdo("key", "Escape")
        check(host.expect("popup returned") is not None, "then the outer one")

        # A dialog destroyed by its own button ends its popup; the caller sees it dead.
        host.send("selfkill")
        host.sync()
        g = host.geometry()
        host.click(*centre(g["ok"]))
        check(host.expect("destroyed") is not None, "the dialog destroys itself")
        check(host.expect("popup returned dead") is not None, "its popup returns and the dialog is dead")

        host.send("quit")
        check(host.expect("bye", 120) is not None, "clean exit")
        host.p.wait(timeout=120)
        check(host.p.returncode == 0, "exit status %s" % host.p.returncode)
    finally:
        if failures:
            # The grabs, the host's standard error and the screen as it is now, beside the test.
            keep = keep_failure("iup_x11", folder, display,
                                [n for n in os.listdir(folder) if n.endswith(".png") or n == "host.err"])
            print("kept in " + keep)
            print("\n".join(host.log[-40:]))
        if host.p.poll() is None:
            host.p.kill()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failures" % len(failures))
    return 1 if failures else 0


sys.exit(main())
