#!/usr/bin/env bash
# Posting speed on a GlusterFS test volume with two client hosts: LOOPS
# `owlgate-bbs post` loops per host, all at once, POSTS posts each, into one
# subboard of a sample BBS on the volume. Prints the posts per second of all
# loops together, then checks that every post is there exactly once and
# that `owlgate-bbs check` is clean on each host.
#
#   scripts/bench_posts.sh [--build DIR] [--loops N] [--posts N] [--subboard NAME]
#                          [--default-cache]
#
# Defaults: build/ (made with scripts/demo.sh or cmake), 3 loops per host,
# 50 posts per loop, GENERAL. Needs what scripts/gluster_volume.sh needs
# (root, /dev/fuse). Exit code 1 when a post is missing or doubled, a
# post failed, or check found a violation.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build
loops=3
posts=50
subboard=GENERAL
cache=()
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --loops) loops=$2; shift 2 ;;
    --posts) posts=$2; shift 2 ;;
    --subboard) subboard=$2; shift 2 ;;
    --default-cache) cache=(--default-cache); shift ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_posts: unknown option $1" >&2; exit 2 ;;
  esac
done
tool=$(cd "$build" && pwd)/owlgate-bbs
[[ -x $tool ]] || { echo "bench_posts: no $tool (build first)" >&2; exit 2; }

work=$(mktemp -d /tmp/owlgate-bench-posts.XXXXXX)
state=$work/volume
cleanup() {
  "$here/gluster_volume.sh" down "$state" || true
  rm -rf "$work"
}
trap cleanup EXIT
"$here/gluster_volume.sh" up "$state" "${cache[@]}" >/dev/null
host() { echo "$state/host$1"; }

# One node per loop, so the BBS locks (a one-node BBS takes no locks).
"$tool" init "$(host 1)/bbs" --nodes $((2 * loops)) >/dev/null

post_loop() {  # post_loop HOST LOOP
  local dir i
  dir=$(host "$1")/bbs
  for ((i = 1; i <= posts; i++)); do
    printf 'Posted by loop %s on host %s, number %s.\n' "$2" "$1" "$i" |
      "$here/gluster_volume.sh" run "$state" "$1" \
        "$tool" post "$dir" "$subboard" --from "Loop $2" --subject "Bench $2-$i" \
        >/dev/null 2>>"$work/errors" || echo "loop $2 post $i failed" >>"$work/errors"
  done
}

: >"$work/errors"
start=$(date +%s.%N)
pids=()
for ((l = 1; l <= 2 * loops; l++)); do
  post_loop $(((l - 1) % 2 + 1)) "$l" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done
end=$(date +%s.%N)

total=$((2 * loops * posts))
awk -v n="$total" -v s="$start" -v e="$end" -v l=$((2 * loops)) -v p="$posts" 'BEGIN {
  printf "%d loops x %d posts = %d posts in %.2f s: %.1f posts/s\n", l, p, n, e - s, n / (e - s) }'

status=0
if [[ -s $work/errors ]]; then
  echo "failures:" >&2
  sort "$work/errors" | uniq -c | sort -rn | head -20 >&2
  status=1
fi
"$tool" dump "$(host 2)/bbs" "$subboard" | sed -n 's/^  subject: \(Bench .*\)$/\1/p' |
  sort >"$work/subjects"
expected=$(for ((l = 1; l <= 2 * loops; l++)); do
  for ((i = 1; i <= posts; i++)); do echo "Bench $l-$i"; done
done | sort)
missing=$(comm -23 <(echo "$expected") "$work/subjects" | wc -l)
doubled=$(uniq -d "$work/subjects" | wc -l)
extra=$(comm -13 <(echo "$expected") <(uniq "$work/subjects") | wc -l)
echo "posts there: $(uniq "$work/subjects" | wc -l) of $total; missing $missing, doubled $doubled, unknown $extra"
((missing == 0 && doubled == 0 && extra == 0)) || status=1
for h in 1 2; do
  if ! out=$("$here/gluster_volume.sh" run "$state" "$h" "$tool" check "$(host "$h")/bbs"); then
    echo "check on host $h:" >&2
    echo "$out" | tail -20 >&2
    status=1
  else
    echo "check on host $h: clean"
  fi
done
exit $status
