#!/bin/sh
# The Windows command line under Wine gives the same bytes as the native
# one: same engine, IEEE double arithmetic on both.
# Usage: run.sh NATIVE-wgs84rd WINDOWS-wgs84rd-cli.exe
set -eu
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
native=$(absolute "$1")
windows=$(absolute "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# A seeded spread of points in and around the Netherlands, with every number
# shape the reader takes, halves at the sixth decimal included, and both line ends.
awk 'BEGIN {
    srand(20261222);
    for (i = 0; i < 300000; i++) {
        lat = 50 + rand() * 4; lon = 3 + rand() * 5;
        d = 1 + int(rand() * 9);
        end = (i % 2) ? "\r\n" : "\n";
        fmt = "%." d "f,%." d "f,%d" end;
        printf fmt, lat, lon, i - 150000;
        if (i % 1000 == 0) printf "%.3e,%.3e%s", lat, lon, end;
        if (i % 50000 == 0) printf "junk line %d\n", i;
    }
}' >points.csv
cat "$here/adversarial.csv" >>points.csv
printf '52.5,5.5,1\r53,6' >>points.csv

"$native" points.csv native.txt 2>native.err
wineboot -i >/dev/null 2>&1 || true
wine "$windows" points.csv windows.txt 2>windows.err
wine "$windows" --threads 1 points.csv windows1.txt 2>/dev/null

passed=0 failed=0
check() {  # NAME COMMAND...
    name=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $name"; fi
}
check "all threads: same bytes" cmp native.txt windows.txt
check "one thread: same bytes" cmp native.txt windows1.txt
# Every transformation: the math is our own, +, -, *, / and sqrt only, so
# the bits must match too.
"$native" --precise points.csv precise.txt 2>/dev/null
awk -F, 'NR == 1 { print "name;lat;lon;id" } NF >= 3 { gsub(/\r/, ""); print "p" NR ";" $1 ";" $2 ";" $3 }' points.csv >sheet.csv
# GeoJSON, GPX and workbooks of the first of those points, and the Dutch
# workbook of the workbook tests (both of its string layouts).
/usr/bin/python3 "$here/documents.py" sheet.csv 40000
# WKT lines from the sheet's pairs of rows (its damaged values make
# malformed cells), and the fixture of every kind of geometry.
awk -F';' 'BEGIN { print "WKT,id" } NR > 1 && NR % 2 == 0 { prev = $3 " " $2 }
    NR > 1 && NR % 2 == 1 { print "\"LINESTRING (" prev ", " $3 " " $2 ")\"," NR }' sheet.csv >lines.csv
cp "$here/../csv/wkt-geometries.csv" shapes.csv
while read -r input options; do
    output=option.${input##*.}
    # shellcheck disable=SC2086
    "$native" $options "$input" "native-$output" </dev/null 2>/dev/null || true
    # shellcheck disable=SC2086
    wine "$windows" $options "$input" "windows-$output" </dev/null 2>/dev/null || true
    check "$input $options: output made" test -s "native-$output"
    check "$input $options: same bytes" cmp "native-$output" "windows-$output"
    rm -f "native-$output" "windows-$output"
done <<'CASES'
points.csv --precise
points.csv --method rigorous
points.csv --epoch 2025.5
precise.txt --reverse
precise.txt --reverse --method rigorous
sheet.csv --csv
points.csv --method rdnaptrans
points.csv --method rdnaptrans --heights
precise.txt --reverse --method rdnaptrans --heights
points.csv --method rdnaptrans --epoch 2025.5
sheet.csv --csv --method rdnaptrans
lines.csv --csv
lines.csv --csv --method rigorous
shapes.csv --csv --method rdnaptrans --flag-column
points.geojson --geojson
points.geojson --geojson --method rdnaptrans --heights
points.gpx --gpx
points.gpx --gpx --method rdnaptrans
points.xlsx --xlsx
points.xlsx --xlsx --method rdnaptrans --heights --flag-column
dutch.xlsx --xlsx
dutch-shared.xlsx --xlsx --flag-column
dutch-shared.xlsx --xlsx --method rdnaptrans --heights
CASES
# A refused workbook: the same sentence, and the earlier output kept.
cp sheet.csv not-a-workbook.xlsx
for side in native windows; do
    printf 'earlier' >"$side-kept.xlsx"
    if [ $side = native ]; then run="$native"; else run="wine $windows"; fi
    $run --xlsx not-a-workbook.xlsx "$side-kept.xlsx" </dev/null 2>"$side-refused.err" || true
    check "refused workbook ($side): output kept" grep -qx earlier "$side-kept.xlsx"
done
tr -d '\r' <windows-refused.err >windows-refused.err.lf
check "refused workbook: a sentence" grep -q "not an Excel workbook" native-refused.err
check "refused workbook: same sentence" cmp native-refused.err windows-refused.err.lf
# One program to copy: the libraries are linked in, only Windows' own DLLs
# are imported.
imports() { i686-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' '; }
check "the command line imports only Windows' DLLs: $(imports "$windows")" \
    test "$(imports "$windows")" = "kernel32.dll msvcrt.dll "
dialog=$(dirname "$windows")/wgs84rd.exe
check "the dialog program imports only Windows' DLLs: $(imports "$dialog")" \
    test "$(imports "$dialog")" = "comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll "
# The spreadsheet copy with decimal commas, as Dutch exports write it.
tr '.' ',' <sheet.csv >sheet-comma.csv
"$native" --csv sheet-comma.csv native-comma.txt 2>/dev/null || true
wine "$windows" --csv sheet-comma.csv windows-comma.txt 2>/dev/null || true
check "--csv, decimal comma: output made" test -s native-comma.txt
check "--csv, decimal comma: same bytes" cmp native-comma.txt windows-comma.txt
# The output may not be the input, the same file by another name too:
# refused before anything is written, with the same message.
cp points.csv same.csv
same_status=0
wine "$windows" same.csv ./same.csv 2>windows-same.err || same_status=$?
check "output over the input: refused with exit status 2" test "$same_status" = 2
check "output over the input: left as it was" cmp points.csv same.csv
"$native" same.csv ./same.csv 2>native-same.err || true
tr -d '\r' <windows-same.err >windows-same.err.lf
check "output over the input: same message" cmp native-same.err windows-same.err.lf
# The Windows console writes its own CR before each LF of stderr.
tr -d '\r' <windows.err >windows.err.lf
check "same messages" cmp native.err windows.err.lf
# The usage names the program as it was called: in its folder "wgs84rd" is the dialog.
wine "$windows" --help >windows-help.txt 2>/dev/null || true
check "usage names wgs84rd-cli.exe" grep -q '^Usage: wgs84rd-cli.exe \[OPTIONS\] INPUT OUTPUT' windows-help.txt
echo "cross: $(wc -l <native.txt) lines compared"
echo "cross: $passed passed, $failed failed"
[ "$failed" = 0 ]
