#!/bin/sh
# The benchmark: `make bench` (builds build/native first) or, after a native
# build, `sh bench/run.sh [options of bench/bench.py]`.
#
# Installs its own extra tools (bench/install-deps.sh: PROJ cs2cs, pyproj and
# pandas, GNU time, proj4js from npm), generates the seeded inputs in
# build/bench/ (kept between runs, not in git), runs every tool side by side
# and writes bench/results.md.
#
# Environment: BENCH_SIZES (default 1000000:5,10000000:3 as LINES:RUNS),
# BENCH_BASE_REF (default: the commit in bench/previous-release),
# BENCH_WORK (default build/bench), BENCH_NOTE (a line for the report),
# BENCH_REPORT (default bench/results.md).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
native=${NATIVE:-$root/build/native}
work=${BENCH_WORK:-$root/build/bench}

sh "$here/install-deps.sh"

if [ ! -x "$native/wgs84rd" ] || [ ! -x "$native/bench/plain_loop" ] || [ ! -x "$native/bench/read_write_floor" ]; then
    echo "bench: $native/wgs84rd or $native/bench/plain_loop missing; run 'make native' (or 'make bench')" >&2
    exit 1
fi

python=$(command -v python3)
mkdir -p "$work"

# The previous release, timed beside ours (bench/base.sh), and the
# instructions per line of both under callgrind (bench/instructions.py).
base=$(sh "$here/base.sh" 2>"$work/base.log") || { echo "bench: no previous release built (see $work/base.log)" >&2; base=""; }
instructions=""
if [ -n "$base" ] && command -v valgrind >/dev/null 2>&1; then
    instructions=$work/instructions.md
    "$python" "$here/instructions.py" --ours "$native/wgs84rd" --base "$base" --work "$work" \
        --report "$instructions" --summary "${instructions%.md}.json" >/dev/null || instructions=""
fi
exec "$python" "$here/bench.py" ${base:+--base "$base"} ${instructions:+--instructions "$instructions"} \
    --ours "$native/wgs84rd" \
    --plain "$native/bench/plain_loop" \
    --floor "$native/bench/read_write_floor" \
    --work "$work" \
    --node-modules "$work/node_modules" \
    --report "${BENCH_REPORT:-$here/results.md}" \
    --sizes "${BENCH_SIZES:-1000000:5,10000000:3}" \
    --note "${BENCH_NOTE:-}" \
    "$@"
