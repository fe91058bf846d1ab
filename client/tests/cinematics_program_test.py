#!/usr/bin/python3
"""Every cinematic type plays in the program: kestrune on glcore4 under Xvfb at a fixed time
step of 16 ms, a test-bed script with a controlled ship (made locally, not networked).

The script starts Game.StartCinematic(type) for the types 0 to 7, 100, 101 and 201 in turn.
The ship cinematics and the death circle must stop running at their table's time (third
person) within a frame and tell the scripts through CinematicFinished; the wormhole's inside
and the menu scenes run until stopped and never tell them. The ship's invulnerability timer
read back through OEObject is the cinematic's value. In first person
(Game.SetDoFirstPersonCinematics(true)) the wormhole entry's screen fade darkens the screen:
the script has the program "dump" the screen at fractions of the fade (on the game clock, not
at a guessed moment from outside), and the dumps' mean grey follows (1 - alpha) of the fade's ramp. The scene is a sector background in
thick fog, which makes every pixel of it the fog's colour whatever the field of view.

usage: cinematics_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR
"""
import os
import re
import shutil
import subprocess
import sys

KESTRUNE, GL4_DIR = [os.path.abspath(a) for a in sys.argv[1:3]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import TESTBED_KR_LUA, case, finish, keep_failure, new_folder, start_xvfb, write_files  # noqa: E402

CONVERT = shutil.which("convert")
MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GL4 = os.path.join(GL4_DIR, "glcore4.so")

OBJECT_TABLE = r"""
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs", NoOG = "1" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
"""

KR_LUA = TESTBED_KR_LUA

# Types that end by themselves with their third-person durations (ms); the others run until
# stopped. Invulnerability: the timer after the start (none: the ship's own, unchanged).
SCRIPT = r"""
local plan = {
    { type = 0, ends = 5000, invulnerable = 10.0 }, { type = 1, ends = 3000, invulnerable = 10.0 },
    { type = 2 }, { type = 3, ends = 4500, invulnerable = 6.5 }, { type = 4, ends = 2000, invulnerable = 4.0 },
    { type = 5, ends = 2500, invulnerable = 10.0 }, { type = 6, ends = 2500, invulnerable = 4.5 },
    { type = 7, ends = 2500, invulnerable = 4.5 }, { type = 100 }, { type = 101 }, { type = 201 },
}
local finished = 0
function CinematicFinished() finished = finished + 1 end
local function now() return zrmisc.GetGameTime() end

local shipObject, step, started, startFinished, fadeStart, grabs = nil, 0, nil, 0, nil, nil
local fractions = { 0.3, 0.6, 0.7, 0.8, 0.9 }
local frames = 0
function OnIdle(dt)
    frames = frames + 1
    if frames > 40000 then print("cinematics: giving up") Game.Quit(3) end
    if not shipObject then
        local ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
        ship:SetID(1, 1)
        shipObject = ship:CreateShip(gvector(0, 0, 40), quaternion(1, 0, 0, 0), gvector(0, 0, 0), false)
        Game.SetControlledShip(ship, 5000, 5000, 5000)
        zrinterface.InitializeLevelGfx(1)
        zrinterface.SetFogInfo(1, 5, gvector(0.8, 0.8, 0.8))
        print("cinematics: ship " .. tostring(shipObject))
        return
    end
    if frames < 30 then return end
    local row = plan[step]
    if started then
        local running = Game.IsCinematicRunning()
        local elapsed = now() - started
        if row.ends then
            if not running then
                print(string.format("cinematics: type %d ended after %d finished %d", row.type, elapsed,
                    finished - startFinished))
                started = nil
            elseif elapsed > row.ends + 1000 then
                print(string.format("cinematics: type %d still running after %d", row.type, elapsed))
                started = nil
            end
        elseif elapsed >= 1000 then
            print(string.format("cinematics: type %d running %s after %d", row.type, tostring(running), elapsed))
            Game.StopCinematic()
            print(string.format("cinematics: type %d stopped running %s finished %d", row.type,
                tostring(Game.IsCinematicRunning()), finished - startFinished))
            started = nil
        end
        return
    end
    if step < #plan then
        step = step + 1
        row = plan[step]
        startFinished = finished
        started = now()
        Game.StartCinematic(row.type)
        local o = OE.GetObjectByID(shipObject)
        print(string.format("cinematics: type %d started running %s invulnerable %.3f", row.type,
            tostring(Game.IsCinematicRunning()), o and o:GetInvulnerableTimer() or -1))
        return
    end
    -- First person: the wormhole entry's fade, held at fractions of its 2.5 s.
    if not fadeStart then
        Game.SetDoFirstPersonCinematics(true)
        fadeStart = now()
        grabs = 1
        Game.StartCinematic(0)
        print("cinematics: first person " .. tostring(Game.GetDoFirstPersonCinematics()))
        return
    end
    local elapsed = now() - fadeStart
    local f = fractions[grabs]
    if f and elapsed >= f * 2500 then
        -- The screen of this moment, written by the program itself: no outside grab at a
        -- guessed time.
        zrinterface.ZRProcessCommand(string.format("dump grab%d.png", grabs))
        print("")
        print(string.format("cinematics: grab %d at %d", grabs, elapsed))
        grabs = grabs + 1
        return
    end
    if not f and not Game.IsCinematicRunning() then
        print(string.format("cinematics: first person ended after %d", elapsed))
        print("cinematics: done")
        Game.Quit(0)
    end
end
Testbed.GameLoop()
"""


def mean_grey(path):
    out = subprocess.run([CONVERT, path, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"],
                         check=True, capture_output=True, text=True, timeout=30).stdout
    return float(out)


@case("every cinematic type plays for its time, tells the scripts, and the first-person fade darkens the screen")
def _():
    if not (shutil.which("Xvfb") and CONVERT and os.path.exists(GL4)):
        return "Xvfb, ImageMagick or glcore4.so missing"
    if not os.path.exists(MEDIA):
        return "no sample archive at %s (data/make_sample_data.sh)" % MEDIA
    root = new_folder(KESTRUNE, "kestrune-cinematics-", GL4)
    shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
    xvfb, display = start_xvfb("800x600x24")
    game = None
    try:
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\n"
                                         "[Testbed]\nfile=tb/cinematics.lua\n",
                           "kr/kr.lua": KR_LUA, "tb/cinematics.lua": OBJECT_TABLE + SCRIPT})
        env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        game = subprocess.Popen([os.path.join(root, "kestrune"), "-t", "16"], cwd="/", env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log_path = os.path.join(root, "errors.log")

        def log():
            return open(log_path, errors="replace").read() if os.path.exists(log_path) else "(no errors.log)"
        # The script plays the whole plan on the game clock and quits: the limit is only an
        # upper bound for a slow machine (some 2000 frames of software rendering).
        try:
            game.wait(timeout=780)
        except subprocess.TimeoutExpired:
            reached = re.findall(r"^cinematics: .*$", log(), re.M)
            raise AssertionError("the script did not finish its plan within 780 s; the last step reached: %r"
                                 % (reached[-1:] or "none"))
        means = []
        for n in range(1, 6):
            m = re.search(r"^cinematics: grab %d at (\d+)$" % n, log(), re.M)
            shot = os.path.join(root, "grab%d.png" % n)
            assert m and os.path.exists(shot), "no grab %d written:\n%s" % (n, log()[-5000:])
            # The dump reads the frame drawn last: at the grab's game time or the frame before.
            means.append((int(m.group(1)), mean_grey(shot)))
        text = log()
        detail = "\n--- errors.log\n" + text[-6000:]
        assert game.returncode == 0, "exit %s%s" % (game.returncode, detail)
        assert "lua error" not in text, detail
        assert "cinematics: done" in text, detail
        print("\n".join(l for l in text.splitlines() if l.startswith("cinematics: type")))
        ends = {0: 5000, 1: 3000, 3: 4500, 4: 2000, 5: 2500, 6: 2500, 7: 2500}
        invulnerable = {0: 10.0, 1: 10.0, 3: 6.5, 4: 4.0, 5: 10.0, 6: 4.5, 7: 4.5}
        for t in (0, 1, 2, 3, 4, 5, 6, 7, 100, 101, 201):
            m = re.search(r"^cinematics: type %d started running true invulnerable (\S+)$" % t, text, re.M)
            assert m, "type %d did not start%s" % (t, detail)
            if t in invulnerable:
                assert abs(float(m.group(1)) - invulnerable[t]) < 1e-3, "type %d invulnerability %s%s" % (
                    t, m.group(1), detail)
            if t in ends:
                m = re.search(r"^cinematics: type %d ended after (\d+) finished (\d+)$" % t, text, re.M)
                assert m, "type %d did not end%s" % (t, detail)
                # It ends with the first frame past its time: one 16 ms step, and one more for
                # the script's own look in the frame after.
                assert ends[t] < int(m.group(1)) <= ends[t] + 32, "type %d ended after %s%s" % (t, m.group(1), detail)
                assert m.group(2) == "1", "type %d told the scripts %s times%s" % (t, m.group(2), detail)
            else:
                assert re.search(r"^cinematics: type %d running true after \d+$" % t, text, re.M), detail
                assert re.search(r"^cinematics: type %d stopped running false finished 0$" % t, text, re.M), detail
        # The fade: -1 to 1 over 2.5 s, drawn black over the fogged scene where alpha > 0.
        base = means[0][1]
        print("fade grabs (ms, mean grey): " + ", ".join("%d %.4f" % m for m in means))
        assert base > 0.3, "the fogged scene is too dark to measure: %r" % means
        for at, grey in means:
            alpha = max(0.0, min(1.0, -1.0 + 2.0 * at / 2500.0))
            # The frame on screen may be the one before: 16 ms, 0.0128 of alpha.
            low = base * (1.0 - min(1.0, alpha + 0.0128)) - 0.02
            high = base * (1.0 - max(0.0, alpha - 0.0128)) + 0.02
            assert low <= grey <= high, "at %d ms mean %.4f, expected %.4f..%.4f (base %.4f): %r" % (
                at, grey, low, high, base, means)
        m = re.search(r"^cinematics: first person ended after (\d+)$", text, re.M)
        assert m and 2500 < int(m.group(1)) <= 2532, detail
    except AssertionError as e:
        raise AssertionError("%s\n(errors.log and screenshots kept in %s)" % (
            e, keep_failure("cinematics", root, display if game and game.poll() is None else None)))
    finally:
        if game and game.poll() is None:
            game.kill()
            game.wait()
        xvfb.kill()
        xvfb.wait()
        shutil.rmtree(root, ignore_errors=True)


finish()
