#!/usr/bin/env bash
# Builds the door, makes a sample BBS in a scratch directory and starts the
# door there as a local session on this terminal. When the door ends, the
# sample's directory is said again with the commands to run next (the
# reader script, and the demo again on the same sample).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OWLGATE_BUILD_DIR:-$root/build}
log=$build/demo-build.log
mkdir -p "$build"
: >"$log"
echo "Building owlgate, owlgate-bbs and owlgate-config in $build (a first build takes a minute or two)" >&2
# No test option here: build/ is also the developers' build, and a cached
# OWLGATE_TESTS=OFF would silently drop the test binaries from it.
# A build directory configured already keeps its own settings (and the
# build re-runs the configuration itself when CMakeLists.txt changed).
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 ||
    { cat "$log" >&2; exit 1; }
fi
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
# The scripts as they can be typed from where the demo was started.
if [ "$PWD" = "$root" ]; then scripts=scripts; else scripts=$root/scripts; fi
echo "Sample BBS in $bbs" >&2
cd "$bbs"
# Not exec: the door's screen covers the lines above, so they are said
# again once it ends, with what to run next.
status=0
"$build/owlgate" "$@" || status=$?
{
  echo
  echo "Sample BBS in $bbs"
  echo "  read its newest packet in MultiMail:  $scripts/demo_reader.sh $bbs"
  echo "  run the door on it again (U posts the reply):  OWLGATE_DEMO_DIR=$bbs $scripts/demo.sh"
} >&2
exit "$status"
