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

FXPGroupSprite "SampleSparkGroup" {
	Material = "SampleSparkMat" ;
	Scale = "0.5" ;
	MaxParticles = "256" ;
}

FXPGroupSprite "SampleBigSparkGroup" : "SampleSparkGroup" {
	Scale = "2" ;
}

Explosion "SampleExplosion" {
	FXEmitterExplosion {
		PGroup = "SampleSparkGroup" ;
		PPS = "40" ;
		Duration = "0" ;
		Velocity = "0 0 25" ;
	}
	FXEmitterExplosion {
		PGroup = "SampleBigSparkGroup" ;
		PPS = "10" ;
		Duration = "0.2" ;
	}
}

Exhaust "SampleExhaust" {
	FXContinuousFlare {
		Material = "SampleFlareMat" ;
		Size = "1.5" ;
		Color = "0.6 0.8 1 1" ;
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

cat > "$src/dat/effects.dds.dat" <<'FX'
# Definitions for renderers with block-compressed (DDS) textures.
FXMat "SampleSparkMat" {
	Texture = "textures/spark01.dds" ;
	Blend = "Add" ;
	InitialColor = "1 0.9 0.6 1" ;
	FinalColor = "1 0.3 0 0" ;
	FinalTime = "0.8" ;
}
FXMat "SampleFlareMat" {
	Texture = "textures/flare01.dds" ;
	Blend = "Add" ;
}
FX

cat > "$src/dat/effects.pvr.dat" <<'FX'
# Definitions for renderers with PVRTC textures.
FXMat "SampleSparkMat" {
	Texture = "textures/spark01.pvr" ;
	Blend = "Add" ;
	InitialColor = "1 0.9 0.6 1" ;
	FinalColor = "1 0.3 0 0" ;
	FinalTime = "0.8" ;
}
FXMat "SampleFlareMat" {
	Texture = "textures/flare01.pvr" ;
	Blend = "Add" ;
}
FX

cat > "$src/dat/materials.dat" <<'FX'
# Effect materials: a plain one, a derived one and one built from techniques.
FXMat "SampleShieldMat" {
	Texture = "textures/shield01.dds" ;
	Blend = "Add" ;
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
		Blend = "Add" ;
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
}
Effect "SampleShockwave" {
	FXEmitterEvent {
		PGroup = "SampleShockwaveGroup" ;
		Duration = "0.5" ;
	}
	FXMat "SampleShockwaveMat" : "SampleShieldMat" {
		Glow = "1" ;
	}
}
FX
