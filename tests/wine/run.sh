#!/bin/sh
# End-to-end tests of the dialog program under Wine: each scenario runs the
# real build/win32/wgs84rd.exe in an Xvfb display and Wine prefix of its own
# and drives it with X input events (see scenarios.py).
# Usage: sh tests/wine/run.sh [SCENARIO...]
# Screenshots go to build/wine-artifacts/; with UPDATE_SCREENSHOT=1 the
# dialog's pictures are also copied to docs/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
# WGS84RD_DIALOG_EXE tries the scenarios on another build of the program.
exe=${WGS84RD_DIALOG_EXE:-$repo/build/win32/wgs84rd.exe}
probe=$repo/build/win32/tests/wine/probe.exe
cli=$repo/build/native/wgs84rd
for file in "$exe" "$probe" "$cli"; do
    [ -f "$file" ] || { echo "wine: $file is missing (make native win32)"; echo "0 passed, 1 failed"; exit 1; }
done
artifacts=$repo/build/wine-artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

# A short folder: its paths are typed into the file dialogs.
work=$(mktemp -d /tmp/wgs84rd-wine.XXXXXX)
. "$here/session-cleanup.sh"

started=$(date +%s)
if ! sh "$here/make-prefix.sh" "$work/template" >"$artifacts/prefix.log" 2>&1; then
    cat "$artifacts/prefix.log"
    echo "wine: the Wine prefix could not be made"
    echo "0 passed, 1 failed"
    exit 1
fi
echo "wine: prefix ready in $(( $(date +%s) - started )) s"

# The Debian python3 that scripts/packages/wine.txt installs; the driver
# needs nothing beyond its standard library.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
# Two scenarios per core keep the machine busy without starving Wine.
jobs=$(( $(nproc 2>/dev/null || echo 2) * 2 ))
# In the background, so that a signal to this script reaches the trap at once.
"$python" "$here/scenarios.py" --work "$work" --template "$work/template" --exe "$exe" --probe "$probe" \
    --cli "$cli" --artifacts "$artifacts" --jobs "$jobs" "$@" &
driver=$!
status=0
wait "$driver" || status=$?
echo "wine: $(( $(date +%s) - started )) s in all; screenshots in build/wine-artifacts/"
if [ "${UPDATE_SCREENSHOT:-}" = 1 ]; then
    mkdir -p "$repo/docs"
    for shot in dialog.png dialog-done.png dialog-preview.png dialog-options.png dialog-hint.png \
        dialog-first-try.png dialog-nothing.png dialog-rdnaptrans.png dialog-tooltip.png dialog-progress.png \
        dialog-workbook.png; do
        [ -f "$artifacts/$shot" ] && cp "$artifacts/$shot" "$repo/docs/$shot" && echo "wine: docs/$shot updated"
    done
fi
exit $status
