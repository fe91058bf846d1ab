#!/usr/bin/python3
"""Frames per second of the sample game in flight beside the scene test bed's single ship, on
both renderers (glcore4 and zrgl) under Xvfb on the software GL stack as shipped (llvmpipe
draws every frame: the figure is the program's work and the rasteriser's). Both runs use the
sample folder the sample data script makes, single-threaded, with no sound device.

- the single ship: tb/scene.lua (the sample ship, one light), its frames counted by the
  frame clock's times that zrinterface.ZRPoll answers;
- the sample game: krpeer --scenario sample on loopback, the login filled in by the bench's
  own start script, the ship flying ahead at a slow set speed among the station and the three
  drones with the HUD and the radar shown; its frames counted by the times OnIdle gets.

After a warm-up the figure is frames over the sum of their frame times. The renderers take
turns round by round (which goes first alternates) and the medians over the rounds are
printed: each renderer's rates, its ratio single ship / sample game ("x_single_ship"), and
glcore4's sample-game frame time over zrgl's ("x_zrgl", lower is better). Like every bench it
never fails on a time (only when a run does not finish).

GALLIUM_NOOP=1 in the caller's environment skips the rasterising; the sample game on glcore4
then stops with a segmentation fault inside the software GL library's glBufferSubData (the
dialog text's quads appended to the dynamic vertex store, within the store's bounds), so the
default draws for real.

usage: samplegame_fps.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER [RENDERER] [FRAMES] [ROUNDS]
  RENDERER: glcore4, zrgl or both (the default); ROUNDS: rounds of each (default 1)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER = [os.path.abspath(a) for a in sys.argv[1:7]]
RENDERER = sys.argv[7] if len(sys.argv) > 7 and sys.argv[7] else "both"
FRAMES = int(sys.argv[8]) if len(sys.argv) > 8 else 600
ROUNDS = int(sys.argv[9]) if len(sys.argv) > 9 else 1
RENDERERS = ["glcore4", "zrgl"] if RENDERER == "both" else [RENDERER]
WARM = 60
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import make_sample_folder, start_krpeer, start_on_display, start_xvfb, stop_processes  # noqa: E402

DRIVER_NAMES = {"glcore4": "OpenGL 4 ZRGL driver", "zrgl": "OpenGL Reference ZRGL driver"}

# The single ship: tb/scene.lua after a prelude that sets its frame count, sums the frame
# times after the warm-up and prints the result in place of its screenshot.
SCENE_PRELUDE = """
TESTBED_FRAMES = %(warm)d + %(frames)d
local benchPoll, benchCommand = zrinterface.ZRPoll, zrinterface.ZRProcessCommand
local benchFrames, benchSeconds = 0, 0
zrinterface.ZRPoll = function(...)
	local dt, closing = benchPoll(...)
	benchFrames = benchFrames + 1
	if benchFrames > %(warm)d then benchSeconds = benchSeconds + dt end
	return dt, closing
end
zrinterface.ZRProcessCommand = function(command, ...)
	if command == "dump" then
		print(string.format("bench: %%d frames in %%.6f s", benchFrames - %(warm)d, benchSeconds))
		return
	end
	return benchCommand(command, ...)
end
"""

# The sample game: START as the program gives it, the login filled in and sent, then, once
# the ship flies, a steady speed ahead and the frames counted until the program quits.
GAME_SCRIPT = """
local benchFrames, benchSeconds = 0, 0
ProcessEvent("START")
login.name.VALUE = "pilot"
login.password.VALUE = "secret"
login.Submit()
local benchIdle = OnIdle
function OnIdle(dt)
	benchIdle(dt)
	if not (game and game.ship) or benchFrames < 0 then return end
	if benchFrames == 0 then Game.SetDesiredSpeed(10) end
	benchFrames = benchFrames + 1
	if benchFrames > %(warm)d then benchSeconds = benchSeconds + dt end
	-- Docked (the station's zone reached) or done: the frames so far.
	if benchFrames == %(warm)d + %(frames)d or (game.docked and benchFrames > %(warm)d) then
		print(string.format("bench: %%d frames in %%.6f s", benchFrames - %(warm)d, benchSeconds))
		benchFrames = -1
		Game.Quit()
	end
end
Testbed.GameLoop()
"""


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def configure(root, script, renderer, port=None):
    config = read(os.path.join(root, "config.ini"))
    config = config.replace("[Kestrune]\n", "[Kestrune]\nVideoDriver=%s\nmultithreaded=0\nmaxframerate=0\n"
                            % DRIVER_NAMES[renderer], 1)
    config += "\n[Testbed]\nfile=tb/bench.lua\n" + ("serverport=%d\n" % port if port else "")
    open(os.path.join(root, "config.ini"), "w").write(config)
    open(os.path.join(root, "tb", "bench.lua"), "w").write(script)


def measure(root, what, timeout=900):
    """Runs the folder's program on a display of its own until it quits; answers frames per
    second from its "bench:" line."""
    xvfb, display = start_xvfb("1024x768x24")
    game = None
    try:
        game = start_on_display(root, display, stderr=os.path.join(root, "stderr"))
        end = time.monotonic() + timeout
        while game.poll() is None and time.monotonic() < end:
            time.sleep(0.2)
        log = read(os.path.join(root, "errors.log"))
        m = re.search(r"^bench: (\d+) frames in ([\d.]+) s$", log, re.M)
        if not m or float(m.group(2)) <= 0:
            raise SystemExit("%s: no frame count (status %s)\n%s" % (what, game.poll(), log[-3000:]))
        return int(m.group(1)) / float(m.group(2))
    finally:
        stop_processes(game)
        xvfb.terminate()
        xvfb.wait()


def median(values):
    v = sorted(values)
    n = len(v)
    return v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2


def main():
    for tool in ("Xvfb",):
        if not shutil.which(tool):
            raise SystemExit("missing: " + tool)
    work = tempfile.mkdtemp(prefix="kestrune-samplegame-bench-")
    peers = []
    try:
        sample = make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, os.path.join(work, "sample"))
        args = {"warm": WARM, "frames": FRAMES}
        rates = {r: {"ship": [], "game": []} for r in RENDERERS}
        for round_ in range(ROUNDS):
            order = RENDERERS if round_ % 2 == 0 else list(reversed(RENDERERS))
            for renderer in order:
                tag = "%s-%d" % (renderer, round_)
                ship = os.path.join(work, "ship-" + tag)
                shutil.copytree(sample, ship, symlinks=True)
                configure(ship, SCENE_PRELUDE % args + read(os.path.join(sample, "tb", "scene.lua")), renderer)
                rates[renderer]["ship"].append(measure(ship, "the single ship on " + renderer))
                shutil.rmtree(ship, ignore_errors=True)

                game = os.path.join(work, "game-" + tag)
                shutil.copytree(sample, game, symlinks=True)
                peer, port, peer_folder = start_krpeer(KRPEER, "kestrune-samplegame-bench-krpeer-",
                                                       ["--scenario", "sample", "--max-ms", "900000"])
                peers.append((peer, peer_folder))
                configure(game, GAME_SCRIPT % args, renderer, port)
                rates[renderer]["game"].append(measure(game, "the sample game on " + renderer))
                stop_processes(peer)
                shutil.rmtree(game, ignore_errors=True)

        print("GALLIUM_NOOP=%s, %d frames after %d, %d round(s), medians" %
              (os.environ.get("GALLIUM_NOOP", "unset"), FRAMES, WARM, ROUNDS))
        for renderer in RENDERERS:
            ship_fps = median(rates[renderer]["ship"])
            game_fps = median(rates[renderer]["game"])
            print("%-10s %-34s %10.1f fps" % (renderer, "scene test bed, single ship", ship_fps))
            print("%-10s %-34s %10.1f fps (%.1f ms a frame)" % (renderer, "sample game in flight", game_fps,
                                                               1000.0 / game_fps))
            print("%-10s %-34s %10.2f" % (renderer, "x_single_ship (ship / game)", ship_fps / game_fps))
        if len(RENDERERS) == 2:
            print("%-45s %10.2f" % ("x_zrgl (glcore4 / zrgl game frame time)",
                                    median(rates["zrgl"]["game"]) / median(rates["glcore4"]["game"])))
    finally:
        for peer, peer_folder in peers:
            stop_processes(peer)
            shutil.rmtree(peer_folder, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)

main()
