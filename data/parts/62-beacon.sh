# The sample beacon "beacon": hxm/beacon.dfs written by the project's model writer
# (MODELWRITER, default build/tools/modelwriter/modelwriter), a mast on a foot whose top node
# is tagged to start the sample fountain, and its diffuse map textures/beacon.png drawn with
# PIL (the foot in the left half, the mast's bands in the right half).
# Sourced by make_sample_data.sh with $root, $src and $out set.
modelwriter=${MODELWRITER:-$root/build/tools/modelwriter/modelwriter}
case "$modelwriter" in /*) ;; *) modelwriter="$PWD/$modelwriter" ;; esac
if [ ! -x "$modelwriter" ]; then
  echo "make_sample_data: no modelwriter at $modelwriter (build first, or set MODELWRITER)" >&2
  exit 1
fi
mkdir -p "$src/hxm" "$src/textures"
"$modelwriter" beacon "$src/hxm/beacon.dfs"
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
