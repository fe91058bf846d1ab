# The sample models, written by the project's model writer (MODELWRITER, default
# tools/modelwriter/modelwriter of the build folder), and their diffuse maps drawn with PIL:
# - the ship "shuttle": hxm/shuttle.dfs and textures/shuttle.png (the fuselage in the upper
#   half of the texture, wings and fins in the lower half);
# - the beacon "beacon": hxm/beacon.dfs, a mast on a foot whose top node is tagged to start
#   the sample fountain, and textures/beacon.png (the foot in the left half, the mast's bands
#   in the right half);
# - the cockpit "Cockpit01": hxm/stick.cockpit5.dfs, a frame of struts around the viewer,
#   open to the front (the cockpit view draws it around the camera).
# Sourced by make_sample_data.sh (and the scene test-bed's test) with $root, $src and $out set.
modelwriter=${MODELWRITER:-$out/tools/modelwriter/modelwriter}
case "$modelwriter" in /*) ;; *) modelwriter="$PWD/$modelwriter" ;; esac
if [ ! -x "$modelwriter" ]; then
  echo "make_sample_data: no modelwriter at $modelwriter (build first, or set MODELWRITER)" >&2
  exit 1
fi
mkdir -p "$src/hxm" "$src/textures"
"$modelwriter" shuttle "$src/hxm/shuttle.dfs"
"$modelwriter" beacon "$src/hxm/beacon.dfs"
"$modelwriter" rock "$src/hxm/rock.dfs"
"$modelwriter" cockpit "$src/hxm/stick.cockpit5.dfs"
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
/usr/bin/python3 - "$src/textures/beacon.png" <<'PY'
import sys

from PIL import Image, ImageDraw

size = 128
img = Image.new("RGB", (size, size), (90, 96, 104))
d = ImageDraw.Draw(img)
half = size // 2
# foot: plates with a darker rim
d.rectangle([0, 0, half - 1, size - 1], fill=(110, 114, 120))
d.rectangle([4, 4, half - 5, size - 5], outline=(70, 72, 76), width=3)
# mast: yellow and dark bands
for y in range(0, size, 32):
    d.rectangle([half, y, size - 1, y + 15], fill=(200, 170, 40))
    d.rectangle([half, y + 16, size - 1, y + 31], fill=(50, 52, 56))
img.save(sys.argv[1])
PY
