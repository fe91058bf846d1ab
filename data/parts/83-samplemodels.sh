# The sample sector's derelict and hulk (tests/peer/sample_models.h): their object definitions,
# appended to the sample object table after the sample game's (type ids 30 and 31), their
# models by the model writer (the derelict in the old format, hxm/derelict.hxm; the hulk in the
# chunked format with the older chunks and a progressive-mesh description, hxm/hulk.dfs) and
# the scripts that name them (data/kr/samplemodels.lua, appended to kr/kr.lua).
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/samplemodels.lua" >> "$src/kr/kr.lua"

cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The sample sector's derelict and hulk (type ids 30 and 31): fixed objects without collision
-- meshes, each drawn from its model file.
object("sample_derelict", "StdObjectClass", "Fixed", { Radius = "16", MeshName = "derelict",
	MeshFile = "hxm/derelict.hxm", NoOG = "1" })
object("sample_hulk", "StdObjectClass", "Fixed", { Radius = "15", MeshName = "hulk",
	MeshFile = "hxm/hulk.dfs", NoOG = "1" })
LUA

modelwriter=${MODELWRITER:-$out/tools/modelwriter/modelwriter}
case "$modelwriter" in /*) ;; *) modelwriter="$PWD/$modelwriter" ;; esac
mkdir -p "$src/hxm"
"$modelwriter" derelict "$src/hxm/derelict.hxm"
"$modelwriter" hulk "$src/hxm/hulk.dfs"
