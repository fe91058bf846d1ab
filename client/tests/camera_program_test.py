#!/usr/bin/python3
"""The camera views in the running program: kestrune on glcore4 under Xvfb against the loopback
game server krpeer.

A test-bed script logs in, makes a ship (at rest, turned about a skew axis), makes it the
controlled ship, sets the station camera up on it with a fixed offset in its axes, and then
switches Game.SetCameraMode(n) for n = 1 ... 7, holding each mode for a while and logging the
camera record (Testbed.GetCamera) with the ship's position, orientation and radius. The views
are checked against a model written here with scipy's Rotation:
- 1 cockpit: at the ship, its rows;
- 2 and 3 chase: the spring settled behind and above the ship (2 x radius back, a third of
  that up), mode 2 looking at the viewer's aim point, mode 3 along the ship's forward;
- 4 orbit: 40 units from the ship, looking at it, moving;
- 5 free camera: starts where the orbit left the record and stays there without input;
- 6 seat view: 1.5 along the ship's forward, its rows;
- 7 station camera: the offset in the ship's axes, looking at the ship.
Every wait is on a line of the log, with a time limit.

usage: camera_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR KRPEER
"""
import os
import re
import shutil
import sys

import numpy as np
from scipy.spatial.transform import Rotation

KESTRUNE, GL4_DIR, KRPEER = [os.path.abspath(a) for a in sys.argv[1:4]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import (INVENTORY_LUA, TESTBED_KR_LUA, case, end_run, errors_log, finish, new_folder,  # noqa: E402
                        start_krpeer, start_on_display, start_xvfb, testbed_config, testbed_run_missing, wait_for,
                        write_files)

MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GL4 = os.path.join(GL4_DIR, "glcore4.so")

OBJECT_TABLE = r"""
-- With its collision mesh: the radius the chase views keep their distance by.
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "shuttle", MeshFile = "hxm/shuttle.dfs" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
"""

KR_LUA = TESTBED_KR_LUA

# How long each mode is held (seconds of frame time): the chase spring settles (rate 2.5 / s).
SCRIPT = INVENTORY_LUA + r"""
function ProcessEvent(e) end

local hold = { [1] = 0.5, [2] = 6, [3] = 6, [4] = 1.5, [5] = 0.5, [6] = 0.5, [7] = 0.5 }
local frames, ship, shipObject, mode, held, inMode = 0, nil, nil, 0, 0, 0
local function report(tag)
    local c = { Testbed.GetCamera() }
    local o = OE.GetObjectByID(shipObject)
    local p, q = o:GetPosition(), o:GetOrientation()
    local parts = {}
    for i = 1, 15 do parts[i] = string.format("%.6f", c[i]) end
    print(string.format("camera: %s mode %d cam %s ship %.6f %.6f %.6f %.7f %.7f %.7f %.7f radius %.4f",
        tag, Game.GetCameraMode(), table.concat(parts, " "), p:x(), p:y(), p:z(),
        q:x(), q:y(), q:z(), q:w(), o:GetRadius()))
end
function OnIdle(dt)
    frames = frames + 1
    if not ship and zrnet.IsConnected() then
        ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
        ship:SetID(1, 1)
        items[ship:ID()] = ship
        order = { ship }
        -- quaternion(w, x, y, z): 50 degrees about (1, 2, -0.5) / |.|.
        local s, c = math.sin(0.4363323), math.cos(0.4363323)
        local k = 1 / math.sqrt(5.25)
        shipObject = ship:CreateShip(gvector(10, -4, 60), quaternion(c, s * k, 2 * s * k, -0.5 * s * k),
            gvector(0, 0, 0), true)
        zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62))
        Game.SetControlledShip(ship, 5000, 5000, 5000)
        zrinterface.SetMouseLookMode(false)
        local o = OE.GetObjectByID(shipObject)
        Game.SetupStationCamera(gvector(0, 20, -60), o:Node(), o:ObjectID(), false, gvector(0, 0, 1), true)
        print("camera: ship made")
        return
    end
    if not ship then return end
    if mode == 0 or held >= hold[mode] then
        if mode > 0 then report("end") end
        mode = mode + 1
        if mode > 7 then
            print("camera: done")
            zrnet.Disconnect(0)
            Game.Quit()
            return
        end
        Game.SetCameraMode(mode, nil, false)
        held, inMode = 0, 0
        return
    end
    held = held + dt
    inMode = inMode + 1
    if inMode == 1 then report("first") end
    if frames > 40000 then print("camera: giving up") Game.Quit() end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


def n(v):
    v = np.asarray(v, dtype=float)
    d = v @ v
    return np.zeros(3) if d < 1e-6 else v / np.sqrt(d)


def frame(f, u):
    right = n(np.cross(u, f))
    return np.array([right, n(np.cross(f, right)), f])


def parse(text):
    out = []
    for m in re.finditer(r"^camera: (\w+) mode (\d) cam ((?:\S+ ){15})ship ((?:\S+ ){7})radius (\S+)$", text, re.M):
        cam = np.array([float(x) for x in m.group(3).split()])
        ship = np.array([float(x) for x in m.group(4).split()])
        out.append({"tag": m.group(1), "mode": int(m.group(2)), "pos": cam[:3], "rows": cam[3:12].reshape(3, 3), "aim": cam[12:],
                    "P": ship[:3], "M": Rotation.from_quat(ship[3:]).as_matrix(), "radius": float(m.group(5))})
    return out


def close(a, b, what, tol=1e-3):
    assert np.allclose(a, b, atol=tol), "%s: got %s, want %s" % (what, np.round(a, 5), np.round(b, 5))


@case("every camera mode 1 to 7 through Game.SetCameraMode: the camera record against a scipy model")
def _():
    missing = testbed_run_missing(KESTRUNE, GL4, KRPEER)
    if missing:
        return missing
    peer, port, peer_dir = start_krpeer(KRPEER, "krpeer-camera-", ["--objects", "0", "--max-ms", "120000"])
    root = new_folder(KESTRUNE, "kestrune-camera-", GL4)
    shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
    xvfb, display = start_xvfb("800x600x24")
    game = None
    try:
        write_files(root, {"config.ini": testbed_config("tb/camera.lua", port),
                           "kr/kr.lua": KR_LUA, "tb/camera.lua": OBJECT_TABLE + SCRIPT})
        game = start_on_display(root, display)
        log_path, log = errors_log(root)
        assert wait_for(log_path, r"^camera: (done|giving up)$", 240), "never done:\n" + log()[-4000:]
        game.wait(timeout=60)
        text = log()
        detail = "\n--- errors.log\n%s" % text[-6000:]
        assert game.returncode == 0, "exit %s%s" % (game.returncode, detail)
        assert "lua error" not in text, detail
        assert "camera: done" in text, detail
        logs = parse(text)
        by = {(r["mode"], r["tag"]): r for r in logs}
        assert sorted(by) == sorted((m, t) for m in range(1, 8) for t in ("first", "end")), sorted(by)
        for r in logs:
            P, M = r["P"], r["M"]
            R, U, F = M
            mode, what = r["mode"], "mode %d (%s)" % (r["mode"], r["tag"])
            if mode == 1 or mode == 6:
                close(r["pos"], P + (F * 1.5 if mode == 6 else 0), what + " position")
                close(r["rows"], M, what + " rows")
            elif mode in (2, 3) and r["tag"] == "end":
                assert r["radius"] > 1, "the ship has no radius: %s" % r["radius"]
                d = 2 * r["radius"]
                offset = U * d / 3 - F * d
                close(r["pos"], P + offset, what + " position")
                # Mode 2 looks at the radar's aim point (steady by the end: the ship holds still).
                look = r["aim"] - offset if mode == 2 else U * d / 3 - offset
                close(r["rows"], frame(n(look), U), what + " rows")
            elif mode == 4:
                assert abs(np.linalg.norm(r["pos"] - P) - 40) < 1e-3, what + " distance"
                close(r["rows"][2], n(P - r["pos"]), what + " forward")
            elif mode == 5:
                close(r["pos"], by[(4, "end")]["pos"], what + " position")
                close(r["rows"], by[(4, "end")]["rows"], what + " rows")
            elif mode == 7:
                w = M.T @ np.array([0.0, 20.0, -60.0])  # x right + y up + z forward
                close(r["pos"], P + w, what + " position")
                close(r["rows"], frame(-n(w), U), what + " rows")
        assert np.linalg.norm(by[(4, "end")]["pos"] - by[(4, "first")]["pos"]) > 5, "the orbit does not move"
    finally:
        end_run((game, peer), xvfb, (root, peer_dir))


finish()
