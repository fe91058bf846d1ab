#!/usr/bin/python3
"""One run of the sample as a pilot flies it, and what it reaches by the test bed's count: the
sample folder, krpeer --scenario sample on loopback with the watching drone held still 50 m
ahead of the start (--watch-at, --watch-phase, as in the weapons test) and the freighter held
still 400 m to the left of the route (--freighter-at), the program under Xvfb on glcore4 with a
fixed time step (-t 16), real keys with xdotool. A test-bed script logs in at once, counts what
is live at every frame (Testbed.CountLive, keeping the largest count of each key), watches the
weapons as the weapons test does, pins the ship where the test asks (at rest, facing +z) and
runs the test's commands (tbcmd.lua, answered with "tb[n]: ..." lines).

1. The weapon groups (2, 3, 1), a seeker at the watching drone (its explosion's area damage on
   the drone), the ship turned about and a mine dropped at the drone (it goes off at the
   drone's closest approach): the weapons test's steps and checks.
2. The laser (Space held until krpeer has a bolt); the ship turned back (the left arrow), 2
   selects the torpedoes, F held until one is out towards the drone; 1 back to the seekers.
3. Pinned short of the ore power-up and let go, w held: the ship flies through it and krpeer
   logs it collected.
4. Pinned 120 m short of the freighter: 5 and Space scan it (krpeer logs the scanner's beam
   event), 4 and f strike it with the lightning, g locks the locking beam onto it, Space cuts
   it with the beam gun until it is destroyed and its wreck added: the beams and scanner
   tests' steps.
5. Pinned south of the storm, then inside it: the scripts log the storm entered and full.
6. The count: every key of LIVE (the sector's table and the classes of the launchers', the
   beams', the freighter's and the ship's add-ons) was live at some frame; the failure names
   every key never live, and the whole table is printed.
Every wait is on a line the program or krpeer writes, with a generous limit.

usage: livecount_program_test.py SOURCE_DIR KESTRUNE DRIVERS_DIR TLBTOOL MODELWRITER KRPEER ARTEFACTS_DIR
"""
import os
import re
import shutil
import sys

SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, KRPEER, ARTEFACTS = [os.path.abspath(a) for a in sys.argv[1:8]]
sys.path.insert(0, os.path.join(SOURCE, "client", "tests"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (TB_COMMANDS_LUA, SampleGame, SamplePeer, case, finish, make_sample_folder,  # noqa: E402
                        sample_missing, temp_folder)
from samplesteps import (COUNT_LUA, SECTOR_LIVE, WEAPONS_WATCH_LUA, beams_group, cut_freighter, flying_window,  # noqa: E402
                         drop_mine, fire_seeker, lightning, live_counts, lock, scan_freighter, scanner_group,
                         select_freighter, weapon_groups)

TOOLS = ("Xvfb", "xdotool", "import")
WIDTH, HEIGHT = 1024, 768
WATCH = (0.0, 0.0, 50.0)
FREIGHTER = (-400.0, 0.0, 120.0)
WORK = temp_folder("kestrune-livecount-")

# Everything the sample has that a pilot meets, by the count's keys (class names): the sector's,
# then the guided missile, the mine and the beam gun's beam (the torpedo is a StdMissile like
# the laser's bolt, the locking beam a BeamFence like the fences), the lightning's line, the
# freighter's wreck's tumbling pieces and sparking bits (mesh-object and emitter particles),
# and the add-on kinds on the Kestrel's ports (the other ships' engines among them): lasers
# (the laser, the beam gun), launchers, the power cell, the engine, the mine layer, lightnings
# (the lightning, the scanner) and the locking beam.
LIVE = SECTOR_LIVE + [
    "object:UberMissile", "object:StdMine", "object:Beamer",
    "scene:ZRLightningLine", "particles:FXMeshObjectParticles", "particles:FXEmitterParticles",
    "addon:LaserAddOn", "addon:MissileAddOn", "addon:PowerAddOn", "addon:EngineAddOn", "addon:MineAddOn",
    "addon:LightningAddOn", "addon:TriggerAddOn",
]

TESTBED = TB_COMMANDS_LUA + COUNT_LUA + WEAPONS_WATCH_LUA + r"""
local frames, connected, pin, waitAt, ahead = 0, false, nil, nil, false
local torpedoType = OManager.ObjectNameToType("sample_torpedo")
local torpedoes = {}
-- The ship held at a place, at rest and facing +z, from the next frame until tbUnpin().
function tbPin(x, y, z) pin = gvector(x, y, z) return frames end
function tbUnpin() pin = nil return frames end
function tbWait(n) waitAt = frames + n return waitAt end
-- "tb: facing ahead" once the ship's forward axis is along +z again.
function tbWatchAhead() ahead = true return frames end
function tbDump(name)
	zrinterface.ZRProcessCommand("dump " .. name)
	return frames
end
local prevIdle = OnIdle
function OnIdle(dt)
	if prevIdle then prevIdle(dt) end
	frames = frames + 1
	if frames == 20 and not connected then
		connected = true
		zrnet.Connect("127.0.0.1", "Pilot", "")
	end
	local o = game.shipObject and OE.GetObjectByID(game.shipObject)
	if o and pin then o:SetTrajectory{ position = pin, orientation = quaternion(1, 0, 0, 0) } end
	if o and ahead then
		local q = o:GetOrientation()
		if 1 - 2 * (q:x() * q:x() + q:y() * q:y()) > 0.97 then
			ahead = false
			print("\ntb: facing ahead")
		end
	end
	tbWatchWeapons()
	for _, t in ipairs(OE.GetLocalObjects()) do
		if t:GetObjectType() == torpedoType and not torpedoes[t:ID()] then
			torpedoes[t:ID()] = true
			print(string.format("\ntb: torpedo %d", t:ID() % 65536))
		end
	end
	tbCountLive()
	if waitAt and frames >= waitAt then
		print("\ntb: frame " .. waitAt)
		waitAt = nil
	end
	if frames % 5 == 0 then tbTakeCommand() end
end
"""


class Game(SampleGame):
    def __init__(self):
        root = os.path.join(WORK, "program")
        make_sample_folder(SOURCE, KESTRUNE, DRIVERS, TLBTOOL, MODELWRITER, root)
        peer = SamplePeer(KRPEER, WORK, ["--max-ms", "3600000", "--watch-at", "%g,%g,%g" % WATCH, "--watch-phase", "0",
                                         "--freighter-at", "%g,%g,%g" % FREIGHTER])
        super().__init__(root, peer, ARTEFACTS, "livecount.lua", tb=TESTBED, screen="%dx%dx24" % (WIDTH, HEIGHT))

    def frames(self, n):
        """Waits until the script has drawn n more frames."""
        at = int(self.ask("return tbWait(%d)" % n))
        self.wait_log(r"^tb: frame %d$" % at)

    def pin(self, x, y, z):
        """The ship held at (x, y, z), at rest and facing +z, for 30 frames (and on until
        unpinned): krpeer has its state there."""
        self.ask("return tbPin(%g, %g, %g)" % (x, y, z))
        self.frames(30)

    def dump(self, name):
        """A frame of the program's own, kept beside the screenshots."""
        path = os.path.join(self.root, name)
        self.ask('return tbDump("%s")' % name)
        self.wait("the dump " + name, lambda: os.path.exists(path) and os.path.getsize(path) > 0, 120)
        # The dump is written whole before the next frame: wait for one to pass.
        self.ask("return 1")
        kept = os.path.join(self.shots, name)
        shutil.copy2(path, kept)
        return kept


@case("one run of the sample: every game object class, add-on kind and effect kind live at some frame")
def _():
    why = sample_missing(TOOLS, KRPEER, os.path.join(DRIVERS, "glcore4.so"))
    if why:
        return why
    g = Game()
    try:
        flying_window(g, "start", r"^sample: flying$")
        for add in (r"2:3 type=27 drone ", r"2:20 type=37 freighter ", r"2:40 type=27 storm-drone ",
                    r"2:44 type=39 ngon "):
            g.wait_peer(r" send add object=" + add)

        g.step = "1-groups"
        weapon_groups(g)
        g.step = "1-seeker"
        for i, shot in enumerate(fire_seeker(g)):
            shutil.copy2(shot, os.path.join(ARTEFACTS, "seeker-%d.png" % i))
        g.step = "1-mine"
        drop_mine(g)

        g.step = "2-laser"
        at = len(g.peer_lines())
        g.hold("space", lambda: [l for l in g.peer_lines()[at:] if re.search(r" recv add object=1:\d+ type=21 ", l)],
               "the laser's bolt at krpeer")
        g.step = "2-torpedo"
        g.ask("return tbWatchAhead()")
        mark = len(g.log())
        g.hold("Left", lambda: re.compile(r"^tb: facing ahead$", re.M).search(g.log(), mark), "the ship facing ahead")
        mark = len(g.log())
        g.xdo("key", "2")
        g.wait_log(r"^sample: weapon groups laser, torpedoes, mines$", after=mark)
        mark = len(g.log())
        g.hold("f", lambda: re.compile(r"^tb: torpedo \d+$", re.M).search(g.log(), mark), "a torpedo")
        mark = len(g.log())
        g.xdo("key", "1")
        g.wait_log(r"^sample: weapon groups laser, seekers, mines$", after=mark)

        g.step = "3-powerup"
        g.pin(0, 0, 110)
        at = len(g.peer_lines())
        g.ask("return tbUnpin()")
        g.hold("w", lambda: [l for l in g.peer_lines()[at:] if re.search(r" powerup 2:7 collected by ", l)],
               "the power-up collected")

        g.step = "4-scanner"
        g.pin(FREIGHTER[0], 0, 0)
        scanner_group(g)
        select_freighter(g)
        scan_freighter(g)
        g.step = "4-lightning"
        beams_group(g)
        lightning(g, lambda: g.dump("lightning.png"))
        g.step = "4-lock"
        lock_at = lock(g)
        g.step = "4-beam"
        cut_freighter(g, lock_at)
        g.frames(20)
        g.dump("wreck.png")

        g.step = "5-storm"
        g.pin(-1200, 0, -350)
        mark = len(g.log())
        g.ask("return tbPin(-1200, 0, -150)")
        g.wait_log(r"^sample: storm entered$", after=mark)
        g.wait_log(r"^sample: storm full$", after=mark)
        g.dump("storm.png")

        g.step = "6-count"
        live = live_counts(g)
        print("live (the most at a frame):\n" + "\n".join("  %s=%d" % kv for kv in sorted(live.items())))
        absent = [k for k in LIVE if live.get(k, 0) < 1]
        if absent:
            g.fail("never live: %s" % ", ".join(absent))
        if re.search(r"lua error", g.log(), re.I):
            g.fail("a script error")
        g.escape(120)
    finally:
        g.close()


finish()
