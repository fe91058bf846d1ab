# The skins of the framed widgets. The frame's own skin (the default style of a toolkit frame)
# is a panel: black (nothing, as the frame adds its image to what lies behind it) round a thin
# steel-blue line two pixels inside the edges and a dark fill inside the line, so that the line
# stays within the margins the frame keeps round its content (18, 12, 8, 8 pixels).
#   images/station/hud_display.png          64 x 64, centre (0.5, 0.375)-(0.8125, 0.625)
# The others are drawn so that every slice shows: each image has its own colours for the four
# corners, the four edges and the centre (the nine-slice borders of the styles that use it), so
# a picture of a frame tells which part of the image lies where.
#   images/station/hud_logpanel_display.tga 64 x 64, centre (0.515625, 0.375)-(0.609375, 0.625)
#   images/station/progressbar.png          64 x 64, centre (0.25, 0.25)-(0.75, 0.75)
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images/station"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image

src = sys.argv[1]

# Colours by cell (row, column) of the 3 x 3 grid.
CORNERS = {(0, 0): (220, 40, 40), (0, 2): (40, 200, 40), (2, 0): (40, 40, 220), (2, 2): (220, 200, 40)}
EDGES = {(0, 1): (200, 60, 200), (1, 0): (40, 200, 200), (1, 2): (240, 140, 30), (2, 1): (120, 120, 120)}
CENTRE = (250, 250, 250)


def skin(path, size, centre):
    uL, vT, uR, vB = centre
    xs = (0, round(uL * size), round(uR * size), size)
    ys = (0, round(vT * size), round(vB * size), size)
    img = Image.new("RGBA", (size, size))
    px = img.load()
    for y in range(size):
        r = 0 if y < ys[1] else 1 if y < ys[2] else 2
        for x in range(size):
            c = 0 if x < xs[1] else 1 if x < xs[2] else 2
            rgb = CORNERS.get((r, c)) or EDGES.get((r, c)) or CENTRE
            px[x, y] = rgb + (255,)
    img.save(os.path.join(src, path))


def panel(path, size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 255))
    px = img.load()
    for y in range(2, size - 2):
        for x in range(2, size - 2):
            edge = x in (2, size - 3) or y in (2, size - 3)
            px[x, y] = (90, 140, 190, 255) if edge else (12, 18, 28, 255)
    img.save(os.path.join(src, path))


panel("images/station/hud_display.png", 64)
skin("images/station/hud_logpanel_display.tga", 64, (0.515625, 0.375, 0.609375, 0.625))
skin("images/station/progressbar.png", 64, (0.25, 0.25, 0.75, 0.75))
PY
