#!/usr/bin/python3
"""The scripts' state in the running program (glcore4 under Xvfb, or the test renderer where
either is missing): a test-bed script counts the names of every table, class and registry
metatable of the state's name list (data/luastate_names.txt), and the counts equal the list's
(less the names still being written, data/luastate_pending.txt); the platform globals have
their values, and with VR mode and fake VR on Subplatform is "SimulatedVR".

usage: luastate_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR TESTRENDERER_SO
"""
import os
import re
import shutil
import sys

KESTRUNE, GL4_DIR, TESTRENDERER = [os.path.abspath(a) for a in sys.argv[1:4]]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

import programrun
from programrun import XVFB, case, expect_in_order, finish, new_folder, write_files

GL4 = os.path.join(GL4_DIR, "glcore4.so")

KR_LUA = b"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\\n") io.flush() end
"""


def read_list():
    """{name: (kind, [names])} of every table, class and metatable (a table filled in two steps
    gets both lists), and the global values [(name, type, text)]."""
    tables, values, kinds, current = {}, [], {}, None
    for line in open(os.path.join(DATA, "luastate_names.txt")):
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        if not line.startswith(" "):
            words = line.split()
            current = None
            if words[0] in ("table", "class", "metatable") or (words[0] == "single" and words[1] != "-"):
                current = tables.setdefault(words[1], [])
                kinds.setdefault(words[1], "table" if words[0] == "single" else words[0])
            elif words[0] == "value":
                text = line.split(None, 3)[3]
                values.append((words[1], words[2], "" if text == '""' else text))
        elif current is not None:
            current.extend(line.split())
    return {n: (kinds[n], names) for n, names in tables.items()}, values


def read_pending():
    path = os.path.join(DATA, "luastate_pending.txt")
    names, whole = set(), set()
    if os.path.exists(path):
        for line in open(path):
            line = line.strip()
            if line and not line.startswith("#"):
                (whole.add(line[:-2]) if line.endswith(".*") else names.add(line))
    return names, whole


TABLES, VALUES = read_list()
PENDING, PENDING_TABLES = read_pending()


def expected_count(name):
    if name in PENDING_TABLES:
        return 0
    return sum(1 for n in TABLES[name][1] if "%s.%s" % (name, n) not in PENDING)


# Counts a table's functions; a class's method list (its class table and the binder's
# metamethods that come from the list); a registry metatable's methods but __index. A name
# that is not there counts 0.
SCRIPT = r"""
local registry = debug.getregistry()
local listed = { "__add", "__sub", "__mul", "__div", "__unm", "__newindex" }
local function functions(t, skip)
    local n = 0
    for k, v in pairs(t) do if type(v) == "function" and k ~= skip then n = n + 1 end end
    return n
end
local function count(kind, name)
    if kind == "metatable" then
        local m = registry[name]
        return type(m) == "table" and functions(m, "__index") or 0
    end
    local t = _G[name]
    if type(t) ~= "table" then return 0 end
    local n = functions(t)
    if kind == "class" then
        local m = registry[name]
        for _, k in ipairs(listed) do if type(m) == "table" and type(rawget(m, k)) == "function" then n = n + 1 end end
    end
    return n
end
for _, e in ipairs(ENTRIES) do print("testbed: count " .. e[2] .. " " .. count(e[1], e[2])) end
print("testbed: values " .. type(Platform) .. ":" .. tostring(Platform) .. " " .. type(Subplatform) .. ":[" ..
      tostring(Subplatform) .. "] " .. type(Subsubplatform) .. ":[" .. tostring(Subsubplatform) .. "] " ..
      type(KR_VERSION) .. ":" .. tostring(KR_VERSION) .. " " .. type(KR_API_VERSION) .. ":" .. tostring(KR_API_VERSION))
Game.Quit()
"""


def with_gl4():
    return bool(XVFB) and os.path.exists(GL4)


def run(extra_config=""):
    entries = "ENTRIES = {\n" + "".join('{"%s", "%s"},\n' % (kind, name) for name, (kind, _) in sorted(TABLES.items())) + "}\n"
    root = new_folder(KESTRUNE, "kestrune-luastate-", GL4 if with_gl4() else TESTRENDERER)
    try:
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=30\n" + extra_config +
                                         "[Testbed]\nfile=tb/run.lua\n",
                           "kr/kr.lua": KR_LUA, "tb/run.lua": entries + SCRIPT})
        code, log, out, err = programrun.run(root, ["-v", "1"], env={"KR_TESTRENDERER_CLOSE_AFTER": "0"},
                                             use_xvfb=with_gl4(), screen="1024x768x24", timeout=90)
        assert code == 0, "exit %d\n--- errors.log\n%s\n--- stderr\n%s" % (code, log, err)
        assert "Lua error" not in log and "lua error" not in log, log
        return log
    finally:
        shutil.rmtree(root, ignore_errors=True)


@case("every table, class and metatable of the running program has its count of names")
def _():
    log = run()
    counts = dict(re.findall(r"^testbed: count (\S+) (\d+)$", log, re.M))
    wrong = ["%s: %s, not %d" % (n, counts.get(n), expected_count(n)) for n in sorted(TABLES)
             if counts.get(n) != str(expected_count(n))]
    assert not wrong, "\n".join(wrong) + "\n--- errors.log\n" + log
    expect_in_order(log, [r"^testbed: values string:MacOS string:\[\] string:\[\] number:3 number:11$"])


@case("with VR mode and fake VR the program's Subplatform is SimulatedVR")
def _():
    log = run("fakevrmode=1\n")
    expect_in_order(log, [r"^testbed: values string:MacOS string:\[SimulatedVR\] string:\[\] number:3 number:11$"])


finish()
