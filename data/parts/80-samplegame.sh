# The sample game (data/kr/game.lua, appended to kr/kr.lua after the login dialog): its
# object and item definitions, appended to the sample object table (their type ids follow the
# table's 20 first ones: the server names them by number, see data/README.md), and the
# key that cycles the radar's targets.
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/game.lua" >> "$src/kr/kr.lua"

cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The sample game's objects (type ids 20, 21 and 22) and the player's ship item.
object("sample_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1", MeshName = "shuttle",
	MeshFile = "hxm/shuttle.dfs", NoOG = "1", HitPoints = "100", DefaultRemoteEngine = "engine_basic" })
object("sample_drone", "StdShipClass", "Ship", { Radius = "12", Mass = "1", MeshName = "shuttle",
	MeshFile = "hxm/shuttle.dfs", HitPoints = "36", DefaultRemoteEngine = "engine_basic" })
object("sample_station", "StationObjectClass", "Fixed", { Radius = "40", MeshName = "beacon",
	MeshFile = "hxm/beacon.dfs", NoOG = "1" })
item("sample_ship_item", "ship", "0", { Name = "Kestrel", ship = "sample_ship", Volume = "0" })
item("sample_cell_item", "addon", "0", { Name = "Power cell", AddOn = "cell_basic", DefLoc = "PowerCell" })
LUA

# Tab stays +Turbo; t selects the next target on the radar.
printf 'bind t RadarNext\n' >> "$src/dat/whxm.cfg.master"
