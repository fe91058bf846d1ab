#!/usr/bin/python3
"""The player's ship wrecked, as a pilot meets it: the sample folder, krpeer --scenario sample on
loopback, the program under Xvfb on glcore4 with a fixed time step (-t 16). A test-bed script
logs in at once and runs the test's commands (programrun's tbTakeCommand).

The watching drone is held still ahead of the start. A hit of 95 at the ship's first frame,
inside its invulnerable first seconds, does nothing and sends nothing; once the ship is past
them the script takes 95 of its 100 hit points in the same hit, and W held then flies it into
the drone: the bump takes the hull to 0. The client tells krpeer (the damage event, the
ship's last state or its removal), krpeer logs the ship destroyed and grants a new one at the
start point, the scripts log and show "Your ship was destroyed" and fly the new ship, whose
add reaches krpeer at full hull and whose states move on with W still held.
Every wait is on a line the program or krpeer writes, with a generous limit.

usage: wreck_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import (TB_COMMANDS_LUA, SampleGame, SamplePeer, case, finish, make_sample_folder,  # noqa: E402
                        sample_missing, temp_folder)

TOOLS = ("Xvfb", "xdotool", "import", "convert", "tesseract")
# The watching drone held still straight ahead of the start (as in the collision test), its
# centre 3 m left of the ship's line: W held flies the ship into it.
WATCH = (0.0, 0.0, 160.0)
WATCH_PHASE = -90
WORK = temp_folder("kestrune-wreck-")

TESTBED = TB_COMMANDS_LUA + r"""
local tbFrames, tbConnected = 0, false
-- The first ship flown; the notice shown over a later one is dumped at its third frame.
local tbFirstShip, tbNoticeFrames = nil, 0
local tbPrevIdle = OnIdle
function OnIdle(dt)
	if tbPrevIdle then tbPrevIdle(dt) end
	tbFrames = tbFrames + 1
	if tbFrames == 20 and not tbConnected then
		tbConnected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	tbTakeCommand()
	local first = not tbFirstShip and game.shipObject and OE.GetObjectByID(game.shipObject)
	if first then
		-- The same hit at the ship's first frame, inside its invulnerable first seconds: it
		-- does nothing and sends nothing (else the later hit would wreck the ship).
		tbFirstShip = game.shipObject
		first:ApplyDamage(gvector(0, 0, 95), 1, nil, 4)
		print("tb: hit while invulnerable")
	end
	if game.notice and game.shipObject and game.shipObject ~= tbFirstShip and tbNoticeFrames < 3 then
		tbNoticeFrames = tbNoticeFrames + 1
		if tbNoticeFrames == 3 then
			print("tb: notice over the new ship")
			zrinterface.ZRProcessCommand("dump")
		end
	end
	if tbWait then
		tbWait = tbWait - 1
		if tbWait == 0 then
			tbWait = nil
			print("tb: waited")
		end
	end
end
"""

# 95 of the ship's 100 hit points in one unscaled hit (sign 1, type 4): the bump that follows
# wrecks it.
HIT = r"""
local ship = game.shipObject and OE.GetObjectByID(game.shipObject)
if not ship then return "no ship" end
ship:ApplyDamage(gvector(0, 0, 95), 1, nil, 4)
return "hit " .. ship:ID()
"""


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "3600000", "--watch-at", "%g,%g,%g" % WATCH,
                                         "--watch-phase", str(WATCH_PHASE)])
        super().__init__(root, peer, ARTEFACTS, "wreck.lua", tb=TESTBED)

    def ship_lines(self, pattern, after=0):
        return [l for l in self.peer_lines()[after:] if re.search(pattern, l)]


@case("the player's ship wrecked in a bump: krpeer hears it, grants a new ship at the start, the scripts say it")
def _():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    g = Game()
    try:
        g.step = "login"
        g.wait_log(r"^sample: flying$")
        g.wait_window(120)
        g.wait_peer(r" send add object=2:3 type=27 drone ")
        g.wait_peer(r" recv add object=1:1 type=\d+ .* hull=31$")

        g.step = "1-hit"
        g.wait_log(r"^tb: hit while invulnerable$")
        # Past the ship's invulnerable first two seconds of game time (125 frames of 16 ms).
        g.ask("tbWait = 200 return 0")
        g.wait_log(r"^tb: waited$")
        mark = len(g.peer_lines())
        if g.ship_lines(r" recv event target=80000000 GETYPE=7$"):
            g.fail("a hit inside the ship's invulnerable first seconds sent a damage event")
        g.ask(HIT)
        g.wait_peer(r" recv event target=80000000 GETYPE=7$", after=mark)
        g.wait_peer(r" recv update object=1:1 .* hull=2$", after=mark)

        g.step = "2-bump"
        mark = len(g.peer_lines())
        log_mark = len(g.log())
        g.xdo("search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        g.xdo("keydown", "w")
        try:
            g.wait_peer(r" recv event target=80000000 GETYPE=7$", after=mark)
            # The ship at hull 0 leaves the world: its last state says so, or its remove.
            g.wait_peer(r" recv (update object=1:1 .* hull=0|remove object=1:1)$", after=mark)
            g.wait_peer(r" player 1:1 destroyed$", after=mark)
            g.wait_peer(r" send event GETYPE=201 ship-grant .* pos=0.000,0.000,0.000$", after=mark)
            g.wait_log(r"^sample: your ship was destroyed$", after=log_mark)
            made = g.wait_log(r"^sample: ship (\d+) made at 0 0 0$", after=log_mark)
            g.wait_log(r"^sample: flying$", after=made.end())
            shown = g.wait_log(r"^tb: notice over the new ship$", after=log_mark)
            dump = os.path.join(g.root, g.wait_log(r"screen dumped to (\S+\.png)", after=shown.end()).group(1))
            shutil.copy2(dump, os.path.join(ARTEFACTS, "destroyed.png"))
            g.read_shots("destroyed", [dump], [r"YOURSHIPWASDESTROYED"])

            g.step = "3-new-ship"
            new = int(made.group(1)) % 65536
            if new == 1:
                g.fail("the new ship has the old one's object id")
            g.wait_peer(r" recv add object=1:%d type=\d+ pos=0.000,0.000,0.000 .* hull=31$" % new, after=mark)
            # W held: the new ship flies off from the start (krpeer sees its states move on).
            moved = g.wait("the new ship's states moving", lambda: [
                l for l in g.ship_lines(r" recv update object=1:%d pos=\S+,\S+,(\d+\.\d+) " % new, mark)
                if float(re.search(r"pos=\S+,\S+,(\S+) ", l).group(1)) > 20])
            print("the new ship at krpeer: " + moved[0])
        finally:
            g.xdo("keyup", "w")
        g.escape(120)
    finally:
        g.close()


finish()
