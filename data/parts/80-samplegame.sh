# The sample game (data/kr/game.lua, appended to kr/kr.lua after the login dialog): its
# object and item definitions in the sample object table, and the key that cycles the radar's
# targets. The server names the objects' types by number (data/README.md): their definitions go
# right after the base table's objects (before its first add-on definition), so that the
# objects other parts append after them (the weapons') leave their ids 21, 22 and 23 alone.
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/game.lua" >> "$src/kr/kr.lua"

cat > "$out/samplegame-objects.lua" <<'LUA'
-- The sample game's objects (type ids 21, 22 and 23).
object("sample_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1", MeshName = "shuttle",
	MeshFile = "hxm/shuttle.dfs", NoOG = "1", HitPoints = "100", DefaultRemoteEngine = "engine_basic" })
object("sample_drone", "StdShipClass", "Ship", { Radius = "12", Mass = "1", MeshName = "shuttle",
	MeshFile = "hxm/shuttle.dfs", HitPoints = "36", DefaultRemoteEngine = "engine_basic" })
object("sample_station", "StationObjectClass", "Fixed", { Radius = "40", MeshName = "beacon",
	MeshFile = "hxm/beacon.dfs", NoOG = "1" })

LUA
awk -v defs="$out/samplegame-objects.lua" '
  !done && /^OManager\.AddAddonDef/ { while ((getline line < defs) > 0) print line; done = 1 }
  { print }
  END { if (!done) exit 1 }' "$src/lua/datagen/makeobjtable_direct.lua" > "$out/makeobjtable_direct.lua"
mv "$out/makeobjtable_direct.lua" "$src/lua/datagen/makeobjtable_direct.lua"
cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The sample game's items: the player's ship and its power cell.
item("sample_ship_item", "ship", "0", { Name = "Kestrel", ship = "sample_ship", Volume = "0" })
item("sample_cell_item", "addon", "0", { Name = "Power cell", AddOn = "cell_basic", DefLoc = "PowerCell" })
LUA

# Tab stays +Turbo; t selects the next target on the radar.
printf 'bind t RadarNext\n' >> "$src/dat/whxm.cfg.master"

# The game's sounds, made with sox, and their sound table rows: the dock chime (two rising
# bell tones) that the scripts play when docked, the laser's shot and the engine's hum.
mkdir -p "$src/sounds"
sox -q -n -r 44100 -b 16 -c 1 "$src/sounds/dockchime.wav" synth 0.35 sine 880 vol 0.5 fade 0 0.35 0.3 : \
  synth 0.5 sine 1318.5 vol 0.5 fade 0 0.5 0.45
sox -q -n -r 22050 -b 16 -c 1 "$src/sounds/laser.wav" synth 0.18 sine 2200-400 vol 0.6 fade 0 0.18 0.1
sox -q -n -r 22050 -b 16 -c 1 "$src/sounds/engine.wav" synth 1 brownnoise lowpass 300 vol 0.4
cat >> "$src/dat/sndtable.dat" <<'SND'
sound dockchime sounds/dockchime.wav { preload 1 }
sound laser sounds/laser.wav { preload 1 }
sound engine sounds/engine.wav { loop 0 }
SND
