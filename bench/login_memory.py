#!/usr/bin/python3
"""The program's memory at the login dialog under each renderer, accounted by mapping.

    bench/login_memory.py BUILDDIR

Makes a sample program folder from the build (the sample data, the program, its plug-ins),
starts it under its own virtual X server with the software GL stack once per variant (zrgl;
glcore4 as configured; glcore4 without fogged program variants; glcore4 with its shadow
setting off), waits for the sample's start line and then for the resident size to settle, and
reads /proc/PID/smaps: the resident bytes of the anonymous memory (heap, the GL stack's
textures, buffers and compiled shaders), of each mapped file (the program, its libraries, the
plug-in) and in all. Then it ends the program with SIGTERM and prints glcore4's own counts of
the bytes it handed to textures, vertex and index stores and depth buffers (glcore4info.log;
running totals of what was made, depth counted at 2 bytes a pixel). Prints one table, the
variants side by side, and the differences from zrgl. A report, never a check: it answers 0
whatever the figures are.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client", "tests"))
from programrun import start_xvfb, stop_processes  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

VARIANTS = [
    ("zrgl", "OpenGL Reference ZRGL driver", {}),
    ("glcore4", "OpenGL 4 ZRGL driver", {}),
    ("glcore4 usefogshaders=0", "OpenGL 4 ZRGL driver", {"gl4": {"usefogshaders": "0"}}),
    ("glcore4 doshadows=0", "OpenGL 4 ZRGL driver", {"gl4": {"doshadows": "0"}}),
]


def set_key(path, section, key, value):
    text = open(path).read() if os.path.exists(path) else ""
    head = "[%s]\n" % section
    if head not in text:
        text += ("\n" if text and not text.endswith("\n") else "") + head
    start = text.index(head) + len(head)
    end = text.find("\n[", start)
    end = len(text) if end < 0 else end + 1
    body = text[start:end]
    line = re.compile(r"^%s=.*$" % re.escape(key), re.M)
    body = line.sub("%s=%s" % (key, value), body) if line.search(body) else "%s=%s\n" % (key, value) + body
    open(path, "w").write(text[:start] + body + text[end:])


def program_folder(build, scratch):
    root = os.path.join(scratch, "program")
    env = dict(os.environ, TLBTOOL=os.path.join(build, "tools", "tlbtool", "tlbtool"),
               MODELWRITER=os.path.join(build, "tools", "modelwriter", "modelwriter"))
    subprocess.run([os.path.join(SOURCE, "data", "make_sample_data.sh"), root], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy2(os.path.join(build, "kestrune"), os.path.join(root, "kestrune"))
    os.makedirs(os.path.join(root, "drivers"), exist_ok=True)
    for so in ("glcore4.so", "zrgl.so", "macsound.so"):
        path = os.path.join(build, "drivers", so)
        if os.path.exists(path):
            shutil.copy2(path, os.path.join(root, "drivers", so))
    for part in ("fonts", os.path.join("lua", "iup")):
        if os.path.isdir(os.path.join(build, part)) and not os.path.isdir(os.path.join(root, part)):
            shutil.copytree(os.path.join(build, part), os.path.join(root, part))
    return root


def resident(pid):
    """Resident bytes by mapping: 'anonymous' and each file's base name; and the total."""
    parts = {}
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                path = head[5] if len(head) > 5 else ""
                name = os.path.basename(path) if path.startswith("/") else "anonymous"
            elif head and head[0] == "Rss:":
                parts[name] = parts.get(name, 0) + int(head[1]) * 1024
    return parts


def settle(pid, limit=90):
    """Waits until the resident total stays within 256 kB over four samples half a second apart."""
    end = time.monotonic() + limit
    totals = []
    while time.monotonic() < end:
        totals.append(sum(resident(pid).values()))
        if len(totals) >= 4 and max(totals[-4:]) - min(totals[-4:]) < 256 * 1024:
            break
        time.sleep(0.5)
    return resident(pid)


def measure(template, scratch, label, driver, keys):
    root = os.path.join(scratch, re.sub(r"\W+", "_", label))
    shutil.copytree(template, root, symlinks=True)
    config = os.path.join(root, "config.ini")
    set_key(config, "Kestrune", "VideoDriver", driver)
    for section, values in keys.items():
        for key, value in values.items():
            set_key(config, section, key, value)
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
    p = subprocess.Popen([os.path.join(root, "kestrune")], cwd="/", env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    try:
        log = os.path.join(root, "errors.log")
        end = time.monotonic() + 120
        while time.monotonic() < end and p.poll() is None:
            if os.path.exists(log) and re.search(r"^sample: (START|STARTDEMOMODE\w*)$", open(log, errors="replace").read(), re.M):
                break
            time.sleep(0.2)
        if p.poll() is not None:
            return None
        parts = settle(p.pid)
        # A SIGTERM ends the program in order: glcore4 then logs its own count of the bytes
        # it gave to textures, vertex buffers and framebuffers.
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            pass
        info = os.path.join(root, "glcore4info.log")
        if os.path.exists(info):
            for m in re.finditer(r"^(m_\w+memused|total memused) = (\d+)$", open(info, errors="replace").read(), re.M):
                parts["driver count: " + m.group(1)] = -int(m.group(2))
        return parts
    finally:
        stop_processes(p, xvfb)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    scratch = tempfile.mkdtemp(prefix="kestrune-loginmem-")
    try:
        template = program_folder(build, scratch)
        results = []
        for label, driver, keys in VARIANTS:
            if driver.startswith("OpenGL Ref") and not os.path.exists(os.path.join(build, "drivers", "zrgl.so")):
                continue
            r = measure(template, scratch, label, driver, keys)
            if r:
                counts = {n: -b for n, b in r.items() if b < 0}
                results.append((label, {n: b for n, b in r.items() if b >= 0}))
                if counts:
                    print("%s, the driver's own counts at its end (MB): %s" % (
                        label, ", ".join("%s %.1f" % (n.split(": ")[1], b / 1048576.0) for n, b in counts.items())))
            else:
                print("%s: the program ended before its login" % label)
        if not results:
            return 0
        mb = lambda b: "%.1f" % (b / 1048576.0)
        names = set()
        for _, r in results:
            names.update(n for n, b in r.items() if b >= 1048576)
        rows = sorted(names, key=lambda n: -max(r.get(n, 0) for _, r in results))
        print("| resident MB | " + " | ".join(label for label, _ in results) + " |")
        print("|---" * (len(results) + 1) + "|")
        for n in rows:
            print("| %s | %s |" % (n, " | ".join(mb(r.get(n, 0)) for _, r in results)))
        rest = [sum(b for n, b in r.items() if n not in names) for _, r in results]
        print("| (mappings under 1 MB) | %s |" % " | ".join(mb(b) for b in rest))
        print("| total | %s |" % " | ".join(mb(sum(r.values())) for _, r in results))
        base = dict(results[0][1])
        if results[0][0] == "zrgl":
            print()
            print("Differences from zrgl (MB, largest first):")
            for label, r in results[1:]:
                diff = {n: r.get(n, 0) - base.get(n, 0) for n in set(r) | set(base)}
                top = sorted(diff.items(), key=lambda kv: -abs(kv[1]))[:8]
                print("  %s: total %+.1f; %s" % (label, (sum(r.values()) - sum(base.values())) / 1048576.0,
                                                ", ".join("%s %+.1f" % (n, b / 1048576.0) for n, b in top)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
