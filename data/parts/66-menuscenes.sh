# The menu scenes' content: the sky boxes the start menu ("LoginMenuSkybox.dds") and the
# in-station menu ("StationSkybox01.dds") show in the head-mounted mode, as texture lists of
# six faces each, and the in-station menu's two sounds, a billboard's buzz and the station's
# ambience, both looping.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/textures" "$src/sounds" "$src/dat"

# Each face a soft vertical gradient: the login sky deep blue, the station's warm grey.
for face in up dn ft rt bk lf; do
  convert -size 64x64 gradient:'#0a1a3c-#02040c' -define dds:compression=dxt1 -define dds:mipmaps=0 \
    "$src/textures/loginmenuskybox_$face.dds"
  convert -size 64x64 gradient:'#5a524a-#24201c' -define dds:compression=dxt1 -define dds:mipmaps=0 \
    "$src/textures/stationskybox01_$face.dds"
done

cat >> "$src/dat/effects.dat" <<'FX'

TextureList "LoginMenuSkybox.dds" {
	- "textures/loginmenuskybox_up.dds" ;
	- "textures/loginmenuskybox_dn.dds" ;
	- "textures/loginmenuskybox_ft.dds" ;
	- "textures/loginmenuskybox_rt.dds" ;
	- "textures/loginmenuskybox_bk.dds" ;
	- "textures/loginmenuskybox_lf.dds" ;
}

TextureList "StationSkybox01.dds" {
	- "textures/stationskybox01_up.dds" ;
	- "textures/stationskybox01_dn.dds" ;
	- "textures/stationskybox01_ft.dds" ;
	- "textures/stationskybox01_rt.dds" ;
	- "textures/stationskybox01_bk.dds" ;
	- "textures/stationskybox01_lf.dds" ;
}
FX

# A mains-like buzz with its overtone, and a low rumble of filtered noise.
sox -q -n -r 22050 -b 16 -c 1 "$src/sounds/billboardbuzz.wav" synth 1 sawtooth 120 sine 240 vol 0.25
sox -q -n -r 22050 -b 16 -c 1 "$src/sounds/stationambient.wav" synth 3 brownnoise lowpass 300 vol 0.4

cat >> "$src/dat/sndtable.dat" <<'SND'
sound billboard.buzz sounds/billboardbuzz.wav { loop 0 preload 1 }
sound station.ambient sounds/stationambient.wav { loop 0 preload 1 }
SND
