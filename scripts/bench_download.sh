#!/usr/bin/env bash
# Download benchmark (run by hand, not in CI): the new-mail scan and the QWK
# and Blue Wave packing of the real door on a sample BBS of N messages per
# subboard in 10 subboards (the caller joined to eight of them, lastread at
# N/2, so 4*N messages are packed), next to reading the same base files
# (.HDR, .MSG, .MBR) once with cat, warm cache.
#
#   scripts/bench_download.sh [N ...]        (default: 1000 10000 50000)
#
#   BENCH_RUNS    paired runs per figure (default 5); each door run is timed
#                 right after a cat run, and the ratio is taken per pair, so
#                 a machine that other work slows down slows both alike
#   BENCH_DIR     where the sample BBSes go (default /dev/shm: a RAM disk
#                 makes a 500,000-message sample in under a minute)
#   BENCH_STRACE  0 skips the system-call count (default: on when strace is
#                 installed)
#   BENCH_IMPORT  0 skips the import benchmark at the end (default 1)
#
# Builds a Release door in build-bench/ (no sanitizers). The caller gets an
# empty archiver slot, so the packet files are written but not compressed:
# what is timed is the door's own work. Peak memory is the door process's
# own VmHWM, read by scripts/bench_run.py at the process's exit. System
# calls are counted with strace -c over one packing run and divided by the
# messages packed. Figures are medians. Finally the import benchmark runs
# (scripts/bench_import.sh, 100, 1,000 and 5,000 replies) when it is there.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-bench"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOWLGATE_TESTS=OFF >/dev/null 2>&1
cmake --build "$build" -j8 --target owlgate owlgate-bbs >/dev/null 2>&1

sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1000 10000 50000)
runs=${BENCH_RUNS:-5}
root=${BENCH_DIR:-/dev/shm}
[ -d "$root" ] || root=${TMPDIR:-/tmp}
work=$(mktemp -d "$root/owlgate-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
use_strace=${BENCH_STRACE:-1}
command -v strace >/dev/null || use_strace=0
run="$repo/scripts/bench_run.py"
door="$build/owlgate"
export OWLGATE_CONSOLE=none

# OWLGATE.USR for the sample's caller: archiver slot 3 (empty), packet type $1.
settings() {
  printf '\x0aRobin Hale' >OWLGATE.USR
  head -c 15 /dev/zero >>OWLGATE.USR
  # day 0, sequence 3, record 0, archiver 3, protocol 1, type, no size limit
  printf '\x00\x00\x03\x00\x00\x00\x00\x03\x01'"$1"'\x00\x00' >>OWLGATE.USR
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Messages in the packet just written: QWK index records (5 bytes, not
# PERSONAL.NDX) or Blue Wave .FTI records (186 bytes).
packed() {
  if [ "$1" = qwk ]; then
    find WORK -name '[0-9][0-9][0-9].NDX' -printf '%s\n' | awk '{s += $1} END {print s / 5}'
  else
    find WORK -name '*.FTI' -printf '%s\n' | awk '{s += $1} END {print s / 186}'
  fi
}

# step keys type(QWK 2, Blue Wave 1) -> one table line.
measure() {
  local step=$1 keys=$2 type=$3
  settings "$type"
  # One unmeasured run warms the cache and the code.
  python3 "$run" "$keys" "$door" >/dev/null
  : >"$work/t" && : >"$work/c" && : >"$work/r" && : >"$work/m"
  for _ in $(seq "$runs"); do
    read -r c _ < <(python3 "$run" "" cat "${files[@]}")
    read -r t m < <(python3 "$run" "$keys" "$door")
    echo "$c" >>"$work/c"
    echo "$t" >>"$work/t"
    echo "$m" >>"$work/m"
    awk "BEGIN{print $t / $c}" >>"$work/r"
  done
  local calls=- per=-
  if [ "$use_strace" != 0 ] && [ "$step" != scan ]; then
    local kind=qwk
    [ "$type" = '\x01' ] && kind=bw
    printf "$keys" | strace -f -c -o "$work/strace" "$door" >/dev/null 2>&1 || true
    calls=$(awk '$NF == "total" {print $(NF - 2)}' "$work/strace")
    per=$(awk "BEGIN{printf \"%.3f\", $calls / $(packed $kind)}")
  fi
  printf '%-7s %-14s %9.1f %9.1f %7.2f %9s %9s %7s\n' "$n" "$step" \
    "$(median <"$work/c" | awk '{print $1 * 1000}')" "$(median <"$work/t" | awk '{print $1 * 1000}')" \
    "$(median <"$work/r")" "$(median <"$work/m")" "$calls" "$per"
}

printf 'medians of %s paired runs; times in ms; ratio = door / cat of the same base files\n' "$runs"
printf '%-7s %-14s %9s %9s %7s %9s %9s %7s\n' N step cat door ratio peak-KiB syscalls per-msg
for n in "${sizes[@]}"; do
  bbs="$work/bbs$n"
  start=$(date +%s.%N)
  "$build/owlgate-bbs" init "$bbs" --messages "$n" --subboards 10 >/dev/null 2>&1
  made=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $start}")
  cd "$bbs"
  files=(MSGS/*)
  echo "# N=$n: sample BBS made in ${made} s, bases $(du -sh MSGS | cut -f1)"
  measure scan 'DQQ' '\x02'
  measure scan+QWK 'D\rQ' '\x02'
  measure scan+BlueWave 'D\rQ' '\x01'
  cd "$repo"
  rm -rf "$bbs"
done

# The import of 100, 1,000 and 5,000 replies, as many runs each.
if [ "${BENCH_IMPORT:-1}" != 0 ] && [ -x "$repo/scripts/bench_import.sh" ]; then
  echo "# import"
  BENCH_RUNS="$runs" "$repo/scripts/bench_import.sh" 100 1000 5000
fi
