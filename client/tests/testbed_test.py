#!/usr/bin/python3
"""End-to-end test-bed runs of the program kestrune.

Each case lays out a program folder in a temporary directory (a copy of the executable, a
drivers/ folder with glcore4 or the test renderer plug-in, config.ini, kr/kr.lua, an object
table and a test-bed script), starts the program from another directory and reads errors.log
and the exit status.

The network cases start the loopback game server krpeer first; config.ini names the
test-bed script ([Testbed] file) and aims the run at krpeer's port ([Testbed] serverport).
The script connects and logs in through zrnet, runs the main loop (Testbed.GameLoop), counts
the ObjectAdd, ObjectUpdate and ObjectRemove calls (an update or a remove reaches those
globals only for an object the object engine holds; otherwise UnknownObject* is raised),
disconnects and quits. Single-threaded with glcore4 under Xvfb, and multithreaded (game
thread and render loop) with the test renderer.

usage: testbed_test.py KESTRUNE GLCORE4_DRIVERS_DIR TESTRENDERER_SO KRPEER
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

KESTRUNE, GL4_DIR, TESTRENDERER, KRPEER = [os.path.abspath(a) for a in sys.argv[1:5]]

import programrun
from programrun import XVFB, STRACE, case, expect_in_order, finish, new_folder, write_files

# The object table: type 0 and type 1 (the type krpeer sends) are ships.
OBJECT_TABLE = b"""
OManager.DefineEntity("object", "tb_shuttle", "StdShipClass", "Ship", { Radius = "12", Mass = "800" })
OManager.DefineEntity("object", "tb_courier", "StdShipClass", "Ship", { Radius = "15", Mass = "1400", ShieldMaxStrength = "200" })
OManager.DefineEntity("object", "tb_rock", "StdObjectClass", "Generic", { Radius = "20" })
"""

# The main script: the log and script errors reach standard output (errors.log).
KR_LUA = b"""
function GameLog(text) io.write(text) io.flush() end
function logerror(message) io.write("lua error: ", tostring(message), "\\n") io.flush() end
function ProcessEvent(e) print("event " .. tostring(e)) end
"""

# The test-bed script of the network cases. OBJECTS and FRAME_LIMIT are set in front of it.
NET_SCRIPT = r"""
adds, updates, removes, unknown, frames, elapsed = 0, 0, 0, 0, 0, 0
local loggedInAt, doneAt
function ServerNotify(kind, buf) print("testbed: ServerNotify " .. kind) end
function ObjectAdd(node, id, type) adds = adds + 1 last = string.format("%d:%d type %d", node, id, type) end
function ObjectUpdate(node, id) updates = updates + 1 end
function ObjectRemove(node, id) removes = removes + 1 end
function UnknownObjectAdd() unknown = unknown + 1 end
-- The ships' hull events: node, object, hull percentage, shield.
hulls, lastHull = 0, "none"
function LocalGameEvent(kind, node, id, percent, shield)
    if kind == 9 then hulls = hulls + 1 lastHull = string.format("%d:%d %d %% shield %d", node, id, percent, shield) end
end
function UnknownObjectUpdate() unknown = unknown + 1 end
function UnknownObjectRemove() unknown = unknown + 1 end
function OnIdle(dt)
    frames = frames + 1
    if loggedInAt then elapsed = elapsed + dt end
    if not loggedInAt and zrnet.IsConnected() then
        loggedInAt = frames
        print("testbed: logged in at frame " .. frames)
    end
    if loggedInAt and not doneAt and removes + unknown >= OBJECTS then
        doneAt = frames
        print("testbed: last add " .. tostring(last))
    end
    -- Once the last datagrams are acknowledged (the transport's acknowledgements leave on its
    -- 250 ms timer), disconnect; a few frames later, quit.
    if doneAt and not disconnectAt then
        afterDone = (afterDone or 0) + dt
        if afterDone >= 0.75 then
            disconnectAt = frames
            zrnet.Disconnect(0)
        end
    end
    if disconnectAt and frames >= disconnectAt + 5 then
        Game.Quit()
    elseif frames >= FRAME_LIMIT then
        print("testbed: giving up after " .. frames .. " frames")
        Game.Quit()
    end
end
print("testbed: connecting")
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
print(string.format("testbed: frames %d adds %d updates %d removes %d unknown %d connected %s",
                    frames, adds, updates, removes, unknown, tostring(zrnet.IsConnected())))
print(string.format("testbed: %d frames after the login in %.3f s", frames - (loggedInAt or frames), elapsed))
print(string.format("testbed: hull events %d, last %s", hulls, lastHull))
"""


def make_folder(driver, config, script, extra_files=None):
    plugin = TESTRENDERER if driver == "test" else os.path.join(GL4_DIR, "glcore4.so")
    root = new_folder(KESTRUNE, "kestrune-testbed-", plugin)
    files = {"config.ini": config, "kr/kr.lua": KR_LUA,
             "lua/datagen/makeobjtable_direct.lua": OBJECT_TABLE, "tb/run.lua": script}
    files.update(extra_files or {})
    write_files(root, files)
    return root


def run(root, args=(), use_xvfb=False, timeout=90, trace=None, env=None, real_time=False):
    """The program's exit status, errors.log and standard error (opens and renames traced with
    strace)."""
    code, log, out, err = programrun.run(root, args, env=env, use_xvfb=use_xvfb, screen="1024x768x24",
                                         trace=trace, trace_calls="openat,rename,renameat,renameat2",
                                         timeout=timeout,
                                         real_time=real_time)
    return code, log, err


def no_script_errors(log):
    assert "Lua error" not in log and "lua error" not in log, log


class Peer:
    """krpeer on a free loopback port, for one client."""

    def __init__(self, objects, login="accept", max_ms=60000, extra=()):
        self.dir = tempfile.mkdtemp(prefix="krpeer-")
        port_file = os.path.join(self.dir, "port")
        self.events_path = os.path.join(self.dir, "events")
        extra = [self.events_path if a == "EVENTS" else a for a in extra]
        self.err = open(os.path.join(self.dir, "stderr"), "w+")
        self.proc = subprocess.Popen([KRPEER, "--port-file", port_file, "--login", login,
                                      "--objects", str(objects), "--max-ms", str(max_ms)] + list(extra),
                                     stdout=subprocess.DEVNULL, stderr=self.err)
        end = time.monotonic() + 10
        while not os.path.exists(port_file):
            assert self.proc.poll() is None, "krpeer ended at once: %s" % self.output()
            assert time.monotonic() < end, "krpeer wrote no port file"
            time.sleep(0.02)
        self.port = int(open(port_file).read())

    def output(self):
        self.err.flush()
        self.err.seek(0)
        return self.err.read()

    def finish(self, timeout=80):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None
        finally:
            self.err.flush()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def network_run(driver, multithreaded, objects, rate, use_xvfb, impairment=()):
    peer = Peer(objects, extra=impairment)
    root = None
    try:
        # (multithreaded None: no key, the renderer's name decides.)
        key = "" if multithreaded is None else "multithreaded=%d\n" % multithreaded
        config = ("[Kestrune]\nfirsttime=0\n%smaxframerate=%d\n"
                  "[Testbed]\nfile=tb/run.lua\nserverport=%d\n" % (key, rate, peer.port))
        if multithreaded is None:
            multithreaded = 1
        root = make_folder(driver, config, "OBJECTS = %d\nFRAME_LIMIT = %d\n%s" % (objects, rate * 30, NET_SCRIPT))
        # Real time: the frames after the login are measured against the frame-rate cap (the
        # intro screens' show plays for its full length first).
        code, log, err = run(root, ["-v", "1"], use_xvfb=use_xvfb, timeout=150, real_time=True)
        peer_code = peer.finish()
        detail = "\n--- errors.log\n%s\n--- stderr\n%s\n--- krpeer\n%s" % (log, err, peer.output())
        if os.environ.get("TB_VERBOSE"):
            print(detail)
        assert code == 0, "exit %d%s" % (code, detail)
        assert peer_code == 0, "krpeer exit %s%s" % (peer_code, detail)
        mode = "multithreaded" if multithreaded else "singlethreaded"
        lines = [r"^Using %s rendering\.$" % mode]
        if multithreaded:
            lines.append(r"^Starting game thread\.$")
        lines += [r"^testbed: connecting$", r"^connecting to 127\.0\.0\.1:%d$" % peer.port,
                  r"^testbed: ServerNotify 0$", r"^testbed: ServerNotify 35$", r"^testbed: logged in at frame \d+$",
                  r"^testbed: last add 1:\d+ type 1$",
                  r"^testbed: frames \d+ adds %d updates %d removes %d unknown 0 connected false$" % (
                      objects, objects, objects),
                  # Each ship reports its hull and shield once: level 16 is 50 %, the shield
                  # byte 128 of a maximum of 200 is 100.
                  r"^testbed: hull events %d, last 1:\d+ 50 %% shield 100$" % objects]
        if multithreaded:
            lines.append(r"^Ending game thread\.$")
        expect_in_order(log + "\n", lines)
        assert "giving up" not in log, detail
        no_script_errors(log)
        # The frames after the login keep to the frame-rate cap (the game clock's dt).
        m = re.search(r"^testbed: (\d+) frames after the login in (\S+) s$", log, re.M)
        assert m, detail
        n, secs = int(m.group(1)), float(m.group(2))
        assert n >= 5, detail
        period = 1.0 / rate
        assert secs / n >= 0.9 * period, "%d frames in %.3f s at maxframerate %d" % (n, secs, rate)
        return log
    finally:
        peer.close()
        if root:
            shutil.rmtree(root, ignore_errors=True)


def need_peer():
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s (build the target krpeer)" % KRPEER
    return None


def events_run(script, extra_files=None):
    """Runs the script single-threaded against a krpeer that logs what the client sends: the
    exit status, errors.log, the event log's lines and the detail for a failure."""
    peer = Peer(0, max_ms=60000, extra=["--events", "EVENTS"])
    root = None
    try:
        config = ("[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                  "[Testbed]\nfile=tb/run.lua\nserverport=%d\n" % peer.port)
        root = make_folder("test", config, script, extra_files)
        code, log, err = run(root, timeout=120, real_time=True)
        peer.finish()
        lines = open(peer.events_path).read().splitlines()
        detail = "\n--- events\n%s\n--- errors.log\n%s\n--- krpeer\n%s" % ("\n".join(lines), log, peer.output())
        return code, log, lines, detail
    finally:
        peer.close()
        if root:
            shutil.rmtree(root, ignore_errors=True)


@case("test bed, single-threaded with glcore4: login, 12 object adds/updates/removes, frames at maxframerate 30, quit")
def _():
    why = need_peer()
    if why:
        return why
    if not XVFB or not os.path.exists(os.path.join(GL4_DIR, "glcore4.so")):
        return "xvfb-run or glcore4.so missing"
    log = network_run("gl4", 0, 12, 30, use_xvfb=True)
    assert 'Found driver: "OpenGL 4 ZRGL driver"' in log, log


@case("test bed, multithreaded with the test renderer: game thread, render loop, login, 40 objects, maxframerate 50")
def _():
    why = need_peer()
    if why:
        return why
    log = network_run("test", 1, 40, 50, use_xvfb=False)
    m = re.search(r"game pumps (\d+) \(off the main thread (\d+)\), render pumps (\d+) \(on the main thread (\d+)\)", log)
    assert m, log
    g, goff, r, ron = map(int, m.groups())
    # (The first intro screen pumps on the main thread before the game thread starts.)
    assert g > 0 and goff > 0 and r > 0 and ron == r, m.group(0)
    # Every frame reached the driver through the render proxy, on the main thread only.
    # The game thread calls the driver only for what the proxy forwards at once (fixed facts,
    # the matrix computations, the options, the three-screen switch).
    m = re.search(r"^testrenderer Test ZRGL driver: frames on the main thread (\d+) \(off it (\d+)\).*"
                  r"other operations off the main thread:(.*)$", log, re.M)
    assert m and int(m.group(1)) >= 5 and int(m.group(2)) == 0, log
    others = m.group(3).strip()
    slots = set() if others == "none" else {int(item.split("x")[0]) for item in others.split()}
    assert slots <= {5, 8, 79, 80, 81, 130, 132}, log


@case("test bed, multithreaded with glcore4 (chosen by its name): login, 12 objects, maxframerate 30, quit")
def _():
    why = need_peer()
    if why:
        return why
    if not XVFB or not os.path.exists(os.path.join(GL4_DIR, "glcore4.so")):
        return "xvfb-run or glcore4.so missing"
    log = network_run("gl4", None, 12, 30, use_xvfb=True)
    assert 'Found driver: "OpenGL 4 ZRGL driver"' in log, log


@case("test bed over a lossy, duplicating, reordering link: every object still arrives once")
def _():
    why = need_peer()
    if why:
        return why
    network_run("test", 0, 30, 60, use_xvfb=False,
                impairment=["--loss", "0.15", "--dup", "0.1", "--reorder", "0.15", "--seed", "11"])


# krpeer's objects in the scripts' object engine: once the three adds and their updates are
# in, OE.GetRemoteObjects lists them with the ids krpeer gave them (node 1, objects 1 to 3),
# in arrival order, and OE.GetRemoteObjectCount is 3; after their removal it is 0.
REMOTE_SCRIPT = r"""
adds, updates, removes, frames = 0, 0, 0, 0
function ServerNotify(kind, buf) end
function ObjectAdd(node, id, type) adds = adds + 1 end
function ObjectUpdate(node, id) updates = updates + 1 end
function ObjectRemove(node, id) removes = removes + 1 end
function OnIdle(dt)
    frames = frames + 1
    if adds == 3 and updates >= 3 and not listed then
        listed = true
        local ids = {}
        for i, o in ipairs(OE.GetRemoteObjects()) do
            local node, id = OE.SplitNodeObjectID(o:ID())
            ids[i] = node .. ":" .. id
        end
        print("testbed: remote objects " .. table.concat(ids, " ") .. " count " .. OE.GetRemoteObjectCount() ..
              " local " .. OE.GetLocalObjectCount())
    end
    if removes == 3 and not removedAt then removedAt = frames end
    if removedAt and frames == removedAt + 2 then
        print("testbed: after the removal count " .. OE.GetRemoteObjectCount() .. " listed " .. #OE.GetRemoteObjects())
        zrnet.Disconnect(0)
    end
    if (removedAt and frames >= removedAt + 8) or frames > 3000 then Game.Quit() end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


@case("test bed: krpeer's three objects are the scripts' remote objects, with krpeer's ids, until removed")
def _():
    why = need_peer()
    if why:
        return why
    peer = Peer(3)
    root = None
    try:
        config = ("[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                  "[Testbed]\nfile=tb/run.lua\nserverport=%d\n" % peer.port)
        root = make_folder("test", config, REMOTE_SCRIPT)
        code, log, err = run(root, timeout=120, real_time=True)
        peer.finish()
        detail = "\n--- errors.log\n%s\n--- krpeer\n%s" % (log, peer.output())
        assert code == 0, "exit %d%s" % (code, detail)
        no_script_errors(log)
        expect_in_order(log, [r"^testbed: remote objects 1:1 1:2 1:3 count 3 local 0$",
                              r"^testbed: after the removal count 0 listed 0$"])
    finally:
        peer.close()
        if root:
            shutil.rmtree(root, ignore_errors=True)


CHAT_SCRIPT = r"""
frames, elapsed = 0, 0
local loggedInAt, burstDone, paceEnd, stage = nil, false, nil, 0
function ServerNotify(kind, buf) end
function GameEvent(buf, src, z)
    buf:BeginRead()
    print(string.format("testbed: local chat %d %d %s", buf:GetUInt8(2), buf:GetUInt8(17), buf:GetString(5)))
end
function OnIdle(dt)
    frames = frames + 1
    elapsed = elapsed + dt
    if not loggedInAt and zrnet.IsConnected() then loggedInAt = elapsed end
    if not loggedInAt then
        if frames > 3000 then Game.Quit() end
        return
    end
    if stage == 0 then
        -- One frame, 25 lines on channel 1: the first after start only starts the timers.
        print("testbed: burst begins")
        for i = 1, 25 do zrnet.SendChat("burst " .. i, 0x80000005, 1, "tail " .. i) end
        print("testbed: burst ends")
        stage, paceEnd = 1, elapsed + 2
    elseif stage == 1 then
        -- One line a frame for two seconds, stamped with the game time of its frame.
        maxFrame = math.max(maxFrame or 0, dt)
        zrnet.SendChat(string.format("paced %d", math.floor(elapsed * 1000 + 0.5)), 0x80000005, 1)
        if elapsed >= paceEnd then stage = 2 end
    elseif stage == 2 then
        zrnet.SendChannelChat("indexed two", 0x80000005, 4, 2)
        zrnet.SendChannelChat("indexed three", 0x80000005, 4, 3)
        zrnet.SendChat("to myself", NODE, 0)
        stage, quitAt = 3, elapsed + 0.75
    elseif elapsed >= quitAt and not disconnected then
        disconnected = frames
        zrnet.Disconnect(0)
    elseif disconnected and frames >= disconnected + 5 then
        Game.Quit()
    end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
print(string.format("testbed: chat done at stage %d, longest paced frame %d ms", stage,
                    math.floor((maxFrame or 0) * 1000 + 0.5)))
"""


@case("test bed: chat lines reach krpeer paced by the flood control, refusals go to the log")
def _():
    why = need_peer()
    if why:
        return why
    # The client's own node stays 0: krpeer gives it none.
    # With a sensitivity envelope for the touch regions, as the sample data ships one.
    envelope = b"DREN\n1\n2\n0\n1\n0\n0\n0 0 0 0 0\n1\n1 0 0 0 0\nend 0\n"
    code, log, lines, detail = events_run("NODE = 0\n" + CHAT_SCRIPT, {"envelope/joystick.mot": envelope})
    assert code == 0, "exit %d%s" % (code, detail)
    no_script_errors(log)
    burst = [l for l in lines if "ASCII=burst" in l]
    assert len(burst) == 2, "\n".join(lines) + detail
    assert "CHATSCOPE=1 ASCII=burst 1 ASCII=tail 1" in burst[0] and "GETYPE=2" in burst[0], burst
    assert "CHATSCOPE=1 ASCII=burst 2 ASCII=tail 2" in burst[1], burst
    refusal = "\x7fffffffYou must wait "
    burst_log = log.split("testbed: burst begins")[1].split("testbed: burst ends")[0]
    assert burst_log.count(refusal) == 23, detail
    assert refusal + "0.33 seconds before sending this type of message." in burst_log, detail
    # The paced lines: at least 333 ms of game time apart, no gap beyond 333 ms and a frame.
    paced = [int(l.split("ASCII=paced ")[1]) for l in lines if "ASCII=paced " in l]
    assert len(paced) >= 5, "\n".join(lines) + detail
    gaps = [b - a for a, b in zip(paced, paced[1:])]
    assert all(g >= 332 for g in gaps), gaps
    m = re.search(r"^testbed: chat done at stage 3, longest paced frame (\d+) ms$", log, re.M)
    assert m, detail
    assert all(g <= 333 + int(m.group(1)) + 1 for g in gaps), (gaps, m.group(0))
    indexed = [l for l in lines if "CHATSCOPE=4" in l]
    assert any("ASCII=indexed two" in l for l in indexed), lines
    assert any("ASCII=indexed three" in l for l in indexed), lines
    assert not any("to myself" in l for l in lines), lines
    assert "testbed: local chat 2 0 to myself" in log, detail
    assert "Loaded sensitivity envelope for touch regions." in log, detail


# The script's own events, a mission chat line and a chat line, all sent in the frame after the
# login, then the connection statistics.
ZRNET_SCRIPT = r"""
frames = 0
local sentAt, disconnectAt
function ServerNotify(kind, buf) end
function OnIdle(dt)
    frames = frames + 1
    if not sentAt and zrnet.IsConnected() then
        -- An activation (type 20: a level byte and a 32-bit destination) to the default target.
        local act = EventBuffer()
        act:BeginWrite() act:PutUInt8(20, 2) act:PutUInt8(7, 0) act:PutUInt32(123456, 0) act:EndWrite()
        zrnet.SendGameEvent(act)
        -- A type of the script's own, to target -2 (0xFFFFFFFE), with a whole-number extra.
        local own = EventBuffer()
        own:BeginWrite() own:PutUInt8(99, 2) own:PutUInt32(5, 0) own:EndWrite()
        zrnet.SendGameEvent(own, -2, 4)
        zrnet.SendMissionChat("meet at the gate", 0x80000005, 42)
        zrnet.SendChat("hello pilots", 0x80000005, 0)
        print("testbed: stats " .. select("#", zrnet.GetStats()) .. " " .. table.concat({zrnet.GetStats()}, " "))
        sentAt = elapsedTotal or 0
    end
    elapsedTotal = (elapsedTotal or 0) + dt
    if sentAt and not disconnectAt and elapsedTotal >= sentAt + 0.75 then
        disconnectAt = frames
        zrnet.Disconnect(0)
    elseif disconnectAt and frames >= disconnectAt + 5 then
        Game.Quit()
    elseif frames >= 3000 then
        print("testbed: giving up")
        Game.Quit()
    end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


@case("test bed: zrnet's game events, mission chat and chat reach krpeer decoded; nine statistics")
def _():
    why = need_peer()
    if why:
        return why
    code, log, lines, detail = events_run(ZRNET_SCRIPT)
    assert code == 0, "exit %d%s" % (code, detail)
    no_script_errors(log)
    assert "giving up" not in log, detail
    sent = [l.split(" ", 1)[1] for l in lines]
    assert sent == ["target=80000000 GETYPE=20 level=7 destination=123456",
                    sent[1] if len(sent) > 1 else "",
                    "target=80000005 GETYPE=2 CHATSCOPE=10 ASCII=meet at the gate NONE=42",
                    "target=80000005 GETYPE=2 CHATSCOPE=0 ASCII=hello pilots"], detail
    assert re.match(r"^target=fffffffe GETYPE=99 bits=\d+$", sent[1]), detail
    m = re.search(r"^testbed: stats 9((?: -?\d+){9})$", log, re.M)
    assert m, detail
    stats = [int(v) for v in m.group(1).split()]
    # Bytes sent (the login) and the packet size are known once logged in.
    assert stats[2] > 0 and stats[7] > 0, stats


SHIP_SCRIPT = r"""
frames, elapsed = 0, 0
local ship, disconnected
function OnIdle(dt)
    frames = frames + 1
    if not zrnet.IsConnected() and not ship then return end
    elapsed = elapsed + dt
    if not ship then
        -- A ship of this client, flying: the peer hears its add and the updates that its
        -- drift from what the peer extrapolates asks for.
        ship = OE.CreateObject("tb_shuttle", { position = gvector(100, 0, 0), velocity = gvector(23.7, 3.1, -1.3) })
        print("testbed: own ship " .. tostring(ship and ship:AddToWorld(true)))
    elseif elapsed >= 8 and not disconnected then
        disconnected = frames
        zrnet.Disconnect(0)
    elseif disconnected and frames >= disconnected + 5 then
        Game.Quit()
    elseif frames >= 2000 then
        Game.Quit()
    end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


@case("test bed: a ship of this client reaches krpeer as a ship's state (full hull, where it was made)")
def _():
    why = need_peer()
    if why:
        return why
    code, log, lines, detail = events_run(SHIP_SCRIPT)
    assert code == 0, "exit %d%s" % (code, detail)
    no_script_errors(log)
    assert "testbed: own ship true" in log, detail
    ships = [re.match(r"^\d+ (add|update) object=\d+(?: type=\d+)? hull=(\d+) shield=0 color=0 "
                      r"x=(\S+) y=(\S+) z=(\S+)$", l) for l in lines]
    assert ships and all(ships), detail
    assert ships[0].group(1) == "add" and " type=0 " in lines[0], detail
    assert all(m.group(2) == "31" for m in ships), "full hull" + detail
    xs = [float(m.group(3)) for m in ships]
    assert abs(xs[0] - 100) < 1, detail
    # Updates leave once the engine drains its update queue each frame; those that come
    # follow the ship.
    assert all(b > a for a, b in zip(xs, xs[1:])), "the updates follow the ship" + detail


# Two networked objects of the script. One flies straight with its velocity: the other nodes'
# straight-line extrapolation of its first state stays exact, so it is never sent again. The
# other is on a curved path: a rock attached RADIUS units out from a hub that spins at SPIN
# rad/s (the hub stays local to the client). Its extrapolation drifts past the dead-reckoning
# threshold every tick, so a state is due in every frame that runs a tick; maxframerate 10
# makes most frames run one or two 64 ms ticks.
MOVER_SCRIPT = r"""
frames = 0
local addedAt, disconnectAt
function ServerNotify(kind, buf) end
function OnIdle(dt)
    frames = frames + 1
    if not addedAt and zrnet.IsConnected() then
        local hub = OE.CreateObject("tb_rock", { position = gvector(0, 0, 0), angvelocity = gvector(0, 0, SPIN) })
        OE.AddToWorld(hub, false)
        local obj = OE.CreateObject("tb_rock", { position = gvector(RADIUS, 0, 0),
                                                 velocity = gvector(0, RADIUS * SPIN, 0), parent = hub })
        OE.AddToWorld(obj, true)
        local straight = OE.CreateObject("tb_rock", { position = gvector(0, 500, 0), velocity = gvector(30, 0, 10) })
        OE.AddToWorld(straight, true)
        addedAt = frames
        print("testbed: added at frame " .. frames)
    end
    if addedAt and not disconnectAt and frames >= addedAt + RUN_FRAMES then
        disconnectAt = frames
        print("testbed: frames with the object " .. (frames - addedAt))
        zrnet.Disconnect(0)
    end
    if disconnectAt and frames >= disconnectAt + 5 then Game.Quit() end
    if frames > 3000 then print("testbed: giving up") Game.Quit() end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


def object_records(path):
    """krpeer's --records lines as dicts: kind, object, type, time, pos, vel."""
    out = []
    for line in open(path).read().splitlines():
        words = line.split()
        rec = {"kind": words[1]}
        for w in words[2:]:
            if "=" in w:
                k, v = w.split("=", 1)
                rec[k] = tuple(float(x) for x in v.split(",")) if k in ("pos", "vel") else int(v)
        out.append(rec)
    return out


@case("test bed: a networked object of the script reaches krpeer as one add, then updates along its path, one a frame at most")
def _():
    why = need_peer()
    if why:
        return why
    import math
    spin, radius, step = 4.0, 100.0, 64
    peer = Peer(0, max_ms=60000, extra=["--records", "EVENTS"])
    root = None
    try:
        config = ("[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=10\n"
                  "[Testbed]\nfile=tb/run.lua\nserverport=%d\n" % peer.port)
        root = make_folder("test", config, "RUN_FRAMES = 25\nSPIN = %g\nRADIUS = %g\n%s" % (spin, radius, MOVER_SCRIPT))
        code, log, err = run(root, timeout=120, real_time=True)
        peer_code = peer.finish()
        records = object_records(peer.events_path)
        detail = "\n--- records\n%s\n--- errors.log\n%s\n--- krpeer\n%s" % (
            open(peer.events_path).read(), log, peer.output())
        assert code == 0, "exit %d%s" % (code, detail)
        assert peer_code == 0, "krpeer exit %s%s" % (peer_code, detail)
        no_script_errors(log)
        m = re.search(r"^testbed: frames with the object (\d+)$", log, re.M)
        assert m, detail
        frames = int(m.group(1))

        # Each object one add, with its own state at the moment it entered the world; the
        # straight flier nothing after it.
        adds = [r for r in records if r["kind"] == "add"]
        assert len(adds) == 2 and records[:2] == adds, detail
        add, flier = adds
        assert flier["pos"] == (0.0, 500.0, 0.0) and flier["vel"] == (30.0, 0.0, 10.0), detail
        assert flier["time"] == add["time"], detail
        assert not [r for r in records if r["object"] == flier["object"] and r["kind"] != "add"], detail
        records = [add] + records[2:]
        updates = records[1:]
        assert "time" in add, detail
        assert add["pos"] == (radius, 0.0, 0.0) and add["vel"] == (0.0, radius * spin, 0.0), detail
        assert all(r["kind"] == "update" and r["object"] == add["object"] and "time" in r for r in updates), detail
        # A state in every frame that ran a tick, never two in one frame: each later state is
        # stamped with a later engine time on the tick grid, and there are no more of them than
        # frames; gaps of two ticks show frames whose ticks sent one state.
        assert len(updates) >= frames // 2, "%d updates in %d frames%s" % (len(updates), frames, detail)
        assert len(updates) <= frames, "%d updates in %d frames%s" % (len(updates), frames, detail)
        times = [add["time"]] + [r["time"] for r in updates]
        gaps = [b - a for a, b in zip(times, times[1:])]
        assert all(g > 0 and g % step == 0 for g in gaps), gaps
        assert any(g >= 2 * step for g in gaps[1:]), gaps

        # Along the path: on the circle, turning at the hub's rate between states.
        def angle(r):
            return math.atan2(r["pos"][1], r["pos"][0])
        sense = None
        for prev, cur in zip(updates, updates[1:]):
            x, y, z = cur["pos"]
            assert abs(math.hypot(x, y) - radius) < 0.05 and z == 0.0, cur
            turn = math.remainder(angle(cur) - angle(prev), 2 * math.pi)
            want = spin * (cur["time"] - prev["time"]) / 1000.0
            sense = sense or (1 if turn > 0 else -1)
            assert abs(turn - sense * want) < 0.01 * want / (step / 1000.0 * spin), (prev, cur, turn, want)
        # Each state was due: the one before it, extrapolated in a straight line to its time,
        # had drifted past the dead-reckoning threshold (0.1 summed over 64 ms ticks of
        # squared distance times the step).
        for prev, cur in zip(records, records[1:]):
            dt = (cur["time"] - prev["time"]) / 1000.0
            guess = [p + v * dt for p, v in zip(prev["pos"], prev["vel"])]
            off2 = sum((a - b) ** 2 for a, b in zip(guess, cur["pos"]))
            assert off2 * step / 1000.0 > 0.1, (prev, cur, off2)
    finally:
        peer.close()
        if root:
            shutil.rmtree(root, ignore_errors=True)


@case("test bed: a refused login reaches ServerNotify 1 and the client stays logged out")
def _():
    why = need_peer()
    if why:
        return why
    # Real time: the script gives up after 600 frames, which a fixed step without a frame-rate
    # cap runs through before the server can answer; the intro screens' show comes first.
    peer = Peer(0, login="refuse", max_ms=30000)
    root = None
    try:
        script = r"""
frames = 0
function ServerNotify(kind, buf) print("testbed: ServerNotify " .. kind) refused = (kind == 1) end
function OnIdle()
    frames = frames + 1
    if refused or frames > 600 then Game.Quit() end
end
zrnet.Connect("127.0.0.1", "pilot", "secret")
Testbed.GameLoop()
print("testbed: connected " .. tostring(zrnet.IsConnected()) .. " after " .. frames .. " frames")
"""
        config = ("[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                  "[Testbed]\nfile=tb/run.lua\nserverport=%d\n" % peer.port)
        root = make_folder("test", config, script)
        code, log, err = run(root, timeout=120, real_time=True)
        peer_code = peer.finish()
        assert code == 0, "exit %d\n%s" % (code, log)
        assert peer_code == 0, "krpeer %s\n%s" % (peer_code, peer.output())
        expect_in_order(log, [r"^testbed: ServerNotify 1$", r"^testbed: connected false after \d+ frames$"])
        assert "ServerNotify 0" not in log, log
        no_script_errors(log)
    finally:
        peer.close()
        if root:
            shutil.rmtree(root, ignore_errors=True)


@case("test bed: without serverport the client aims at the standard port 21141; Testbed.GameLoop ends on the window closing")
def _():
    # (127.0.0.2: no test server of another run, bound to 127.0.0.1, hears this client.)
    script = r"""
zrnet.Connect("127.0.0.2", "pilot", "secret")
Testbed.GameLoop()
print("testbed: loop ended, quit flag untouched")
"""
    config = "[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/run.lua\n"
    root = make_folder("test", config, script)
    try:
        # (The first intro screen pumps the window some 200 times.)
        code, log, err = run(root, ["-v", "1"], timeout=60, env={"KR_TESTRENDERER_CLOSE_AFTER": "400"})
        assert code == 0, "exit %d\n%s" % (code, log)
        expect_in_order(log, [r"^connecting to 127\.0\.0\.2:21141$", r"^testbed: loop ended, quit flag untouched$"])
        assert "test bed: server port" not in log, log
    finally:
        shutil.rmtree(root, ignore_errors=True)


@case("multithreaded: a test-bed script that returns without quitting ends the render loop and the program")
def _():
    config = "[Kestrune]\nfirsttime=0\nmultithreaded=1\n[Testbed]\nfile=tb/run.lua\n"
    root = make_folder("test", config, 'print("testbed: ran once")\n')
    try:
        code, log, err = run(root, timeout=30)
        assert code == 0, "exit %d\n%s" % (code, log)
        expect_in_order(log, [r"^Starting game thread\.$", r"^testbed: ran once$", r"^Ending game thread\.$",
                              r"^testrenderer: game pumps "])
    finally:
        shutil.rmtree(root, ignore_errors=True)


@case("whxm.cfg is rewritten once per dirty tick, never on a clean tick, and once more at exit")
def _():
    # Frame 3: two changes within one tick (the file removed first); frame 4: written again;
    # frame 5: removed without a change; frame 6: still absent; frame 7: quit.
    script = r"""
frames = 0
local function exists() local f = io.open("whxm.cfg", "r") if f then f:close() return true end return false end
function OnIdle()
    frames = frames + 1
    if frames == 3 then
        os.remove("whxm.cfg")
        zrinterface.ZRSaveCfg()
        zrinterface.ZRSaveCfg()
        print("testbed: frame 3 marked twice, file " .. tostring(exists()))
    elseif frames == 4 then
        print("testbed: frame 4 file " .. tostring(exists()))
        os.remove("whxm.cfg")
    elseif frames == 6 then
        print("testbed: frame 6 file " .. tostring(exists()))
    elseif frames == 7 then
        Game.Quit()
    end
end
Testbed.GameLoop()
"""
    config = "[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/run.lua\n"
    root = make_folder("test", config, script)
    try:
        trace = os.path.join(root, "trace.txt") if STRACE else None
        code, log, err = run(root, trace=trace)
        assert code == 0, "exit %d\n%s" % (code, log)
        expect_in_order(log, [r"^testbed: frame 3 marked twice, file false$", r"^testbed: frame 4 file true$",
                              r"^testbed: frame 6 file false$"])
        no_script_errors(log)
        # The exit writes the user's settings once more.
        assert os.path.exists(os.path.join(root, "whxm.cfg"))
        if trace:
            # The file is replaced by a finished temporary file: one rename for the dirty tick,
            # one at exit; it is never truncated in place.
            lines = open(trace).readlines()
            assert not [l for l in lines if re.search(r'openat\([^"]*"whxm\.cfg", [^)]*O_TRUNC', l)]
            rewrites = [l for l in lines if re.search(r'rename(at2?)?\(.*"whxm\.cfg\.[^"]+",.*"whxm\.cfg"', l)]
            assert len(rewrites) == 2, "whxm.cfg rewritten %d times:\n%s" % (len(rewrites), "".join(rewrites))
    finally:
        shutil.rmtree(root, ignore_errors=True)


@case("start-up keys: no config.ini at all, oethreads over -oe, fixed_timestep over -t")
def _():
    script_quit = r"""
frames = 0
function OnIdle(dt)
    frames = frames + 1
    print(string.format("dt %.4f", dt))
    if frames >= 4 then Game.Quit() end
end
function ProcessEvent(e) print("event " .. tostring(e)) end
"""
    # No config.ini: a first start (the tutorial demo mode), four physics worker threads,
    # single-threaded with a renderer that is not OpenGL 4.
    root = make_folder("test", "", "")
    os.remove(os.path.join(root, "config.ini"))
    with open(os.path.join(root, "kr", "kr.lua"), "ab") as f:
        f.write(script_quit.encode())
    try:
        code, log, err = run(root)
        assert code == 0, "exit %d\n%s" % (code, log)
        expect_in_order(log, [r"^Using singlethreaded rendering\.$",
                              r"^Using 4 physics worker threads\. and g_do_mp = 0$",
                              r"^event STARTDEMOMODETUTORIAL$"])
        assert "event START\n" not in log, log
        # The key oethreads wins over -oe; without it -oe counts.
        for config, args, want in (("[Kestrune]\nfirsttime=0\nmultithreaded=0\noethreads=2\n", ["-oe", "7"], 2),
                                   ("[Kestrune]\nfirsttime=0\nmultithreaded=0\n", ["-oe", "7"], 7)):
            with open(os.path.join(root, "config.ini"), "w") as f:
                f.write(config)
            code, log, err = run(root, args)
            assert code == 0, "exit %d\n%s" % (code, log)
            assert re.search(r"^Using %d physics worker threads\. and g_do_mp = 0$" % want, log, re.M), log
        # fixed_timestep wins over -t: every tick advances the clock by its step.
        with open(os.path.join(root, "config.ini"), "w") as f:
            f.write("[Kestrune]\nfirsttime=0\nmultithreaded=0\nfixed_timestep=10\n")
        code, log, err = run(root, ["-t", "64"])
        assert code == 0, "exit %d\n%s" % (code, log)
        dts = re.findall(r"^dt (\S+)$", log, re.M)
        assert len(dts) == 4 and all(d == "0.0100" for d in dts[1:]), dts
    finally:
        shutil.rmtree(root, ignore_errors=True)



@case("test bed: a script's Timer fires in the running game (the engine's event loop drives it)")
def _():
    script = r"""
fired, frames = 0, 0
local timer = Timer()
timer:SetTimeout(30, function() fired = fired + 1 end)
print("testbed: timer active " .. tostring(timer:IsActive()))
local start = os.time()
function OnIdle()
    frames = frames + 1
    if fired > 0 or os.time() - start > 5 then Game.Quit() end
end
Testbed.GameLoop()
print("testbed: fired " .. fired .. ", active " .. tostring(timer:IsActive()))
"""
    config = "[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/run.lua\n"
    root = make_folder("test", config, script)
    try:
        code, log, err = run(root, timeout=60)
        assert code == 0, "exit %d\n%s" % (code, log)
        expect_in_order(log, [r"^testbed: timer active true$", r"^testbed: fired 1, active false$"])
        no_script_errors(log)
    finally:
        shutil.rmtree(root, ignore_errors=True)


@case("test bed: Game.SetMaxFramerate rewrites config.ini only on a change; Game.Quit's code is the exit status")
def _():
    # A rewrite drops the blank lines that the script appends, so they tell whether the
    # calls at the current value left the file alone.
    script = r"""
local function read() local f = io.open("config.ini", "rb") local s = f:read("*a") f:close() return s end
local f = io.open("config.ini", "ab") f:write("\n\n\n") f:close()
local before = read()
Game.SetMaxFramerate(60) Game.SetMaxFramerate(60) Game.SetMaxFramerate(60)
print("testbed: unchanged after three calls " .. tostring(read() == before))
Game.SetMaxFramerate(3)
local after = read()
print("testbed: rewritten " .. tostring(after ~= before) .. ", " .. (after:match("maxframerate=%d+") or "none"))
Game.Quit(3)
"""
    config = "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n[Testbed]\nfile=tb/run.lua\n"
    root = make_folder("test", config, script)
    try:
        code, log, err = run(root, timeout=60)
        assert code == 3, "exit %d, not Game.Quit's 3\n%s" % (code, log)
        expect_in_order(log, [r"^testbed: unchanged after three calls true$",
                              r"^testbed: rewritten true, maxframerate=5$"])
        no_script_errors(log)
    finally:
        shutil.rmtree(root, ignore_errors=True)


@case("config.ini: a start-up writes it at most once, a run that changes nothing never (strace renames)")
def _():
    if not STRACE:
        return "strace missing"
    # The script marks the end of the start-up by creating a file of its own, then quits.
    script = 'io.open("tb/started", "w"):close()\nprint("testbed: started")\nGame.Quit()\n'
    # No settings version yet: the start-up applies the graphics defaults and records one.
    config = "[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/run.lua\n"
    # The main script sets keys of its own during the start-up and reads one back.
    main = KR_LUA + b"""
zrini.WriteInt("Scripts", "first", 1)
zrini.WriteString("Scripts", "second", "two")
print("main script: read back " .. zrini.ReadInt("Scripts", "first", 0) .. " " .. zrini.ReadString("Scripts", "second", "none"))
"""
    root = make_folder("test", config, script, {"kr/kr.lua": main})
    try:
        def renames():
            trace = os.path.join(root, "trace.txt")
            code, log, err = run(root, trace=trace)
            assert code == 0, "exit %d\n%s" % (code, log)
            expect_in_order(log, [r"^main script: read back 1 two$", r"^testbed: started$"])
            lines = open(trace).readlines()
            marks = [i for i, l in enumerate(lines) if re.search(r'openat\(.*"tb/started"', l)]
            assert len(marks) == 1, "no mark of the start-up's end in the trace"
            saves = [i for i, l in enumerate(lines) if re.search(r'rename(at2?)?\(.*"config\.ini\.[^"]+",.*"config\.ini"', l)]
            return [i for i in saves if i < marks[0]], [i for i in saves if i > marks[0]], lines
        startup, later, lines = renames()
        assert len(startup) <= 1, "config.ini written %d times at start-up:\n%s" % (
            len(startup), "".join(lines[i] for i in startup))
        text = open(os.path.join(root, "config.ini")).read()
        assert "version=4" in text and "[Mouse]" in text and "\n[Scripts]\nfirst=1\nsecond=two\n" in text, text
        # The second run finds every key as it would set it: config.ini stays as it is.
        startup, later, lines = renames()
        assert not startup and not later, "config.ini written again:\n%s" % "".join(lines[i] for i in startup + later)
        assert open(os.path.join(root, "config.ini")).read() == text
    finally:
        shutil.rmtree(root, ignore_errors=True)


@case("config.ini with glcore4 on a render thread: written once at the end of the start-up and once at quit, read once (strace)")
def _():
    if not STRACE:
        return "strace missing"
    if not XVFB or not os.path.exists(os.path.join(GL4_DIR, "glcore4.so")):
        return "xvfb-run or glcore4.so missing"
    # The script marks the end of the start-up by creating a file of its own, then quits.
    script = 'io.open("tb/started", "w"):close()\nprint("testbed: started")\nGame.Quit()\n'
    # Multithreaded: the driver lives on the main (render) thread, the game routine on its own.
    config = "[Kestrune]\nfirsttime=0\nmultithreaded=1\n[Testbed]\nfile=tb/run.lua\n[gl4]\nwindowmode=1\n"
    root = make_folder("gl4", config, script)
    try:
        trace = os.path.join(root, "trace.txt")
        code, log, err = run(root, use_xvfb=True, trace=trace)
        assert code == 0, "exit %d\n%s" % (code, log)
        assert "Using multithreaded rendering." in log and "testbed: started" in log, log
        lines = open(trace).readlines()
        marks = [i for i, l in enumerate(lines) if re.search(r'openat\(.*"tb/started"', l)]
        assert len(marks) == 1, "no mark of the start-up's end in the trace"
        saves = [i for i, l in enumerate(lines) if re.search(r'rename(at2?)?\(.*"config\.ini\.[^"]+",.*"config\.ini"', l)]
        reads = [l for l in lines if re.search(r'openat\(.*"config\.ini", O_RDONLY', l) and "ENOENT" not in l]
        startup, later = [i for i in saves if i < marks[0]], [i for i in saves if i > marks[0]]
        assert len(startup) == 1 and len(later) == 1, "config.ini written %d times at start-up, %d at quit:\n%s" % (
            len(startup), len(later), "".join(lines[i] for i in saves))
        # The writes come from the two threads' holds: the start-up's on the game thread, the
        # quit's (after the driver's own save on the render thread) on the main thread.
        assert lines[startup[0]].split()[0] != lines[later[0]].split()[0], "".join(lines[i] for i in saves)
        assert len(reads) == 1, "config.ini opened %d times for reading:\n%s" % (len(reads), "".join(reads))
        # The keys and their order as one set after another leaves them: the start-up's, then
        # the input devices' of the teardown.
        text = open(os.path.join(root, "config.ini")).read()
        assert text == ("[Kestrune]\nfirsttime=0\nmultithreaded=1\nversion=4\nAudioDriver=\n"
                        "VideoDriver=OpenGL 4 ZRGL driver\nxres=1024\nyres=768\nbpp=32\n\n"
                        "[Testbed]\nfile=tb/run.lua\n\n[gl4]\nwindowmode=1\n\n"
                        "[Mouse]\nxaxisinvert=0\nyaxisinvert=0\nsensitivity=6\nmlook=1\n\n"
                        "[Accel]\nxaxisinvert=0\nyaxisinvert=0\nzaxisinvert=0\nsensitivity=100\n"
                        "centerangle=2\ncenterangleCustom=-45\n"), text
    finally:
        shutil.rmtree(root, ignore_errors=True)

finish()
