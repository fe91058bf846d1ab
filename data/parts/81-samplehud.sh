# The sample game's radar display (data/kr/game.lua): the background of its radar control, a
# dark disc with two faint range rings and a cross through the centre (straight ahead), drawn
# with PIL. The blips are drawn over it in their types' colours; the background stays dim so
# that they stand out.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image, ImageDraw

size = 256
disc = Image.new("RGBA", (size, size), (0, 0, 0, 0))
d = ImageDraw.Draw(disc)
d.ellipse([2, 2, size - 3, size - 3], fill=(8, 24, 16, 200), outline=(40, 110, 70, 255), width=3)
for r in (size * 0.425 / 2, size * 0.425):
    c = size / 2
    d.ellipse([c - r, c - r, c + r, c + r], outline=(24, 70, 44, 255), width=1)
d.line([size / 2, 12, size / 2, size - 13], fill=(24, 70, 44, 255), width=1)
d.line([12, size / 2, size - 13, size / 2], fill=(24, 70, 44, 255), width=1)
disc.save(os.path.join(sys.argv[1], "images", "sample_radar.png"))
PY
