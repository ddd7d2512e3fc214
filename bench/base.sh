#!/bin/sh
# Builds the command line of the previous release (the commit named first in
# bench/previous-release, or BENCH_BASE_REF) into build/bench-base, so that
# `make bench` can time it beside this one in the same rounds. The sources
# come from `git archive`; an up-to-date build is kept.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
ref=${BENCH_BASE_REF:-$(awk 'NF { print $1; exit }' "$here/previous-release")}
base=$root/build/bench-base
commit=$(git -C "$root" rev-parse --verify "$ref^{commit}")
if [ -x "$base/wgs84rd" ] && [ "$(cat "$base/commit" 2>/dev/null)" = "$commit" ]; then
    echo "$base/wgs84rd"
    exit 0
fi
rm -rf "$base"
mkdir -p "$base/src"
git -C "$root" archive --format=tar "$commit" | tar -x -C "$base/src"
cmake -S "$base/src" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWGS84RD_PYTHON=OFF >/dev/null
cmake --build "$base/build" --target wgs84rd -j "${JOBS:-$(nproc)}" >/dev/null
cp "$base/build/wgs84rd" "$base/wgs84rd"
echo "$commit" >"$base/commit"
echo "$base/wgs84rd"
