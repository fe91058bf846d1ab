# The sector background scripts: lua/backgrounds.lua (sector backgrounds) and
# lua/nonsectorbackgrounds.lua (the others, such as the station's), each run with the global
# arg holding the background id and returning the background's list of elements.
mkdir -p "$src/lua"

cat > "$src/lua/backgrounds.lua" <<'LUA'
-- Sector backgrounds by id: a dim blue ambient, a sun, a thin blue fog and the storm's
-- thicker grey fog. Every sector of the sample shares it; the sun's side turns with the id.
local id = arg or 1
local side = (id % 2 == 0) and -1 or 1
return {
	size = 20000,
	radius = 15000,
	{ type = "AmbientLight", color = gvector(0.08, 0.09, 0.12) },
	{ type = "Light", position = gvector(0.4 * side, 0.6, -0.7), color = gvector(1.0, 0.95, 0.85) },
	{ type = "Fog", fogcolor = gvector(0.02, 0.03, 0.06), radius1 = 4000, radius2 = 30000 },
	{ type = "StormFog", fogcolor = gvector(0.25, 0.25, 0.28), radius1 = 200, radius2 = 2500 },
	{ type = "StormAmbient", color = gvector(0.25, 0.25, 0.3) },
}
LUA

cat > "$src/lua/nonsectorbackgrounds.lua" <<'LUA'
-- Backgrounds outside the sectors (stations and the login screen): a plain, lit interior
-- under a starry sky, the "SampleSkybox01" faces (dat/effects.dat) behind the stars.
return {
	size = 20000,
	radius = 15000,
	{ type = "AmbientLight", color = gvector(0.2, 0.2, 0.22) },
	{ type = "Light", position = gvector(0, 1, 0), color = gvector(0.9, 0.9, 0.85) },
	{ type = "Skybox", fxmat = "SampleSkybox01" },
	{ type = "Starfield", numstars = 9000 },
}
LUA

# The sky box faces of "SampleSkybox01" (up, down, front, right, back, left: the faces +Y,
# -Y, +Z, +X, -Z, -X) and the star sprite. Each face is a deep blue field with a faint glow
# and a marked colour in each corner (red top left, green top right, blue bottom left,
# yellow bottom right), so a picture shows which face lies where and which way up. DXT1
# without mipmaps, written by ImageMagick from the drawn PNGs.
mkdir -p "$src/textures"
/usr/bin/python3 - "$src/textures" <<'PY'
import math
import os
import sys

from PIL import Image, ImageDraw

out = sys.argv[1]
S = 256
CORNERS = ((255, 40, 40), (40, 220, 60), (60, 90, 255), (240, 220, 40))
TINTS = {"up": (18, 20, 46), "dn": (10, 12, 30), "ft": (22, 16, 44), "rt": (14, 22, 40),
         "bk": (20, 14, 36), "lf": (12, 18, 44)}
for face, tint in TINTS.items():
    img = Image.new("RGB", (S, S), tint)
    px = img.load()
    for y in range(S):
        for x in range(S):
            d = math.hypot(x - S / 2, y - S / 2) / (S / 2)
            g = max(0.0, 1.0 - d) * 24
            r, gg, b = tint
            px[x, y] = (int(r + g * 0.6), int(gg + g * 0.5), int(b + g))
    draw = ImageDraw.Draw(img)
    m = S // 8
    for (x0, y0), c in zip(((0, 0), (S - m, 0), (0, S - m), (S - m, S - m)), CORNERS):
        draw.rectangle([x0, y0, x0 + m - 1, y0 + m - 1], fill=c)
    img.save(os.path.join(out, "sampleskybox01_%s.png" % face))

star = Image.new("RGB", (32, 32), (0, 0, 0))
px = star.load()
for y in range(32):
    for x in range(32):
        d = math.hypot(x - 15.5, y - 15.5) / 16
        v = int(255 * max(0.0, 1.0 - d) ** 2)
        px[x, y] = (v, v, v)
star.save(os.path.join(out, "x_star_01.jpg"), quality=95)
PY
for face in up dn ft rt bk lf; do
  convert "$src/textures/sampleskybox01_$face.png" -define dds:compression=dxt1 -define dds:mipmaps=0 \
    "$src/textures/sampleskybox01_$face.dds"
  rm -f "$src/textures/sampleskybox01_$face.png"
done
