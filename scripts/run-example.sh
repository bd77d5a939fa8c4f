#!/usr/bin/env bash
# Installs what is missing, builds the program and runs the example deck; the listing is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target quorb
work=$(mktemp -d)
cp "$here/examples/water.dat" "$work/"
QUORB="$here/build/quorb" "$here/scripts/quorb-run" "$work/water.dat"
cat "$work/water.out"
