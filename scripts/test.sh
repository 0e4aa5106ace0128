#!/usr/bin/env bash
# Builds the door with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# every test suite through CTest, then runs each fuzz target for
# OWLGATE_FUZZ_SECONDS seconds (default 30; 0 skips fuzzing).
# Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OWLGATE_BUILD_DIR:-$root/build-test}
jobs=$(nproc)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLGATE_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$build" && ctest --output-on-failure -j "$jobs" "$@")

fuzz_secs=${OWLGATE_FUZZ_SECONDS:-30}
if [ "$fuzz_secs" != 0 ]; then
  "$root/scripts/fuzz.sh" "$fuzz_secs"
fi
