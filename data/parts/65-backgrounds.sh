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
-- Backgrounds outside the sectors (stations and menus): a plain, lit interior.
return {
	{ type = "AmbientLight", color = gvector(0.2, 0.2, 0.22) },
	{ type = "Light", position = gvector(0, 1, 0), color = gvector(0.9, 0.9, 0.85) },
}
LUA
