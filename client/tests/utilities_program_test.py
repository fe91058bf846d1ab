#!/usr/bin/python3
"""The scripts' utility tables in the running program: a test-bed script (with the test
renderer) that

- reads the game clock across frames (it moves on), the game calendar and the host name;
- writes and reads config.ini through zrini, files under the program's folder through zrsys
  (an absolute path is refused), an in-memory media entry, and the cipher, Base64, zlib and
  hash functions, checking zlib's and SHA-1's answers against Python's on the same bytes.

usage: utilities_program_test.py KESTRUNE TESTRENDERER_SO
"""
import hashlib
import os
import re
import shutil
import socket
import sys
import tempfile
import zlib

KESTRUNE, TESTRENDERER = [os.path.abspath(a) for a in sys.argv[1:3]]

import programrun
from programrun import case, expect_in_order, finish, new_folder, write_files

KR_LUA = b"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\\n") io.flush() end
"""


def run_script(script, outside=None):
    root = new_folder(KESTRUNE, "kestrune-utilities-", TESTRENDERER)
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=30\n"
                                     "[Testbed]\nfile=tb/run.lua\n",
                       "kr/kr.lua": KR_LUA, "tb/run.lua": script})
    env = {"KR_TESTRENDERER_CLOSE_AFTER": "0", "KR_OUTSIDE": outside or ""}
    code, log, out, err = programrun.run(root, ["-v", "1"], env=env, timeout=90)
    assert code == 0, "exit %d\n--- errors.log\n%s\n--- stderr\n%s" % (code, log, err)
    assert "Lua error" not in log and "lua error" not in log, log
    return root, log


SCRIPT = r"""
local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
local first = zrmisc.GetGameTime()
print("testbed: year " .. zrmisc.date("!%Y", 0) .. " host " .. zrmisc.ZRGetHostName())
local data = string.rep("kestrune utilities ", 500)
local z = zlib.compress(data)
print("testbed: crc " .. string.format("%08x", zlib.crc32(data)) .. " adler " ..
      string.format("%08x", zlib.adler32(data)) .. " sha1 " .. SHA1(data) .. " z " .. hex(z))
print("testbed: base64 " .. base64.Encode("program") .. " cypher " ..
      cypher.Decode(cypher.Encode("secret", "k"), "k") .. " hash " .. tostring(BBHash("x") >= 0))
zrini.WriteString("Scripts", "said", "hello")
print("testbed: ini " .. zrini.ReadString("Scripts", "said", "") .. " " .. zrini.ReadString("Testbed", "file", ""))
zrsys.MakeDir("saved")
zrsys.SaveAsFile("saved/out.txt", "written by a script")
zrsys.SaveAsFile(os.getenv("KR_OUTSIDE"), "must not be written")
zrsys.InsertAsFileInMedia("mem/a.txt", "in memory")
print("testbed: files " .. zrsys.ReadFile("saved/out.txt") .. " / " .. zrsys.ReadFile("mem/a.txt"))
local frames = 0
function OnIdle()
    frames = frames + 1
    if frames == 20 then
        print("testbed: clock moved " .. tostring(zrmisc.GetGameTime() > first))
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


@case("the utility tables answer in the running program, the same as Python's zlib and hashlib")
def _():
    outside_dir = tempfile.mkdtemp(prefix="kr-outside-")
    outside = os.path.join(outside_dir, "escaped.txt")
    root, log = run_script(SCRIPT, outside)
    try:
        data = b"kestrune utilities " * 500
        expect_in_order(log, [
            r"^testbed: year 4398 host %s$" % re.escape(socket.gethostname()),
            r"^testbed: crc %08x adler %08x sha1 %s z [0-9a-f]+$" % (
                zlib.crc32(data), zlib.adler32(data), hashlib.sha1(data).hexdigest()),
            r"^testbed: base64 cHJvZ3JhbQ== cypher secret hash true$",
            r"^testbed: ini hello tb/run.lua$",
            r"^testbed: files written by a script / in memory$",
            r"^testbed: clock moved true$"])
        z = [l for l in log.splitlines() if l.startswith("testbed: crc")][0].split(" z ")[1]
        assert zlib.decompress(bytes.fromhex(z)) == data
        assert "said=hello" in open(os.path.join(root, "config.ini")).read()
        assert open(os.path.join(root, "saved", "out.txt")).read() == "written by a script"
        assert not os.path.exists(outside), "an absolute path was written"
    finally:
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(outside_dir, ignore_errors=True)


finish()
