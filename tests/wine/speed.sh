#!/bin/sh
# A manual measurement, not part of `make test`: how the dialog does on big
# files. Under Wine, in one prefix and one Xvfb display, it chooses four
# files through the real open dialog and times each preview, with the
# program's memory: 10 MB (the input's first 350,000 lines), the input
# itself, 1 GB (the input over and over) and 5 GB (the input's first MB,
# then a hole: sparse). Then it times `wine wgs84rd-cli.exe IN OUT` and the
# real dialog (from the click on Convert until the Done! box shows, polled
# every 0.1 s, each time asking the dialog to answer), three runs each,
# interleaved; every dialog output must equal the command line's byte for
# byte. Prints the tables and writes them to build/wine-speed.md.
#
# Usage: sh tests/wine/speed.sh [INPUT]
# Without INPUT it first writes a 10,000,000-line one with bench/generate.py
# (about 288 MB, half a minute) into its work folder, removed at the end; to
# reuse one, write it with `python3 bench/generate.py 10000000 20240601 FILE`.
# The work folder needs about 1.5 GB. Needs `make native win32`. Takes two
# to three minutes after the input is written.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
exe=$repo/build/win32/wgs84rd.exe
cli_exe=$repo/build/win32/wgs84rd-cli.exe
probe=$repo/build/win32/tests/wine/probe.exe
cli=$repo/build/native/wgs84rd
for file in "$exe" "$cli_exe" "$probe" "$cli"; do
    [ -f "$file" ] || { echo "speed: $file is missing (make native win32)"; exit 1; }
done
input=
if [ $# -gt 0 ]; then
    [ -f "$1" ] || { echo "speed: no input file $1"; exit 1; }
    input=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fi

# A short folder: its paths are typed into the file dialogs.
work=$(mktemp -d /tmp/wgs84rd-speed.XXXXXX)
. "$here/session-cleanup.sh"

python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
if [ -z "$input" ]; then
    input=$work/input.csv
    echo "speed: writing a 10,000,000-line input"
    "$python" "$repo/bench/generate.py" 10000000 20240601 "$input"
fi
echo "speed: writing the files to preview"
head -c 10150000 "$input" >"$work/track-10MB.csv"
copies=$(( 1073741824 / $(wc -c <"$input") + 1 ))
i=0
while [ $i -lt $copies ]; do cat "$input"; i=$((i + 1)); done 2>/dev/null | head -c 1073741824 >"$work/track-1GB.csv"
head -c 1000000 "$input" >"$work/track-5GB.csv"
truncate -s 5368709120 "$work/track-5GB.csv"
if ! sh "$here/make-prefix.sh" "$work/template" >"$work/prefix.log" 2>&1; then
    cat "$work/prefix.log"
    echo "speed: the Wine prefix could not be made"
    exit 1
fi

mkdir -p "$repo/build/wine-artifacts"
"$python" "$here/speed.py" --work "$work" --template "$work/template" --exe "$exe" --probe "$probe" \
    --cli "$cli" --cli-exe "$cli_exe" --input "$input" --artifacts "$repo/build/wine-artifacts" \
    --report "$repo/build/wine-speed.md" \
    "$work/track-10MB.csv" "$input" "$work/track-1GB.csv" "$work/track-5GB.csv" &
driver=$!
status=0
wait "$driver" || status=$?
driver=
exit $status
