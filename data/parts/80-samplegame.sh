# The sample game (data/kr/game.lua, appended to kr/kr.lua after the login dialog): its
# object and item definitions, appended to the sample object table (their type ids follow the
# base table's 21 and the sample weapons' 5: the server names them by number, see
# data/README.md), its models
# (the player's ship with its gun port, the drone and the station, by the model writer), and
# the key that cycles the radar's targets.
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/game.lua" >> "$src/kr/kr.lua"

cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The sample game's objects (type ids 26, 27 and 28; the drone's end 29) and the player's
-- ship item. The ship's gun port is its model's node "GunNode"; the primary weapon group
-- (the ship item's first) fires it. The station shows on the radar as the station square
-- (radar type 11) in place of a fixed object's small grey dot.
object("sample_ship", "StdShipClass", "Ship", { Radius = "12", Mass = "1", MeshName = "kestrel",
	MeshFile = "hxm/kestrel.dfs", HitPoints = "100", DefaultRemoteEngine = "engine_basic",
	ActivePorts = "Gun Port=GunNode,0|Nose Beam Port=NoseBeamNode,0|Nose Arc Port=NoseArcNode,0|Nose Lock Port=NoseLockNode,0|Missile Port=MissileNode,1|Torpedo Port=TorpedoNode,1|Mine Port=MineNode,1|Turret Port=TurretNode,5|Nose Scan Port=NoseScanNode,0" })
object("sample_drone", "StdShipClass", "Ship", { Radius = "12", Mass = "1", MeshName = "drone",
	MeshFile = "hxm/drone.dfs", HitPoints = "36", DefaultRemoteEngine = "engine_basic" })
object("sample_station", "StationObjectClass", "Fixed", { Radius = "40", MeshName = "station",
	MeshFile = "hxm/station.dfs", NoOG = "1", RadarBlip = "11" })
-- Its weapon groups (data/parts/83-weapongroups.sh): the laser primary; guided missiles,
-- torpedoes or both secondary (groups 6, 7, 8 once converted from the seven-group numbering);
-- the mine layer tertiary.
item("sample_ship_item", "ship", "0", { Name = "Kestrel", ship = "sample_ship", Volume = "0",
	DefaultWeaponGroups = "0=Gun Port|2=Missile Port|3=Torpedo Port|4=Missile Port,Torpedo Port|5=Mine Port" })
item("sample_cell_item", "addon", "0", { Name = "Power cell", AddOn = "cell_basic", DefLoc = "PowerCell" })
-- A drone's end, which the server sends where the drone was: the drone explosion's flash,
-- shock ring and sparks and its sound, no damage or push (the server has already destroyed the drone).
object("sample_explosion", "StdExplosionClass", "Generic", { areaeffectradius = "30",
	ExplosionVisualType = "SampleDroneExplosion", SoundBegin = "drone_explosion" })
LUA

# The models, and the collision meshes of the player's ship and the drone over their triangles
# (the chase view keeps its distance by the ship's collision radius).
modelwriter=${MODELWRITER:-$out/tools/modelwriter/modelwriter}
case "$modelwriter" in /*) ;; *) modelwriter="$PWD/$modelwriter" ;; esac
for model in kestrel drone station; do
  "$modelwriter" "$model" "$src/hxm/$model.dfs"
done
for model in kestrel drone; do
  /usr/bin/python3 "$root/tools/obbwriter/obbwriter.py" model "$src/hxm/$model.dfs" "$src/hxm/$model.obb"
done

# Tab stays +Turbo; t selects the next target on the radar.
printf 'bind t RadarNext\n' >> "$src/dat/whxm.cfg.master"

# The game's sounds, made with sox, and their sound table rows: the dock chime (two rising
# bell tones) that the scripts play when docked, the laser's shot (the bolt's sound as it
# enters the world: a falling sweep made at the mixer's rate and filtered below 5 kHz, so that
# no images of it reach the upper band), the engine's hum (the engine add-on's "Sound", played
# faster as the thrust grows; every ship with an engine plays it, so it fades with the distance
# past 100 m rather than the default 3000, where a drone half a kilometre off hums as loud as the
# own engine) and a drone's explosion (a burst of noise dying away; a sample of its own, beside
# the base data's "explosion").
mkdir -p "$src/sounds"
sox -q -n -r 44100 -b 16 -c 1 "$src/sounds/dockchime.wav" synth 0.35 sine 880 vol 0.5 fade 0 0.35 0.3 : \
  synth 0.5 sine 1318.5 vol 0.5 fade 0 0.5 0.45
sox -q -n -r 44100 -b 16 -c 1 "$src/sounds/laser.wav" synth 0.18 sine 2200-400 vol 0.6 fade 0 0.18 0.1 lowpass 5000
sox -q -n -r 22050 -b 16 -c 1 "$src/sounds/engine.wav" synth 1 brownnoise lowpass 300 vol 0.4
sox -q -n -r 22050 -b 16 -c 1 "$src/sounds/drone_explosion.wav" synth 1.2 brownnoise lowpass 900 vol 0.9 fade 0 1.2 1.1
cat >> "$src/dat/sndtable.dat" <<'SND'
sound dockchime sounds/dockchime.wav { preload 1 }
sound laser sounds/laser.wav { preload 1 }
sound engine sounds/engine.wav { loop 0 biasdist 100 }
sound drone_explosion sounds/drone_explosion.wav { preload 1 }
SND
