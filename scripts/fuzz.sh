#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs each
# for SECONDS seconds (default 30) on a copy of its seed corpus and of the
# inputs earlier runs found (tests/fuzz_corpus/<target>/ and .../regressions/),
# with fuzz/<target>.dict as its dictionary when there is one.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Environment:
#   OWLGATE_FUZZ_JOBS   targets run at once (default: CPUs, at most 8); each
#                       target is one libFuzzer process
#   OWLGATE_FUZZ_RUNS   also stop a target after this many executions
#   OWLGATE_FUZZ_BUILD_DIR  build directory (default build-fuzz)
# Exit status is non-zero when any target finds a crash, a leak, a hang
# (10 s per input) or runs out of memory (2 GB). Findings are kept under
# build-fuzz/findings/<target>/, the grown corpora under build-fuzz/corpus/,
# and a table of executions, time, corpus size and peak memory is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-30}
shift || true
[[ $secs =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: SECONDS must be a positive number" >&2; exit 2; }
build=${OWLGATE_FUZZ_BUILD_DIR:-$root/build-fuzz}
build=$(mkdir -p "$build" && cd "$build" && pwd)  # the targets change directory: absolute paths
cpus=$(nproc)
jobs=${OWLGATE_FUZZ_JOBS:-$((cpus < 8 ? cpus : 8))}
runs=${OWLGATE_FUZZ_RUNS:--1}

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
for i in "${!targets[@]}"; do
  case ${targets[$i]} in *_fuzz) ;; *) targets[$i]=${targets[$i]}_fuzz ;; esac
done
cmake --build "$build" -j "$cpus" --target "${targets[@]}" >/dev/null

# One target: its result line goes to $build/findings/<target>.result.
run_target() {
  local t=$1 name=${1%_fuzz}
  local work="$build/corpus/$t" findings="$build/findings/$t" log="$build/findings/$t.log"
  mkdir -p "$work" "$findings"
  for seeds in "$root/tests/fuzz_corpus/$name" "$root/tests/fuzz_corpus/regressions/$name"; do
    [ -d "$seeds" ] && cp -n "$seeds"/* "$work"/ 2>/dev/null || true
  done
  local extra=()
  [ -f "$root/fuzz/$name.dict" ] && extra=(-dict="$root/fuzz/$name.dict")
  local start=$SECONDS status=ok
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$build/$t" -max_total_time="$secs" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" "$work" >"$log" 2>&1; then
    status=FAILED
  fi
  local elapsed=$((SECONDS - start))
  local execs rss files bytes found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  files=$(find "$work" -type f | wc -l)
  bytes=$(find "$work" -type f -printf '%s\n' | awk '{s += $1} END {printf "%d", (s + 1023) / 1024}')
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
    -o -name 'leak-*' -o -name 'slow-unit-*' \) | wc -l)
  printf '%-20s %-7s %12s %7ss %7s %8sK %7sMB %6s\n' "$name" "$status" "${execs:-?}" "$elapsed" \
    "$files" "$bytes" "${rss:-?}" "$found" >"$build/findings/$t.result"
  if [ "$status" != ok ]; then
    echo "fuzz: $t FAILED (see $log)" >&2
    grep -E 'ERROR|SUMMARY|property violated|Test unit written' "$log" | head -n 12 >&2 || true
  fi
}

mkdir -p "$build/findings"
# The targets' scratch BBS directories (tmpfs when there is one); a target
# stopped by a finding cannot remove its own.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
OWLGATE_FUZZ_SCRATCH=$(mktemp -d "$scratch_base/owlgate-fuzz-run.XXXXXX")
export OWLGATE_FUZZ_SCRATCH
trap 'rm -rf "$OWLGATE_FUZZ_SCRATCH"' EXIT
echo "fuzz: ${#targets[@]} targets, ${secs}s each, $jobs at once" >&2
running=0
for t in "${targets[@]}"; do
  rm -f "$build/findings/$t.result"
  run_target "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
printf '%-20s %-7s %12s %8s %7s %9s %9s %6s\n' target result executions time inputs corpus \
  peak_rss found
for t in "${targets[@]}"; do
  if [ -f "$build/findings/$t.result" ]; then
    cat "$build/findings/$t.result"
    grep -q ' ok ' "$build/findings/$t.result" || status=1
  else
    echo "${t%_fuzz}: no result" && status=1
  fi
done
exit $status
