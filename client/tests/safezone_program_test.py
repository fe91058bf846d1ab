#!/usr/bin/python3
"""A safe zone's outline on the screen: kestrune on glcore4 under Xvfb with the sample archive.

A test-bed script defines a safe zone ("SafeZoneClass") with the sample beacon as its corner
marker and a sample texture as its "BeamTexture", points the camera from the origin along +z,
takes a screenshot of the empty scene, puts a zone of 40 x 24 x 20 at (0, 0, 80) into the world
and takes a second one. The pixels that changed between the two must lie where a pinhole
projection of the zone's box (the window's view: a vertical field of 60 degrees) puts its 12
edges and 8 corners: every edge shows changed pixels along its whole length, every corner
carries its marker, and next to nothing changes away from the outline (the zone's own mesh at
its centre aside). The projection is computed here with numpy, not read from the program.

usage: safezone_program_test.py KESTRUNE DRIVERS_DIR
"""
import math
import os
import shutil
import sys

import numpy as np

KESTRUNE, DRIVERS = [os.path.abspath(a) for a in sys.argv[1:3]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import TESTBED_KR_LUA, XVFB, case, expect_in_order, finish, new_folder, run, write_files  # noqa: E402

GL4 = os.path.join(DRIVERS, "glcore4.so")
MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
WIDTH, HEIGHT = 1280, 720

CENTRE = np.array([0.0, 0.0, 80.0])
HALF = np.array([20.0, 12.0, 10.0])

KR_LUA = TESTBED_KR_LUA

SCRIPT = r"""
OManager.DefineEntity("object", "tb_safezone", "SafeZoneClass", "Generic", { MeshName = "beacon",
    MeshFile = "hxm/beacon.dfs", NoOG = "1", BeamTexture = "textures/spark01.png", size = "40 24 20" })
function ProcessEvent(e) end
os.execute('xdotool mousemove 1279 719')
local frames, zone = 0, nil
function OnIdle(dt)
    frames = frames + 1
    zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))
    if frames == 10 then
        zrinterface.ZRProcessCommand("dump empty.png")
        print("")
        print("zone: empty scene dumped")
    end
    if frames == 12 then
        zone = OE.CreateObject("tb_safezone", { position = gvector(0, 0, 80) })
        OE.AddToWorld(zone, false)
        local h = zone:GetZoneExtents()
        print(string.format("zone: in the world, half extents %g %g %g", h:x(), h:y(), h:z()))
    end
    if frames == 40 then
        zrinterface.ZRProcessCommand("dump zone.png")
        print("")
        print("zone: outline dumped")
    end
    if frames == 42 then Game.Quit() end
end
Testbed.GameLoop()
"""


def project(p):
    """Screen position of a world point for the camera at the origin looking along +z with +y
    up: world +x lies on the screen's left; the focal length gives 60 degrees vertically."""
    f = (HEIGHT / 2) / math.tan(math.radians(30))
    return np.array([WIDTH / 2 - f * p[0] / p[2], HEIGHT / 2 - f * p[1] / p[2]])


def corners():
    return [CENTRE + HALF * np.array([sx, sy, sz]) for sz in (-1, 1) for sy in (-1, 1) for sx in (-1, 1)]


def edges():
    """The box's 12 edges as pairs of world points."""
    out = []
    for axis in range(3):
        others = [a for a in range(3) if a != axis]
        for sa in (-1, 1):
            for sb in (-1, 1):
                lo = CENTRE.copy()
                lo[others[0]] += sa * HALF[others[0]]
                lo[others[1]] += sb * HALF[others[1]]
                lo[axis] -= HALF[axis]
                hi = lo.copy()
                hi[axis] += 2 * HALF[axis]
                out.append((lo, hi))
    return out


def distance_to_segment(points, a, b):
    """Distances of the pixel positions (N x 2) to the screen segment a-b."""
    d = b - a
    t = np.clip(((points - a) @ d) / max(d @ d, 1e-9), 0.0, 1.0)
    return np.linalg.norm(points - (a + t[:, None] * d), axis=1)


def need():
    if not XVFB:
        return "xvfb-run missing"
    if not os.path.exists(GL4):
        return "glcore4.so missing"
    if not os.path.exists(MEDIA):
        return "no sample archive (data/make_sample_data.sh)"
    try:
        import PIL  # noqa: F401
    except ImportError:
        return "python3-pil missing"
    return None


@case("a safe zone's corner markers and edge beams stand where the projection of its box puts them")
def _():
    why = need()
    if why:
        return why
    from PIL import Image
    root = new_folder(KESTRUNE, "kestrune-safezone-", GL4)
    try:
        shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=0\n[Testbed]\nfile=tb/zone.lua\n",
                           "kr/kr.lua": KR_LUA, "tb/zone.lua": SCRIPT})
        code, log, out, err = run(root, use_xvfb=True, screen="%dx%dx24" % (WIDTH, HEIGHT), timeout=180)
        assert code == 0, "exit %d\n%s\n%s" % (code, log[-4000:], err[-2000:])
        assert "lua error" not in log.lower(), log[-4000:]
        expect_in_order(log, [r"^zone: empty scene dumped$", r"^zone: in the world",
                              r"^zone: outline dumped$"])
        shots = [os.path.join(root, name) for name in ("empty.png", "zone.png")]
        assert all(os.path.exists(s) for s in shots), sorted(os.listdir(root))
        before, after = [np.asarray(Image.open(s).convert("RGB"), dtype=np.int16) for s in shots]
        keep = os.environ.get("SAFEZONE_PROGRAM_SHOT")
        if keep:
            shutil.copy2(shots[1], keep)
        assert before.shape == (HEIGHT, WIDTH, 3), before.shape
        changed = np.abs(after - before).max(axis=2) > 24
        ys, xs = np.nonzero(changed)
        pixels = np.stack([xs, ys], axis=1).astype(float)
        assert len(pixels) > 500, "%d pixels changed" % len(pixels)

        segments = [(project(a), project(b)) for a, b in edges()]
        # Every edge shows along its length: near each of nine points on its projection a
        # changed pixel (the beams are 0.7 units wide, some 5 pixels here).
        for n, (a, b) in enumerate(segments):
            for t in np.linspace(0.1, 0.9, 9):
                p = a + t * (b - a)
                near = np.abs(pixels - p).max(axis=1) <= 4
                assert near.any(), "edge %d: nothing at %.1f, %.1f (t = %.1f)" % (n, p[0], p[1], t)
        # The beams' brightest line lies on the projection: across each edge (10 pixels either
        # side, less than the 24 between a near edge and the far one beside it) the brightest
        # pixel is at most 3 pixels off, at five points along it.
        lum = after.sum(axis=2)
        for n, (a, b) in enumerate(segments):
            d = b - a
            normal = np.array([-d[1], d[0]]) / np.linalg.norm(d)
            for t in np.linspace(0.3, 0.7, 5):
                p = a + t * d
                across = [lum[int(round(p[1] + k * normal[1])), int(round(p[0] + k * normal[0]))]
                          for k in range(-10, 11)]
                off = int(np.argmax(across)) - 10
                assert abs(off) <= 3 and max(across) > 150, "edge %d at t = %.1f: brightest %d pixels off (%s)" % (
                    n, t, off, across)
        # Every corner carries its marker (the beacon, with the fountain its top node starts):
        # changed pixels around its projection, more than the beams' ends alone give.
        marker_radius = 90.0
        for n, c in enumerate(corners()):
            p = project(c)
            near = np.linalg.norm(pixels - p, axis=1) <= 12
            assert near.sum() >= 10, "corner %d at %.1f, %.1f: %d pixels" % (n, p[0], p[1], near.sum())
        # Away from the outline (more than 20 pixels from every edge, which the beams' glow
        # reaches, and outside the markers and the zone's own mesh at its centre) nothing
        # changed.
        far = np.ones(len(pixels), dtype=bool)
        for a, b in segments:
            far &= distance_to_segment(pixels, a, b) > 20
        for c in corners() + [CENTRE]:
            far &= np.linalg.norm(pixels - project(c), axis=1) > marker_radius
        assert far.sum() <= 0.002 * len(pixels), "%d of %d changed pixels away from the outline" % (
            far.sum(), len(pixels))
    finally:
        if not os.environ.get("KR_KEEP"):
            shutil.rmtree(root, ignore_errors=True)
        else:
            print("kept", root)


finish()
