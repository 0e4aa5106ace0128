#!/usr/bin/env bash
# Builds the door, makes a sample BBS in a scratch directory and starts the
# door there as a local session on this terminal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OWLGATE_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOWLGATE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target owlgate owlgate-bbs owlgate-config >/dev/null
bbs=${OWLGATE_DEMO_DIR:-$(mktemp -d /tmp/owlgate-demo.XXXXXX)}
"$build/owlgate-bbs" init "$bbs"
echo "Sample BBS in $bbs" >&2
cd "$bbs"
exec "$build/owlgate" "$@"
