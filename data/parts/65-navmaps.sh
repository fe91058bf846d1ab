# The navigation maps' sample content: a small universe (five systems, their jump links and a
# background picture) and the sector map of its first system, as the Lua description files the
# map control reads (maps/*.lua); the marker frame, the path texture and the path blip; and the
# effect-database item "map_bg_info" that names the backgrounds' file extension.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/maps" "$src/images" "$src/textures" "$src/dat"

cat >> "$src/dat/effects.dat" <<'FX'

# The extension of the navigation maps' background pictures.
FXMat "map_bg_info" {
	fileExtension = "png" ;
}
FX

cat > "$src/maps/universe.lua" <<'LUA'
-- The sample universe: items (position in map file units, colour, label, description) and
-- the jump links as pairs of item numbers; the last value returned is not part of the map.
return {
	{
		{ position = gvector(0, 0, 0), color = gvector(1, 0.8, 0.2), label = "Kestra", desc = "Kestra: the home system", id = 1 },
		{ position = gvector(6, 2, 0), color = gvector(0.3, 0.7, 1), label = "Varn", desc = "Varn: a mining outpost", id = 2 },
		{ position = gvector(12, -3, 0), color = gvector(0.9, 0.3, 0.3), label = "Oshu Drift", desc = "Oshu Drift: contested space", id = 3 },
		{ position = gvector(4, -8, 0), color = gvector(0.5, 1, 0.5), label = "Tamsin", desc = "Tamsin: a trade hub", id = 4 },
		{ position = gvector(-6, -4, 0), color = gvector(0.8, 0.8, 0.8), label = "Ellery Reach", desc = "Ellery Reach: the far edge", id = 5 },
	},
	{ 1, 2, 2, 3, 1, 4, 4, 3, 1, 5 },
	bg = "images/map_universe_bg",
	bgblend = "srcalpha",
	bgcolor = gvector(0.6, 0.6, 0.8),
	fontsize = gvector(0.025, 14, 0),
}, "universe"
LUA

cat > "$src/maps/sector_1.lua" <<'LUA'
-- The sample sector map of system 1: sectors on the 16 x 16 grid (id = row * 16 + column + 1).
local items = {}
for _, s in ipairs({ { 0, 0 }, { 0, 3 }, { 2, 1 }, { 5, 5 }, { 7, 2 }, { 9, 12 }, { 15, 15 } }) do
	local row, col = s[1], s[2]
	items[#items + 1] = { position = gvector(col, row, 0), color = gvector(0.3, 0.8, 1),
		id = row * 16 + col + 1, desc = string.format("Sector %c%d", 65 + col, row + 1) }
end
return { items, {} }, "sector"
LUA

/usr/bin/python3 - "$src" <<'PY'
import os
import sys
from PIL import Image, ImageDraw

src = sys.argv[1]
# The universe map's background: a dark blue field with a faint nebula.
bg = Image.new("RGBA", (256, 128), (8, 12, 40, 255))
d = ImageDraw.Draw(bg)
for r, a in ((60, 40), (40, 60), (20, 90)):
    d.ellipse([128 - 2 * r, 64 - r, 128 + 2 * r, 64 + r], fill=(40, 30, 90, a))
bg.save(os.path.join(src, "images", "map_universe_bg.png"))
# The marker frame: a ring.
ring = Image.new("RGBA", (64, 64), (0, 0, 0, 0))
ImageDraw.Draw(ring).ellipse([4, 4, 59, 59], outline=(255, 255, 255, 255), width=5)
ring.save(os.path.join(src, "images", "nav_selection.png"))
# The path texture: a gradient along its length.
grad = Image.new("RGB", (16, 64))
for y in range(64):
    for x in range(16):
        grad.putpixel((x, y), (255 * y // 63,) * 3)
grad.save(os.path.join(src, "textures", "x_gradient_01.jpg"), quality=90)
# The path blip: a dot, kept as a PNG that a texture recipe names.
blip = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
ImageDraw.Draw(blip).ellipse([4, 4, 27, 27], fill=(255, 255, 255, 255))
blip.save(os.path.join(src, "images", "hud_radar_blip.png"))
PY
# An 8888 recipe takes two images, the colour and the alpha source (the average of its colour):
# the white dot on black serves as both.
printf 'GTX!\nGIMAGE_8888\nimages/hud_radar_blip.png\nimages/hud_radar_blip.png\n' > "$src/images/hud_radar_blip.gtx"
