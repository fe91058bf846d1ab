# The effect definition files: dat/effects.dat (the main definitions), dat/effects.dds.dat
# and dat/effects.pvr.dat (the definitions that differ by the renderer's texture format),
# dat/materials.dat (effect materials) and dat/effectcomponents.dat (further definitions).
# All share one grammar; later files add to and override the earlier ones.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/dat"

cat > "$src/dat/effects.dat" <<'FX'
# Sample effect definitions.
# Lists: the start-up images (row 1 maker card, 2 engine card, 3 presents card, 4 game logo,
# 6 the backdrop without a 3D scene) and the shader list of the renderer.
InfoList "IntroLoaderTextures" {
	- "images/loading.startup.png" ;
	- "images/tarnviklogo.startup.png" ;
	- "images/powered.by.orix.dds" ;
	- "images/presents.png" ;
	- "images/krlogo.startup.dds" ;
	- "images/loading.startup.png" ;
	- "images/background.no3d.dds" ;
}

TextureList "SampleSkybox01" {
	- "textures/sampleskybox01_up.dds" ;
	- "textures/sampleskybox01_dn.dds" ;
	- "textures/sampleskybox01_ft.dds" ;
	- "textures/sampleskybox01_rt.dds" ;
	- "textures/sampleskybox01_bk.dds" ;
	- "textures/sampleskybox01_lf.dds" ;
}

TextureList "SampleSkybox02" {
	- "textures/sampleskybox02_up.dds" ;
	- "textures/sampleskybox02_dn.dds" ;
	- "textures/sampleskybox02_ft.dds" ;
	- "textures/sampleskybox02_rt.dds" ;
	- "textures/sampleskybox02_bk.dds" ;
	- "textures/sampleskybox02_lf.dds" ;
}

# Sprite groups: sparks that grow to their peak size and shrink over their lifetime (the
# material fades them from yellow-white to a transparent red), and bigger ones.
FXPGroupSprite "SampleSparkGroup" {
	Material = "SampleSparkMat" ;
	SizeInitial = "0.3" ;
	SizePeak = "0.9" ;
	SizeFinal = "0.2" ;
	PeakTime = "0.15" ;
	FinalTime = "1.6" ;
	MatAgeScale = "2" ;
}

FXPGroupSprite "SampleBigSparkGroup" : "SampleSparkGroup" {
	Scale = "2" ;
}

# A fountain: an endless stream of sparks in a narrow cone along the emitter's z axis.
Effect "SampleFountain" {
	FXEmitterExplosion {
		PGroup = "SampleSparkGroup" ;
		PPS = "90" ;
		Duration = "-1" ;
		MinSpeed = "5" ;
		MaxSpeed = "7" ;
		MinAngle = "0" ;
		MaxAngle = "10" ;
	}
}

# A burst: forty sparks in every direction at once, then ten big ones over a fifth of a
# second.
Explosion "SampleExplosion" {
	FXEmitterExplosion {
		PGroup = "SampleSparkGroup" ;
		PPS = "40" ;
		Duration = "0" ;
		MinSpeed = "10" ;
		MaxSpeed = "25" ;
	}
	FXEmitterExplosion {
		PGroup = "SampleBigSparkGroup" ;
		PPS = "50" ;
		Duration = "0.2" ;
		MinSpeed = "2" ;
		MaxSpeed = "6" ;
		MaxAngle = "60" ;
	}
}

# A ribbon behind whatever carries it: twenty points a second, living one second, narrowing.
Effect "SampleTrail" {
	FXEmitterTrail {
		Material = "SampleTrailMat" ;
		PPS = "20" ;
		SizeInitial = "0.6" ;
		SizePeak = "0.5" ;
		SizeFinal = "0.05" ;
		PeakTime = "0.1" ;
		FinalTime = "1" ;
	}
}

# The laser bolt: a dense trail of large spots that fade within a third of a second, a streak
# that shows from afar.
Effect "SampleBolt" {
	FXEmitterTrail {
		Material = "SampleTrailMat" ;
		PPS = "240" ;
		SizeInitial = "2.4" ;
		SizePeak = "2" ;
		SizeFinal = "0.3" ;
		PeakTime = "0.05" ;
		FinalTime = "0.3" ;
	}
}

# Glints that only show at the highest effect quality (switched off at rDoEffects 2 and
# below).
Effect "SampleGlints" {
	FXEmitterExplosion {
		PGroup = "SampleSparkGroup" ;
		PPS = "4" ;
		PPSMax = "8" ;
		Duration = "-1" ;
		MaxSpeed = "1" ;
	}
	FXMat {
		QualityShutoff = "2" ;
	}
}

# An engine's exhaust: glowing points that grow as they fall behind, the flare over the
# nozzle with its light, and a beam along the thrust whose length follows the intensity.
Exhaust "SampleExhaust" {
	FXContinuousTrail {
		Texture = "textures/spark01.png" ;
		Lifespan = "0.4" ;
		NumPerSec = "120" ;
		SizeFactor = "0.8" ;
		ExhaustSpeed = "20" ;
		Deviation = "1" ;
		RGB = "0.6 0.8 1" ;
		TRAIL_GROW = "1" ;
		MAT_ADDITIVE = "1" ;
	}
	FXContinuousFlare {
		Texture = "textures/flare01.dds" ;
		Size = "1.5" ;
		RGB = "0.6 0.8 1" ;
		IsAdditive = "1" ;
		LightColor = "0.6 0.8 1" ;
	}
	FXContinuousTexLine {
		Texture = "textures/trail01.png" ;
		Length = "3" ;
		Width = "0.4" ;
		RGB = "0.6 0.8 1" ;
		Alpha = "0.7" ;
	}
}

Background "SampleBackground" {
	AmbientColor = "0.2 0.1 0.4" ;
	- Stars {
		Count = "9000" ;
		Radius = "15000" ;
	}
}
FX

# The spark and trail materials for both texture kinds: the sample textures are PNG images
# drawn below.
for kind in dds pvr; do
  case $kind in
    dds) what="Definitions for renderers with block-compressed (DDS) textures." ;;
    pvr) what="Definitions for renderers with PVRTC textures." ;;
  esac
  cat > "$src/dat/effects.$kind.dat" <<FX
# $what
FXMat "SampleSparkMat" {
	Texture = "textures/spark01.png" ;
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	RGBInitial = "1 0.95 0.7" ;
	AlphaInitial = "1" ;
	RGBPeak = "1 0.75 0.3" ;
	AlphaPeak = "1" ;
	RGBFinal = "1 0.25 0.05" ;
	AlphaFinal = "0" ;
	PeakTime = "0.3" ;
	FinalTime = "0.8" ;
}
FXMat "SampleTrailMat" {
	Texture = "textures/trail01.png" ;
	Blend = "oneone" ;
	ZWriteEnable = "false" ;
	RGBInitial = "0.5 0.8 1" ;
	AlphaInitial = "0.8" ;
}
FXMat "SampleFlareMat" {
	Texture = "textures/flare01.$kind" ;
	Blend = "oneone" ;
}
FX
done

# The spark: a round soft spot, white in the middle; the trail: a soft band across u.
# (Then the other textures the effect and material tables name.)
mkdir -p "$src/textures"
/usr/bin/python3 - "$src/textures" <<'PY'
import math
import sys

from PIL import Image

size = 64
spark = Image.new("RGB", (size, size))
trail = Image.new("RGB", (size, size))
c = (size - 1) / 2
for y in range(size):
    for x in range(size):
        r = math.hypot(x - c, y - c) / c
        v = max(0.0, 1.0 - r) ** 1.6
        spark.putpixel((x, y), tuple(int(255 * v) for _ in range(3)))
        b = max(0.0, 1.0 - abs(x - c) / c) ** 1.2
        trail.putpixel((x, y), tuple(int(255 * b) for _ in range(3)))
spark.save(sys.argv[1] + "/spark01.png")
trail.save(sys.argv[1] + "/trail01.png")

# The exhaust's flare: a white core in a blue halo that fades to black at the rim; the
# shield: a faint blue field brightening towards its edge; the hull's glow: soft blue bands;
# the hull: grey panels with darker seams. Written as PNGs here, as DDS below.
size = 128
c = (size - 1) / 2
flare = Image.new("RGB", (size, size))
shield = Image.new("RGB", (size, size))
glow = Image.new("RGB", (size, size))
hull = Image.new("RGB", (size, size))
for y in range(size):
    for x in range(size):
        r = math.hypot(x - c, y - c) / c
        core = max(0.0, 1.0 - r / 0.35) ** 1.5
        halo = max(0.0, 1.0 - r) ** 2.5
        flare.putpixel((x, y), (int(255 * min(1.0, core + 0.55 * halo)), int(255 * min(1.0, core + 0.75 * halo)),
                                int(255 * min(1.0, core + halo))))
        e = min(1.0, r) ** 3
        shield.putpixel((x, y), (int(40 + 80 * e), int(90 + 110 * e), int(160 + 95 * e)))
        band = 0.5 + 0.5 * math.cos(y / size * 2 * math.pi * 4)
        glow.putpixel((x, y), (int(30 * band), int(70 * band), int(120 * band)))
        seam = x % 32 in (0, 1) or y % 32 in (0, 1)
        g = 96 if seam else 150 + (x * 7 + y * 13) % 9
        hull.putpixel((x, y), (g, g, g + 6))
flare.save(sys.argv[1] + "/flare01.png")
shield.save(sys.argv[1] + "/shield01.png")
glow.save(sys.argv[1] + "/hullglow01.png")
hull.save(sys.argv[1] + "/hull01.png")
PY
for t in flare01 shield01 hullglow01 hull01; do
  convert "$src/textures/$t.png" -define dds:compression=dxt1 -define dds:mipmaps=0 "$src/textures/$t.dds"
  rm -f "$src/textures/$t.png"
done

cat > "$src/dat/materials.dat" <<'FX'
# Effect materials: a plain one, a derived one and one built from techniques.
FXMat "SampleShieldMat" {
	Texture = "textures/shield01.dds" ;
	Blend = "oneone" ;
	PeakTime = "0.1" ;
	FinalTime = "0.5" ;
	Glow = "0.5" ;
}
FXMat "SampleShieldRedMat" : "SampleShieldMat" {
	InitialColor = "1 0.2 0.2 1" ;
}
InfoList "SampleHullTechniques" {
	- "SampleHullTwoPass" ;
	- "SampleHullOnePass" ;
}
FXMat "SampleHullMat" {
	Techniques = "SampleHullTechniques" ;
}
Effect "SampleHullTwoPass" {
	FXMat {
		Texture = "/Texture" ;
		VertexProgram = "hull_vs" ;
		PixelProgram = "hull_ps" ;
	}
	FXMat {
		Texture = "textures/hullglow01.dds" ;
		Blend = "oneone" ;
	}
}
Effect "SampleHullOnePass" {
	FXMat {
		Texture = "textures/hull01.dds" ;
	}
}
FX

cat > "$src/dat/effectcomponents.dat" <<'FX'
# Further definitions: components that the effects above and the objects use.
FXPGroupSphere "SampleShockwaveGroup" {
	Material = "SampleShieldMat" ;
	Detail = "2" ;
	Envelope = "fx/shockwave.env" ;
}
# The other solid and streak kinds: lit cones along the particle's flight, spinning squares
# and streaks from the birth point.
FXPGroupCylinder "SampleConeGroup" {
	Material = "SampleShieldMat" ;
	SizeInitial = "0.2" ;
	SizePeak = "0.6" ;
	Radius2Initial = "0.05" ;
	LengthInitial = "1" ;
	LengthFinal = "3" ;
	PeakTime = "0.3" ;
	FinalTime = "1.2" ;
	LightScale = "1" ;
	LightColor = "0.5 0.7 1" ;
}
FXPGroupPlane "SamplePlaneGroup" {
	Material = "SampleSparkMat" ;
	SizeInitial = "0.5" ;
	SizeFinal = "1.5" ;
	FinalTime = "1.5" ;
	MinAngularVelocity = "0 0 2" ;
	MaxAngularVelocity = "0 0 6" ;
}
FXPGroupTexturedLine "SampleStreakGroup" {
	Material = "SampleTrailMat" ;
	SizeInitial = "0.3" ;
	SizeFinal = "0.05" ;
	FinalTime = "0.8" ;
	VelocityDamper = "0.5" ;
}
# Debris: small copies of the sample shuttle tumbling away (rows: mesh name, file).
InfoList "SampleDebrisObjects" {
	- "shuttle hxm/shuttle.dfs" ;
}
FXPGroupMeshObject "SampleDebrisGroup" {
	ObjectList = "SampleDebrisObjects" ;
	SizeInitial = "0.1" ;
	SizeFinal = "0.02" ;
	FinalTime = "3" ;
	MaxAngularVelocity = "2" ;
	VelocityDamper = "1" ;
}
# Carriers: each particle is a small fountain of sparks of its own for a second.
FXPGroupEmitter "SampleCarrierGroup" {
	EmitterName = "SampleCarrierSparks" ;
	FinalTime = "1" ;
}
FXEmitterExplosion "SampleCarrierSparks" {
	PGroup = "SampleSparkGroup" ;
	PPS = "30" ;
	Duration = "-1" ;
	MaxSpeed = "1" ;
}
# Every kind at once: a shock wave, lit cones, squares, streaks, debris and carriers.
Effect "SampleDebris" {
	FXEmitterExplosion {
		PGroup = "SampleShockwaveGroup" ;
		PPS = "1" ;
	}
	FXEmitterExplosion {
		PGroup = "SampleConeGroup SamplePlaneGroup SampleStreakGroup" ;
		PPS = "12" ;
		Duration = "0" ;
		MinSpeed = "4" ;
		MaxSpeed = "9" ;
	}
	FXEmitterExplosion {
		PGroup = "SampleDebrisGroup SampleCarrierGroup" ;
		PPS = "4" ;
		Duration = "0" ;
		MinSpeed = "2" ;
		MaxSpeed = "4" ;
	}
}
# One shockwave sphere, and a tenth of a second later the sample explosion inside it.
Effect "SampleShockwave" {
	FXEmitterExplosion {
		PGroup = "SampleShockwaveGroup" ;
		PPS = "1" ;
	}
	FXEmitterEvent {
		EventName = "SampleExplosion" ;
		Delay = "0.1" ;
	}
	FXMat "SampleShockwaveMat" : "SampleShieldMat" {
		Glow = "1" ;
	}
}
# A drone's end (the sample game's explosion object): a white flash that lights what is round
# it and fades within 1.2 seconds, a shock sphere that grows to some 40 m, a flat shock ring
# (a short wide cylinder about the explosion's z axis, from the planar emitter) that widens to
# 45 m, and the sparks; a twentieth of a second later a burst of streaks and spinning squares
# (through a multi emitter).
FXPGroupSphere "SampleBlastRingGroup" {
	Material = "SampleShieldMat" ;
	Detail = "2" ;
	Envelope = "fx/blastring.env" ;
}
FXPGroupCylinder "SampleBlastDiscGroup" {
	Material = "SampleShieldMat" ;
	SizeInitial = "3" ;
	SizePeak = "30" ;
	SizeFinal = "45" ;
	LengthInitial = "1.5" ;
	LengthFinal = "0.3" ;
	PeakTime = "0.5" ;
	FinalTime = "1" ;
	ScaleType = "0" ;
}
FXEmitterExplosion "SampleBlastBurst" {
	PGroup = "SampleStreakGroup SamplePlaneGroup" ;
	PPS = "16" ;
	Duration = "0" ;
	MinSpeed = "8" ;
	MaxSpeed = "16" ;
}
Explosion "SampleDroneExplosion" {
	FXContinuousFlare {
		Texture = "textures/flare01.dds" ;
		Size = "60" ;
		RGB = "1 0.95 0.8" ;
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
	FXEmitterPlanar {
		PGroup = "SampleBlastDiscGroup" ;
		PPS = "1" ;
		MinSpeed = "0.01" ;
	}
	FXEmitterEvent {
		EventName = "SampleExplosion" ;
	}
	FXEmitterMultiEvent {
		EventName = "SampleBlastBurst" ;
		Delay = "0.05" ;
	}
}
FX

# The shock wave's size over its life: one channel, from 0.5 to 6 in 0.6 seconds.
mkdir -p "$src/fx"
printf 'DREN\n1\n2\n0\n0\n0\n0.5\n0 1 0 0 0\n6\n0.6 1 0 0 0\n' > "$src/fx/shockwave.env"
# The drone explosion's flash (its alpha: full at once, gone after 1.2 seconds) and its
# shock ring's size (from 2 to 40 in 0.8 seconds).
printf 'DREN\n1\n2\n0\n0\n0\n1\n0 1 0 0 0\n0\n1.2 1 0 0 0\n' > "$src/fx/flash.env"
printf 'DREN\n1\n2\n0\n0\n0\n2\n0 1 0 0 0\n40\n0.8 1 0 0 0\n' > "$src/fx/blastring.env"
