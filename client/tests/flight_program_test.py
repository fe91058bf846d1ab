#!/usr/bin/python3
"""A player flies a ship with the keyboard: kestrune on glcore4 under Xvfb against the loopback
game server krpeer, on a fixed time step (-t 16), so that the script's clock, the engine's steps
and the model agree however slowly a loaded machine draws the frames.

A test-bed script defines a ship, its engine and their items the way the sample data does,
logs in, makes the ship, calls Game.SetControlledShip(item), Game.SetInputMode(true) and
Game.EnableInput(), puts a rock in the world beside it and a second ship far ahead on the view
axis. Game.GetObjectAtScreenPos(0.5, 0.5) must name that ship. xdotool holds the key bound to
+Accelerate until the desired speed is full, then the key of +TurnLeft until the ship has
turned. The script reports Game.GetDesiredSpeed and the ship's speed; krpeer decodes the
ship's updates with the ship state's layout (--records, --record-layout ship). The ship's
positions must advance along its forward axis, then turn left, and the straight run must agree
with a numpy stepping of the flight model (velocity hold and engine force) at the engine's step
length; the desired speed must reach the ship's maximum speed; screenshots before and after
show the ship moved against the rock. Every wait is on a condition (a line of the script's log
or of krpeer's record log), with a time limit.

The turn is stepped by a second numpy model in all three axes (velocity hold on every axis,
the engine's thrust and its smoothed turn input with the torque through the ship's inverse
inertia, which the model computes from the mass properties of the sample ship's collision mesh
hxm/shuttle.obb, read from the sample archive with tlbtool) and the states after the turn
began must agree with it within TURN_TOLERANCE.

usage: flight_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR KRPEER [TLBTOOL]
"""
import math
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np

KESTRUNE, GL4_DIR, KRPEER = [os.path.abspath(a) for a in sys.argv[1:4]]
TLBTOOL = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (INVENTORY_LUA, TESTBED_KR_LUA, case, end_run, errors_log, finish, new_folder,  # noqa: E402
                        start_krpeer, start_on_display, start_xvfb, testbed_config, testbed_run_missing, wait_for,
                        write_files, xdo)

COMPARE = shutil.which("compare")
CONVERT = shutil.which("convert")
# The sample archive beside the program (the ship's and the beacon's meshes).
MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GL4 = os.path.join(GL4_DIR, "glcore4.so")

# The definitions, in the sample data's way: the ship object, its engine add-on, the items
# (made by the test-bed script itself: the sample archive brings its own object table).
OBJECT_TABLE = r"""
-- The ship keeps its collision mesh too: its inertia (which the turn depends on) is the mesh's.
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs" })
-- The ship ahead keeps its collision mesh: picking tests against meshes.
OManager.DefineEntity("object", "tb_target", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs" })
OManager.DefineEntity("object", "tb_beacon", "StdObjectClass", "Generic", { Radius = "3",
    MeshName = "beacon", MeshFile = "hxm/beacon.dfs", NoOG = "1" })
OManager.AddAddonDef("tb_engine", { Type = "3", Class = "Engine", ThrustConst = "60", MaxSpeed = "80",
    SpinConst = "4", MaxTurnSpeed = "2", EnergyUsage = "0", GridUsage = "0" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
OManager.DefineEntity("item", "tb_engine_item", "addon", "0", { Name = "Engine", AddOn = "tb_engine",
    DefLoc = "Engine Port" })
"""

KR_LUA = TESTBED_KR_LUA

WHXM = "bind w +Accelerate\nbind a +TurnLeft\n"

SCRIPT = INVENTORY_LUA + r"""
local ship, engine, shipObject = nil, nil, nil
-- (Here, not in kr/kr.lua: the sample archive's start-up script comes first.)
function ProcessEvent(e) if e == "ACTIVATE" then print("flight: event ACTIVATE") end end

local frames, elapsed, readyAt, lastSpeed = 0, 0, nil, -1
function OnIdle(dt)
    frames = frames + 1
    if readyAt then elapsed = elapsed + dt end
    if not readyAt and zrnet.IsConnected() then
        ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
        engine = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_engine_item") })
        ship:SetID(1, 1)
        engine:SetID(2, 1)
        items[ship:ID()] = ship
        items[engine:ID()] = engine
        order = { ship, engine }
        shipObject = ship:CreateShip(gvector(0, -4, 24), quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
        print("flight: engine " .. tostring(ship:ConnectItemToPort(engine, 0)))
        -- The fixed object beside the ship's path, and a light from behind the camera.
        local beacon = OE.CreateObject("tb_beacon", { position = gvector(-8, -6, 40) })
        OE.AddToWorld(beacon, false)
        -- A second ship far ahead on the view axis (the camera at the origin looks along +z),
        -- beyond where the flight goes.
        aheadObject = OE.CreateObject("tb_target", { position = gvector(0, 0, 1000) })
        OE.AddToWorld(aheadObject, false)
        zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
        Game.SetFlightMode(true)
        Game.SetControlledShip(ship, 5000, 5000, 5000)
        Game.SetInputMode(true)
        Game.EnableInput()
        -- The keys turn the ship (with mouse look the view steers it).
        zrinterface.SetMouseLookMode(false)
        Game.SetDesiredSpeed(1000)
        print(string.format("flight: max speed %.3f", Game.GetDesiredSpeed()))
        Game.SetDesiredSpeed(0)
        readyAt = frames
    end
    -- A few frames later the ship and the beacon are on the screen: the first screenshot, and
    -- the keys may come.
    if readyAt and frames == readyAt + 10 then
        zrinterface.ZRProcessCommand("dump before.png")
        print("")
        -- Picking at the screen's centre: the ship ahead (the controlled one is left out).
        local node, id = Game.GetObjectAtScreenPos(0.5, 0.5)
        print(string.format("flight: picked %s %s ahead %d %d", tostring(node), tostring(id),
            aheadObject:Node(), aheadObject:ObjectID()))
        print(string.format("flight: mass %.9g", OE.GetObjectByID(shipObject):GetMass()))
        -- Activate without Activate_cmd: the game event goes to the server.
        Game.SetJumpDest(-4242)
        zrinterface.ZRProcessCommand("Activate")
        print("flight: ready")
    end
    if readyAt then
        local s = Game.GetDesiredSpeed()
        if s ~= lastSpeed then
            print(string.format("flight: desired %.3f at %.3f", s, elapsed))
            lastSpeed = s
        end
        local object = OE.GetObjectByID(shipObject)
        if object and not movedShot and object:GetPosition():z() > 40 then
            movedShot = true
            print("flight: moved")
            zrinterface.ZRProcessCommand("dump moved.png")
            print("")
        end
        tick = (tick or 0) + dt
        if tick >= 0.25 then
            tick = 0
            print(string.format("flight: speed %.3f at %.3f", ship:GetShipSpeed(), elapsed))
        end
        local c = Game.GetCurrentPhysicalInputControls()
        if c.spin:y() ~= 0 and not turning then
            turning = true
            print(string.format("flight: turning %.3f at %.3f", c.spin:y(), elapsed))
        end
        if turning and c.spin:y() == 0 and not released then
            released = true
            print(string.format("flight: turn released at %.3f", elapsed))
        end
    end
    if readyAt and not doneAt and io.open("done", "r") then
        doneAt = frames
        print("flight: done")
        zrinterface.ZRProcessCommand("dump after.png")
        print("")
        zrnet.Disconnect(0)
    end
    if doneAt and frames >= doneAt + 10 then Game.Quit() end
    if frames > 20000 then print("flight: giving up") Game.Quit() end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


STEP_MS = 64           # the object engine's step (the client's fixed tick)
MAX_SPEED = 80.0       # the engine's MaxSpeed (the target speed at full throttle)
THRUST = 60.0          # its ThrustConst
# World units between a state's position and the model's (about 1% of the straight run): the
# throttle changes once a frame and the model takes it at the script's clock, which meets the
# engine's only to a frame; runs here miss by 0.3 to 0.75 units.
MODEL_TOLERANCE = 1.5


def model_forward(t_add, z_add, times, desired, offsets, mass):
    """The straight run stepped with numpy, once for each candidate offset (ms) of the script's
    clock against the engine's. The throttle of a step is the desired speed the script saw last
    (`desired`: (script seconds, fraction of MAX_SPEED) at each change); flight assist's velocity
    hold turns the target speed into the forward thrust; the engine turns that into a force; the
    engine steps position, then velocity. With the ship's rotation the identity and no side or
    vertical target or motion, only the forward axis moves. Answers the forward positions at the
    step ends `times` (rows) for each candidate (columns)."""
    dt = STEP_MS / 1000.0
    seen = np.array([1000.0 * a for a, _ in desired])
    fraction = np.array([b for _, b in desired])
    n = len(offsets)
    z = np.full(n, float(z_add))
    v = np.zeros(n)
    error = np.zeros(n)
    integral = np.zeros(n)
    out = np.zeros((len(times), n))
    want = {t: i for i, t in enumerate(times)}
    t = t_add
    while t < max(times):
        last = np.searchsorted(seen, t - offsets, side="right") - 1
        throttle = np.where(last >= 0, fraction[np.maximum(last, 0)], 0.0)
        target = throttle * MAX_SPEED
        prev, error = error, target - v
        rate = (error - prev) / dt
        c = (rate * 0.0384 + integral * 4.1666665 + error) * 0.1725
        saturated = np.abs(c) >= 1.0
        c = np.where(saturated, np.sign(c), c)
        integral = np.where(saturated, 0.0, integral + error * dt)
        # The engine's forward force: thrust less the drag that makes MaxSpeed the balance.
        moving = v * v >= 1e-7
        s = np.where(moving, np.abs(v), 0.0)
        u = np.where(moving, np.sign(v), 0.0)
        m = np.maximum(s, MAX_SPEED)
        k = np.maximum(0.0, np.abs(u) * (THRUST / m) * ((s - m + THRUST) / THRUST))
        force = np.where(c != 0.0, c * THRUST - v * np.abs(c) * k, 0.0)
        z = z + v * dt
        v = v + force / mass * dt
        t += STEP_MS
        if t in want:
            out[want[t]] = z
    return out


SPIN_CONST = 4.0       # the engine's SpinConst
MAX_TURN = 2.0         # its MaxTurnSpeed: the damper is SpinConst / MaxTurnSpeed
# World units between a state's move since the last straight state after the turn began and
# the turn model's. The key's first step is fitted among the steps from 2 before to 6 after
# the one the script's clock gives (runs here: the engine takes the key 2 or 3 steps after the
# script reports it, and the model then meets the states to 0.01 units). With half or twice the
# mesh's inertia the model missed a run's turn by more than 5 units, with the unit inertia of a
# ship without its mesh by more than 70.
TURN_TOLERANCE = 0.25


def body_inverse_inertia(obb, mass):
    """The body's inverse inertia for the mass from a collision mesh file's mass properties
    (its last 44 bytes: radius, volume, centre of mass c, moments Sxx Syy Szz, products Pxy Pyz
    Pzx of the solid): the inertia about the centre of mass of a body of uniform density."""
    import struct
    data = open(obb, "rb").read()
    _, volume, cx, cy, cz, sxx, syy, szz, pxy, pyz, pzx = struct.unpack("<11f", data[-44:])
    assert volume > 0, "no closed solid in %s" % obb
    k = mass / volume
    c = np.array([cx, cy, cz])
    second = np.array([[sxx, pxy, pzx], [pxy, syy, pyz], [pzx, pyz, szz]]) * k
    # Inertia about the origin from the second moments, moved to the centre of mass.
    inertia = np.trace(second) * np.eye(3) - second
    inertia -= mass * ((c @ c) * np.eye(3) - np.outer(c, c))
    return np.linalg.inv(inertia)


def rotation(q):
    """The engine's rotation matrix of a quaternion (x, y, z, w), row by row: the rows are the
    ship's right, up and forward axes."""
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def integrate(q, o):
    """One step of the orientation with the rotation vector o (angular velocity times the step),
    renormalised."""
    x, y, z, w = q
    n = np.array([x + 0.5 * (o[0] * w + y * o[2] - z * o[1]), y + 0.5 * (o[1] * w + z * o[0] - x * o[2]),
                  z + 0.5 * (o[2] * w + x * o[1] - y * o[0]), w + 0.5 * (-x * o[0] - y * o[1] - z * o[2])])
    return n / np.linalg.norm(n)


def model_flight(t_add, p_add, times, desired, offset, turn_steps, mass, inv_inertia):
    """The whole flight in three axes, stepped at the engine's step from the add: flight assist
    holds the velocity toward forward x desired speed on each of the ship's axes (right, up,
    forward); the engine turns each axis' input into thrust less the drag of its axis and
    drives the smoothed turn input (4 per second toward the key's 1 about the up axis) into a
    torque toward MaxTurnSpeed, limited by the inverse inertia's column sums; the body then
    steps position, orientation, velocity and spin. The yaw key is held at the steps whose end
    times lie in turn_steps (engine ms from the add, [first, last]); the throttle is the
    desired speed the script saw last at the step's time less `offset`. Answers the positions
    at the step ends `times`."""
    dt = STEP_MS / 1000.0
    damper = SPIN_CONST / MAX_TURN
    p = np.array(p_add, dtype=float)
    v = np.zeros(3)
    q = np.array([0.0, 0.0, 0.0, 1.0])
    w = np.zeros(3)
    error = np.zeros(3)
    integral = np.zeros(3)
    smoothed = np.zeros(3)
    column = inv_inertia.sum(axis=0)
    want = set(times)
    out = {}
    t = t_add
    while t < max(times):
        seen = [b for a, b in desired if 1000.0 * a <= t - offset]
        throttle = seen[-1] if seen else 0.0
        yaw = 1.0 if turn_steps[0] <= t + STEP_MS - t_add <= turn_steps[1] else 0.0
        R = rotation(q)
        # Flight assist: the velocity hold on the three axes.
        d = R[2] * throttle * MAX_SPEED - v
        c = np.zeros(3)
        for k in range(3):
            e = R[k] @ d
            rate = (e - error[k]) / dt
            error[k] = e
            o = (rate * 0.0384 + integral[k] * 4.1666665 + e) * 0.1725
            if abs(o) >= 1.0:
                o = math.copysign(1.0, o)
                integral[k] = 0.0
            else:
                integral[k] += e * dt
            c[k] = o
        # The engine: thrust on each axis with an input, then the turn.
        s = math.sqrt(v @ v) if v @ v >= 1e-7 else 0.0
        u = v / s if s else np.zeros(3)
        top = max(s, MAX_SPEED)
        force = np.zeros(3)
        for axis, inp in ((R[2], c[2]), (R[0], c[0]), (R[1], c[1])):
            if inp != 0.0:
                drag = max(0.0, abs(u @ axis) * (THRUST / top) * ((s - top + THRUST) / THRUST))
                force += axis * (inp * THRUST) - v * (abs(inp) * drag)
        smoothed += np.clip(np.array([0.0, yaw, 0.0]) - smoothed, -4 * dt, 4 * dt)
        gain = np.minimum(damper, 1.0 / (column * dt * dt))
        tau = gain * (smoothed * SPIN_CONST / damper - R @ w)
        torque = (tau @ R) * dt
        # The body's step: position, orientation, then the velocities.
        world_inv = R.T @ inv_inertia @ R
        p = p + v * dt
        if w @ w > 0:
            q = integrate(q, w * dt)
        v = v + force / mass * dt
        w = w + world_inv @ torque * dt
        if w @ w < 1e-12:
            w = np.zeros(3)
        t += STEP_MS
        if t in want:
            out[t] = p.copy()
    return out


def wait_until(condition, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


def records(path):
    """krpeer's --records lines of updates and adds as (time ms, position, velocity)."""
    out = []
    if not os.path.exists(path):
        return out
    for line in open(path).read().splitlines():
        m = re.match(r"^\d+ (add|update) object=(\d+) .*ship=small time=(\d+) pos=(\S+) vel=(\S+)$", line)
        if m:
            out.append((int(m.group(3)), tuple(float(x) for x in m.group(4).split(",")),
                        tuple(float(x) for x in m.group(5).split(","))))
    return out


@case("a ship flown with the keyboard: +Accelerate for 2 s reaches full speed forward, +TurnLeft turns it left")
def _():
    missing = testbed_run_missing(KESTRUNE, GL4, KRPEER, keys=True)
    if missing:
        return missing
    peer, port, peer_dir = start_krpeer(KRPEER, "krpeer-flight-", ["--objects", "0", "--max-ms", "900000", "--records", "{dir}/records", "--record-layout", "ship", "--events", "{dir}/events"])
    records_path = os.path.join(peer_dir, "records")
    events_path = os.path.join(peer_dir, "events")
    root = new_folder(KESTRUNE, "kestrune-flight-", GL4)
    shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
    xvfb, display = start_xvfb("1024x768x24")
    game = None
    try:
        write_files(root, {"config.ini": testbed_config("tb/flight.lua", port),
                           "kr/kr.lua": KR_LUA, "whxm.cfg": WHXM,
                           "tb/flight.lua": OBJECT_TABLE + SCRIPT})
        game = start_on_display(root, display, args=("-t", "16"))
        log_path, log = errors_log(root)
        assert wait_for(log_path, r"^flight: ready$", 120), "never ready:\n" + log()[-4000:]
        xdo(display, "search", "--sync", "--onlyvisible", "--name", ".*", "windowfocus")
        # +Accelerate held until the desired speed is full, then until the ship runs at
        # nearly its maximum speed; +TurnLeft held until the states at krpeer show the turn.
        xdo(display, "keydown", "w")
        full = wait_for(log_path, r"^flight: desired 80\.000 at", 240)
        fast = full and wait_for(log_path, r"^flight: speed (?:7[5-9]|8\d)\.\d+ at", 240)
        xdo(display, "keyup", "w")
        assert full and fast, "the ship never reached full speed:\n" + log()[-4000:]
        xdo(display, "keydown", "a")
        turned = wait_until(lambda: len([s for s in records(records_path) if s[1][0] < -3.0]) >= 3, 240)
        xdo(display, "keyup", "a")
        assert turned, "no turn at krpeer:\n" + open(records_path).read()[-4000:]
        open(os.path.join(root, "done"), "w").close()
        game.wait(timeout=240)
        peer.wait(timeout=60)
        text = log()
        detail = "\n--- errors.log\n%s\n--- records\n%s" % (text[-6000:], open(records_path).read()[-4000:])
        assert game.returncode == 0, "exit %s%s" % (game.returncode, detail)
        assert "lua error" not in text, detail
        assert "flight: engine true" in text, detail
        # Activate: the game event at the server (type 20, the ship's energy level, which is 0
        # without a power cell, and the jump destination), then the scripts' event.
        activations = [l for l in open(events_path).read().splitlines() if " GETYPE=20 " in l]
        assert len(activations) == 1, detail
        assert activations[0].split(" ", 1)[1] == "target=80000000 GETYPE=20 level=0 destination=-4242", activations
        assert "flight: event ACTIVATE" in text, detail
        m = re.search(r"^flight: max speed (\S+)$", text, re.M)
        assert m and abs(float(m.group(1)) - 80.0) < 1e-3, "the engine's MaxSpeed" + detail
        # The desired speed climbs while +Accelerate is held and reaches the ship's maximum
        # speed after 2 s of it.
        speeds = [(float(a), float(b)) for a, b in re.findall(r"^flight: desired (\S+) at (\S+)$", text, re.M)]
        assert speeds and speeds[-1][0] == 80.0, detail
        climbing = [s for s in speeds if 0 < s[0] < 80]
        assert climbing, detail
        took = speeds[-1][1] - climbing[0][1]
        assert 1.6 < took < 2.4, "full speed after %.3f s%s" % (took, detail)
        # +TurnLeft held: a yaw of 1.001 (the ship item clamps it to 1).
        assert re.search(r"^flight: turning 1\.001 at", text, re.M), detail

        # The ship's states at krpeer: straight ahead along its forward axis (+z) while the
        # desired speed climbs, at the engine's maximum speed before the turn, then the nose
        # swings to its left, toward -x (its right row is +x; the camera, looking along +z
        # with +y up, shows the beacon at x = -8 left of the ship).
        states = records(records_path)
        assert len(states) >= 5, detail
        straight = [s for s in states if abs(s[1][0]) < 0.05]
        turned = states[len(straight):]
        assert len(straight) >= 4 and len(turned) >= 2, detail
        assert all(abs(p[1] + 4) < 0.05 for _, p, _ in straight), detail
        zs = [p[2] for _, p, _ in straight]
        assert all(b > a for a, b in zip(zs, zs[1:])), "forward along +z" + detail
        (t0, p0, _), (t1, p1, _) = straight[-2], straight[-1]
        speed = (p1[2] - p0[2]) / ((t1 - t0) / 1000.0)
        assert 70 < speed < 84, "%.2f units/s before the turn%s" % (speed, detail)
        xs = [p[0] for _, p, _ in turned]
        assert all(b < a for a, b in zip(xs, xs[1:])) and xs[-1] < -1, "turning left" + detail
        (ta, pa, _), (tb, pb, _) = turned[-2], turned[-1]
        heading = math.degrees(math.atan2(pb[0] - pa[0], pb[2] - pa[2]))
        assert heading < -5, "heading %.1f degrees%s" % (heading, detail)

        # The straight run against the flight model at the engine's step: the states lie on the
        # step grid, and one offset of the script's clock against the engine's (which the script
        # cannot read) fits every straight state within MODEL_TOLERANCE.
        m = re.search(r"^flight: mass (\S+)$", text, re.M)
        assert m, detail
        mass = float(m.group(1))
        t_add, p_add, _ = states[0]
        assert p_add == (0.0, -4.0, 24.0), detail
        times = [t for t, _, _ in straight[1:]]
        assert all((t - t_add) % STEP_MS == 0 for t in times), "off the %d ms step grid%s" % (STEP_MS, detail)
        offsets = np.arange(t_add - 3000, times[0] + 1, 1.0)
        z_model = model_forward(t_add, 24.0, times, [(b, a / 80.0) for a, b in speeds], offsets, mass)
        z_seen = np.array([p[2] for _, p, _ in straight[1:]])[:, None]
        worst = np.max(np.abs(z_model - z_seen), axis=0)
        best = int(np.argmin(worst))
        assert worst[best] < MODEL_TOLERANCE, "the model misses by %.3f units (offset %d ms)%s" % (
            worst[best], offsets[best] - t_add, detail)
        print("flight model: %d states within %.3f units (script clock %+d ms from the add, states %d to %d ms)"
              % (len(times), worst[best], offsets[best] - t_add, times[0] - t_add, times[-1] - t_add))

        # The turn against the three-axis model: the same clock offset, the ship's inverse
        # inertia from its collision mesh, the key held from a step near the one the script saw
        # it on (fitted) to the step the script saw it released.
        if TLBTOOL and os.access(TLBTOOL, os.X_OK):
            obb = os.path.join(peer_dir, "shuttle.obb")
            subprocess.run([TLBTOOL, "extract", MEDIA, "hxm/shuttle.obb", obb], check=True)
            inv_inertia = body_inverse_inertia(obb, mass)
            m_on = re.search(r"^flight: turning \S+ at (\S+)$", text, re.M)
            m_off = re.search(r"^flight: turn released at (\S+)$", text, re.M)
            assert m_on and m_off, detail
            offset = offsets[best]

            def step_of(script_seconds):
                return int(round((1000.0 * float(script_seconds) + offset - t_add) / STEP_MS)) * STEP_MS

            on, off = step_of(m_on.group(1)), step_of(m_off.group(1))
            turn_times = [t for t, _, _ in turned]
            seen_turn = np.array([p for _, p, _ in turned])
            # Measured from the last straight state: the straight run's own miss (the throttle
            # taken a frame off) is carried along unchanged and is not the turn's.
            t_last, p_last, _ = straight[-1]
            fits = []
            for a in range(-2 * STEP_MS, 7 * STEP_MS, STEP_MS):
                model = model_flight(t_add, p_add, turn_times + [t_last], [(b_, a_ / 80.0) for a_, b_ in speeds],
                                     offset, (on + a, off), mass, inv_inertia)
                carried = model[t_last] - np.array(p_last)
                miss = np.max(np.linalg.norm(np.array([model[t] for t in turn_times]) - carried - seen_turn, axis=1))
                fits.append((miss, a))
            miss, a = min(fits)
            assert miss < TURN_TOLERANCE, "the turn model misses by %.3f units (key %+d ms)%s\n%s" % (
                miss, a, detail, inv_inertia)
            print("turn model: %d states within %.3f units (key from %d ms after the add, %+d ms from the script's "
                  "clock; inverse inertia diagonal %s)" % (len(turn_times), miss, on + a, a,
                                                           np.array2string(np.diag(inv_inertia), precision=4)))
        else:
            print("turn model: skipped, no tlbtool to read the collision mesh")

        # Picking: the screen's centre names the ship ahead.
        m = re.search(r"^flight: picked (\S+) (\S+) ahead (\S+) (\S+)$", text, re.M)
        assert m, detail
        assert (m.group(1), m.group(2)) == (m.group(3), m.group(4)), m.group(0)

        # The screenshots: the ship in front of the beacon, then moved on against it.
        for shot in ("before.png", "moved.png", "after.png"):
            assert os.path.getsize(os.path.join(root, shot)) > 0, shot
        if COMPARE and CONVERT:
            def mean(shot):
                return float(subprocess.run([CONVERT, os.path.join(root, shot), "-format", "%[fx:mean]", "info:"],
                                            stdout=subprocess.PIPE, check=True).stdout)
            assert mean("before.png") > 0.001, "nothing drawn"
            assert mean("moved.png") > 0.001, "nothing drawn"
            diff = subprocess.run([COMPARE, "-metric", "AE", os.path.join(root, "before.png"),
                                   os.path.join(root, "moved.png"), "null:"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            changed = float(diff.stderr.split()[0])
            assert changed > 500, "%d pixels changed" % changed
    finally:
        end_run((game, peer), xvfb, (root, peer_dir))


finish()
