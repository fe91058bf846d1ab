# The sector background scripts: lua/backgrounds.lua (sector backgrounds) and
# lua/nonsectorbackgrounds.lua (the others, such as the station's), each run with the global
# arg holding the background id and returning the background's list of elements.
mkdir -p "$src/lua"

cat > "$src/lua/backgrounds.lua" <<'LUA'
-- Sector backgrounds by id: a dim blue ambient, a sun, the "SampleSkybox02" sky behind a star
-- field, a planet with its atmosphere and ring, a nebula, tumbling debris and soft fog puffs
-- around the viewer, and the storm's grey fog with its own ambient, sky of cloud banks
-- ("SampleStormSky", data/parts/84-storm.sh) and debris (a sector without fog of its own: fog
-- would hide the sky behind its colour). The storm's fog closes in between 60 and 350 m: the
-- sensor outlines, which reach as far as the radar in a storm (the sample's 800 m), show the
-- ships beyond it. Every sector of the
-- sample shares it; the sun's side turns with the id.
-- The background detail decides what is drawn live and what is baked once into the six cube
-- faces: an element of a priority above the quality is baked, the others are drawn live, and
-- at quality 0 nothing is baked and only elements of priority 0 are drawn. The sky box and
-- the nebula lie far away (priority 5): baked at the options' "Low" and "Medium" (quality 3
-- and 4), drawn live at "High" (6), not drawn at "Off" (0), the lowest. The stars (priority
-- 0) are drawn live at every detail, over the baked faces, so even "Off" shows
-- a starry sky; the planet, its atmosphere and ring (priority 0) are live too.
local id = arg or 1
local side = (id % 2 == 0) and -1 or 1
return {
	size = 20000,
	radius = 15000,
	{ type = "AmbientLight", color = gvector(0.08, 0.09, 0.12) },
	{ type = "Light", position = gvector(40000 * side, 60000, -70000), color = gvector(1.0, 0.95, 0.85) },
	{ type = "Skybox", fxmat = "SampleSkybox02", priority = 5 },
	{ type = "Starfield", numstars = 9000 },
	{ type = "Nebula", material = "textures/samplenebula01.dds", Blend = "Add", color = gvector(0.6, 0.4, 0.8),
	  priority = 5 },
	{ type = "Sphere", material = "textures/sampleplanet01.dds", size = 3000, atmosphere = 8,
	  atmospherecolor = gvector(0.3, 0.55, 1.0), position = gvector(-4000, -1500, 11000),
	  orientation = quaternion(1, 0, 0, 0), angvel = gvector(0, 0.01, 0), numlatitude = 24, numlongitude = 36 },
	{ type = "Ring", material = "textures/samplering01.dds", radius1 = 3600, radius2 = 5200, numlongitude = 64,
	  position = gvector(-4000, -1500, 11000), orientation = quaternion(0.97, 0.2, 0, 0.1) },
	{ type = "Debris", name = "SampleSpaceRocks", numdebris = 60, distance = gvector(400, 400, 400) },
	{ type = "FogDebris", name = "SampleFogPuff", numdebris = 40, distance = gvector(900, 900, 900),
	  color = gvector(0.5, 0.6, 0.8) },
	{ type = "StormFog", fogcolor = gvector(0.25, 0.25, 0.28), radius1 = 60, radius2 = 350 },
	{ type = "StormBackground", fxmat = "SampleStormSky", orientation = quaternion(1, 0, 0, 0) },
	{ type = "StormAmbient", color = gvector(0.25, 0.25, 0.3) },
	{ type = "StormDebris", name = "SampleFogPuff", numdebris = 60, distance = gvector(600, 600, 600) },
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

# The sky box faces of "SampleSkybox01" (the login's and the stations' sky) and
# "SampleSkybox02" (the sectors' sky) (up, down, front, right, back, left: the faces +Y, -Y,
# +Z, +X, -Z, -X) and the star sprite. Every face is the same plain deep blue field, so the
# faces meet without a seam (a glow about each face's middle would crease along the cube's
# edges). DXT1 without mipmaps, written by ImageMagick from the drawn PNGs.
mkdir -p "$src/textures"
/usr/bin/python3 - "$src/textures" <<'PY'
import math
import os
import sys

from PIL import Image

out = sys.argv[1]
S = 256
img = Image.new("RGB", (S, S), (16, 18, 42))
for sky in ("sampleskybox01", "sampleskybox02"):
    for face in ("up", "dn", "ft", "rt", "bk", "lf"):
        img.save(os.path.join(out, "%s_%s.png" % (sky, face)))

star = Image.new("RGB", (32, 32), (0, 0, 0))
px = star.load()
for y in range(32):
    for x in range(32):
        d = math.hypot(x - 15.5, y - 15.5) / 16
        v = int(255 * max(0.0, 1.0 - d) ** 2)
        px[x, y] = (v, v, v)
star.save(os.path.join(out, "x_star_01.jpg"), quality=95)
PY
for sky in sampleskybox01 sampleskybox02; do
  for face in up dn ft rt bk lf; do
    convert "$src/textures/${sky}_$face.png" -define dds:compression=dxt1 -define dds:mipmaps=0 \
      "$src/textures/${sky}_$face.dds"
    rm -f "$src/textures/${sky}_$face.png"
  done
done

# What the sector background names in the effect database: the atmosphere shells' materials
# (translucent, added), the rocks of the debris field (rows: model file, mesh name) and the
# soft puffs of the fog particle fields. The inner shell lies on the planet's surface, with
# facets of its own (the planet turns under it): tested against the planet's depth it would
# show through only in blocks where its facets lie above the planet's, so it is drawn without
# the depth test. Nothing of the background that lies before the planet is drawn before it
# (the ring comes after the atmosphere), and its outline is the planet's.
cat >> "$src/dat/effects.dat" <<'FX'
FXMat "InnerAtmosphere" {
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	ZEnable = "false" ;
}
FXMat "OuterAtmosphere" {
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
}
ObjectList "SampleSpaceRocks" {
	- "hxm/rock.dfs rock" ;
}
FXMat "SampleFogPuff" {
	Texture = "textures/samplepuff01.dds" ;
	Inner = "150" ;
	Outer = "700" ;
	Radius = "120" ;
	Rotation = "20" ;
}
FX

# The planet, ring, nebula and puff textures, drawn with Pillow and written as DXT5 by
# ImageMagick.
/usr/bin/python3 - "$src/textures" <<'PY'
import math
import os
import sys

from PIL import Image

out = sys.argv[1]
S = 256
planet = Image.new("RGBA", (S, S))
ring = Image.new("RGBA", (16, S))
nebula = Image.new("RGBA", (S, S))
puff = Image.new("RGBA", (64, 64))
pp, rp, np_, fp = planet.load(), ring.load(), nebula.load(), puff.load()
for y in range(S):
    for x in range(S):
        band = 0.5 + 0.5 * math.sin(y * 0.15 + math.sin(x * 0.05) * 2)
        pp[x, y] = (int(60 + 120 * band), int(90 + 80 * band), int(150 + 60 * band), 255)
        d = math.hypot(x - S / 2, y - S / 2) / (S / 2)
        v = max(0.0, 1.0 - d) ** 1.5 * (0.6 + 0.4 * math.sin(x * 0.07) * math.cos(y * 0.05))
        np_[x, y] = (int(255 * v), int(180 * v), int(255 * v), int(255 * v))
# The ring's texture runs round the ring along u and across it along v (0 at the outer edge):
# concentric bands of dust with a darker gap.
for y in range(S):
    a = int(170 * (0.55 + 0.45 * math.sin(y * 0.35) * math.sin(y * 0.061)))
    if 150 <= y < 166:
        a //= 5
    for x in range(16):
        rp[x, y] = (200, 190, 170, a)
for y in range(64):
    for x in range(64):
        d = math.hypot(x - 31.5, y - 31.5) / 32
        v = int(255 * max(0.0, 1.0 - d) ** 2)
        fp[x, y] = (v, v, v, v)
for name, img in (("sampleplanet01", planet), ("samplering01", ring), ("samplenebula01", nebula),
                  ("samplepuff01", puff)):
    img.save(os.path.join(out, name + ".png"))
PY
for t in sampleplanet01 samplering01 samplenebula01 samplepuff01; do
  convert "$src/textures/$t.png" -define dds:compression=dxt5 -define dds:mipmaps=0 "$src/textures/$t.dds"
  rm -f "$src/textures/$t.png"
done
