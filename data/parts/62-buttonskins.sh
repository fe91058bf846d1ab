# The sample dialogs' button skins, nine-slice images with 4-pixel borders (centre UV
# 0.25 0.25 0.75 0.75):
#   images/kr/button.png        16 x 16  a light face in a dark frame
#   images/kr/button_down.png   16 x 16  the pressed face, darker
#   images/kr/button_focus.png  16 x 16  the focus ring: a warm amber border on a clear
#                                        centre, drawn added over the face while the button
#                                        has the focus or the pointer
#   images/int_button.tga       32 x 32  the face of every button that names no image of its own
#                                        (the predefined dialogs' OK, Cancel and alarm buttons):
#                                        a dark face in a lighter frame, so that the toolkit's
#                                        white titles stand out on it; stretched whole
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images/kr"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image, ImageDraw

kr = os.path.join(sys.argv[1], "images/kr")


def face(path, frame, fill):
    img = Image.new("RGBA", (16, 16), frame + (255,))
    ImageDraw.Draw(img).rectangle((2, 2, 13, 13), fill=fill + (255,))
    img.save(os.path.join(kr, path))


face("button.png", (70, 70, 80), (200, 200, 205))
face("button_down.png", (70, 70, 80), (150, 150, 160))
ring = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
ImageDraw.Draw(ring).rectangle((0, 0, 15, 15), outline=(230, 130, 0, 255), width=3)
ring.save(os.path.join(kr, "button_focus.png"))
plain = Image.new("RGBA", (32, 32), (110, 150, 160, 255))
ImageDraw.Draw(plain).rectangle((2, 2, 29, 29), fill=(34, 58, 66, 255))
plain.save(os.path.join(sys.argv[1], "images/int_button.tga"))
PY
