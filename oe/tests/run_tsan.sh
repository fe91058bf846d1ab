#!/usr/bin/env bash
# Builds the object engine's tests under ThreadSanitizer in a build tree of their own and runs
# the worker-thread tests there. Usage: oe/tests/run_tsan.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/../.."
DIR=${1:-build-oe-tsan}
cmake -S . -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DKR_BENCH=OFF >/dev/null
cmake --build "$DIR" --target test_zr_oe
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$DIR/oe/test_zr_oe" --gtest_filter='ZRWorkerThread.*'
