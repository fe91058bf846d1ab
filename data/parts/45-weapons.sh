# The sample's weapon definitions, added to lua/datagen/makeobjtable_direct.lua: the
# projectile a laser fires when its add-on names no "ObjectType" ("StdLaser", with the fire sound "laser"), the sparks a
# missile leaves when it names no "Explosion" ("LaserSparks"), the explosion of a standard
# object that names none ("StdExplosion"), a guided missile, a beam, and the launchers and
# guns that fire them. Prototypes are built on first use, so these may follow the
# definitions that name them.
# Sourced by make_sample_data.sh with $root, $src and $out set.
cat >> "$src/lua/datagen/makeobjtable_direct.lua" <<'LUA'

-- Weapons.
object("StdLaser", "StdMissileClass", "Weapon", { Radius = "1", UseOBBLine = "true", TimeOut = "2", SoundBegin = "laser",
	Damage = "12", DeathTimeOut = "0.1", EffectName = "SampleBolt" })
object("LaserSparks", "StdExplosionClass", "Generic", { areaeffectradius = "1",
	ExplosionVisualType = "SampleExplosion" })
object("StdExplosion", "StdExplosionClass", "Generic", { areaeffectradius = "40", Damage = "400",
	Force = "2000", ExplosionVisualType = "SampleExplosion" })
object("missile_seeker", "UberMissileClass", "Weapon", { Radius = "2", Mass = "30", UseOBBLine = "true",
	TimeOut = "12", Damage = "150", MaxSpeed = "120", SpinConst = "6", proximity = "12",
	LockoutDistance = "40", RadarFOV = "1.2", Exhaust = "SampleExhaust", ThrustOffset = "-1.5",
	Explosion = "explosion_small" })
object("beam_basic", "BeamClass", "Weapon", { UseOBBLine = "true", Length = "400", TimeOut = "0.6",
	Damage = "40", BeamTexture = "textures/trail01.png" })

OManager.AddAddonDef("missile_launcher_basic", { Type = "1", ObjectType = "missile_dart", MaxMissiles = "8",
	Delay = "1", EnergyUsage = "5", GridUsage = "2" })
OManager.AddAddonDef("seeker_launcher", { Type = "1", ObjectType = "missile_seeker", MaxMissiles = "4",
	Delay = "2.5", EnergyUsage = "10", GridUsage = "3" })
OManager.AddAddonDef("beam_gun", { Type = "0", ObjectType = "beam_basic", Delay = "0.8", EnergyUsage = "15",
	Velocity = "0", GridUsage = "4" })
LUA
