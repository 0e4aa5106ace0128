#!/usr/bin/env bash
# Builds the door, makes a sample BBS in a scratch directory and starts the
# door there as a local session on this terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OWLGATE_BUILD_DIR:-$root/build}
log=$build/demo-build.log
mkdir -p "$build"
echo "Building owlgate, owlgate-bbs and owlgate-config in $build (a first build takes a minute or two)" >&2
# No test option here: build/ is also the developers' build, and a cached
# OWLGATE_TESTS=OFF would silently drop the test binaries from it.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
# One progress line, rewritten in place; the whole output goes to the log.
status=0
cmake --build "$build" -j "$(nproc)" --target owlgate owlgate-bbs owlgate-config 2>&1 |
  tee -a "$log" | while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then printf '\r  built %3s%%' "${BASH_REMATCH[1]}" >&2; fi
  done || status=$?
printf '\r  built 100%%\n' >&2
if [ "$status" -ne 0 ]; then
  echo "The build failed; its output is in $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
bbs=${OWLGATE_DEMO_DIR:-$(mktemp -d /tmp/owlgate-demo.XXXXXX)}
# A directory that already holds a sample BBS is used as it is (a second
# run after reading the packet, to upload the reply).
[ -e "$bbs/CONFIG.OWG" ] || "$build/owlgate-bbs" init "$bbs"
echo "Sample BBS in $bbs (read a packet from it with scripts/demo_reader.sh $bbs)" >&2
cd "$bbs"
exec "$build/owlgate" "$@"
