# The sample's station menu (data/kr/station.lua, appended to kr/kr.lua after the sample game):
# its layout (data/ui/station.led), the station's news (data/ui/news.txt, fetched by the
# scripts through a file URL), the sector's navigation map (maps/tarn.lua: Tarn Station, the
# drones' posts and the start point, with the route between them) and the cargo the market
# sells.
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/station.lua" >> "$src/kr/kr.lua"
mkdir -p "$src/ui" "$src/maps"
cp "$root/data/ui/station.led" "$root/data/ui/news.txt" "$src/ui/"

cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The station market's goods (with the base table's ore and sealed package).
item("sample_ice", "flag", "1", { Name = "Water ice", Desc = "Ice for the life support", Volume = "2", Mass = "2" })
item("sample_fuel", "flag", "1", { Name = "Fuel cells", Desc = "Cells for small craft", Volume = "1", Mass = "1" })
item("sample_medicine", "flag", "1", { Name = "Medicine", Desc = "Sealed medical kits", Volume = "1", Mass = "1" })
LUA

# Map units are 40 m, x across and y against the start point's course (the station is at the
# top); the scripts know the items' objects by their order.
cat > "$src/maps/tarn.lua" <<'LUA'
-- The Tarn sector: the start point, the watching drone's post, the two circling drones' circle
-- and Tarn Station, with the route from the start to the station.
return {
	{
		{ position = gvector(0, 10, 0), color = gvector(0.5, 1, 0.5), label = "Start", desc = "The start point", id = 1 },
		{ position = gvector(0.8, 0, 0), color = gvector(1, 0.3, 0.3), label = "Drone 1", desc = "Drone 1 keeps watch", id = 2 },
		{ position = gvector(-5, 1.2, 0), color = gvector(1, 0.3, 0.3), label = "Drone 2", desc = "Drone 2 circles", id = 3 },
		{ position = gvector(5, 1.2, 0), color = gvector(1, 0.3, 0.3), label = "Drone 3", desc = "Drone 3 circles", id = 4 },
		{ position = gvector(0, -10, 0), color = gvector(1, 1, 1), label = "Tarn Station", desc = "Tarn Station", id = 5 },
	},
	{ 1, 5 },
	bgcolor = gvector(0.3, 0.3, 0.5),
	fontsize = gvector(0.03, 14, 0),
}, "universe"
LUA
