#!/usr/bin/env bash
# System calls on the BBS's files (run by hand, not in CI): what one
# `owlgate-bbs post`, one imported reply and one packed message cost, counted
# with strace on a local disk. On a network file system each of these calls
# is a round trip to the server.
#
#   scripts/bench_syscalls.sh                 (build-bench/ from this tree)
#   BENCH_BIN=/path/to/build scripts/bench_syscalls.sh
#                                             (another build's owlgate and
#                                             owlgate-bbs, to compare)
#   BENCH_DIR=/dev/shm scripts/bench_syscalls.sh   (default $TMPDIR or /tmp)
#
# The sample BBS has 4 nodes (so every lock is taken) and 4,000 messages in
# GENERAL. Rows:
#   post, fresh minute     one post at a minute no other message has
#   post after K           the post after K posts made in the same minute
#                          (their DateKeys share the minute's bits, so the
#                          post steps down past K taken keys)
#   import, per reply      a QWK reply packet of N replies into GENERAL, all in
#                          one minute, uploaded through the real door: the
#                          calls on the message bases (MSGS), those of a
#                          packet of no replies taken off
#   QWK / Blue Wave pack   a download of 2,000 new messages: calls and the
#                          mean bytes of a read on .HDR and .MSG
# Counted are the calls that name a path in the BBS directory, work on a
# descriptor open on one, or ask for the current directory
# (scripts/strace_tally.py); the program's own start and its standard
# handles are not.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
bin=${BENCH_BIN:-}
if [ -z "$bin" ]; then
  bin="$repo/build-bench"
  cmake -S "$repo" -B "$bin" -DCMAKE_BUILD_TYPE=Release -DOWLGATE_TESTS=OFF >/dev/null 2>&1
  cmake --build "$bin" -j6 --target owlgate owlgate-bbs >/dev/null 2>&1
fi
command -v strace >/dev/null || { echo "bench_syscalls: strace is not installed" >&2; exit 1; }
tally="$repo/scripts/strace_tally.py"
work=$(mktemp -d -p "${BENCH_DIR:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$work"' EXIT
now=2026-12-22T10:00:00

"$bin/owlgate-bbs" init "$work/sample" --nodes 4 --messages 4000 >/dev/null
# OWLGATE.USR for the sample's caller: archiver slot $1, protocol 1, packet
# type $2, no size limit.
settings() {
  {
    printf '\x0aRobin Hale'
    head -c 15 /dev/zero
    printf '\x00\x00\x03\x00\x00\x00\x00'"$1"'\x01'"$2"'\x00\x00'
  } >OWLGATE.USR
}

fresh() {
  rm -rf "$work/run"
  cp -a "$work/sample" "$work/run"
  cd "$work/run"
}

# Calls of one traced command on the BBS files (TALLY_ONLY: only those in
# that subdirectory).
traced() {
  strace -f -y -o "$work/trace" "$@" >/dev/null 2>&1 || true
  python3 "$tally" "$work/trace" "$work/run" ${TALLY_ONLY:+--only "$TALLY_ONLY"} | cut -d' ' -f1
}

post() { echo "text of the post" | OWLGATE_NOW=$now "$@" "$bin/owlgate-bbs" post . GENERAL \
  --from "Robin Hale" --subject "A post"; }

printf '%-28s %10s\n' row calls
fresh
# A minute nothing was posted in: the sample's messages are older.
printf '%-28s %10s\n' "post, fresh minute" "$(post traced)"
for k in 100 300 1000; do
  fresh
  for ((i = 0; i < k; i++)); do post >/dev/null; done
  printf '%-28s %10s\n' "post after $k" "$(post traced)"
done

# A QWK reply packet OWLDEMO.REP of $1 replies to conference 1.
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
import_calls() {
  fresh
  settings '\x01' '\x02'
  cp "$work/packet$1/OWLDEMO.REP" UPLOAD/
  printf 'U Q' | OWLGATE_CONSOLE=none OWLGATE_NOW=$now OWLGATE_MAX_REPLIES=1000000 \
    TALLY_ONLY=MSGS traced "$bin/owlgate"
}
make_packet 0
empty=$(import_calls 0)
for n in 100 1000; do
  make_packet "$n"
  calls=$(import_calls "$n")
  printf '%-28s %10s\n' "import of $n, per reply" "$(awk -v c="$calls" -v e="$empty" -v n="$n" \
    'BEGIN { printf "%.1f", (c - e) / n }')"
done

# A download of the messages above the caller's lastread (2,000 of
# GENERAL's 4,000, and as many of each other subboard) with an empty
# archiver slot: the packet files are written, not compressed.
for kind in QWK BlueWave; do
  fresh
  type='\x02'
  [ "$kind" = BlueWave ] && type='\x01'
  settings '\x03' "$type"
  printf 'D\rQ' | OWLGATE_CONSOLE=none OWLGATE_NOW=$now \
    strace -f -y -o "$work/trace" "$bin/owlgate" >/dev/null 2>&1 || true
  for ext in HDR MSG; do
    awk -v ext="$ext" -v kind="$kind" '
      index($0, "." ext ">") && $0 ~ /pread64\(/ {
        n++; sub(/.*\) = /, ""); bytes += $1 }
      END { printf "%-28s %10d   mean read %.0f bytes\n", kind " pack, ." ext " reads", n,
            n ? bytes / n : 0 }' "$work/trace"
  done
done
