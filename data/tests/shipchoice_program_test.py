#!/usr/bin/python3
"""The station's second ship as a pilot meets it: the sample folder, krpeer --scenario sample on
loopback with the freighter held still beside the launch point (--freighter-at), the program
under Xvfb on glcore4 with a fixed time step (-t 16), real keys with xdotool. A test-bed script
logs in and asks to dock at once (the server docks any request); it prints every change of the
station menu's keyboard focus ("tb: focus <class> <title>") and the ship's speed once it has
launched.

1. Docked: Tab until the hangar's "Ship..." button has the keyboard, Space: the list dialog of
   the station's ships; Down and Enter choose the Kestrel Lancer. krpeer logs the ship choice
   and answers with the ship change; the scripts make the Lancer in place of the Kestrel (the old
   ship's remove and the new ship's add at krpeer, no wreck) with its weapon groups: the laser,
   the lightning and the locking beam.
2. Escape launches; the brakes held until the ship is at rest; T until the freighter is the
   target; F fires the lightning at it (the Lancer's secondary group; the Kestrel's would launch
   seekers) and G locks the locking beam onto it: krpeer logs both beam events from the
   Lancer's items, and no seeker or mine.
Every wait is on a line the program or krpeer writes, with a generous limit.

usage: shipchoice_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import SampleGame, SamplePeer, case, finish, make_sample_folder, sample_missing, temp_folder  # noqa: E402
from samplesteps import DOCKED_TB_LUA, FocusLines, flying_window, focused_control  # noqa: E402

TOOLS = ("Xvfb", "xdotool", "import")
# The launch point is (0, 120, 660), nose along +z: the freighter 100 m to its right, a little
# ahead, within the lightning's 300 and the locking beam's 250.
FREIGHTER = (100.0, 120.0, 700.0)
# The player's ship's object type at krpeer: "sample_ship" (26) with bit 15.
SHIP_TYPE = 0x8000 | 26
WORK = temp_folder("kestrune-shipchoice-")

TESTBED = DOCKED_TB_LUA + r"""
local speed = nil
local prevIdle = OnIdle
function OnIdle(dt)
	if prevIdle then prevIdle(dt) end
	tbDocked()
	tbFocusLine()
	-- The speed while flying, logged afresh after each dock.
	local s = game.ship and not game.docked and game.ship:GetShipSpeed()
	local shown = s and math.floor(s + 0.5)
	if not shown then speed = nil end
	if shown and shown ~= speed then
		speed = shown
		print("tb: speed " .. shown)
	end
end
"""


class Game(SampleGame, FocusLines):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, root, ["--max-ms", "1800000", "--freighter-at", "%g,%g,%g" % FREIGHTER])
        super().__init__(root, peer, ARTEFACTS, "shipchoice.lua", tb=TESTBED)


@case("the Kestrel Lancer chosen at the station flies, its lightning and locking beam fire")
def _():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    g = Game()
    try:
        flying_window(g, "dock", r"^station: menu open$")
        g.wait("the focus on Launch", lambda: g.focus_lines() and focused_control(g.focus_lines()[-1]) == "button Launch")

        g.step = "1-choice"
        for _ in range(12):
            if focused_control(g.press("Tab")) == "button Ship...":
                break
        else:
            g.fail("Tab never reached the hangar's Ship... button: %s" % g.focus_lines()[-12:])
        mark = len(g.log())
        g.xdo("key", "space")
        g.wait_log(r"^ships: choice asked$", after=mark)
        g.shot("ship-list")
        g.xdo("key", "Down")
        g.xdo("key", "Return")
        g.wait_log(r"^ships: ship chosen: Kestrel Lancer$", after=mark)
        g.wait_peer(r" recv event target=80000000 GETYPE=216 ship-choice item=sample_lancer_item$")
        g.wait_peer(r" send event GETYPE=217 ship-change item=1021 name=sample_lancer_item "
                    r"addons=1002,1004,1003,1012,1013$")
        made = g.wait_log(r"^ships: Kestrel Lancer made at \S+ \S+ \S+, object (\d+)$", after=mark)
        g.wait_log(r"^ships: weapon groups Basic laser, Lightning, Locking beam$", after=mark)
        lancer = int(made.group(1)) % 65536
        g.wait_peer(r" recv remove object=1:1$")
        g.wait_peer(r" recv add object=1:%d type=%d " % (lancer, SHIP_TYPE))
        g.wait_log(r"^station: tree of \d+ ports$", after=made.end())
        g.shot("hangar-lancer")

        g.step = "2-launch"
        mark = len(g.log())
        g.xdo("key", "Escape")
        g.wait_log(r"^sample: launched at ", after=mark)
        g.hold("x", lambda: re.compile(r"^tb: speed 0$", re.M).search(g.log(), mark), "the ship at rest")
        g.select_target("Freighter Hale", 30, "the freighter")
        seen = len(g.peer_lines())
        g.hold("f", lambda: [l for l in g.peer_lines()[seen:] if re.search(r" lightning on item=1012 struck=2:20 freighter$", l)],
               "the lightning on the freighter")
        g.shot("lightning")
        g.hold("g", lambda: [l for l in g.peer_lines()[seen:] if re.search(r" lock on item=1013 struck=2:20 freighter$", l)],
               "the locking beam's lock on the freighter")
        g.shot("lock")
        lines = g.peer_lines()
        for l in lines[seen:]:
            if re.search(r" GETYPE=133 mine-drop | recv add object=1:\d+ type=\d+ guided ", l):
                g.fail("the Kestrel's launchers fired from the Lancer: %s" % l)
        if [l for l in lines if " destroyed" in l]:
            g.fail("a ship was wrecked: %s" % [l for l in lines if " destroyed" in l])
        if "lua error" in g.log():
            g.fail("a script error in errors.log")
        g.escape(120)
    finally:
        g.close()


finish()
