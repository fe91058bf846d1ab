#!/usr/bin/env bash
# Runs fuzz targets for a while (default 60 s each) on a copy of their seed corpora. An input
# that takes longer than the per-input time-out (default 5 s, FUZZ_TIMEOUT) counts as a finding.
# Usage: scripts/fuzz.sh [seconds-per-target [target...]]      (not part of CI)
#   targets are the names without "fuzz_" (ini, console, datagram, demo, ...); default: all
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
TIMEOUT=${FUZZ_TIMEOUT:-5}
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKR_SANITIZE=ON -DKR_FUZZ=ON -DKR_BENCH=OFF >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build-asan --target $(printf 'fuzz_%s ' "$@")
else
  cmake --build build-asan
fi
work=$(mktemp -d)
for fuzzer in $(find build-asan/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$fuzzer"); name=${name#fuzz_}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  mkdir -p "$work/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
  echo "== $name ($SECONDS_EACH s, $TIMEOUT s per input) =="
  (cd "$work" && "$OLDPWD/$fuzzer" -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" \
     -print_final_stats=1 "$work/$name")
done
echo "New inputs are in $work (copy interesting ones into fuzz/corpus/<name>/); findings"
echo "(crash-*, timeout-*, slow-unit-*) are written in $work."
