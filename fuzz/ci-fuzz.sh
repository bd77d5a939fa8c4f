#!/usr/bin/env bash
# Builds the deck-reader fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it
# on a copy of the seed corpus, for FUZZ_SECONDS (60 by default). Crash inputs are kept in the
# build folder's fuzz-artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${FUZZ_SECONDS:-60}
"$here/scripts/install-deps.sh" fuzz
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORB_FUZZ=ON -DQUORB_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_deck
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$build/fuzz-artifacts"
cp "$here"/fuzz/corpus/* "$work/corpus/"
"$build/fuzz/fuzz_deck" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
  -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1 "$work/corpus"
