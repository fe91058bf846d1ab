# The skins of the framed widgets. The frames add their image to what lies behind them, so
# black is nothing: each frame skin is a dark panel round which a thin line runs two pixels
# inside the edges, within the margins the frame keeps round its content.
#   images/station/hud_display.png          64 x 64, centre (0.5, 0.375)-(0.8125, 0.625):
#       the default frame: a steel-blue line round a dark fill (margins 18, 12, 8, 8).
#   images/station/hud_logpanel_display.tga 64 x 64, centre (0.515625, 0.375)-(0.609375, 0.625):
#       the log panel: the same line, a header rail along the top (within the 7 pixels the
#       panel keeps above its text), light corner brackets, a darker fill (margins 13, 7, 13, 3).
#   images/station/progressbar.png          64 x 64, centre (0.25, 0.25)-(0.75, 0.75):
#       a bar's face: light and neutral, for the part's colour to tint; a grey rim, a gloss
#       line near the top and a shade toward the bottom, each row alike from end to end, so
#       that the bar looks the same stretched whole (the loading bar) or by its nine slices.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/images/station"
/usr/bin/python3 - "$src" <<'PY'
import os
import sys

from PIL import Image

src = sys.argv[1]
SIZE = 64


def panel(path, line, fill, rail=None, brackets=None):
    """A frame skin: black round a line two pixels inside the edges and the fill inside it;
    with rail (a colour) rows 3 to 5 are a header rail between the side lines; with brackets
    (a colour) each corner gets an L of two pixels' width, ten long, over the line."""
    img = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 255))
    px = img.load()
    last = SIZE - 3
    for y in range(2, last + 1):
        for x in range(2, last + 1):
            if x in (2, last) or y in (2, last):
                px[x, y] = line + (255,)
            elif rail and 3 <= y <= 5:
                px[x, y] = rail + (255,)
            else:
                px[x, y] = fill + (255,)
    if brackets:
        for cx, cy, dx, dy in ((2, 2, 1, 1), (last, 2, -1, 1), (2, last, 1, -1), (last, last, -1, -1)):
            for i in range(10):
                for t in range(2):
                    px[cx + dx * i, cy + dy * t] = brackets + (255,)
                    px[cx + dx * t, cy + dy * i] = brackets + (255,)
    img.save(os.path.join(src, path))


def bar_face(path):
    """A bar's face: every row one grey from end to end (the rim at the ends), light at the
    top with a gloss line, shading toward the bottom."""
    img = Image.new("RGBA", (SIZE, SIZE))
    px = img.load()
    for y in range(SIZE):
        if y in (0, SIZE - 1):
            grey = 118
        elif y in (2, 3):
            grey = 255
        elif y < SIZE // 2:
            grey = 236 - (y - 4) * 16 // (SIZE // 2 - 4)   # 236 down to about 220
        else:
            grey = 218 - (y - SIZE // 2) * 48 // (SIZE // 2 - 2)  # down to about 170
        for x in range(SIZE):
            px[x, y] = ((118, 118, 118) if x in (0, SIZE - 1) or y in (0, SIZE - 1) else (grey, grey, grey)) + (255,)
    img.save(os.path.join(src, path))


panel("images/station/hud_display.png", (90, 140, 190), (12, 18, 28))
panel("images/station/hud_logpanel_display.tga", (70, 120, 160), (8, 13, 20), rail=(28, 52, 76),
      brackets=(150, 200, 235))
bar_face("images/station/progressbar.png")
PY
