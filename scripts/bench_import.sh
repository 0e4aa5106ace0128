#!/usr/bin/env bash
# Reply import benchmark (run by hand, not in CI): the real door, local
# session, uploads one QWK reply packet of N replies, all from the sample's
# caller, all into GENERAL, all within one minute (the door's clock is
# frozen at one time of day, so every reply shares its DateKey's date bits),
# into a base that already holds 4,000 messages.
#
#   scripts/bench_import.sh [N ...]      (default: 100 500 1000 2000 5000)
#   BENCH_RUNS=7 scripts/bench_import.sh (runs per N, default 5; the median
#                                         is printed)
#   BENCH_DIR=/dev/shm scripts/bench_import.sh (where the BBS copies live,
#                                         default $TMPDIR or /tmp)
#   BENCH_STRACE=1 scripts/bench_import.sh (one more run per N under
#                                         strace -f -c -w: the commits'
#                                         count and wall time, and the
#                                         system calls per reply)
#
# The BBS's rule commits (fdatasync) a file each time its free list grows by
# 16 records, so on a disk two commits per 16 replies (.HDR and .MSG) are
# part of what is measured; on a RAM disk they cost next to nothing.
#
# Builds a Release door in build-bench/ (no sanitizers). Each run starts
# from a fresh copy of the sample BBS, written out (sync) before the clock
# starts so the copy's own writeback is not billed to the first commits. The archiver is the sample's real
# unzip. The time of a packet with no replies (the door's start, the copy
# and the unzip) is measured the same way and taken off, which leaves the
# import itself; replies a second come from that. OWLGATE_MAX_REPLIES is
# raised above the largest N so every reply is posted.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-bench"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOWLGATE_TESTS=OFF >/dev/null 2>&1
cmake --build "$build" -j"$(nproc)" --target owlgate owlgate-bbs >/dev/null 2>&1

sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(100 500 1000 2000 5000)
runs=${BENCH_RUNS:-5}
base_messages=4000
work=$(mktemp -d -p "${BENCH_DIR:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT

"$build/owlgate-bbs" init "$work/sample" --messages "$base_messages" >/dev/null
# OWLGATE.USR for the sample's caller: archiver slot 1 (zip/unzip), protocol
# 1, packet type QWK, no size limit.
{
  printf '\x0aRobin Hale'
  head -c 15 /dev/zero
  printf '\x00\x00\x03\x00\x00\x00\x00\x01\x01\x02\x00\x00'
} >"$work/sample/OWLGATE.USR"

# A QWK reply packet OWLDEMO.REP of $1 replies to conference 1, each one
# header block and one text block.
make_packet() {
  local n=$1 dir="$work/packet$1" i
  mkdir -p "$dir"
  {
    printf '%-128s' OWLDEMO
    for ((i = 0; i < n; i++)); do
      printf ' %-7s%-8s%-5s%-25s%-25s%-25s%-12s%-8s%-6s' 1 12-22-26 10:00 ALL "ROBIN HALE" \
        "Reply $i" "" "" 2
      printf '\xe1\x01\x00\x00\x00 '
      printf '%-128s' "Benchmark reply $i"$'\xe3'
    done
  } >"$dir/OWLDEMO.MSG"
  (cd "$dir" && zip -q OWLDEMO.REP OWLDEMO.MSG)
}

# One door run uploading packet $1 into a fresh copy; prints its seconds.
# Words after $1 are a command the door runs under (strace).
run_once() {
  local n=$1
  shift
  local bbs="$work/run"
  rm -rf "$bbs"
  cp -a "$work/sample" "$bbs"
  cp "$work/packet$n/OWLDEMO.REP" "$bbs/UPLOAD/"
  sync
  cd "$bbs"
  local start end
  start=$(date +%s.%N)
  printf 'U Q' | OWLGATE_CONSOLE=none OWLGATE_NOW=2026-12-22T10:00:00 \
    OWLGATE_MAX_REPLIES=1000000 "$@" "$build/owlgate" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  cd "$work"
  local count
  count=$("$build/owlgate-bbs" dump "$bbs" GENERAL | grep -c '^Message ' || true)
  if [ "$count" -ne $((base_messages + n)) ]; then
    echo "run of $n replies left $count messages, not $((base_messages + n))" >&2
    exit 1
  fi
  awk "BEGIN{printf \"%.4f\", $end - $start}"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

median_of() {
  local i
  for ((i = 0; i < runs; i++)); do
    run_once "$1"
    echo
  done | median
}

make_packet 0
baseline=$(median_of 0)
printf 'base of %d messages in %s, %d runs each, median seconds\n' "$base_messages" \
  "$(df --output=fstype "$work" | tail -1)" "$runs"
printf '%-8s %10s %10s %12s\n' replies door import replies/s
printf '%-8s %10s %10s %12s\n' 0 "$baseline" - -
for n in "${sizes[@]}"; do
  make_packet "$n"
  t=$(median_of "$n")
  awk -v n="$n" -v t="$t" -v b="$baseline" 'BEGIN {
    i = t - b; if (i < 0.0001) i = 0.0001
    printf "%-8d %10.4f %10.4f %12.0f\n", n, t, i, n / i }'
done

if [ -n "${BENCH_STRACE:-}" ]; then
  printf '\nunder strace -f -c -w (one run each; strace slows every call):\n'
  printf '%-8s %10s %14s %14s %12s\n' replies commits "commit s" "other calls s" calls/reply
  for n in "${sizes[@]}"; do
    run_once "$n" strace -f -c -w -o "$work/strace.txt" >/dev/null
    awk -v n="$n" '$NF == "fdatasync" { cs = $2; cn = $4 }
      $NF == "total" { ts = $2; tn = $4 }
      END { printf "%-8d %10d %14.4f %14.4f %12.1f\n", n, cn, cs, ts - cs, tn / n }' \
      "$work/strace.txt"
  done
fi
