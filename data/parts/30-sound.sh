# The sound table dat/sndtable.dat with a few sounds, their samples under sounds/, and the
# menu music music/menu.ogg that the game routine plays at start. The samples are made
# here with sox (WAV) and oggenc (Ogg Vorbis); all are short and small.
# Sourced by make_sample_data.sh with $root, $src and $out set.
for tool in sox oggenc; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "30-sound: $tool is needed for the sample sounds" >&2
    exit 1
  fi
done
mkdir -p "$src/dat" "$src/sounds" "$src/music"
snd_tmp=$(mktemp -d)

# The widgets' click, the radar's lock beep and its continuous lock tone, an explosion and a
# streamed station hum.
sox -q -n -r 22050 -b 16 -c 1 "$src/sounds/androidclick.wav" synth 0.03 square 1800 vol 0.4 fade 0 0.03 0.02
sox -q -n -r 44100 -b 16 -c 1 "$src/sounds/lockon.wav" synth 0.25 sine 1000 vol 0.5 fade 0 0.25 0.01
sox -q -n -r 44100 -b 16 -c 1 "$src/sounds/lockon_continuous.wav" synth 0.5 sine 1000 vol 0.4
sox -q -n -r 22050 -b 8 -c 1 "$src/sounds/explosion.wav" synth 0.6 brownnoise vol 0.8 fade 0 0.6 0.5
sox -q -n -r 44100 -b 16 -c 2 "$snd_tmp/hum.wav" synth 2 sine 55 sine 82.5 vol 0.3
oggenc -Q -q 1 -o "$src/sounds/stationhum.ogg" "$snd_tmp/hum.wav"

# The menu music: a few seconds of a slow chord that fades in and out.
sox -q -n -r 44100 -b 16 -c 2 "$snd_tmp/menu.wav" synth 4 sine 220 sine 277.2 vol 0.35 fade 0.5 4 1
oggenc -Q -q 1 -o "$src/music/menu.ogg" "$snd_tmp/menu.wav"
rm -rf "$snd_tmp"

cat > "$src/dat/sndtable.dat" <<'SND'
sound androidclick sounds/androidclick.wav { preload 1 }
sound lockon sounds/lockon.wav { preload 1 }
sound lockon_continuous sounds/lockon_continuous.wav { loop 0 preload 1 }
sound explosion sounds/explosion.wav { width 8 biasdist 4000 }
sound stationhum sounds/stationhum.ogg { stream 1 loop 0 muteinstation 1 }
SND
