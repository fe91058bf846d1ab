#!/usr/bin/env bash
# Runs every fuzz target for a while (default 60 s each) on a copy of its seed corpus.
# Usage: scripts/fuzz.sh [seconds-per-target]      (not part of CI)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKR_SANITIZE=ON -DKR_FUZZ=ON -DKR_BENCH=OFF >/dev/null
cmake --build build-asan
work=$(mktemp -d)
for fuzzer in $(find build-asan/fuzz -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$fuzzer"); name=${name#fuzz_}
  mkdir -p "$work/$name"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/$name/"
  echo "== $name ($SECONDS_EACH s) =="
  "$fuzzer" -max_total_time="$SECONDS_EACH" -print_final_stats=1 "$work/$name"
done
echo "New inputs are in $work (copy interesting ones into fuzz/corpus/<name>/)."
