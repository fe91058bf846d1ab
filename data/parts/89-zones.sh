# The sample sector's safe zone and spawn zone: a safe zone round Tarn Station and a spawn zone
# round the start point, which the server places with the world (their size comes in their
# state). Each draws its box as an outline of textured beams with a beacon at every corner; in
# the client neither acts on the ships inside (the server keeps who is where). Their type ids
# follow the polygon zone's (40 and 41; data/README.md).
# Sourced by make_sample_data.sh with $root, $src and $out set.
cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The safe zone (type 40) and the spawn zone (type 41): no collision shape, not selectable; the
-- beacon is the corner marker, a faint green band the outline's beam.
object("sample_safezone", "SafeZoneClass", "Generic", { MeshName = "beacon", MeshFile = "hxm/beacon.dfs", NoOG = "1",
	UnSelectable = "true", BeamTexture = "textures/zonebeam01.png", size = "240 160 240" })
object("sample_spawnzone", "SpawnZoneClass", "Generic", { MeshName = "beacon", MeshFile = "hxm/beacon.dfs", NoOG = "1",
	UnSelectable = "true", BeamTexture = "textures/zonebeam01.png", size = "60 60 60" })
LUA

# The outline's beam: a beam runs u across its width, so a soft band across u, a dim green (the
# beams add to what is behind them: a faint line, not a glare).
mkdir -p "$src/textures"
/usr/bin/python3 - "$src/textures/zonebeam01.png" <<'PY'
import sys

from PIL import Image

size = 32
c = (size - 1) / 2
band = Image.new("RGB", (size, size))
for y in range(size):
    for x in range(size):
        v = max(0.0, 1.0 - abs(x - c) / c) ** 1.5
        band.putpixel((x, y), (int(40 * v), int(110 * v), int(60 * v)))
band.save(sys.argv[1])
PY
