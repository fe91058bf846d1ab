# The Kestrel's weapon groups (data/kr/weapons.lua, appended to kr/kr.lua after the game's
# script): the guided missiles, torpedoes and mines of the sample game, their launchers and
# items (on the ship's "Missile Port", "Torpedo Port" and "Mine Port", the model's launcher
# nodes), their explosions with area damage, the missile's trail and exhaust, the torpedo's
# trail and the mine's blinking light, the mine's model, and the keys 1 to 3 that select the
# weapon groups (Weapon1 to Weapon3: F fires the selected secondary group, G the tertiary).
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/weapons.lua" >> "$src/kr/kr.lua"

cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- The Kestrel's launchers' weapons. The guided missile steers to the ship's target (the radar's
-- selection) and goes off by its proximity fuse at the closest approach; its explosion's area
-- damage reaches the ships inside its radius (a hit report for each ship of another node). The
-- torpedo flies straight from its launch push and explodes where it strikes. The mine, which
-- the server drops where the ship asks, stops, arms after a second, tracks the nearest hostile
-- ship inside its proximity radius and explodes at that ship's closest approach. Their type ids
-- follow the definitions before them; the server takes the mine's from the mine drop event and
-- learns the rest from the explosion announcements, so none is fixed here.
object("sample_missile", "UberMissileClass", "Weapon", { Radius = "2", Mass = "30", UseOBBLine = "true",
	TimeOut = "10", Damage = "40", MaxSpeed = "110", SpinConst = "8", proximity = "10", LockoutDistance = "30",
	Exhaust = "SampleMissileExhaust", ThrustOffset = "-1", Explosion = "sample_missile_blast" })
object("sample_torpedo", "StdTorpedoClass", "Weapon", { Radius = "2", Mass = "40", UseOBBLine = "true",
	TimeOut = "8", Damage = "30", EffectName = "SampleTorpedoTrail", Explosion = "sample_missile_blast" })
object("sample_mine", "StdMineClass", "Weapon", { Radius = "3", MeshName = "mine", MeshFile = "hxm/mine.dfs",
	TimeOut = "0", Damage = "50", proximity = "40", setuptime = "1", TimeToStop = "1",
	Explosion = "sample_mine_blast" })
-- Their explosions: damage at the centre falling off to nothing at the radius, no push.
object("sample_missile_blast", "StdExplosionClass", "Generic", { areaeffectradius = "25", Damage = "40",
	ExplosionVisualType = "SampleShockwave", SoundBegin = "drone_explosion" })
object("sample_mine_blast", "StdExplosionClass", "Generic", { areaeffectradius = "45", Damage = "60",
	ExplosionVisualType = "SampleDroneExplosion", SoundBegin = "drone_explosion" })

OManager.AddAddonDef("sample_missile_launcher", { Type = "1", ObjectType = "sample_missile", MaxMissiles = "6",
	Delay = "1.5", EnergyUsage = "5", GridUsage = "1" })
OManager.AddAddonDef("sample_torpedo_launcher", { Type = "1", ObjectType = "sample_torpedo", MaxMissiles = "4",
	Delay = "2", EnergyUsage = "5", Homing = "false", RandomLaunchMagnitude = "120", GridUsage = "1" })
OManager.AddAddonDef("sample_mine_layer", { Type = "4", ObjectType = "sample_mine", MaxMines = "4", Delay = "2",
	EnergyUsage = "5", GridUsage = "1" })

OManager.DefineEntity("item", "sample_missile_item", "addon", "0", { Name = "Seeker rack",
	AddOn = "sample_missile_launcher", DefLoc = "Missile Port", DefaultAmmoQuantity = "6", AmmoName = "Seekers",
	Volume = "2", Mass = "1" })
OManager.DefineEntity("item", "sample_torpedo_item", "addon", "0", { Name = "Torpedo tube",
	AddOn = "sample_torpedo_launcher", DefLoc = "Torpedo Port", DefaultAmmoQuantity = "4", AmmoName = "Torpedoes",
	Volume = "2", Mass = "1" })
OManager.DefineEntity("item", "sample_mine_item", "addon", "0", { Name = "Mine layer",
	AddOn = "sample_mine_layer", DefLoc = "Mine Port", DefaultAmmoQuantity = "4", AmmoName = "Mines",
	Volume = "2", Mass = "1" })
LUA

# The mine's model and its collision mesh.
modelwriter=${MODELWRITER:-$out/tools/modelwriter/modelwriter}
case "$modelwriter" in /*) ;; *) modelwriter="$PWD/$modelwriter" ;; esac
"$modelwriter" mine "$src/hxm/mine.dfs"
/usr/bin/python3 "$root/tools/obbwriter/obbwriter.py" model "$src/hxm/mine.dfs" "$src/hxm/mine.obb"

# The smoke ribbons' texture: a ribbon runs u across its width and v = age / lifetime along
# it, so the texture is a soft band across u that fades out along v (a round spot, bright only
# in its middle, would light the ribbon at half its lifetime alone and leave the young smoke
# behind the missile black).
mkdir -p "$src/textures"
/usr/bin/python3 - "$src/textures/smoke01.png" <<'PY'
import sys

from PIL import Image

size = 64
c = (size - 1) / 2
smoke = Image.new("RGB", (size, size))
for y in range(size):
    for x in range(size):
        v = (1.0 - abs(x - c) / c) ** 1.2 * (1.0 - y / (size - 1)) ** 0.8
        smoke.putpixel((x, y), tuple(int(255 * v) for _ in range(3)))
smoke.save(sys.argv[1])
PY

# The effects: the missile's exhaust (lit when its guidance starts) with a smoke trail of
# glowing points that linger and a ribbon behind it; the torpedo's ribbon and flare; the mine's
# light, one red flash of a third of a second about every second and a half (an emitter's
# particles at that rate).
cat >> "$src/dat/effectcomponents.dat" <<'FX'
# The sample game's launchers' effects.
FXMat "SampleSmokeMat" {
	Texture = "textures/smoke01.png" ;
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	RGBInitial = "1 0.85 0.6" ;
	AlphaInitial = "1" ;
	RGBFinal = "0.35 0.35 0.4" ;
	AlphaFinal = "0" ;
	FinalTime = "2" ;
}
FXMat "SampleMineLightMat" {
	Texture = "textures/spark01.png" ;
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	RGBInitial = "1 0.15 0.1" ;
	AlphaInitial = "1" ;
	RGBFinal = "1 0.1 0.05" ;
	AlphaFinal = "0" ;
	FinalTime = "0.35" ;
}
FXPGroupSprite "SampleMineBlinkGroup" {
	Material = "SampleMineLightMat" ;
	SizeInitial = "2.5" ;
	SizePeak = "3" ;
	SizeFinal = "1" ;
	PeakTime = "0.1" ;
	FinalTime = "0.35" ;
}
Exhaust "SampleMissileExhaust" {
	FXContinuousTrail {
		Texture = "textures/spark01.png" ;
		Lifespan = "2" ;
		NumPerSec = "150" ;
		SizeFactor = "3" ;
		ExhaustSpeed = "4" ;
		Deviation = "0.8" ;
		RGB = "1 0.55 0.2" ;
		TRAIL_GROW = "1" ;
		MAT_ADDITIVE = "1" ;
	}
	FXEmitterTrail {
		Material = "SampleSmokeMat" ;
		PPS = "240" ;
		SizeInitial = "0.6" ;
		SizePeak = "0.9" ;
		SizeFinal = "2.5" ;
		PeakTime = "0.1" ;
		FinalTime = "1.5" ;
	}
	FXContinuousFlare {
		Texture = "textures/flare01.dds" ;
		Size = "2.5" ;
		RGB = "1 0.7 0.3" ;
		IsAdditive = "1" ;
		LightColor = "1 0.6 0.3" ;
	}
}
Effect "SampleTorpedoTrail" {
	FXEmitterTrail {
		Material = "SampleSmokeMat" ;
		PPS = "60" ;
		SizeInitial = "1.2" ;
		SizePeak = "1.5" ;
		SizeFinal = "0.3" ;
		PeakTime = "0.1" ;
		FinalTime = "1.2" ;
	}
	FXContinuousFlare {
		Texture = "textures/flare01.dds" ;
		Size = "3" ;
		RGB = "0.5 1 0.6" ;
		IsAdditive = "1" ;
	}
}
Effect "SampleMineLight" {
	FXEmitterExplosion {
		PGroup = "SampleMineBlinkGroup" ;
		PPS = "0.7" ;
		Duration = "-1" ;
		MinSpeed = "0" ;
		MaxSpeed = "0" ;
	}
}
FX

# 1, 2 and 3 select the weapon groups: the laser, the mines and the secondary group 6 (guided
# missiles), 7 (torpedoes) or 8 (both).
printf 'bind 1 Weapon1\nbind 2 Weapon2\nbind 3 Weapon3\n' >> "$src/dat/whxm.cfg.master"
