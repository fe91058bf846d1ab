#!/usr/bin/python3
"""The architecture check on small README tables and build listings: a table in step passes,
and each kind of difference is reported.

usage: check_architecture_test.py CHECK_ARCHITECTURE_PY"""
import importlib.util
import os
import shutil
import sys
import tempfile

spec = importlib.util.spec_from_file_location("check_architecture", sys.argv[1])
check_architecture = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_architecture)

BUILD = """\
base kr base: 
core kr lib/core: base
extra kr lib/extra: base
plug lib lib/plug: core plugcore
plugcore lib lib/plug: core
app kr app: core extra
testhelper lib tests: base
peer kr tests/peer: base
"""

TABLE = """\
# Demo

## Architecture

| library (folder) | links |
| --- | --- |
| `base` | nothing |
| `core` (`lib/core`), `extra` (`lib/extra`) | `base` |
| `plugcore`, `plug` (`lib/plug`; `plug` also `plugcore`) | `core` |
| `app` | `core` `extra` |

## Next section

| `ignored` | `rows` |
"""

CASES = [
    ("in step", TABLE, BUILD, []),
    ("a missing link", TABLE.replace("| `app` | `core` `extra` |", "| `app` | `core` |"), BUILD,
     ["app links core extra in the build, the README says core (missing extra, extra -)"]),
    ("a link too many", TABLE.replace("| `base` | nothing |", "| `base` | `core` |"), BUILD,
     ["base links nothing in the build, the README says core (missing -, extra core)"]),
    ("an unknown library", TABLE + "", BUILD.replace("app kr app: core extra\n", ""),
     ["the README lists app, which the build has no library of"]),
    ("a library without a row", TABLE, BUILD + "new kr lib/new: base\n",
     ["the library new (lib/new) has no row in the README"]),
    ("a wrong folder", TABLE.replace("(`lib/extra`)", "(`lib/other`)"), BUILD,
     ["extra lies in lib/extra, the README says lib/other"]),
    ("the also link", TABLE.replace("; `plug` also `plugcore`", ""), BUILD,
     ["plug links core plugcore in the build, the README says core (missing plugcore, extra -)"]),
]

failures = 0
folder = tempfile.mkdtemp(prefix="check-architecture-")
try:
    for name, table, build, want in CASES:
        readme, listing = os.path.join(folder, "README.md"), os.path.join(folder, "architecture.txt")
        open(readme, "w").write(table)
        open(listing, "w").write(build)
        got = check_architecture.check(readme, listing)
        if got != want:
            failures += 1
            print("FAIL %s:\n  got  %s\n  want %s" % (name, got, want))
        else:
            print("ok   %s" % name)
finally:
    shutil.rmtree(folder)
sys.exit(1 if failures else 0)
