#!/usr/bin/python3
"""The Game table and the temporary objects in the running program: test-bed scripts (with
glcore4 under Xvfb, or the test renderer where glcore4 or Xvfb is missing) that

- make a temporary entity from an EventBuffer they write and delete it again (the first
  delete finds the object, the second one logs that there is none);
- read the client version from the program folder's kestrune.lfv (a "v" line, a default line,
  no file at all), the text staying the same for the run;
- open URLs through a stand-in "xdg-open" first on the PATH that records its arguments:
  an http(s) URL arrives as one argument, a file URL never, shell characters unharmed;
- set the frame-rate cap to a negative number and to text (both no cap).

usage: gametable_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR TESTRENDERER_SO
"""
import os
import re
import shutil
import sys
import tempfile

KESTRUNE, GL4_DIR, TESTRENDERER = [os.path.abspath(a) for a in sys.argv[1:4]]

import programrun
from programrun import XVFB, case, expect_in_order, finish, new_folder, write_files

OBJECT_TABLE = b"""
OManager.DefineEntity("object", "tmp_rock", "StdObjectClass", "Generic", { Radius = "20" })
"""

KR_LUA = b"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\\n") io.flush() end
"""

GL4 = os.path.join(GL4_DIR, "glcore4.so")


def with_gl4():
    return bool(XVFB) and os.path.exists(GL4)


def make_folder(script, extra_files=None):
    root = new_folder(KESTRUNE, "kestrune-gametable-", GL4 if with_gl4() else TESTRENDERER)
    files = {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=30\n"
                           "[Testbed]\nfile=tb/run.lua\n",
             "kr/kr.lua": KR_LUA, "lua/datagen/makeobjtable_direct.lua": OBJECT_TABLE, "tb/run.lua": script}
    files.update(extra_files or {})
    write_files(root, files)
    return root


def run(root, env=None):
    code, log, out, err = programrun.run(root, ["-v", "1"], env=env, use_xvfb=with_gl4(),
                                         screen="1024x768x24", timeout=240)
    assert code == 0, "exit %d\n--- errors.log\n%s\n--- stderr\n%s" % (code, log, err)
    assert "Lua error" not in log and "lua error" not in log, log
    return log


@case("a temporary entity from a script's EventBuffer enters the world; its delete removes it")
def _():
    script = r"""
local function describe(node, id, type)
    local b = EventBuffer()
    b:BeginWrite()
    b:PutUInt16(node, 7) b:PutUInt16(id, 8) b:PutUInt16(type, 10)
    b:PutVector3f(gvector(120, -40, 2500), 22)
    b:PutUnitQuatQ4f(quaternion(1, 0, 0, 0), 19, 7)
    b:EndWrite()
    b:BeginRead()
    return b
end
local function ids(node, id)
    local b = EventBuffer()
    b:PutUInt16(node, 7) b:PutUInt16(id, 8)
    b:EndWrite() b:BeginRead()
    return b
end
print("testbed: made " .. tostring(OE.CreateTempEntity(describe(0, 300, 0))))
print("testbed: unknown type " .. tostring(OE.CreateTempEntity(describe(0, 301, 777))))
local frames = 0
function OnIdle()
    frames = frames + 1
    if frames == 3 then
        print("testbed: first delete")
        OE.DeleteTempObject(ids(0, 300))
        print("testbed: second delete")
        OE.DeleteTempObject(ids(0, 300))
        print("testbed: deletes done")
        Game.Quit()
    end
end
Testbed.GameLoop()
"""
    root = make_folder(script)
    try:
        log = run(root)
        expect_in_order(log, [r"^testbed: made true$", r"^testbed: unknown type false$",
                              r"^testbed: first delete$", r"^testbed: second delete$",
                              r"unable to remove object 0/300", r"^testbed: deletes done$"])
        first = log[log.index("testbed: first delete"):log.index("testbed: second delete")]
        assert "unable to remove" not in first, log
        assert "unable to remove object 0/301" not in log, log
    finally:
        shutil.rmtree(root, ignore_errors=True)


VERSION_SCRIPT = r"""
print("testbed: version [" .. Game.GetClientVersion() .. "]")
local f = io.open("kestrune.lfv", "wb") f:write("vchanged\n") f:close()
print("testbed: again [" .. Game.GetClientVersion() .. "] build " .. Game.GetClientBuildNumber())
Game.Quit()
"""


@case("Game.GetClientVersion reads kestrune.lfv once: a v line, a default line, no file")
def _():
    for lfv, version in (("vtest-7 candidate\n00000000 nope\n", "vtest-7 candidate"),
                         ("00000000 0.9.1\n12345678 other\n", "0.9.1"),
                         (None, "???")):
        root = make_folder(VERSION_SCRIPT, {"kestrune.lfv": lfv} if lfv else None)
        try:
            log = run(root)
            v = re.escape(version)
            expect_in_order(log, [r"^testbed: version \[%s\]$" % v, r"^testbed: again \[%s\] build 1$" % v])
        finally:
            shutil.rmtree(root, ignore_errors=True)


@case("Game.OpenWebBrowser: xdg-open gets an http(s) URL as its one argument, never a file URL or a shell")
def _():
    work = tempfile.mkdtemp(prefix="kr-opener-")
    bin_dir, records = os.path.join(work, "bin"), os.path.join(work, "records")
    os.makedirs(bin_dir)
    os.makedirs(records)
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as f:
        f.write('#!/bin/sh\nout="$KR_OPENER_RECORDS/$$"\n'
                '{ echo "$#"; for a in "$@"; do printf \'[%s]\\n\' "$a"; done; } > "$out.tmp"\n'
                'mv "$out.tmp" "$out"\n')
    os.chmod(opener, 0o755)
    script = r"""
Game.OpenWebBrowser("https://example.org/a b")
Game.OpenWebBrowser("file:///etc/passwd")
Game.OpenWebBrowser("https://x;touch y")
Game.OpenWebBrowser({})
print("testbed: opened")
Game.Quit()
"""
    root = make_folder(script)
    try:
        env = {"PATH": bin_dir + ":" + os.environ.get("PATH", ""), "KR_OPENER_RECORDS": records}
        # The openers keep the program's standard output and error (only the higher descriptors
        # are closed for them), which run() reads to their end: once it returns, every opener
        # the program started has ended and written its record.
        log = run(root, env)
        expect_in_order(log, [r"^testbed: opened$"])
        texts = sorted(open(os.path.join(records, n)).read() for n in os.listdir(records))
        assert texts == ["1\n[https://example.org/a b]\n", "1\n[https://x;touch y]\n"], texts
        assert not os.path.exists(os.path.join(root, "y")), "a shell ran the URL"
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


@case("Game.SetMaxFramerate: a negative number and text mean no cap; GetMaxFramerate answers the setting")
def _():
    script = r"""
Game.SetMaxFramerate(3)
print("testbed: three " .. Game.GetMaxFramerate())
Game.SetMaxFramerate(-20)
local f = io.open("config.ini", "rb") local s = f:read("*a") f:close()
print("testbed: negative " .. Game.GetMaxFramerate() .. " " .. (s:match("maxframerate=%-?%d+") or "none"))
Game.SetMaxFramerate(60)
Game.SetMaxFramerate("fast")
print("testbed: text " .. Game.GetMaxFramerate())
Game.Quit()
"""
    root = make_folder(script)
    try:
        log = run(root)
        expect_in_order(log, [r"^testbed: three 5$", r"^testbed: negative 0 maxframerate=0$", r"^testbed: text 0$"])
    finally:
        shutil.rmtree(root, ignore_errors=True)


finish()
