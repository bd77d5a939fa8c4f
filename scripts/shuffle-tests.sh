#!/usr/bin/env bash
# Runs every test program of a build once more in a single process, in shuffled order and
# repeated, under three seeds, so that tests which lean on each other's leftover state fail.
# The seeds are printed; rerun one with: build/tests/test_X --gtest_shuffle --gtest_repeat=5
# --gtest_random_seed=SEED.   usage: shuffle-tests.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seeds=${SHUFFLE_SEEDS:-"$((RANDOM % 99999 + 1)) $((RANDOM % 99999 + 1)) $((RANDOM % 99999 + 1))"}
echo "shuffled test runs, seeds: $seeds"
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
run() {  # program seed log-folder
    local name
    name=$(basename "$1")
    if "$1" --gtest_shuffle --gtest_repeat=5 --gtest_random_seed="$2" >"$3/$name-$2.txt" 2>&1; then
        echo "  $name seed $2: passed"
    else
        echo "  $name seed $2: FAILED"
        grep -E '^\[  FAILED  \]|Failure' "$3/$name-$2.txt" | sort -u | head -n 20
        return 1
    fi
}
export -f run
status=0
for program in "$build"/tests/test_*; do
    [ -x "$program" ] && [ -f "$program" ] || continue
    for seed in $seeds; do echo "$program $seed"; done
done | xargs -P "$(nproc)" -n 2 bash -c 'run "$0" "$1" '"$log" || status=1
exit $status
