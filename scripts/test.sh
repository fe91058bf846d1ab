#!/usr/bin/env bash
# Sets the machine up, builds, makes the sample data and runs every test:
# the unit tests of the normal build, and each of its unit-test binaries whole; the threaded
# code under ThreadSanitizer; then the unit tests and the fuzz corpora under AddressSanitizer
# and UndefinedBehaviorSanitizer (clang, a build directory each).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
data/make_sample_data.sh build

JOBS=$(nproc)
# tesseract, which the program tests read screens with, on one thread: on a loaded machine its
# worker threads spin for minutes.
export OMP_THREAD_LIMIT=1
echo "== the programs alone configure without the tests and benchmarks =="
cmake -S . -B build-notests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKR_TESTS=OFF -DKR_BENCH=OFF >/dev/null

echo "== unit tests =="
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 300

echo "== each unit-test binary run whole, in one process =="
# The cases of a binary one after another must pass as they do one per process.
scripts/unit-whole.py build "$JOBS"

echo "== threaded code under ThreadSanitizer =="
# The programs whose tests run threads, and a pattern of the tests that run them.
# The renderer and sound plug-ins too, so that the program tests run the real render worker,
# shadow worker and audio thread under it.
TSAN_TARGETS=(test_zr_collide test_zr_oe test_zr_oeobjects test_zr_voicechat test_zr_net test_zr_whxmnet test_zr_supervisor_core
              test_zr_supervisor_scene test_zr_supervisor_effects test_zr_supervisor_proxy test_zr_supervisor_mesh
              test_zr_supervisor_passes test_zr_supervisor_sound test_zr_supervisor_main test_macsound test_krpeer test_commonlua
              kestrune client_testrenderer tlbtool krpeer zrvc glcore4 zrgl macsound)
TSAN_TESTS='^ZRWorkerThread\.|^NameLookup\.|^ClientTest\.Worker|^Loopback\.|^ZRGLProxyThreads\.|^ProxyFixture\.|^ZRSupervisorProxy\.|^DriverSwitch\.|^PhysicsWorkers\.|^Interact\.(PairsAreDealtToTheWorkersInTurn|PairBeyondAFullRingIsAnsweredAfterTheWorkers|StatesDoNotDependOnTheWorkerCount|BoxesThrownAtEachOtherBounce)$|^CollisionPassThreads\.|^ExplosionTest\.OnePassThroughTheEngine$|^MineTest\.AShipPassingAMineDetonatesItAtTheClosestApproach$|^GuidedMissileTest\.TheFuseInTheCollisionPassWithAndWithoutWorkers$|^VoiceChatEvents\.ProducerThread|^VoiceChatRecord\.Threads|^MacSoundSwitch\.TheAudioThread|^SoundMixer\.SettingsChangeWhileTheAudioThreadMixes|^E2E|^Shadows\.TheWorker|^SceneRenderTest\.|^CurlTest\.(AsynchronousTransfers|ClosingTheStateDuringATransfer)$|^TCPSocketTest\.|^client\.program$|^client\.testbed$'
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKR_TSAN=ON -DKR_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$JOBS" --target "${TSAN_TARGETS[@]}"
data/make_sample_data.sh build-tsan >/dev/null  # the program tests' fonts and scripts
# The suppressions go to a file every user can read: a program test runs the program as
# another user, who may not reach into the checkout's folder.
TSAN_SUPP=$(mktemp /tmp/kr-tsan-supp.XXXXXX)
trap 'rm -f "$TSAN_SUPP"' EXIT
cp scripts/tsan-suppressions.txt "$TSAN_SUPP"
chmod 644 "$TSAN_SUPP"
# The reports (and each process's count of suppressed ones) go to files of their own, so that
# the stage can say how many the suppressions hid; a failing run prints them.
TSAN_LOGS=$(mktemp -d /tmp/kr-tsan-logs.XXXXXX)
chmod 1777 "$TSAN_LOGS"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$TSAN_SUPP:print_suppressions=1:log_path=$TSAN_LOGS/tsan \
  ctest --test-dir build-tsan --output-on-failure -j "$JOBS" --timeout 300 -R "$TSAN_TESTS" ||
  { cat "$TSAN_LOGS"/tsan.* 2>/dev/null; rm -rf "$TSAN_LOGS"; exit 1; }
{ cat "$TSAN_LOGS"/tsan.* 2>/dev/null || true; } | awk '/^ThreadSanitizer: Matched [0-9]+ suppressions/ { n += $3 }
  /^[0-9]+ (race|race_top|called_from_lib|thread|mutex|signal|deadlock):/ { by[$2] += $1 }
  END { printf "ThreadSanitizer: %d reports suppressed\n", n; for (s in by) printf "  %d %s\n", by[s], s }'
rm -rf "$TSAN_LOGS"

echo "== unit tests and fuzz corpora under ASan/UBSan =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKR_SANITIZE=ON -DKR_FUZZ=ON -DKR_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
data/make_sample_data.sh build-asan >/dev/null
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$JOBS" --timeout 600
