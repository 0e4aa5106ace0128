#!/usr/bin/env bash
# Checks that includes follow the layers (scripts/check_layers.sh) and that
# the lines changed follow .clang-format, builds the door with
# AddressSanitizer, UndefinedBehaviorSanitizer and the lock-order check, runs
# every test suite through CTest (one test per process), then every test
# binary once more whole as one process (no test may pass only alone), then
# runs each fuzz target for OWLGATE_FUZZ_SECONDS seconds (default 30; 0 skips
# fuzzing).
# Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OWLGATE_BUILD_DIR:-$root/build-test}
jobs=$(nproc)

# Includes follow the layers before anything is built.
"$root/scripts/check_layers.sh"

# The formatting of the lines changed on this branch (since its merge base
# with main) or, on main itself, by the last commit, against .clang-format.
# Only changed lines are checked, so code nobody touched never fails here.
# OWLGATE_FORMAT_BASE names another base commit; a tree without git or
# clang-format-diff-14 skips the check and says so.
format_base=${OWLGATE_FORMAT_BASE:-}
if ! command -v clang-format-diff-14 >/dev/null || ! git -C "$root" rev-parse HEAD >/dev/null 2>&1; then
  echo "format: skipped (needs git and clang-format-diff-14)"
else
  if [ -z "$format_base" ]; then
    format_base=$(git -C "$root" merge-base HEAD main 2>/dev/null || true)
    if [ -z "$format_base" ] || [ "$format_base" = "$(git -C "$root" rev-parse HEAD)" ]; then
      format_base=$(git -C "$root" rev-parse -q --verify HEAD~1 || true)
    fi
  fi
  if [ -z "$format_base" ]; then
    echo "format: skipped (no commit to compare with)"
  else
    format_diff=$(cd "$root" && git diff -U0 --no-color --diff-filter=d "$format_base" -- '*.cpp' '*.h' |
      clang-format-diff-14 -p1 -style=file)
    if [ -n "$format_diff" ]; then
      echo "format: changed lines differ from .clang-format (since $(git -C "$root" rev-parse --short "$format_base")):"
      echo "$format_diff"
      echo "format: fix with: git diff -U0 $format_base | clang-format-diff-14 -p1 -i"
      exit 1
    fi
    echo "format: changed lines follow .clang-format"
  fi
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLGATE_SANITIZE=ON \
  -DOWLGATE_CHECK_LOCK_ORDER=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd "$build" && ctest --output-on-failure -j "$jobs" "$@") 2>&1 | tee "$log"
ran=$(sed -n 's/.* tests failed out of \([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)

# The whole binaries, at most $jobs at a time (as ctest runs its tests);
# each one's output is shown if it fails.
whole_dir=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$whole_dir"' EXIT
names=()
for bin in "$build"/*_tests; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  (
    cd "$build"
    if "$bin" >"$whole_dir/$name.log" 2>&1; then rc=0; else rc=$?; fi
    echo "$rc" >"$whole_dir/$name.rc"
  ) &
done
wait
failed=0
for name in "${names[@]}"; do
  if [ "$(cat "$whole_dir/$name.rc" 2>/dev/null)" != 0 ]; then
    echo "$name failed when run whole as one process:"
    tail -n 60 "$whole_dir/$name.log"
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "whole binaries: ${#names[@]} passed"

fuzz_secs=${OWLGATE_FUZZ_SECONDS:-30}
fuzzed=0
if [ "$fuzz_secs" != 0 ]; then
  "$root/scripts/fuzz.sh" "$fuzz_secs"
  fuzzed=$(ls "$root"/fuzz/*_fuzz.cpp 2>/dev/null | wc -l)
fi
# ctest and fuzz.sh each stop the script on a failure, so reaching this
# line means everything passed.
echo "all: $((${ran:-0} + fuzzed)) passed, 0 failed (${ran:-0} tests, ${#names[@]} whole binaries, $fuzzed fuzz targets)"
