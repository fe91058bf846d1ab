# The sample ship "shuttle": hxm/shuttle.dfs written by the project's model writer
# (MODELWRITER, default tools/modelwriter/modelwriter of the build folder) and its diffuse map
# textures/shuttle.png drawn with PIL (the fuselage in the upper half of the texture, wings
# and fins in the lower half).
# Sourced by make_sample_data.sh (and the scene test-bed's test) with $root, $src and $out set.
modelwriter=${MODELWRITER:-$out/tools/modelwriter/modelwriter}
case "$modelwriter" in /*) ;; *) modelwriter="$PWD/$modelwriter" ;; esac
if [ ! -x "$modelwriter" ]; then
  echo "make_sample_data: no modelwriter at $modelwriter (build first, or set MODELWRITER)" >&2
  exit 1
fi
mkdir -p "$src/hxm" "$src/textures"
"$modelwriter" shuttle "$src/hxm/shuttle.dfs"
/usr/bin/python3 - "$src/textures/shuttle.png" <<'PY'
import sys

from PIL import Image, ImageDraw

size = 256
img = Image.new("RGB", (size, size), (196, 200, 206))
d = ImageDraw.Draw(img)
half = size // 2
# fuselage: panel lines around and along the hull, a cockpit band near the nose, a stripe
for x in range(0, size, 32):
    d.line([(x, 0), (x, half - 1)], fill=(150, 154, 160))
for y in range(0, half, 16):
    d.line([(0, y), (size - 1, y)], fill=(160, 164, 170))
d.rectangle([0, half - 26, size - 1, half - 14], fill=(40, 60, 90))
d.rectangle([size // 4 - 6, half - 34, size // 4 + 6, half - 12], fill=(20, 30, 50))
d.rectangle([0, 40, size - 1, 47], fill=(180, 60, 40))
# wings and fins: darker plates with a leading edge and a marking
d.rectangle([0, half, half - 1, size - 1], fill=(150, 155, 162))
for y in range(half, size, 24):
    d.line([(0, y), (half - 1, y)], fill=(120, 124, 130))
d.rectangle([0, size - 10, half - 1, size - 1], fill=(90, 92, 96))
d.ellipse([half // 2 - 14, half + 40, half // 2 + 14, half + 68], outline=(180, 60, 40), width=4)
d.rectangle([half, half, size - 1, size - 1], fill=(170, 60, 45))
d.rectangle([half, half, size - 1, half + 8], fill=(90, 92, 96))
img.save(sys.argv[1])
PY
