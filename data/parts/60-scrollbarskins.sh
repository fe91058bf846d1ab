# The scroll bar's six skin images (drawn for a vertical bar: the track's top half, its
# middle row and its bottom half differ, the arrows point up and down, the highlighted arrows
# are brighter), the edit's frame "button.png", and the arrow images of the choice's buttons
# and of the combo box's drop-down button.
#   images/station/scrollbar_background.png        16 x 32
#   images/station/scrollbar_button_up.png         16 x 16 (and _sel)
#   images/station/scrollbar_button_down.png       16 x 16 (and _sel)
#   images/station/scrollbar_button.png            16 x 32
#   images/station/button.png                      32 x 32
#   images/int_button_down.tga, images/int_button_left.tga, images/int_button_right.tga  32 x 32
#   images/treeleaf.png, images/treebranchexpanded.png, images/treebranchcollapsed.png  16 x 16
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images/station"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image, ImageDraw

src = sys.argv[1]
st = os.path.join(src, "images/station")


def halves(path, w, h, top, middle, bottom):
    # The top half, one middle row and the bottom half in three colours.
    img = Image.new("RGBA", (w, h), top + (255,))
    d = ImageDraw.Draw(img)
    d.rectangle((0, h // 2, w - 1, h - 1), fill=bottom + (255,))
    d.line((0, h // 2, w - 1, h // 2), fill=middle + (255,))
    img.save(path)


def arrow(path, up, back, fore):
    img = Image.new("RGBA", (16, 16), back + (255,))
    d = ImageDraw.Draw(img)
    d.polygon([(8, 3), (13, 12), (3, 12)] if up else [(8, 12), (13, 3), (3, 3)], fill=fore + (255,))
    img.save(path)


halves(os.path.join(st, "scrollbar_background.png"), 16, 32, (30, 40, 60), (40, 60, 90), (30, 60, 40))
halves(os.path.join(st, "scrollbar_button.png"), 16, 32, (150, 160, 200), (120, 200, 220), (200, 160, 150))
arrow(os.path.join(st, "scrollbar_button_up.png"), True, (60, 70, 90), (200, 200, 200))
arrow(os.path.join(st, "scrollbar_button_down.png"), False, (60, 70, 90), (200, 200, 200))
arrow(os.path.join(st, "scrollbar_button_up_sel.png"), True, (90, 110, 140), (255, 255, 120))
arrow(os.path.join(st, "scrollbar_button_down_sel.png"), False, (90, 110, 140), (255, 255, 120))

frame = Image.new("RGBA", (32, 32), (40, 70, 80, 255))
ImageDraw.Draw(frame).rectangle((4, 4, 27, 27), fill=(20, 40, 50, 255))
frame.save(os.path.join(st, "button.png"))
for name, points in (("down", [(8, 11), (24, 11), (16, 22)]), ("left", [(21, 8), (21, 24), (10, 16)]),
                     ("right", [(11, 8), (11, 24), (22, 16)])):
    img = Image.new("RGBA", (32, 32), (80, 40, 40, 255))
    d = ImageDraw.Draw(img)
    d.rectangle((4, 4, 27, 27), fill=(140, 70, 60, 255))
    d.polygon(points, fill=(240, 230, 210, 255))
    img.save(os.path.join(src, "images/int_button_%s.tga" % name))

# The tree's node icons: a dot, and a box with a minus or a plus sign.
leaf = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
ImageDraw.Draw(leaf).ellipse((5, 5, 10, 10), fill=(200, 220, 240, 255))
leaf.save(os.path.join(src, "images/treeleaf.png"))
for name, plus in (("treebranchexpanded.png", False), ("treebranchcollapsed.png", True)):
    img = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((2, 2, 13, 13), outline=(220, 220, 220, 255))
    d.line((5, 8, 10, 8), fill=(255, 255, 255, 255))
    if plus:
        d.line((8, 5, 8, 10), fill=(255, 255, 255, 255))
    img.save(os.path.join(src, "images", name))
PY
