# The sample game's beams and the freighter (data/kr/beams.lua, appended to kr/kr.lua after the
# station menu): the beam gun, the lightning and the locking beam that the Kestrel carries on
# its ports under the nose (weapon group 3, key 4: Space the beam, f the lightning, g the
# locking beam; the scanner on top of the nose, group 4, key 5: Space), the slow freighter (an octagonal hull by the model writer, with a turret on
# its roof) that the beam cuts, its wreck with the hull's pieces tumbling away, and the turret
# seat (key y: the freighter's turret when alongside it, else the Kestrel's own turret port).
# The type ids follow the sample game's (30 the freighter, 31 its wreck; data/README.md).
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/beams.lua" >> "$src/kr/kr.lua"

cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The freighter (type 37): a slow ship of the world's node with a turret port on its roof, and
-- its end (type 38): a flash and the hull's pieces tumbling away, which the server sends where
-- the freighter was.
object("sample_freighter", "StdShipClass", "Ship", { Radius = "40", Mass = "50", MeshName = "freighter",
	MeshFile = "hxm/freighter.dfs", HitPoints = "200", DefaultRemoteEngine = "engine_basic",
	ActivePorts = "Turret Port=TurretNode,5" })
object("sample_freighter_wreck", "StdExplosionClass", "Generic", { areaeffectradius = "60",
	ExplosionVisualType = "SampleFreighterWreck", SoundBegin = "drone_explosion" })

-- The lightning (a continuous arc to the selected target, damage every tick) and the locking
-- beam (it locks onto the selected target within its range and holds a beam to it while the
-- energy lasts; a second press lets go).
OManager.AddAddonDef("lightning_basic", { Type = "5", Damage = "20", Range = "300", EnergyUsage = "4",
	LightningTexture = "textures/spark01.png", GridUsage = "3" })
OManager.AddAddonDef("lockbeam_basic", { Type = "6", Range = "250", EnergyUsage = "3", BeamEffect = "fence_beam",
	DistanceFailStr = "Target out of range", TargetFailStr = "No target to lock",
	DistanceExceededStr = "Lock lost: out of range", TargetDisappearedStr = "Lock lost: target gone",
	GridUsage = "3" })
-- The scanner: a lightning add-on without damage (no line, no damage: the scanner's fan sweeps
-- out from the ship while it is held, and the server hears what it scans).
OManager.AddAddonDef("scanner_basic", { Type = "5", Damage = "0", Range = "400", EnergyUsage = "5",
	GridUsage = "3" })
-- The turret gun of both turret seats: laser bolts ("StdLaser", 2 s of flight).
OManager.AddAddonDef("turret_laser", { Type = "0", Class = "Weapon", ObjectType = "StdLaser", Delay = "0.4",
	Velocity = "200", AutoAimThreshhold = "0.98", GridUsage = "3" })
item("sample_turret_item", "addon", "0", { Name = "Turret laser", AddOn = "turret_laser", DefLoc = "Turret Port" })
item("beam_gun_item", "addon", "0", { Name = "Beam gun", AddOn = "beam_gun", DefLoc = "Nose Beam Port", Volume = "2",
	Mass = "2" })
item("lightning_item", "addon", "0", { Name = "Lightning", AddOn = "lightning_basic", DefLoc = "Nose Arc Port",
	Volume = "2", Mass = "2" })
item("lockbeam_item", "addon", "0", { Name = "Locking beam", AddOn = "lockbeam_basic", DefLoc = "Nose Lock Port",
	Volume = "2", Mass = "2" })
item("scanner_item", "addon", "0", { Name = "Scanner", AddOn = "scanner_basic", DefLoc = "Nose Scan Port",
	Volume = "1", Mass = "1" })
LUA

# The freighter's model and its collision mesh (the beam and the lightning find it by its
# triangles).
modelwriter=${MODELWRITER:-$out/tools/modelwriter/modelwriter}
case "$modelwriter" in /*) ;; *) modelwriter="$PWD/$modelwriter" ;; esac
"$modelwriter" freighter "$src/hxm/freighter.dfs"
/usr/bin/python3 "$root/tools/obbwriter/obbwriter.py" model "$src/hxm/freighter.dfs" "$src/hxm/freighter.obb"

# The wreck: a white flash, the sample shock ring, pieces of the hull (the freighter's mesh at
# a tenth of its size) tumbling away for four seconds, and burning bits throwing out sparks for
# a second (carriers: emitter particles).
cat >> "$src/dat/effectcomponents.dat" <<'FX'
InfoList "SampleFreighterPieces" {
	- "freighter hxm/freighter.dfs" ;
}
FXPGroupMeshObject "SampleFreighterPieceGroup" {
	ObjectList = "SampleFreighterPieces" ;
	SizeInitial = "0.12" ;
	SizeFinal = "0.06" ;
	FinalTime = "4" ;
	MaxAngularVelocity = "1.5" ;
	VelocityDamper = "0.3" ;
}
Explosion "SampleFreighterWreck" {
	FXContinuousFlare {
		Texture = "textures/flare01.dds" ;
		Size = "120" ;
		RGB = "1 0.9 0.7" ;
		IsAdditive = "1" ;
		AlphaEnvelope = "fx/flash.env" ;
		LightColor = "1 0.8 0.5" ;
		LightScale = "3" ;
		Glow = "1" ;
	}
	FXEmitterExplosion {
		PGroup = "SampleBlastRingGroup" ;
		PPS = "1" ;
	}
	FXEmitterExplosion {
		PGroup = "SampleFreighterPieceGroup" ;
		PPS = "10" ;
		Duration = "0" ;
		MinSpeed = "6" ;
		MaxSpeed = "14" ;
	}
	FXEmitterExplosion {
		PGroup = "SampleCarrierGroup" ;
		PPS = "6" ;
		Duration = "0" ;
		MinSpeed = "4" ;
		MaxSpeed = "10" ;
	}
}
FX

# 4 selects weapon group 3 (the beams), 5 group 4 (the scanner); y takes or leaves the turret
# seat (bound by the scripts, which register the command).
printf 'bind 4 Weapon4\nbind 5 Weapon5\n' >> "$src/dat/whxm.cfg.master"
