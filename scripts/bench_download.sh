#!/usr/bin/env bash
# Download benchmark (run by hand, not in CI): the new-mail scan and the QWK
# and Blue Wave packing of the real door on a sample BBS of N messages per
# subboard in 10 subboards (the caller joined to eight of them, lastread at
# N/2), next to reading the same base files once with cat.
#
#   scripts/bench_download.sh [N ...]        (default: 1000 10000)
#
# Builds a Release door in build-bench/ (no sanitizers). The caller gets an
# empty archiver slot, so the packet files are written but not compressed:
# what is timed is the door's own work. Peak memory is the maximum resident
# set size; packing streams, so it must not grow with N.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build="$repo/build-bench"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DOWLGATE_TESTS=OFF >/dev/null 2>&1
cmake --build "$build" -j"$(nproc)" --target owlgate owlgate-bbs >/dev/null 2>&1

sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1000 10000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# OWLGATE.USR for the sample's caller: archiver slot 3 (empty), packet type $1.
settings() {
  printf '\x0aRobin Hale' >OWLGATE.USR
  head -c 15 /dev/zero >>OWLGATE.USR
  # day 0, sequence 3, record 0, archiver 3, protocol 1, type, no size limit
  printf '\x00\x00\x03\x00\x00\x00\x00\x03\x01'"$1"'\x00\x00' >>OWLGATE.USR
}

# Runs the door with the keys; prints "seconds peak-KiB".
door() {
  printf "$1" | OWLGATE_CONSOLE=none /usr/bin/time -f '%e %M' -o "$work/time" \
    "$build/owlgate" >/dev/null 2>&1 || true
  cat "$work/time"
}

printf '%-8s %-14s %10s %12s\n' N step seconds peak-KiB
for n in "${sizes[@]}"; do
  bbs="$work/bbs$n"
  "$build/owlgate-bbs" init "$bbs" --messages "$n" --subboards 10 >/dev/null 2>&1
  cd "$bbs"
  start=$(date +%s.%N)
  cat MSGS/* >/dev/null 2>&1
  end=$(date +%s.%N)
  printf '%-8s %-14s %10.2f %12s\n' "$n" "cat bases" "$(awk "BEGIN{print $end - $start}")" -
  settings '\x02'
  read -r s m < <(door 'DQQ')
  printf '%-8s %-14s %10s %12s\n' "$n" "scan" "$s" "$m"
  read -r s m < <(door 'D\rQ')
  printf '%-8s %-14s %10s %12s\n' "$n" "scan+QWK" "$s" "$m"
  settings '\x01'
  read -r s m < <(door 'D\rQ')
  printf '%-8s %-14s %10s %12s\n' "$n" "scan+BlueWave" "$s" "$m"
  du -sh MSGS WORK | sed "s/^/$n     size /"
  cd "$repo"
done
