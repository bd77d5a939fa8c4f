#!/usr/bin/env bash
# Installs what is missing, builds the program (Release, without bounds checks, in build-release/)
# and runs the example deck; the listing is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build-release}
"$here/scripts/install-deps.sh" run
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORB_TESTS=OFF >/dev/null
cmake --build "$build" --target quorb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/examples/water.dat" "$work/"
QUORB="$build/quorb" "$here/scripts/quorb-run" "$work/water.dat"
cat "$work/water.out"
