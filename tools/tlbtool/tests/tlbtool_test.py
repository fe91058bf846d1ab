#!/usr/bin/python3
"""tlbtool against the independent fixture writer's archives.

Usage: tlbtool_test.py TLBTOOL FIXTURE_WRITER WORKDIR
Lists and extracts every entry of the good fixtures (every method, enciphered entries),
refuses every damaged archive and damaged entry with exit status 1 and a message (never a
crash), and creates archives with every method that read back the same.
Exit 77 (skipped) when the fixture writer cannot run (python3-lz4 missing).
"""
import os
import shutil
import subprocess
import sys

tool, writer, work = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args, cwd=None):
    return subprocess.run([tool] + list(args), capture_output=True, cwd=cwd)


def refused(p, what):
    check(p.returncode == 1, "%s: exit %d (want 1)" % (what, p.returncode))
    check(p.stderr.startswith(b"tlbtool: "), "%s: message on stderr: %r" % (what, p.stderr))


shutil.rmtree(work, ignore_errors=True)
try:
    import lz4.block  # noqa: F401
except ImportError:
    print("python3-lz4 is missing: skipped")
    sys.exit(77)
subprocess.run(["/usr/bin/python3", writer, work], check=True)
fx = work

# Good archives: list and extract everything.
for arc in sorted(os.listdir(os.path.join(fx, "expected"))):
    path = os.path.join(fx, "good", arc)
    p = run("list", path)
    check(p.returncode == 0, "list %s: exit %d %r" % (arc, p.returncode, p.stderr))
    rows = {}
    for line in p.stdout.decode().splitlines()[1:]:
        size, stored, method, enc, name = line.split(None, 4)
        rows[name] = (int(size), int(stored), method, enc)
    exp_root = os.path.join(fx, "expected", arc)
    for dirpath, _, files in os.walk(exp_root):
        for f in files:
            full = os.path.join(dirpath, f)
            name = os.path.relpath(full, exp_root).replace(os.sep, "/")
            want = open(full, "rb").read()
            check(name in rows and rows[name][0] == len(want), "list %s shows %s" % (arc, name))
            p = run("extract", path, name)
            check(p.returncode == 0 and p.stdout == want, "extract %s %s to stdout" % (arc, name))
            out = os.path.join(work, "out.bin")
            p = run("extract", path, name, out)
            check(p.returncode == 0 and open(out, "rb").read() == want,
                  "extract %s %s to a file" % (arc, name))
            p = run("extract", path, name, "-")
            check(p.returncode == 0 and p.stdout == want, "extract %s %s to -" % (arc, name))

p = run("list", os.path.join(fx, "good", "every.tlb"))
methods = {line.split()[2] for line in p.stdout.decode().splitlines()[1:]}
check(methods == {"stored", "lzss", "lzhuf", "lz4"}, "every method listed: %s" % methods)
check(b" yes " in p.stdout, "an enciphered entry is listed as such")

# Damaged archives and entries.
for f in sorted(os.listdir(os.path.join(fx, "damaged"))):
    path = os.path.join(fx, "damaged", f)
    refused(run("list", path), "list damaged/" + f)
    refused(run("extract", path, "a.txt"), "extract damaged/" + f)
for line in open(os.path.join(fx, "bad_entries.txt")):
    arc, name = line.split()
    path = os.path.join(fx, "bad_entries", arc)
    check(run("list", path).returncode == 0, "list " + arc)
    check(run("extract", path, "ok.txt").stdout == b"fine\n", "extract ok.txt of " + arc)
    refused(run("extract", path, name), "extract %s of %s" % (name, arc))
refused(run("list", os.path.join(work, "no-such.tlb")), "list a missing file")
refused(run("extract", os.path.join(fx, "good", "every.tlb"), "no/such"), "extract a missing entry")

# Creating archives: every method, enciphered entries, names relative to the current folder.
src = os.path.join(work, "src")
os.makedirs(os.path.join(src, "lua", "dat"))
files = {
    "lua/dat/palette.lua": b"Palette = { 1, 2, 3 }\n" * 50,
    "a.txt": b"alpha\n",
    "bin/raw.bin": bytes(range(256)) * 8,
    "empty.txt": b"",
    "lua/secret.lua": b"return 'secret'\n",
}
for name, data in files.items():
    os.makedirs(os.path.dirname(os.path.join(src, name)), exist_ok=True)
    open(os.path.join(src, name), "wb").write(data)
made = os.path.join(work, "made.tlb")
p = run("create", made, "--method", "lzss", "./lua/dat/palette.lua", "--method", "lzhuf",
        "a.txt", "--method", "lz4", os.path.join(src, "bin", "raw.bin"), "empty.txt",
        "--method", "stored", "--encipher", "lua/secret.lua", cwd=src)
check(p.returncode == 0, "create: %r" % p.stderr)
p = run("list", made)
listing = {l.split()[4]: l.split()[2:4] for l in p.stdout.decode().splitlines()[1:]}
check(listing == {"lua/dat/palette.lua": ["lzss", "no"], "a.txt": ["lzhuf", "no"],
                  "bin/raw.bin": ["lz4", "no"], "empty.txt": ["stored", "no"],
                  "lua/secret.lua": ["stored", "yes"]}, "created listing %s" % listing)
for name, data in files.items():
    check(run("extract", made, name).stdout == data, "created entry %s reads back" % name)
with open(made, "rb") as f:
    blob = f.read()
check(blob[:4] == b"TLB " and blob[-4:] == bytes.fromhex("efbeadde"), "created layout")
refused(run("create", os.path.join(work, "bad.tlb"), "../outside.txt", cwd=src),
        "create with a file outside the current folder")
refused(run("create", os.path.join(work, "bad.tlb"), "missing.txt", cwd=src),
        "create with a missing file")
check(not os.path.exists(os.path.join(work, "bad.tlb")), "a failed create leaves no archive")

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("tlbtool: all checks passed")
