# The sample's shipped demo "tarn.rec" in the program folder: a short flight in the sample
# sector written by krpeer --write-demo (KRPEER, default tests/peer/krpeer of the build folder;
# tests/peer/sample_demo.h) with the client's own recorder, played with "kestrune -d tarn.rec";
# and the scripts that log the demo ship's last position (data/kr/sampledemo.lua, appended to
# kr/kr.lua). Without krpeer the sample ships no demo (and says so).
# Sourced by make_sample_data.sh with $root, $src and $out set.
printf '\n' >> "$src/kr/kr.lua"
cat "$root/data/kr/sampledemo.lua" >> "$src/kr/kr.lua"

krpeer=${KRPEER:-$out/tests/peer/krpeer}
case "$krpeer" in /*) ;; *) krpeer="$PWD/$krpeer" ;; esac
if [ -x "$krpeer" ]; then
  "$krpeer" --write-demo "$src/tarn.rec" >/dev/null
else
  echo "make_sample_data: no krpeer at $krpeer: the sample ships no demo (build first, or set KRPEER)" >&2
fi
