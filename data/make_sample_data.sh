#!/usr/bin/env bash
# Makes the sample content and packs it into media.tlb.
#   data/make_sample_data.sh [OUTDIR]     (default: build/run)
# The sample files are written by this script under data/src/; tlbtool (TLBTOOL, default
# build/tools/tlbtool/tlbtool) packs them with several methods and one enciphered entry.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build/run}
case "$out" in /*) ;; *) out="$root/$out" ;; esac
tlbtool=${TLBTOOL:-$root/build/tools/tlbtool/tlbtool}
case "$tlbtool" in /*) ;; *) tlbtool="$PWD/$tlbtool" ;; esac
if [ ! -x "$tlbtool" ]; then
  echo "make_sample_data: no tlbtool at $tlbtool (build first, or set TLBTOOL)" >&2
  exit 1
fi

src="$root/data/src"
rm -rf "$src"
mkdir -p "$src/lua/dat" "$src/dat" "$src/cfg"

cat > "$src/lua/dat/shippalette.lua" <<'LUA'
-- Sample ship palette: hull colours by faction, red, green, blue in 0..1.
ShipPalette = {
	{ name = "neutral", r = 0.60, g = 0.62, b = 0.65 },
	{ name = "traders", r = 0.85, g = 0.70, b = 0.20 },
	{ name = "patrol",  r = 0.20, g = 0.45, b = 0.90 },
	{ name = "raiders", r = 0.80, g = 0.15, b = 0.10 },
}

function GetShipColour(faction)
	for _, entry in ipairs(ShipPalette) do
		if entry.name == faction then
			return entry.r, entry.g, entry.b
		end
	end
	return 1, 1, 1
end
LUA

{
  printf '# id\tname\tmass\tthrust\tturn\n'
  i=1
  for n in shuttle courier freighter scout gunship hauler corvette frigate tug miner; do
    printf '%d\t%s\t%d\t%d\t%d.%d\n' "$i" "$n" $((i * 1200 + 800)) $((i * 350 + 150)) $((9 - i % 9)) $((i % 10))
    i=$((i + 1))
  done
} > "$src/dat/ships.dat"

cat > "$src/cfg/sample.cfg" <<'CFG'
set r_gamma 1.0
set s_volume 0.8
set m_sensitivity 3.5
set cl_showfps 0
CFG

cat > "$src/dat/motd.txt" <<'TXT'
Welcome aboard. This line is kept in an enciphered archive entry.
TXT

mkdir -p "$out"
cd "$src"
"$tlbtool" create "$out/media.tlb" \
  --method lzhuf lua/dat/shippalette.lua \
  --method lzss dat/ships.dat \
  --method lz4 cfg/sample.cfg \
  --method stored --encipher dat/motd.txt
echo "made $out/media.tlb"
