#!/usr/bin/python3
"""The cockpit model in the running program: kestrune on glcore4 under Xvfb with the sample
archive and the sample models (the cockpit "Cockpit01" of hxm/stick.cockpit5.dfs among them).

A test-bed script makes a ship item and its ship at the origin facing +z, makes it the
controlled ship, puts a second shuttle 14 m ahead on the view axis, sets camera mode 1 with
Game.SetCameraMode and zrinterface.Cockpit(true) (or false), runs the game's own frames and
takes a screenshot with "dump".
- Desktop: with the cockpit on, the struts of its front frame stand where the projection of
  the model puts them (the sill and the header across the view, the centre post down the
  middle), in front of the shuttle: pixels of the shuttle without the cockpit show the struts'
  colour with it; away from the struts the two screenshots agree; through the render proxies
  (multithreaded) the screenshot is the same. The runs have the effects off (the shuttles'
  exhausts are random).
- Without a scene light the cockpit brings its own (from above and in front) and a dim ambient
  colour: the struts' top faces are lit, their faces towards the viewer only by the ambient
  colour, and the shuttle beyond them looks as it does without the cockpit.
- fakevrmode=1 (the cockpit on by default) with rshowshadowmaps 1: the struts are drawn, the
  shadow-map display is not blank, and with rdoshadows 0 the struts are drawn the same way.

usage: cockpit_program_test.py KESTRUNE DRIVERS_DIR DATA_PARTS_DIR MODELWRITER
"""
import math
import os
import re
import shutil
import subprocess
import sys

KESTRUNE, DRIVERS, PARTS, MODELWRITER = [os.path.abspath(a) for a in sys.argv[1:5]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import INVENTORY_LUA, TESTBED_KR_LUA, XVFB, case, expect_in_order, finish, new_folder, run, write_files  # noqa: E402

GL4 = os.path.join(DRIVERS, "glcore4.so")
MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
WIDTH, HEIGHT = 1280, 720

KR_LUA = TESTBED_KR_LUA

SCRIPT = r"""
OManager.DefineEntity("object", "tb_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1",
    MeshName = "kestrel", MeshFile = "hxm/kestrel.dfs", NoOG = "1" })
OManager.DefineEntity("object", "tb_ahead", "StdObjectClass", "Generic",
    { MeshName = "kestrel", MeshFile = "hxm/kestrel.dfs", NoOG = "1" })
OManager.DefineEntity("item", "tb_ship_item", "ship", "0", { Name = "Ship", ship = "tb_ship", Volume = "0" })
""" + INVENTORY_LUA + r"""
function ProcessEvent(e) end
-- The mouse cursor (shown from the start, at the window's top left corner) goes to the bottom
-- right one, out of the picture. The window's motion events reach the script at a frame that
-- depends on the machine's speed (in multithreaded mode the render thread reads them and hands
-- them over): the frames are counted from the one in which the script has seen the motion (the
-- only one; in fakevrmode its position comes in the HUD's units), so the cursor stands in the
-- same place in every screenshot.
local moves, waited = 0, 0
function OnMouseMove(x, y, flags)
    moves = moves + 1
    print(string.format("cockpit: mouse at %g %g", x, y))
end
os.execute('xdotool mousemove 1279 719')

local frames = 0
function OnIdle(dt)
    if frames == 0 and moves == 0 then
        waited = waited + 1
        if waited == 600 then
            print("cockpit: no mouse motion came")
            Game.Quit()
        end
        return
    end
    frames = frames + 1
    if frames == 2 then
        for _, line in ipairs(SETUP or {}) do zrinterface.ZRProcessCommand(line) end
        local ship = InventoryItem({ itemtype = InvManager.InventoryItemToType("tb_ship_item") })
        ship:SetID(1, 1)
        items[ship:ID()] = ship
        order = { ship }
        ship:CreateShip(gvector(0, 0, 0), quaternion(1, 0, 0, 0), gvector(0, 0, 0), true)
        local ahead = OE.CreateObject("tb_ahead", { position = gvector(0, 0, 14) })
        OE.AddToWorld(ahead, false)
        if not NOLIGHT then zrinterface.AddDirectionalLight(gvector(-0.6, -0.5, 0.62)) end
        zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))
        Game.SetControlledShip(ship, 5000, 5000, 5000)
        if not Game.SetCameraMode then
            print("cockpit: no Game.SetCameraMode")
            Game.Quit()
            return
        end
        Game.SetCameraMode(1)
        if COCKPIT ~= nil then zrinterface.Cockpit(COCKPIT) end
        print("cockpit: ready")
    end
    if frames == 30 then
        zrinterface.ZRProcessCommand("dump")
        print("")
        print("cockpit: dump written")
    end
    if frames == 32 then Game.Quit() end
end
Testbed.GameLoop()
"""


def need():
    if not XVFB:
        return "xvfb-run missing"
    if not os.path.exists(GL4):
        return "glcore4.so missing"
    if not os.path.exists(MEDIA):
        return "no sample data (data/make_sample_data.sh)"
    if not os.path.exists(MODELWRITER):
        return "no model writer"
    try:
        import PIL  # noqa: F401
    except ImportError:
        return "python3-pil missing"
    return None


class NoCameraModes(Exception):
    pass


_runs = [0]


def shot(cockpit, config="", setup=(), multithreaded=0, light=True):
    """One run: the screenshot as an RGB image and the log."""
    from PIL import Image
    root = new_folder(KESTRUNE, "kestrune-cockpit-", GL4)
    shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
    env = dict(os.environ, MODELWRITER=MODELWRITER)
    script = 'root=%s; src=%s; out=%s; set -e; . "%s"' % (os.path.dirname(os.path.dirname(PARTS)), root, root,
                                                           os.path.join(PARTS, "60-models.sh"))
    subprocess.run(["bash", "-c", script], check=True, env=env, stdout=subprocess.DEVNULL)
    assert os.path.getsize(os.path.join(root, "hxm", "stick.cockpit5.dfs")) > 100
    # The ships are Kestrels: the shuttle's hull without its exhaust (the Kestrel's engine node
    # is an engine's exhaust point, and these ships have no engine), whose glowing points are
    # random and would outlive a late switch of the effects.
    subprocess.run([MODELWRITER, "kestrel", os.path.join(root, "hxm", "kestrel.dfs")], check=True)
    prelude = "COCKPIT = %s\nSETUP = {%s}\nNOLIGHT = %s\n" % ({True: "true", False: "false", None: "nil"}[cockpit],
                                                               ", ".join('"%s"' % s for s in setup),
                                                               "false" if light else "true")
    # The shuttle's engine node starts the sample exhaust, whose glowing points are random and
    # follow the frames' real times: the screenshots compared pixel for pixel have the effects off.
    prelude += "zrinterface.ZRProcessCommand('set rDoEffects 0')\n"
    # The dynamic lights and the shadows these cases look at, stored for glcore4 (a software
    # rasteriser starts without them).
    write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=%d\n%s[Testbed]\nfile=tb/cockpit.lua\n"
                       "[gl4]\nnumdynamiclights=10\ndoshadows=1\n"
                       % (multithreaded, config), "kr/kr.lua": KR_LUA, "tb/cockpit.lua": prelude + SCRIPT})
    code, log, out, err = run(root, use_xvfb=True, timeout=120)
    if "cockpit: no mouse motion came" in log:
        shutil.rmtree(root)
        raise AssertionError("no mouse motion came\n" + log)
    if "cockpit: no Game.SetCameraMode" in log:
        shutil.rmtree(root)
        raise NoCameraModes()
    assert code == 0, "exit %d\n%s\n%s" % (code, log, err)
    expect_in_order(log, [r"^cockpit: ready$", r"^cockpit: dump written$"])
    assert "lua error" not in log.lower(), log
    path = os.path.join(root, "dump0000.png")
    assert os.path.exists(path), log
    image = Image.open(path).convert("RGB")
    keep = os.environ.get("COCKPIT_PROGRAM_SHOT")
    _runs[0] += 1
    if keep:
        image.save("%s-%d.png" % (keep, _runs[0]))
    shutil.rmtree(root)
    return image, log


def project(x, y, z):
    """Where a point in view space (+x on the screen's left, +y up, +z ahead) lands on the
    screen: the focal length of the window's view (360 / tan 30 degrees, as the scene
    test-bed's projection), on the desktop and for the simulated display's eye alike."""
    f = (HEIGHT / 2) / math.tan(math.radians(30))
    return WIDTH / 2 - f * x / z, HEIGHT / 2 - f * y / z


# The front frame of the sample cockpit (modelwriter cockpit): at z = 1.6, sill at y = -0.8,
# header at y = 0.85, posts at x = +-1.3 and the centre post at x = 0.
FRONT_Z = 1.6
SILL_Y, HEADER_Y = -0.8, 0.85


def differs(a, b):
    return max(abs(p - q) for p, q in zip(a, b)) > 24


@case("desktop mode 1: the cockpit's struts stand in front of the shuttle ahead")
def _():
    why = need()
    if why:
        return why
    try:
        on, log = shot(True)
        off, _ = shot(False)
    except NoCameraModes:
        return "Game.SetCameraMode is not registered: no camera modes to show the cockpit in"
    # The sill and the header: rows across the view between the posts.
    for y in (SILL_Y, HEADER_Y):
        _, row = project(0, y, FRONT_Z)
        changed = sum(differs(on.getpixel((x, int(row))), off.getpixel((x, int(row))))
                      for x in range(200, 1080, 8) if abs(x - WIDTH / 2) > 30)
        assert changed > 90, (y, row, changed)
    # The centre post down the middle covers the shuttle's hull on the view axis: those
    # pixels show the shuttle without the cockpit and the post with it.
    col, _ = project(0, 0, FRONT_Z)
    covered = 0
    for y in range(300, 420, 4):
        a, b = on.getpixel((int(col), y)), off.getpixel((int(col), y))
        if b != (0, 0, 0) and differs(a, b):
            covered += 1
    assert covered >= 10, covered
    # The opening: away from the struts and from the shuttle nothing changes.
    for x, y in ((400, 200), (880, 200), (400, 520), (880, 520)):
        assert on.getpixel((x, y)) == off.getpixel((x, y)), (x, y, on.getpixel((x, y)), off.getpixel((x, y)))
    # The post's pixels all have one colour band (the struts' grey, lit), unlike the shuttle.
    post = [on.getpixel((int(col), y)) for y in range(300, 420, 4)]
    assert max(max(p) for p in post) - min(min(p) for p in post) < 120, post
    # Through the render proxies (game thread and render thread) the same picture.
    threaded, _ = shot(True, multithreaded=1)
    from PIL import ImageChops
    assert ImageChops.difference(on, threaded).getbbox() is None, "multithreaded run differs"


@case("desktop mode 1 without a scene light: the cockpit's own light shows the struts and leaves the scene")
def _():
    why = need()
    if why:
        return why
    try:
        on, _ = shot(True, light=False)
        off, _ = shot(False, light=False)
    except NoCameraModes:
        return "Game.SetCameraMode is not registered: no camera modes to show the cockpit in"
    # The light comes from above and in front of the viewer: the sill's top face (the band
    # between the projections of its near and far top edges) is lit, its front face, turned
    # away from the light, has the cockpit's ambient colour only: darker, but not black.
    _, near_top = project(0, SILL_Y + 0.04, FRONT_Z - 0.04)
    _, far_top = project(0, SILL_Y + 0.04, FRONT_Z + 0.04)
    _, front = project(0, SILL_Y, FRONT_Z - 0.04)
    for x in range(300, 980, 40):
        if abs(x - WIDTH / 2) < 30:
            continue
        top = on.getpixel((x, int((near_top + far_top) / 2)))
        face = on.getpixel((x, int(front)))
        assert sum(top) > sum(face) + 15 and min(face) > 5, (x, top, face)
    # The light is taken out again after the cockpit: the shuttle, unlit by any scene light,
    # looks the same with and without the cockpit away from the struts.
    col, _ = project(0, 0, FRONT_Z)
    for x in (int(col) - 60, int(col) + 60):
        for y in range(330, 390, 6):
            assert on.getpixel((x, y)) == off.getpixel((x, y)), (x, y, on.getpixel((x, y)), off.getpixel((x, y)))


@case("fakevrmode=1 with rshowshadowmaps 1: the cockpit drawn for the eye, the shadow display not blank")
def _():
    why = need()
    if why:
        return why
    vr = "fakevrmode=1\n"
    try:
        with_maps, log = shot(None, vr, ("set rshowshadowmaps 1",))
        plain, _ = shot(None, vr, ("set rdoshadows 0",))
        without, _ = shot(False, vr)
    except NoCameraModes:
        return "Game.SetCameraMode is not registered: no camera modes to show the cockpit in"
    # The game routine switches the cockpit on in VR mode: the sill of the front frame.
    col, _ = project(0, 0, FRONT_Z)
    _, sill = project(0, SILL_Y, FRONT_Z)
    changed = sum(differs(plain.getpixel((x, int(sill))), without.getpixel((x, int(sill)))) for x in range(300, 980, 8))
    assert changed > 40, changed
    # The shadow display shows the atlas in the upper left corner: not blank.
    corner = [with_maps.getpixel((x, y)) for x in range(0, 200, 20) for y in range(0, 200, 20)]
    assert any(p != (0, 0, 0) for p in corner), corner
    assert any(plain.getpixel((x, y)) != with_maps.getpixel((x, y)) for x in range(0, 200, 20) for y in range(0, 200, 20))


finish()
