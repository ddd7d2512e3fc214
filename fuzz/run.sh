#!/bin/sh
# Runs each fuzz target for a bounded time, starting from the committed seed
# corpus. New inputs go to a temporary directory so that the repository
# stays as it is; a crash or a difference from the reference leaves its
# input in BUILD_DIR/fuzz-findings and makes this script fail.
#
#   sh fuzz/run.sh build/fuzz          (FUZZ_SECONDS=28 per target by default)
#
# The mutations start from a fixed seed, so that a run on another machine
# walks the same inputs in the same order (as far as its time allows) and a
# finding shows on the change that made it, not by chance on a later one.
# FUZZ_SEED=0 lets libFuzzer pick one, for longer runs of exploration.
set -u
build=${1:?usage: fuzz/run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-28}  # per target
seed=${FUZZ_SEED:-1}
findings="$build/fuzz-findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

passed=0
failed=0
for target in fuzz_lines fuzz_stream fuzz_csv fuzz_geojson fuzz_grid; do
    binary="$build/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $binary is missing (make fuzz)"
        failed=$((failed + 1))
        continue
    fi
    mkdir -p "$work/$target"
    # The grid target mutates grid files, the others text.
    corpus="$here/corpus"
    [ "$target" = fuzz_grid ] && corpus="$here/corpus-grid"
    if "$binary" -seed="$seed" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=16384 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" \
        "$work/$target" "$corpus" >"$work/$target.log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
        echo "fuzz: $target passed (${runs:-?} runs in ${seconds} s)"
        passed=$((passed + 1))
    else
        tail -n 60 "$work/$target.log"
        echo "fuzz: $target FAILED; the input is in $findings"
        failed=$((failed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
