# The sector's storm region (data/kr/storm.lua, appended to kr/kr.lua after the sample game's
# scripts): the collision tree of the rock shape, which the storm's cloud (a fog volume, the
# rock 45 times its size) takes as its shape, and the storm's own sky, "SampleStormSky", that
# the sector background's StormBackground element names (lua/backgrounds.lua): six faces of
# grey cloud banks, tinted by the storm's fog colour as the storm fades in.
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/storm.lua" >> "$src/kr/kr.lua"

/usr/bin/python3 "$root/tools/obbwriter/obbwriter.py" model "$src/hxm/rock.dfs" "$src/hxm/rock.obb"

cat >> "$src/dat/effects.dat" <<'FX'
TextureList "SampleStormSky" {
	- "textures/samplestorm_up.dds" ;
	- "textures/samplestorm_dn.dds" ;
	- "textures/samplestorm_ft.dds" ;
	- "textures/samplestorm_rt.dds" ;
	- "textures/samplestorm_bk.dds" ;
	- "textures/samplestorm_lf.dds" ;
}
FX

# The faces (up, down, front, right, back, left: +Y, -Y, +Z, +X, -Z, -X), each pixel from the
# direction it shows, so that the banks run on over the cube's edges: a sum of waves over the
# direction, in grey between 150 and 255, lighter above the horizon.
mkdir -p "$src/textures"
/usr/bin/python3 - "$src/textures" <<'PY'
import math
import os
import sys

from PIL import Image

out = sys.argv[1]
S = 128
faces = {
    "up": lambda u, v: (u, 1.0, v),
    "dn": lambda u, v: (u, -1.0, -v),
    "ft": lambda u, v: (u, -v, 1.0),
    "rt": lambda u, v: (1.0, -v, -u),
    "bk": lambda u, v: (-u, -v, -1.0),
    "lf": lambda u, v: (-1.0, -v, u),
}
waves = [((3.1, 1.7, -2.3), 0.0, 0.35), ((-5.3, 4.1, 2.9), 1.3, 0.25), ((7.7, -6.1, 5.3), 2.1, 0.2),
         ((-11.3, 9.7, -8.9), 0.7, 0.12), ((2.0, 13.0, 1.0), 0.4, 0.08)]
for name, direction in faces.items():
    img = Image.new("RGB", (S, S))
    px = img.load()
    for y in range(S):
        for x in range(S):
            d = direction(2 * (x + 0.5) / S - 1, 2 * (y + 0.5) / S - 1)
            n = math.sqrt(sum(c * c for c in d))
            d = [c / n for c in d]
            w = sum(a * math.sin(k[0] * d[0] + k[1] * d[1] + k[2] * d[2] + p) for k, p, a in waves)
            g = 0.62 + 0.28 * w + 0.08 * d[1]
            v = int(255 * min(1.0, max(150 / 255, g)))
            px[x, y] = (v, v, v)
    img.save(os.path.join(out, "samplestorm_%s.png" % name))
PY
for face in up dn ft rt bk lf; do
  convert "$src/textures/samplestorm_$face.png" -define dds:compression=dxt1 -define dds:mipmaps=0 \
    "$src/textures/samplestorm_$face.dds"
  rm -f "$src/textures/samplestorm_$face.png"
done
