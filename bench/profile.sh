#!/bin/sh
# Where our time goes: builds the command line as in Release plus -g in
# build/bench-prof, and runs it with one thread under callgrind on a 200k-line
# generated input (perf stat too, when the machine has hardware counters).
# Prints callgrind_annotate's top functions. Not part of `make bench`.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
prof=$root/build/bench-prof
work=${BENCH_WORK:-$root/build/bench}
lines=${PROFILE_LINES:-200000}
mkdir -p "$work"

sh "$here/install-deps.sh"
cmake -S "$root" -B "$prof" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g >/dev/null
cmake --build "$prof" --target wgs84rd -j "$(nproc)" >/dev/null

input=$work/input-$lines.csv
[ -f "$input" ] || python3 "$here/generate.py" "$lines" 20240601 "$input"

if perf stat -e instructions true >/dev/null 2>&1 &&
   ! perf stat -e instructions true 2>&1 | grep -q 'not supported'; then
    perf stat -e task-clock,cycles,instructions,branches,branch-misses,cache-misses \
        "$prof/wgs84rd" --threads 1 "$input" /dev/null
else
    echo "profile: no hardware counters for perf here; callgrind only"
fi

valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$prof/wgs84rd" --threads 1 "$input" "$work/profile.out" 2>"$work/callgrind.log" || {
    cat "$work/callgrind.log" >&2
    exit 1
}
grep -E 'Collected|refs' "$work/callgrind.log" || true
callgrind_annotate --inclusive=no "$work/callgrind.out" 2>/dev/null | head -40
echo
echo "inclusive:"
callgrind_annotate --inclusive=yes "$work/callgrind.out" 2>/dev/null | sed -n '/Ir/,$p' | head -30
