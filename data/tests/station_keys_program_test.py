#!/usr/bin/python3
"""The station menu at the keyboard alone, and the renderer's options changed from its Options
page: the sample folder made by the sample data script, krpeer --scenario sample on loopback,
the program under Xvfb with a fixed time step (-t 16), xdotool's keys.

A test-bed script starts the sample (START), logs in and asks to dock at once (the server docks
any request); docked, the station menu opens with the keyboard on "Launch". The script prints
every change of the keyboard focus ("tb: focus <class> <title>"), and every wait is on a line
the program or krpeer writes.

1. The keyboard: Tab walks the page's controls and comes back round to "Launch"; the arrows
   move the focus as well; on the tab bar the arrows turn the pages, and Tab then reaches each
   page's own controls (a page's controls are reachable only while it shows); Escape launches.
2. Options: the texture resolution changed and the renderer switched from the Options page,
   each by the keyboard, and the ship flies on after the launch (krpeer hears it move, the
   program logs no script error).

usage: station_keys_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER
"""
import os
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER = [os.path.abspath(a) for a in sys.argv[1:7]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
from programrun import SampleGame, SamplePeer, case, finish, sample_copy, sample_missing, temp_folder  # noqa: E402
from samplesteps import DOCKED_TB_LUA, FocusLines, flying_window, focused_control  # noqa: E402

WORK = temp_folder("kestrune-stationkeys-")

TESTBED = DOCKED_TB_LUA + r"""
local rows, renderer = false, nil
local prevIdle = OnIdle
function OnIdle(dt)
	if prevIdle then prevIdle(dt) end
	tbDocked()
	if station.dialog and not rows then
		rows = true
		for i, row in ipairs(station.video) do
			if row.name == "Texture Resolution" then print("tb: texture row " .. i) end
		end
	end
	local drawing = zrinterface.GetCurrentVideoDriverName()
	if drawing ~= renderer then
		renderer = drawing
		print("tb: renderer " .. tostring(drawing))
	end
	tbFocusLine()
end
"""


def need():
    return sample_missing(("Xvfb", "xdotool"), KRPEER, os.path.join(DRIVERS, "glcore4.so"))


class Station(SampleGame, FocusLines):
    """The program docked at Tarn Station with the menu open, its focus lines read."""

    def __init__(self, name, driver="OpenGL 4 ZRGL driver"):
        folder = os.path.join(WORK, name)
        os.mkdir(folder)
        self.server = SamplePeer(KRPEER, folder, ["--max-ms", "1800000"])
        root = sample_copy(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, WORK)
        super().__init__(root, self.server, os.path.join(folder, "shots"), "stationkeys.lua", driver=driver,
                         tb=TESTBED)
        flying_window(self, "dock", r"^station: menu open$")


# The controls each page adds to the walk (their classes and titles), besides the tab bar and the
# bottom row; the map's navigation map and the hangar's model view take the mouse only.
PAGES = [("stationHangar", ["tree", "list", "button Ship..."]),
         ("stationMarket", ["matrix", "list", "button Buy"]),
         ("stationMapPage", []),
         ("stationCommsPage", ["list", "text", "button Send", "list", "button Join", "multiline"]),
         ("stationOptionsPage", ["list", "button Change", "button Switch", "list", "button Rebind", "toggle Loud",
                                 "toggle Soft"])]
BOTTOM = ["none", "button < Page", "button Page >", "button Launch"]


def walk(s):
    """Tab pressed until the focus is back where it started: the controls met, in order."""
    start = s.focus_lines()[-1]
    met = []
    for _ in range(40):
        met.append(s.press("Tab"))
        if met[-1] == start:
            return met
    s.fail("Tab never came back to %s: %s" % (start, met))


def turn(s, page):
    """Page Down: the next page shows, the keyboard on "Page >" (the key's button)."""
    mark = len(s.log())
    s.xdo("key", "Next")
    s.wait_log(r"^station: page %s$" % page, after=mark)
    s.wait("the focus on Page >", lambda: focused_control(s.focus_lines()[-1]) == "button Page >")


def run_keys(s):
    s.step = "first"
    s.wait("the focus on Launch", lambda: s.focus_lines() and focused_control(s.focus_lines()[-1]) == "button Launch")
    for i, (page, controls) in enumerate(PAGES):
        s.step = page
        if i:
            turn(s, page)
        if page == "stationMapPage":
            # The map keeps the keyboard once Tab has entered it (Tab and the arrows walk its
            # items, Escape goes back to the map's frame): Page Down leaves the page.
            while s.focus_lines()[-1] != "none":
                s.press("Tab")
            s.xdo("key", "Tab")
            continue
        met = [focused_control(f) for f in walk(s)]
        # Each control once in a walk, in the page's order after the tab bar, then the bottom row.
        want = sorted(controls + BOTTOM)
        got = sorted(met)
        if [k.split(" ")[0] for k in got] != [k.split(" ")[0] for k in want] or \
                [k for k in want if " " in k and k not in got]:
            s.fail("Tab on %s met %s, want %s" % (page, met, want))
    # The arrows move between controls too: from Launch to its neighbour and back.
    s.step = "arrows"
    turn(s, "stationHangar")
    while focused_control(s.focus_lines()[-1]) != "button Launch":
        s.press("Tab")
    left = s.press("Left")
    if focused_control(left) == "button Launch":
        s.fail("Left left the focus on Launch")
    if focused_control(s.press("Right")) != "button Launch":
        s.fail("Right did not come back to Launch")


@case("the station menu at the keyboard: Tab walks each page's controls and the arrows move the focus, "
      "Page Down turns the pages")
def _():
    why = need()
    if why:
        return why
    s = Station("keys")
    try:
        run_keys(s)
        s.step = "launch"
        s.xdo("key", "Escape")
        s.wait_log(r"^sample: launched at ")
        s.escape(120)
    finally:
        s.close()
        s.server.stop()


def run_options(s):
    """On the Options page by the keyboard: the texture resolution's next choice, then the other
    renderer; then the launch and the ship's flight at krpeer."""
    s.step = "options"
    s.wait("the focus on Launch", lambda: s.focus_lines() and focused_control(s.focus_lines()[-1]) == "button Launch")
    row = int(s.wait_log(r"^tb: texture row (\d+)$").group(1))
    for page in ("stationMarket", "stationMapPage", "stationCommsPage", "stationOptionsPage"):
        turn(s, page)
    while not s.focus_lines()[-1].startswith("list "):
        s.press("Tab")
    for _ in range(row):
        s.xdo("key", "Down")
    while focused_control(s.focus_lines()[-1]) != "button Change":
        s.press("Tab")
    mark = len(s.log())
    s.xdo("key", "space")
    changed = s.wait_log(r"^station: option (.*)$", after=mark).group(1)
    if not changed.startswith("Texture Resolution: "):
        s.fail("Change changed %s" % changed)
    s.press("Tab")
    if focused_control(s.focus_lines()[-1]) != "button Switch":
        s.fail("Tab after Change reached %s" % s.focus_lines()[-1])
    mark = len(s.log())
    s.xdo("key", "space")
    s.wait_log(r"^station: renderer OpenGL Reference ZRGL driver asked$", after=mark)
    s.wait_log(r"^tb: renderer OpenGL Reference ZRGL driver$", after=mark)
    s.step = "flying"
    s.xdo("key", "Escape")
    s.wait_log(r"^sample: launched at ")
    seen = len(s.server.lines())
    # The exit cinematic leaves the ship at full speed on a straight course, which its dead
    # reckoning covers without a state: slowing down makes it send them, and they move on.

    def flown():
        ps = s.positions(seen)
        return len(ps) >= 3 and sum((a - b) ** 2 for a, b in zip(ps[-1], ps[0])) > 20 ** 2
    s.hold("s", flown, "the ship flying on")
    s.escape(120)
    if "lua error" in s.log():
        s.fail("a script error in errors.log")


@case("the texture resolution and the renderer changed from the station's Options page by the keyboard; "
      "the ship flies on after the launch")
def _():
    why = need() or (not os.path.exists(os.path.join(DRIVERS, "zrgl.so")) and "no zrgl.so")
    if why:
        return why
    s = Station("options")
    try:
        run_options(s)
    finally:
        s.close()
        s.server.stop()


finish()
