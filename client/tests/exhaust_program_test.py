#!/usr/bin/python3
"""The sample ship's engine exhaust in the running program: kestrune on glcore4 under Xvfb with
the sample archive (the sample game's ship model "kestrel", whose node "EngineNode" behind the
nozzle is tagged as the engine's exhaust point for the sample exhaust "SampleExhaust"), logged
in to the loopback game server krpeer.

A test-bed script makes a ship of the kestrel model with the sample engine item (whose
add-on's exhaust type is the sample exhaust) in its engine port, turned broadside in front of the
camera, makes it the controlled ship and, a second of game time later (the program on a fixed time step,
-t 16, so that the effect has run the same frames however slowly a loaded machine draws them),
takes a screenshot with "dump". The
run is made twice: with the engine fitted, and without it (no engine, no exhaust). The exhaust's pixels are those the first screenshot shows brighter than the second:
there must be a good number of them, they must lie behind the ship (on its tail's side, the
side of its tall fin), gather at the tail where the flare over the exhaust point shines, and
reach beyond the hull, where the beam and the trail of glowing points are drawn; away from
the ship the screenshots agree. EXHAUST_PROGRAM_SHOT=PATH copies both screenshots to PATH.png and
PATH-none.png to review them.

usage: exhaust_program_test.py KESTRUNE GLCORE4_DRIVERS_DIR KRPEER
"""
import os
import shutil
import sys

KESTRUNE, GL4_DIR, KRPEER = [os.path.abspath(a) for a in sys.argv[1:4]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import INVENTORY_LUA, TESTBED_KR_LUA, case, finish, new_folder, start_krpeer, start_on_display, start_xvfb, stop_processes, wait_for, write_files  # noqa: E402

XVFB = shutil.which("Xvfb")
MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
GL4 = os.path.join(GL4_DIR, "glcore4.so")
WIDTH, HEIGHT = 800, 600

KR_LUA = TESTBED_KR_LUA

# The sample data's engine item (its object table comes with the sample archive) in a ship of
# the kestrel model (its exhaust point is the engine's; the shuttle's node starts its exhaust on
# its own, engine or not); ENGINE (set before the script): whether the engine is fitted.
SCRIPT = r"""
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "kestrel", MeshFile = "hxm/kestrel.dfs", NoOG = "1" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
""" + INVENTORY_LUA + r"""
function ProcessEvent(e) end

local frames, since = 0, nil
function OnIdle(dt)
    frames = frames + 1
    if frames > 20000 then print("exhaust: giving up") Game.Quit() return end
    if not since and zrnet.IsConnected() then
        local ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
        local engine = InventoryItem({ itemtype = InvManager.InventoryItemToType("engine_basic_item") })
        ship:SetID(1, 1)
        engine:SetID(2, 1)
        items[ship:ID()] = ship
        items[engine:ID()] = engine
        order = { ship, engine }
        -- A quarter turn about +y: the nose (+z) to +x, the tail and its exhaust to -x.
        local h = math.sqrt(0.5)
        ship:CreateShip(gvector(0, 0, 40), quaternion(h, 0, h, 0), gvector(0, 0, 0), true)
        print("exhaust: engine " .. tostring(not ENGINE or ship:ConnectItemToPort(engine, 0)))
        zrinterface.AddDirectionalLight(gvector(-0.25, 0.7, -0.6))
        Game.SetControlledShip(ship, 5000, 5000, 5000)
        zrinterface.SetMouseLookMode(false)
        zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))
        since = 0
        return
    end
    if not since then return end
    since = since + dt
    if since >= 1 then
        since = -1e9
        zrinterface.ZRProcessCommand("dump")
        print("")
        print("exhaust: dump written")
        zrnet.Disconnect(0)
        Game.Quit()
    end
end
zrnet.Connect("127.0.0.1", "pilot", "secret", 0)
Testbed.GameLoop()
"""


def shot(engine):
    """One run, with the engine fitted or not: the screenshot as an RGB image."""
    from PIL import Image
    peer, port, peer_dir = start_krpeer(KRPEER, "krpeer-exhaust-", ["--objects", "0", "--max-ms", "900000"])
    root = new_folder(KESTRUNE, "kestrune-exhaust-", GL4)
    xvfb, display = start_xvfb("%dx%dx24" % (WIDTH, HEIGHT))
    game = None
    try:
        shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
        prelude = "ENGINE = %s\n" % ("true" if engine else "false")
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\nmaxframerate=60\n"
                                         "[Testbed]\nfile=tb/exhaust.lua\nserverport=%d\n" % port,
                           "kr/kr.lua": KR_LUA, "tb/exhaust.lua": prelude + SCRIPT})
        err_path = os.path.join(root, "stderr.txt")
        game = start_on_display(root, display, err_path, args=("-t", "16"))
        log_path = os.path.join(root, "errors.log")

        def log():
            text = open(log_path, errors="replace").read() if os.path.exists(log_path) else "(no errors.log)"
            return text + "\n--- stderr\n" + open(err_path, errors="replace").read()[-3000:]
        assert wait_for(log_path, r"^exhaust: (dump written|giving up)$", 600, game), "never done:\n" + log()[-6000:]
        game.wait(timeout=240)
        text = log()
        detail = "\n--- errors.log\n%s" % text[-6000:]
        assert game.returncode == 0, "exit %s%s" % (game.returncode, detail)
        assert "lua error" not in text and "exhaust: engine true" in text, detail
        path = os.path.join(root, "dump0000.png")
        assert os.path.exists(path), detail
        image = Image.open(path).convert("RGB")
        image.load()
        return image
    finally:
        stop_processes(game, xvfb, peer)
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(peer_dir, ignore_errors=True)


@case("the sample ship's engine shows the sample exhaust behind the ship")
def _():
    if not (XVFB and os.path.exists(GL4)):
        return "Xvfb or glcore4.so missing"
    if not os.access(KRPEER, os.X_OK):
        return "no krpeer at %s" % KRPEER
    if not os.path.exists(MEDIA):
        return "no sample archive at %s (data/make_sample_data.sh)" % MEDIA
    try:
        import numpy as np
        import PIL  # noqa: F401
    except ImportError:
        return "python3-numpy or python3-pil missing"
    with_exhaust, without = shot(True), shot(False)
    keep = os.environ.get("EXHAUST_PROGRAM_SHOT")
    if keep:
        with_exhaust.save(keep + ".png")
        without.save(keep + "-none.png")
    a = np.asarray(with_exhaust, dtype=int)
    b = np.asarray(without, dtype=int)
    assert a.shape == (HEIGHT, WIDTH, 3), a.shape
    # The hull without the exhaust: what differs from the clear colour of the empty scene (a
    # corner; the mouse pointer's corner left out). The tall fin stands over the tail: the end
    # of the hull nearer to its highest pixel is the tail.
    hull = np.abs(b - b[-1, -1]).sum(axis=2) > 30
    hull[:48, :48] = False
    cols = np.nonzero(hull.any(axis=0))[0]
    rows = np.nonzero(hull.any(axis=1))[0]
    assert len(cols) > 40, "no ship in the screenshot without the exhaust"
    left, right = cols.min(), cols.max()
    middle = (left + right) / 2.0
    fin = np.nonzero(hull[rows.min()])[0].mean()
    sign = 1 if fin > middle else -1  # +1: the tail on the right
    tail = right if sign > 0 else left
    # The exhaust's pixels: brighter with it (it is drawn additively), in its blue-white colour.
    gain = a - b
    bright = (gain.sum(axis=2) > 60) & (gain[:, :, 2] >= gain[:, :, 0])
    ys, xs = np.nonzero(bright)
    assert len(xs) >= 30, "only %d pixels of exhaust (hull columns %d to %d)" % (len(xs), left, right)
    behind = (sign * (xs - middle) > 0).mean()
    assert behind > 0.95, "%.1f %% of the exhaust's %d pixels lie behind the ship's middle (column %.0f)" % (
        100 * behind, len(xs), middle)
    beyond = (sign * (xs - tail) > 0).sum()
    assert beyond >= 10, "the exhaust reaches beyond the tail (column %d) with %d pixels only" % (tail, beyond)
    # The flare over the exhaust point just behind the nozzle: the exhaust's pixels gather at
    # the tail, on the hull's axis (the nozzle's row lies in the lower half of the hull's rows,
    # below the fin).
    length = right - left
    assert abs(np.median(xs) - tail) < 0.15 * length, (np.median(xs), tail, length)
    assert rows.min() + 0.4 * (rows.max() - rows.min()) < np.median(ys) <= rows.max(), (np.median(ys), rows.min(), rows.max())
    # Away from the exhaust the two screenshots agree: nothing else changed.
    far = np.ones(bright.shape, dtype=bool)
    far[:, min(left, tail - sign * length):max(right, tail + sign * length) + 1] = False
    assert np.abs(gain[far]).max() <= 8, np.abs(gain[far]).max()

finish()
