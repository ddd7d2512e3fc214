#!/bin/sh
# A manual measurement, not part of `make test`: is a big conversion through
# the dialog's Convert button as fast as the Windows command line? Under
# Wine, in one prefix and one Xvfb display, it times `wine wgs84rd-cli.exe IN
# OUT` and the real dialog (input and output chosen through its file dialogs,
# from the click on Convert until the Done! box shows, polled every 50 ms),
# three runs each, interleaved; every dialog output must equal the command
# line's byte for byte. Prints a table and writes it to build/wine-speed.md.
#
# Usage: sh tests/wine/speed.sh [INPUT]
# Without INPUT it first writes a 10,000,000-line one with bench/generate.py
# (about 288 MB, half a minute) into its work folder, removed at the end; to
# reuse one, write it with `python3 bench/generate.py 10000000 20240601 FILE`.
# Needs `make native win32`. Takes about ten minutes, nearly all of them the
# preview box taking in the whole file when the input is chosen; that load
# is timed and reported apart.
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
if ! sh "$here/make-prefix.sh" "$work/template" >"$work/prefix.log" 2>&1; then
    cat "$work/prefix.log"
    echo "speed: the Wine prefix could not be made"
    exit 1
fi

mkdir -p "$repo/build/wine-artifacts"
"$python" "$here/speed.py" --work "$work" --template "$work/template" --exe "$exe" --probe "$probe" \
    --cli "$cli" --cli-exe "$cli_exe" --input "$input" --artifacts "$repo/build/wine-artifacts" \
    --report "$repo/build/wine-speed.md" &
driver=$!
status=0
wait "$driver" || status=$?
driver=
exit $status
