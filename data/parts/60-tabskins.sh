# The tab bar's images: a tab button off and on (a dark and a lit face inside a frame, open
# at the bottom edge that meets the page) and the bar's filler frame.
#   images/new/int_tab_off.tga, images/new/int_tab_on.tga  32 x 32
#   images/new/int_tabbox_ur.tga                          32 x 32
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images/new"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image, ImageDraw

new = os.path.join(sys.argv[1], "images/new")


def tab(path, frame, face):
    img = Image.new("RGBA", (32, 32), frame + (255,))
    ImageDraw.Draw(img).rectangle((3, 3, 28, 31), fill=face + (255,))
    img.save(path)


tab(os.path.join(new, "int_tab_off.tga"), (40, 70, 80), (25, 35, 45))
tab(os.path.join(new, "int_tab_on.tga"), (60, 120, 130), (30, 80, 100))
filler = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
ImageDraw.Draw(filler).line((0, 31, 31, 31), fill=(40, 70, 80, 255), width=2)
filler.save(os.path.join(new, "int_tabbox_ur.tga"))
PY
