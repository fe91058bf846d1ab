# The collision meshes hxm/box.obb (a 2 x 2 x 2 cube), hxm/tetra.obb, hxm/default.obb (the cube,
# the fallback of meshes without a file of their own) and hxm/shuttle.obb over the triangles of
# the sample ship's model file hxm/shuttle.dfs (made by 60-models.sh), all written by
# tools/obbwriter.
# Sourced by make_sample_data.sh with $root, $src and $out set.
obbwriter="$root/tools/obbwriter/obbwriter.py"
mkdir -p "$src/hxm"
/usr/bin/python3 "$obbwriter" box "$src/hxm/box.obb"
/usr/bin/python3 "$obbwriter" tetra "$src/hxm/tetra.obb"
/usr/bin/python3 "$obbwriter" box "$src/hxm/default.obb"
/usr/bin/python3 "$obbwriter" model "$src/hxm/shuttle.dfs" "$src/hxm/shuttle.obb"
