#!/usr/bin/python3
"""The radar display's blips in the simulated head-mounted mode, in the running program:
kestrune under Xvfb in a folder with the sample archive (its radar images) and both renderer
plug-ins, a test-bed script through the main loop (Testbed.GameLoop, so that the frame render
draws the HUD: on the desktop flat over the scene, in head-mounted mode as a panel in front of
the viewer). The script makes three objects of radar type 5 (the red dot of a player ship) and
one of type 11 (the white station square) ahead of the camera, shows the radar and an iup.radar
control in FRONT mode in a HUD dialog at the bottom right, and 40 frames later has the program
dump a frame and quits.

- On each renderer, on the desktop and with fakevrmode=1: the radar display in the dumped
  frame (found by its image's green) shows three red dots and one white square (the test
  bed's sky is black and the objects have no mesh), and the head-mounted frame shows them at
  the same places on the display as the desktop frame.

HMDRADAR_SHOT=PATH copies the frames to PATH-<renderer>-<mode>.png to review them.

usage: hmdradar_program_test.py KESTRUNE DRIVERS_DIR
"""
import os
import re
import shutil
import sys

KESTRUNE, DRIVERS = [os.path.abspath(a) for a in sys.argv[1:3]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from programrun import TESTBED_KR_LUA, XVFB, case, finish, new_folder, run, write_files  # noqa: E402

MEDIA = os.path.join(os.path.dirname(KESTRUNE), "media.tlb")
RENDERERS = {"glcore4": ("glcore4.so", "OpenGL 4 ZRGL driver"), "zrgl": ("zrgl.so", "OpenGL Reference ZRGL driver")}

# Objects without a mesh (only their blips show) ahead of the camera, spread over the FRONT
# display: three of the player-ship type (red dots) and one of the station type (a white
# square), with the radar's explicit types (full intensity at any range).
SCRIPT = r"""
OManager.DefineEntity("object", "tb_dot", "StdObjectClass", "Generic", { RadarBlip = "5", NoOG = "1" })
OManager.DefineEntity("object", "tb_station", "StdObjectClass", "Generic", { RadarBlip = "11", NoOG = "1" })
local made = 0
for _, o in ipairs({ { "tb_dot", -110, 60, 200 }, { "tb_dot", 100, 90, 200 }, { "tb_dot", 30, -120, 200 },
                     { "tb_station", -90, -70, 200 } }) do
    local object = OE.CreateObject(o[1], { position = gvector(o[2], o[3], o[4]), orientation = quaternion(1, 0, 0, 0) })
    if object then
        OE.AddToWorld(object, false)
        made = made + 1
    end
end
print("hmdradar: " .. made .. " objects")
zrinterface.SetCamera(gvector(0, 0, 0), gvector(0, 0, 1), gvector(0, 1, 0))
radar.ShowRadar()
local display = iup.radar{ rastersize = "200x200", type = "FRONT", image = "images/sample_radar.png" }
local dialog = iup.dialog{ iup.vbox{ display, margin = "0x0" }, border = "NO", menubox = "NO", resize = "NO",
    maxbox = "NO", minbox = "NO", bgcolor = "0 0 0" }
dialog:showxy(iup.RIGHT, iup.BOTTOM)
local frame = 0
function OnIdle(dt)
    frame = frame + 1
    if frame == 40 then
        zrinterface.ZRProcessCommand("dump")
        print("")
        print("hmdradar: dump at " .. frame)
    elseif frame == 45 then
        Game.Quit()
    end
end
Testbed.GameLoop()
"""


def need():
    if not XVFB:
        return "xvfb-run missing"
    for plugin, _name in RENDERERS.values():
        if not os.path.exists(os.path.join(DRIVERS, plugin)):
            return plugin + " missing"
    if not os.path.exists(MEDIA):
        return "no sample archive at %s (data/make_sample_data.sh)" % MEDIA
    return None


def frame(renderer, vr, threads=0):
    """The frame the program dumps on the renderer, on the desktop or in head-mounted mode
    (fakevrmode=1), drawn on the game thread or (threads=1) on a render thread of its own, as an
    RGB image."""
    from PIL import Image
    plugin, name = RENDERERS[renderer]
    root = new_folder(KESTRUNE, "kestrune-hmdradar-")
    try:
        shutil.copy2(MEDIA, os.path.join(root, "media.tlb"))
        shutil.copy2(os.path.join(DRIVERS, plugin), os.path.join(root, "drivers", plugin))
        write_files(root, {"config.ini": "[Kestrune]\nfirsttime=0\nmultithreaded=%d\nVideoDriver=%s\nxres=1024\n"
                                         "yres=768\nfakevrmode=%d\n[Testbed]\nfile=tb/hmdradar.lua\n" % (threads, name, vr),
                           "kr/kr.lua": TESTBED_KR_LUA, "tb/hmdradar.lua": SCRIPT})
        code, log, out, err = run(root, use_xvfb=True, screen="1024x768x24", timeout=240)
        info = "exit %d\n--- errors.log\n%s\n--- stderr\n%s" % (code, log[-4000:], err[-2000:])
        assert code == 0, info
        assert "lua error" not in log.lower(), info
        assert "hmdradar: 4 objects" in log and re.search(r"^hmdradar: dump at 40$", log, re.M), info
        path = os.path.join(root, "dump0000.png")
        assert os.path.exists(path), info
        saved = os.environ.get("HMDRADAR_SHOT")
        if saved:
            shutil.copy2(path, "%s-%s-%s%s.png" % (saved, renderer, "hmd" if vr else "desktop", "-mt" if threads else ""))
        return Image.open(path).convert("RGB")
    finally:
        shutil.rmtree(root)


def display_box(a):
    """The radar display's box in the frame (x0, y0, x1, y1): the bounding box of the sample
    radar image's dim green disc, rings and cross (nothing else on the screen is green)."""
    import numpy as np
    r, g, b = a[..., 0], a[..., 1], a[..., 2]
    ys, xs = np.nonzero((g > 40) & (g > r + 15) & (g > b + 5))
    assert len(xs) > 200, "no radar display in the frame (%d green pixels)" % len(xs)
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def blips(image):
    """The blips on the radar display: {"red": [centres], "white": [centres]}, each blip a
    patch of at least 3 pixels of its colour (gaps of up to 3 pixels bridged: the station's
    outline is a ring), with its centre (x, y) in the display's box, in units of the box's
    width and height (the head-mounted panel shows the display at another scale)."""
    import numpy as np
    a = np.asarray(image).astype(int)
    x0, y0, x1, y1 = display_box(a)
    a = a[y0:y1, x0:x1]
    r, g, b = a[..., 0], a[..., 1], a[..., 2]
    kinds = {"red": (r > 150) & (g < 90) & (b < 90), "white": np.minimum(np.minimum(r, g), b) > 170}
    found = {}
    for kind, mask in kinds.items():
        ys, xs = np.nonzero(mask)
        todo = set(zip(xs.tolist(), ys.tolist()))
        centres = []
        while todo:
            start = todo.pop()
            patch, stack = [start], [start]
            while stack:
                x, y = stack.pop()
                for n in ((x + dx, y + dy) for dx in range(-3, 4) for dy in range(-3, 4)):
                    if n in todo:
                        todo.remove(n)
                        patch.append(n)
                        stack.append(n)
            if len(patch) >= 3:
                centres.append((round((sum(p[0] for p in patch) / len(patch) + 0.5) / (x1 - x0), 3),
                                round((sum(p[1] for p in patch) / len(patch) + 0.5) / (y1 - y0), 3)))
        found[kind] = sorted(centres)
    return found


@case("the radar's blips in head-mounted mode on glcore4 and zrgl, on the game thread and on a render thread: "
      "three red dots and the station's square as on the desktop")
def _():
    why = need()
    if why:
        return why
    for renderer in RENDERERS:
        seen = {}
        # The desktop, head-mounted mode, and head-mounted mode drawn on a render thread.
        for mode, (vr, threads) in enumerate(((0, 0), (1, 0), (1, 1))):
            seen[mode] = blips(frame(renderer, vr, threads))
            counts = {k: len(v) for k, v in seen[mode].items()}
            assert counts == {"red": 3, "white": 1}, (renderer, ("desktop", "hmd", "hmd threaded")[mode], seen[mode])
        # At the same places on the display as on the desktop (within 2% of its size: 4 of its
        # 200 pixels).
        for mode in (1, 2):
            for kind in ("red", "white"):
                for (dx, dy), (hx, hy) in zip(seen[0][kind], seen[mode][kind]):
                    assert abs(dx - hx) < 0.02 and abs(dy - hy) < 0.02, (renderer, kind, seen)


finish()
