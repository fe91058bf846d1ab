#!/usr/bin/python3
"""Shell-level tests of the program kestrune.

Each case lays out a program folder in a temporary directory (a copy of the executable, a
drivers/ folder with the test renderer plug-in or glcore4, config.ini, a start-up script
kr/kr.lua, archives), starts the program from another directory under Xvfb and reads
errors.log, the exit status and, where asked, an strace record of chdir, openat and unlinkat.

usage: program_test.py KESTRUNE GLCORE4_DRIVERS_DIR TESTRENDERER_SO TLBTOOL
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

KESTRUNE, GL4_DIR, TESTRENDERER, TLBTOOL = [os.path.abspath(a) for a in sys.argv[1:5]]

from programrun import XVFB, STRACE, case, expect_in_order, finish, new_folder, run, temp_folder, write_files

# The start-up script used by most cases: logs the events, counts frames and quits after
# QUIT_AFTER frames (0: never), optionally printing its command line and the frame times.
KR_LUA = r"""
frames = 0
function ProcessEvent(e, extra)
    print("event " .. tostring(e) .. (extra and (" " .. tostring(extra)) or ""))
end
function OnIdle(dt)
    frames = frames + 1
    if PRINT_DT then print(string.format("dt %.4f", dt)) end
    if frames == 2 and PRINT_CMDLINE then
        local f = io.open("/proc/self/cmdline", "rb")
        local s = f:read("*a")
        f:close()
        print("cmdline [" .. s:gsub("%z", " ") .. "]")
    end
    if frames == 3 and Switch then
        print("switching")
        Switch()
    end
    if QUIT_AFTER > 0 and frames >= QUIT_AFTER then
        print("quitting after " .. frames .. " frames")
        Game.Quit()
    end
end
"""


def make_folder(driver="test", config=None, quit_after=5, extra_lua="", files=None):
    plugin = {"test": TESTRENDERER, "gl4": os.path.join(GL4_DIR, "glcore4.so")}.get(driver)
    root = new_folder(KESTRUNE, "kestrune-test-", plugin)
    if config is None:
        config = "[Kestrune]\nfirsttime=0\nmultithreaded=0\n"
    write_files(root, {"config.ini": config,
                       "kr/kr.lua": "QUIT_AFTER = %d\n%s\n%s" % (quit_after, extra_lua, KR_LUA)})
    write_files(root, files or {})
    return root


# The driver operations that a render proxy forwards to the driver at once on the calling
# thread (they only read fixed facts or compute): GetDispInfo, GetMode, the three matrix
# computations, GetOptions, IsEnabled (the three-screen switch the frame reads).
FORWARDED_SLOTS = {5, 8, 79, 80, 81, 130, 132}


def drawing(log, name):
    m = re.search(r"^testrenderer %s: frames on the main thread (\d+) \(off it (\d+)\), begin (\d+), "
                  r"clear (\d+), end (\d+); other operations off the main thread:(.*)$" % re.escape(name),
                  log, re.M)
    assert m, "no drawing report of %s in:\n%s" % (name, log)
    others = {}
    if m.group(6).strip() != "none":
        for item in m.group(6).split():
            slot, count = item.split("x")
            others[int(slot)] = int(count)
    return {"on": int(m.group(1)), "off": int(m.group(2)), "begin": int(m.group(3)),
            "clear": int(m.group(4)), "end": int(m.group(5)), "others": others}


def make_tlb(root, archive, entries):
    """Packs {name: bytes} into root/archive with tlbtool, names relative to a scratch dir."""
    src = tempfile.mkdtemp(prefix="kestrune-tlb-")
    for name, data in entries.items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    subprocess.run([TLBTOOL, "create", os.path.join(root, archive), "--method", "lzhuf"] + list(entries),
                   cwd=src, check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(src)


ARCHIVES = ["media.tlb"] + ["media%d.tlb" % i for i in range(2, 24)] + ["demos.tlb"]
START_LINES = [r"^build \S", r"^.+ version \S+$", r"^This is an \S+ Linux machine with a .+$",
               r"^Hardware: \(\d+ \d+:\S+ .*\) .+ @ \d+ MHz( \(x\d+\))?, \d+ MB$"]


@case("start-up lines in order, no archives (3), files from the folder, single-threaded")
def _():
    root = make_folder()
    code, log, out, err = run(root)
    assert code == 0, "exit %d\n%s" % (code, log)
    expect_in_order(log, START_LINES + [
        r"^archive returned 3$", r"Found driver: \"Test ZRGL driver\"",
        r"^Using singlethreaded rendering\.$",
        r"^Using 4 physics worker threads\. and g_do_mp = 0$", r"^using other arch\.$",
        r"^event START$", r"^quitting after 5 frames$",
        r"^testrenderer: game pumps \d+ \(off the main thread 0\), render pumps \d+ \(on the main thread \d+\)$"])
    assert "Starting game thread." not in log
    frames = drawing(log, "Test ZRGL driver")
    # The intro screens draw frames of their own before the game's five.
    assert frames["on"] >= 5 and frames["off"] == 0 and frames["others"] == {}, frames
    # errors.log holds only the latest run.
    code, log, out, err = run(root)
    assert log.count("archive returned") == 1, log
    shutil.rmtree(root)


@case("a valid media.tlb: result 0, its kr/kr.lua replaces the plain file")
def _():
    root = make_folder()
    lua = open(os.path.join(root, "kr", "kr.lua"), "rb").read().replace(b'print("event "', b'print("archived event "')
    make_tlb(root, "media.tlb", {"kr/kr.lua": lua})
    code, log, out, err = run(root)
    assert code == 0, "exit %d\n%s" % (code, log)
    expect_in_order(log, [r"^archive returned 0$", r"^archived event START$"])
    shutil.rmtree(root)


@case("an invalid media5.tlb is deleted with kestrune.lfv and the game runs (strace order)")
def _():
    if not STRACE:
        return "strace missing"
    root = make_folder()
    make_tlb(root, "media.tlb", {"kr/kr.lua": open(os.path.join(root, "kr", "kr.lua"), "rb").read()})
    make_tlb(root, "media7.tlb", {"dat/x.txt": b"x\n"})
    with open(os.path.join(root, "media5.tlb"), "wb") as f:
        f.write(b"this is not an archive at all" * 10)
    with open(os.path.join(root, "kestrune.lfv"), "w") as f:
        f.write("1.0\n")
    trace = os.path.join(temp_folder("kestrune-trace-"), "trace.txt")  # removed when the run ends
    code, log, out, err = run(root, trace=trace)
    assert code == 0, "exit %d\n%s" % (code, log)
    assert not os.path.exists(os.path.join(root, "media5.tlb"))
    assert not os.path.exists(os.path.join(root, "kestrune.lfv"))
    assert os.path.exists(os.path.join(root, "media7.tlb"))
    expect_in_order(log, [r"archive media5\.tlb is damaged", r"^archive returned 0$", r"^event START$"])
    # The system calls: chdir into the folder first, errors.log, then the archives in order,
    # with the delete-and-retry of media5.tlb.
    calls = []
    for line in open(trace):
        m = re.search(r'\b(chdir|openat|unlinkat)\((?:AT_FDCWD, )?"([^"]*)"', line)
        if m:
            calls.append((m.group(1), m.group(2)))
    names = [c for c in calls if c[1] in ARCHIVES + ["kestrune.lfv", "errors.log"] or c[0] == "chdir"]
    # Nothing relative to the starting directory is opened before the chdir.
    for c in calls:
        if c[0] == "chdir":
            break
        assert c[1].startswith("/"), "opened %s before the chdir" % (c,)
    first_chdir = next(i for i, c in enumerate(names) if c[0] == "chdir")
    assert names[first_chdir][1] == root, names[first_chdir]
    log_open = names.index(("openat", "errors.log"))
    assert first_chdir < log_open
    # Consecutive repeats of one call collapse (the archive layer may open a file twice).
    seq = []
    for c in names[log_open + 1:]:
        if c[1] in ARCHIVES + ["kestrune.lfv"] and (not seq or seq[-1] != c):
            seq.append(c)
    opened = [c[1] for c in seq if c[0] == "openat"]
    expected = ARCHIVES[:5] + ["media5.tlb"] + ARCHIVES[5:]
    # (Later opens of media.tlb read its entries.)
    assert opened[:len(expected)] == expected, "open order %s" % opened
    i5 = [i for i, c in enumerate(names) if c == ("openat", "media5.tlb")]
    u5 = names.index(("unlinkat", "media5.tlb"))
    ulfv = names.index(("unlinkat", "kestrune.lfv"))
    assert i5[0] < u5 < ulfv < i5[-1], names
    shutil.rmtree(root)


@case("an invalid media.tlb that cannot be deleted: exit status 2, no game")
def _():
    root = make_folder()
    with open(os.path.join(root, "media.tlb"), "wb") as f:
        f.write(b"garbage" * 50)
    # The folder belongs to root and the program runs as nobody: nothing in it can be deleted.
    log_path = os.path.join(root, "errors.log")
    open(log_path, "w").close()
    os.chmod(log_path, 0o666)
    code, log, out, err = run(root, prefix=["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"])
    assert code == 2, "exit %d\n%s%s" % (code, log, err)
    assert os.path.exists(os.path.join(root, "media.tlb"))
    expect_in_order(log, [r"archive media\.tlb is damaged", r"archive media\.tlb is damaged",
                          r"^archive returned 2$"])
    assert "Using" not in log and "event START" not in log, log
    shutil.rmtree(root)


@case("multithreaded with the test renderer: game thread, render loop on the main thread, quit from Lua")
def _():
    root = make_folder(config="[Kestrune]\nfirsttime=0\nmultithreaded=1\n", quit_after=8)
    code, log, out, err = run(root)
    assert code == 0, "exit %d\n%s" % (code, log)
    expect_in_order(log, [r"^Using multithreaded rendering\.$",
                          r"^Using 4 physics worker threads\. and g_do_mp = 1$",
                          r"^Starting game thread\.$", r"^event START$", r"^quitting after 8 frames$",
                          r"^Ending game thread\.$"])
    m = re.search(r"game pumps (\d+) \(off the main thread (\d+)\), render pumps (\d+) \(on the main thread (\d+)\)", log)
    assert m, log
    g, goff, r, ron = map(int, m.groups())
    # The first intro screen pumps on the main thread before the game thread starts.
    assert goff >= 8 and r >= 1 and ron == r, m.group(0)
    # The frames go through the render proxy: the driver draws them on the main thread only,
    # and the game thread calls nothing of the driver but its game-message pump.
    frames = drawing(log, "Test ZRGL driver")
    assert frames["on"] >= 8 and frames["off"] == 0 and frames["begin"] == frames["on"], frames
    assert frames["clear"] >= frames["on"] and frames["end"] == frames["on"], frames
    assert set(frames["others"]) <= FORWARDED_SLOTS, frames
    shutil.rmtree(root)


@case("multithreaded video driver switch from Lua: the switch runs on the render thread, frames go on")
def _():
    root = make_folder(config="[Kestrune]\nfirsttime=0\nmultithreaded=1\n", quit_after=10,
                       extra_lua='function Switch() zrinterface.SetVideoDriver("Test ZRGL driver B") end')
    code, log, out, err = run(root, env={"KR_TESTRENDERER_SECOND": "1"})
    assert code == 0, "exit %d\n%s" % (code, log)
    expect_in_order(log, [r"^Starting game thread\.$", r"^switching$",
                          r"^testrenderer Test ZRGL driver: frames", r"^quitting after 10 frames$",
                          r"^Ending game thread\.$", r"^testrenderer Test ZRGL driver B: frames"])
    a, b = drawing(log, "Test ZRGL driver"), drawing(log, "Test ZRGL driver B")
    assert a["on"] >= 1 and a["off"] == 0 and b["on"] >= 5 and b["off"] == 0, (a, b)
    assert a["on"] + b["on"] >= 10, (a, b)
    for d in (a, b):
        assert set(d["others"]) <= FORWARDED_SLOTS, d
    # The driver chosen at run time is the one config.ini keeps.
    assert re.search(r"^VideoDriver=Test ZRGL driver B$", open(os.path.join(root, "config.ini")).read(), re.M)
    # An unknown name leaves nothing pending: no switch.
    with open(os.path.join(root, "config.ini"), "w") as f:
        f.write("[Kestrune]\nfirsttime=0\nmultithreaded=1\nVideoDriver=Test ZRGL driver\n")
    with open(os.path.join(root, "kr", "kr.lua"), "a") as f:
        f.write('function Switch() zrinterface.SetVideoDriver("No such driver") end\n')
    code, log, out, err = run(root, env={"KR_TESTRENDERER_SECOND": "1"})
    assert code == 0, "exit %d\n%s" % (code, log)
    assert "testrenderer Test ZRGL driver B" not in log, log
    assert drawing(log, "Test ZRGL driver")["on"] >= 10, log
    shutil.rmtree(root)


@case("-mp switches multithreading on; the key multithreaded=0 overrides it")
def _():
    root = make_folder(config="[Kestrune]\nfirsttime=0\n")
    code, log, out, err = run(root, ["-mp"])
    assert code == 0 and "Using multithreaded rendering." in log, log
    with open(os.path.join(root, "config.ini"), "w") as f:
        f.write("[Kestrune]\nfirsttime=0\nmultithreaded=0\n")
    code, log, out, err = run(root, ["-mp"])
    assert code == 0 and "Using singlethreaded rendering." in log, log
    shutil.rmtree(root)


@case("the window closing ends the render loop and the game thread (multithreaded) or the main loop")
def _():
    # The first intro screen pumps the window some 200 times: the window goes well after it.
    for mt in (1, 0):
        pumps = 400
        root = make_folder(config="[Kestrune]\nfirsttime=0\nmultithreaded=%d\n" % mt, quit_after=0)
        code, log, out, err = run(root, env={"KR_TESTRENDERER_CLOSE_AFTER": str(pumps)}, timeout=60)
        assert code == 0, "mt %d exit %d\n%s" % (mt, code, log)
        assert "quitting" not in log
        if mt:
            expect_in_order(log, [r"^Starting game thread\.$", r"^event START$", r"^Ending game thread\.$"])
        # Once the window has gone nothing goes on pumping it but the few passes of a loading
        # screen's frame that was being drawn.
        m = re.search(r"render pumps (\d+)", log)
        assert m and pumps <= int(m.group(1)) <= pumps + 8, log
        shutil.rmtree(root)


@case("closing the window during the first intro screen: no game routine, exit status 1")
def _():
    for mt in (1, 0):
        root = make_folder(config="[Kestrune]\nfirsttime=0\nmultithreaded=%d\n" % mt, quit_after=0)
        code, log, out, err = run(root, env={"KR_TESTRENDERER_CLOSE_AFTER": "1"}, timeout=30)
        assert code == 1, "mt %d exit %d\n%s" % (mt, code, log)
        assert "Starting game thread." not in log and "event START" not in log, log
        m = re.search(r"render pumps (\d+)", log)
        assert m and int(m.group(1)) == 1, log
        shutil.rmtree(root)


@case("a window that cannot be opened: the fatal line on both streams, exit status -1")
def _():
    root = make_folder()
    code, log, out, err = run(root, env={"KR_TESTRENDERER_REFUSE": "1"})
    assert code == 255, "exit %d\n%s" % (code, log)
    assert "Fatal Error: Couldn't open window." in log
    assert "Fatal Error: Couldn't open window." in err
    assert "event START" not in log
    shutil.rmtree(root)


@case("glcore4 under Xvfb: single-threaded with multithreaded=0, multithreaded by its name without the key")
def _():
    if not XVFB or not os.path.exists(os.path.join(GL4_DIR, "glcore4.so")):
        return "xvfb-run or glcore4.so missing"
    root = make_folder(driver="gl4")
    code, log, out, err = run(root, use_xvfb=True)
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^archive returned 3$", r"Found driver: \"OpenGL 4 ZRGL driver\"",
                          r"^Using singlethreaded rendering\.$", r"^event START$", r"^quitting after 5 frames$"])
    with open(os.path.join(root, "config.ini"), "w") as f:
        f.write("[Kestrune]\nfirsttime=0\n")
    # Through the render proxies: a few runs, each starting, drawing its frames on the
    # main thread and quitting cleanly.
    with open(os.path.join(root, "kr", "kr.lua"), "w") as f:
        f.write("QUIT_AFTER = 60\n" + KR_LUA)
    for attempt in range(3):
        code, log, out, err = run(root, use_xvfb=True)
        assert code == 0, "run %d exit %d\n%s\n%s" % (attempt, code, log, err)
        expect_in_order(log, [r"^Using multithreaded rendering\.$", r"^Starting game thread\.$",
                              r"^event START$", r"^quitting after 60 frames$", r"^Ending game thread\.$"])
    shutil.rmtree(root)


# The start-up cards under their built-in names (no effect database here), each a field of
# its own colour (the .dds ones DXT1, written by ImageMagick), and a magenta cursor.
CARDS = [("images/tarnviklogo.startup.png", (200, 40, 40)), ("images/powered.by.orix.dds", (40, 200, 40)),
         ("images/presents.png", (40, 40, 200)), ("images/krlogo.startup.dds", (200, 200, 40))]


def write_cards(root):
    for name, colour in CARDS:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["convert", "-size", "1024x512", "xc:rgb(%d,%d,%d)" % colour]
                       + (["-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"] if name.endswith(".dds") else [])
                       + [path], check=True)
    subprocess.run(["convert", "-size", "24x24", "xc:rgb(255,0,255)", "PNG32:" + os.path.join(root, "images", "int_mouse_pointer.png")],
                   check=True)


def screen_colours(shot, *points):
    """The colours of a screenshot at the given points (x, y)."""
    fmt = " ".join("%%[pixel:p{%d,%d}]" % p for p in points)
    out = subprocess.run(["convert", shot, "-format", fmt, "info:"], capture_output=True, text=True, check=True).stdout
    colours = []
    for item in out.split():
        grey = re.match(r"s?gray\((\d+)\)", item)
        if grey:
            colours.append((int(grey.group(1)),) * 3)
            continue
        m = re.match(r"s?rgba?\((\d+),(\d+),(\d+)", item)
        assert m, out
        colours.append(tuple(int(v) for v in m.groups()))
    return colours


def near(a, b, tolerance=10):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


@case("glcore4 under Xvfb: the four start-up cards in turn in the middle of the screen, then the cursor")
def _():
    if not XVFB or not os.path.exists(os.path.join(GL4_DIR, "glcore4.so")):
        return "xvfb-run or glcore4.so missing"
    if not shutil.which("import") or not shutil.which("convert"):
        return "ImageMagick missing"
    # In real time the cards stay about 2 s each: a screenshot every 0.3 s from beside the
    # program sees each of them. At frame 40 the program takes one more itself.
    root = make_folder(driver="gl4", quit_after=45,
                       extra_lua="SHOT = function() os.execute('import -window root running.png') end")
    write_cards(root)
    with open(os.path.join(root, "kr", "kr.lua"), "a") as f:
        f.write("local base = OnIdle\nfunction OnIdle(dt) base(dt) if frames == 40 then SHOT() end end\n")
    shots = os.path.join(root, "shots")
    os.mkdir(shots)
    watcher = ('"$@" & pid=$!; i=100; while kill -0 $pid 2>/dev/null; do '
               'import -window root %s/shot$i.png 2>/dev/null; i=$((i+1)); sleep 0.3; done; wait $pid' % shots)
    code, log, out, err = run(root, use_xvfb=True, timeout=150, real_time=True, prefix=["sh", "-c", watcher, "sh"])
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    running = os.path.join(root, "running.png")
    assert os.path.exists(running), log
    # A card is a centred logo of 2:1: its middle and the points a quarter in from its sides
    # show one card's colour while the screen's corner stays black.
    seen = []
    for name in sorted(os.listdir(shots)):
        middle, left, right, corner = screen_colours(os.path.join(shots, name), (640, 360), (400, 360), (880, 360),
                                                     (2, 2))
        for index, (card, colour) in enumerate(CARDS):
            if near(middle, colour) and near(left, colour) and near(right, colour) and corner == (0, 0, 0):
                if not seen or seen[-1] != index:
                    seen.append(index)
    assert seen == [0, 1, 2, 3], "cards seen in order: %s of %d shots" % (seen, len(os.listdir(shots)))
    # Running: no card any more, the cursor somewhere on the screen.
    (middle,) = screen_colours(running, (640, 360))
    assert not any(near(middle, colour) for _, colour in CARDS), middle
    magenta = subprocess.run(["convert", running, "-fill", "black", "+opaque", "rgb(255,0,255)", "-format",
                              "%[fx:mean*w*h]", "info:"], capture_output=True, text=True, check=True).stdout
    assert float(magenta) >= 100, "cursor pixels: %s" % magenta
    shutil.rmtree(root)


@case("first start without firsttime: the tutorial demo mode event and the main loop")
def _():
    root = make_folder(config="[Kestrune]\nmultithreaded=0\n")
    code, log, out, err = run(root, ["-d", "somedemo"])
    assert code == 0, log
    expect_in_order(log, [r"^event STARTDEMOMODETUTORIAL$", r"^quitting after 5 frames$"])
    assert "event START\n" not in log
    # With firsttime set, "-df name" asks for the loop with that name.
    with open(os.path.join(root, "config.ini"), "w") as f:
        f.write("[Kestrune]\nmultithreaded=0\nfirsttime=1\n")
    code, log, out, err = run(root, ["-df", "somedemo"])
    assert code == 0, log
    expect_in_order(log, [r"^event STARTDEMOMODELOOP somedemo$", r"^quitting after 5 frames$"])
    shutil.rmtree(root)


@case("a test-bed script runs once and the game ends without a main loop")
def _():
    root = make_folder(config="[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/run.lua\n",
                       files={"tb/run.lua": b'print("testbed ran, frames " .. frames)\n'})
    code, log, out, err = run(root)
    assert code == 0, log
    assert "testbed ran, frames 0" in log, log
    assert "event START" not in log and "quitting" not in log, log
    shutil.rmtree(root)


# A script zone and a ship that flies through it: the zone's trigger names both, once each way.
ZONE_TB = r"""
function ZoneTrigger(what, zone, ship)
    print("zone " .. what .. " " .. zone:ID() .. " " .. ship:ID())
end
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { NoOG = "1" })
local zone = OE.CreateObject("lua_zone", { position = gvector(0, 0, 0) })
zone:SetZoneExtents(gvector(20, 20, 20))
OE.AddToWorld(zone, false)
local ship = OE.CreateObject("tb_ship", { position = gvector(-40, 0, 0) })
OE.AddToWorld(ship, false)
print("made zone " .. zone:ID() .. " ship " .. ship:ID())
for step = 1, 200 do
    ship:SetTrajectory({ position = gvector(-40 + step * 0.5, 0, 0), velocity = gvector(0, 0, 0) })
    OE.UpdateTime()
    OE.Update()
    OE.Interact()
end
print("flight over")
"""


@case("a script zone raises EnterZone and LeaveZone once for a ship crossing it")
def _():
    root = make_folder(config="[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/zone.lua\n",
                       files={"tb/zone.lua": ZONE_TB.encode()})
    code, log, out, err = run(root)
    assert code == 0, log
    m = re.search(r"^made zone (\d+) ship (\d+)$", log, re.M)
    assert m, log
    zone, ship = m.groups()
    events = re.findall(r"^zone (\w+) (\d+) (\d+)$", log, re.M)
    assert events == [("EnterZone", zone, ship), ("LeaveZone", zone, ship)], log
    assert "flight over" in log, log
    shutil.rmtree(root)


@case("-t 64: every frame tick advances the game clock by 64 ms")
def _():
    root = make_folder(extra_lua="PRINT_DT = true")
    code, log, out, err = run(root, ["-t", "64"])
    assert code == 0, log
    dts = re.findall(r"^dt (\S+)$", log, re.M)
    assert len(dts) == 5 and all(d == "0.0640" for d in dts[1:]), dts
    shutil.rmtree(root)


@case("maxframerate 20 throttles the loop to about 50 ms a frame; 0 does not")
def _():
    # Real time: each frame's dt is the time since the frame before. Throttled, no frame comes
    # sooner than 50 ms after the one before, however loaded the machine; unthrottled, some do
    # (this small loop takes a few milliseconds a frame).
    dts = {}
    for rate in (20, 0):
        root = make_folder(config="[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=%d\n" % rate,
                           quit_after=21, extra_lua="PRINT_DT = true")
        code, log, out, err = run(root, real_time=True)
        assert code == 0, log
        dts[rate] = [float(d) for d in re.findall(r"^dt (\S+)$", log, re.M)][1:]
        assert len(dts[rate]) >= 19, (rate, log)
        shutil.rmtree(root)
    assert min(dts[20]) >= 0.048, dts[20]
    assert min(dts[0]) < 0.045, dts[0]


@case("a password given with -p is wiped from the argument vector; -p's value is still parsed")
def _():
    root = make_folder(extra_lua="PRINT_CMDLINE = true")
    code, log, out, err = run(root, ["-p", "hunter2secret", "-u", "pilot"])
    assert code == 0, log
    m = re.search(r"^cmdline \[(.*)\]$", log, re.M)
    assert m, log
    assert "hunter2secret" not in m.group(1) and "pilot" in m.group(1), m.group(1)
    assert "hunter2secret" not in log
    shutil.rmtree(root)


@case("the user's file-creation mask is kept: written files are not writable by others")
def _():
    for mask, want in ((0o022, 0o644), (0o077, 0o600)):
        root = make_folder()
        code, log, out, err = run(root, umask=mask)
        assert code == 0, log
        for name in ("errors.log", "whxm.cfg"):
            path = os.path.join(root, name)
            assert os.path.exists(path), name
            mode = stat.S_IMODE(os.stat(path).st_mode)
            assert mode == want, "%s mode %o under umask %o" % (name, mode, mask)
        shutil.rmtree(root)



@case("hostile files beside the program: it runs or refuses with a line in errors.log, and ends")
def _():
    cases = [
        # (name, config.ini keys, files, lines expected in errors.log, lines that must not be there)
        ("aliases that fan out", "", {"whxm.cfg": 'alias a "a;a;a;a;a;a"\na\n'},
         [r"Error: a command line expands to more than \d+ commands; the rest is not run$"], []),
        ("a 64 MiB one-line whxm.cfg", "", {"whxm.cfg": b"x" * (64 << 20) + b"\nalias fine \"\"\n"},
         [r"Error: line 1 of \S*whxm\.cfg is longer than 255 characters; not run$"], [r"Error: no such command"]),
        ("xres=2147483647", "xres=2147483647\n", {},
         [r"config\.ini: xres=2147483647 is out of range \(0 to \d+\); using the default\.$"], []),
        ("fixed_timestep=-16", "fixed_timestep=-16\n", {},
         [r"config\.ini: fixed_timestep=-16 is out of range \(0 or more\); using 16\.$"], []),
        ("a damaged cursor image", "", "damaged cursor", [r"int_mouse_pointer\.png"], []),
        ("oethreads=1000000", "oethreads=1000000\n", {},
         [r"config\.ini: oethreads=1000000 is out of range \(0 to \d+\); using 4\.$",
          r"^Using 4 physics worker threads\."], []),
    ]
    failures = []
    for name, keys, files, want, unwanted in cases:
        config = "[Kestrune]\nfirsttime=0\nmultithreaded=0\n" + keys
        root = make_folder(config=config, files=files if isinstance(files, dict) else None)
        try:
            if files == "damaged cursor":
                lua = open(os.path.join(root, "kr", "kr.lua"), "rb").read()
                make_tlb(root, "media.tlb", {"kr/kr.lua": lua,
                                             "images/int_mouse_pointer.png": b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + b"\xff" * 40})
            # A close request after a while ends a run that would not end by itself.
            code, log, out, err = run(root, env={"KR_TESTRENDERER_CLOSE_AFTER": "3000"}, timeout=120)
            assert code == 0, "%s: exit %d\n%s" % (name, code, log[-4000:])
            expect_in_order(log, want + [r"^quitting after 5 frames$"])
            for line in unwanted:
                assert not re.search(line, log, re.M), "%s: /%s/ in errors.log:\n%s" % (name, line, log[-4000:])
            assert len(log) < (1 << 20), "%s: errors.log of %d bytes" % (name, len(log))
        except AssertionError as ex:
            failures.append("%s: %s" % (name, str(ex)[-1500:]))
        finally:
            shutil.rmtree(root, ignore_errors=True)
    assert not failures, "\n".join(failures)

finish()
