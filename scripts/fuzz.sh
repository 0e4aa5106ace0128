#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs each
# for SECONDS seconds (default 30) on a copy of its seed corpus.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Exit status is non-zero when any target finds a crash, a leak or a hang.
# Findings are kept under build-fuzz/findings/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-30}
shift || true
build=${OWLGATE_FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOWLGATE_FUZZ=ON -DOWLGATE_TESTS=OFF >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$root"/fuzz/*_fuzz.cpp; do
    [ -e "$f" ] || continue
    targets+=("$(basename "$f" .cpp)")
  done
fi
((${#targets[@]})) || { echo "fuzz: no targets" >&2; exit 0; }
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

status=0
for t in "${targets[@]}"; do
  seeds="$root/tests/fuzz_corpus/${t%_fuzz}"
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  log="$build/findings/$t.log"
  echo "fuzz: $t for ${secs}s" >&2
  if ! ASAN_OPTIONS=detect_leaks=1 "$build/$t" -max_total_time="$secs" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$findings/" -print_final_stats=1 "$work" >"$log" 2>&1; then
    echo "fuzz: $t FAILED (see $log)" >&2
    tail -n 40 "$log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | tr '\n' ' ' >&2
    echo >&2
  fi
done
exit $status
