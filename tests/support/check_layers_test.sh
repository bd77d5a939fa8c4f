#!/usr/bin/env bash
# The layer check on made-up trees with the project's own README: an include the table allows
# passes, an upward include fails, and the named exception of a file passes for that file only.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { python3 "$here/scripts/check-layers.py" --root "$work" >/dev/null; }
cp "$here/README.md" "$work/"
mkdir -p "$work/src/common" "$work/src/numeric" "$work/src/electronic"
echo '#include "common/arrays.hpp"' >"$work/src/numeric/ok.cpp"
check || { echo "an allowed include was refused"; exit 1; }
echo '#include "numeric/numeric.hpp"' >"$work/src/common/up.cpp"
if check; then echo "an upward include passed"; exit 1; fi
rm "$work/src/common/up.cpp"
echo '#include "optimize/optimize.hpp"' >"$work/src/electronic/compfg.cpp"
check || { echo "a named exception was refused"; exit 1; }
echo '#include "optimize/optimize.hpp"' >"$work/src/electronic/fock2.cpp"
if check; then echo "a named exception served another file"; exit 1; fi
echo "layer check: all cases as expected"
