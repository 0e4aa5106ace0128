#!/usr/bin/env bash
# The soak: NODES real door processes on one sample BBS, random calls for
# SECONDS (downloads in both formats, reply packets with duplicates and bad
# replies, settings changes), hang-ups at random moments, a kill -9 of a
# random node every few seconds and owlgate-bbs post alongside; then every
# invariant is checked and one line of counts is printed.
#
# usage: scripts/soak.sh [SECONDS [NODES [SEED]]]   (defaults 600 8 1)
# The door is built without sanitizers in build-soak/ (OWLGATE_BUILD_DIR
# overrides). CI runs the short form (60 s, 4 nodes) as a ctest test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OWLGATE_BUILD_DIR:-$root/build-soak}
seconds=${1:-600}
nodes=${2:-8}
seed=${3:-1}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLGATE_TESTS=ON >/dev/null
cmake --build "$build" -j "${OWLGATE_JOBS:-6}" --target soak_tests owlgate owlgate-bbs owlgate-config >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
(cd "$build" && OWLGATE_SOAK_SECONDS=$seconds OWLGATE_SOAK_NODES=$nodes OWLGATE_SOAK_SEED=$seed \
  ./soak_tests --gtest_filter='Soak.*') >"$log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  grep -a -A8 'Failure' "$log" | head -n 80
fi
grep -a '^soak:' "$log" || { tail -n 40 "$log"; exit 1; }
exit "$status"
